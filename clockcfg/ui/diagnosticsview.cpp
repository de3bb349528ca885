/*
 * Builds the diagnostics window: a read-only text area above one Close button, with Close wired to
 * QDialog::close. ShowText replaces the whole text and brings the window forward, and Text reads
 * it back.
 */
#include "diagnosticsview.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace clockcfg {

DiagnosticsView::DiagnosticsView(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DiagnosticsView"));
  setWindowTitle(QStringLiteral("诊断信息"));
  setModal(false);
  resize(560, 360);
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("DiagnosticsText"));
  text_->setReadOnly(true);
  text_->setAccessibleName(QStringLiteral("诊断信息"));
  layout->addWidget(text_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
}

void DiagnosticsView::ShowText(const QString& text) {
  text_->setPlainText(text);
  show();
  // raise and activateWindow bring an already open view to the front, which show alone does not do
  // for a visible window.
  raise();
  activateWindow();
  text_->setFocus();
}

QString DiagnosticsView::Text() const { return text_->toPlainText(); }

}  // namespace clockcfg
