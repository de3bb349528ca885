// The watch window's plot and its image, with the watch's fakes (no network,
// no sockets): answers fed by hand, the plot read back as the window shows it
// and as it is drawn (pixels of the image), the accessible summary, and the
// PNG export with its failure told in a message box.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>
#include <set>

#include "watchfakes.h"
#include "watchwindow.h"

namespace timesync {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000'000;

// A window on a faked watch, with two servers started: 127.0.0.1:1123 and
// 127.0.0.1:1124.
class PlotWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Prefill({QStringLiteral("127.0.0.1"), 1123});
    w.ServerEdit->setText(QStringLiteral("127.0.0.1:1124"));
    QTest::keyClick(w.ServerEdit, Qt::Key_Return);
    QTest::mouseClick(w.StartButton, Qt::LeftButton);
    ASSERT_EQ(exchanges.started.size(), 2u);
    first = exchanges.started[0].id;
    second = exchanges.started[1].id;
  }
  // One tick's answers: every server answers, then the next tick asks again.
  void Answer(const WatchAnswer& a, const WatchAnswer& b) {
    watch.Answered(first, a);
    watch.Answered(second, b);
    watch.Tick();
  }
  const WatchPlotWidget::Line& Line(const QString& server) const {
    for (const WatchPlotWidget::Line& line : w.PlotView->Shown().lines)
      if (line.server == server) return line;
    ADD_FAILURE() << "no line " << server.toStdString();
    static const WatchPlotWidget::Line none;
    return none;
  }

  FakeExchanges exchanges;
  FakeTicker ticker;
  ServerWatch watch{{.exchanges = exchanges, .ticker = ticker}, 100};
  WatchWindow w{watch, [] { return kNow; }};
  int first = 0, second = 0;
  const QString one = QStringLiteral("127.0.0.1:1123"), two = QStringLiteral("127.0.0.1:1124");
};

// How near two colours are (the largest difference of a channel).
int ColourDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}
// Whether `colour` is drawn within `radius` pixels of `at` (logical pixels of
// an image at ratio 1).
bool DrawnNear(const QImage& image, QPointF at, const QColor& colour, int radius) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint p(static_cast<int>(std::floor(at.x())) + dx, static_cast<int>(std::floor(at.y())) + dy);
      if (image.rect().contains(p) && ColourDistance(image.pixel(p), colour.rgb()) < 40) return true;
    }
  return false;
}

// A lost answer between two usable ones breaks the first server's line in two
// pieces of one colour, each a lone answer and so a dot; the second server's
// line runs through; the legend names each once.
TEST_F(PlotWindow, ALostAnswerBreaksTheLineAndALoneAnswerIsADot) {
  Answer(Usable(kNow - 3'000'000, 1000), Usable(kNow - 3'000'000, 3000));
  Answer(Lost(kNow - 2'000'000), Usable(kNow - 2'000'000, 3000));
  Answer(Usable(kNow - 1'000'000, 2000), Usable(kNow - 1'000'000, 3000));
  w.RefreshPlot();

  const auto lines = w.PlottedLines();
  EXPECT_EQ(lines.at(one), (std::vector<PlotPoint>{{kNow - 3'000'000, 1.0}, {kNow - 1'000'000, 2.0, true}}));
  EXPECT_EQ(lines.at(two).size(), 3u);
  const WatchPlotWidget::Line& broken = Line(one);
  const WatchPlotWidget::Line& steady = Line(two);
  ASSERT_EQ(broken.pieces.size(), 2u);
  EXPECT_EQ(broken.pieces[0].size(), 1u);
  EXPECT_EQ(broken.pieces[1].size(), 1u);
  ASSERT_EQ(steady.pieces.size(), 1u);
  EXPECT_NE(broken.colour, steady.colour);
  // The legend: one entry a server.
  std::multiset<QString> named;
  for (const WatchPlotWidget::Line& line : w.PlotView->Shown().lines) named.insert(line.server);
  EXPECT_EQ(named, (std::multiset<QString>{one, two}));

  // As drawn: both dots in the server's colour, nothing of it between them,
  // and the other server's line along its points.
  const QRect rect(0, 0, 640, 320);
  const QImage image = w.PlotView->Picture(rect.size());
  const WatchPlotWidget::Frame frame = w.PlotView->FrameFor(rect);
  const QPointF a = frame.mapping.At(broken.pieces[0][0]), b = frame.mapping.At(broken.pieces[1][0]);
  EXPECT_TRUE(frame.area.contains(a) && frame.area.contains(b));
  EXPECT_TRUE(DrawnNear(image, a, broken.colour, 0));
  EXPECT_TRUE(DrawnNear(image, b, broken.colour, 0));
  for (const double t : {0.3, 0.5, 0.7}) EXPECT_FALSE(DrawnNear(image, a + (b - a) * t, broken.colour, 3)) << t;
  const QPointF s0 = frame.mapping.At(steady.pieces[0].front()), s1 = frame.mapping.At(steady.pieces[0].back());
  for (const double t : {0.25, 0.5, 0.75}) EXPECT_TRUE(DrawnNear(image, s0 + (s1 - s0) * t, steady.colour, 1)) << t;

  EXPECT_TRUE(w.PlotView->accessibleDescription().contains(QStringLiteral("127.0.0.1:1123 共2点")));
  EXPECT_TRUE(w.PlotView->accessibleDescription().contains(QStringLiteral("中断1处")));
}

TEST_F(PlotWindow, AxesInRoundStepsTheDelayFromZeroTheTimeToNow) {
  for (int i = 0; i < 5; ++i)
    Answer(Usable(kNow - (300 - i) * 1'000'000, 5'000'100 + i * 30, 200 + i * 40),
           Usable(kNow - (300 - i) * 1'000'000, 4'999'900, 300));
  w.RefreshPlot();
  const QRect rect(0, 0, 640, 320);
  WatchPlotWidget::Frame frame = w.PlotView->FrameFor(rect);
  EXPECT_LE(frame.values.low, 4999.9);
  EXPECT_GE(frame.values.high, 5000.22);
  EXPECT_GT(frame.values.low, 4990);  // the offsets' own range, not from 0
  // The span: the oldest answer, 5 minutes back, to now, ticked in minutes.
  EXPECT_EQ(w.PlotView->Shown().span, (PlotSpan{kNow - 300'000'000, kNow}));
  ASSERT_GE(frame.times.ticks.size(), 3u);
  EXPECT_EQ(frame.times.step_s % 60, 0);
  for (const TimeTick& t : frame.times.ticks) {
    EXPECT_GE(t.at_us, kNow - 300'000'000);
    EXPECT_LE(t.at_us, kNow);
  }

  w.PlotChoice->setCurrentIndex(1);  // the round-trip delay
  frame = w.PlotView->FrameFor(rect);
  EXPECT_EQ(frame.values.low, 0);
  EXPECT_GE(frame.values.high, 0.36);
  EXPECT_EQ(w.PlotView->Shown().value_title, QStringLiteral("往返延迟（毫秒）"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.PlotView)->text(QAccessible::Name),
            QStringLiteral("往返延迟曲线"));
}

TEST_F(PlotWindow, AScreenReaderFindsAChartWithItsSummary) {
  Answer(Usable(kNow - 1'000'000, 5000), Lost(kNow - 1'000'000));
  w.RefreshPlot();
  QAccessibleInterface* plot = QAccessible::queryAccessibleInterface(w.PlotView);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->role(), QAccessible::Chart);
  EXPECT_EQ(plot->text(QAccessible::Name), QStringLiteral("偏差曲线"));
  EXPECT_EQ(plot->text(QAccessible::Description),
            QStringLiteral("偏差曲线，最近10分钟：127.0.0.1:1123 共1点，最新+5.000毫秒，最小+5.000毫秒，"
                           "最大+5.000毫秒；127.0.0.1:1124 无可用应答"));
}

// A server keeps its colour while it is watched; a server added later takes
// the colour that was freed.
TEST_F(PlotWindow, EachServerKeepsItsColour) {
  const QColor first_colour = Line(one).colour, second_colour = Line(two).colour;
  EXPECT_NE(first_colour, second_colour);
  w.ServerList->setCurrentRow(0);
  QTest::mouseClick(w.RemoveButton, Qt::LeftButton);
  EXPECT_EQ(Line(two).colour, second_colour);
  w.ServerEdit->setText(QStringLiteral("127.0.0.1:1125"));
  QTest::keyClick(w.ServerEdit, Qt::Key_Return);
  EXPECT_EQ(Line(QStringLiteral("127.0.0.1:1125")).colour, first_colour);
  EXPECT_EQ(Line(two).colour, second_colour);
}

TEST_F(PlotWindow, TheImageIsSavedWholeAsPng) {
  Answer(Usable(kNow - 2'000'000, 1000), Usable(kNow - 2'000'000, 2000));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Without an extension the file gets ".png".
  w.ask_image_path = [&dir] { return dir.filePath(QStringLiteral("曲线")); };
  int reported = 0;
  w.show_message = [&reported](const QString&) { ++reported; };
  QTest::mouseClick(w.ExportImageButton, Qt::LeftButton);
  const QString path = dir.filePath(QStringLiteral("曲线.png"));
  EXPECT_EQ(reported, 0);
  EXPECT_TRUE(w.StatusLabel->text().contains(QStringLiteral("已导出"))) << w.StatusLabel->text().toStdString();
  EXPECT_TRUE(w.StatusLabel->text().contains(QDir::toNativeSeparators(path)));
  QImageReader reader(path);
  EXPECT_EQ(reader.format(), QByteArray("png"));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_GE(image.width(), 640);
  EXPECT_GE(image.height(), 360);
  // Only the image: no half-written file left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("曲线.png")});

  // The plot's own menu saves the same way.
  const QString again = dir.filePath(QStringLiteral("again.png"));
  w.ask_image_path = [&again] { return again; };
  QAction* action = w.PlotView->findChild<QAction*>(QStringLiteral("ExportImageAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("导出图片…"));
  EXPECT_TRUE(w.PlotView->actions().contains(action));
  EXPECT_EQ(w.PlotView->contextMenuPolicy(), Qt::ActionsContextMenu);
  action->trigger();
  EXPECT_TRUE(QFileInfo(again).isFile());
  EXPECT_EQ(reported, 0);
}

TEST_F(PlotWindow, AFailedSaveIsToldWithThePathNeverAsDone) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("no-such-folder/曲线.png"));
  w.ask_image_path = [&path] { return path; };
  QStringList reported;
  w.show_message = [&reported](const QString& text) { reported << text; };
  QTest::mouseClick(w.ExportImageButton, Qt::LeftButton);
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains(QDir::toNativeSeparators(path))) << reported[0].toStdString();
  EXPECT_FALSE(w.StatusLabel->text().contains(QStringLiteral("已导出"))) << w.StatusLabel->text().toStdString();
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(w.ExportImage(path).isEmpty());
}

// The real report: a warning box over the window, with the path.
TEST_F(PlotWindow, TheFailureBoxNamesThePath) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("no-such-folder/曲线.png"));
  w.ask_image_path = [&path] { return path; };
  w.show();
  QString shown, caption;
  QMessageBox::Icon icon = QMessageBox::Warning;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->text();
    caption = box->windowTitle();
    icon = box->icon();
    box->accept();
  });
  QTest::mouseClick(w.ExportImageButton, Qt::LeftButton);
  EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(path))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("无法保存曲线图片"))) << shown.toStdString();
  // A plain box, as every failure of the programs is told: no icon, the
  // program's title as caption.
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(caption, QCoreApplication::applicationName());
}

TEST_F(PlotWindow, WithoutAnswersThePlotStillDraws) {
  w.RefreshPlot();
  const QImage image = w.PlotView->Picture(QSize(400, 260));
  EXPECT_FALSE(image.isNull());
  const WatchPlotWidget::Frame frame = w.PlotView->FrameFor(QRect(0, 0, 400, 260));
  // Around 0, at least the 1 ms minimum wide, in round steps.
  EXPECT_LE(frame.values.low, -0.5);
  EXPECT_GE(frame.values.high, 0.5);
  EXPECT_LE(frame.values.high - frame.values.low, 2);
  EXPECT_EQ(w.PlotView->Shown().span, (PlotSpan{kNow - 60'000'000, kNow}));
}

}  // namespace
}  // namespace timesync
