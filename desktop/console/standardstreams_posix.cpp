// The standard streams on Linux: bytes through the C library's stdout and
// stderr, flushed at once so the two keep their order.
#include <cstdio>

#include "standardstreams.h"

namespace desktop {
namespace {

class PosixStream : public StreamPort {
 public:
  explicit PosixStream(std::FILE* file) : file_(file) {}
  StreamKind Kind() const override { return StreamKind::kBytes; }
  bool CrLfLines() const override { return false; }
  bool WriteUtf16(QStringView text) override { return WriteBytes(text.toUtf8()); }
  bool WriteBytes(QByteArrayView bytes) override {
    const auto size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.data(), 1, size, file_) == size && std::fflush(file_) == 0;
  }

 private:
  std::FILE* file_;
};

}  // namespace

StreamPort& StandardOutput() {
  static PosixStream port(stdout);
  return port;
}

StreamPort& StandardError() {
  static PosixStream port(stderr);
  return port;
}

}  // namespace desktop
