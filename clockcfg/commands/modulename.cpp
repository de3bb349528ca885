/*
 * Encodes a typed module name as GBK after dropping trailing codes 0 to 32. When encoding fails,
 * it finds the first character GBK cannot hold so that ModuleNameProblemText can name it with its
 * code point.
 */
#include "modulename.h"

#include <QList>

#include "configframe.h"
#include "gbk.h"

namespace clockcfg {

EncodedModuleName EncodeModuleName(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].unicode() <= 32) --end;

  const QStringView name = QStringView(text).left(end);
  const std::optional<QByteArray> bytes = desktop::EncodeGbk(name);
  if (!bytes) {
    EncodedModuleName refused{.problem = EncodedModuleName::Problem::kNotEncodable};
    for (qsizetype i = 0; i < name.size(); ++i) {
      // A surrogate pair is tried as one character, so an emoji is reported whole as U+1F600
      // rather than as a lone half.
      const qsizetype n = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
      if (!desktop::EncodeGbk(name.mid(i, n))) {
        refused.unencodable = name.mid(i, n).toString();
        break;
      }
      // This skips the low surrogate already tried with its high half.
      i += n - 1;
    }
    return refused;
  }
  // The limit is in bytes: 33 Chinese characters make 66 bytes and are refused with size 66.
  if (static_cast<std::size_t>(bytes->size()) > kModuleNameSize)
    return {.problem = EncodedModuleName::Problem::kTooLong, .size = bytes->size()};
  return {.bytes = *bytes};
}

QString ModuleNameProblemText(const EncodedModuleName& name) {
  switch (name.problem) {
    case EncodedModuleName::Problem::kTooLong:
      return QStringLiteral("过长：有%1字节，最多%2字节（约%3个汉字）")
          .arg(name.size)
          .arg(kModuleNameSize)
          .arg(kModuleNameSize / 2);
    case EncodedModuleName::Problem::kNotEncodable: {
      const QList<uint> code = name.unencodable.toUcs4();
      return QStringLiteral("含有GBK编码无法表示的字符“%1”（U+%2）")
          .arg(name.unencodable,
               QString::number(code.isEmpty() ? 0u : code.front(), 16).toUpper().rightJustified(4, u'0'));
    }
    case EncodedModuleName::Problem::kNone:
      break;
  }
  return {};
}

}  // namespace clockcfg
