// The operator dialogs as Qt message boxes, modal over the main window (or
// over the modal dialog open on it).
//
// Confirmations carry the question icon, Yes and No with Yes the default and
// Escape (or the frame's close button) answering No; message boxes carry no
// icon and the application title as caption; the error box carries the stop
// icon, the same caption, and the message with a full stop appended. The
// standard buttons take their Chinese texts from Qt's catalogue, which the
// program installs at start.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "operatordialogs.h"
#include "plancommands.h"

namespace clockcfg {

class QtOperatorDialogs : public OperatorDialogs {
 public:
  explicit QtOperatorDialogs(QString application_title);

  // The window the boxes are modal over (may be unset).
  void SetParentWindow(QWidget* window) { parent_ = window; }

  Answer Confirm(const QString& text) override;
  void ShowMessage(const QString& text) override;
  void ShowError(const QString& text) override;

 private:
  void ShowOkBox(int icon, const QString& text, const QString& name);
  QWidget* Owner() const;

  QString title_;
  QPointer<QWidget> parent_;
};

// The file dialogs of the module list's menu, modal over the main window:
// CSV files, the list offered as 模块列表.csv (or its sheet as a PDF file),
// a series' plan as 计划表.csv, and the plan dialog's report, offered as
// 调试报告.pdf. Both start in the folder of
// the file last chosen in either since the program started (the home folder
// at first): the list exported there is the plan edited and opened there.
// Nothing of it is saved.
class QtFileChooser : public FileChooser {
 public:
  // Shows a file dialog (parent, caption, start path, filter) and gives the
  // path chosen, empty when cancelled. Tests pass their own.
  using PathDialog =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
  QtFileChooser();
  QtFileChooser(PathDialog save, PathDialog open);

  void SetParentWindow(QWidget* window) { parent_ = window; }
  QString SaveListPath() override;
  QString OpenPlanPath() override;
  QString SavePlanPath() override;
  QString SaveReportPath() override;

 private:
  QString Chosen(const QString& path);

  PathDialog save_, open_;
  QString folder_;
  QPointer<QWidget> parent_;
};

}  // namespace clockcfg
