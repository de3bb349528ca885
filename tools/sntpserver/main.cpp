// sntpserver: an SNTP server for tests, demos and benchmarks.
//
// Answers each 48-byte request with this machine's time plus a chosen offset
// (milliseconds, may be negative): the receive time as the kernel stamped
// the request's arrival, the transmit time read right before the reply
// leaves. It can be told to misbehave in the ways a client must survive: a
// bad leap indicator, stratum, version or mode, a zero transmit timestamp,
// replies that are too short or too long, no reply, a reply from another
// port or address, a reply held back for a while, or
// late replies that arrive after the client has given up, a wrong originate
// timestamp, or a decoy datagram sent just before the real reply (a forged
// one from the same address and port, of 48 bytes or of a wrong length, or a
// copy from another port). Times in replies are UTC NTP timestamps (seconds
// since 1900 and 2^-32 s units).
//
// Output: one line "sntpserver ready on ADDRESS:PORT" on stdout once the
// socket is bound (tests wait for it), "late reply sent" on stdout after each
// late reply, and with --log one line per request on stderr. Stops on SIGTERM
// or SIGINT, or after --exit-after-ms. With --send-lag, one line
// "send lag N ns" on stdout after each reply stamped on sending: how long
// after the transmit time was read the kernel stamped the reply's departure
// (the part of the reply's path that no client can tell from its own).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "kernelstamps.h"
#include "sntppacket.h"

namespace {

using timesync::NtpTimestamp;
using timesync::SntpPacket;
namespace off = timesync::sntp_offset;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kUnixToNtpSeconds = 2'208'988'800;  // 1900-01-01 to 1970-01-01

struct Options {
  std::string address = "127.0.0.1";
  int port = 123;
  std::int64_t offset_ms = 0;
  int leap = 0;
  int stratum = 2;
  int version = -1;  // -1: the request's own version
  int mode = 4;
  int precision = -20;  // log2 seconds, about 1 us
  bool zero_transmit = false;
  int delay_ms = 0;
  std::size_t length = timesync::kSntpPacketSize;
  bool no_reply = false;
  bool from_other_port = false;
  std::string from_address;  // empty: the address asked
  int late_ms = 0;
  int late_count = 1;
  std::optional<NtpTimestamp> receive_time;
  std::optional<NtpTimestamp> transmit_time;
  std::string originate;  // "": the request's transmit time; "zero", "garbage"
  std::string decoy;      // "": none; "spoof", "short", "long", "other-port"
  bool log = false;
  bool send_lag = false;
  int exit_after_ms = -1;
};

void Usage() {
  std::fputs(
      "usage: sntpserver [options]\n"
      "  --address A          IPv4 address to serve on (127.0.0.1)\n"
      "  --port P             UDP port (123); 0 lets the system choose\n"
      "  --offset-ms N        serve this machine's time plus N ms (0; may be negative;\n"
      "                       at most 2^40 either way)\n"
      "  --leap N             leap indicator 0..3 (0)\n"
      "  --stratum N          stratum 0..255 (2)\n"
      "  --version N          version number 0..7 (the request's)\n"
      "  --mode N             mode 0..7 (4, server)\n"
      "  --precision N        announced precision, log2 seconds, -128..127 (-20, about 1 us)\n"
      "  --zero-transmit      send an all-zero transmit timestamp\n"
      "  --delay-ms N         hold every reply N ms; the transmit time is taken when sent\n"
      "  --length N           reply length in bytes, 0..1024 (48; 47 and 49 test clients)\n"
      "  --no-reply           read requests, answer none\n"
      "  --from-other-port    answer from another UDP port than the one asked\n"
      "  --from-address A     answer from address A, same port as the one asked\n"
      "  --late-ms N          send the first replies N ms late, stamped on arrival\n"
      "  --late-count N       how many replies are late (1)\n"
      "  --receive-time T     fixed receive timestamp (T2)\n"
      "  --transmit-time T    fixed transmit timestamp (T3)\n"
      "                       T is UTC 'YYYY-MM-DDTHH:MM:SS.mmmZ' or 'ntp:SECONDS.FRACTION'\n"
      "  --originate KIND     originate timestamp 'zero' or 'garbage' instead of the echo\n"
      "  --decoy KIND         before each reply send a decoy: 'spoof' (same address and\n"
      "                       port, originate not the echo), 'short' or 'long' (the\n"
      "                       same forgery cut to 47 bytes or grown to 49), or\n"
      "                       'other-port' (a copy of the reply from another port);\n"
      "                       the real reply follows after --delay-ms\n"
      "  --log                one line per request on stderr\n"
      "  --send-lag           after each reply, 'send lag N ns' on stdout: from reading\n"
      "                       the transmit time to the kernel's stamp of the departure\n"
      "  --exit-after-ms N    stop after N ms\n",
      stderr);
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "sntpserver: %s\n", why.c_str());
  std::exit(2);
}

std::int64_t ParseInt(const char* text, std::int64_t lo, std::int64_t hi, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi)
    Fail(std::string("bad value for ") + what + ": " + text);
  return v;
}

// Whole milliseconds are written with the fraction rounded up, so a client
// that cuts the fraction to milliseconds reads exactly the given millisecond.
NtpTimestamp ParseTime(const char* text) {
  long s = 0, f = 0;  // decimal, or hexadecimal with 0x
  char tail = 0;
  if (std::sscanf(text, "ntp:%li.%li%c", &s, &f, &tail) == 2)
    return {static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(f)};
  std::tm t{};
  int ms = 0;
  if (std::sscanf(text, "%d-%d-%dT%d:%d:%d.%dZ%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec, &ms, &tail) != 7 ||
      ms < 0 || ms > 999)
    Fail(std::string("bad time: ") + text + " (want YYYY-MM-DDTHH:MM:SS.mmmZ or ntp:S.F)");
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  const std::int64_t unix_seconds = timegm(&t);
  return {static_cast<std::uint32_t>(unix_seconds + kUnixToNtpSeconds),
          static_cast<std::uint32_t>(((std::uint64_t(ms) << 32) + 999) / 1000)};
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) Fail("missing value after " + a);
      return argv[++i];
    };
    if (a == "--address") o.address = value();
    else if (a == "--port") o.port = int(ParseInt(value(), 0, 65535, "--port"));
    else if (a == "--offset-ms") o.offset_ms = ParseInt(value(), -(1LL << 40), 1LL << 40, "--offset-ms");
    else if (a == "--leap") o.leap = int(ParseInt(value(), 0, 3, "--leap"));
    else if (a == "--stratum") o.stratum = int(ParseInt(value(), 0, 255, "--stratum"));
    else if (a == "--version") o.version = int(ParseInt(value(), 0, 7, "--version"));
    else if (a == "--mode") o.mode = int(ParseInt(value(), 0, 7, "--mode"));
    else if (a == "--precision") o.precision = int(ParseInt(value(), -128, 127, "--precision"));
    else if (a == "--zero-transmit") o.zero_transmit = true;
    else if (a == "--delay-ms") o.delay_ms = int(ParseInt(value(), 0, 600000, "--delay-ms"));
    else if (a == "--length") o.length = std::size_t(ParseInt(value(), 0, 1024, "--length"));
    else if (a == "--no-reply") o.no_reply = true;
    else if (a == "--from-other-port") o.from_other_port = true;
    else if (a == "--from-address") o.from_address = value();
    else if (a == "--late-ms") o.late_ms = int(ParseInt(value(), 0, 600000, "--late-ms"));
    else if (a == "--late-count") o.late_count = int(ParseInt(value(), 0, 1 << 30, "--late-count"));
    else if (a == "--receive-time") o.receive_time = ParseTime(value());
    else if (a == "--transmit-time") o.transmit_time = ParseTime(value());
    else if (a == "--originate") {
      o.originate = value();
      if (o.originate != "zero" && o.originate != "garbage") Fail("bad --originate " + o.originate);
    } else if (a == "--decoy") {
      o.decoy = value();
      if (o.decoy != "spoof" && o.decoy != "short" && o.decoy != "long" &&
          o.decoy != "other-port")
        Fail("bad --decoy " + o.decoy);
    } else if (a == "--log") o.log = true;
    else if (a == "--send-lag") o.send_lag = true;
    else if (a == "--exit-after-ms") o.exit_after_ms = int(ParseInt(value(), 0, 1 << 30, "--exit-after-ms"));
    else if (a == "--help" || a == "-h") { Usage(); std::exit(0); }
    else { Usage(); Fail("unknown option " + a); }
  }
  return o;
}

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// This machine's time `unix_ns` (since 1970) plus the offset, as an NTP
// timestamp (modulo 2^32).
NtpTimestamp Served(std::int64_t unix_ns, std::int64_t offset_ms) {
  const std::int64_t ns = unix_ns + kUnixToNtpSeconds * kNsPerSecond + offset_ms * 1'000'000;
  std::int64_t seconds = ns / kNsPerSecond;
  std::int64_t rest = ns % kNsPerSecond;
  if (rest < 0) {
    rest += kNsPerSecond;
    --seconds;
  }
  return {static_cast<std::uint32_t>(seconds),
          static_cast<std::uint32_t>((std::uint64_t(rest) << 32) / kNsPerSecond)};
}

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
}

NtpTimestamp ServedNow(std::int64_t offset_ms) { return Served(NowNs(), offset_ms); }

std::string Text(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof(ip));
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

int BoundSocket(const std::string& address, int port, sockaddr_in* bound) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail(std::string("socket: ") + std::strerror(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) Fail("bad address " + address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
    Fail("cannot bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno));
  socklen_t size = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  if (bound) *bound = a;
  return fd;
}

struct PendingReply {
  std::int64_t due_ms;  // monotonic
  SntpPacket packet;
  sockaddr_in to;
  bool stamp_on_send;   // take the transmit time when it goes out
  bool late;
};

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);

  // SIGTERM is blocked except inside ppoll, so a stop request is never lost
  // between checking the flag and starting to wait.
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGTERM);
  sigdelset(&waiting, SIGINT);

  sockaddr_in bound{};
  const int fd = BoundSocket(o.address, o.port, &bound);
  // T2 is when the request reached this machine, as the kernel stamped it,
  // not when this server got to run: its own wake-up stays out of the
  // clients' offsets, as with any server that stamps in the kernel.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
  int other_fd = o.from_other_port ? BoundSocket(o.address, 0, nullptr) : -1;
  const int decoy_fd = o.decoy == "other-port" ? BoundSocket(o.address, 0, nullptr) : -1;
  if (!o.from_address.empty())
    other_fd = BoundSocket(o.from_address, ntohs(bound.sin_port), nullptr);
  const int reply_fd = other_fd >= 0 ? other_fd : fd;
  if (o.send_lag && !timesync::kernel_stamps::Enable(reply_fd).departures)
    Fail("the system does not stamp departing datagrams (SO_TIMESTAMPING)");
  std::printf("sntpserver ready on %s\n", Text(bound).c_str());
  std::fflush(stdout);

  const std::int64_t started = MonotonicMs();
  std::list<PendingReply> pending;  // in order of due time
  int late_left = o.late_ms > 0 ? o.late_count : 0;
  long request_number = 0;

  while (!g_stop) {
    const std::int64_t now = MonotonicMs();
    if (o.exit_after_ms >= 0 && now - started >= o.exit_after_ms) break;

    while (!pending.empty() && pending.front().due_ms <= now) {
      PendingReply r = pending.front();
      pending.pop_front();
      std::vector<std::uint8_t> bytes(o.length, 0);
      const auto copy = [&] {
        std::memcpy(bytes.data(), r.packet.data(), std::min(o.length, r.packet.size()));
      };
      copy();
      const bool stamped_now = r.stamp_on_send && !o.zero_transmit;
      std::int64_t read_at = 0;
      if (stamped_now) {
        // Read as late as it can be: T3 is when the reply leaves.
        read_at = NowNs();
        timesync::WriteTimestamp(r.packet, off::kTransmit,
                                 o.transmit_time.value_or(Served(read_at, o.offset_ms)));
        copy();
      }
      const bool sent = sendto(reply_fd, bytes.data(), bytes.size(), 0,
                               reinterpret_cast<const sockaddr*>(&r.to), sizeof(r.to)) >= 0;
      if (o.send_lag && stamped_now && sent) {
        using std::chrono_literals::operator""ms;
        if (const auto departed = timesync::kernel_stamps::LatestDeparture(reply_fd, 100ms)) {
          std::printf("send lag %lld ns\n", static_cast<long long>(*departed - read_at));
          std::fflush(stdout);
        }
      }
      if (r.late) {
        std::printf("late reply sent\n");
        std::fflush(stdout);
      }
    }

    std::int64_t wait_ms = -1;
    if (!pending.empty()) wait_ms = pending.front().due_ms - now;
    if (o.exit_after_ms >= 0) {
      const std::int64_t left = started + o.exit_after_ms - now;
      wait_ms = wait_ms < 0 ? left : std::min(wait_ms, left);
    }
    timespec timeout{wait_ms / 1000, (wait_ms % 1000) * 1'000'000};
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ppoll(&pfd, 1, wait_ms < 0 ? nullptr : &timeout, &waiting);
    if (ready <= 0) continue;

    std::uint8_t in[1024];
    timesync::kernel_stamps::Message message(in, sizeof(in));
    const ssize_t n = recvmsg(fd, message.header(), MSG_TRUNC);
    if (n < 0) continue;
    const sockaddr_in from = message.from;
    const std::optional<std::int64_t> arrived = message.Stamp();
    const NtpTimestamp received = o.receive_time.value_or(
        arrived ? Served(*arrived, o.offset_ms) : ServedNow(o.offset_ms));
    ++request_number;
    if (o.log)
      std::fprintf(stderr, "request %ld: %zd bytes from %s, byte 0 = 0x%02X\n", request_number,
                   n, Text(from).c_str(), n > 0 ? in[0] : 0);
    if (n < static_cast<ssize_t>(timesync::kSntpPacketSize) || o.no_reply) continue;

    SntpPacket reply{};
    const int version = o.version >= 0 ? o.version : (in[0] >> 3) & 7;
    reply[off::kFlags] = static_cast<std::uint8_t>((o.leap << 6) | (version << 3) | o.mode);
    reply[off::kStratum] = static_cast<std::uint8_t>(o.stratum);
    reply[2] = in[2];                    // poll interval, as asked
    reply[3] = static_cast<std::uint8_t>(o.precision);
    reply[11] = 0x10;                    // root dispersion 1/4096 s
    std::memcpy(&reply[12], "LOCL", 4);  // reference identifier
    NtpTimestamp reference = received;
    reference.seconds -= 16;
    timesync::WriteTimestamp(reply, 16, reference);
    std::memcpy(&reply[off::kOriginate], &in[off::kTransmit], 8);
    if (o.originate == "zero") timesync::WriteTimestamp(reply, off::kOriginate, {});
    if (o.originate == "garbage") timesync::WriteTimestamp(reply, off::kOriginate, {0xDEADBEEFu, 0x01234567u});
    timesync::WriteTimestamp(reply, off::kReceive, received);

    if (!o.decoy.empty()) {
      // A forged answer that claims a time an hour ahead, sent at once.
      SntpPacket decoy = reply;
      NtpTimestamp ahead = ServedNow(o.offset_ms + 3'600'000);
      timesync::WriteTimestamp(decoy, off::kReceive, ahead);
      timesync::WriteTimestamp(decoy, off::kTransmit, ahead);
      if (o.decoy != "other-port") {
        NtpTimestamp guess = timesync::ReadTimestamp(decoy, off::kOriginate);
        guess.fraction ^= 1;  // the millisecond guessed right, the bits below not
        timesync::WriteTimestamp(decoy, off::kOriginate, guess);
      }
      std::vector<std::uint8_t> bytes(decoy.begin(), decoy.end());
      if (o.decoy == "short") bytes.pop_back();
      if (o.decoy == "long") bytes.push_back(0);
      sendto(decoy_fd >= 0 ? decoy_fd : fd, bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }

    PendingReply r{MonotonicMs() + o.delay_ms, reply, from, true, false};
    if (late_left > 0) {
      --late_left;
      r.late = true;
      r.stamp_on_send = false;
      r.due_ms = MonotonicMs() + o.late_ms;
      if (!o.zero_transmit)
        timesync::WriteTimestamp(r.packet, off::kTransmit, o.transmit_time.value_or(received));
    }
    auto at = pending.begin();
    while (at != pending.end() && at->due_ms <= r.due_ms) ++at;
    pending.insert(at, r);
  }

  close(fd);
  if (other_fd >= 0) close(other_fd);
  if (decoy_fd >= 0) close(decoy_fd);
  return 0;
}
