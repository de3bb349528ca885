// The one seam through which the configurator talks to the operator in modal
// windows: confirmation questions, plain message boxes and the error box.
//
// The real implementation shows Qt message boxes; tests script the answers.
// Closing a confirmation by its frame's close button is reported as kClosed,
// and every caller treats it like No: a technician who closes a warning does
// not mean "go on".
#pragma once

#include <QString>

#include <functional>

namespace clockcfg {

enum class Answer { kYes, kNo, kClosed };

class OperatorDialogs {
 public:
  virtual ~OperatorDialogs() = default;
  // Question icon, Yes and No, Yes the default, Escape answering No.
  virtual Answer Confirm(const QString& text) = 0;
  // Text, one OK button, no icon, "Vestrel" as caption.
  virtual void ShowMessage(const QString& text) = 0;
  // The standard error box: stop icon, "Vestrel" as caption, the error's text
  // with a full stop appended.
  virtual void ShowError(const QString& text) = 0;
};

// Runs one event handler; an error it does not catch ends the handler and is
// shown in the error box, and the program goes on.
void RunEvent(OperatorDialogs& dialogs, const std::function<void()>& handler);

// The error box's text for an error message: the message with a full stop
// appended, whatever it ends with.
QString ErrorBoxText(const QString& message);

}  // namespace clockcfg
