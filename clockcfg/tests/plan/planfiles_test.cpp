// Reading a plan from a file, a device or a pipe: bounded by what is read,
// never by the size a source reports (a device or pipe reports none).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "plancommands.h"
#include "planfiles.h"
#include "planseries.h"
#include "scripteddialogs.h"

namespace clockcfg {
namespace {

// A source that reports no size and gives what `fill` makes of each read.
class SequentialSource : public QIODevice {
 public:
  explicit SequentialSource(std::function<qint64(char*, qint64)> fill) : fill_(std::move(fill)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  qint64 bytes_read = 0;

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = fill_(data, max);
    if (n > 0) bytes_read += n;
    if (n < 0) setErrorString(QStringLiteral("设备出错"));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::function<qint64(char*, qint64)> fill_;
};

const QString kTooLarge = QStringLiteral("计划表文件“源”过大（超过4MB），不是模块计划表。");

TEST(PlanSource, EndlessIsRefusedAfterOneByteMoreThanAPlanHolds) {
  SequentialSource zeros([](char* data, qint64 max) {
    std::fill_n(data, max, '\0');
    return max;
  });
  const PlanRead read = ReadPlanFrom(zeros, QStringLiteral("源"));
  EXPECT_EQ(read.error, kTooLarge);
  EXPECT_EQ(zeros.bytes_read, kMaxPlanBytes + 1);
}

// A pipe gives a little at a time before its end: all of it is read.
TEST(PlanSource, ShortReadsAreNotTheEnd) {
  const QByteArray plan("MAC\xE5\x9C\xB0\xE5\x9D\x80\n02:43:48:00:00:01\n02:43:48:00:00:02\n");
  qsizetype at = 0;
  SequentialSource trickle([&](char* data, qint64 max) {
    const qint64 n = std::min<qint64>({max, 5, plan.size() - at});
    std::copy_n(plan.constData() + at, n, data);
    at += n;
    return n;
  });
  const PlanRead read = ReadPlanFrom(trickle, QStringLiteral("源"));
  EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  EXPECT_EQ(read.rows.size(), 2u);
}

TEST(PlanSource, ReadErrorIsTold) {
  SequentialSource broken([](char*, qint64) { return qint64{-1}; });
  EXPECT_EQ(ReadPlanFrom(broken, QStringLiteral("源")).error,
            QStringLiteral("无法读取计划表文件“源”：设备出错。"));
}

// The limit itself: a plan padded with blank lines to exactly 4 MB is read,
// one byte more is not.
TEST(PlanSource, FourMegabytesAndNotOneByteMore) {
  QByteArray plan("MAC\xE5\x9C\xB0\xE5\x9D\x80\n02:43:48:00:00:01\n");
  plan += QByteArray(kMaxPlanBytes - plan.size(), '\n');
  QBuffer exact(&plan);
  ASSERT_TRUE(exact.open(QIODevice::ReadOnly));
  const PlanRead read = ReadPlanFrom(exact, QStringLiteral("源"));
  EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  EXPECT_EQ(read.rows.size(), 1u);

  QByteArray over = plan + '\n';
  QBuffer longer(&over);
  ASSERT_TRUE(longer.open(QIODevice::ReadOnly));
  EXPECT_EQ(ReadPlanFrom(longer, QStringLiteral("源")).error, kTooLarge);
}

#ifndef Q_OS_WIN
TEST(PlanSource, DeviceThatReportsNoSize) {
  EXPECT_EQ(ReadPlanFile(QStringLiteral("/dev/zero")).error,
            QStringLiteral("计划表文件“/dev/zero”过大（超过4MB），不是模块计划表。"));
}
#endif

// The window's "按计划表配置…": a refused plan shows every fault in one
// message box, a line each, and gives the dialog nothing.
class ChosenFiles : public FileChooser {
 public:
  explicit ChosenFiles(QString open, QString save_plan = {})
      : open_(std::move(open)), save_plan_(std::move(save_plan)) {}
  QString SaveListPath() override { return {}; }
  QString OpenPlanPath() override { return open_; }
  QString SavePlanPath() override { return save_plan_; }
  QString SaveReportPath() override { return {}; }

 private:
  QString open_, save_plan_;
};

TEST(PlanCommandsOpen, ARefusedPlanShowsEveryFaultInOneMessage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("plan.csv"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QStringLiteral("模块名,MAC地址,IP地址\n一号楼,大厅,02:43:48:00:00:01,\n乙,02:43:48:00:00:02,x\n").toUtf8());
  file.close();
  DeviceTable table;
  ScriptedDialogs dialogs;
  ChosenFiles files(path);
  PlanCommands commands(table, dialogs, files);
  EXPECT_FALSE(commands.OpenPlan());
  EXPECT_EQ(dialogs.messages,
            QStringList{QStringLiteral(
                "计划表有2处错误：\n"
                "计划表第2行比表头多出1个单元格（都是空的）。多半是某个单元格里有逗号而没有加引号，"
                "逗号把它分成了两格：含逗号的单元格要用英文双引号括起来，如\"一号楼,02\"。\n"
                "计划表第3行“IP地址”列：“x”不是有效的地址（应如192.168.0.200）。")});
}

// "批量编号…", "保存计划表…": the series written where the operator chose,
// said where; a file that cannot be written is told in a box and never said
// to be written.
TEST(PlanCommandsSave, TheSeriesIsWrittenOrTheFailureTold) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DeviceTable table;
  ConfigFrame module{};
  module[165] = 0x02;
  module[170] = 0x07;
  ASSERT_TRUE(table.AddDevice(module));
  SeriesChoices choices;
  choices.name_pattern = QStringLiteral("{n}号楼层钟");
  const SeriesPlan series = FillSeries(table, choices, {});
  ASSERT_EQ(series.error, QString());

  const QString path = dir.filePath(QStringLiteral("计划表.csv"));
  ScriptedDialogs dialogs;
  ChosenFiles chosen({}, path);
  EXPECT_EQ(PlanCommands(table, dialogs, chosen).SavePlan(series.entries),
            QStringLiteral("已把1个模块的计划表写入计划表.csv（%1）。").arg(QDir::toNativeSeparators(dir.path())));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), SeriesPlanCsv(table, series.entries));
  EXPECT_TRUE(dialogs.messages.isEmpty());

  ChosenFiles nowhere({}, dir.filePath(QStringLiteral("nowhere/计划表.csv")));
  EXPECT_EQ(PlanCommands(table, dialogs, nowhere).SavePlan(series.entries), QString());
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("无法写入文件“%1”：").arg(dir.filePath(QStringLiteral("nowhere/计划表.csv")))))
      << dialogs.messages[0].toStdString();
}

}  // namespace
}  // namespace clockcfg
