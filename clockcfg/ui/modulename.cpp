/*
 * Turns a module name into GBK bytes for the configuration frame. Trailing code units up to 32
 * (spaces and control characters) are dropped, and names that cannot be encoded or are too long
 * are reported.
 */
#include "modulename.h"

#include <QStringEncoder>

#include "configframe.h"

namespace clockcfg {

EncodedModuleName EncodeModuleName(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].unicode() <= 32) --end;

  QStringEncoder gbk("GBK");
  const QByteArray bytes = gbk.encode(QStringView(text).left(end));
  if (!gbk.isValid() || gbk.hasError())
    return {{}, EncodedModuleName::Problem::kNotEncodable};
  if (static_cast<std::size_t>(bytes.size()) > kModuleNameSize)
    return {{}, EncodedModuleName::Problem::kTooLong};
  return {bytes, EncodedModuleName::Problem::kNone};
}

}  // namespace clockcfg
