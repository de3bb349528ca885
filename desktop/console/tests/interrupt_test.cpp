// Ctrl+C for a terminal command: with a fake platform, what each press does;
// on Linux, a real SIGINT reaching the main thread once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <optional>

#include "interrupt.h"

namespace desktop {
namespace {

class FakeInterruptPort : public InterruptPort {
 public:
  void Install(void (*p)(), std::function<void()> w) override {
    press = p;
    woken = std::move(w);
    installed = true;
  }
  void Uninstall() override { installed = false; }
  void WakeMainThread() override { ++wakes; }
  void EndNow(int status) override { ended = status; }

  void (*press)() = nullptr;
  std::function<void()> woken;
  bool installed = false;
  int wakes = 0;
  std::optional<int> ended;
};

TEST(CtrlC, TheFirstPressIsHandedOverOnceTheSecondEndsAtOnce) {
  FakeInterruptPort port;
  int handed = 0;
  {
    CtrlCGuard guard([&] { ++handed; }, port);
    ASSERT_TRUE(port.installed);
    ASSERT_NE(port.press, nullptr);
    EXPECT_FALSE(guard.Pressed());

    port.press();  // from the platform's context: only a wake-up
    EXPECT_TRUE(guard.Pressed()) << "known before the main thread runs";
    EXPECT_EQ(port.wakes, 1);
    EXPECT_EQ(handed, 0);
    port.woken();  // the main thread
    EXPECT_EQ(handed, 1);
    port.woken();  // a stray wake-up hands nothing over again
    EXPECT_EQ(handed, 1);
    EXPECT_FALSE(port.ended);

    port.press();
    EXPECT_EQ(port.ended, kInterruptedStatus);
    EXPECT_EQ(port.wakes, 1);
    EXPECT_EQ(handed, 1);
  }
  EXPECT_FALSE(port.installed) << "the platform's own handling back";
  port.press();  // a press after the guard reaches no one
  EXPECT_EQ(port.wakes, 1);
}

TEST(CtrlC, ANewGuardStartsCountingAfresh) {
  FakeInterruptPort port;
  { CtrlCGuard first([] {}, port); port.press(); }
  int handed = 0;
  CtrlCGuard second([&] { ++handed; }, port);
  port.press();
  port.woken();
  EXPECT_EQ(handed, 1);
  EXPECT_FALSE(port.ended);
}

#ifndef _WIN32
// The real handler: SIGINT raised in this process reaches the main thread
// through its event loop, and the process goes on.
TEST(CtrlC, ASigintReachesTheMainThreadThroughItsEventLoop) {
  int argc = 1;
  char name[] = "desktop_console_test";
  char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app.emplace(argc, argv);
  QEventLoop loop;
  int handed = 0;
  {
    CtrlCGuard guard([&] {
      ++handed;
      loop.quit();
    });
    std::raise(SIGINT);
    EXPECT_TRUE(guard.Pressed());
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });  // a bound, never the expected way out
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_EQ(handed, 1);
  }
  // The default handling is back: ignoring SIGINT here would hide that.
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}
#endif

}  // namespace
}  // namespace desktop
