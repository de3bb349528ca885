// faketimedated: a stand-in for the desktop's time service
// (org.freedesktop.timedate1) on a private bus, for tests.
//
// Serves the NTP property and SetTime(x usec_utc, b relative, b interactive).
// Every SetTime call is printed on stdout as
//   SetTime usec=N relative=0|1 interactive=0|1 allow_interactive=0|1
// (allow_interactive: the message's own flag that lets an agent ask for a
// password) and answered as told: set, or refused the way the real service
// refuses ("--deny noninteractive": only calls that do not let an agent ask
// are refused, as when consent needs an administrator's password). Never
// touches a clock. "faketimedated ready" on stdout once the name is owned;
// ends after --exit-after-ms (60 s) or on SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

struct Options {
  QString address;
  bool ntp = false;
  QString deny;  // "", "access", "interactive" or "noninteractive"
  int exit_after_ms = 60'000;
};

class FakeTimedate : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
  Q_PROPERTY(bool NTP READ NTP)

 public:
  explicit FakeTimedate(const Options& o) : o_(o) {}
  bool NTP() const { return o_.ntp; }

 public slots:
  void SetTime(qlonglong usec_utc, bool relative, bool interactive) {
    std::printf("SetTime usec=%lld relative=%d interactive=%d allow_interactive=%d\n",
                static_cast<long long>(usec_utc), relative ? 1 : 0, interactive ? 1 : 0,
                message().isInteractiveAuthorizationAllowed() ? 1 : 0);
    std::fflush(stdout);
    if (o_.ntp)
      sendErrorReply(QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"),
                     QStringLiteral("Automatic time synchronization is enabled"));
    else if (o_.deny == u"access")
      sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                     QStringLiteral("Permission denied"));
    else if (o_.deny == u"interactive" ||
             (o_.deny == u"noninteractive" && !message().isInteractiveAuthorizationAllowed()))
      sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                     QStringLiteral("Interactive authentication required."));
  }

 private:
  Options o_;
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr,
               "faketimedated: %s\nusage: faketimedated --address BUS [--ntp] "
               "[--deny access|interactive|noninteractive] [--exit-after-ms N]\n",
               why.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options o;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    const auto value = [&] {
      if (i + 1 >= args.size()) Fail("missing value after " + a.toStdString());
      return args[++i];
    };
    if (a == u"--address") o.address = value();
    else if (a == u"--ntp") o.ntp = true;
    else if (a == u"--deny") o.deny = value();
    else if (a == u"--exit-after-ms") o.exit_after_ms = value().toInt();
    else Fail("unknown option " + a.toStdString());
  }
  if (o.address.isEmpty()) Fail("--address is required");

  QDBusConnection bus = QDBusConnection::connectToBus(o.address, QStringLiteral("fake"));
  if (!bus.isConnected()) Fail("cannot connect to " + o.address.toStdString());
  FakeTimedate service(o);
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/timedate1"), &service,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.freedesktop.timedate1")))
    Fail("cannot serve org.freedesktop.timedate1");
  std::printf("faketimedated ready\n");
  std::fflush(stdout);
  QTimer::singleShot(o.exit_after_ms, &app, &QCoreApplication::quit);
  return app.exec();
}

#include "faketimedated.moc"
