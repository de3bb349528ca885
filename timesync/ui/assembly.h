// Builds the time-sync client and connects its parts: the window TForm1, its
// SNTP client component SntpClient1, the auto-sync timer on the window's
// Timer1, the sync controller, this computer's clock setter (directly or
// through the system's time service) and the message boxes, which never
// stack. The program's main and the end-to-end tests both start from here.
// The watch window "服务器监测" is built the first time the window asks for it
// (F12), its server taken from the window's fields, and stays for reopening.
#pragma once

#include <memory>

#include "autosynctimer.h"
#include "clocksetter.h"
#include "sntpclient.h"
#include "startoptions.h"
#include "synccontroller.h"
#include "systemclocksetter.h"
#include "tform1.h"
#include "watchwindow.h"

namespace timesync {

struct TimesyncProgram {
  explicit TimesyncProgram(Dialogs* dialogs);

  TSntpClient SntpClient1;
  SystemClockSetter clock_setter;
  TForm1 window;
  MessageBoxes message_boxes;
  NonNestingDialogs boxes;  // the real ones or the test's, never stacked
  QtAutoSyncTimer auto_sync_timer;
  SntpClientExchange exchange;
  SyncController controller;
  std::unique_ptr<WatchStation> watch;  // from the first F12 on

  // Shows the watch window (built at the first call), raised and active.
  void OpenWatch();

  // Puts the command line's values into the window's fields (before it is
  // shown); the fields not given keep their defaults.
  void Prefill(const StartSettings& settings);
  // What an operator does to start: a click of "自动校时", then, when auto
  // sync is on, one sync as the timer's tick makes it (the clock is set
  // without asking anyone). A refused interval leaves it off, with its box.
  void StartAutoSync();
};

// `dialogs` stands in for the message boxes (tests answer them); nullptr uses
// the real ones. The window is created, not shown.
std::unique_ptr<TimesyncProgram> AssembleTimesync(Dialogs* dialogs = nullptr);

}  // namespace timesync
