/*
 * Shows the operator's questions, messages and errors as Qt message boxes, and asks for file paths
 * through save and open dialogs. Each message box is parented to `Owner()`: the modal dialog that
 * is open, or else the main window. `Confirm` turns the clicked button into one of three answers.
 * Every path request goes through the injected `save_` or `open_` callback and then through
 * `Chosen`. `Chosen` keeps the folder of the last non-empty path in `folder_`, which all four path
 * requests share as their starting point.
 */
#include "qtdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace clockcfg {

QtOperatorDialogs::QtOperatorDialogs(QString application_title)
    : title_(std::move(application_title)) {}

QWidget* QtOperatorDialogs::Owner() const {
  // Over a modal dialog (the plan dialog) rather than the window behind it,
  // so that closing the box gives the keyboard back to that dialog.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  // `parent_` is a `QPointer`, so this gives null once the window is destroyed, and the box then
  // opens without an owner.
  return parent_;
}

Answer QtOperatorDialogs::Confirm(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), text,
                  QMessageBox::Yes | QMessageBox::No, Owner());
  box.setObjectName(QStringLiteral("ConfirmationDialog"));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  box.exec();
  // `exec()` blocks until the box closes. The clicked button is then compared against the two
  // standard buttons.
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == box.button(QMessageBox::Yes)) return Answer::kYes;
  if (clicked == box.button(QMessageBox::No)) return Answer::kNo;
  // Reached when `clickedButton()` matches neither button, for example when it is null.
  return Answer::kClosed;
}

void QtOperatorDialogs::ShowMessage(const QString& text) {
  ShowOkBox(QMessageBox::NoIcon, text, QStringLiteral("MessageBox"));
}

void QtOperatorDialogs::ShowError(const QString& text) {
  ShowOkBox(QMessageBox::Critical, ErrorBoxText(text), QStringLiteral("ErrorBox"));
}

// The icon arrives as an `int` and is cast back, so callers must pass `QMessageBox::Icon` values.
void QtOperatorDialogs::ShowOkBox(int icon, const QString& text, const QString& name) {
  // Unlike `Confirm`, whose caption is fixed, these boxes take the application title as their
  // caption.
  QMessageBox box(static_cast<QMessageBox::Icon>(icon), title_, text, QMessageBox::Ok, Owner());
  box.setObjectName(name);
  box.exec();
}

}  // namespace clockcfg

namespace clockcfg {
namespace {
// In a Qt filter string, ";;" separates the entries and the first entry is the one initially
// selected.
const QString kCsvFilter = QStringLiteral("CSV文件 (*.csv);;所有文件 (*)");
// The list as a CSV file or as the report's sheet.
const QString kListFilter = QStringLiteral("CSV文件 (*.csv);;PDF文件 (*.pdf);;所有文件 (*)");
// The report filter has no all-files entry, so only PDF or HTML can be picked.
const QString kReportFilter = QStringLiteral("PDF文件 (*.pdf);;HTML文件 (*.html *.htm)");
}  // namespace

// Forwards to the injecting constructor with lambdas around the static `QFileDialog` functions, so
// that tests and the real program share the same paths through the code.
QtFileChooser::QtFileChooser()
    : QtFileChooser(
          [](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, start, filter);
          },
          [](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, caption, start, filter);
          }) {}

QtFileChooser::QtFileChooser(PathDialog save, PathDialog open)
    : save_(std::move(save)), open_(std::move(open)), folder_(QDir::homePath()) {}

QString QtFileChooser::Chosen(const QString& path) {
  // An empty path means the dialog was cancelled, and `folder_` is left as it was. Otherwise the
  // containing folder is kept: "/home/u/plans/a.csv" gives "/home/u/plans".
  if (!path.isEmpty()) folder_ = QFileInfo(path).absolutePath();
  return path;
}

QString QtFileChooser::SaveListPath() {
  // The start path joins the remembered folder with a default file name, so the dialog opens in
  // that folder with the name already filled in.
  return Chosen(save_(parent_, QStringLiteral("导出列表"),
                      QDir(folder_).filePath(QStringLiteral("模块列表.csv")), kListFilter));
}

QString QtFileChooser::SaveReportPath() {
  return Chosen(save_(parent_, QStringLiteral("保存报告"),
                      QDir(folder_).filePath(QStringLiteral("调试报告.pdf")), kReportFilter));
}

QString QtFileChooser::SavePlanPath() {
  // Over the series dialog it is asked from.
  QWidget* owner = QApplication::activeModalWidget();
  // `.data()` is needed because both branches of the conditional must have the same type,
  // `QWidget*`, and not `QPointer`.
  return Chosen(save_(owner != nullptr ? owner : parent_.data(), QStringLiteral("保存计划表"),
                      QDir(folder_).filePath(QStringLiteral("计划表.csv")), kCsvFilter));
}

QString QtFileChooser::OpenPlanPath() {
  // The open dialog starts in the folder alone, with no file name filled in.
  return Chosen(open_(parent_, QStringLiteral("选择计划表"), folder_, kCsvFilter));
}

}  // namespace clockcfg
