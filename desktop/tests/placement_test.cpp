// Where a window opens: the designed place when it fits the screen that holds
// it, else the least move into that screen's available area.
#include <gtest/gtest.h>

#include "placement.h"

namespace desktop {
namespace {

// Outer frames of the two windows at their designed places.
constexpr QRect kConfigurator(474, 219, 676, 377);
constexpr QRect kClock(702, 91, 424, 476);
// 1920 x 1080 less a 40-pixel task bar along the bottom; the same screen at
// 2x scale as Qt sees it; a small laptop screen with a top panel.
constexpr QRect kFullHd(0, 0, 1920, 1040);
constexpr QRect kFullHdAt2x(0, 0, 960, 520);
constexpr QRect kLaptop(0, 27, 1024, 741);

struct FitCase {
  const char* name;
  QRect frame;
  QRect area;
  Side side;
  QPoint expected;
};

const FitCase kFitCases[] = {
    {"configurator fits full HD: stays", kConfigurator, kFullHd, Side::kDesigned, {474, 219}},
    {"clock fits full HD: stays", kClock, kFullHd, Side::kDesigned, {702, 91}},
    {"touching the right and bottom edges still fits", {1244, 564, 676, 476}, kFullHd,
     Side::kDesigned, {1244, 564}},
    {"configurator at 2x: left and up by the overhang", kConfigurator, kFullHdAt2x,
     Side::kDesigned, {284, 143}},
    {"clock at 2x: left only", kClock, kFullHdAt2x, Side::kDesigned, {536, 44}},
    {"clock under a top panel: down to the panel's edge", {702, 0, 424, 476}, kLaptop,
     Side::kDesigned, {600, 27}},
    {"off the left and top: right and down", {-300, -50, 424, 476}, kLaptop, Side::kDesigned,
     {0, 27}},
    {"wider and taller than the area: top-left corner in it", {100, 100, 1200, 900}, kLaptop,
     Side::kDesigned, {0, 27}},
    {"area not at the origin", kClock, {1920, 0, 1280, 984}, Side::kDesigned, {1920, 91}},
    {"left side: at the left edge, designed height", kConfigurator, kFullHd, Side::kLeft,
     {0, 219}},
    {"right side: at the right edge, designed height", kClock, kFullHd, Side::kRight,
     {1496, 91}},
    {"right side on a small area still fits", kClock, kFullHdAt2x, Side::kRight, {536, 44}},
};

TEST(FitInto, KeepsTheDesignedPlaceOrMovesTheLeast) {
  for (const FitCase& c : kFitCases) {
    SCOPED_TRACE(c.name);
    const QRect placed = FitInto(c.frame, c.area, c.side);
    EXPECT_EQ(placed.topLeft(), c.expected);
    EXPECT_EQ(placed.size(), c.frame.size());
  }
}

struct HoldingCase {
  const char* name;
  QRect frame;
  QList<QRect> areas;
  std::optional<QRect> expected;
};

TEST(HoldingArea, IsTheScreenSharingMostOfTheFrame) {
  const QRect left(0, 0, 1280, 1024);
  const QRect right(1280, 0, 1920, 1080);
  const HoldingCase cases[] = {
      {"one screen", kClock, {kFullHd}, kFullHd},
      {"straddling two: the one with more of it", {1100, 100, 424, 476}, {left, right}, right},
      {"outside every screen: the nearest", {4000, 100, 424, 476}, {left, right}, right},
      {"no screen known", kClock, {}, std::nullopt},
  };
  for (const HoldingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HoldingArea(c.frame, c.areas), c.expected);
  }
}

TEST(SideFromText, OnlyLeftAndRightChooseASide) {
  EXPECT_EQ(SideFromText("left"), Side::kLeft);
  EXPECT_EQ(SideFromText(" Right\n"), Side::kRight);
  for (const char* other : {"", "middle", "1"}) EXPECT_EQ(SideFromText(other), Side::kDesigned);
}

}  // namespace
}  // namespace desktop
