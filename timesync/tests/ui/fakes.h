// Stand-ins for the sync controller's seams: entry fields and log pane, message
// boxes, auto-sync timer, SNTP exchange and local clock (the clock setter is
// the core's RecordingClockSetter). They record what the controller did, so a
// test reads what happened and what not.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocksetter.h"
#include "localinstant.h"
#include "sntpclient.h"
#include "synccontroller.h"

namespace timesync::testing {

struct FakeView : SyncView {
  QString edit1 = QStringLiteral("192.168.0.69");
  QString edit2 = QStringLiteral("123");
  QString edit3 = QStringLiteral("60");
  QString edit4 = QStringLiteral("200");
  QStringList memo;
  bool button2 = true;

  QString Edit1Text() const override { return edit1; }
  QString Edit2Text() const override { return edit2; }
  QString Edit3Text() const override { return edit3; }
  QString Edit4Text() const override { return edit4; }
  void AppendToMemo1(const QString& line) override { memo << line; }
  void SetButton2Enabled(bool enabled) override { button2 = enabled; }
  bool Button2Enabled() const override { return button2; }
};

struct FakeDialogs : Dialogs {
  QStringList messages;  // plain message boxes
  QStringList errors;    // standard error boxes
  std::function<void()> while_open;  // runs while a box is open

  void ShowMessage(const QString& text) override {
    messages << text;
    if (while_open) while_open();
  }
  void ShowErrorBox(const QString& text) override {
    errors << text;
    if (while_open) while_open();
  }
};

// Ticks only when the test calls Tick(); records every change made to it.
struct FakeTimer : AutoSyncTimer {
  bool enabled = false;
  std::int32_t interval = 1000;
  std::vector<std::string> changes;
  std::function<void()> on_tick;

  void SetEnabled(bool e) override {
    changes.push_back(e ? "enable" : "disable");
    enabled = e;
  }
  bool Enabled() const override { return enabled; }
  void SetInterval(std::int32_t ms) override {
    changes.push_back("interval " + std::to_string(ms));
    interval = ms;
  }
  std::int32_t Interval() const override { return interval; }
  // One tick falls due; a disabled timer or one at interval 0 gives none.
  bool Tick() {
    if (!enabled || interval == 0) return false;
    on_tick();
    return true;
  }
};

// A server answer without a network. QueryServerTime yields `answer` or throws
// `query_error`; SetClockFromServer makes the second exchange: it throws
// `set_error`, yields false for kNoTime, or sets the clock to `set_target`.
struct FakeSntp : SntpExchange {
  QString host;
  int port = -1;
  int receive_timeout = -2;
  LocalInstant answer = kNoTime;
  std::optional<std::string> query_error;
  LocalInstant set_target = kNoTime;
  std::optional<std::string> set_error;
  int queries = 0;
  int set_calls = 0;

  void SetHost(const QString& h) override { host = h; }
  void SetPort(int p) override { port = p; }
  void SetReceiveTimeout(int ms) override { receive_timeout = ms; }
  LocalInstant QueryServerTime() override {
    ++queries;
    if (query_error) throw SntpError(*query_error);
    return answer;
  }
  bool SetClockFromServer(ClockSetter& setter, bool interactive) override {
    ++set_calls;
    if (set_error) throw SntpError(*set_error);
    if (set_target == kNoTime) return false;
    return SetSystemClock(ClockStep{.local = ToCalendar(set_target), .interactive = interactive},
                          setter);
  }
};

// The local clock: yields the readings in turn, then repeats the last one.
struct FakeClock {
  std::vector<LocalInstant> readings;
  std::size_t next = 0;
  LocalInstant operator()() {
    const LocalInstant x = readings.at(next < readings.size() ? next : readings.size() - 1);
    ++next;
    return x;
  }
};

// A local instant of 17 May 2024 (a Friday) at the given time of day.
inline LocalInstant At(int hour, int minute, int second, int ms) {
  return FromCalendar(2024, 5, 17, hour, minute, second, ms);
}

}  // namespace timesync::testing
