// `timesync --diagnose`: tells a technician at a terminal, in Chinese,
// whether this PC can set its clock and by which way, whether something else
// already keeps the clock (the time service's automatic sync, chronyd, ntpd,
// systemd-timesyncd), and what one query to the server brings: offset and
// delay in milliseconds (offset positive when the server is ahead), stratum
// and the verdict of the reply checks (a refused reply: its reason only, its
// figures mean nothing). No window: it runs without a display.
//
// Exit status 0 only when a sync could set the clock: a way to set it is open
// and the server gave a usable answer.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QTextStream>

#include <optional>

namespace timesync {

class TSntpClient;

struct DiagnoseOptions {
  QString server = QStringLiteral("192.168.0.69");  // the window's defaults
  int port = 123;
  QString bus_address;   // the system bus; empty: SystemBusAddress()
  QString proc = QStringLiteral("/proc");  // where running programs are listed
  QString program;  // this program's file, named in the advice; empty: the running one's
};

// How this PC's clock can be set, or why it cannot.
enum class ClockWay {
  kDirect,           // the program holds the right itself
  kService,          // through the time service, with an administrator's authorisation
  kNoWay,            // Linux: no right, and no time service to ask
  kAutomaticSyncOn,  // Linux: the time service refuses while automatic sync is on
  kElevationAsked,   // Windows: an administrator's account, not elevated: the window asks (UAC)
  kNotElevated,      // Windows: a standard account: only an administrator's account can
};

// The Windows Time service (W32Time) as it is set up and as it runs.
struct TimeServiceFacts {
  enum class Start { kUnknown, kAutomatic, kManual, kDisabled };
  bool asked = false;     // false: not on this system, or it could not be asked
  QString problem;        // why it could not be asked, when asked is false on Windows
  bool installed = true;
  bool running = false;
  Start start = Start::kUnknown;
  bool triggered = false;  // started on demand (network, domain) by a trigger
  QString type;            // Parameters\Type: NoSync, NTP, NT5DS, AllSync; empty: unread
  bool domain_member = false;  // this PC belongs to a domain
};

// The line after "Windows时间服务（W32Time）：".
QString TimeServiceText(const TimeServiceFacts& service);
// Whether the service corrects the clock now or will when it starts by
// itself: running or able to start (automatic or by a trigger), and set to
// synchronise (any type but NoSync).
bool TimeServiceCorrectsClock(const TimeServiceFacts& service);
// Whether it takes the time from the domain's hierarchy (NT5DS, or AllSync
// on a domain member): the domain then pulls a clock set by hand back.
bool TimeServiceFollowsDomain(const TimeServiceFacts& service);

// What the technician can do about `way`, in sentences; empty when the
// clock can be set and nothing else keeps it. `service`: the Windows Time
// service beside (nothing on Linux); `program`: this program's file, which a
// command of the advice names.
QString ClockWayAdvice(ClockWay way, const TimeServiceFacts& service, const QString& program);

// `path` as one word for a POSIX shell: as it is when it holds only letters,
// digits and /._-+,:@%=, else in single quotes (a quote inside as '\'').
QString ShellQuoted(const QString& path);

// Writes the report to `out`, ending with the verdict and, where the clock
// cannot be set or needs an authorisation, what to do; returns the exit
// status.
int RunDiagnose(const DiagnoseOptions& options, TSntpClient& client, QTextStream& out);

// The options --diagnose, --server HOST and --port N of the command line.
QList<QCommandLineOption> DiagnoseCommandOptions();
// With --diagnose: reports on stdout and gives the exit status; a bad
// address or port (ParseServerAddress), or --server given twice, is refused
// with status 2. Without it: nullopt, the window opens; --server or --port
// alone are refused with status 2. Needs a QCoreApplication (the bus does).
// The log messages stay off the terminal (QT_LOGGING_RULES brings them back).
std::optional<int> DiagnoseFromCommandLine(const QCommandLineParser& parser);

}  // namespace timesync
