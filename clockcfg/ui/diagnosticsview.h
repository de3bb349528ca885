// The configurator's diagnostics view, opened with F12: a window beside the
// main one (not modal, so ticks and replies go on) showing what the latest
// operation did and the latest trace lines (diagnostics.h). Its text is
// taken afresh each time it is opened.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace clockcfg {

class DiagnosticsView : public QDialog {
  Q_OBJECT
 public:
  explicit DiagnosticsView(QWidget* parent = nullptr);

  void ShowText(const QString& text);
  QString Text() const;

 private:
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace clockcfg
