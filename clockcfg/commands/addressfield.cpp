/*
 * Reads a typed address in two passes: CutAddressParts splits the text into raw parts, and
 * ParseSignedInteger reads each part as a signed 32-bit integer. ParseAddressField then needs
 * exactly four parts, each from 0 to 255, and stores them in written order.
 */
#include "addressfield.h"

#include <limits>

namespace clockcfg {
namespace {

// CutAddressParts cuts the text at code 0 before any call, so only codes 1 to 32 reach this test.
bool IsBlankOrControl(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

int DigitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  int v = -1;
  if (u >= u'0' && u <= u'9') v = u - u'0';
  else if (u >= u'a' && u <= u'f') v = u - u'a' + 10;
  else if (u >= u'A' && u <= u'F') v = u - u'A' + 10;
  // A letter past the base is refused, so "a" gives -1 in base 10.
  return v < base ? v : -1;
}

}  // namespace

QStringList CutAddressParts(QStringView text) {
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text = text.left(nul);
  const qsizetype n = text.size();
  qsizetype p = 0;
  auto skip_blanks = [&] {
    while (p < n && IsBlankOrControl(text[p])) ++p;
  };

  QStringList parts;
  skip_blanks();
  while (p < n) {
    QString part;
    // Dots and blanks inside quotes stay in the part, and an unclosed quote runs to the end of the
    // text.
    if (text[p] == u'"') {
      ++p;
      while (p < n) {
        if (text[p] == u'"') {
          if (p + 1 < n && text[p + 1] == u'"') {
            part += u'"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        part += text[p++];
      }
    } else {
      // A dot right after another dot ends this scan at once, so "1..2" yields 1, an empty part
      // and 2.
      const qsizetype start = p;
      while (p < n && !IsBlankOrControl(text[p]) && text[p] != u'.') ++p;
      part = text.mid(start, p - start).toString();
    }
    parts.append(part);
    skip_blanks();
    if (p < n && text[p] == u'.') {
      // A dot that ends the text still opens one (empty) part.
      if (p + 1 == n) parts.append(QString());
      ++p;
      skip_blanks();
    }
  }
  return parts;
}

std::optional<std::int32_t> ParseSignedInteger(QStringView s) {
  const qsizetype n = s.size();
  qsizetype i = 0;
  bool negative = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Empty text, or a sign or hex prefix with no digits after it ("-", "0x"), is refused.
  if (i == n) return std::nullopt;

  // One past the largest magnitude, so long digit strings cannot overflow.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
  std::int64_t magnitude = 0;
  for (; i < n; ++i) {
    const int d = DigitValue(s[i], base);
    if (d < 0) return std::nullopt;
    magnitude = magnitude * base + d;
    // Clamping keeps -2147483648 reachable: its magnitude 2147483648 stays under kLimit and
    // negates to the minimum, while "2147483648" alone fails the range check.
    if (magnitude > kLimit) magnitude = kLimit;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<Ipv4Address> ParseAddressField(QStringView text) {
  const QStringList parts = CutAddressParts(text);
  if (parts.size() != 4) return std::nullopt;
  Ipv4Address address{};
  for (int k = 0; k < 4; ++k) {
    const std::optional<std::int32_t> value = ParseSignedInteger(parts[k]);
    // "-0" parses as 0 and is accepted, and "$ff" gives 255.
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    address[k] = static_cast<std::uint8_t>(*value);
  }
  return address;
}

}  // namespace clockcfg
