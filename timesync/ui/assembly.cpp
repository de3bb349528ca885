/*
 * Builds the sync program's parts and wires them together, then opens the watch window on demand.
 * Members are constructed in declaration order: the window first, then the dialogs that go with
 * it, the timer that drives the window's Timer1, the SNTP exchange, and last the controller that
 * takes all of them by reference. `Prefill` should run before the window is shown. `StartAutoSync`
 * acts through the window's own button, as an operator would.
 */
#include "assembly.h"

#include "qttranslation.h"

namespace timesync {

TimesyncProgram::TimesyncProgram(Dialogs* dialogs)
    : window(LocalNow),
      message_boxes(&window),
      boxes(dialogs != nullptr ? *dialogs : message_boxes),
      auto_sync_timer(*window.Timer1),
      exchange(SntpClient1),
      controller({.view = window,
                  .dialogs = boxes,
                  .timer = auto_sync_timer,
                  .sntp = exchange,
                  .setter = clock_setter,
                  .now = LocalNow}) {
  SntpClient1.Port = 123;
  desktop::InstallQtChinese();  // Qt's own texts (standard buttons, socket errors) in Chinese
  window.Attach(controller, boxes);
  // The window is also the connection's context, so the lambda is dropped together with it.
  QObject::connect(&window, &TForm1::WatchRequested, &window, [this] { OpenWatch(); });
}

void TimesyncProgram::OpenWatch() {
  // The watch is built only on the first call; later calls show the same window again instead of
  // building a new one.
  if (!watch) {
    watch = std::make_unique<WatchStation>();
    bool ok = false;
    // A port field that is not a number, or lies outside 1..65535, falls back to 123. For example,
    // " 1123 " gives 1123, while "70000" or "" gives 123.
    const int port = window.Edit2->text().trimmed().toInt(&ok);
    watch->window.Prefill({window.Edit1->text().trimmed(), ok && port > 0 && port <= 65535 ? port : 123});
  }
  watch->window.show();
  watch->window.raise();
  watch->window.activateWindow();
}

void TimesyncProgram::Prefill(const StartSettings& settings) {
  if (settings.server) window.Edit1->setText(*settings.server);
  if (settings.port) window.Edit2->setText(QString::number(*settings.port));
  if (settings.minutes) window.Edit3->setText(QString::number(*settings.minutes));
  if (settings.threshold_ms) window.Edit4->setText(QString::number(*settings.threshold_ms));
}

void TimesyncProgram::StartAutoSync() {
  // The click goes through the button's own handler, so a refused interval is reported there as
  // usual.
  window.Button2->click();
  // A button left disabled after the click is taken to mean auto sync is on, so one sync runs at
  // once rather than after the first interval.
  if (!window.Button2->isEnabled()) window.Timer1Timer();
}

std::unique_ptr<TimesyncProgram> AssembleTimesync(Dialogs* dialogs) {
  return std::make_unique<TimesyncProgram>(dialogs);
}

}  // namespace timesync
