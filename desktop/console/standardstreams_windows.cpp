// The standard streams on Windows: a console is written through
// WriteConsoleW, a file or pipe through WriteFile (a pipe's text in the
// console's output code page); neither goes through the C runtime, whose
// text mode and code page would change the bytes.
#include <windows.h>

#include <algorithm>

#include "standardstreams.h"

namespace desktop {
namespace {

class WindowsStream : public StreamPort {
 public:
  explicit WindowsStream(DWORD which) : which_(which) {}

  // A stream only where GetFileType names one: a file, a pipe, or a
  // character device (a console, or NUL and the like).
  StreamKind Kind() const override {
    const HANDLE handle = Handle();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return StreamKind::kNone;
    switch (GetFileType(handle)) {
      case FILE_TYPE_DISK:
        return StreamKind::kBytes;
      case FILE_TYPE_PIPE:
        return StreamKind::kPipe;
      case FILE_TYPE_CHAR: {
        DWORD mode = 0;
        return GetConsoleMode(handle, &mode) ? StreamKind::kConsole : StreamKind::kBytes;
      }
      default:
        return StreamKind::kNone;
    }
  }

  // GetConsoleOutputCP is 0 without a console.
  QByteArray EncodeForPipe(QStringView text) const override {
    return EncodeInCodePage(text, GetConsoleOutputCP());
  }
  bool CrLfLines() const override { return true; }

  bool WriteUtf16(QStringView text) override {
    const HANDLE handle = Handle();
    // Older consoles refuse long writes: pieces, never splitting a pair of
    // surrogates.
    constexpr qsizetype kPiece = 8192;
    while (!text.isEmpty()) {
      qsizetype length = std::min(kPiece, text.size());
      if (length < text.size() && text[length - 1].isHighSurrogate()) --length;
      DWORD written = 0;
      if (!WriteConsoleW(handle, text.utf16(), static_cast<DWORD>(length), &written, nullptr) ||
          written == 0)
        return false;
      text = text.mid(written);
    }
    return true;
  }

  bool WriteBytes(QByteArrayView bytes) override {
    const HANDLE handle = Handle();
    while (!bytes.isEmpty()) {
      DWORD written = 0;
      const DWORD length = static_cast<DWORD>(std::min<qsizetype>(bytes.size(), 1 << 20));
      if (!WriteFile(handle, bytes.data(), length, &written, nullptr) || written == 0) return false;
      bytes = bytes.sliced(written);
    }
    return true;
  }

 private:
  HANDLE Handle() const { return GetStdHandle(which_); }
  DWORD which_;
};

}  // namespace

QByteArray EncodeInCodePage(QStringView text, unsigned code_page) {
  if (code_page == 0 || code_page == CP_UTF8 || text.isEmpty()) return text.toUtf8();
  const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
  const int length = static_cast<int>(text.size());
  // A character the code page lacks becomes its default ("?"), never a
  // look-alike ("©" as "c", a full-width quote as a quote): a script that
  // reads the pipe must not see a character that was not written. A few
  // code pages refuse that flag; they get Windows' own conversion.
  for (const DWORD flags : {DWORD{WC_NO_BEST_FIT_CHARS}, DWORD{0}}) {
    const int size = WideCharToMultiByte(code_page, flags, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) continue;
    QByteArray bytes(size, Qt::Uninitialized);
    if (WideCharToMultiByte(code_page, flags, wide, length, bytes.data(), size, nullptr, nullptr) == size)
      return bytes;
  }
  return text.toUtf8();  // a code page this Windows cannot write
}

StreamPort& StandardOutput() {
  static WindowsStream port(STD_OUTPUT_HANDLE);
  return port;
}

StreamPort& StandardError() {
  static WindowsStream port(STD_ERROR_HANDLE);
  return port;
}

}  // namespace desktop
