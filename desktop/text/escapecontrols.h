// Text from the network, a file or the command line as the programs print
// it: on a terminal, in a table cell, in a CSV file or a message box.
//
// Written out, so that nothing read can move a terminal's cursor, change its
// colours, start a line of its own or turn the order of what follows:
//   - control characters (codes 0 to 31, 127 and 128 to 159) as \xNN (ESC as
//     \x1B, a line feed as \x0A);
//   - the line and paragraph separators U+2028 and U+2029, a lone surrogate
//     and every format character (the bidirectional overrides and isolates
//     such as U+202E, zero-width characters, the byte-order mark U+FEFF, the
//     soft hyphen) as \uNNNN, or \UNNNNNNNN above U+FFFF;
//   - hexadecimal digits in upper case.
// Everything else stays as it is, the backslash included: a Windows path
// reads as one, and escaping is idempotent (what was written out once is
// left alone the second time), so a text escaped where it is made can pass
// a terminal's own escaping again unchanged.
//
// Pure functions, Qt Core only.
#pragma once

#include <QString>
#include <QStringView>

namespace desktop {

QString EscapeControls(QStringView text);

// True when `text` holds a character that EscapeControls writes out (a
// control, separator or format character, or a lone surrogate).
bool HasControls(QStringView text);

}  // namespace desktop
