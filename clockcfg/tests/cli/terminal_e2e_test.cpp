// clockcfg --search and --apply as a script runs them: the real program, no
// display, against simulated modules (modsim) on the real ports. A bench of
// 40 factory-fresh modules is exported, planned in a spreadsheet's way and
// commissioned; exit statuses and refusals. Private network namespace only.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <csignal>
#include <map>
#include <optional>

#include <signal.h>
#include <sys/resource.h>

#include "modsimprocess.h"
#include "pdftext.h"
#include "private_netns.h"
#include "terminaltext.h"

namespace {

using clockcfg::testing::ModsimProcess;
using clockcfg::testing::PdfText;
using clockcfg::testing::Squeezed;

struct ProgramRun {
  int status = -1;
  QString out;
  QString err;
};

// The program with no display at all; `input` goes to its standard input.
ProgramRun Clockcfg(const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(CLOCKCFG_PATH), args);
  if (!input.isEmpty()) {
    p.write(input);  // what the program does not read is dropped when it ends
    p.closeWriteChannel();
  }
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QString Mac(int module) {
  return QStringLiteral("02:43:48:00:%1:%2")
      .arg(module >> 8, 2, 16, QLatin1Char('0'))
      .arg(module & 0xFF, 2, 16, QLatin1Char('0'))
      .toUpper();
}

// An exported list: the header and each row's cells by column title. The
// exported texts here need no quoting.
std::vector<std::map<QString, QString>> ReadList(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark";
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  std::vector<std::map<QString, QString>> rows;
  const QStringList header = lines.value(0).split(u',');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList cells = lines[i].split(u',');
    std::map<QString, QString> row;
    for (qsizetype c = 0; c < header.size(); ++c) row[header[c]] = cells.value(c);
    rows.push_back(row);
  }
  return rows;
}

// Every line fits a terminal of 80 columns, a Chinese character taking two.
void ExpectFits80Columns(const QString& output) {
  for (const QString& line : output.split(u'\n'))
    EXPECT_LE(desktop::DisplayWidth(line), 80) << line.toStdString();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class TerminalCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETNS();
    ASSERT_TRUE(dir.isValid());
  }
  QString Path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

// 40 modules alike but for their MACs; module 7 never confirms. The plan
// (edited from the export, saved as a Chinese spreadsheet saves it: GBK,
// columns in another order) names and addresses 38 of them, gives the
// even ones a time source, and lists 2 MACs that are not there.
TEST_F(TerminalCommands, FortyFactoryModulesCommissionedFromTheExportedList) {
  ModsimProcess modsim({"--modules", "40", "--factory", "--no-confirm", "7"});
  ASSERT_TRUE(modsim.WaitReady());

  const ProgramRun exported = Clockcfg({"--search", "--csv", Path("list.csv")});
  ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
  EXPECT_EQ(exported.err, QStringLiteral("已导出40个模块到list.csv（%1）。\n")
                              .arg(QDir::toNativeSeparators(QFileInfo(Path("list.csv")).absolutePath())));
  const auto list = ReadList(Path("list.csv"));
  ASSERT_EQ(list.size(), 40u);
  for (const auto& row : list) {
    EXPECT_EQ(row.at(QStringLiteral("模块名")), QStringLiteral("SNTP_MODULE11"));
    EXPECT_EQ(row.at(QStringLiteral("IP地址")), QStringLiteral("192.168.0.200"));
  }

  QString plan = QStringLiteral("MAC地址,模块名,IP地址,NTP服务器,轮训间隔,网卡\r\n");
  for (int m = 1; m <= 38; ++m) {
    const bool time = m % 2 == 0;
    plan += QStringLiteral("%1,%2,192.168.0.%3,%4,%5,\r\n")
                .arg(Mac(m), QStringLiteral("楼层钟%1").arg(m), QString::number(10 + m),
                     time ? QStringLiteral("10.0.%1.5").arg(m) : QString(),
                     time ? QString::number(1000 + m) : QString());
  }
  plan += Mac(0x901) + QStringLiteral(",缺席甲,192.168.0.90,,,\r\n");
  plan += Mac(0x902) + QStringLiteral(",缺席乙,192.168.0.91,,,\r\n");
  QStringEncoder gbk("GBK");
  WriteFile(Path("plan.csv"), gbk.encode(plan));

  // Without --yes: what would change, nothing sent.
  const ProgramRun preview = Clockcfg({"--apply", Path("plan.csv")});
  EXPECT_EQ(preview.status, 1) << "two modules are missing";
  EXPECT_TRUE(preview.out.contains(QStringLiteral("第2行 02:43:48:00:00:01：待配置\n"
                                                  "    模块名：SNTP_MODULE11 → 楼层钟1\n"
                                                  "    IP地址：192.168.0.200 → 192.168.0.11\n")))
      << preview.out.toStdString();
  EXPECT_TRUE(preview.out.contains(QStringLiteral("第40行 02:43:48:00:09:01：未找到\n"
                                                  "    模块名：? → 缺席甲\n")));
  // The two modules the plan leaves out, beside the two rows not found: a
  // mistyped MAC would show here.
  EXPECT_TRUE(preview.out.contains(QStringLiteral("已应答但不在计划表中的模块2个：\n"
                                                  "    02:43:48:00:00:27（SNTP_MODULE11，192.168.0.200）\n"
                                                  "    02:43:48:00:00:28（SNTP_MODULE11，192.168.0.200）\n"
                                                  "计划表共40行：")))
      << preview.out.toStdString();
  EXPECT_TRUE(preview.out.endsWith(QStringLiteral("计划表共40行：待配置38个，无变化0个，未找到2个，警告0条。\n"
                                                  "未发送任何配置：核对无误后加 --yes 执行。\n")))
      << preview.out.toStdString();
  ExpectFits80Columns(preview.out);

  const ProgramRun applied = Clockcfg({"--apply", Path("plan.csv"), "--yes", "--report", Path("r.pdf")});
  EXPECT_EQ(applied.status, 1) << "one module timed out, two are missing";
  EXPECT_EQ(applied.err, QStringLiteral("已保存报告到r.pdf（%1）。\n")
                             .arg(QDir::toNativeSeparators(QFileInfo(Path("r.pdf")).absolutePath())));
  // The record of the run as a reader of the PDF gets it.
  const QString report = Squeezed(PdfText(Path("r.pdf")));
  for (const QString& text :
       {QStringLiteral("时钟模块调试报告"), QStringLiteral("plan.csv"), QStringLiteral("02:43:48:00:00:02V1.03"),
        QStringLiteral("SNTP_MODULE11→楼层钟2→楼层钟2"), QStringLiteral("192.168.0.200→192.168.0.12→192.168.0.12"),
        QStringLiteral("192.168.0.69→10.0.2.5→10.0.2.5"), QStringLiteral("→缺席甲"), QStringLiteral("成功"),
        QStringLiteral("超时"), QStringLiteral("未找到"),
        QStringLiteral("配置结束：成功37个，超时1个，未找到2个，无变化0个，已停止0个。"),
        QStringLiteral("技术人员"), QStringLiteral("验收人")})
    EXPECT_TRUE(report.contains(text)) << text.toStdString() << "\n" << report.toStdString();
  EXPECT_EQ(applied.out.count(QStringLiteral("：成功\n")), 37) << applied.out.toStdString();
  // The window's counts, and what running the plan again would do.
  EXPECT_TRUE(applied.out.endsWith(QStringLiteral("配置结束：成功37个，超时1个，未找到2个，无变化0个，已停止0个。\n"
                                                  "再次按同一计划表配置时，只会配置尚未完成的1个模块：\n"
                                                  "  已按计划配置的模块显示为无变化，不再发送。\n")))
      << applied.out.toStdString();
  ExpectFits80Columns(applied.out);
  EXPECT_TRUE(applied.out.contains(QStringLiteral("第8行 02:43:48:00:00:07：超时")));
  EXPECT_TRUE(applied.out.contains(QStringLiteral("第40行 02:43:48:00:09:01：未找到")));
  EXPECT_TRUE(applied.out.contains(QStringLiteral("第41行 02:43:48:00:09:02：未找到")));
  EXPECT_TRUE(applied.out.indexOf(QStringLiteral("第8行 02:43:48:00:00:07：超时")) <
              applied.out.indexOf(QStringLiteral("第9行 02:43:48:00:00:08：成功")))
      << "the run goes on after the time-out";

  // A new search: the plan where it was sent, the rest untouched, in 80
  // columns.
  const ProgramRun table = Clockcfg({"--search"});
  ASSERT_EQ(table.status, 0);
  EXPECT_TRUE(table.out.contains(QStringLiteral("02:43:48:00:00:02  192.168.0.12   255.255.255.0  192.168.0.1\n"
                                                "    模块名：楼层钟2，模块版本：V1.03\n"
                                                "    NTP服务器：10.0.2.5，轮训间隔（10毫秒）：1002，网卡：")))
      << table.out.toStdString();
  ExpectFits80Columns(table.out);
  ASSERT_EQ(Clockcfg({"--search", "--csv", Path("after.csv")}).status, 0);
  const auto after = ReadList(Path("after.csv"));
  ASSERT_EQ(after.size(), 40u);
  std::map<QString, std::map<QString, QString>> by_mac;
  for (const auto& row : after) by_mac[row.at(QStringLiteral("MAC地址"))] = row;
  for (int m = 1; m <= 40; ++m) {
    SCOPED_TRACE(m);
    const auto& row = by_mac.at(Mac(m));
    const bool planned = m <= 38 && m != 7;
    const bool time = planned && m % 2 == 0;
    EXPECT_EQ(row.at(QStringLiteral("模块名")),
              planned ? QStringLiteral("楼层钟%1").arg(m) : QStringLiteral("SNTP_MODULE11"));
    EXPECT_EQ(row.at(QStringLiteral("IP地址")),
              planned ? QStringLiteral("192.168.0.%1").arg(10 + m) : QStringLiteral("192.168.0.200"));
    EXPECT_EQ(row.at(QStringLiteral("子网掩码")), QStringLiteral("255.255.255.0"));
    // Bytes 217..222 as the module reports them: the plan's only where filled.
    EXPECT_EQ(row.at(QStringLiteral("NTP服务器")),
              time ? QStringLiteral("10.0.%1.5").arg(m) : QStringLiteral("192.168.0.69"));
    EXPECT_EQ(row.at(QStringLiteral("轮训间隔（10毫秒）")),
              time ? QString::number(1000 + m) : QStringLiteral("60000"));
  }
}

// Modules whose firmware does not take the plan: module 1 ends with another
// IP address than planned, module 2 confirms with its old values. Neither is
// a success, and the run's status is 1; module 3 takes the plan.
TEST_F(TerminalCommands, AConfirmationReportingOtherValuesIsNoSuccess) {
  ModsimProcess modsim({"--modules", "3", "--factory", "--confirm-ip", "1=10.99.99.99", "--confirm-old", "2"});
  ASSERT_TRUE(modsim.WaitReady());
  WriteFile(Path("plan.csv"), (QStringLiteral("MAC地址,模块名,IP地址\r\n") +
                               Mac(1) + QStringLiteral(",一号,10.1.0.77\r\n") +
                               Mac(2) + QStringLiteral(",二号,10.1.0.78\r\n") +
                               Mac(3) + QStringLiteral(",三号,10.1.0.79\r\n")).toUtf8());
  const ProgramRun applied = Clockcfg({"--apply", Path("plan.csv"), "--yes"});
  EXPECT_EQ(applied.status, 1) << applied.out.toStdString() << applied.err.toStdString();
  EXPECT_TRUE(applied.out.contains(
      QStringLiteral("第2行 02:43:48:00:00:01：不一致（IP地址：计划10.1.0.77，模块报告10.99.99.99）")))
      << applied.out.toStdString();
  EXPECT_TRUE(applied.out.contains(
      QStringLiteral("第3行 02:43:48:00:00:02：不一致（模块名：计划“二号”，模块报告“SNTP_MODULE11”；"
                     "IP地址：计划10.1.0.78，模块报告192.168.0.200）")))
      << applied.out.toStdString();
  EXPECT_TRUE(applied.out.contains(QStringLiteral("第4行 02:43:48:00:00:03：成功")));
  EXPECT_EQ(applied.out.count(QStringLiteral("：成功\n")), 1) << applied.out.toStdString();
  EXPECT_TRUE(applied.out.contains(QStringLiteral("配置结束：成功1个，不一致2个，")))
      << applied.out.toStdString();
}

// Two boards with one MAC: module 3 is a clone of module 1 (its MAC, its own
// name and address). The search lists one of them and warns on standard
// error; the plan's row for that MAC is refused and nothing reaches either.
TEST_F(TerminalCommands, TwoModulesWithOneMacAreNamedAndTheirRowRefused) {
  ModsimProcess modsim({"--modules", "3", "--same-mac", "3=1"});
  ASSERT_TRUE(modsim.WaitReady());
  const QString warning = QStringLiteral("警告：MAC地址重复：多个模块使用02:43:48:00:00:01，应答内容不同，"
                                         "列表中只显示先应答的模块，无法区分；按计划表配置时不配置该MAC地址。\n");
  const ProgramRun searched = Clockcfg({"--search"});
  EXPECT_EQ(searched.status, 0);
  EXPECT_EQ(searched.err, warning);
  EXPECT_TRUE(searched.out.contains(QStringLiteral("共检测设备2个。"))) << searched.out.toStdString();

  WriteFile(Path("plan.csv"), (QStringLiteral("MAC地址,IP地址\r\n") + Mac(1) +
                               QStringLiteral(",10.1.0.77\r\n") + Mac(2) +
                               QStringLiteral(",10.1.0.78\r\n")).toUtf8());
  const ProgramRun preview = Clockcfg({"--apply", Path("plan.csv")});
  EXPECT_EQ(preview.status, 1);
  const QString refused = QStringLiteral("第2行 02:43:48:00:00:01：MAC地址重复：多个模块使用02:43:48:00:00:01，无法区分");
  EXPECT_TRUE(preview.out.contains(refused)) << preview.out.toStdString();
  const ProgramRun applied = Clockcfg({"--apply", Path("plan.csv"), "--yes"});
  EXPECT_EQ(applied.status, 1);
  EXPECT_TRUE(applied.out.contains(refused)) << applied.out.toStdString();
  EXPECT_TRUE(applied.out.contains(QStringLiteral("第3行 02:43:48:00:00:02：成功")));

  ASSERT_EQ(Clockcfg({"--search", "--csv", Path("after.csv")}).status, 0);
  for (const auto& row : ReadList(Path("after.csv"))) {
    const QString ip = row.at(QStringLiteral("IP地址"));
    if (row.at(QStringLiteral("MAC地址")) == Mac(1))
      EXPECT_TRUE(ip == QStringLiteral("192.168.1.2") || ip == QStringLiteral("192.168.1.4")) << ip.toStdString();
    else
      EXPECT_EQ(ip, QStringLiteral("10.1.0.78"));
  }
}

// A module whose identity carries another version: in the table, the
// exported list and the report; it takes its plan as any other does. The
// search alone writes the same sheet without results.
TEST_F(TerminalCommands, AnotherVersionShowsInTheTableTheListAndTheReport) {
  ModsimProcess modsim({"--modules", "3", "--module-version", "2=V2.07", "--name", "2=走廊子钟"});
  ASSERT_TRUE(modsim.WaitReady());

  const ProgramRun table = Clockcfg({"--search", "--report", Path("modules.pdf")});
  ASSERT_EQ(table.status, 0) << table.err.toStdString();
  EXPECT_TRUE(table.out.contains(QStringLiteral("    模块名：走廊子钟，模块版本：V2.07\n"))) << table.out.toStdString();
  EXPECT_TRUE(table.out.contains(QStringLiteral("    模块名：CLOCK-003，模块版本：V1.03\n"))) << table.out.toStdString();
  const QString sheet = Squeezed(PdfText(Path("modules.pdf")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("02:43:48:00:00:02V2.07走廊子钟192.168.1.3"))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("共检测设备3个。")));
  EXPECT_FALSE(sheet.contains(QStringLiteral("结果")));

  ASSERT_EQ(Clockcfg({"--search", "--csv", Path("list.csv")}).status, 0);
  const auto list = ReadList(Path("list.csv"));
  ASSERT_EQ(list.size(), 3u);
  for (const auto& row : list)
    EXPECT_EQ(row.at(QStringLiteral("模块版本")),
              row.at(QStringLiteral("MAC地址")) == Mac(2) ? QStringLiteral("V2.07") : QStringLiteral("V1.03"));

  WriteFile(Path("plan.csv"), QStringLiteral("MAC地址,模块名,模块版本\r\n%1,二号楼母钟,不读\r\n").arg(Mac(2)).toUtf8());
  const ProgramRun applied = Clockcfg({"--apply", Path("plan.csv"), "--yes", "--report", Path("r.html")});
  EXPECT_EQ(applied.status, 0) << applied.out.toStdString() << applied.err.toStdString();
  QFile html(Path("r.html"));
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  const QString record = QString::fromUtf8(html.readAll());
  EXPECT_TRUE(record.contains(QStringLiteral("02:43:48:00:00:02<br/>V2.07"))) << record.toStdString();
  EXPECT_TRUE(record.contains(QStringLiteral("<td>走廊子钟 → 二号楼母钟 → 二号楼母钟</td>"))) << record.toStdString();
  EXPECT_TRUE(record.contains(QStringLiteral("<td>成功</td>")));
}

// Exit statuses: 2 for a command line or plan refused (before anything is
// opened or sent, so even with port 60000 taken), 1 when nothing answers or
// the port is taken, with the window's messages.
TEST_F(TerminalCommands, ExitStatusesAndRefusals) {
  for (const QStringList& args :
       {QStringList{"--csv", "x.csv"}, QStringList{"--yes"}, QStringList{"--search", "--apply", "p.csv"},
        QStringList{"--search", "--bogus"}, QStringList{"--report", "r.pdf"},
        QStringList{"--apply", "p.csv", "--report", "r.pdf"},
        QStringList{"--search", "--report", "r.txt"}}) {
    const ProgramRun r = Clockcfg(args);
    EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("--help"))) << r.err.toStdString();
  }

  const ProgramRun none = Clockcfg({"--search"});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.err.startsWith(QStringLiteral("超时，搜索设备失败\n"))) << none.err.toStdString();
  EXPECT_TRUE(none.err.contains(QStringLiteral("可能的原因")));
  EXPECT_TRUE(none.out.isEmpty());

  // A plan with no module found: the explanation once, one summary line.
  WriteFile(Path("plan.csv"), QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,甲\n02:43:48:00:00:02,乙\n").toUtf8());
  for (const char* send : {"", "--yes"}) {
    SCOPED_TRACE(send);
    QStringList args{"--apply", Path("plan.csv")};
    if (*send) args << QString::fromLatin1(send);
    const ProgramRun nobody = Clockcfg(args);
    EXPECT_EQ(nobody.status, 1);
    EXPECT_EQ(nobody.err.count(QStringLiteral("超时，搜索设备失败")), 1) << nobody.err.toStdString();
    EXPECT_EQ(nobody.out, QStringLiteral("计划表共2行：待配置0个，无变化0个，未找到2个，警告0条。\n"));
  }

  QUdpSocket squatter;
  ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 60000));
  const ProgramRun taken = Clockcfg({"--search"});
  EXPECT_EQ(taken.status, 1);
  // The message names who holds it: this test.
  EXPECT_TRUE(taken.err.startsWith(QStringLiteral("无法打开本机UDP端口60000：该端口已被其他程序（")))
      << taken.err.toStdString();
  EXPECT_TRUE(taken.err.contains(QStringLiteral("（进程号%1）").arg(QCoreApplication::applicationPid())))
      << taken.err.toStdString();
  EXPECT_TRUE(taken.err.contains(QStringLiteral("占用，请关闭占用它的程序后重试"))) << taken.err.toStdString();

  WriteFile(Path("bad.csv"), QStringLiteral("MAC地址,轮训间隔\n02:43:48:00:00:01,70000\n").toUtf8());
  const ProgramRun bad = Clockcfg({"--apply", Path("bad.csv"), "--yes"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, QStringLiteral("计划表第2行“轮训间隔（10毫秒）”列：“70000”不是0到65535之间的整数。\n未发送任何配置。\n"));
  // Every fault at once, a line each.
  WriteFile(Path("bad2.csv"), QStringLiteral("MAC地址,IP地址\n02:43:48:00:00:01,x\n02:43:48:00:00:0G,\n").toUtf8());
  const ProgramRun bad2 = Clockcfg({"--apply", Path("bad2.csv"), "--yes"});
  EXPECT_EQ(bad2.status, 2);
  EXPECT_EQ(bad2.err, QStringLiteral("计划表有2处错误：\n"
                                     "计划表第2行“IP地址”列：“x”不是有效的地址（应如192.168.0.200）。\n"
                                     "计划表第3行“MAC地址”列：“02:43:48:00:00:0G”不是有效的MAC地址（应如00:E0:4C:36:35:5A）。\n"
                                     "未发送任何配置。\n"));
  const ProgramRun missing = Clockcfg({"--apply", Path("nowhere.csv")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.startsWith(QStringLiteral("无法打开计划表文件“%1”：").arg(Path("nowhere.csv"))));
}

// The same bench numbered as a series from the terminal: --fill-plan shows
// the plan and writes it, nothing sent; the file reviewed and applied with
// --apply --yes; every module confirmed with its name and address.
TEST_F(TerminalCommands, FortyModulesNumberedAsASeriesThenApplied) {
  ModsimProcess modsim({"--modules", "40", "--factory"});
  ASSERT_TRUE(modsim.WaitReady());

  const ProgramRun filled =
      Clockcfg({"--search", "--fill-plan", Path("plan.csv"), "--name-pattern", QStringLiteral("{n}号楼层钟"),
                "--number-width", "2", "--first-ip", "192.168.0.11", "--ntp-server", "192.168.0.69",
                "--poll-interval", "6000", "--order", "mac"});
  ASSERT_EQ(filled.status, 0) << filled.err.toStdString();
  EXPECT_EQ(filled.err, QStringLiteral("已把40个模块的计划表写入plan.csv（%1）。\n")
                            .arg(QDir::toNativeSeparators(QFileInfo(Path("plan.csv")).absolutePath())));
  EXPECT_TRUE(filled.out.contains(QStringLiteral("第2行 02:43:48:00:00:01：待配置\n"
                                                 "    模块名：SNTP_MODULE11 → 01号楼层钟\n"
                                                 "    IP地址：192.168.0.200 → 192.168.0.11\n"
                                                 "    轮训间隔（10毫秒）：60000 → 6000\n")))
      << filled.out.toStdString();
  EXPECT_TRUE(filled.out.endsWith(QStringLiteral("计划表共40行：待配置40个，无变化0个，未找到0个，警告0条。\n")))
      << filled.out.toStdString();
  ExpectFits80Columns(filled.out);
  const auto plan = ReadList(Path("plan.csv"));
  ASSERT_EQ(plan.size(), 40u);
  for (int m = 1; m <= 40; ++m) {
    SCOPED_TRACE(m);
    const auto& row = plan[static_cast<std::size_t>(m - 1)];
    EXPECT_EQ(row.at(QStringLiteral("MAC地址")), Mac(m));
    EXPECT_EQ(row.at(QStringLiteral("模块名")), QStringLiteral("%1号楼层钟").arg(m, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(row.at(QStringLiteral("IP地址")), QStringLiteral("192.168.0.%1").arg(10 + m));
  }

  const ProgramRun applied = Clockcfg({"--apply", Path("plan.csv"), "--yes"});
  ASSERT_EQ(applied.status, 0) << applied.out.toStdString() << applied.err.toStdString();
  EXPECT_EQ(applied.out.count(QStringLiteral("：成功\n")), 40) << applied.out.toStdString();
  EXPECT_TRUE(applied.out.endsWith(QStringLiteral("配置结束：成功40个，超时0个，未找到0个，无变化0个，已停止0个。\n")))
      << applied.out.toStdString();

  ASSERT_EQ(Clockcfg({"--search", "--csv", Path("after.csv")}).status, 0);
  std::map<QString, std::map<QString, QString>> by_mac;
  for (const auto& row : ReadList(Path("after.csv"))) by_mac[row.at(QStringLiteral("MAC地址"))] = row;
  ASSERT_EQ(by_mac.size(), 40u);
  for (int m = 1; m <= 40; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(by_mac.at(Mac(m)).at(QStringLiteral("模块名")), QStringLiteral("%1号楼层钟").arg(m, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(by_mac.at(Mac(m)).at(QStringLiteral("IP地址")), QStringLiteral("192.168.0.%1").arg(10 + m));
    EXPECT_EQ(by_mac.at(Mac(m)).at(QStringLiteral("轮训间隔（10毫秒）")), QStringLiteral("6000"));
  }
}

// Choices and combinations refused before anything is searched or written.
TEST_F(TerminalCommands, SeriesChoicesRefused) {
  const QString plan = Path("plan.csv");
  const std::pair<QStringList, QString> cases[] = {
      {{"--fill-plan", plan}, QStringLiteral("错误：--fill-plan 只能与 --search 一起使用（见 --help）\n")},
      {{"--search", "--first-ip", "10.0.0.1"}, QStringLiteral("错误：--first-ip 只能与 --fill-plan 一起使用（见 --help）\n")},
      {{"--search", "--fill-plan", plan, "--csv", Path("list.csv")},
       QStringLiteral("错误：--csv 与 --fill-plan 不能一起使用（见 --help）\n")},
      {{"--search", "--fill-plan", plan, "--order", "ip"},
       QStringLiteral("错误：--order 应为 list 或 mac，而不是“ip”（见 --help）\n")},
      {{"--search", "--fill-plan", plan, "--first-ip", "192.168.0", "--number-width", "12"},
       QStringLiteral("编号位数“12”不是0到9之间的整数。\n起始IP地址“192.168.0”不是有效的地址（应如192.168.0.200）。\n"
                      "未写入计划表。\n")},
  };
  for (const auto& [args, err] : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const ProgramRun r = Clockcfg(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(QFile::exists(plan));
  }
}

// Ctrl+C during --apply --yes, as a technician presses it: module 1 has
// confirmed, module 2 (which never confirms) is under way. The first SIGINT
// lets module 2 finish its time-out and starts no other; the rows, 已停止
// for the rest, and the summary are printed, and the status is 130. A
// second SIGINT ends the process at once, with the same status.
class CtrlCDuringApply : public TerminalCommands {
 protected:
  void SetUp() override {
    TerminalCommands::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Started only here, inside the private namespace.
    modsim.emplace(QStringList{"--modules", "6", "--factory", "--no-confirm", "2", "--no-confirm", "3",
                               "--no-confirm", "4", "--no-confirm", "5", "--no-confirm", "6"});
    ASSERT_TRUE(modsim->WaitReady());
    QString plan = QStringLiteral("MAC地址,模块名\r\n");
    for (int m = 1; m <= 6; ++m) plan += Mac(m) + QStringLiteral(",钟%1\r\n").arg(m);
    WriteFile(Path("plan.csv"), plan.toUtf8());
  }
  // Starts the run and reads until module 1's row: module 2 is then under
  // way, for its eleven ticks.
  void StartUntilModule2IsUnderWay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(CLOCKCFG_PATH), {QStringLiteral("--apply"), Path("plan.csv"), QStringLiteral("--yes")});
    ASSERT_TRUE(ReadUntil(QStringLiteral("第2行 02:43:48:00:00:01：成功\n"), QProcess::StandardOutput))
        << out.toStdString();
  }
  // Reads both streams until `text` is in the one of `channel`, whose
  // output is what waitForReadyRead waits for.
  bool ReadUntil(const QString& text, QProcess::ProcessChannel channel) {
    program.setReadChannel(channel);
    const QString& stream = channel == QProcess::StandardOutput ? out : err;
    QDeadlineTimer deadline(15000);
    while (!stream.contains(text)) {
      if (deadline.hasExpired() || program.state() == QProcess::NotRunning) return false;
      program.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
      out += QString::fromUtf8(program.readAllStandardOutput());
      err += QString::fromUtf8(program.readAllStandardError());
    }
    return true;
  }
  void Interrupt() { ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGINT), 0); }
  // The status, or -1 when it ended by a signal or did not end in time.
  int Finish() {
    if (!program.waitForFinished(20000)) {
      program.kill();
      program.waitForFinished(1000);
      return -1;
    }
    out += QString::fromUtf8(program.readAllStandardOutput());
    err += QString::fromUtf8(program.readAllStandardError());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  std::optional<ModsimProcess> modsim;
  QProcess program;
  QString out, err;
};

TEST_F(CtrlCDuringApply, TheModuleUnderWayFinishesTheRestAreStoppedAndSummed) {
  ASSERT_NO_FATAL_FAILURE(StartUntilModule2IsUnderWay());
  Interrupt();
  EXPECT_EQ(Finish(), 130) << err.toStdString();
  EXPECT_EQ(err, QStringLiteral("正在停止：当前模块完成后不再配置其他模块。\n"));
  EXPECT_TRUE(out.endsWith(QStringLiteral("第2行 02:43:48:00:00:01：成功\n"
                                          "第3行 02:43:48:00:00:02：超时\n"
                                          "第4行 02:43:48:00:00:03：已停止\n"
                                          "第5行 02:43:48:00:00:04：已停止\n"
                                          "第6行 02:43:48:00:00:05：已停止\n"
                                          "第7行 02:43:48:00:00:06：已停止\n"
                                          "配置结束：成功1个，超时1个，未找到0个，无变化0个，已停止4个。\n"
                                          "再次按同一计划表配置时，只会配置尚未完成的5个模块：\n"
                                          "  已按计划配置的模块显示为无变化，不再发送。\n")))
      << out.toStdString();
  ExpectFits80Columns(out);
}

TEST_F(CtrlCDuringApply, ASecondCtrlCEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartUntilModule2IsUnderWay());
  Interrupt();
  ASSERT_TRUE(ReadUntil(QStringLiteral("正在停止"), QProcess::StandardError)) << err.toStdString();
  Interrupt();
  EXPECT_EQ(Finish(), 130);
  EXPECT_FALSE(out.contains(QStringLiteral("第3行 02:43:48:00:00:02：超时")))
      << "module 2's time-out not awaited: " << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("配置结束"))) << out.toStdString();
}

// An export that cannot be written is never reported as done: a full device,
// a folder that does not exist or is a file, the list or the table to a
// standard output on a full device, a file that grows past the size the system allows (a full disk's
// stand-in: the old list stays whole and no half file is left beside it).
// Status 1, the path named. (A read-only folder stops no one here: the tests
// run as root of their own namespace.)
TEST_F(TerminalCommands, AnExportThatCannotBeWrittenIsNeverReportedAsDone) {
  ModsimProcess modsim({"--modules", "2"});
  ASSERT_TRUE(modsim.WaitReady());
  WriteFile(Path("a-file"), "not a folder");
  const QByteArray good_list = QByteArrayLiteral("\xEF\xBB\xBF" "the good list of yesterday\r\n");
  WriteFile(Path("list.csv"), good_list);

  const struct {
    const char* name;
    QString csv;
    QString stdout_file;   // empty: a pipe
    bool file_size_limit;  // 100 bytes at most
    QString says;
  } cases[] = {
      {"full device", QStringLiteral("/dev/full"), {}, false, QStringLiteral("无法写入文件“/dev/full”：")},
      {"no such folder", Path("nowhere/list.csv"), {}, false,
       QStringLiteral("无法写入文件“%1”：").arg(Path("nowhere/list.csv"))},
      {"folder is a file", Path("a-file/list.csv"), {}, false,
       QStringLiteral("无法写入文件“%1”：").arg(Path("a-file/list.csv"))},
      {"list to a full standard output", QStringLiteral("-"), QStringLiteral("/dev/full"), false,
       QStringLiteral("无法写入标准输出。")},
      {"table to a full standard output", {}, QStringLiteral("/dev/full"), false,
       QStringLiteral("无法写入标准输出。")},
      {"disk full while writing", Path("list.csv"), {}, true,
       QStringLiteral("无法写入文件“%1”：").arg(Path("list.csv"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    if (!c.stdout_file.isEmpty()) p.setStandardOutputFile(c.stdout_file);
    if (c.file_size_limit) {
      p.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
    }
    QStringList args{QStringLiteral("--search")};
    if (!c.csv.isEmpty()) args << QStringLiteral("--csv") << c.csv;
    p.start(QStringLiteral(CLOCKCFG_PATH), args);
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("已导出"))) << err.toStdString();
  }
  QFile kept(Path("list.csv"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), good_list);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a-file", "list.csv"}))
      << "no half file left beside the list";

  // A report that cannot be written: status 1, never "saved", whatever the
  // search found.
  for (const QString& report : {Path("nowhere/r.pdf"), Path("a-file/r.pdf")}) {
    const ProgramRun r = Clockcfg({"--search", "--report", report});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("无法写入文件“%1”：").arg(report))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("已保存"))) << r.err.toStdString();
  }

  // The same list written where it can be replaces the old one.
  const ProgramRun written = Clockcfg({"--search", "--csv", Path("list.csv")});
  EXPECT_EQ(written.status, 0) << written.err.toStdString();
  EXPECT_EQ(ReadList(Path("list.csv")).size(), 2u);
}

// A device and a pipe report no size: the plan is refused after 4 MB read,
// quickly, before anything is opened or sent.
TEST_F(TerminalCommands, PlanFromADeviceOrAPipeIsBounded) {
  const ProgramRun zeros = Clockcfg({"--apply", "/dev/zero"});
  EXPECT_EQ(zeros.status, 2);
  EXPECT_EQ(zeros.err, QStringLiteral("计划表文件“/dev/zero”过大（超过4MB），不是模块计划表。\n未发送任何配置。\n"));

  QByteArray six_megabytes = QByteArray("MAC\xE5\x9C\xB0\xE5\x9D\x80\n");
  six_megabytes += QByteArray(6 * 1024 * 1024, '\n');
  const ProgramRun piped = Clockcfg({"--apply", "/dev/stdin"}, six_megabytes);
  EXPECT_EQ(piped.status, 2);
  EXPECT_TRUE(piped.err.startsWith(QStringLiteral("计划表文件“/dev/stdin”过大（超过4MB）"))) << piped.err.toStdString();
}

// Nothing from the network or a plan reaches the terminal raw: a module
// named with escape sequences (which once rewrote a line to read 无变化) and
// a plan cell with one show as \x1B, in the table, the dry run and a refusal.
TEST_F(TerminalCommands, ControlCharactersAreWrittenOut) {
  const QString trick = QStringLiteral("A\x1B[2K\r第9行 02:43:48:00:00:09：无变化\n");
  ModsimProcess modsim({"--modules", "2", "--factory", "--name", QStringLiteral("1=") + trick});
  ASSERT_TRUE(modsim.WaitReady());
  const auto expect_no_raw_controls = [](const ProgramRun& r) {
    for (const QString& text : {r.out, r.err})
      for (const QChar c : text)
        EXPECT_TRUE(c == u'\n' || c.unicode() >= 0x20) << "raw control " << int{c.unicode()} << " in " << text.toStdString();
  };
  const QString written_out = QStringLiteral("A\\x1B[2K\\x0D第9行 02:43:48:00:00:09：无变化\\x0A");

  const ProgramRun search = Clockcfg({"--search"});
  EXPECT_EQ(search.status, 0);
  expect_no_raw_controls(search);
  EXPECT_TRUE(search.out.contains(written_out)) << search.out.toStdString();

  WriteFile(Path("plan.csv"), (QStringLiteral("MAC地址,模块名,备注\n") + Mac(1) +
                               QStringLiteral(",一号楼,\"\x1B[31m\"\n")).toUtf8());
  const ProgramRun dry = Clockcfg({"--apply", Path("plan.csv")});
  EXPECT_EQ(dry.status, 0) << dry.err.toStdString();
  expect_no_raw_controls(dry);
  EXPECT_TRUE(dry.out.contains(written_out + QStringLiteral(" → 一号楼"))) << dry.out.toStdString();

  WriteFile(Path("bad.csv"), (QStringLiteral("MAC地址,IP地址\n") + Mac(1) + QStringLiteral(",\x1B[2K\n")).toUtf8());
  const ProgramRun bad = Clockcfg({"--apply", Path("bad.csv")});
  EXPECT_EQ(bad.status, 2);
  expect_no_raw_controls(bad);
  EXPECT_TRUE(bad.err.startsWith(QStringLiteral("计划表第2行“IP地址”列：“\\x1B[2K”不是有效的地址"))) << bad.err.toStdString();
}

}  // namespace
