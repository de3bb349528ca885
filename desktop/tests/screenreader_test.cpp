// Both windows as a screen reader on Linux reads them: through AT-SPI, over
// the accessibility bus that at-spi-bus-launcher starts for a session. The
// test makes the session itself (a virtual screen, a private session bus, the
// launcher and its registry, unpacked by ./scripts/test.sh from Debian's
// at-spi2-core package), starts the two programs on it with accessibility on,
// and reads every object of their windows from the registry's desktop down:
// the live clock's lines must give their names and the current time and date
// as text, and every entry field its caption. The time-sync client's watch
// window is opened with F12 and worked as a reader's user does: a server typed
// in, "添加" and "开始" pressed, the table and the plot's summary read.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "childprocess.h"
#include "private_netns.h"

namespace desktop {
namespace {

const QString kAtspiRoot = QStringLiteral(ATSPI_ROOT);
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kText[] = "org.a11y.atspi.Text";

// One object of a window as the reader finds it.
struct Seen {
  QString role;
  QStringList interfaces;
  QString text;  // through the text interface, when there is one
  QString description;
  QString service, path;  // where the reader reaches it
};

// A child process that ends with the test.
class Child {
 public:
  Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, arguments);
    process_.waitForStarted(5000);
  }
  ~Child() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
  }
  // The first line the child prints, within `ms`.
  QString FirstLine(int ms) {
    QDeadlineTimer deadline(ms);
    while (!process_.canReadLine() && !deadline.hasExpired())
      if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
    return QString::fromUtf8(process_.readLine()).trimmed();
  }
  bool Running() const { return process_.state() == QProcess::Running; }
  QString Errors() { return QString::fromUtf8(process_.readAllStandardError()); }

 private:
  QProcess process_;
};

class Reader {
 public:
  explicit Reader(const QDBusConnection& bus) : bus_(bus) {}

  QDBusMessage Call(const QString& service, const QString& path, const char* interface,
                    const char* method, const QVariantList& arguments = {}) const {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QLatin1String(interface),
                                                       QLatin1String(method));
    call.setArguments(arguments);
    return bus_.call(call, QDBus::Block, 5000);
  }
  QVariant Property(const QString& service, const QString& path, const char* interface,
                    const char* name) const {
    const QDBusMessage reply = Call(service, path, "org.freedesktop.DBus.Properties", "Get",
                                    {QLatin1String(interface), QLatin1String(name)});
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  // The (service, path) pairs of an object's children.
  std::vector<std::pair<QString, QString>> Children(const QString& service, const QString& path) const {
    std::vector<std::pair<QString, QString>> children;
    const QDBusMessage reply = Call(service, path, kAccessible, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage) return children;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      QString child_service;
      QDBusObjectPath child_path;
      list.beginStructure();
      list >> child_service >> child_path;
      list.endStructure();
      children.emplace_back(child_service, child_path.path());
    }
    list.endArray();
    return children;
  }
  // Every named object below (service, path), by name.
  void Walk(const QString& service, const QString& path, std::multimap<QString, Seen>& seen,
            int depth = 0) const {
    if (depth > 30) return;
    const QString name = Property(service, path, kAccessible, "Name").toString();
    if (!name.isEmpty()) {
      Seen& s = seen.emplace(name, Seen{})->second;
      s.service = service;
      s.path = path;
      s.description = Property(service, path, kAccessible, "Description").toString();
      s.role = Call(service, path, kAccessible, "GetRoleName").arguments().value(0).toString();
      s.interfaces = Call(service, path, kAccessible, "GetInterfaces").arguments().value(0).toStringList();
      if (s.interfaces.contains(QLatin1String(kText)))
        s.text = Call(service, path, kText, "GetText", {0, -1}).arguments().value(0).toString();
    }
    for (const auto& [child_service, child_path] : Children(service, path))
      Walk(child_service, child_path, seen, depth + 1);
  }

 private:
  QDBusConnection bus_;
};

class ScreenReader : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETNS();
    if (!testsupport::InOwnUserNamespace()) GTEST_SKIP() << "not in a user namespace of its own";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString dbus_daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    ASSERT_FALSE(xvfb.isEmpty()) << "no Xvfb (package xvfb)";
    ASSERT_FALSE(dbus_daemon.isEmpty()) << "no dbus-daemon (package dbus-daemon)";
    ASSERT_TRUE(QFile::exists(Launcher()))
        << "no " << Launcher().toStdString() << "; ./scripts/test.sh unpacks it";
    ASSERT_TRUE(dir_.isValid());

    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    for (const char* name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_ACCESSIBILITY"})
      env_.remove(QLatin1String(name));

    QFile bus_conf(dir_.filePath(QStringLiteral("session.conf")));
    ASSERT_TRUE(bus_conf.open(QIODevice::WriteOnly));
    bus_conf.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(dir_.path())
                       .toUtf8());
    bus_conf.close();
    session_ = std::make_unique<Child>(
        dbus_daemon,
        QStringList{QStringLiteral("--config-file=") + bus_conf.fileName(), "--nofork",
                    "--nopidfile", "--print-address"},
        env_);
    const QString session_address = session_->FirstLine(5000);
    ASSERT_TRUE(session_address.startsWith(QLatin1String("unix:"))) << session_->Errors().toStdString();
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session_address);

    screen_ = std::make_unique<Child>(
        xvfb, QStringList{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, env_);
    const QString display = screen_->FirstLine(10000);
    ASSERT_FALSE(display.isEmpty()) << screen_->Errors().toStdString();
    env_.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);

    StartLauncher();
    ASSERT_FALSE(HasFatalFailure());

    session_bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(session_address, QStringLiteral("reader-session")));
    ASSERT_TRUE(session_bus_->isConnected());
    QString a11y_address;
    QDeadlineTimer deadline(10000);
    while (a11y_address.isEmpty() && !deadline.hasExpired()) {
      const QDBusMessage reply = session_bus_->call(
          QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
          QDBus::Block, 5000);
      if (reply.type() == QDBusMessage::ReplyMessage) a11y_address = reply.arguments().value(0).toString();
      else QThread::msleep(100);
    }
    ASSERT_FALSE(a11y_address.isEmpty()) << launcher_->Errors().toStdString();
    a11y_bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(a11y_address, QStringLiteral("reader-a11y")));
    ASSERT_TRUE(a11y_bus_->isConnected())
        << a11y_address.toStdString() << ": " << a11y_bus_->lastError().message().toStdString();
    // The registry answers before any program starts: a program that
    // registers while the bus is still starting the registry on demand is
    // at times never listed (seen on a loaded machine).
    QDeadlineTimer registry_deadline(10000);
    bool registry_up = false;
    while (!registry_up && !registry_deadline.hasExpired()) {
      const QDBusMessage reply = Reader(*a11y_bus_).Call(
          QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
          kAccessible, "GetChildren");
      registry_up = reply.type() == QDBusMessage::ReplyMessage;
      if (!registry_up) QThread::msleep(100);
    }
    ASSERT_TRUE(registry_up) << "the accessibility registry did not start";
  }

  void TearDown() override {
    programs_.clear();
    a11y_bus_.reset();
    session_bus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("reader-a11y"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reader-session"));
    launcher_.reset();
    screen_.reset();
    session_.reset();
  }

  static QString Launcher() { return kAtspiRoot + QStringLiteral("/usr/libexec/at-spi-bus-launcher"); }

  // The launcher starts the accessibility bus with a configuration it finds
  // only under /etc or /usr/share; the unpacked one is laid over /etc for the
  // launcher alone (a mount namespace of its own), with the registry that
  // the bus starts on demand taken from the unpacked package too.
  void StartLauncher() {
    const QString etc = dir_.filePath(QStringLiteral("etc"));
    const QString services = dir_.filePath(QStringLiteral("services"));
    ASSERT_TRUE(QDir().mkpath(etc + QStringLiteral("/at-spi2")) && QDir().mkpath(services));
    QFile packaged(kAtspiRoot + QStringLiteral("/usr/share/defaults/at-spi2/accessibility.conf"));
    ASSERT_TRUE(packaged.open(QIODevice::ReadOnly)) << packaged.fileName().toStdString();
    QString conf = QString::fromUtf8(packaged.readAll());
    conf.replace(QRegularExpression(QStringLiteral("<servicedir>[^<]*</servicedir>")),
                 QStringLiteral("<servicedir>%1</servicedir>").arg(services));
    conf.replace(QRegularExpression(QStringLiteral("<listen>[^<]*</listen>")),
                 QStringLiteral("<listen>unix:dir=%1</listen>").arg(dir_.path()));
    QFile out(etc + QStringLiteral("/at-spi2/accessibility.conf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(conf.toUtf8());
    out.close();
    QFile registry(services + QStringLiteral("/org.a11y.atspi.Registry.service"));
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    registry.write(QStringLiteral("[D-BUS Service]\nName=org.a11y.atspi.Registry\nExec=%1\n")
                       .arg(kAtspiRoot + QStringLiteral("/usr/libexec/at-spi2-registryd"))
                       .toUtf8());
    registry.close();

    QProcessEnvironment env = env_;
    env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), kAtspiRoot + QStringLiteral("/usr/share/glib-2.0/schemas"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    launcher_ = std::make_unique<Child>(
        QStringLiteral("unshare"),
        QStringList{"--mount", "sh", "-c",
                    "mount -t overlay overlay -o lowerdir=\"$1\":/etc /etc && exec \"$2\" --launch-immediately",
                    "sh", etc, Launcher()},
        env);
  }

  void StartProgram(const char* path) {
    QProcessEnvironment env = env_;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    programs_.push_back(std::make_unique<Child>(QString::fromUtf8(path), QStringList{}, env));
  }

  // The windows' objects by name, once the registry lists `count`
  // applications and an object of every name in `awaited` (the programs
  // register as they start; their windows fill in as they are built).
  // At most 30 s.
  std::multimap<QString, Seen> ReadDesktop(int count, const QStringList& awaited, int wait_ms = 30000) {
    Reader reader(*a11y_bus_);
    std::multimap<QString, Seen> seen;
    QDeadlineTimer deadline(wait_ms);
    while (!deadline.hasExpired()) {
      seen.clear();
      const auto apps = reader.Children(QStringLiteral("org.a11y.atspi.Registry"),
                                        QStringLiteral("/org/a11y/atspi/accessible/root"));
      for (const auto& [service, path] : apps) reader.Walk(service, path, seen);
      bool all = static_cast<int>(apps.size()) >= count;
      for (const QString& name : awaited) all = all && seen.count(name) > 0;
      if (all) break;
      QThread::msleep(200);
    }
    return seen;
  }

  QTemporaryDir dir_;
  QProcessEnvironment env_;
  std::unique_ptr<Child> session_, screen_, launcher_;
  std::vector<std::unique_ptr<Child>> programs_;
  std::unique_ptr<QDBusConnection> session_bus_, a11y_bus_;
};

TEST_F(ScreenReader, ReadsTheLiveClockAndEveryEntryOfBothWindows) {
  StartProgram(TIMESYNC_PATH);
  StartProgram(CLOCKCFG_PATH);
  const QStringList entries = {
      QStringLiteral("服务器IP地址"), QStringLiteral("服务器端口号"), QStringLiteral("校时间隔"),
      QStringLiteral("误差大于"),     QStringLiteral("模块名"),       QStringLiteral("IP地址"),
      QStringLiteral("子网掩码"),     QStringLiteral("默认网关")};
  const std::multimap<QString, Seen> seen =
      ReadDesktop(2, entries + QStringList{QStringLiteral("当前时间"), QStringLiteral("当前日期")});
  const QTime read_at = QTime::currentTime();
  for (auto& program : programs_)
    ASSERT_TRUE(program->Running()) << program->Errors().toStdString();
  if (::testing::Test::HasFailure()) return;

  // A caption or a column header may bear the same name: the entry is the
  // object in the role of text.
  const auto entry_named = [&seen](const QString& name) -> const Seen* {
    const auto [from, to] = seen.equal_range(name);
    for (auto it = from; it != to; ++it)
      if (it->second.role == QLatin1String("text") && it->second.interfaces.contains(QLatin1String(kText)))
        return &it->second;
    return nullptr;
  };
  for (const QString& name : entries) EXPECT_NE(entry_named(name), nullptr) << name.toStdString();

  // The clock's lines are the only objects of their names.
  ASSERT_EQ(seen.count(QStringLiteral("当前时间")), 1u);
  const Seen& time = seen.find(QStringLiteral("当前时间"))->second;
  EXPECT_TRUE(time.interfaces.contains(QLatin1String(kText))) << time.interfaces.join(' ').toStdString();
  const QTime shown = QTime::fromString(time.text, QStringLiteral("H:mm:ss:zzz"));
  ASSERT_TRUE(shown.isValid()) << "text: " << time.text.toStdString();
  EXPECT_LT(std::abs(shown.msecsTo(read_at)), 5000) << time.text.toStdString();

  ASSERT_EQ(seen.count(QStringLiteral("当前日期")), 1u);
  const Seen& date = seen.find(QStringLiteral("当前日期"))->second;
  EXPECT_TRUE(date.text.startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))))
      << "text: " << date.text.toStdString();
  EXPECT_TRUE(date.text.contains(QStringLiteral("星期"))) << date.text.toStdString();
}

// The reader's user opens the watch window with F12 (the registry presses
// the key, as for any assistive tool, after a click has put the window in
// front), adds a test server 5 s ahead, starts, and reads the latest answer
// in the table and the plot's summary.
TEST_F(ScreenReader, WorksAndReadsTheWatchWindow) {
  sntptools::TestServer ahead({"--offset-ms", "5000"});
  ASSERT_GT(ahead.port(), 0);
  StartProgram(TIMESYNC_PATH);
  const std::multimap<QString, Seen> main = ReadDesktop(1, {QStringLiteral("服务器IP地址")});
  ASSERT_EQ(main.count(QStringLiteral("服务器IP地址")), 1u);
  Reader reader(*a11y_bus_);
  const Seen& edit = main.find(QStringLiteral("服务器IP地址"))->second;
  const QDBusMessage extents = reader.Call(edit.service, edit.path, "org.a11y.atspi.Component",
                                           "GetExtents", {0u});
  ASSERT_EQ(extents.type(), QDBusMessage::ReplyMessage) << extents.errorMessage().toStdString();
  int x = 0, y = 0, w = 0, h = 0;
  const QDBusArgument box = extents.arguments().value(0).value<QDBusArgument>();
  box.beginStructure();
  box >> x >> y >> w >> h;
  box.endStructure();
  const QString registry = QStringLiteral("org.a11y.atspi.Registry");
  const QString controller = QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller");
  constexpr char kController[] = "org.a11y.atspi.DeviceEventController";
  reader.Call(registry, controller, kController, "GenerateMouseEvent", {x + w / 2, y + h / 2, QStringLiteral("b1c")});
  constexpr int kKeySym = 3, kF12 = 0xFFC9;
  // A key pressed before the click has put the window in front goes
  // nowhere: on a busy machine that takes a while, so the key is pressed
  // again every few seconds (F12 only brings an open watch window forward).
  QDeadlineTimer opened(30000);
  std::multimap<QString, Seen> seen;
  while (seen.count(QStringLiteral("最新结果")) == 0 && !opened.hasExpired()) {
    reader.Call(registry, controller, kController, "GenerateKeyboardEvent", {kF12, QString(), uint(kKeySym)});
    seen = ReadDesktop(1, {QStringLiteral("最新结果")}, 3000);
  }
  ASSERT_EQ(seen.count(QStringLiteral("最新结果")), 1u) << "F12 opened no watch window";
  for (const char* name : {"监测的服务器", "服务器地址", "查询间隔（秒）", "添加", "删除", "开始", "停止",
                           "导出CSV…", "偏差曲线"})
    EXPECT_EQ(seen.count(QString::fromUtf8(name)), 1u) << name;
  // Qt names a combo box on Linux by its current choice (its caption is the
  // label related to it).
  const auto [from, to] = seen.equal_range(QStringLiteral("偏差"));
  EXPECT_TRUE(std::any_of(from, to, [](const auto& it) { return it.second.role == QLatin1String("combo box"); }));
  // The window's own server is in the list.
  EXPECT_GE(seen.count(QStringLiteral("192.168.0.69:123")), 1u);

  const Seen& entry = seen.find(QStringLiteral("服务器地址"))->second;
  const QDBusMessage typed = reader.Call(entry.service, entry.path, "org.a11y.atspi.EditableText",
                                         "SetTextContents", {QStringLiteral("127.0.0.1:%1").arg(ahead.port())});
  ASSERT_EQ(typed.type(), QDBusMessage::ReplyMessage) << typed.errorMessage().toStdString();
  const auto press = [&](const QString& name) {
    const Seen& button = seen.find(name)->second;
    const QDBusMessage done = reader.Call(button.service, button.path, "org.a11y.atspi.Action", "DoAction", {0});
    EXPECT_EQ(done.type(), QDBusMessage::ReplyMessage) << name.toStdString() << done.errorMessage().toStdString();
  };
  press(QStringLiteral("添加"));
  press(QStringLiteral("开始"));

  // A usable answer of the test server in the table, and in the summary.
  const QString server = QStringLiteral("127.0.0.1:%1").arg(ahead.port());
  QDeadlineTimer answered(20000);
  bool found = false;
  while (!found && !answered.hasExpired()) {
    seen = ReadDesktop(1, {QStringLiteral("偏差曲线")});
    const auto plot = seen.find(QStringLiteral("偏差曲线"));
    found = seen.count(QStringLiteral("可用")) > 0 && plot != seen.end() &&
            plot->second.description.contains(server + QStringLiteral(" 共"));
    if (!found) QThread::msleep(500);
  }
  ASSERT_TRUE(found) << "no usable answer read";
  bool offset_cell = false;
  for (const auto& [name, s] : seen)
    offset_cell = offset_cell || name.startsWith(QStringLiteral("+5000.")) || name.startsWith(QStringLiteral("+4999."));
  EXPECT_TRUE(offset_cell) << "no offset of about +5000 ms in the table";
  const QString summary = seen.find(QStringLiteral("偏差曲线"))->second.description;
  EXPECT_TRUE(summary.startsWith(QStringLiteral("偏差曲线，最近10分钟："))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("最新+5000.")) || summary.contains(QStringLiteral("最新+4999.")))
      << summary.toStdString();
}

}  // namespace
}  // namespace desktop
