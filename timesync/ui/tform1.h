// TForm1: the time-sync client's window.
//
// A live clock at the top (Label5 time to the millisecond, Label4 date and
// weekday, redrawn by Timer2 every 10 ms), the operator's settings and the
// three buttons of the sync controller in GroupBox2, the sync log Memo1 and a
// contact line. Places and sizes are pixels at 96 dpi inside the parent, fixed
// (no layouts), so the controls keep their places when the window is resized.
//
// The window only lays out widgets and wires events: the buttons and Timer1
// go to the sync controller through the framework's error report; Timer2 reads
// the local clock through a seam. It offers the controller its fields, its log
// pane and Button2 (SyncView). Widgets carry their names as objectName.
//
// Keyboard and screen reader: Tab runs Edit2, Edit1, Button1, Edit3, Edit4,
// Button2, Button3, then the log and round again (the log passes Tab on);
// Enter or Space presses the focused button; F1 opens the user guide. Each
// edit is announced by its caption, and the clock lines and the log by names
// of their own.
//
// F12, or "服务器监测（F12）" in the log's context menu, asks for the watch
// window (WatchRequested); the program opens it beside this one.
#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "livetext.h"
#include "localinstant.h"
#include "synccontroller.h"

namespace timesync {

class TForm1 final : public QWidget, public SyncView {
  Q_OBJECT

 public:
  // `now` is the local clock that the live clock shows.
  explicit TForm1(std::function<LocalInstant()> now, QWidget* parent = nullptr);

  // Routes the buttons and Timer1 to `controller`; errors that leave a
  // handler are shown through `dialogs`.
  void Attach(SyncController& controller, Dialogs& dialogs);

  // SyncView
  QString Edit1Text() const override { return Edit1->text(); }
  QString Edit2Text() const override { return Edit2->text(); }
  QString Edit3Text() const override { return Edit3->text(); }
  QString Edit4Text() const override { return Edit4->text(); }
  void AppendToMemo1(const QString& line) override { Memo1->appendPlainText(line); }
  void SetButton2Enabled(bool enabled) override { Button2->setEnabled(enabled); }
  bool Button2Enabled() const override { return Button2->isEnabled(); }

  QFrame* Panel1;
  LiveText* Label5;
  LiveText* Label4;
  QGroupBox* GroupBox2;
  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label2;
  QLineEdit* Edit2;
  QLabel* Label3;
  QLineEdit* Edit3;
  QLabel* Label7;
  QLabel* Label8;
  QLineEdit* Edit4;
  QLabel* Label9;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QLabel* Label6;
  QPlainTextEdit* Memo1;
  QLabel* Label10;
  QTimer* Timer1;
  QTimer* Timer2;

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Timer1Timer();
  void Timer2Timer();

 signals:
  // The operator asked for the watch window "服务器监测".
  void WatchRequested();

 private:
  void Run(void (SyncController::*action)());
  std::function<LocalInstant()> now_;
  int shown_date_ = -1;  // yyyymmdd on Label4 since the last tick; -1: the designed caption
  SyncController* controller_ = nullptr;
  Dialogs* dialogs_ = nullptr;
};

// The real message boxes, modal to `parent`, captioned with the application's
// title (the executable's name).
class MessageBoxes final : public Dialogs {
 public:
  explicit MessageBoxes(QWidget* parent) : parent_(parent) {}
  void ShowMessage(const QString& text) override;
  void ShowErrorBox(const QString& text) override;

 private:
  QWidget* parent_;
};

}  // namespace timesync
