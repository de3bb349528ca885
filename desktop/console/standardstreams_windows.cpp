// The standard streams on Windows: a console is written through
// WriteConsoleW, a file or pipe through WriteFile; neither goes through the
// C runtime, whose text mode and code page would change the bytes.
#include <windows.h>

#include <algorithm>

#include "standardstreams.h"

namespace desktop {
namespace {

class WindowsStream : public StreamPort {
 public:
  explicit WindowsStream(DWORD which) : which_(which) {}

  StreamKind Kind() const override {
    const HANDLE handle = Handle();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return StreamKind::kNone;
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? StreamKind::kConsole : StreamKind::kBytes;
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

StreamPort& StandardOutput() {
  static WindowsStream port(STD_OUTPUT_HANDLE);
  return port;
}

StreamPort& StandardError() {
  static WindowsStream port(STD_ERROR_HANDLE);
  return port;
}

}  // namespace desktop
