// Whether a window can open: the environment's display and Qt's platform,
// as the programs judge them before any window exists.
#include <gtest/gtest.h>

#include "display.h"

namespace desktop {
namespace {

TEST(Display, FoundWhereAPlatformQtWouldTryHasOne) {
  struct Row {
    const char* name;
    DisplayEnvironment environment;  // platform, display, wayland_display
    bool lacks;
  };
  const Row rows[] = {
      {"ssh: nothing set", {}, true},
      {"X11", {{}, ":0", {}}, false},
      {"Wayland alone", {{}, {}, "wayland-0"}, false},
      {"blank platform is Qt's default", {"  ", {}, {}}, true},
      {"xcb named, no DISPLAY", {"xcb", {}, {}}, true},
      {"xcb with options, DISPLAY set", {"xcb:nograb", ":1", {}}, false},
      {"xcb named, only Wayland", {"xcb", {}, "wayland-0"}, true},
      {"offscreen needs none", {"offscreen", {}, {}}, false},
      {"an unknown platform is Qt's to refuse", {"no-such-platform", {}, {}}, false},
      {"a list falls back to offscreen", {"xcb;offscreen", {}, {}}, false},
      {"a list of xcb only", {"xcb;xcb", {}, {}}, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(LacksGraphicalDisplay(row.environment), row.lacks) << row.name;
}

TEST(Display, TheCommandLinesPlatformAndDisplayWin) {
  // What the environment of the test run says is replaced where the
  // command line names its own.
  const DisplayEnvironment e = CurrentDisplayEnvironment(
      {"prog", "-platform", "offscreen", "--display", ":7", "--", "-platform", "xcb"});
  EXPECT_EQ(e.platform, QStringLiteral("offscreen"));
  EXPECT_EQ(e.display, QStringLiteral(":7"));
  EXPECT_EQ(CurrentDisplayEnvironment({"prog", "--platform", "xcb"}).platform, QStringLiteral("xcb"));
}

TEST(Display, TheMessageNamesEachTerminalCommand) {
  const QString text = NoDisplayText(QStringLiteral("timesync"),
                                     {{QStringLiteral("--diagnose"), QStringLiteral("诊断")},
                                      {QStringLiteral("--watch"), QStringLiteral("监测")}});
  EXPECT_TRUE(text.startsWith(QStringLiteral("错误：没有找到可用的图形显示"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("  timesync --diagnose\n      诊断\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("  timesync --watch\n      监测\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("timesync --help。\n")));
}

}  // namespace
}  // namespace desktop
