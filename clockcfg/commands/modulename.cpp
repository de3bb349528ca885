#include "modulename.h"

#include "configframe.h"
#include "gbk.h"

namespace clockcfg {

EncodedModuleName EncodeModuleName(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].unicode() <= 32) --end;

  const std::optional<QByteArray> bytes = EncodeGbk(QStringView(text).left(end));
  if (!bytes) return {{}, EncodedModuleName::Problem::kNotEncodable};
  if (static_cast<std::size_t>(bytes->size()) > kModuleNameSize)
    return {{}, EncodedModuleName::Problem::kTooLong};
  return {*bytes, EncodedModuleName::Problem::kNone};
}

}  // namespace clockcfg
