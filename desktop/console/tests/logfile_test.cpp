// The log file stays within its bound: one current file, one previous,
// never more bytes than the limit in either.
#include "logfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

TEST(LogFile, ARecordIsDroppedRatherThanTheBoundBroken) {
  FakeLogStore store;
  BoundedLog log(store, 20);
  EXPECT_TRUE(log.Write(QStringLiteral("0123456789")));
  store.refuse_rotate = true;  // another program holds the file
  EXPECT_FALSE(log.Write(QStringLiteral("0123456789")));
  EXPECT_EQ(store.current, kMark + "0123456789\r\n");
  store.refuse_rotate = false;
  store.refuse_append = true;
  EXPECT_FALSE(log.Write(QStringLiteral("x")));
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

}  // namespace
}  // namespace desktop
