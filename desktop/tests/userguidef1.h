// For the window tests: F1 pressed on a control of a window, with the
// window's guide key pointed at a folder that holds a guide and its opener
// and message replaced by recorders.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "userguide.h"

namespace desktop {

struct F1Result {
  QList<QUrl> opened;
  QStringList reported;
  QUrl guide;  // the guide that was there to open
};

inline F1Result PressF1On(QWidget& window, QWidget* control) {
  F1Result result;
  auto* key = window.findChild<UserGuideKey*>();
  if (key == nullptr) return result;
  QTemporaryDir folder;
  const QString guide = QDir(folder.path()).filePath(QStringLiteral("guide.html"));
  QFile(guide).open(QIODevice::WriteOnly);
  result.guide = QUrl::fromLocalFile(guide);
  key->SetProgramDir(folder.path());
  key->SetOpener([&result](const QUrl& url) { result.opened << url; return true; });
  key->SetReporter([&result](const QString& text) { result.reported << text; });
  control->setFocus();
  QTest::keyClick(control, Qt::Key_F1);
  return result;
}

}  // namespace desktop
