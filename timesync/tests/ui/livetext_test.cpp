// The live clock's lines: what is on the screen after a run of ticks that
// repaint only their changed characters is what drawing the whole last text
// at once shows, pixel for pixel.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "livetext.h"

namespace timesync {
namespace {

QFont Heiti(int pixels) {
  QFont font;
  font.setFamilies({QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UKai CN")});
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

// The whole text drawn in one go, the way the window's labels draw theirs.
QImage DrawnWhole(const LiveText& line, const QString& text) {
  const qreal dpr = line.devicePixelRatioF();
  QImage image((QSizeF(line.size()) * dpr).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(line.palette().color(line.backgroundRole()));
  QPainter painter(&image);
  painter.setFont(line.font());
  painter.setPen(line.palette().color(line.foregroundRole()));
  const int baseline = std::min(static_cast<int>(std::lround(0.88 * line.font().pixelSize())),
                                line.height() - 1);
  painter.drawText(QPoint(0, baseline), text);
  return image;
}

struct TickCase {
  const char* name;
  int pixels;
  QSize size;
  QStringList texts;  // shown one after the other; the last is compared
};

TEST(LiveText, TicksShowWhatTheWholeTextWouldShow) {
  const TickCase cases[] = {
      {"last digits of the time", 48, {313, 41}, {"12:34:56:789", "12:34:56:799", "12:34:56:809"}},
      {"the hour gains a digit", 48, {313, 41}, {"9:59:59:999", "10:00:00:009"}},
      {"the hour loses a digit: the old end is cleared", 48, {313, 41},
       {"23:59:59:999", "0:00:00:009"}},
      {"designed caption, then the first tick", 35, {353, 41},
       {"2024-05-17   星期五", "2024-05-18 星期六 "}},
      {"the date and weekday turn over", 35, {353, 41}, {"2023-12-31 星期日 ", "2024-01-01 星期一 "}},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(400, 60);
    auto* line = new LiveText(&window);
    line->setGeometry(QRect(QPoint(5, 8), c.size));
    line->setFont(Heiti(c.pixels));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QString& text : c.texts) {
      line->setText(text);
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(line->text(), c.texts.back());
    const QImage shown = window.screen()
                             ->grabWindow(window.winId(), line->x(), line->y(), line->width(),
                                          line->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, DrawnWhole(*line, c.texts.back()));
  }
}

TEST(LiveText, ScreenReaderHearsNameAndTime) {
  QWidget window;
  auto* line = new LiveText(&window);
  line->setAccessibleName(QStringLiteral("当前时间"));
  line->setText(QStringLiteral("9:05:03:042"));
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(line);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::StaticText);
  EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("当前时间"));
  EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("9:05:03:042"));
  // Screen readers on Linux read a label's words through the text interface.
  QAccessibleTextInterface* text = spoken->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("9:05:03:042"));
  EXPECT_EQ(text->text(2, 4), QStringLiteral("05"));
  line->setText(QStringLiteral("10:00:00:000"));
  EXPECT_EQ(text->characterCount(), 12) << "the current text, not the first";
  // A reader's point on a character finds that character.
  line->setFont(QFont(line->font().family(), 20));
  line->resize(200, 30);
  window.show();
  const QRect second = text->characterRect(1);
  ASSERT_FALSE(second.isEmpty());
  EXPECT_EQ(text->offsetAtPoint(second.center()), 1);
  EXPECT_TRUE(text->characterRect(12).isEmpty());
}

}  // namespace
}  // namespace timesync
