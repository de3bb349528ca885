// The whole configurator as its program assembles it, offscreen, driven by
// clicks and typing on its widgets, against simulated modules (modsim) on
// the real ports 50000 and 60000. Broadcasts: private network namespace only.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QThread>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QUdpSocket>

#include <chrono>
#include <random>
#include <thread>

#include "assembly.h"
#include "modsimprocess.h"
#include "private_netns.h"
#include "scripteddialogs.h"

namespace clockcfg {
namespace {

using ModsimProcess = ::clockcfg::testing::ModsimProcess;

class ConfiguratorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETNS();
    app = AssembleConfigurator(&dialogs);
    app->window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window));
  }

  template <typename W = QWidget>
  W* Control(const char* name) {
    W* w = app->window.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString Status() { return Control<QLabel>("Label9")->text(); }
  // Waits (bounded) for the status line to read `text`.
  bool StatusBecomes(const QString& text, int timeout_ms = 5000) {
    return QTest::qWaitFor([&] { return Status() == text; }, timeout_ms);
  }
  void Click(const char* button) { QTest::mouseClick(Control(button), Qt::LeftButton); }
  void Type(const char* edit, const QString& text) {
    QLineEdit* e = Control<QLineEdit>(edit);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    // Chinese reaches an edit from the input method as a committed string.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(e, &commit);
  }
  QStringList Row(int row) {
    QTableWidget* grid = Control<QTableWidget>("StringGrid1");
    QStringList cells;
    for (int c = 0; c < 3; ++c) cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells;
  }
  int RowNamed(const QString& name) {
    QTableWidget* grid = Control<QTableWidget>("StringGrid1");
    for (int r = 1; r < grid->rowCount(); ++r)
      if (Row(r)[0] == name) return r;
    return 0;
  }
  void PressRow(int row) {
    QTableWidget* grid = Control<QTableWidget>("StringGrid1");
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
  }
  QStringList Editors() {
    QStringList texts;
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"})
      texts << Control<QLineEdit>(name)->text();
    return texts;
  }

  ScriptedDialogs dialogs;
  std::unique_ptr<Configurator> app;
};

TEST_F(ConfiguratorEndToEnd, SearchSetParametersAndRestoreOnSimulatedModules) {
  ModsimProcess modsim({"--modules", "3", "--preset", "demo", "--repeat", "2"});
  ASSERT_TRUE(modsim.WaitReady());

  Click("Button1");
  EXPECT_EQ(Status(), QStringLiteral("正在检索......"));
  ASSERT_TRUE(StatusBecomes(QStringLiteral("检索完成，共检测设备3个。"))) << Status().toStdString();
  EXPECT_EQ(Control<QTableWidget>("StringGrid1")->rowCount(), 4);
  const int row = RowNamed(QStringLiteral("一号楼母钟"));
  ASSERT_GT(row, 0);
  EXPECT_GT(RowNamed(QStringLiteral("走廊子钟")), 0);
  EXPECT_GT(RowNamed(QStringLiteral("CLOCK-003")), 0);
  EXPECT_TRUE(dialogs.errors.isEmpty());

  // Set parameters of module 1: the row then shows what the module sent back.
  PressRow(row);
  EXPECT_EQ(Editors()[0], QStringLiteral("一号楼母钟"));
  const QString mac = Row(row)[2];
  Type("Edit1", QStringLiteral("测试钟 "));
  Type("Edit2", QStringLiteral("192.168.0.150"));
  Type("Edit3", QStringLiteral("255.255.0.0"));
  Type("Edit4", QStringLiteral("192.168.0.254"));
  dialogs.answers = {Answer::kYes};
  Click("Button2");
  EXPECT_EQ(dialogs.confirmations.last(), QStringLiteral("警告:配置参数设置请谨慎!是否继续？"));
  ASSERT_TRUE(StatusBecomes(QStringLiteral("修改配置成功！"))) << Status().toStdString();
  EXPECT_EQ(Row(row), (QStringList{QStringLiteral("测试钟"), "192.168.0.150", mac}));
  EXPECT_EQ(Editors(),
            (QStringList{QStringLiteral("测试钟"), "192.168.0.150", "255.255.0.0", "192.168.0.254"}));

  // Restore factory settings of the same module.
  dialogs.answers = {Answer::kYes};
  Click("Button3");
  ASSERT_TRUE(StatusBecomes(QStringLiteral("初始化成功！"))) << Status().toStdString();
  EXPECT_EQ(Row(row), (QStringList{"SNTP_MODULE11", "192.168.0.200", mac}));
  EXPECT_EQ(Editors(), (QStringList{"SNTP_MODULE11", "192.168.0.200", "255.255.255.0", "192.168.0.1"}));

  // A new search finds it in its factory state.
  Click("Button1");
  ASSERT_TRUE(StatusBecomes(QStringLiteral("检索完成，共检测设备3个。"))) << Status().toStdString();
  const int factory_row = RowNamed("SNTP_MODULE11");
  ASSERT_GT(factory_row, 0);
  EXPECT_EQ(Row(factory_row), (QStringList{"SNTP_MODULE11", "192.168.0.200", mac}));
  EXPECT_EQ(RowNamed(QStringLiteral("一号楼母钟")), 0);
  EXPECT_TRUE(dialogs.errors.isEmpty());
}

// Port 60000 held by another program: the search ends in the error box and
// the window goes on; once the port is free the next search works.
TEST_F(ConfiguratorEndToEnd, PortTakenIsReportedAndTheWindowRunsOn) {
  ModsimProcess modsim({"--modules", "1"});
  ASSERT_TRUE(modsim.WaitReady());
  auto squatter = std::make_unique<QUdpSocket>();
  ASSERT_TRUE(squatter->bind(QHostAddress::AnyIPv4, 60000));

  Click("Button1");
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_FALSE(dialogs.errors[0].isEmpty());
  EXPECT_EQ(Status(), QStringLiteral(" "));
  EXPECT_TRUE(app->window.isVisible());

  squatter.reset();
  Click("Button1");
  ASSERT_TRUE(StatusBecomes(QStringLiteral("检索完成，共检测设备1个。"))) << Status().toStdString();
  EXPECT_EQ(dialogs.errors.size(), 1);
}


// A search while a flood of random 368-byte datagrams, each with a search
// reply's code at byte 140 and so a new key almost always, reaches port
// 60000: only the simulated modules are listed, the rest is counted in the
// diagnostics. Bounded: 2,000 datagrams over about one second.
TEST_F(ConfiguratorEndToEnd, AFloodOfRandomDatagramsListsOnlyTheModules) {
  ModsimProcess modsim({"--modules", "3", "--preset", "demo"});
  ASSERT_TRUE(modsim.WaitReady());

  Click("Button1");
  ASSERT_EQ(app->engine.Mode(), OperationMode::Searching);
  std::thread flood([] {
    constexpr int kDatagrams = 2000, kPerMillisecond = 2;
    QUdpSocket sender;
    std::mt19937 random(16);
    QByteArray junk(kFrameSize, '\0');
    for (int i = 0; i < kDatagrams; ++i) {
      for (char& b : junk) b = static_cast<char>(random());
      junk[offset::kCommand] = static_cast<char>(ReplyCode(Command::kSearch));
      sender.writeDatagram(junk, QHostAddress::LocalHost, 60000);
      if (i % kPerMillisecond == kPerMillisecond - 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const bool ended = StatusBecomes(QStringLiteral("检索完成，共检测设备3个。"));
  flood.join();
  ASSERT_TRUE(ended) << Status().toStdString();
  EXPECT_EQ(Control<QTableWidget>("StringGrid1")->rowCount(), 4);
  for (const QString& name : {QStringLiteral("一号楼母钟"), QStringLiteral("走廊子钟"), QStringLiteral("CLOCK-003")})
    EXPECT_GT(RowNamed(name), 0) << name.toStdString();
  EXPECT_GT(app->engine.LastReport().other_datagrams, 0);
}

// The window closed while a search is pending and answers wait in the
// endpoint's queue: the program's objects go without handing anything to a
// destroyed engine, and no later event reaches them.
TEST_F(ConfiguratorEndToEnd, EndingWhileASearchIsPendingAndAnswersAreQueued) {
  ModsimProcess modsim({"--modules", "20", "--repeat", "5"});
  ASSERT_TRUE(modsim.WaitReady());

  Click("Button1");
  ASSERT_EQ(app->engine.Mode(), OperationMode::Searching);
  // Hold the UI thread (no event processing) until answers are queued.
  QDeadlineTimer deadline(5000);
  while (app->endpoint.DatagramsReceived() < 50 && !deadline.hasExpired()) QThread::yieldCurrentThread();
  ASSERT_GE(app->endpoint.DatagramsReceived(), 50u);
  ASSERT_EQ(app->endpoint.DatagramsHandled(), 0u);

  app->window.close();
  app.reset();
  // Whatever was posted for the objects that are gone must not arrive.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.errors.isEmpty());
}

}  // namespace
}  // namespace clockcfg
