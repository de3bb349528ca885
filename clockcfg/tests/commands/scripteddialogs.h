// Operator dialogs for tests: confirmations answer from a script, and every
// question, message and error is recorded instead of waiting on a modal box.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>

#include <gtest/gtest.h>

#include "operatordialogs.h"

namespace clockcfg {

class ScriptedDialogs : public OperatorDialogs {
 public:
  // Answers given to the next confirmations, in order.
  std::deque<Answer> answers;
  QStringList confirmations;
  QStringList messages;
  QStringList errors;

  Answer Confirm(const QString& text) override {
    confirmations << text;
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected confirmation: " << text.toStdString();
      return Answer::kNo;
    }
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowMessage(const QString& text) override { messages << text; }
  void ShowError(const QString& text) override { errors << text; }
};

}  // namespace clockcfg
