// Typing into a field as an operator does: ASCII by key presses, Chinese
// through the input method (its committed text), as a Chinese keyboard
// layout delivers it.
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QTest>
#include <QWidget>

namespace clockcfg::testing {

inline void Type(QWidget* field, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(field, c.toLatin1());
    } else {
      QInputMethodEvent committed;
      committed.setCommitString(QString(c));
      QApplication::sendEvent(field, &committed);
    }
  }
}

}  // namespace clockcfg::testing
