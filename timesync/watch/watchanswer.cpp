/*
 * Turns command-line server texts into WatchServer values, runs one SNTP exchange per call, builds
 * a WatchAnswer from the reply, and formats answers as the Chinese texts the watch shows.
 * ParseServerList passes each text to ParseServerAddress, which calls ParsePort for an explicit
 * port. QueryOnce hands a received reply, with its times and fault, to AnswerFromReply. LeapText,
 * ReferenceText and RefusalText feed OutcomeText and the table columns.
 */
#include "watchanswer.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "sntpclient.h"

namespace timesync {

namespace {

// Reads four bytes at `at` as a big-endian value, the reply's byte order; the offsets read here
// are 4, 8 and 12.
std::uint32_t ReadUint32(const SntpPacket& p, std::size_t at) {
  return static_cast<std::uint32_t>(p[at]) << 24 | static_cast<std::uint32_t>(p[at + 1]) << 16 |
         static_cast<std::uint32_t>(p[at + 2]) << 8 | static_cast<std::uint32_t>(p[at + 3]);
}

// NTP short format: 16.16 seconds, rounded to the microsecond.
std::int64_t ShortToMicroseconds(std::uint32_t value) {
  // Example: 0x00018000 is 98304, and 98304 × 1e6 / 65536 = 1500000 µs, that is 1.5 s.
  return static_cast<std::int64_t>(std::llround(static_cast<double>(value) * 1e6 / 65536.0));
}

}  // namespace

QString WatchServer::Label() const { return host + u':' + QString::number(port); }

namespace {

// What EscapedText writes out: nothing of it belongs in an address.
bool IsControl(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029 ||
         c.category() == QChar::Other_Format;
}

// A name's letters, digits, dots, hyphens (and underscores, which some
// internal names carry); the resolver takes nothing else.
bool IsNameCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
         u == u'.' || u == u'-' || u == u'_';
}

QString PortError(const QString& text) {
  return QStringLiteral("端口号“%1”无效，应为1到65535").arg(EscapedText(text));
}

}  // namespace

std::optional<int> ParsePort(const QString& text) {
  const QString t = text.trimmed();
  // Digits only: toInt would take "+5" and " 5".
  if (t.isEmpty() || t.size() > 5 ||
      !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
    return std::nullopt;
  // Five digits at most keep toInt far from overflow; leading zeros pass, so "00123" gives 123,
  // while "123456" and "0" are refused.
  const int port = t.toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

ParsedServer ParseServerAddress(const QString& text, int default_port) {
  // Control characters are checked before trimming, so a tab or newline at either end is refused
  // rather than silently dropped.
  if (std::any_of(text.begin(), text.end(), IsControl))
    return {std::nullopt, QStringLiteral("服务器地址“%1”含有控制字符").arg(EscapedText(text))};
  const QString t = text.trimmed();
  if (t.isEmpty()) return {std::nullopt, QStringLiteral("未填写服务器地址")};
  // The whole text may be up to 259 characters here; the host alone is held to 253 further down,
  // once the port is split off.
  if (t.size() > kMaxServerAddressLength + 6)  // a name of the longest, ":65535"
    return {std::nullopt, QStringLiteral("服务器地址过长（%1个字符，名称最多%2个）")
                              .arg(t.size())
                              .arg(kMaxServerAddressLength)};
  // IPv6 ("[2001:db8::1]:123", "fe80::1"): the client asks over IPv4 only.
  if (t.startsWith(u'[') || t.count(u':') > 1)
    return {std::nullopt, QStringLiteral("不支持IPv6地址“%1”：请填写IPv4地址或名称").arg(EscapedText(t))};
  QString host = t;
  int port = default_port;
  // At most one colon remains after the IPv6 check: "a.b:123" splits into host and port, "a.b:"
  // fails as an empty port, and ":123" fails as an empty address.
  if (const qsizetype colon = t.indexOf(u':'); colon >= 0) {
    host = t.left(colon);
    const std::optional<int> given = ParsePort(t.mid(colon + 1));
    if (!given) return {std::nullopt, PortError(t.mid(colon + 1))};
    port = *given;
  }
  if (host.isEmpty()) return {std::nullopt, QStringLiteral("未填写服务器地址")};
  if (host.size() > kMaxServerAddressLength)
    return {std::nullopt, QStringLiteral("服务器地址过长（%1个字符，名称最多%2个）")
                              .arg(host.size())
                              .arg(kMaxServerAddressLength)};
  if (!std::all_of(host.begin(), host.end(), IsNameCharacter))
    return {std::nullopt,
            QStringLiteral("服务器地址“%1”无效：只能含字母、数字、点（.）和连字符（-）").arg(EscapedText(host))};
  return {WatchServer{host, port}, {}};
}

ServerList ParseServerList(const QStringList& texts, const QString& port_text) {
  int default_port = 123;
  // A null port_text means --port was absent; an empty but non-null one fails ParsePort and ends
  // the list with the port error.
  if (!port_text.isNull()) {
    const std::optional<int> port = ParsePort(port_text);
    if (!port) return {{}, PortError(port_text)};
    default_port = *port;
  }
  ServerList list;
  for (const QString& text : texts.isEmpty() ? QStringList{QStringLiteral("192.168.0.69")} : texts) {
    const ParsedServer parsed = ParseServerAddress(text, default_port);
    if (!parsed.server) return {{}, parsed.error};
    // Duplicates compare host and port after parsing, so "a" and "a:123" under the default port
    // collapse into one, while names that differ only in case stay apart.
    if (std::find(list.servers.begin(), list.servers.end(), *parsed.server) == list.servers.end())
      list.servers.push_back(*parsed.server);
  }
  return list;
}

WatchAnswer AnswerFromReply(const SntpPacket& reply, const FineExchangeTimes& times,
                            ReplyFault fault) {
  WatchAnswer a;
  // Any fault but kNone makes the answer refused, yet every figure is still read so that the
  // refusal can be explained.
  a.kind = fault == ReplyFault::kNone ? AnswerKind::kUsable : AnswerKind::kRefused;
  a.fault = fault;
  // The leap indicator is the top two bits of the first byte; precision is a signed log2 exponent,
  // so a byte 0xEC reads as -20.
  a.leap = reply[sntp_offset::kFlags] >> 6;
  a.stratum = reply[sntp_offset::kStratum];
  a.precision = static_cast<std::int8_t>(reply[sntp_offset::kPrecision]);
  a.reference_id = ReadUint32(reply, watch_offset::kReferenceId);
  a.root_delay_us = ShortToMicroseconds(ReadUint32(reply, watch_offset::kRootDelay));
  a.root_dispersion_us = ShortToMicroseconds(ReadUint32(reply, watch_offset::kRootDispersion));
  const auto us = [](std::int64_t ns) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(ns) / 1000.0));
  };
  a.at_us = us(times.t4);
  a.offset_us = us(FineClockOffset(times));
  // Round trip less the server's hold time, in nanoseconds before rounding: t1 = 0, t2 = 10 ms, t3
  // = 11 ms and t4 = 20 ms give 20 − 1 = 19 ms, that is 19000 µs.
  a.delay_us = us((times.t4 - times.t1) - (times.t3 - times.t2));
  return a;
}

WatchAnswer QueryOnce(const WatchServer& server, int timeout_ms) {
  // A client of its own for each exchange: a fresh socket, and its result
  // fields tell an answer from a time-out.
  TSntpClient client;
  client.Host = server.host;
  client.Port = server.port;
  client.ReceiveTimeout = timeout_ms;
  WatchAnswer none;
  try {
    const LocalInstant got = client.QueryServerTime();
    // A parsed time or a recorded arrival means some reply came back, usable or not; otherwise
    // this was a time-out, a lookup time-out or an exception, and the answer stays kNoAnswer.
    if (got != kNoTime || client.ArrivalTime() != kNoTime)
      return AnswerFromReply(client.LastReply(), client.LastFineTimes(), client.LastFault());
    if (client.LookupTimedOut())
      none.error = QStringLiteral("%1毫秒内查不到服务器名称的地址").arg(timeout_ms);
  } catch (const std::exception& e) {
    none.error = QString::fromUtf8(e.what());
  }
  none.at_us = UtcNowMicroseconds();
  return none;
}

QString LeapText(int leap) {
  switch (leap) {
    case 0: return QStringLiteral("正常");
    case 1: return QStringLiteral("将插入");
    case 2: return QStringLiteral("将删除");
    default: return QStringLiteral("未同步");
  }
}

QString ReferenceText(int stratum, std::uint32_t id) {
  if (stratum <= 1) {
    QString chars;
    // Takes the bytes from the most significant down and stops at the first zero, so 0x41420000
    // yields "AB".
    for (int shift = 24; shift >= 0; shift -= 8) {
      const auto c = static_cast<unsigned char>(id >> shift);
      if (c == 0) break;  // the code is padded with zeros
      chars += QChar(c);  // Latin-1, escaped below when not printable
    }
    return EscapedText(chars);
  }
  return QStringLiteral("%1.%2.%3.%4")
      .arg(id >> 24)
      .arg((id >> 16) & 0xFF)
      .arg((id >> 8) & 0xFF)
      .arg(id & 0xFF);
}

QString RefusalText(const WatchAnswer& a) {
  switch (a.fault) {
    case ReplyFault::kLeapAlarm: return QStringLiteral("服务器未同步（闰秒指示3）");
    case ReplyFault::kBadStratum:
      // Stratum 0 is a kiss-of-death: the server's reason is the reference.
      if (a.stratum == 0 && a.reference_id != 0)
        return QStringLiteral("层级0（%1）").arg(ReferenceText(0, a.reference_id));
      return QStringLiteral("层级%1").arg(a.stratum);
    default: return QString::fromUtf8(ReplyFaultText(a.fault));
  }
}

QString OutcomeText(const WatchAnswer& a) {
  switch (a.kind) {
    case AnswerKind::kUsable: return QStringLiteral("可用");
    case AnswerKind::kRefused: return QStringLiteral("拒绝：") + RefusalText(a);
    case AnswerKind::kNoAnswer: break;
  }
  // kNoAnswer leaves the switch; an empty error means a plain time-out.
  if (a.error.isEmpty()) return QStringLiteral("无应答");
  return QStringLiteral("无应答：") + EscapedText(a.error);
}

QString Milliseconds(std::int64_t us) {
  // The sign is dropped here and added back by SignedMilliseconds: -42 µs gives "0.042" here and
  // "-0.042" there, and 1250 µs gives "1.250".
  const std::int64_t magnitude = us < 0 ? -us : us;
  return QStringLiteral("%1.%2").arg(magnitude / 1000).arg(magnitude % 1000, 3, 10, QChar(u'0'));
}

QString SignedMilliseconds(std::int64_t us) {
  return (us < 0 ? QStringLiteral("-") : QStringLiteral("+")) + Milliseconds(us);
}

QString PrecisionText(int precision) { return QStringLiteral("2^%1秒").arg(precision); }

}  // namespace timesync
