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
  qsizetype size = 0;   // kTooLong: the name's GBK bytes
  QString unencodable;  // kNotEncodable: the first character GBK cannot hold
};

EncodedModuleName EncodeModuleName(const QString& text);

// What is wrong with a refused name, to follow the word for it: "过长：有70
// 字节，最多64字节（约32个汉字）", "含有GBK编码无法表示的字符“😀”（U+1F600）".
// Empty for a name without problem.
QString ModuleNameProblemText(const EncodedModuleName& name);

}  // namespace clockcfg
