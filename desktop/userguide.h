// The user guide (使用说明, guide.html) that the release installs beside the
// programs: F1 in either window opens it in the desktop's browser.
//
// The guide is looked for relative to the program's own folder, first found
// wins:
//   <program folder>/guide.html                                   the Windows folder (zip, installer)
//   <program folder>/../share/doc/vestrel-time-tools/guide.html   the Debian package (/usr/bin),
//                                                                  cmake --install, the build tree
// Where none is there, or the desktop cannot open it, a plain message box
// (no icon, the program's title as caption) says so and names the places
// looked at.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QShortcut;
class QWidget;

namespace desktop {

// The places above, for a program in `program_dir`, in the order tried.
QStringList UserGuidePlaces(const QString& program_dir);

// F1 in `window` (and its children) opens the guide. A child of the window,
// found by tests with findChild<UserGuideKey*>(): the opener, the message and
// the program folder are seams.
class UserGuideKey final : public QObject {
  Q_OBJECT
 public:
  using Opener = std::function<bool(const QUrl&)>;
  using Reporter = std::function<void(const QString&)>;

  // Default seams: QDesktopServices::openUrl, a plain message box on
  // `window` (object name UserGuideMessage), the running program's folder.
  explicit UserGuideKey(QWidget* window);

  void SetOpener(Opener open) { open_ = std::move(open); }
  void SetReporter(Reporter report) { report_ = std::move(report); }
  void SetProgramDir(const QString& dir) { program_dir_ = dir; }

  // What F1 does: true when the opener took the guide's file URL.
  bool Open();

 private:
  QString program_dir_;
  Opener open_;
  Reporter report_;
};

}  // namespace desktop
