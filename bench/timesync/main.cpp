// timesync_bench: how close the step that sets the clock comes to a known
// offset, on loopback, beside ntpdig (ntpsec) and chronyd -Q against the same
// server in the same run.
//
// For each injected offset the SNTP test server serves this machine's time
// plus that offset on 127.0.0.1:123 (ntpdig always asks port 123, so this runs
// inside a private network namespace: see run.sh). TSntpClient sets the clock
// through the desktop's time service, here a stand-in (faketimedated) on a
// private dbus-daemon that records the relative step in microseconds and never
// touches a clock; the error is that step minus the injected offset. ntpdig
// and chronyd -Q (which only prints the offset it measured) are run against
// the same server; their error is their offset minus the injected one. The
// client's own query time is one SetClockFromServer, the service's call
// included; the peers' is a whole program run, start-up included.
// Exit status 1 if the client's 99th percentile of |error| exceeds 100 us or
// an exchange failed; 2 if the set-up failed.

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "childprocess.h"
#include "privatebus.h"
#include "sntpclient.h"
#include "systemclocksetter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalP99Us = 100.0;

struct Stats {
  double median = NAN;  // signed
  double p99 = NAN;     // 99th percentile of |value|
  double max = NAN;     // largest |value|
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  for (double& x : v) x = std::fabs(x);
  std::sort(v.begin(), v.end());
  s.p99 = v[std::min(n - 1, (n * 99 + 99) / 100 - 1)];
  s.max = v.back();
  return s;
}

struct Run {
  std::vector<double> error_us;
  std::vector<double> time_us;
  int failures = 0;
};

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The step the client hands to the time service, as the stand-in records it.
Run StepsOfTheClient(int queries, long long offset_ms, sntptools::ChildProcess& service,
                     const QString& bus) {
  Run run;
  // A server a day behind may lie before the day of the build, which a real
  // client refuses; here only the arithmetic is measured.
  timesync::TSntpClient client({.earliest_utc = 0.0});
  client.Host = "127.0.0.1";
  client.Port = 123;
  client.ReceiveTimeout = 1000;
  timesync::TimedatedClockSetter setter(bus, 5'000);
  const std::string prefix = "SetTime usec=";
  for (int i = 0; i < queries; ++i) {
    const auto start = Clock::now();
    const bool set = client.SetClockFromServer(setter, false);
    const double took = Since(start);
    const auto line = set ? service.WaitForLine(prefix, 2'000) : std::nullopt;
    if (!line) {
      ++run.failures;
      continue;
    }
    run.time_us.push_back(took);
    const long long step_us = std::stoll(line->substr(prefix.size()));
    run.error_us.push_back(double(step_us - offset_ms * 1000));
  }
  return run;
}

// Runs `command` through the shell and gives its output, or nullopt if it
// failed.
std::optional<std::string> Output(const std::string& command) {
  FILE* out = popen(command.c_str(), "r");
  if (!out) return std::nullopt;
  std::string text;
  char chunk[512];
  while (std::fgets(chunk, sizeof(chunk), out)) text += chunk;
  if (pclose(out) != 0) return std::nullopt;
  return text;
}

// A peer program run `runs` times; `offset_s` finds the offset it measured
// (server minus local, seconds) in its output.
template <typename Parse>
Run RunPeer(int runs, long long offset_ms, const std::string& command, Parse offset_s) {
  Run run;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const auto text = Output(command);
    const double took = Since(start);
    const std::optional<double> seconds = text ? offset_s(*text) : std::nullopt;
    if (!seconds) {
      ++run.failures;
      continue;
    }
    run.time_us.push_back(took);
    run.error_us.push_back(*seconds * 1e6 - double(offset_ms) * 1000);
  }
  return run;
}

// ntpdig -j prints one JSON object per server; its "offset" is seconds.
std::optional<double> NtpdigOffset(const std::string& text) {
  const auto at = text.find("\"offset\":");
  if (at == std::string::npos) return std::nullopt;
  return std::atof(text.c_str() + at + 9);
}

// chronyd -Q: "System clock wrong by S seconds (ignored)", S being how far
// the clock is behind the server.
std::optional<double> ChronydOffset(const std::string& text) {
  const std::string mark = "System clock wrong by ";
  const auto at = text.find(mark);
  if (at == std::string::npos) return std::nullopt;
  return std::atof(text.c_str() + at + mark.size());
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// chronyd -Q with a configuration of its own in `dir`: one server on
// loopback, polled quickly so that a run ends after a short burst, no command
// port, no files outside `dir`; -u root since the namespace has no other user.
std::string ChronydCommand(const std::filesystem::path& dir) {
  const auto conf = dir / "chrony.conf";
  std::ofstream(conf) << "server 127.0.0.1 iburst minpoll -6 maxpoll -6\n"
                      << "cmdport 0\n"
                      << "pidfile " << (dir / "chronyd.pid").string() << "\n";
  // -t 5: a run that gets no answer ends after 5 s.
  return std::string(CHRONYD_PATH) + " -Q -t 5 -u root -f " + conf.string() + " 2>&1";
}

void PrintRow(const char* name, const Run& run) {
  const Stats e = Summarise(run.error_us), t = Summarise(run.time_us);
  std::printf("  %-12s %9.1f %8.1f %8.1f %10.0f %5d\n", name, e.median + 0.0, e.p99, e.max,
              t.median, run.failures);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the bus connections need one
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as soon as it is measured
  const int queries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int peer_runs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 500;

  timesync::testing::KeepOffTheSystemBus();
  timesync::testing::PrivateBus bus;
  if (bus.address().empty()) {
    std::fprintf(stderr, "no private dbus-daemon (package dbus-daemon, or set DBUS_DAEMON)\n");
    return 2;
  }
  sntptools::ChildProcess service({FAKETIMEDATED_PATH, "--address", bus.address(),
                                   "--exit-after-ms", "3600000"});
  if (!service.WaitForLine("faketimedated ready", 5'000)) {
    std::fprintf(stderr, "the stand-in time service did not start\n");
    return 2;
  }
  const bool ntpdig = peer_runs > 0 && Output("command -v ntpdig >/dev/null 2>&1").has_value();
  const bool chronyd = peer_runs > 0 && Executable(CHRONYD_PATH);
  char dir_pattern[] = "/tmp/timesync-bench-XXXXXX";
  const char* dir = mkdtemp(dir_pattern);
  const std::string chronyd_command = dir ? ChronydCommand(dir) : std::string();

  struct Case {
    const char* name;
    long long offset_ms;
  };
  const Case cases[] = {{"-1 day", -86'400'000}, {"-1 s", -1000}, {"+250 ms", 250},
                        {"+1 h", 3'600'000}};

  std::printf("Setting the clock from an SNTP server on loopback, 127.0.0.1:123: %d client\n"
              "queries and %d runs of each peer per offset.\n",
              queries, peer_runs);
  std::printf("error = step given to the time service (client) or offset measured (peers)\n"
              "minus the injected offset, in us: median, 99th percentile and max of |error|;\n"
              "time = one query (client) or one program run (peers), median, us.\n");
  if (!ntpdig) std::printf("ntpdig: not run (package ntpsec-ntpdig)\n");
  if (!chronyd) std::printf("chronyd: not run (no %s; scripts/common.sh fetch_chronyd)\n", CHRONYD_PATH);

  bool goal_met = true;
  for (const Case& c : cases) {
    // Serves for up to 30 minutes: the peers' 2 x 500 program runs take a few.
    sntptools::TestServer server({"--port", "123", "--offset-ms", std::to_string(c.offset_ms),
                                  "--exit-after-ms", "1800000"});
    if (server.port() != 123) {
      std::fprintf(stderr, "the test server did not start on 127.0.0.1:123 (run via run.sh)\n");
      return 2;
    }
    std::printf("\noffset %s\n  %-12s %9s %8s %8s %10s %5s\n", c.name, "", "median", "p99",
                "max", "time", "fail");
    const Run mine = StepsOfTheClient(queries, c.offset_ms, service, bus.qaddress());
    PrintRow("TSntpClient", mine);
    goal_met = goal_met && mine.failures == 0 && Summarise(mine.error_us).p99 <= kGoalP99Us;
    if (ntpdig)
      PrintRow("ntpdig", RunPeer(peer_runs, c.offset_ms, "ntpdig -j -t 1 127.0.0.1 2>/dev/null",
                                 NtpdigOffset));
    if (chronyd)
      PrintRow("chronyd -Q", RunPeer(peer_runs, c.offset_ms, chronyd_command, ChronydOffset));
  }
  if (dir) std::filesystem::remove_all(dir);
  std::printf("\nTSntpClient's step within %.0f us of the injected offset for 99%% of queries "
              "at every offset: %s\n",
              kGoalP99Us, goal_met ? "yes" : "NO");
  return goal_met ? 0 : 1;
}
