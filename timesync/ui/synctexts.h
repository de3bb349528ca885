// The texts of the time-sync client: log lines, live-clock captions, message
// texts, and the conversion of an entry field's text to a signed 32-bit integer.
//
// Everything here is a pure function of its arguments (no clock, no widgets).
// Times come as LocalInstant (days since 1899-12-30, local wall clock) or as
// its CalendarTime breakdown; the time separator is always ":". Deviations are
// whole milliseconds and never negative.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "localinstant.h"

namespace timesync {

// The operator's message texts.
QString TimeoutText();                          // no usable answer came
QString ErrorText(const QString& message);      // "错误：" + message
QString IntervalRefusedText();                  // interval the timer cannot hold
QString SupportContactText();                   // the window's contact line

// "hh:mm:ss:zzz" of an instant (rounded to the millisecond).
QString LogTimeText(LocalInstant x);
// "无需同步：本机时间<t0>，服务器时间<r>，误差<deviation>"
QString NoSyncLine(LocalInstant t0, LocalInstant r, std::int64_t deviation_ms);
// "同步成功：原时间<t0>，变更后时间<r>，误差<deviation>"
QString SyncedLine(LocalInstant t0, LocalInstant r, std::int64_t deviation_ms);

// Weekday name with its trailing blank; day_of_week 1 = Sunday .. 7 = Saturday.
QString WeekdayText(int day_of_week);
// Live clock: "yyyy-mm-dd " + weekday name (ending in a blank), and "h:nn:ss:zzz".
QString LiveDateText(const CalendarTime& c);
QString LiveTimeText(const CalendarTime& c);

// The integer forms an entry field accepts: an optional "+" or "-", then
// decimal digits, or "$", "x", "X", "0x", "0X" followed by hexadecimal digits,
// nothing else (no blanks), and a value within the signed 32-bit range.
std::optional<std::int32_t> ParseInteger(const QString& text);

// Thrown when an entry field does not hold an integer. The message is
// "'<text>' is not a valid integer value" (UTF-8); the window's error report
// adds the full stop.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const QString& text);
};

// ParseInteger, or ConversionError.
std::int32_t StrToInt(const QString& text);

}  // namespace timesync
