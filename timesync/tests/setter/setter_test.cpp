// Setting the clock through the desktop's time service, and the terminal
// diagnosis, against a stand-in service on a private dbus-daemon: the machine's
// system bus and its clock are never reached. The setter must send the step
// in microseconds, relative, and let the agent ask for a password only when
// the step says so; each refusal must come back as false with its own reason
// in the log.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "childprocess.h"
#include "diagnose.h"
#include "privatebus.h"
#include "private_netns.h"
#include "sntpclient.h"
#include "systemclocksetter.h"

namespace timesync::testing {
namespace {

// Lines logged on the clock category while the object lives.
class ClockLog {
 public:
  ClockLog() {
    lines_().clear();
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
          if (context.category != nullptr && std::string(context.category) == "timesync.clock")
            lines_().append(text);
        });
  }
  ~ClockLog() { qInstallMessageHandler(previous_); }
  QString text() const { return lines_().join(u'\n'); }

 private:
  static QStringList& lines_() {
    static QStringList lines;
    return lines;
  }
  QtMessageHandler previous_;
};

class TimedatedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's own setter is used below: only a user namespace of its
    // own makes certain that it cannot reach the real clock.
    REQUIRE_PRIVATE_NETNS();
    if (!::testsupport::InOwnUserNamespace()) GTEST_SKIP() << "not in a user namespace of its own";
    if (DbusDaemonPath().empty()) GTEST_SKIP() << "no dbus-daemon (set DBUS_DAEMON)";
    bus_ = std::make_unique<PrivateBus>();
    ASSERT_FALSE(bus_->address().empty()) << "the private dbus-daemon did not start";
  }

  // Starts the stand-in service with `options`; its output lines follow.
  sntptools::ChildProcess& StartService(std::vector<std::string> options) {
    options.insert(options.begin(), {FAKETIMEDATED_PATH, "--address", bus_->address()});
    service_ = std::make_unique<sntptools::ChildProcess>(options);
    EXPECT_TRUE(service_->WaitForLine("faketimedated ready", 5000));
    return *service_;
  }

  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<sntptools::ChildProcess> service_;
};

ClockStep Step(std::int64_t step_us) {
  ClockStep step;
  step.utc_ms = 1'797'000'000'000;
  step.step_us = step_us;
  return step;
}

TEST_F(TimedatedTest, SetsTheClockByARelativeStepInMicroseconds) {
  struct Row {
    std::int64_t step_us;
    bool interactive;
  };
  for (const Row row : {Row{-3'888'000'123'456, true}, Row{250'001, true}, Row{-17, false}}) {
    SCOPED_TRACE(row.step_us);
    auto& service = StartService({});
    TimedatedClockSetter setter(bus_->qaddress());
    ClockStep step = Step(row.step_us);
    step.interactive = row.interactive;
    EXPECT_TRUE(setter.SetClock(step));
    const std::string asked = row.interactive ? "1" : "0";
    EXPECT_EQ(service.WaitForLine("SetTime", 3000),
              "SetTime usec=" + std::to_string(row.step_us) + " relative=1 interactive=" + asked +
                  " allow_interactive=" + asked);
  }
}

TEST_F(TimedatedTest, EachRefusalIsFalseWithItsOwnReasonInTheLog) {
  struct Row {
    const char* name;
    std::vector<std::string> service;  // empty with no_service: none started
    bool no_service;
    bool no_bus;
    TimedatedAnswer answer;
  };
  const Row rows[] = {
      {"automatic time sync on", {"--ntp"}, false, false, TimedatedAnswer::kNtpOn},
      {"authorisation refused", {"--deny", "access"}, false, false, TimedatedAnswer::kDenied},
      {"no agent to ask", {"--deny", "interactive"}, false, false, TimedatedAnswer::kDenied},
      {"no time service on the bus", {}, true, false, TimedatedAnswer::kAbsent},
      {"no bus at all", {}, true, true, TimedatedAnswer::kNoBus},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    service_.reset();
    if (!row.no_service) StartService(row.service);
    const QString address = row.no_bus ? QStringLiteral("unix:path=/nonexistent/bus_socket")
                                       : bus_->qaddress();
    ClockLog log;
    TimedatedClockSetter setter(address, 5'000);
    EXPECT_EQ(setter.Call(Step(-1'000)), row.answer);
    EXPECT_FALSE(setter.SetClock(Step(-1'000)));
    EXPECT_TRUE(log.text().contains(TimedatedAnswerText(row.answer))) << log.text().toStdString();
  }
  // Every reason reads differently.
  QStringList texts;
  for (auto a : {TimedatedAnswer::kNoBus, TimedatedAnswer::kAbsent, TimedatedAnswer::kNtpOn,
                 TimedatedAnswer::kDenied, TimedatedAnswer::kOtherError})
    texts << TimedatedAnswerText(a);
  texts.removeDuplicates();
  EXPECT_EQ(texts.size(), 5);
}

TEST_F(TimedatedTest, WithoutTheRightTheProgramsSetterGoesThroughTheService) {
  ASSERT_FALSE(HoldsClockRight()) << "a user namespace of its own holds no right to the clock";
  auto& service = StartService({});
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str());
  SystemClockSetter setter;
  const bool set = setter.SetClock(Step(42));
  KeepOffTheSystemBus();
  EXPECT_TRUE(set);
  EXPECT_TRUE(service.WaitForLine("SetTime usec=42 relative=1", 3000));

  // With no service to reach, the log gives both reasons.
  service_.reset();
  ClockLog log;
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str());
  EXPECT_FALSE(setter.SetClock(Step(42)));
  KeepOffTheSystemBus();
  EXPECT_TRUE(log.text().startsWith(
      QStringLiteral("时钟未设置：本程序没有设置时钟的权限（CAP_SYS_TIME），且系统时间服务（timedated）不存在（")))
      << log.text().toStdString();
}

// ---- the diagnosis ----

struct DiagnoseRow {
  const char* name;
  std::vector<std::string> service;  // {"none"}: no service on the bus
  std::vector<std::string> server;   // options of the SNTP test server
  int exit_status;
  std::vector<const char*> says;
};

class DiagnoseTest : public TimedatedTest,
                     public ::testing::WithParamInterface<DiagnoseRow> {};

TEST_P(DiagnoseTest, ReportsTheWayToSetTheClockAndTheServersAnswer) {
  const DiagnoseRow& row = GetParam();
  if (row.service != std::vector<std::string>{"none"}) StartService(row.service);
  sntptools::TestServer server(row.server);
  ASSERT_NE(server.port(), 0);
  DiagnoseOptions options;
  options.server = QStringLiteral("127.0.0.1");
  options.port = server.port();
  options.bus_address = bus_->qaddress();
  TSntpClient client;
  QString report;
  QTextStream out(&report);
  EXPECT_EQ(RunDiagnose(options, client, out), row.exit_status);
  out.flush();
  for (const char* part : row.says)
    EXPECT_TRUE(report.contains(QString::fromUtf8(part))) << part << "\n" << report.toStdString();
  // A refused reply's figures are not the server's time: none is shown.
  if (report.contains(QStringLiteral("回复检查：")) && !report.contains(QStringLiteral("回复可用")))
    for (const char* figure : {"偏差", "往返延迟", "层级"})
      EXPECT_FALSE(report.contains(QString::fromUtf8(figure))) << figure << "\n" << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiagnoseTest,
    ::testing::Values(
        DiagnoseRow{"ThroughTheServiceWithAUsableReply", {}, {"--stratum", "3"}, 0,
                    {"设置时钟的途径：通过系统时间服务（timedated），需管理员授权（polkit）",
                     "自动时间同步未开启", "层级3", "回复检查：回复可用",
                     "结论：可以校时并设置本机时钟\n处理办法：\n", "50-timesync-set-time.rules"}},
        DiagnoseRow{"AutomaticSyncOn", {"--ntp"}, {}, 1,
                    {"设置时钟的途径：无", "自动时间同步已开启",
                     "结论：无法设置本机时钟：本程序没有设置时钟的权限（CAP_SYS_TIME），"
                     "且系统已开启自动时间同步",
                     "处理办法：", "sudo timedatectl set-ntp false"}},
        DiagnoseRow{"NoService", {"none"}, {}, 1,
                    {"系统时间服务（timedated）不存在", "结论：无法设置本机时钟",
                     "处理办法：", "sudo setcap cap_sys_time+ep"}},
        DiagnoseRow{"ServerSilent", {}, {"--no-reply"}, 1,
                    {"无回答：校时超时", "结论：无法设置本机时钟：服务器没有给出可用的时间"}},
        DiagnoseRow{"ServerAnswersInClientMode", {}, {"--mode", "3"}, 1,
                    {"回复检查：回复不是服务器模式（模式应为4）", "结论：无法设置本机时钟"}},
        DiagnoseRow{"ServerUnsynchronised", {}, {"--leap", "3", "--stratum", "16"}, 1,
                    {"回复检查：服务器未同步（闰秒指示3）", "结论：无法设置本机时钟"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The Windows Time service as the diagnosis finds it.
TimeServiceFacts TimeService(bool running, TimeServiceFacts::Start start, bool triggered, const char* type,
                             bool domain_member = false) {
  TimeServiceFacts f;
  f.asked = true;
  f.running = running;
  f.start = start;
  f.triggered = triggered;
  f.type = QString::fromUtf8(type);
  f.domain_member = domain_member;
  return f;
}

using Start = TimeServiceFacts::Start;

// What to do, for each way the clock cannot be set (the Windows ones too,
// whose report is made only there), and what the Windows Time service will
// do to a clock set by hand, in lines that fit 80 columns.
TEST(DiagnoseAdvice, SaysWhatToDoForEachWay) {
  struct Row {
    const char* name;
    ClockWay way;
    TimeServiceFacts service;
    std::vector<const char*> says;
    std::vector<const char*> never;
  };
  const TimeServiceFacts none;  // Linux: no such service
  const TimeServiceFacts ntp_running = TimeService(true, Start::kAutomatic, false, "NTP");
  const TimeServiceFacts domain = TimeService(true, Start::kAutomatic, false, "NT5DS", true);
  const TimeServiceFacts triggered = TimeService(false, Start::kManual, true, "NTP");
  const TimeServiceFacts no_sync = TimeService(true, Start::kAutomatic, false, "NoSync");
  const Row rows[] = {
      {"direct", ClockWay::kDirect, none, {}, {}},
      {"polkit", ClockWay::kService, none, {"管理员密码", "/usr/share/doc/vestrel-time-tools/examples/50-timesync-set-time.rules"}, {}},
      {"setcap", ClockWay::kNoWay, none,
       {"root", "\n    sudo setcap cap_sys_time+ep /usr/bin/timesync\n", "systemd-timedated"}, {}},
      {"timedatectl", ClockWay::kAutomaticSyncOn, none, {"sudo timedatectl set-ntp false"}, {}},
      // An administrator at a prompt that is not elevated: the window will
      // ask; not "right-click the program".
      {"admin, not elevated", ClockWay::kElevationAsked, none,
       {"管理员账户", "用户账户控制提示", "以管理员身份运行"}, {"标准用户", "W32Time"}},
      // A standard user: another account's password, and that account's log.
      {"standard user", ClockWay::kNotElevated, none,
       {"标准用户", "管理员账户的密码", "那个账户的文件夹", "%LOCALAPPDATA%\\VestrelNTP\\timesync.log"}, {"W32Time"}},
      {"standard user, W32Time running", ClockWay::kNotElevated, ntp_running,
       {"标准用户", "W32Time）会按自己的服务器继续校正本机时钟"}, {"域控制器"}},
      // The right is there, yet the service will correct the clock.
      {"direct, W32Time running", ClockWay::kDirect, ntp_running, {"W32Time）会按自己的服务器"}, {}},
      {"direct, W32Time started by a trigger", ClockWay::kDirect, triggered, {"W32Time）会按自己的服务器"}, {}},
      {"direct, domain", ClockWay::kDirect, domain, {"域控制器", "拉回"}, {}},
      {"direct, W32Time set to NoSync", ClockWay::kDirect, no_sync, {}, {"W32Time"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString advice = ClockWayAdvice(row.way, row.service, QStringLiteral("/usr/bin/timesync"));
    EXPECT_EQ(advice.isEmpty(), row.says.empty()) << advice.toStdString();
    for (const char* part : row.says) EXPECT_TRUE(advice.contains(QString::fromUtf8(part))) << part << "\n" << advice.toStdString();
    for (const char* part : row.never) EXPECT_FALSE(advice.contains(QString::fromUtf8(part))) << part;
  }
}

// The service's line: whether it runs, how it starts, how it synchronises;
// and whether it will take the clock back.
TEST(DiagnoseTimeService, SaysHowItIsSetUpAndWhetherItKeepsTheClock) {
  struct Row {
    const char* name;
    TimeServiceFacts service;
    const char16_t* text;
    bool corrects;
    bool domain;
  };
  TimeServiceFacts missing;
  missing.asked = true;
  missing.installed = false;
  TimeServiceFacts refused;
  refused.problem = QStringLiteral("错误5");
  const Row rows[] = {
      {"running NTP", TimeService(true, Start::kAutomatic, false, "NTP"),
       u"正在运行（自动启动），同步方式：按设定的NTP服务器（NTP）", true, false},
      // "Not running" is not the end of it: a trigger starts it.
      {"stopped, started by a trigger", TimeService(false, Start::kManual, true, "NTP"),
       u"未运行（手动启动，网络或域变化时由触发器自动启动），同步方式：按设定的NTP服务器（NTP）", true, false},
      {"stopped, manual", TimeService(false, Start::kManual, false, "NTP"),
       u"未运行（手动启动），同步方式：按设定的NTP服务器（NTP）", false, false},
      {"disabled despite a trigger", TimeService(false, Start::kDisabled, true, "NTP"),
       u"未运行（已禁用），同步方式：按设定的NTP服务器（NTP）", false, false},
      {"domain member", TimeService(true, Start::kAutomatic, false, "NT5DS", true),
       u"正在运行（自动启动），同步方式：按域控制器（NT5DS）", true, true},
      {"AllSync in a domain", TimeService(true, Start::kAutomatic, false, "AllSync", true),
       u"正在运行（自动启动），同步方式：按所有可用的来源（AllSync）", true, true},
      {"AllSync at home", TimeService(true, Start::kAutomatic, false, "AllSync", false),
       u"正在运行（自动启动），同步方式：按所有可用的来源（AllSync）", true, false},
      {"NoSync", TimeService(true, Start::kAutomatic, false, "NoSync"),
       u"正在运行（自动启动），同步方式：不同步（NoSync）", false, false},
      {"an odd type, escaped", TimeService(true, Start::kAutomatic, false, "X\x1b[2J"),
       u"正在运行（自动启动），同步方式：X\\x1B[2J", true, false},
      {"not installed", missing, u"未安装", false, false},
      {"refused", refused, u"无法查询（错误5）", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TimeServiceText(row.service), QString::fromUtf16(row.text));
    EXPECT_EQ(TimeServiceCorrectsClock(row.service), row.corrects);
    EXPECT_EQ(TimeServiceFollowsDomain(row.service), row.domain);
  }
}

// The program's file as one word of a shell command.
TEST(DiagnoseAdvice, TheProgramsFileQuotedForAShell) {
  const std::pair<const char*, const char*> rows[] = {
      {"/usr/bin/timesync", "/usr/bin/timesync"},
      {"/opt/vestrel-1.0+b2/bin/timesync", "/opt/vestrel-1.0+b2/bin/timesync"},
      {"/home/技术员/bin/timesync", "/home/技术员/bin/timesync"},
      {"/home/a b/timesync", "'/home/a b/timesync'"},
      {"/home/it's/timesync", "'/home/it'\\''s/timesync'"},
      {"/tmp/$x;rm", "'/tmp/$x;rm'"},
  };
  for (const auto& [path, quoted] : rows)
    EXPECT_EQ(ShellQuoted(QString::fromUtf8(path)), QString::fromUtf8(quoted)) << path;
}

// The program itself, from a terminal without a display.
TEST_F(TimedatedTest, TheProgramDiagnosesWithoutAWindow) {
  StartService({});
  sntptools::TestServer server;
  ASSERT_NE(server.port(), 0);
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus_->qaddress());
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  program.setProcessEnvironment(env);
  // The port with --port, or in the address as --watch takes it.
  const QString port = QString::number(server.port());
  for (const QStringList& arguments :
       {QStringList{"--diagnose", "--server", "127.0.0.1", "--port", port},
        QStringList{"--diagnose", "--server", "127.0.0.1:" + port},
        QStringList{"--diagnose", "--server", "127.0.0.1:" + port, "--port", "9"}}) {
    program.start(QStringLiteral(TIMESYNC_PATH), arguments);
    ASSERT_TRUE(program.waitForFinished(15'000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("查询服务器127.0.0.1:") + port)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("结论：可以校时并设置本机时钟"))) << out.toStdString();
    EXPECT_EQ(err, QString()) << err.toStdString();  // no log line in English
  }

  // Refused before anything is sent, status 2, one line on the standard error.
  const QString long_name(300, u'n');
  const std::pair<QStringList, QString> bad[] = {
      {{"--diagnose", "--port", "70000"}, "错误：端口号“70000”无效，应为1到65535\n"},
      {{"--diagnose", "--port", "0"}, "错误：端口号“0”无效，应为1到65535\n"},
      {{"--diagnose", "--server", "127.0.0.1:0"}, "错误：端口号“0”无效，应为1到65535\n"},
      {{"--diagnose", "--server", "127.0.0.1", "--server", "127.0.0.2"},
       "错误：--diagnose 只查询一台服务器，--server 给出了2次\n"},
      {{"--diagnose", "--server", long_name}, "错误：服务器地址过长（300个字符，名称最多253个）\n"},
      {{"--diagnose", "--server", "ntp\x1b[31m"}, "错误：服务器地址“ntp\\x1B[31m”含有控制字符\n"},
      {{"--diagnose", "--server", "[::1]:123"}, "错误：不支持IPv6地址“[::1]:123”：请填写IPv4地址或名称\n"},
      {{"--diagnose", "--auto-sync"}, "错误：--auto-sync 只用于打开窗口，不能与 --diagnose 或 --watch 一起使用\n"},
      {{"--server", "127.0.0.1", "--minutes", "0"}, "错误：自动校时间隔“0”无效，应为1到35791分钟\n"},
  };
  for (const auto& [arguments, error] : bad) {
    program.start(QStringLiteral(TIMESYNC_PATH), arguments);
    ASSERT_TRUE(program.waitForFinished(15'000));
    EXPECT_EQ(program.exitCode(), 2) << arguments.join(u' ').toStdString();
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), error);
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
  }
}

// One DNS server that never answers: the program's look-up must end with the
// 3,000 ms receive time-out, as a time-out, where the resolver alone would
// wait 30 s per try. The program runs in a mount namespace of its own whose
// /etc/resolv.conf names a silent socket of this test.
TEST(NameLookUpTest, AnUnansweringDnsServerCostsAtMostTheTimeOut) {
  REQUIRE_PRIVATE_NETNS();
  if (!::testsupport::InOwnUserNamespace()) GTEST_SKIP() << "not in a user namespace of its own";
  const int hole = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(hole, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0)
    GTEST_SKIP() << "cannot listen on 127.0.0.1:53: " << std::strerror(errno);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string conf = dir.filePath(QStringLiteral("resolv.conf")).toStdString();
  std::ofstream(conf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";

  // Everything the child needs is made before the fork.
  std::vector<std::string> args = {TIMESYNC_PATH, "--diagnose", "--server", "ntp.silent.test"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus"};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);

  QElapsedTimer took;
  took.start();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], 1);
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(90);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(91);
    if (::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) ::_exit(92);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(93);
  }
  ::close(out[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof(buffer))) > 0;) report.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const qint64 ms = took.elapsed();
  ::close(hole);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_LT(WEXITSTATUS(status), 90) << "the private resolver set-up failed: " << WEXITSTATUS(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << report;
  EXPECT_NE(report.find("无回答：3000毫秒内查不到服务器名称“ntp.silent.test”的地址"), std::string::npos)
      << report;
  EXPECT_GE(ms, 2900);
  EXPECT_LT(ms, 6000);
}

}  // namespace
}  // namespace timesync::testing

int main(int argc, char** argv) {
  timesync::testing::KeepOffTheSystemBus();
  QCoreApplication app(argc, argv);  // the bus connections need one
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
