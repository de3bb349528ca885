// timesync_bench: how close the step that sets the clock comes to a known
// offset, on loopback, beside ntpdig (ntpsec) and chronyd -Q against the same
// server in the same run.
//
// For each injected offset the SNTP test server serves this machine's time
// plus that offset on 127.0.0.1:123 (ntpdig always asks port 123, so this runs
// inside a private network namespace: see run.sh). The server stamps each
// request's arrival (T2) in the kernel, as a real server does, so no client's
// own wake-up is cancelled by the server's.
//
// A sample is one fresh program run, for every program alike:
// - TSntpClient: this program run again with --one-step, which makes one
//   SetClockFromServer through the desktop's time service, here a stand-in
//   (faketimedated) on a private dbus-daemon that records the relative step
//   in microseconds and never touches a clock; its error is that step minus
//   the injected offset;
// - ntpdig and chronyd -Q (which only prints the offset it measured): their
//   error is their offset minus the injected one.
// The programs take turns round by round in rotating order (round 1: client,
// ntpdig, chronyd; round 2: ntpdig, chronyd, client; ...), so a busy spell of
// the machine falls on all of them alike.
//
// What no client can remove from a single exchange: the server reads its
// transmit time (T3) a little before the reply leaves, and that lag falls
// wholly on the way back, so it shows as half its size in every offset. The
// server reports each reply's lag (the kernel's stamp of the departure less
// T3); for a program that made one exchange per sample the run also gives
// its error with that half lag taken out: what is left is its own.
//
// Goal: the client's 99th percentile of |error| over all offsets at or below
// chronyd -Q's in the same run. Exit status 1 if it is above or a sample of the
// client failed; 2 if the set-up failed or chronyd could not be run.

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "childprocess.h"
#include "privatebus.h"
#include "sntpclient.h"
#include "systemclocksetter.h"

namespace {

using Clock = std::chrono::steady_clock;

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

struct Samples {
  std::vector<double> error_us;
  std::vector<double> time_us;
  std::vector<double> lag_us;   // the server's send lag of every exchange
  std::vector<double> own_us;   // error + lag / 2, samples of one exchange
  int exchanges = 0;            // of the successful samples
  int failures = 0;
  void Add(const Samples& more) {
    const auto append = [](std::vector<double>& to, const std::vector<double>& from) {
      to.insert(to.end(), from.begin(), from.end());
    };
    append(error_us, more.error_us);
    append(time_us, more.time_us);
    append(lag_us, more.lag_us);
    append(own_us, more.own_us);
    exchanges += more.exchanges;
    failures += more.failures;
  }
};

// The send lags (us) the server reported since the last call: one line
// "send lag N ns" per reply, printed right after it went out.
std::vector<double> SendLags(sntptools::ChildProcess& server) {
  std::vector<double> lags;
  const std::string prefix = "send lag ";
  while (const auto line = server.ReadLine(20))
    if (line->rfind(prefix, 0) == 0)
      lags.push_back(std::atof(line->c_str() + prefix.size()) / 1000);
  return lags;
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

// One program that measures the offset: a sample is one run of it, which
// gives the offset it found in microseconds (server minus local), or nullopt.
struct Program {
  const char* name;
  std::function<std::optional<double>()> sample;
  Samples samples;  // of the current offset
  Samples all;      // of the whole run
};

// Runs `command` once and reads the offset (seconds) from its output.
template <typename Parse>
std::optional<double> PeerSample(const std::string& command, Parse offset_s) {
  const auto text = Output(command);
  if (!text) return std::nullopt;
  const std::optional<double> seconds = offset_s(*text);
  if (!seconds) return std::nullopt;
  return *seconds * 1e6;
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

// The client's sample: this program run with --one-step; the step comes
// from the stand-in time service.
std::optional<double> ClientSample(const std::string& self, const std::string& bus,
                                   sntptools::ChildProcess& service) {
  if (!Output(self + " --one-step '" + bus + "'")) return std::nullopt;
  const std::string prefix = "SetTime usec=";
  const auto line = service.WaitForLine(prefix, 2'000);
  if (!line) return std::nullopt;
  return double(std::stoll(line->substr(prefix.size())));
}

// --one-step BUS: one SetClockFromServer against 127.0.0.1:123 through the
// time service on BUS. A server a day behind may lie before the day of the
// build, which a real client refuses; here only the step is measured.
int OneStep(const QString& bus) {
  timesync::TSntpClient client({.earliest_utc = 0.0});
  client.Host = "127.0.0.1";
  client.Port = 123;
  client.ReceiveTimeout = 1000;
  timesync::TimedatedClockSetter setter(bus, 5'000);
  return client.SetClockFromServer(setter, false) ? 0 : 1;
}

void PrintRow(const char* name, const Samples& s) {
  const Stats e = Summarise(s.error_us), t = Summarise(s.time_us), lag = Summarise(s.lag_us),
              own = Summarise(s.own_us);
  const double per_sample =
      s.error_us.empty() ? NAN : double(s.exchanges) / double(s.error_us.size());
  std::printf("  %-12s %7zu %9.1f %8.1f %8.1f %10.0f %5d %5.1f %8.1f %8.1f", name,
              s.error_us.size(), e.median + 0.0, e.p99, e.max, t.median, s.failures, per_sample,
              lag.median, lag.p99);
  if (s.own_us.empty())
    std::printf(" %9s %8s\n", "-", "-");
  else
    std::printf(" %9.1f %8.1f\n", own.median + 0.0, own.p99);
}

void PrintHeader(const char* title) {
  std::printf("\n%s\n  %-12s %7s %9s %8s %8s %10s %5s %5s %8s %8s %9s %8s\n", title, "",
              "samples", "median", "p99", "max", "time", "fail", "exch", "lag med", "lag p99",
              "own med", "own p99");
}

// The 1-minute load average, and the share of the processor time that all
// programs on the machine used between two readings of /proc/stat.
double LoadAverage() {
  double load = NAN;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = NAN;
    std::fclose(f);
  }
  return load;
}

struct CpuTimes {
  unsigned long long busy = 0, total = 0;
};
CpuTimes ReadCpuTimes() {
  CpuTimes t;
  std::ifstream stat("/proc/stat");
  std::string cpu;
  unsigned long long v[8] = {};
  if (stat >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7]) {
    for (unsigned long long x : v) t.total += x;
    t.busy = t.total - v[3] - v[4];  // less idle and waiting for I/O
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the bus connections need one
  if (argc == 3 && std::strcmp(argv[1], "--one-step") == 0) return OneStep(argv[2]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as soon as it is measured
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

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
  if (!Executable(CHRONYD_PATH)) {
    std::fprintf(stderr, "no %s (scripts/common.sh fetch_chronyd): nothing to compare with\n",
                 CHRONYD_PATH);
    return 2;
  }
  const bool ntpdig = Output("command -v ntpdig >/dev/null 2>&1").has_value();
  char dir_pattern[] = "/tmp/timesync-bench-XXXXXX";
  const char* dir = mkdtemp(dir_pattern);
  if (!dir) return 2;
  const std::string chronyd_command = ChronydCommand(dir);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string bus_address = bus.address();

  std::vector<Program> programs;
  programs.push_back({"TSntpClient", [&] { return ClientSample(self, bus_address, service); },
                      {}, {}});
  if (ntpdig)
    programs.push_back({"ntpdig", [] {
                          return PeerSample("ntpdig -j -t 1 127.0.0.1 2>/dev/null", NtpdigOffset);
                        }, {}, {}});
  programs.push_back(
      {"chronyd -Q", [&] { return PeerSample(chronyd_command, ChronydOffset); }, {}, {}});

  struct Case {
    const char* name;
    long long offset_ms;
  };
  const Case cases[] = {{"-1 day", -86'400'000}, {"-1 s", -1000}, {"+250 ms", 250},
                        {"+1 h", 3'600'000}};

  const unsigned cores = std::thread::hardware_concurrency();
  const double load_before = LoadAverage();
  const CpuTimes cpu_before = ReadCpuTimes();
  std::printf("Setting the clock from an SNTP server on loopback, 127.0.0.1:123, that stamps\n"
              "each request's arrival in the kernel. %d rounds per offset; in each round every\n"
              "program runs once as a fresh process, in rotating order: %d samples per program\n"
              "and offset, %d per program in all.\n",
              rounds, rounds, rounds * 4);
  std::printf("error = step given to the time service (client) or offset measured (peers)\n"
              "minus the injected offset, in us: median, 99th percentile and max of |error|;\n"
              "time = one program run, median, us; exch = exchanges per sample; lag = the\n"
              "server's send lag (its departure stamp less its transmit time T3) over all the\n"
              "program's exchanges, median and 99th percentile, us;\n"
              "own = error + lag / 2 for samples of a single exchange: the program's own\n"
              "error, median and 99th percentile of |own|.\n");
  if (!ntpdig) std::printf("ntpdig: not run (package ntpsec-ntpdig)\n");

  for (const Case& c : cases) {
    // Serves for up to 30 minutes: a round takes well under a second.
    sntptools::TestServer server({"--port", "123", "--offset-ms", std::to_string(c.offset_ms),
                                  "--exit-after-ms", "1800000", "--send-lag"});
    if (server.port() != 123) {
      std::fprintf(stderr, "the test server did not start on 127.0.0.1:123 (run via run.sh)\n");
      return 2;
    }
    for (Program& p : programs) p.samples = {};
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t k = 0; k < programs.size(); ++k) {
        Program& p = programs[(round + k) % programs.size()];
        const auto start = Clock::now();
        const std::optional<double> offset_us = p.sample();
        const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        const std::vector<double> lags = SendLags(server.process());
        if (!offset_us) {
          ++p.samples.failures;
          continue;
        }
        const double error = *offset_us - double(c.offset_ms) * 1000;
        p.samples.error_us.push_back(error);
        p.samples.time_us.push_back(took);
        p.samples.lag_us.insert(p.samples.lag_us.end(), lags.begin(), lags.end());
        p.samples.exchanges += int(lags.size());
        if (lags.size() == 1) p.samples.own_us.push_back(error + lags.front() / 2);
      }
    }
    PrintHeader((std::string("offset ") + c.name).c_str());
    for (Program& p : programs) {
      PrintRow(p.name, p.samples);
      p.all.Add(p.samples);
    }
  }
  std::filesystem::remove_all(dir);

  PrintHeader("all offsets");
  for (const Program& p : programs) PrintRow(p.name, p.all);

  const double load_after = LoadAverage();
  const CpuTimes cpu_after = ReadCpuTimes();
  const double busy = cpu_after.total > cpu_before.total
                          ? 100.0 * double(cpu_after.busy - cpu_before.busy) /
                                double(cpu_after.total - cpu_before.total)
                          : NAN;
  // Quiet: nothing else ran, so the load stayed under half a processor; the
  // benchmark's own programs take turns and keep about one processor busy.
  const bool quiet = load_before < 0.5 && load_after < 1.5;
  std::printf("\nmachine: %u processors, load average %.2f before and %.2f after, processors "
              "%.0f%% busy during the run: %s\n",
              cores, load_before, load_after, busy, quiet ? "quiet" : "loaded");

  const Stats mine = Summarise(programs.front().all.error_us);
  const Stats chronyd = Summarise(programs.back().all.error_us);
  const bool goal_met = programs.front().all.failures == 0 && mine.p99 <= chronyd.p99;
  std::printf("TSntpClient's 99th percentile of |error| (%.1f us) at or below chronyd -Q's "
              "(%.1f us) over all offsets: %s\n",
              mine.p99, chronyd.p99, goal_met ? "yes" : "NO");
  const Stats own = Summarise(programs.front().all.own_us);
  std::printf("TSntpClient's own error, the server's half send lag taken out: median %.1f us, "
              "99th percentile %.1f us (%zu samples of one exchange)\n",
              own.median + 0.0, own.p99, programs.front().all.own_us.size());
  return goal_met ? 0 : 1;
}
