/*
 * Converts between Qt strings and GBK bytes with the Windows code page 936 conversion calls. Each
 * conversion calls the API twice: first with no buffer to learn the output length, then to fill a
 * buffer of that length. DecodeGbk first trims a trailing lead byte that has no partner.
 * DecodeGbkText refuses any invalid byte, and EncodeGbk refuses any character that has no GBK
 * form.
 */
#include <windows.h>

#include "gbk.h"

namespace desktop {

namespace {
constexpr UINT kGbk = 936;

// GBK lead bytes; each takes the next byte as its partner.
bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
}  // namespace

QString DecodeGbk(QByteArrayView bytes) {
  // end is one past the last complete character: for "AB\xB2", 'A' and 'B' set it to 2, and the
  // lone lead byte \xB2 at the end stops the scan, so only "AB" is converted.
  qsizetype end = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(bytes[i]))) {
      if (i + 1 == bytes.size()) break;  // partner cut off: dropped
      ++i;
    }
    end = i + 1;
  }
  if (end == 0) return QString();
  const int length = static_cast<int>(end);
  const int n = MultiByteToWideChar(kGbk, 0, bytes.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(kGbk, 0, bytes.data(), length, wide.data(), n);
  return QString::fromStdWString(wide);
}

std::optional<QString> DecodeGbkText(QByteArrayView bytes) {
  if (bytes.isEmpty()) return QString();
  const int length = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), n);
  return QString::fromStdWString(wide);
}

std::optional<QByteArray> EncodeGbk(QStringView text) {
  if (text.isEmpty()) return QByteArray();
  const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
  const int length = static_cast<int>(text.size());
  BOOL lossy = FALSE;
  const int n =
      WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, &lossy);
  // lossy is set when a character had to take the code page's default character; with best-fit
  // mapping off, such a text gives nullopt instead of altered bytes.
  if (n <= 0 || lossy) return std::nullopt;
  QByteArray bytes(n, '\0');
  WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace desktop
