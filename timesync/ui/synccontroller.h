// The sync controller: the operator's four actions of the time-sync client.
//
// Sync now asks the SNTP server once, compares its answer with the local clock
// and, when the gap reaches the threshold (milliseconds, entered by the
// operator), has the clock set from a second exchange. Each outcome is one log
// line or one message box. Start/stop run sync now every N minutes through the
// auto-sync timer.
//
// The controller owns nothing: it reaches the entry fields and log pane, the
// message boxes, the auto-sync timer, the SNTP exchange, the clock setter and
// the local clock through the narrow seams below, so every path can be driven
// without a network, a window or a real clock. Instants are LocalInstant
// (days); gaps and deviations are whole milliseconds, never negative.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "clocksetter.h"
#include "localinstant.h"

namespace timesync {

class TSntpClient;

// What the window offers: its entry fields, its log pane and Button2.
class SyncView {
 public:
  virtual ~SyncView() = default;
  virtual QString Edit1Text() const = 0;  // server host
  virtual QString Edit2Text() const = 0;  // server port
  virtual QString Edit3Text() const = 0;  // auto-sync interval, minutes
  virtual QString Edit4Text() const = 0;  // threshold, milliseconds
  virtual void AppendToMemo1(const QString& line) = 0;
  virtual void SetButton2Enabled(bool enabled) = 0;
  virtual bool Button2Enabled() const = 0;
};

// Modal boxes with the application's title as caption; each returns when the
// operator closes it.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Plain message box: the text, OK, no icon.
  virtual void ShowMessage(const QString& text) = 0;
  // The standard report of an error that left an event handler: stop icon.
  virtual void ShowErrorBox(const QString& text) = 0;
};

// Message boxes that never stack. While a box is open the auto-sync timer
// keeps ticking, and each open box runs its own event loop on the stack of
// the one before: with the server down and nobody at the PC, boxes of failed
// ticks would pile up until the stack runs out. So while one box is open a
// further one is not opened; its text goes to the log category instead, and
// the operator still has the first box in front of them. Ticks that succeed
// meanwhile still write their log lines.
class NonNestingDialogs final : public Dialogs {
 public:
  explicit NonNestingDialogs(Dialogs& inner) : inner_(inner) {}
  void ShowMessage(const QString& text) override;
  void ShowErrorBox(const QString& text) override;
  // Boxes not opened because another was open.
  long Suppressed() const { return suppressed_; }

 private:
  void Show(void (Dialogs::*show)(const QString&), const QString& text);
  Dialogs& inner_;
  bool open_ = false;
  long suppressed_ = 0;
};

// The auto-sync timer. While enabled with a non-zero interval it ticks every
// interval; with interval 0 it never ticks. Enabling an enabled timer changes
// nothing, so its schedule stays.
class AutoSyncTimer {
 public:
  virtual ~AutoSyncTimer() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetInterval(std::int32_t ms) = 0;
  virtual std::int32_t Interval() const = 0;
};

// The largest interval, in milliseconds, the timer can hold.
inline constexpr std::int64_t kMaxAutoSyncIntervalMs = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int64_t kMillisecondsPerMinute = 60'000;
inline constexpr int kSyncReceiveTimeoutMs = 3000;

// One SNTP exchange at a time with the configured server (blocking).
class SntpExchange {
 public:
  virtual ~SntpExchange() = default;
  virtual void SetHost(const QString& host) = 0;
  virtual void SetPort(int port) = 0;
  virtual void SetReceiveTimeout(int ms) = 0;
  // The server's time, kNoTime without a usable answer; throws on failures.
  virtual LocalInstant QueryServerTime() = 0;
  // A fresh exchange that sets the clock through `setter`; true if it was set.
  // `interactive`: the system may ask the operator for a password.
  virtual bool SetClockFromServer(ClockSetter& setter, bool interactive) = 0;
};

// The exchange through the window's SNTP client component.
class SntpClientExchange final : public SntpExchange {
 public:
  explicit SntpClientExchange(TSntpClient& client) : client_(client) {}
  void SetHost(const QString& host) override;
  void SetPort(int port) override;
  void SetReceiveTimeout(int ms) override;
  LocalInstant QueryServerTime() override;
  bool SetClockFromServer(ClockSetter& setter, bool interactive) override;

 private:
  TSntpClient& client_;
};

class SyncController {
 public:
  struct Seams {
    SyncView& view;
    Dialogs& dialogs;
    AutoSyncTimer& timer;
    SntpExchange& sntp;
    ClockSetter& setter;
    std::function<LocalInstant()> now;  // the local clock, to the millisecond
  };
  explicit SyncController(Seams seams) : s_(std::move(seams)) {}

  // Each action may throw ConversionError for a field that is not an integer;
  // it is meant to reach the window's standard error report (RunEventHandler).
  void Button1Click();  // sync now
  void Button2Click();  // start auto sync
  // Auto-sync tick: a sync now, except that setting the clock never asks for
  // a password; a refusal is silent here and logged with its reason.
  void Timer1Timer();
  void Button3Click();  // stop auto sync

 private:
  // `operator_asked`: the operator's click, who may be asked for a password.
  void SyncNow(bool operator_asked);
  Seams s_;
};

// Runs one event handler as the window framework does: an exception that
// leaves it is shown in the standard error box (its message with a full stop
// appended) and the program goes on.
void RunEventHandler(Dialogs& dialogs, const std::function<void()>& handler);

}  // namespace timesync
