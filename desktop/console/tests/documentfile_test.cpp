// Files written whole or not at all: a failure at the open, a write, the last
// flush or the rename is told with the path, and the old file stays as it
// was with no half file beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "documentfile.h"

namespace desktop {
namespace {

class DocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    Put(QStringLiteral("a-file"), "not a folder");
    Put(QStringLiteral("list.csv"), "the old list\r\n");
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  void Put(const QString& name, const QByteArray& bytes) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  QByteArray Read(const QString& name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  }
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir dir;
};

TEST_F(DocumentFileTest, ReplacesTheOldFileOnlyWhenAllIsWritten) {
  DocumentFile file(Path(QStringLiteral("list.csv")));
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.Write("new "));
  ASSERT_TRUE(file.Write("list\r\n"));
  EXPECT_EQ(Read(QStringLiteral("list.csv")), "the old list\r\n") << "not before the commit";
  ASSERT_TRUE(file.Commit()) << file.Error().toStdString();
  EXPECT_TRUE(file.Error().isEmpty());
  EXPECT_EQ(Read(QStringLiteral("list.csv")), "new list\r\n");
  EXPECT_EQ(Files(), (QStringList{"a-file", "list.csv"}));

  EXPECT_EQ(WriteDocumentFile(Path(QStringLiteral("其他.csv")), "x"), QString());
  EXPECT_EQ(Read(QStringLiteral("其他.csv")), "x");
}

TEST_F(DocumentFileTest, WithoutACommitTheOldFileStays) {
  {
    DocumentFile file(Path(QStringLiteral("list.csv")));
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("half a li"));
  }
  EXPECT_EQ(Read(QStringLiteral("list.csv")), "the old list\r\n");
  EXPECT_EQ(Files(), (QStringList{"a-file", "list.csv"}));
}

// Where a file cannot go: told with its path, at the open or at the latest
// at the commit, never taken for written.
TEST_F(DocumentFileTest, EveryFailureNamesThePath) {
  const QString targets[] = {
      QStringLiteral("/dev/full"),       // a device that takes nothing: at the flush
      Path(QStringLiteral("nowhere/list.csv")),  // no such folder
      Path(QStringLiteral("a-file/list.csv")),   // the folder is a file
      dir.path(),                                // a folder
  };
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    EXPECT_TRUE(WriteDocumentFile(target, "a list\r\n").startsWith(QStringLiteral("无法写入文件“%1”：").arg(target)));
    DocumentFile file(target);
    const bool written = file.Open() && file.Write("a list\r\n") && file.Commit();
    EXPECT_FALSE(written);
    EXPECT_FALSE(file.Write("more")) << "nothing more after a failure";
    EXPECT_FALSE(file.Commit());
  }
  EXPECT_EQ(Read(QStringLiteral("list.csv")), "the old list\r\n");
  EXPECT_EQ(Files(), (QStringList{"a-file", "list.csv"}));
}

#ifndef _WIN32
// A disk that fills up midway, made by the size limit the system puts on a
// process's files: the write fails (EFBIG), the old file stays whole and no
// half file is left.
TEST_F(DocumentFileTest, AFileThatCannotGrowLeavesTheOldOne) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  DocumentFile file(Path(QStringLiteral("list.csv")));
  const bool opened = file.Open();
  bool wrote = true;
  for (int i = 0; i < 20 && wrote; ++i) wrote = file.Write(QByteArray(100, 'x'));
  const bool committed = file.Commit();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_TRUE(opened);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(committed);
  EXPECT_TRUE(file.Error().startsWith(QStringLiteral("无法写入文件“%1”：").arg(Path(QStringLiteral("list.csv")))))
      << file.Error().toStdString();
  EXPECT_EQ(Read(QStringLiteral("list.csv")), "the old list\r\n");
  EXPECT_EQ(Files(), (QStringList{"a-file", "list.csv"}));
}
#endif

}  // namespace
}  // namespace desktop
