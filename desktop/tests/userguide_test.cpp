// F1 and the user guide: found beside the program (Windows) or in the
// package's documents (Linux, the build tree), the first place winning; a
// message naming the places where there is none, or where the desktop cannot
// open it. The desktop's opener and the message box are fakes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include "userguide.h"

namespace desktop {
namespace {

struct Layout {
  const char* name;
  QStringList guides;    // relative to the top of a program tree
  bool opener_succeeds;
  QString opened;        // relative path the opener gets; empty: none
  QStringList reported;  // parts of the message; empty: no message
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class UserGuideTest : public testing::TestWithParam<Layout> {};

TEST_P(UserGuideTest, F1OpensTheFirstGuideFoundOrSaysWhy) {
  const Layout& layout = GetParam();
  QTemporaryDir top;
  ASSERT_TRUE(top.isValid());
  const QDir root(top.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
  for (const QString& guide : layout.guides) {
    ASSERT_TRUE(root.mkpath(QFileInfo(guide).path()));
    QFile file(root.filePath(guide));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  QWidget window;
  auto* key = new UserGuideKey(&window);
  std::optional<QUrl> opened;
  std::optional<QString> reported;
  key->SetProgramDir(root.filePath(QStringLiteral("bin")));
  key->SetOpener([&](const QUrl& url) { opened = url; return layout.opener_succeeds; });
  key->SetReporter([&](const QString& text) { reported = text; });
  window.show();
  QApplication::setActiveWindow(&window);
  QTest::keyClick(&window, Qt::Key_F1);

  if (layout.opened.isEmpty()) {
    EXPECT_FALSE(opened.has_value()) << opened->toString().toStdString();
  } else {
    ASSERT_TRUE(opened.has_value()) << "F1 opened nothing";
    EXPECT_EQ(*opened, QUrl::fromLocalFile(QDir::cleanPath(root.filePath(layout.opened))));
  }
  if (layout.reported.isEmpty()) {
    EXPECT_FALSE(reported.has_value()) << reported->toStdString();
  } else {
    ASSERT_TRUE(reported.has_value()) << "no message";
    for (const QString& part : layout.reported)
      EXPECT_TRUE(reported->contains(part)) << part.toStdString() << " missing in\n" << reported->toStdString();
  }
}

const QString kBeside = QStringLiteral("bin/guide.html");
const QString kPackage = QStringLiteral("share/doc/vestrel-time-tools/guide.html");

INSTANTIATE_TEST_SUITE_P(
    Layouts, UserGuideTest,
    testing::Values(
        Layout{"WindowsFolder", {kBeside}, true, kBeside, {}},
        Layout{"LinuxPackage", {kPackage}, true, kPackage, {}},
        Layout{"BesideTheProgramWins", {kBeside, kPackage}, true, kBeside, {}},
        Layout{"NoneFound", {}, true, {},
               {QStringLiteral("找不到使用说明"), QDir::toNativeSeparators(QStringLiteral("/bin/guide.html")),
                QDir::toNativeSeparators(QStringLiteral("/share/doc/vestrel-time-tools/guide.html"))}},
        Layout{"TheDesktopCannotOpenIt", {kPackage}, false, kPackage,
               {QStringLiteral("无法打开使用说明"),
                QDir::toNativeSeparators(QStringLiteral("/share/doc/vestrel-time-tools/guide.html"))}}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Without a guide, the message comes in a plain box like the programs'
// others: no icon, the program's title as caption.
TEST(UserGuide, TheMessageIsAPlainBoxWithTheProgramsTitle) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  const QString saved_name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Vestrel"));
  QWidget window;
  auto* key = new UserGuideKey(&window);
  key->SetProgramDir(empty.path());
  window.show();

  struct Seen {
    QMessageBox::Icon icon;
    QString title, text;
  };
  std::optional<Seen> seen;
  // Answers the box once it is up; the box's own event loop runs this.
  std::function<void()> answer = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(0, answer);
      return;
    }
    seen = Seen{box->icon(), box->windowTitle(), box->text()};
    EXPECT_EQ(box->objectName(), QStringLiteral("UserGuideMessage"));
    box->accept();
  };
  QTimer::singleShot(0, answer);
  EXPECT_FALSE(key->Open());
  QCoreApplication::setApplicationName(saved_name);

  ASSERT_TRUE(seen.has_value()) << "no box";
  EXPECT_EQ(seen->icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen->title, QStringLiteral("Vestrel"));
  EXPECT_TRUE(seen->text.startsWith(QStringLiteral("找不到使用说明"))) << seen->text.toStdString();
}

#ifdef BUILT_PROGRAMS_DIR
// The programs of the build tree find the guide the build made.
TEST(UserGuide, TheBuildTreesProgramsFindTheBuiltGuide) {
  const QStringList places = UserGuidePlaces(QStringLiteral(BUILT_PROGRAMS_DIR));
  ASSERT_EQ(places.size(), 2);
  EXPECT_TRUE(QFileInfo(places[1]).isFile()) << places[1].toStdString();
  EXPECT_EQ(QFileInfo(places[1]).canonicalFilePath(), QFileInfo(QStringLiteral(BUILT_GUIDE)).canonicalFilePath());
}
#endif

}  // namespace
}  // namespace desktop

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
