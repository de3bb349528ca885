// chronyd, an NTP server nobody here wrote, as the peer of TSntpClient.
//
// chronyd runs inside the private network namespace as a server on loopback
// with its own small configuration in a temporary folder: local reference at
// stratum 8, never touching the clock (-x), no command port. The client must
// get a usable time from it close to this machine's clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "childprocess.h"
#include "private_netns.h"
#include "sntpclient.h"

namespace timesync {
namespace {

namespace fs = std::filesystem;

// The chronyd that ./scripts/test.sh unpacks from Debian's chrony package into
// the build folder (CHRONYD_PATH), so the chrony package itself, which would
// replace the machine's time daemon, is never installed.
std::string FindChronyd() {
  return access(CHRONYD_PATH, X_OK) == 0 ? CHRONYD_PATH : std::string();
}

// A UDP port on loopback that nothing holds right now.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(a);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/sntp-chrony-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ChronyPeerTest, ChronydServesAUsableTimeCloseToTheLocalClock) {
  REQUIRE_PRIVATE_NETNS();
  const std::string chronyd = FindChronyd();
  // Missing is a failure, not a skip: the peer test must run wherever the
  // test command runs.
  ASSERT_FALSE(chronyd.empty()) << "no chronyd at " CHRONYD_PATH "; ./scripts/test.sh fetches it";

  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const int port = FreeLoopbackPort();
  const fs::path conf = dir.path() / "chrony.conf";
  std::ofstream(conf) << "local stratum 8\n"
                      << "allow\n"
                      << "bindaddress 127.0.0.1\n"
                      << "port " << port << "\n"
                      << "cmdport 0\n"
                      << "bindcmdaddress /\n"  // no command socket either
                      << "pidfile " << (dir.path() / "chronyd.pid").string() << "\n"
                      << "driftfile " << (dir.path() / "drift").string() << "\n";

  // -x: never touch the clock; -d: stay in the foreground; -u root: the
  // namespace's root has no other user to drop to. Stopped when it goes.
  sntptools::ChildProcess server({chronyd, "-x", "-d", "-u", "root", "-f", conf.string()});
  ASSERT_TRUE(server.started());

  TSntpClient client;
  client.Host = "127.0.0.1";
  client.Port = port;
  client.ReceiveTimeout = 200;
  // chronyd needs a moment to bind; ask until it answers, for at most 10 s.
  LocalInstant got = kNoTime;
  for (int attempt = 0; attempt < 50 && got == kNoTime; ++attempt) got = client.QueryServerTime();

  ASSERT_NE(got, kNoTime) << "chronyd gave no usable answer";
  EXPECT_LT(MillisecondGap(got, LocalNow()), 1000);
  // chronyd serves this machine's clock: the offset is the millisecond cut
  // (under 1 ms) plus at most half the path delay.
  const double delay_ms = client.PathDelay() * kMillisecondsPerDay;
  EXPECT_GE(delay_ms, -2.0);
  EXPECT_LT(delay_ms, 1000.0);
  EXPECT_LT(std::abs(client.ClockOffset()) * kMillisecondsPerDay, 1.0 + delay_ms / 2);
}

}  // namespace
}  // namespace timesync
