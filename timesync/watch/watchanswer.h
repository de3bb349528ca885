// One answer of a watched SNTP server, and the technician's words for it.
//
// A watch asks one or more servers for the time again and again without ever
// setting this computer's clock, to see how good a server is and how steady.
// Times are microseconds: `at_us` is this computer's clock (UTC since
// 1970-01-01 00:00) when the answer arrived or the wait for it ended; the
// offset is how far the server's clock is ahead of this computer's (positive:
// the server is ahead), the delay the round trip less the time the server held
// the request. Root delay and root dispersion are the server's own figures for
// its distance from its reference, read from the reply (NTP short format,
// 16.16 seconds) and kept in microseconds.
//
// Everything here but QueryOnce is pure.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "escapecontrols.h"
#include "sntppacket.h"

namespace timesync {

struct WatchServer {
  QString host;  // dotted IPv4 or a host name
  int port = 123;
  QString Label() const;  // "host:port"
  bool operator==(const WatchServer&) const = default;
};

// The server as typed on the command line, the same for --diagnose and
// --watch: "ADDRESS" or "ADDRESS:PORT", the address a dotted IPv4 address or
// a host name (letters, digits, ".", "-", "_"; at most 253 characters), the
// port 1..65535 (a missing one is `default_port`). Surrounding blanks are
// ignored. `error` says in the technician's words why the text is no server:
// empty, too long (not echoed), a control character (shown escaped), an IPv6
// address (the client asks over IPv4 only), a bad character or port.
struct ParsedServer {
  std::optional<WatchServer> server;
  QString error;
};
inline constexpr int kMaxServerAddressLength = 253;  // a DNS name's longest
ParsedServer ParseServerAddress(const QString& text, int default_port = 123);
// A port number "1".."65535", digits only; nullopt for anything else.
std::optional<int> ParsePort(const QString& text);
// Every --server given (none: the window's default 192.168.0.69), each
// without a port of its own on `port_text` (--port; a null string: not given,
// 123); repeats are kept once, in their order. The first error ends it.
struct ServerList {
  std::vector<WatchServer> servers;
  QString error;
};
ServerList ParseServerList(const QStringList& texts, const QString& port_text);

enum class AnswerKind : std::uint8_t {
  kUsable,    // passed every reply check
  kRefused,   // an answer to our request that the checks refuse (`fault`)
  kNoAnswer,  // nothing within the time-out, or the exchange failed (`error`)
};

struct WatchAnswer {
  AnswerKind kind = AnswerKind::kNoAnswer;
  ReplyFault fault = ReplyFault::kNone;
  std::uint8_t stratum = 0;
  std::uint8_t leap = 0;        // leap indicator 0..3
  std::int8_t precision = 0;    // the server's clock tick, log2 seconds
  std::uint32_t reference_id = 0;
  std::int64_t at_us = 0;
  std::int64_t offset_us = 0;   // also kept for a refused answer; never used in figures
  std::int64_t delay_us = 0;
  std::int64_t root_delay_us = 0;
  std::int64_t root_dispersion_us = 0;
  QString error;  // kNoAnswer: why the exchange failed; empty after a time-out

  bool Usable() const { return kind == AnswerKind::kUsable; }
};

// Offsets of the reply fields that only a watch reads (the rest: sntppacket.h).
namespace watch_offset {
inline constexpr std::size_t kRootDelay = 4;
inline constexpr std::size_t kRootDispersion = 8;
inline constexpr std::size_t kReferenceId = 12;
}  // namespace watch_offset
static_assert(watch_offset::kReferenceId + 4 <= sntp_offset::kOriginate);

// The answer that `reply` with the exchange's four times (nanoseconds since
// 1970 UTC) and the verdict of the reply checks make.
WatchAnswer AnswerFromReply(const SntpPacket& reply, const FineExchangeTimes& times,
                            ReplyFault fault);

// One exchange with `server` through the SNTP client, waiting at most
// `timeout_ms`; blocks its caller. Never sets the clock.
WatchAnswer QueryOnce(const WatchServer& server, int timeout_ms);

// ---- Texts ----
// "正常", "将插入", "将删除", "未同步".
QString LeapText(int leap);
// The reference as the server means it: four characters for stratum 0 and 1
// (a kiss code, a reference clock such as "GPS"), else an IPv4 address.
QString ReferenceText(int stratum, std::uint32_t reference_id);
// Why a refused answer was refused: "服务器未同步（闰秒指示3）", "层级16", ...
QString RefusalText(const WatchAnswer& answer);
// The outcome in a few words: "可用", "拒绝：<reason>", "无应答" or
// "无应答：<why>".
QString OutcomeText(const WatchAnswer& answer);
// Signed milliseconds with three decimals: "+5000.123", "-0.042".
QString SignedMilliseconds(std::int64_t us);
// Milliseconds with three decimals, no sign: "1.250".
QString Milliseconds(std::int64_t us);
// The server's tick, "2^-20秒".
QString PrecisionText(int precision);
// `text` as it is printed or shown: control and format characters written
// out (desktop::EscapeControls), so that nothing from the network or a file
// can move the cursor or the colours of a terminal, or break a table's line.
inline QString EscapedText(const QString& text) { return desktop::EscapeControls(text); }

}  // namespace timesync
