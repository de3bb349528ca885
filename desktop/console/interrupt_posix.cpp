// SIGINT through a self-pipe: the handler writes one byte (write(2) and
// _exit(2) are all it calls, both async-signal-safe), a QSocketNotifier on
// the pipe's read end wakes the main thread.
#include <fcntl.h>
#include <cerrno>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <memory>

#include "interrupt.h"

namespace desktop {
namespace {

class PosixInterruptPort : public InterruptPort {
 public:
  void Install(void (*press)(), std::function<void()> woken) override {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;  // Ctrl+C keeps its default
    woken_ = std::move(woken);
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      char drained[16];
      while (::read(fds_[0], drained, sizeof drained) > 0) {
      }
      if (woken_) woken_();
    });
    press_.store(press);
    struct sigaction action {};
    action.sa_handler = &PosixInterruptPort::OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
  }
  void Uninstall() override {
    if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
    installed_ = false;
    press_.store(nullptr);
    notifier_.reset();
    for (int& fd : fds_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    woken_ = nullptr;
  }
  void WakeMainThread() override {
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(fds_[1], &byte, 1);
  }
  void EndNow(int status) override { ::_exit(status); }

 private:
  static void OnSignal(int) {
    const int saved = errno;  // the interrupted code may be reading errno
    if (void (*press)() = press_.load()) press();
    errno = saved;
  }

  static inline std::atomic<void (*)()> press_{nullptr};
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> woken_;
  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace

InterruptPort& SystemInterruptPort() {
  static PosixInterruptPort port;
  return port;
}

}  // namespace desktop
