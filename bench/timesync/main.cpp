// timesync_bench: how close TSntpClient's ClockOffset comes to a known offset,
// and how long one query takes, on loopback; ntpdig (ntpsec) against the same
// server in the same run for comparison.
//
// For each injected offset the SNTP test server serves this machine's time
// plus that offset on 127.0.0.1:123 (ntpdig always asks port 123, so this runs
// inside a private network namespace: see run.sh). Errors are ClockOffset
// minus the injected offset, in milliseconds. The client cuts each of its
// four timestamps to whole milliseconds, which alone keeps its error below
// 1 ms; a path that is slower one way than the other (here: a leg stalled by
// the scheduler) adds up to half the path delay, which the client measures.
// So every query must satisfy |error| < 1 ms + PathDelay / 2: the "excess"
// column is the largest |error| - PathDelay / 2, and must stay below 1 ms.
// Exit status 1 if it does not, or if a query failed.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "childprocess.h"
#include "sntpclient.h"

namespace {

using timesync::kMillisecondsPerDay;
using Clock = std::chrono::steady_clock;

struct Stats {
  double median = NAN;
  double p99_magnitude = NAN;  // 99th percentile of |value|
  std::size_t worst_at = 0;    // index of the largest |value|
  double worst = NAN;
};

// To the microsecond, so that a median of -1e-9 prints as 0.000, not -0.000.
double Micro(double ms) { return std::round(ms * 1000.0) / 1000.0 + 0.0; }

Stats Summarise(const std::vector<double>& v) {
  Stats s;
  if (v.empty()) return s;
  const auto worst = std::max_element(
      v.begin(), v.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  s.worst = *worst;
  s.worst_at = static_cast<std::size_t>(worst - v.begin());
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  s.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  std::vector<double> magnitudes;
  for (double x : v) magnitudes.push_back(std::fabs(x));
  std::sort(magnitudes.begin(), magnitudes.end());
  s.p99_magnitude = magnitudes[std::min(n - 1, n * 99 / 100)];
  return s;
}

struct Run {
  std::vector<double> error_ms;
  std::vector<double> delay_ms;  // the client's PathDelay; empty for ntpdig
  std::vector<double> time_us;
  int failures = 0;
};

Run QueryWithClient(int queries, double offset_ms) {
  Run run;
  // The -1 day server may lie before the day of the build, which a real
  // client refuses; here only the arithmetic is measured.
  timesync::TSntpClient client({.earliest_utc = 0.0});
  client.Host = "127.0.0.1";
  client.Port = 123;
  client.ReceiveTimeout = 1000;
  for (int i = 0; i < queries; ++i) {
    const auto start = Clock::now();
    const timesync::LocalInstant got = client.QueryServerTime();
    const auto took = Clock::now() - start;
    if (got == timesync::kNoTime) {
      ++run.failures;
      continue;
    }
    run.time_us.push_back(std::chrono::duration<double, std::micro>(took).count());
    run.error_ms.push_back(client.ClockOffset() * kMillisecondsPerDay - offset_ms);
    run.delay_ms.push_back(client.PathDelay() * kMillisecondsPerDay);
  }
  return run;
}

// ntpdig prints one JSON object per server with -j; its "offset" is seconds.
Run QueryWithNtpdig(int runs, double offset_ms) {
  Run run;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    FILE* out = popen("ntpdig -j -t 1 127.0.0.1 2>/dev/null", "r");
    if (!out) {
      ++run.failures;
      continue;
    }
    std::string text;
    char chunk[512];
    while (std::fgets(chunk, sizeof(chunk), out)) text += chunk;
    const int status = pclose(out);
    const auto took = Clock::now() - start;
    const auto at = text.find("\"offset\":");
    if (status != 0 || at == std::string::npos) {
      ++run.failures;
      continue;
    }
    run.time_us.push_back(std::chrono::duration<double, std::micro>(took).count());
    run.error_ms.push_back(std::atof(text.c_str() + at + 9) * 1000.0 - offset_ms);
  }
  return run;
}

bool HaveNtpdig() { return std::system("command -v ntpdig >/dev/null 2>&1") == 0; }

}  // namespace

int main(int argc, char** argv) {
  const int queries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int ntpdig_runs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 20;
  const bool ntpdig = ntpdig_runs > 0 && HaveNtpdig();
  struct Case {
    const char* name;
    long long offset_ms;
  };
  const Case cases[] = {{"-1 day", -86'400'000}, {"-1 s", -1000}, {"+250 ms", 250},
                        {"+1 h", 3'600'000}};

  std::printf("SNTP exchange on loopback, 127.0.0.1:123; %d client queries and %d ntpdig "
              "runs per offset\n",
              queries, ntpdig ? ntpdig_runs : 0);
  std::printf("error = measured offset - injected offset, ms (median, 99th percentile of |error|, "
              "worst);\ntime = one query (median)\n\n");
  std::printf("%-8s| %-53s| %-34s\n", "", "TSntpClient", "ntpdig (ntpsec)");
  std::printf("%-8s| %7s %6s %7s %6s %7s %8s %4s | %7s %6s %7s %8s %3s\n", "offset", "median",
              "p99", "worst", "<1ms", "excess", "time", "fail", "median", "p99", "worst",
              "time", "fail");

  bool within_1ms = true;
  for (const Case& c : cases) {
    sntptools::TestServer server({"--port", "123", "--offset-ms", std::to_string(c.offset_ms)});
    if (server.port() != 123) {
      std::fprintf(stderr, "the test server did not start on 127.0.0.1:123 (run via run.sh)\n");
      return 2;
    }
    const Run mine = QueryWithClient(queries, double(c.offset_ms));
    const Stats err = Summarise(mine.error_ms), time = Summarise(mine.time_us);
    double excess = -INFINITY;
    int under_1ms = 0;
    for (std::size_t i = 0; i < mine.error_ms.size(); ++i) {
      excess = std::max(excess, std::fabs(mine.error_ms[i]) - mine.delay_ms[i] / 2);
      under_1ms += std::fabs(mine.error_ms[i]) < 1.0;
    }
    within_1ms = within_1ms && mine.failures == 0 && excess < 1.0;
    std::printf("%-8s| %7.3f %6.3f %7.3f %5.1f%% %7.3f %5.0f us %4d |", c.name,
                Micro(err.median), err.p99_magnitude, err.worst,
                100.0 * under_1ms / std::max<std::size_t>(1, mine.error_ms.size()), excess,
                time.median, mine.failures);
    if (ntpdig) {
      const Run theirs = QueryWithNtpdig(ntpdig_runs, double(c.offset_ms));
      const Stats terr = Summarise(theirs.error_ms), ttime = Summarise(theirs.time_us);
      std::printf(" %7.3f %6.3f %7.3f %5.0f ms %3d\n", Micro(terr.median), terr.p99_magnitude,
                  terr.worst, ttime.median / 1000, theirs.failures);
    } else {
      std::printf(" %s\n", ntpdig_runs > 0 ? "ntpdig not installed (ntpsec-ntpdate)" : "skipped");
    }
  }
  std::printf("\n<1ms: share of queries with |error| < 1 ms. excess: largest |error| - "
              "PathDelay/2 (the\nclient's own error beyond what the path can explain). "
              "ntpdig's time is a whole program\nrun, start-up included; the client's is one "
              "QueryServerTime.\n");
  std::printf("TSntpClient within 1 ms of every injected offset, beyond half the path delay: %s\n",
              within_1ms ? "yes" : "NO");
  return within_1ms ? 0 : 1;
}
