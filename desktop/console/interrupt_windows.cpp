// Ctrl+C and Ctrl+Break through a console control handler. Windows calls the
// handler on a thread it creates for the event, so the handler posts to the
// main thread (a queued call on an object living there) rather than touching
// anything of it. Returning TRUE keeps the process alive; the other events
// (the console closed, log-off, shut-down) keep their default handling.
#include <windows.h>

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <memory>

#include "interrupt.h"

namespace desktop {
namespace {

class WindowsInterruptPort : public InterruptPort {
 public:
  void Install(void (*press)(), std::function<void()> woken) override {
    woken_ = std::move(woken);
    receiver_ = std::make_unique<QObject>();  // on the installing (main) thread
    press_.store(press);
    installed_ = ::SetConsoleCtrlHandler(&WindowsInterruptPort::OnControl, TRUE) != 0;
  }
  void Uninstall() override {
    if (installed_) ::SetConsoleCtrlHandler(&WindowsInterruptPort::OnControl, FALSE);
    installed_ = false;
    press_.store(nullptr);
    receiver_.reset();
    woken_ = nullptr;
  }
  void WakeMainThread() override {
    // Thread-safe: the call is queued to the receiver's (main) thread.
    QMetaObject::invokeMethod(receiver_.get(), [this] {
      if (woken_) woken_();
    }, Qt::QueuedConnection);
  }
  void EndNow(int status) override { ::ExitProcess(static_cast<UINT>(status)); }

 private:
  static BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    void (*press)() = press_.load();
    if (press == nullptr) return FALSE;
    press();
    return TRUE;
  }

  static inline std::atomic<void (*)()> press_{nullptr};
  std::unique_ptr<QObject> receiver_;
  std::function<void()> woken_;
  bool installed_ = false;
};

}  // namespace

InterruptPort& SystemInterruptPort() {
  static WindowsInterruptPort port;
  return port;
}

}  // namespace desktop
