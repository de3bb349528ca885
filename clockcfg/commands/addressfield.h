// Reading an address the operator typed: "192.168.0.200" -> {192, 168, 0, 200}.
//
// The text is cut into parts at "." and at blanks and control characters
// (codes 1 to 32); a part that starts with a double quote runs to its closing
// quote (a doubled quote inside stands for one). Exactly four parts must come
// out, each an integer by the rule below with a value from 0 to 255. The first
// written number becomes the first byte of the result, the order in which the
// module frame stores an address.
//
// Integer rule: an optional "+" or "-", then decimal digits, or "$", "x", "X",
// "0x" or "0X" followed by hexadecimal digits (either case), nothing after
// them, and a value that fits a signed 32-bit integer. A character of code 0
// ends the text, as it ends a C string.
//
// Pure functions: no widgets, no sockets.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

#include "configframe.h"

namespace clockcfg {

// The address in `text`, or nothing when any part of the rule fails. Every
// kind of failure is the same failure: the caller has one message per field.
std::optional<Ipv4Address> ParseAddressField(QStringView text);

// The two steps, exposed for callers that want to explain a failure.
QStringList CutAddressParts(QStringView text);
std::optional<std::int32_t> ParseSignedInteger(QStringView part);

}  // namespace clockcfg
