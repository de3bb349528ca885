/*
 * Loads Qt's own Chinese catalogue into the running application once. The translator is named
 * after the catalogue and owned by the application, so a later call finds it as a direct child and
 * returns it instead of loading again.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace desktop {
namespace {
Q_LOGGING_CATEGORY(lcDesktop, "vestrel.desktop")
constexpr char kCatalogue[] = "qtbase_zh_CN";
}  // namespace

QTranslator* InstallQtChinese() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return nullptr;
  const QString name = QString::fromLatin1(kCatalogue);
  if (auto* installed = app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
    return installed;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(app);
  translator->setObjectName(name);
  // On failure the translator is deleted, so no named child remains and a later call tries again.
  if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator)) {
    qCWarning(lcDesktop) << kCatalogue << "not found in" << folder
                         << "- Qt's own texts stay English (package qt6-translations-l10n)";
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace desktop
