#include <QStringDecoder>
#include <QStringEncoder>

#include "gbk.h"

namespace desktop {

QString DecodeGbk(QByteArrayView bytes) {
  // Reset per text and never flushed: a lone lead byte at the end stays
  // pending in the decoder and is dropped.
  thread_local QStringDecoder gbk("GBK");
  gbk.resetState();
  return gbk.decode(bytes);
}

std::optional<QString> DecodeGbkText(QByteArrayView bytes) {
  QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
  QString text = gbk.decode(bytes);
  if (!gbk.isValid() || gbk.hasError()) return std::nullopt;
  return text;
}

std::optional<QByteArray> EncodeGbk(QStringView text) {
  QStringEncoder gbk("GBK");
  QByteArray bytes = gbk.encode(text);
  if (!gbk.isValid() || gbk.hasError()) return std::nullopt;
  return bytes;
}

}  // namespace desktop
