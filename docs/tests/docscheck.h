// Checks that keep the user guide and the manual pages in step with the two
// programs.
//
// A text a document quotes as the programs' own is written in 「」, on one
// line. It is found when every piece of it is part of one string literal of
// the programs' sources; the pieces are what is left between the parts that
// vary from run to run:
//   - "…" stands for any text (the programs' own "导出列表…" splits as well,
//     and its piece is still found);
//   - a run of ASCII digits is a number ("共检测设备3个");
//   - a text in “” inside the quote is a value the program quotes (a cell, a
//     column title, a path).
// Pieces of fewer than two characters are not looked for. A literal's
// placeholders (%1) stand for any text, the empty one included.
//
// A manual page rendered by groff for a terminal must show no blank between
// two Chinese characters (a source line broken between them becomes one),
// except where the page's source itself writes that blank on one line (a
// caption such as "退  出").
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace docs {

struct Quote {
  QString document;  // as named in messages, e.g. "docs/guide/guide.md"
  int line = 0;      // 1-based
  QString text;      // between 「 and 」
};

// The 「」 quotes of a document. A 「 without its 」 on the same line (or a
// 」 without its 「) is a fault, named in `faults` with document and line.
QList<Quote> QuotedTexts(const QString& document, const QString& text, QStringList* faults);

// A manual page's source with the escapes that do not show in its text
// removed (\: a place to break the line, \& and \c) and \- as "-", line
// for line, for QuotedTexts.
QString WithoutGroffEscapes(const QString& source);

// The string literals of a C++ source, adjacent literals joined as the
// compiler joins them ("ab" "cd" is "abcd"), escapes decoded; comments and
// character literals skipped.
QStringList StringLiterals(const QString& source);

// The pieces of a quote that must be found (see above).
QStringList QuotePieces(const QString& quote);

// One message per quote with a piece in no literal:
//   docs/guide/guide.md:57: 「…」: “修改失败” is in no text of the programs' sources
QStringList UnsourcedQuotes(const QList<Quote>& quotes, const QStringList& literals);

// One message per blank between two Chinese characters in `rendered` (the
// output of RenderManPage) that `source` does not write itself:
//   packaging/man/zh_CN/timesync.1, rendered line 23: “…的结果 设置时钟…”
QStringList ChineseBlanks(const QString& document, const QString& rendered, const QString& source);

// A manual page's source as `man` shows it on a UTF-8 terminal, without bold
// or underline: groff -Kutf-8 -man -Tutf8. `error` says why it could not be
// rendered (groff missing or failing).
struct Rendered {
  QString text;
  QString error;
};
Rendered RenderManPage(const QString& groff, const QString& path);

bool IsChinese(char32_t c);

}  // namespace docs
