// Text laid out for a terminal: how many columns a text takes (a Chinese
// character takes two), padding to a column, and lines broken to a width.
// Used by the programs' --help and by the configurator's terminal commands,
// which keep to 80 columns.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace desktop {

inline constexpr int kTerminalColumns = 80;

// Columns `text` takes: two for an East Asian wide or full-width character,
// none for a combining mark or a zero-width character, one for any other
// (ambiguous ones such as “ ” … → included, as most terminals draw them).
int DisplayWidth(QStringView text);

// `text` with blanks after it up to `width` columns (none when wider).
QString PadToWidth(const QString& text, int width);

// `text` broken into lines of at most `width` columns, the first line
// starting with `first_indent`, the others with `indent`; a line feed in
// the text starts a new line. Lines break between two wide characters (but
// not before closing punctuation such as ，。） or after an opening one such
// as （“), after a full-width ，。； whatever follows, or at a blank between
// two narrow ones; a blank beside a Chinese character holds (so
// "与 --apply" stays together). After punctuation is preferred where that
// keeps at least half the line, so words stay whole. A run with no place to
// break is cut at the width.
QStringList WrapToWidth(const QString& text, int width, const QString& first_indent,
                        const QString& indent);

}  // namespace desktop
