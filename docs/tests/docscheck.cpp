/*
 * Helpers for the documentation tests: they take the string literals out of C++ sources, take the
 * 「」 quotes out of documents, and find the blanks groff leaves between Chinese characters. Quotes
 * go from QuotedTexts (fed through WithoutGroffEscapes for manual pages) through QuotePieces into
 * UnsourcedQuotes, which matches each piece against the output of StringLiterals. RenderManPage
 * produces the text that ChineseBlanks checks against the page's source. Faults are gathered as
 * message strings.
 */
#include "docscheck.h"

#include <QProcess>
#include <QRegularExpression>

namespace docs {
namespace {

bool IsIdentifier(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The prefixes a string literal may carry: u8"", u"", U"", L"", R"()" and
// their raw forms.
bool IsLiteralPrefix(QStringView token) {
  static const QStringList kPrefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
  // An empty token counts as a prefix too, so a plain "…" with nothing before it starts a literal.
  return token.isEmpty() || kPrefixes.contains(token.toString());
}

// The escape at source[i] (just after the backslash), decoded; `i` moves
// past it.
QString DecodeEscape(const QString& source, qsizetype& i) {
  const QChar c = source[i++];
  switch (c.unicode()) {
    case 'n': return QStringLiteral("\n");
    case 't': return QStringLiteral("\t");
    case 'r': return QStringLiteral("\r");
    case '0': return QString(QChar(0));
    case 'x': {
      qsizetype end = i;
      while (end < source.size() && end - i < 2 && isxdigit(source[end].toLatin1())) ++end;
      const QString hex = source.mid(i, end - i);
      i = end;
      return QString(QChar(hex.toUShort(nullptr, 16)));
    }
    default: return QString(c);  // \" \\ \' and anything else as itself
  }
}

// Up to 10 characters each side of line[from, to), without the line's
// indentation.
QString Context(const QString& line, qsizetype from, qsizetype to) {
  constexpr qsizetype kAround = 10;
  qsizetype text_start = 0;
  while (text_start < line.size() && line[text_start] == u' ') ++text_start;
  // Example: in a line indented by 2 with a blank at 30, start is 20 and end is 41, and … is added
  // on each side that was clipped.
  const qsizetype start = std::max(text_start, from - kAround);
  const qsizetype end = std::min(line.size(), to + kAround);
  return (start > text_start ? QStringLiteral("…") : QString()) + line.mid(start, end - start) +
         (end < line.size() ? QStringLiteral("…") : QString());
}

}  // namespace

bool IsChinese(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF)      // radicals, CJK punctuation, kana, ideographs
         || (c >= 0xF900 && c <= 0xFAFF)   // compatibility ideographs
         || (c >= 0xFE30 && c <= 0xFE4F)   // compatibility forms
         || (c >= 0xFF00 && c <= 0xFFEF)   // full-width forms: ，：（）
         || (c >= 0x20000 && c <= 0x3FFFF);
}

QList<Quote> QuotedTexts(const QString& document, const QString& text, QStringList* faults) {
  QList<Quote> quotes;
  const QStringList lines = text.split(u'\n');
  for (int n = 0; n < lines.size(); ++n) {
    const QString& line = lines[n];
    qsizetype at = 0;
    while (true) {
      // Each pass looks at whichever bracket comes first from at, so a quote never spans lines.
      const qsizetype open = line.indexOf(u'「', at);
      const qsizetype stray = line.indexOf(u'」', at);
      if (stray >= 0 && (open < 0 || stray < open)) {
        faults->append(QStringLiteral("%1:%2: 」 without 「").arg(document).arg(n + 1));
        at = stray + 1;
        continue;
      }
      if (open < 0) break;
      const qsizetype close = line.indexOf(u'」', open + 1);
      const qsizetype nested = line.indexOf(u'「', open + 1);
      // Example: in "「a「b」" the first 「 meets a second one before any 」, so it is reported and the
      // scan resumes after it, where "「b」" is still taken as a quote.
      if (close < 0 || (nested >= 0 && nested < close)) {
        faults->append(QStringLiteral("%1:%2: 「 without 」 on its line").arg(document).arg(n + 1));
        at = open + 1;
        continue;
      }
      quotes.append({document, n + 1, line.mid(open + 1, close - open - 1)});
      at = close + 1;
    }
  }
  return quotes;
}

QString WithoutGroffEscapes(const QString& source) {
  QString text = source;
  text.remove(QStringLiteral("\\:")).remove(QStringLiteral("\\&")).remove(QStringLiteral("\\c"));
  return text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

QStringList StringLiterals(const QString& source) {
  QStringList literals;
  qsizetype last_end = -1;  // just after the latest literal
  qsizetype i = 0;
  const qsizetype n = source.size();
  while (i < n) {
    const QChar c = source[i];
    if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
      // The newline that ends a line comment is left for the next pass; a comment with no newline
      // after it ends the scan.
      i = source.indexOf(u'\n', i);
      if (i < 0) break;
      continue;
    }
    if (c == u'/' && i + 1 < n && source[i + 1] == u'*') {
      i = source.indexOf(QStringLiteral("*/"), i + 2);
      if (i < 0) break;
      i += 2;
      continue;
    }
    if (c == u'\'') {
      // A digit separator (1'000) or a character literal ('"', '\'').
      if (i > 0 && source[i - 1].isLetterOrNumber() && !IsLiteralPrefix(QStringView(source).mid(i - 1, 1))) {
        ++i;
        continue;
      }
      ++i;
      while (i < n && source[i] != u'\'' && source[i] != u'\n') i += source[i] == u'\\' ? 2 : 1;
      ++i;
      continue;
    }
    if (c != u'"') {
      ++i;
      continue;
    }
    qsizetype token_start = i;
    while (token_start > 0 && IsIdentifier(source[token_start - 1])) --token_start;
    const QStringView prefix = QStringView(source).mid(token_start, i - token_start);
    if (!IsLiteralPrefix(prefix)) {  // not a literal's prefix: an identifier ends here
      token_start = i;
    }
    QString text;
    if (prefix.endsWith(u'R')) {  // R"delim( ... )delim"
      const qsizetype paren = source.indexOf(u'(', i);
      // Example: for R"x(a)x" the delimiter is x, the end mark is )x", and the text is a, taken
      // without decoding escapes.
      const QString end_mark = u')' + source.mid(i + 1, paren - i - 1) + u'"';
      const qsizetype end = source.indexOf(end_mark, paren);
      if (paren < 0 || end < 0) break;
      text = source.mid(paren + 1, end - paren - 1);
      i = end + end_mark.size();
    } else {
      ++i;
      while (i < n && source[i] != u'"' && source[i] != u'\n') {
        if (source[i] == u'\\' && i + 1 < n) {
          ++i;
          text += DecodeEscape(source, i);
        } else {
          text += source[i++];
        }
      }
      ++i;
    }
    const bool adjacent =
        last_end >= 0 && QStringView(source).mid(last_end, token_start - last_end).trimmed().isEmpty();
    if (adjacent && !literals.isEmpty())
      literals.last() += text;
    else
      literals.append(text);
    last_end = i;
  }
  return literals;
}

QStringList QuotePieces(const QString& quote) {
  // Example: "检索完成，共检测设备3个。" splits at the 3 into "检索完成，共检测设备" and "个。"; a one-character piece,
  // such as the 行 in "第3行“IP地址”列", is dropped.
  static const QRegularExpression kVarying(QStringLiteral("…|[0-9]+|“[^“”]*”"));
  QStringList pieces;
  for (const QString& piece : quote.split(kVarying))
    if (piece.size() >= 2) pieces << piece;
  return pieces;
}

QStringList UnsourcedQuotes(const QList<Quote>& quotes, const QStringList& raw_literals) {
  // Each literal also without its placeholders (%1), which an argument may
  // fill with nothing: "未找到%4个%5，警告" holds "个，警告".
  static const QRegularExpression kPlaceholder(QStringLiteral("%[0-9]"));
  QStringList literals = raw_literals;
  for (const QString& literal : raw_literals)
    if (literal.contains(kPlaceholder)) literals << QString(literal).remove(kPlaceholder);
  QStringList messages;
  for (const Quote& q : quotes) {
    QStringList missing;
    for (const QString& piece : QuotePieces(q.text)) {
      // Each piece needs just one literal that contains it; different pieces of one quote may be
      // found in different literals.
      const bool found = std::any_of(literals.begin(), literals.end(),
                                     [&](const QString& literal) { return literal.contains(piece); });
      if (!found) missing << QStringLiteral("“%1”").arg(piece);
    }
    if (!missing.isEmpty())
      messages << QStringLiteral("%1:%2: 「%3」: %4 in no text of the programs' sources")
                      .arg(q.document)
                      .arg(q.line)
                      .arg(q.text, missing.join(QStringLiteral(", ")) +
                                       (missing.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")));
  }
  return messages;
}

QStringList ChineseBlanks(const QString& document, const QString& rendered, const QString& source) {
  static const QRegularExpression kBlank(QStringLiteral("[ \\t]+"));
  // Blanks the source writes between two Chinese characters on one line.
  QStringList written;
  for (const QString& line : source.split(u'\n')) {
    const QList<uint> chars = line.toUcs4();
    // Collects each span made of a Chinese character, a run of blanks or tabs, and another Chinese
    // character, with the blanks exactly as written, such as "退  出".
    for (qsizetype k = 0; k < chars.size(); ++k) {
      if (!IsChinese(chars[k])) continue;
      qsizetype j = k + 1;
      while (j < chars.size() && (chars[j] == u' ' || chars[j] == u'\t')) ++j;
      if (j > k + 1 && j < chars.size() && IsChinese(chars[j]))
        written << QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data() + k), j - k + 1);
    }
  }
  QStringList messages;
  const QStringList lines = rendered.split(u'\n');
  for (int n = 0; n < lines.size(); ++n) {
    const QString& line = lines[n];
    auto match = kBlank.globalMatch(line);
    while (match.hasNext()) {
      const QRegularExpressionMatch m = match.next();
      const qsizetype before = m.capturedStart();
      const qsizetype after = m.capturedEnd();
      // A run at either end of the line has no character on one side, so it cannot lie between two
      // Chinese characters.
      if (before == 0 || after >= line.size()) continue;
      // The characters beside the blank (a surrogate pair counts as one).
      const QString left = line[before - 1].isLowSurrogate() && before >= 2 ? line.mid(before - 2, 2)
                                                                             : line.mid(before - 1, 1);
      const QString right = line[after].isHighSurrogate() ? line.mid(after, 2) : line.mid(after, 1);
      if (!IsChinese(left.toUcs4().value(0)) || !IsChinese(right.toUcs4().value(0))) continue;
      // The blank is excused when the same two characters with the same blanks appear anywhere in
      // the source, not only at this place.
      if (written.contains(left + m.captured() + right)) continue;
      messages << QStringLiteral("%1, rendered line %2: “%3”")
                      .arg(document)
                      .arg(n + 1)
                      .arg(Context(line, before, after));
    }
  }
  return messages;
}

Rendered RenderManPage(const QString& groff, const QString& path) {
  QProcess process;
  // -K: the source's encoding for preconv; -P-cbou: plain characters, no
  // bold or underline by overstriking or escape sequences.
  process.start(groff, {QStringLiteral("-Kutf-8"), QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                        QStringLiteral("-P-cbou"), path});
  // A run that does not start, or does not finish within 60 seconds, is reported with Qt's error
  // string.
  if (!process.waitForFinished(60000))
    return {{}, QStringLiteral("%1 did not run: %2").arg(groff, process.errorString())};
  const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {{}, QStringLiteral("%1 failed on %2: %3").arg(groff, path, errors)};
  // Any text groff writes to standard error is returned as the error even when groff succeeds, so
  // a caller that requires an empty error also rejects warnings.
  return {QString::fromUtf8(process.readAllStandardOutput()), errors.isEmpty() ? QString() : errors};
}

}  // namespace docs
