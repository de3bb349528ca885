// The Qt message boxes behind the dialog seam: answers by key, button and
// frame close, and the look of message and error boxes. Each box is answered
// from the event loop once it is open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <functional>

#include "qtdialogs.h"
#include "qttranslation.h"

namespace clockcfg {
namespace {

// Runs `act` on the modal box as soon as it is shown.
void WhenBoxOpens(std::function<void(QMessageBox*)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    act(box);
  });
}

struct ConfirmCase {
  const char* name;
  std::function<void(QMessageBox*)> act;
  Answer expected;
};
void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }

class ConfirmTest : public testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmTest, OnlyYesGoesOn) {
  QtOperatorDialogs dialogs("Vestrel");
  WhenBoxOpens([](QMessageBox* box) {
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->text(), QStringLiteral("是否退出系统？"));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
  });
  WhenBoxOpens(GetParam().act);
  const Answer answer = dialogs.Confirm(QStringLiteral("是否退出系统？"));
  EXPECT_EQ(answer == Answer::kYes, GetParam().expected == Answer::kYes);
  EXPECT_EQ(answer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmTest,
    testing::Values(
        ConfirmCase{"ReturnTakesTheDefaultYes",
                    [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, Answer::kYes},
        ConfirmCase{"EscapeAnswersNo", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); },
                    Answer::kNo},
        ConfirmCase{"NoButton", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); },
                    Answer::kNo},
        // The frame's close button sends a close request to the box.
        ConfirmCase{"FrameCloseIsNotYes", [](QMessageBox* b) { b->close(); }, Answer::kNo}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBoxes, PlainAndErrorBoxesCarryTheApplicationTitle) {
  QtOperatorDialogs dialogs("Vestrel");
  WhenBoxOpens([](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), "Vestrel");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->text(), QStringLiteral("未选中设备！"));
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.ShowMessage(QStringLiteral("未选中设备！"));

  WhenBoxOpens([](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), "Vestrel");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), "The bound address is already in use.");
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.ShowError("The bound address is already in use");
}

}  // namespace
}  // namespace clockcfg

namespace clockcfg {
namespace {

// Both file dialogs of the list's menu start in the folder of the file last
// chosen in either, the home folder at first; a cancel changes nothing.
TEST(FileDialogs, StartInTheFolderLastUsedInThisRun) {
  QStringList starts;
  QStringList answers = {QStringLiteral("/plans/b1/模块列表.csv"), QString(),
                         QStringLiteral("/plans/b2/plan.csv"), QString()};
  const auto dialog = [&](QWidget*, const QString&, const QString& start, const QString&) {
    starts << start;
    return answers.takeFirst();
  };
  QtFileChooser files(dialog, dialog);
  EXPECT_EQ(files.SaveListPath(), QStringLiteral("/plans/b1/模块列表.csv"));
  EXPECT_EQ(files.OpenPlanPath(), QString());
  EXPECT_EQ(files.OpenPlanPath(), QStringLiteral("/plans/b2/plan.csv"));
  EXPECT_EQ(files.SaveListPath(), QString());
  // The folder as the platform writes it absolute (on Windows with the
  // current drive, "Z:/plans/b1" under Wine).
  const auto folder = [](const char* path) { return QFileInfo(QString::fromUtf8(path)).absoluteFilePath(); };
  EXPECT_EQ(starts, (QStringList{QDir::home().filePath(QStringLiteral("模块列表.csv")), folder("/plans/b1"),
                                 folder("/plans/b1"), folder("/plans/b2/模块列表.csv")}));
}

// With Qt's catalogue installed, as the program installs it, the standard
// buttons read as a Chinese system labels them.
TEST(MessageBoxes, StandardButtonsAreChineseWithQtsCatalogue) {
  QTranslator* catalogue = desktop::InstallQtChinese();
  if (catalogue == nullptr)
    GTEST_SKIP() << "qtbase_zh_CN.qm is not installed (Debian package qt6-translations-l10n)";
  QtOperatorDialogs dialogs("Vestrel");
  QStringList yes_no;
  WhenBoxOpens([&](QMessageBox* box) {
    yes_no << box->button(QMessageBox::Yes)->text() << box->button(QMessageBox::No)->text();
    box->button(QMessageBox::No)->click();
  });
  dialogs.Confirm(QStringLiteral("是否退出系统？"));
  QString ok;
  WhenBoxOpens([&](QMessageBox* box) {
    ok = box->button(QMessageBox::Ok)->text();
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.ShowMessage(QStringLiteral("未选中设备！"));
  QCoreApplication::removeTranslator(catalogue);
  delete catalogue;

  EXPECT_EQ(yes_no, (QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}));
  EXPECT_EQ(ok, QStringLiteral("确定"));
}

}  // namespace
}  // namespace clockcfg
