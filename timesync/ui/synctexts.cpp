/*
 * Builds the operator's texts and log lines from instants and calendar fields, and parses the
 * integers typed into entry fields. Log lines join two LogTimeText stamps and the deviation
 * through LogLine. The live clock uses LiveDateText and LiveTimeText. StrToInt wraps ParseInteger
 * and turns its refusal into ConversionError.
 */
#include "synctexts.h"

#include <array>
#include <limits>

namespace timesync {

QString TimeoutText() { return QStringLiteral("校时超时，请检查网络和服务器地址"); }

QString ErrorText(const QString& message) { return QStringLiteral("错误：") + message; }

QString IntervalRefusedText() {
  return QStringLiteral("校时间隔无效，请输入0到35791之间的分钟数");
}

QString SupportContactText() {
  return QStringLiteral("技术支持：请与本系统的安装维护人员联系");
}

QString LogTimeText(LocalInstant x) {
  const CalendarTime c = ToCalendar(x);
  // The hour is padded to two digits: 9 h 5 min 3 s 7 ms gives "09:05:03:007", while LiveTimeText
  // gives "9:05:03:007".
  return QString::asprintf("%02d:%02d:%02d:%03d", c.hour, c.minute, c.second,
                           c.millisecond);
}

namespace {
QString LogLine(const QString& head, LocalInstant t0, const QString& middle,
                LocalInstant r, std::int64_t deviation_ms) {
  return head + LogTimeText(t0) + middle + LogTimeText(r) + QStringLiteral("，误差") +
         QString::number(deviation_ms);
}
}  // namespace

QString NoSyncLine(LocalInstant t0, LocalInstant r, std::int64_t deviation_ms) {
  return LogLine(QStringLiteral("无需同步：本机时间"), t0, QStringLiteral("，服务器时间"),
                 r, deviation_ms);
}

QString SyncedLine(LocalInstant t0, LocalInstant r, std::int64_t deviation_ms) {
  return LogLine(QStringLiteral("同步成功：原时间"), t0, QStringLiteral("，变更后时间"),
                 r, deviation_ms);
}

QString WeekdayText(int day_of_week) {
  static const std::array<QString, 7> kNames = {
      QStringLiteral("星期日 "), QStringLiteral("星期一 "), QStringLiteral("星期二 "),
      QStringLiteral("星期三 "), QStringLiteral("星期四 "), QStringLiteral("星期五 "),
      QStringLiteral("星期六 ")};
  // Out-of-range days give an empty string. Day 1 maps to kNames[0].
  if (day_of_week < 1 || day_of_week > 7) return QString();
  return kNames[static_cast<std::size_t>(day_of_week - 1)];
}

QString LiveDateText(const CalendarTime& c) {
  // The year is padded to four digits, and the month and day to two each, so month 5, day 7 gives
  // "05-07".
  return QString::asprintf("%04d-%02d-%02d ", c.year, c.month, c.day) +
         WeekdayText(c.day_of_week);
}

QString LiveTimeText(const CalendarTime& c) {
  return QString::asprintf("%d:%02d:%02d:%03d", c.hour, c.minute, c.second,
                           c.millisecond);
}

// The sign comes before any hex prefix: "-$10" gives -16, while "$-10" is refused because "-" is
// not a digit.
std::optional<std::int32_t> ParseInteger(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < n && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // A text with no digits left, such as "", "-", "$" or "0x", is refused.
  if (i >= n) return std::nullopt;
  // The magnitude may reach 2^31 for the most negative value.
  const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} +
                             (negative ? 1 : 0);
  std::int64_t value = 0;
  for (; i < n; ++i) {
    const char16_t ch = text[i].unicode();
    int digit = -1;
    if (ch >= u'0' && ch <= u'9') digit = ch - u'0';
    else if (base == 16 && ch >= u'a' && ch <= u'f') digit = ch - u'a' + 10;
    else if (base == 16 && ch >= u'A' && ch <= u'F') digit = ch - u'A' + 10;
    // Any other character, a blank included, refuses the whole text.
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Checking after each digit keeps value below 2^35, so long texts cannot overflow the 64-bit
    // sum. "2147483648" is refused, and "-2147483648" gives the most negative 32-bit value.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The message is built as a QString and stored in the exception as UTF-8 through toStdString.
ConversionError::ConversionError(const QString& text)
    : std::runtime_error(
          (QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"))
              .toStdString()) {}

std::int32_t StrToInt(const QString& text) {
  const auto value = ParseInteger(text);
  // The exception carries the field's text as typed.
  if (!value) throw ConversionError(text);
  return *value;
}

}  // namespace timesync
