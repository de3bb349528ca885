/*
 * Carries out the controller's actions through its seams, and wraps message boxes and event
 * handlers. SyncNow passes the host and port fields to the exchange and queries once. It then logs
 * a no-sync line, or asks a second exchange to set the clock and logs the synced line. A failed
 * query becomes a message box; a failed setting becomes only a log entry. Start and stop drive the
 * auto-sync timer and Button2's enabled state.
 */
#include "synccontroller.h"

#include <QLoggingCategory>

#include <exception>

#include "sntpclient.h"
#include "synctexts.h"

Q_LOGGING_CATEGORY(lcSync, "timesync.sync")

namespace timesync {

void SntpClientExchange::SetHost(const QString& host) { client_.Host = host; }
void SntpClientExchange::SetPort(int port) { client_.Port = port; }
void SntpClientExchange::SetReceiveTimeout(int ms) { client_.ReceiveTimeout = ms; }
LocalInstant SntpClientExchange::QueryServerTime() { return client_.QueryServerTime(); }
bool SntpClientExchange::SetClockFromServer(ClockSetter& setter, bool interactive) {
  return client_.SetClockFromServer(setter, interactive);
}

void SyncController::Button1Click() { SyncNow(true); }

void SyncController::SyncNow(bool operator_asked) {
  s_.sntp.SetHost(s_.view.Edit1Text());
  // StrToInt is outside any try, so a bad port field throws ConversionError out of the action
  // before any query.
  s_.sntp.SetPort(StrToInt(s_.view.Edit2Text()));
  s_.sntp.SetReceiveTimeout(kSyncReceiveTimeoutMs);

  // Taken before the request, so the logged deviation includes the round trip.
  const LocalInstant t0 = s_.now();
  LocalInstant r = kNoTime;
  try {
    r = s_.sntp.QueryServerTime();
  } catch (const std::exception& e) {
    qCInfo(lcSync) << "query failed:" << e.what();
    s_.dialogs.ShowMessage(ErrorText(QString::fromUtf8(e.what())));
    return;
  }
  if (r == kNoTime) {
    s_.dialogs.ShowMessage(TimeoutText());
    return;
  }

  // The decision compares the answer with the clock as it is now; the logged
  // deviation compares it with the clock before the request.
  const std::int64_t gap = MillisecondGap(r, s_.now());
  // Read only after an answer arrives, so a bad threshold field is reported only when the server
  // has answered.
  const std::int64_t threshold = StrToInt(s_.view.Edit4Text());
  const std::int64_t deviation = MillisecondGap(r, t0);
  // With threshold 200, a gap of 199 only logs, while 200 or more sets the clock. A threshold of 0
  // or below always sets it.
  if (gap < threshold) {
    s_.view.AppendToMemo1(NoSyncLine(t0, r, deviation));
    return;
  }

  bool set = false;
  try {
    // A tick passes false, so no password prompt appears without an operator.
    set = s_.sntp.SetClockFromServer(s_.setter, operator_asked);
  } catch (const std::exception& e) {
    // Setting the clock stays silent towards the operator.
    qCWarning(lcSync) << "clock not set, the exchange failed:" << e.what();
    return;
  }
  if (!set) return;  // the exchange or the setter has logged why
  s_.view.AppendToMemo1(SyncedLine(t0, r, deviation));
}

void SyncController::Button2Click() {
  // Disabling first means a refused entry leaves auto sync off. An accepted one starts a fresh
  // schedule, since enabling an enabled timer would keep the old one.
  s_.timer.SetEnabled(false);
  // The product is formed in 64 bits: 35791 minutes give 2,147,460,000 ms, within the 32-bit
  // maximum, and 35792 minutes give 2,147,520,000, which is refused. 0 minutes are accepted, and
  // the timer then never ticks.
  const std::int64_t interval = std::int64_t{StrToInt(s_.view.Edit3Text())} *
                                kMillisecondsPerMinute;
  // Wrapping the product in 32 bits would give a negative or nonsense
  // interval; such an entry is refused and auto sync stays off.
  if (interval < 0 || interval > kMaxAutoSyncIntervalMs) {
    s_.dialogs.ShowMessage(IntervalRefusedText());
    return;
  }
  s_.timer.SetInterval(static_cast<std::int32_t>(interval));
  s_.timer.SetEnabled(true);
  // Button2 stays off while auto sync runs, and Button3Click turns it back on.
  s_.view.SetButton2Enabled(false);
}

void SyncController::Timer1Timer() { SyncNow(false); }

void SyncController::Button3Click() {
  s_.timer.SetEnabled(false);
  s_.view.SetButton2Enabled(true);
}

// The pointer to a member picks which of the inner box's two methods opens the box.
void NonNestingDialogs::Show(void (Dialogs::*show)(const QString&), const QString& text) {
  if (open_) {
    ++suppressed_;
    qCWarning(lcSync).noquote() << "a box is already open; not opening another:" << text;
    return;
  }
  open_ = true;
  // The guard clears open_ on every exit from the inner call, including an exception, so later
  // boxes can still open.
  struct Closed {
    bool& open;
    ~Closed() { open = false; }
  } closed{open_};
  (inner_.*show)(text);
}

void NonNestingDialogs::ShowMessage(const QString& text) { Show(&Dialogs::ShowMessage, text); }
void NonNestingDialogs::ShowErrorBox(const QString& text) { Show(&Dialogs::ShowErrorBox, text); }

void RunEventHandler(Dialogs& dialogs, const std::function<void()>& handler) {
  // Only std::exception is caught; its message gets a full stop in the error box, and the
  // handler's caller goes on.
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs.ShowErrorBox(QString::fromUtf8(e.what()) + u'.');
  }
}

}  // namespace timesync
