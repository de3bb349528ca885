/*
 * Finds the installed user guide and opens it when F1 is pressed in a window. UserGuidePlaces
 * gives the candidate paths in order. UserGuideKey connects a window shortcut to Open, which uses
 * the program folder, opener and reporter held in its members; each of these can be replaced after
 * construction.
 */
#include "userguide.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace desktop {
namespace {
constexpr char kGuideFile[] = "guide.html";
constexpr char kPackageDocs[] = "../share/doc/vestrel-time-tools";
}  // namespace

QStringList UserGuidePlaces(const QString& program_dir) {
  const QDir dir(program_dir);
  // cleanPath folds away the "..", so a program in /usr/bin yields /usr/share/doc/…/guide.html.
  return {QDir::cleanPath(dir.filePath(QLatin1String(kGuideFile))),
          QDir::cleanPath(dir.filePath(QLatin1String(kPackageDocs) + u'/' + QLatin1String(kGuideFile)))};
}

UserGuideKey::UserGuideKey(QWidget* window)
    : QObject(window),
      program_dir_(QCoreApplication::applicationDirPath()),
      open_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("UserGuideKey"));
  // The QPointer becomes null if the window is deleted, so a later message box gets no parent
  // rather than a dangling one.
  const QPointer<QWidget> parent(window);
  // A plain message box, as the programs' others: no icon, the program's
  // title as caption.
  report_ = [parent](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("UserGuideMessage"));
    box.exec();
  };
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  f1->setContext(Qt::WindowShortcut);
  connect(f1, &QShortcut::activated, this, &UserGuideKey::Open);
}

bool UserGuideKey::Open() {
  const QStringList places = UserGuidePlaces(program_dir_);
  for (const QString& place : places) {
    // Only the first place that exists is tried; if the opener refuses it, the later places are
    // not tried.
    if (!QFileInfo(place).isFile()) continue;
    if (open_(QUrl::fromLocalFile(place))) return true;
    report_(QStringLiteral("无法打开使用说明：%1\n请在文件管理器中双击该文件，用浏览器打开。")
                .arg(QDir::toNativeSeparators(place)));
    return false;
  }
  QStringList native;
  for (const QString& place : places) native << QDir::toNativeSeparators(place);
  report_(QStringLiteral("找不到使用说明（guide.html）。已查找：\n%1\n"
                         "请重新安装本程序（Windows：安装程序或zip包；Linux：vestrel-time-tools软件包）。")
              .arg(native.join(u'\n')));
  return false;
}

}  // namespace desktop
