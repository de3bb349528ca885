/*
 * Measures and lays out text in terminal columns, with CodePointWidth as the one per-code-point
 * rule that DisplayWidth, PadToWidth and WrapToWidth build on. WrapToWidth works on a vector of
 * code points and fills one output line per pass. It uses can_break_before to find the places
 * where a line may end, and piece to copy a span without its trailing blanks.
 */
#include "terminaltext.h"

#include <QChar>

#include <vector>

namespace desktop {
namespace {

// Example: 'A' gives 1, 中 (U+4E2D) falls in 0x4E00–0x9FFF and gives 2, and a combining acute
// accent (a non-spacing mark) gives 0.
int CodePointWidth(char32_t c) {
  if (c == 0x200B || c == 0x200D || c == 0xFEFF) return 0;
  const QChar::Category category = QChar::category(c);
  if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) return 0;
  const auto in = [c](char32_t from, char32_t to) { return c >= from && c <= to; };
  // East Asian Wide and Fullwidth (Unicode's EastAsianWidth W and F).
  if (in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) ||
      in(0x4E00, 0x9FFF) || in(0xA000, 0xA4CF) || in(0xA960, 0xA97F) || in(0xAC00, 0xD7A3) ||
      in(0xF900, 0xFAFF) || in(0xFE10, 0xFE19) || in(0xFE30, 0xFE6F) || in(0xFF00, 0xFF60) ||
      in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1F64F) || in(0x1F900, 0x1F9FF) || in(0x20000, 0x2FFFD) ||
      in(0x30000, 0x3FFFD))
    return 2;
  return 1;
}

bool Closing(char32_t c) {
  // The c <= 0xFFFF test keeps a code point above the BMP from being cut down by the cast to an
  // unrelated 16-bit character.
  return c <= 0xFFFF && QStringView(u"，。、；：！？）》」』”’…·—").contains(QChar(static_cast<char16_t>(c)));
}

bool Opening(char32_t c) {
  return c <= 0xFFFF && QStringView(u"（《「『“‘").contains(QChar(static_cast<char16_t>(c)));
}

}  // namespace

int DisplayWidth(QStringView text) {
  int width = 0;
  for (char32_t c : text.toUcs4()) width += CodePointWidth(c);
  return width;
}

QString PadToWidth(const QString& text, int width) {
  return text + QString(std::max(0, width - DisplayWidth(text)), u' ');
}

QStringList WrapToWidth(const QString& text, int width, const QString& first_indent,
                        const QString& indent) {
  const QList<uint> ucs4 = text.toUcs4();
  const std::vector<char32_t> c(ucs4.begin(), ucs4.end());
  const std::size_t n = c.size();
  const auto wide = [&](std::size_t i) { return CodePointWidth(c[i]) == 2; };
  // A line may end before c[i].
  const auto can_break_before = [&](std::size_t i) {
    if (i == 0 || i >= n || c[i] == U' ') return false;
    // After a blank, a line may end only when the blank stands between two narrow characters: in
    // "与 --apply" the character before the blank is wide, so no break is allowed there.
    if (c[i - 1] == U' ') return i >= 2 && c[i - 2] != U' ' && !wide(i - 2) && !wide(i);
    if (Closing(c[i])) return false;
    if (Closing(c[i - 1]) && wide(i - 1)) return true;  // after ，。； whatever follows
    return wide(i - 1) && wide(i) && !Opening(c[i - 1]);
  };
  const auto piece = [&](std::size_t from, std::size_t to) {
    QString s;
    for (std::size_t k = from; k < to; ++k) s += QString::fromUcs4(&c[k], 1);
    while (s.endsWith(u' ')) s.chop(1);
    return s;
  };

  QStringList lines;
  QString lead = first_indent;
  std::size_t start = 0;
  do {
    // At least one column, so a lead as wide as the whole width still leaves some room on each
    // line.
    const int room = std::max(1, width - DisplayWidth(lead));
    int used = 0;
    std::size_t i = start;
    // The last place to break, and the last after punctuation, preferred
    // when it keeps at least half the line: words stay whole.
    std::size_t last_break = 0, last_punctuation = 0;
    while (i < n && c[i] != U'\n' && used + CodePointWidth(c[i]) <= room) {
      used += CodePointWidth(c[i]);
      ++i;
      if (!can_break_before(i)) continue;
      last_break = i;
      // Example: with room 20, a break after ， at used 8 is not kept as the preferred one, but one
      // at used 10 is.
      if (Closing(c[i - 1]) && 2 * used >= room) last_punctuation = i;
    }
    if (last_punctuation > start && i < n && c[i] != U'\n') last_break = last_punctuation;
    std::size_t end = i, next = i;
    if (i < n && c[i] == U'\n') {
      next = i + 1;  // blanks after a line feed are the text's own indent
    } else {
      // A cut happens only when text remains on this line. With no break point found, the line is
      // cut where it filled, or after one character when even that did not fit, so each pass
      // advances.
      if (i < n && last_break > start) {
        end = next = last_break;
      } else if (i == start && i < n) {
        end = next = i + 1;  // one character wider than the room
      }
      while (next < n && c[next] == U' ') ++next;
    }
    lines << lead + piece(start, end);
    start = next;
    lead = indent;
  } while (start < n);
  return lines;
}

}  // namespace desktop
