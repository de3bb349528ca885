// "批量编号" by keyboard and screen reader: every field announced by its
// caption and reached by its mnemonic and by Tab in order, the preview
// following what is typed, a refused series that cannot be handed on, Enter
// handing the series to the plan dialog, Escape closing, and the rows picked
// in the list numbered on their own.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "modulereplies.h"
#include "seriesdialog.h"
#include "typing.h"

namespace clockcfg {
namespace {

using testing::Type;

// Fixture for the series dialog: each test starts from four listed modules and opens its own
// dialog, so the selection given to Open decides which rows the dialog numbers.
class SeriesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::uint8_t n = 1; n <= 4; ++n) ASSERT_TRUE(table.AddDevice(ModuleReply(n)));
  }
  // Builds a fresh dialog each time with the given picked rows (none by default). Both handlers
  // only record the entries they get, so tests can count what was handed on. The save handler's
  // fixed text is what later shows in the summary.
  void Open(std::vector<int> selected = {}) {
    dialog = std::make_unique<SeriesDialog>(table, std::move(selected),
                                            QStringList{QStringLiteral("10.0.0.100")});
    dialog->SetOpenPlanHandler([this](std::vector<PlanEntry> entries) { opened.push_back(std::move(entries)); });
    dialog->SetSavePlanHandler([this](const std::vector<PlanEntry>& entries) {
      saved.push_back(entries);
      return QStringLiteral("已写入。");
    });
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Looked up by object name after the dialog is shown. The tests dereference these pointers
    // without checking them, so renaming either widget breaks every test.
    preview = dialog->findChild<QTableWidget*>(QStringLiteral("SeriesPreview"));
    summary = dialog->findChild<QLabel*>(QStringLiteral("SeriesSummary"));
  }
  QLineEdit* Edit(const char* name) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  QPushButton* Button(const char* name) { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
  // Reads one preview column top to bottom. It expects an item in every row of that column.
  QStringList Column(int column) {
    QStringList out;
    for (int r = 0; r < preview->rowCount(); ++r) out << preview->item(r, column)->text();
    return out;
  }

  DeviceTable table;
  std::unique_ptr<SeriesDialog> dialog;
  QTableWidget* preview = nullptr;
  QLabel* summary = nullptr;
  std::vector<std::vector<PlanEntry>> opened, saved;
};

TEST_F(SeriesDialogTest, EveryFieldIsAnnouncedAndReachedInOrder) {
  Open();
  const std::pair<const char*, QString> fields[] = {
      {"NamePatternEdit", QStringLiteral("模块名格式")},     {"FirstNumberEdit", QStringLiteral("起始编号")},
      {"NumberWidthEdit", QStringLiteral("编号位数")},       {"FirstIpEdit", QStringLiteral("起始IP地址")},
      {"MaskEdit", QStringLiteral("子网掩码")},              {"GatewayEdit", QStringLiteral("默认网关")},
      {"NtpServerEdit", QStringLiteral("NTP服务器")},        {"PollIntervalEdit", QStringLiteral("轮训间隔（10毫秒）")}};
  // On the first pass, the pattern field must already have focus. On each later pass, Tab from the
  // current focus must land on this field, so the order of the array above is the required Tab
  // order.
  QWidget* expected_focus = nullptr;
  for (const auto& [name, spoken] : fields) {
    QLineEdit* edit = Edit(name);
    ASSERT_NE(edit, nullptr) << name;
    EXPECT_EQ(edit->accessibleName(), spoken);
    // Every field needs some label whose buddy it is, which is what makes its mnemonic reach it.
    const auto labels = dialog->findChildren<QLabel*>();
    const bool has_buddy =
        std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == edit; });
    EXPECT_TRUE(has_buddy) << name;
    if (expected_focus != nullptr) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), edit) << "Tab reaches " << name;
    } else {
      EXPECT_EQ(QApplication::focusWidget(), edit) << "the pattern has the focus first";
    }
    expected_focus = edit;
  }
  EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("OrderBox"))->accessibleName(),
            QStringLiteral("编号顺序"));
  EXPECT_EQ(preview->accessibleName(), QStringLiteral("预览"));
  // Alt+I: the first IP address.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), Edit("FirstIpEdit"));
}

TEST_F(SeriesDialogTest, ThePreviewFollowsWhatIsTypedAndEnterHandsItOn) {
  Open();
  EXPECT_EQ(preview->rowCount(), 4);
  Type(Edit("NamePatternEdit"), QStringLiteral("钟{n}"));
  Type(Edit("NumberWidthEdit"), QStringLiteral("2"));
  Type(Edit("FirstIpEdit"), QStringLiteral("10.0.0.11"));
  EXPECT_EQ(Column(3), (QStringList{QStringLiteral("钟01"), QStringLiteral("钟02"), QStringLiteral("钟03"),
                                    QStringLiteral("钟04")}));
  EXPECT_EQ(Column(4), (QStringList{QStringLiteral("10.0.0.11"), QStringLiteral("10.0.0.12"),
                                    QStringLiteral("10.0.0.13"), QStringLiteral("10.0.0.14")}));
  EXPECT_EQ(summary->text(), QStringLiteral("计划表共4行：待配置4个，无变化0个，未找到0个，警告0条。"));
  // A look at the layout on demand: CLOCKCFG_TEST_SHOTS names a folder.
  if (const QString shots = qEnvironmentVariable("CLOCKCFG_TEST_SHOTS"); !shots.isEmpty()) {
    EXPECT_TRUE(dialog->grab().save(QDir(shots).filePath(QStringLiteral("series-dialog.png"))));
  }

  // Enter in a line edit hands all four entries to the open-plan handler and hides the dialog.
  QTest::keyClick(Edit("FirstIpEdit"), Qt::Key_Return);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].size(), 4u);
  EXPECT_EQ(opened[0][3].planned.name, QStringLiteral("钟04"));
  EXPECT_FALSE(dialog->isVisible());
}

// A three-part mask is refused. The preview is emptied, both hand-on buttons are disabled, Enter
// reaches no handler, and Escape still rejects the dialog.
TEST_F(SeriesDialogTest, ARefusedSeriesIsToldAndCannotBeHandedOn) {
  Open();
  Type(Edit("MaskEdit"), QStringLiteral("255.255.0"));
  EXPECT_EQ(summary->text(), QStringLiteral("子网掩码“255.255.0”不是有效的地址（应如192.168.0.200）。"));
  EXPECT_EQ(preview->rowCount(), 0);
  EXPECT_FALSE(Button("ConfigureButton")->isEnabled());
  EXPECT_FALSE(Button("SavePlanButton")->isEnabled());
  QTest::keyClick(Edit("MaskEdit"), Qt::Key_Return);
  EXPECT_TRUE(opened.empty());
  QTest::keyClick(Edit("MaskEdit"), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// Two picked values, 2 and 4, preselect the selected-modules choice, which previews only the
// modules ending 02 and 04. Switching to all modules rebuilds the preview with all four.
TEST_F(SeriesDialogTest, TheRowsPickedInTheListAreNumberedOnTheirOwn) {
  Open({2, 4});
  auto* selection = dialog->findChild<QRadioButton*>(QStringLiteral("SelectedModulesButton"));
  EXPECT_TRUE(selection->isChecked()) << "more than one row picked";
  EXPECT_EQ(Column(0), (QStringList{QStringLiteral("00:11:22:33:44:02"), QStringLiteral("00:11:22:33:44:04")}));
  dialog->findChild<QRadioButton*>(QStringLiteral("AllModulesButton"))->setChecked(true);
  EXPECT_EQ(preview->rowCount(), 4);

  // Saving leaves the dialog open and appends the handler's text to the summary after a newline.
  Button("SavePlanButton")->click();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].size(), 4u);
  EXPECT_TRUE(summary->text().endsWith(QStringLiteral("\n已写入。")));
  EXPECT_TRUE(dialog->isVisible()) << "still open after saving";
}

// A single picked row is not enough to preselect the selection choice, so all four modules are
// numbered.
TEST_F(SeriesDialogTest, OneRowPickedNumbersAllByDefault) {
  Open({3});
  EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("AllModulesButton"))->isChecked());
  EXPECT_EQ(preview->rowCount(), 4);
}

}  // namespace
}  // namespace clockcfg
