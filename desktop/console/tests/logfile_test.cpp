// The log file stays within its bound: one current file, one previous,
// never more bytes than the limit in either.
#include "logfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>

#include "fakes.h"

namespace desktop {
namespace {

const QByteArray kMark = "\xEF\xBB\xBF";

TEST(LogFile, FirstRecordMarksTheFileAndEachEndsWithCrLf) {
  FakeLogStore store;
  BoundedLog log(store, 1000);
  EXPECT_TRUE(log.Write(QStringLiteral("时钟未设置")));
  EXPECT_TRUE(log.Write(QStringLiteral("two\nlines\r\nthree\rfour")));
  EXPECT_EQ(store.current, kMark + QStringLiteral("时钟未设置\r\ntwo\r\nlines\r\nthree\r\nfour\r\n").toUtf8());
}

TEST(LogFile, RotatesBeforeTheBoundAndKeepsOnePreviousFile) {
  FakeLogStore store;
  constexpr qint64 kLimit = 40;
  BoundedLog log(store, kLimit);
  QByteArray previous_current;
  for (int i = 0; i < 30; ++i) {
    const QString record = QStringLiteral("record %1").arg(i, 2, 10, QChar(u'0'));  // 9 bytes + CRLF
    previous_current = store.current;
    ASSERT_TRUE(log.Write(record));
    ASSERT_LE(store.current.size(), kLimit) << i;
    ASSERT_LE(store.previous.size(), kLimit) << i;
    ASSERT_TRUE(store.current.endsWith(record.toUtf8() + "\r\n"));
    if (store.current.size() == kMark.size() + 11) {  // just rotated: the old file kept whole
      EXPECT_EQ(store.previous, previous_current) << i;
    }
  }
  // 3 + 3 × 11 = 36 bytes hold three records; a fourth would pass 40.
  EXPECT_EQ(store.rotations, 9);
  EXPECT_EQ(store.previous, kMark + "record 24\r\nrecord 25\r\nrecord 26\r\n");
  EXPECT_EQ(store.current, kMark + "record 27\r\nrecord 28\r\nrecord 29\r\n");
}

// A file that cannot be moved (a reader holds it on Windows) takes records
// on up to twice its bound; every record past the bound tries the move
// again, and the previous file is never touched by a failed move.
struct StuckRotation {
  const char* name;
  int failures;  // -1: the move never succeeds
  int records;
  int written;         // records the log took
  int refused_moves;   // moves tried and refused
  int rotations;       // moves that succeeded
  int current_records; // records in the current file at the end
};

class LogFileStuck : public ::testing::TestWithParam<StuckRotation> {};

TEST_P(LogFileStuck, RecordsGoOnWithinTheHardCapAndThePreviousFileStays) {
  const StuckRotation& c = GetParam();
  FakeLogStore store;
  constexpr qint64 kLimit = 47;  // the mark and four records of 11 bytes
  BoundedLog log(store, kLimit);
  const QByteArray before = kMark + "an older previous file\r\n";
  store.previous = before;
  store.failing_rotations = c.failures;
  int written = 0;
  for (int i = 0; i < c.records; ++i) {
    const bool ok = log.Write(QStringLiteral("record %1").arg(i, 2, 10, QChar(u'0')));
    written += ok;
    ASSERT_LE(store.current.size(), BoundedLog::kHardCapFactor * kLimit) << i;
    ASSERT_FALSE(store.holding) << "the turn was kept after record " << i;
    if (store.rotations == 0) {
      ASSERT_EQ(store.previous, before) << i;
    }
  }
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(store.refused_rotations, c.refused_moves);
  EXPECT_EQ(store.rotations, c.rotations);
  EXPECT_EQ(store.current.count("\r\n"), c.current_records);
  if (c.rotations > 0) {
    EXPECT_TRUE(store.previous.startsWith(kMark));
    EXPECT_NE(store.previous, before);
  }
}

// Four records fill the file (3 + 4 × 11 = 47). The fifth finds it full:
// moves are tried from there on. Twice the bound holds the mark and eight
// records.
INSTANTIATE_TEST_SUITE_P(
    Failures, LogFileStuck,
    ::testing::Values(
        // The fifth record's move fails (it goes on past the bound), the
        // sixth's succeeds: the previous file holds five records, the
        // current one the next four.
        StuckRotation{"Once", 1, 9, 9, 1, 1, 4},
        // Records 5 to 8 are appended past the bound, the ninth's move is
        // refused and it would pass the cap: dropped; the tenth moves.
        StuckRotation{"FiveTimes", 5, 12, 11, 5, 1, 3},
        // Never moved: eight records kept, every later one dropped, each
        // having tried the move.
        StuckRotation{"Always", -1, 20, 8, 16, 0, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogFile, WithoutTheTurnARecordIsAppendedButTheFileNotMoved) {
  FakeLogStore store;
  BoundedLog log(store, 20);
  store.refuse_lock = true;  // another program keeps its turn too long
  // 3 + 12 bytes fill the bound, two more records of 12 reach 39 of the
  // cap's 40.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(log.Write(QStringLiteral("0123456789"))) << i;
  EXPECT_EQ(store.rotations, 0);
  EXPECT_EQ(store.refused_rotations, 0);
  EXPECT_EQ(store.current, kMark + "0123456789\r\n0123456789\r\n0123456789\r\n");
  EXPECT_FALSE(log.Write(QStringLiteral("0123456789")));  // the cap
  store.refuse_lock = false;
  EXPECT_TRUE(log.Write(QStringLiteral("0123456789")));  // its turn: moved
  EXPECT_EQ(store.rotations, 1);
  store.refuse_append = true;
  EXPECT_FALSE(log.Write(QStringLiteral("x")));
  EXPECT_FALSE(store.holding);
}

TEST(LogFile, AnOverlongRecordIsCutAtAWholeCharacter) {
  FakeLogStore store;
  constexpr qint64 kLimit = 30;
  BoundedLog log(store, kLimit);
  EXPECT_TRUE(log.Write(QString(40, QChar(u'钟'))));  // 120 bytes in UTF-8
  ASSERT_LE(store.current.size(), kLimit);
  // 30 − mark − "…" and CRLF leave 22 bytes: seven whole characters.
  EXPECT_EQ(store.current, kMark + QString(7, QChar(u'钟')).toUtf8() + "\xE2\x80\xA6\r\n");
  EXPECT_TRUE(QString::fromUtf8(store.current).isValidUtf16());
}

TEST(LogFile, RealFilesInAFolderMadeOnDemand) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("VestrelNTP/timesync.log"));
  FileLogStore store(path);
  constexpr qint64 kLimit = 100;
  BoundedLog log(store, kLimit);
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(log.Write(QStringLiteral("第%1行").arg(i)));
  QFile current(path), previous(path + QStringLiteral(".1"));
  ASSERT_TRUE(current.open(QIODevice::ReadOnly));
  ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
  const QByteArray now = current.readAll(), before = previous.readAll();
  EXPECT_LE(now.size(), kLimit);
  EXPECT_LE(before.size(), kLimit);
  EXPECT_TRUE(now.startsWith(kMark) && before.startsWith(kMark));
  EXPECT_TRUE(now.endsWith(QStringLiteral("第24行\r\n").toUtf8()));
  // Only the two files: the older previous file was replaced.
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("VestrelNTP"))).entryList(QDir::Files).size(), 2);
}

// Two programs writing one log take turns: neither file passes the bound,
// no line is torn, and the lock file is gone when both are done. (Each
// writer here has a store of its own, as two processes would.)
TEST(LogFile, TwoWritersOfOneFileTakeTurns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("clockcfg.log"));
  constexpr qint64 kLimit = 200;
  constexpr int kRecords = 300;
  const auto writer = [&](int id) {
    FileLogStore store(path);
    BoundedLog log(store, kLimit);
    for (int i = 0; i < kRecords; ++i)
      EXPECT_TRUE(log.Write(QStringLiteral("写入者%1 %2").arg(id).arg(i)));
  };
  std::thread first(writer, 0), second(writer, 1);
  first.join();
  second.join();
  const QRegularExpression line(QStringLiteral("^写入者[01] \\d+$"));
  for (const QString& name : {path, path + QStringLiteral(".1")}) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    EXPECT_LE(bytes.size(), kLimit) << name.toStdString();
    ASSERT_TRUE(bytes.startsWith(kMark)) << name.toStdString();
    ASSERT_TRUE(bytes.endsWith("\r\n")) << name.toStdString();
    QByteArray body = bytes.mid(kMark.size());
    body.replace("\r\n", "\n");
    ASSERT_FALSE(body.contains('\r')) << name.toStdString();
    for (const QByteArray& each : body.chopped(1).split('\n'))
      EXPECT_TRUE(line.match(QString::fromUtf8(each)).hasMatch()) << each.toStdString();
  }
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
}

// A previous "file" that cannot be replaced (here a folder with something
// in it) stands for one a reader holds: records go on up to the hard cap,
// then are dropped, and the previous one is left as it was.
TEST(LogFile, AFileThatCannotBeMovedGrowsToTheCapAndNoFurther) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("timesync.log"));
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".1/kept")));
  FileLogStore store(path);
  constexpr qint64 kLimit = 100;
  BoundedLog log(store, kLimit);
  int written = 0;
  for (int i = 0; i < 40; ++i) written += log.Write(QStringLiteral("record %1").arg(i, 2, 10, QChar(u'0')));
  EXPECT_EQ(written, 17);  // (200 − 3) / 11 whole records
  EXPECT_LE(QFileInfo(path).size(), BoundedLog::kHardCapFactor * kLimit);
  EXPECT_TRUE(QFileInfo(path + QStringLiteral(".1/kept")).isDir());
}

}  // namespace
}  // namespace desktop
