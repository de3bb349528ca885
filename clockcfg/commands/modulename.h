// Turning the module name the operator typed into the bytes a module stores.
//
// Names travel as GBK bytes (a Chinese character takes two). Blanks and
// control characters (codes 0 to 32) at the end of the text are not sent;
// those at the start are. A module holds at most 64 name bytes, so a longer
// name is refused rather than cut (a cut could split a character and would
// silently change the name), and so is a name with a character that GBK
// cannot hold. Pure function: no widgets.
#pragma once

#include <QByteArray>
#include <QString>

namespace clockcfg {

struct EncodedModuleName {
  enum class Problem { kNone, kTooLong, kNotEncodable };
  QByteArray bytes;  // empty unless problem == kNone
  Problem problem = Problem::kNone;
};

EncodedModuleName EncodeModuleName(const QString& text);

}  // namespace clockcfg
