// The client's platform socket and name look-up (POSIX here, Winsock on
// Windows under Wine) against a responder inside the test, on loopback: what
// the exchange needs from the socket layer on every platform.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sntpclient.h"
#include "udpsocket.h"

namespace timesync {
namespace {

// What the responder sends back for one request, from its own port unless
// `decoy` first sends the right answer from another port.
struct Answer {
  bool reply = true;
  int extra_bytes = 0;  // appended to the 48-byte reply
  bool decoy_first = false;
};

// Answers each request on 127.0.0.1 as a stratum-1 server whose clock is
// this one: T2 = T3 = the request's transmit time.
class Responder {
 public:
  explicit Responder(Answer answer) : answer_(answer) {
    std::future<quint16> port = bound_.get_future();
    thread_ = std::thread([this] { Serve(); });
    port_ = port.get();
  }
  ~Responder() {
    stop_ = true;
    thread_.join();
  }
  quint16 port() const { return port_; }
  int requests() const { return requests_; }
  // Waits until `count` replies have gone out, at most two seconds; the
  // clock (ns since 1970 UTC) read just before the last of them was sent.
  std::optional<std::int64_t> WaitForReplies(int count) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!replied_.wait_for(hold, std::chrono::seconds(2), [&] { return replies_ >= count; }))
      return std::nullopt;
    return last_reply_ns_;
  }

 private:
  // The sockets live in the thread that uses them.
  void Serve() {
    QUdpSocket socket, decoy;
    const bool ok = socket.bind(QHostAddress::LocalHost, 0) &&
                    decoy.bind(QHostAddress::LocalHost, 0);
    bound_.set_value(ok ? socket.localPort() : 0);
    socket_ = &socket;
    decoy_ = &decoy;
    while (!stop_) {
      if (!socket_->waitForReadyRead(50)) continue;
      QHostAddress from;
      quint16 from_port = 0;
      QByteArray request(socket_->pendingDatagramSize(), '\0');
      socket_->readDatagram(request.data(), request.size(), &from, &from_port);
      ++requests_;
      if (!answer_.reply || request.size() != static_cast<qsizetype>(kSntpPacketSize)) continue;
      SntpPacket reply{};
      SntpPacket got{};
      std::copy(request.begin(), request.end(), got.begin());
      const NtpTimestamp t1 = ReadTimestamp(got, sntp_offset::kTransmit);
      reply[0] = 0x24;  // version 4, server mode
      reply[sntp_offset::kStratum] = 1;
      WriteTimestamp(reply, sntp_offset::kOriginate, t1);
      WriteTimestamp(reply, sntp_offset::kReceive, t1);
      WriteTimestamp(reply, sntp_offset::kTransmit, t1);
      QByteArray bytes(reinterpret_cast<const char*>(reply.data()), kSntpPacketSize);
      if (answer_.decoy_first) decoy_->writeDatagram(bytes, from, from_port);
      bytes.append(answer_.extra_bytes, '\0');
      const std::int64_t sending_ns = UtcNowMicroseconds() * 1000;
      socket_->writeDatagram(bytes, from, from_port);
      const std::lock_guard<std::mutex> hold(mutex_);
      ++replies_;
      last_reply_ns_ = sending_ns;
      replied_.notify_all();
    }
  }

  Answer answer_;
  std::promise<quint16> bound_;
  QUdpSocket* socket_ = nullptr;
  QUdpSocket* decoy_ = nullptr;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable replied_;
  int replies_ = 0;
  std::int64_t last_reply_ns_ = 0;
  std::thread thread_;
};

void Aim(TSntpClient& client, const char* host, quint16 port, int timeout_ms = 2000) {
  client.Host = QString::fromLatin1(host);
  client.Port = port;
  client.ReceiveTimeout = timeout_ms;
}

TEST(SntpSocketTest, ReplyOverLoopbackGivesATime) {
  Responder server({});
  ASSERT_NE(server.port(), 0);
  TSntpClient client;
  Aim(client, "127.0.0.1", server.port());
  EXPECT_NE(client.QueryServerTime(), kNoTime);
  EXPECT_EQ(client.LastFault(), ReplyFault::kNone);
  EXPECT_EQ(server.requests(), 1);
}

TEST(SntpSocketTest, AnswerFromAnotherPortIsDroppedAndTheServersTaken) {
  Responder server({.decoy_first = true});
  TSntpClient client;
  Aim(client, "127.0.0.1", server.port());
  EXPECT_NE(client.QueryServerTime(), kNoTime);
}

TEST(SntpSocketTest, SilenceAndAClosedPortAreTimeOutsNotErrors) {
  // A closed port draws an ICMP "port unreachable", which Winsock would
  // report as a failed read of the next query.
  quint16 closed = 0;
  {
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    closed = probe.localPort();
  }
  Responder silent({.reply = false});
  for (const quint16 port : {silent.port(), closed}) {
    TSntpClient client;
    Aim(client, "127.0.0.1", port, 300);
    for (int query = 0; query < 2; ++query) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(client.QueryServerTime(), kNoTime) << "port " << port << " query " << query;
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    }
  }
}

TEST(SntpSocketTest, OverLongReplyThrowsWithItsLengthAndTheSocketStaysUsable) {
  Responder long_server({.extra_bytes = 12});
  TSntpClient client;
  Aim(client, "127.0.0.1", long_server.port());
  try {
    client.QueryServerTime();
    ADD_FAILURE() << "an over-long reply must throw";
  } catch (const SntpError& e) {
    EXPECT_EQ(std::string(e.what()), ReplyTooLongText(60, 48));
  }
  Responder good({});
  Aim(client, "127.0.0.1", good.port());
  EXPECT_NE(client.QueryServerTime(), kNoTime);
}

// The system's stamps of an exchange, in ns since 1970 UTC. The departure
// stamp falls within the send call (loopback passes the datagram on inside
// it). The arrival stamp is when the reply came in, not when it was read:
// the reply waits 20 ms before the read, and its stamp lies before the read
// and after the server's clock reading for its send. On a busy machine the
// system may hand a datagram over later than that (its delivery deferred to
// a kernel thread), or, just after the first socket on the machine asked for
// stamps, hand it over without one; such a round is tried again, at most
// three times, while a stamp taken at the read, or none, fails every try. The first round leaves its
// departure stamp unread: the next exchange must not take it for its own.
// Linux stamps both ways; Windows never stamps departures, and arrivals only
// where the adapter is set up for it (not under Wine).
TEST(SntpSocketTest, StampsAreWhenThePacketsPassedTheSystem) {
  Responder server({});
  ASSERT_NE(server.port(), 0);
  SntpSocket socket;
  const auto now_ns = [] { return UtcNowMicroseconds() * 1000; };
  constexpr std::int64_t kClockStep = 1000;  // the test reads the clock in whole us
  constexpr int kTries = 3;
  int sent_requests = 0;
  for (const bool read_departure : {false, true}) {
    SCOPED_TRACE(read_departure ? "departure read" : "departure left unread");
    for (int attempt = 1; attempt <= kTries; ++attempt) {
      SCOPED_TRACE("try " + std::to_string(attempt));
      ++sent_requests;
      socket.Prepare();
      [[maybe_unused]] const std::int64_t before_send = now_ns();  // Windows stamps no departure
      socket.Send(BuildSntpRequest({0xE0000000u + static_cast<std::uint32_t>(sent_requests), 0}),
                  {0x7F000001u, server.port()});
      [[maybe_unused]] const std::int64_t after_send = now_ns() + kClockStep;
      const std::optional<std::int64_t> replied = server.WaitForReplies(sent_requests);
      ASSERT_TRUE(replied);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reply ages
      const std::int64_t before_read = now_ns() + kClockStep;
      SntpPacket reply{};
      const SntpSocket::Datagram got = socket.Receive(
          std::chrono::steady_clock::now() + std::chrono::seconds(2), reply.data(), reply.size());
      const std::int64_t after_read = now_ns() + kClockStep;
      ASSERT_TRUE(got.arrived);
      EXPECT_EQ(got.length, kSntpPacketSize);
#ifdef _WIN32
      EXPECT_EQ(socket.SentStamp(std::chrono::milliseconds(100)), std::nullopt);
      if (!got.arrived_ns) break;
#else
      if (read_departure) {
        const std::optional<std::int64_t> sent = socket.SentStamp(std::chrono::milliseconds(100));
        ASSERT_TRUE(sent);
        EXPECT_GE(*sent, before_send);
        EXPECT_LE(*sent, after_send);
      }
      if (!got.arrived_ns) {
        // Linux turns its receive stamps on for the first socket on the
        // machine that asks for them from a work queue, a moment later: a
        // reply that came in before that has none. Another try.
        EXPECT_LT(attempt, kTries) << "no arrival stamp, every try";
        continue;
      }
#endif
      EXPECT_GE(*got.arrived_ns, *replied);
      EXPECT_LE(*got.arrived_ns, after_read);
      if (*got.arrived_ns <= before_read) break;
      EXPECT_LT(attempt, kTries) << "stamped " << (*got.arrived_ns - before_read)
                                 << " ns after the read began, every try";
    }
  }
}

TEST(SntpSocketTest, NamesAndDottedAddressesResolve) {
  EXPECT_EQ(ParseDottedIpv4("192.168.0.69"), 0xC0A80045u);
  EXPECT_EQ(ParseDottedIpv4("localhost"), std::nullopt);
  const Resolved local = ResolveIpv4("localhost", 3000);
  ASSERT_EQ(local.status, Resolved::Status::kFound) << local.detail;
  EXPECT_EQ(local.ipv4 >> 24, 127u);
  // Without a reachable name server (the private namespace) the look-up may
  // also run out of time; either way no address.
  const Resolved none = ResolveIpv4("no-such-host.invalid", 1000);
  EXPECT_NE(none.status, Resolved::Status::kFound);
  if (none.status == Resolved::Status::kNotFound) {
    EXPECT_FALSE(none.detail.empty());
  }
}

}  // namespace
}  // namespace timesync
