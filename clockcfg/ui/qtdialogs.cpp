#include "qtdialogs.h"

#include <QMessageBox>
#include <QPushButton>

namespace clockcfg {

QtOperatorDialogs::QtOperatorDialogs(QString application_title)
    : title_(std::move(application_title)) {}

Answer QtOperatorDialogs::Confirm(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), text,
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setObjectName(QStringLiteral("ConfirmationDialog"));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == box.button(QMessageBox::Yes)) return Answer::kYes;
  if (clicked == box.button(QMessageBox::No)) return Answer::kNo;
  return Answer::kClosed;
}

void QtOperatorDialogs::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title_, text, QMessageBox::Ok, parent_);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.exec();
}

void QtOperatorDialogs::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, title_, ErrorBoxText(text), QMessageBox::Ok, parent_);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.exec();
}

}  // namespace clockcfg
