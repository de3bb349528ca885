/*
 * Makes text printable without side effects. Each function steps through the text one code point
 * at a time. WrittenOut decides which code points are escaped and AppendEscape writes their
 * hexadecimal form. EscapeControls calls HasControls first so that text needing nothing comes back
 * as a plain copy.
 */
#include "escapecontrols.h"

#include <QChar>

namespace desktop {
namespace {

// C0 controls, DEL and the C1 range, the two separators, any surrogate unit and every format
// character are escaped.
bool WrittenOut(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 ||
         (c >= 0xD800 && c <= 0xDFFF) || QChar::category(c) == QChar::Other_Format;
}

// The code point at `at`, and how many UTF-16 units it takes (a lone
// surrogate is a code point of its own here).
char32_t CodePointAt(QStringView text, qsizetype at, qsizetype& units) {
  // Only a proper high–low pair joins; a lone surrogate comes back as its own unit, which
  // WrittenOut then catches.
  const QChar c = text[at];
  if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
    units = 2;
    return QChar::surrogateToUcs4(c, text[at + 1]);
  }
  units = 1;
  return c.unicode();
}

void AppendEscape(QString& out, char32_t c) {
  const auto hex = [c](int digits) {
    return QStringLiteral("%1").arg(static_cast<uint>(c), digits, 16, QChar(u'0')).toUpper();
  };
  if (c <= 0xFF)
    out += QStringLiteral("\\x") + hex(2);
  else if (c <= 0xFFFF)
    out += QStringLiteral("\\u") + hex(4);
  else
    out += QStringLiteral("\\U") + hex(8);
}

}  // namespace

QString EscapeControls(QStringView text) {
  if (!HasControls(text)) return text.toString();
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size();) {
    qsizetype units = 0;
    const char32_t c = CodePointAt(text, i, units);
    if (WrittenOut(c))
      AppendEscape(out, c);
    else
      out += text.sliced(i, units);
    // The step is one or two units, so a pair is never split between an escape and a copy.
    i += units;
  }
  return out;
}

bool HasControls(QStringView text) {
  for (qsizetype i = 0; i < text.size();) {
    qsizetype units = 0;
    if (WrittenOut(CodePointAt(text, i, units))) return true;
    i += units;
  }
  return false;
}

}  // namespace desktop
