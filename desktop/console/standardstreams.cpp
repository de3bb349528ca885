#include "standardstreams.h"

namespace desktop {

bool WriteText(StreamPort& port, QStringView text) {
  switch (port.Kind()) {
    case StreamKind::kNone:
      return true;
    case StreamKind::kConsole:
      return port.WriteUtf16(text);
    case StreamKind::kBytes:
      break;
  }
  QByteArray bytes = text.toUtf8();
  if (port.CrLfLines()) {
    // A line already ended by CRLF keeps it.
    bytes.replace("\r\n", "\n");
    bytes.replace("\n", "\r\n");
  }
  return port.WriteBytes(bytes);
}

bool WriteDocument(StreamPort& port, QByteArrayView utf8) {
  switch (port.Kind()) {
    case StreamKind::kNone:
      return true;
    case StreamKind::kBytes:
      return port.WriteBytes(utf8);
    case StreamKind::kConsole:
      break;
  }
  if (utf8.startsWith("\xEF\xBB\xBF")) utf8 = utf8.sliced(3);
  return port.WriteUtf16(QString::fromUtf8(utf8));
}

StreamDevice::StreamDevice(StreamPort& port) : port_(port) {
  open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 StreamDevice::writeData(const char* data, qint64 size) {
  const QString text = decoder_.decode(QByteArrayView(data, size));
  if (!text.isEmpty() && !WriteText(port_, text)) {
    failed_ = true;
    return -1;
  }
  return size;
}

namespace {
StreamDevice& OutputDevice() {
  static StreamDevice device(StandardOutput());
  return device;
}
}  // namespace

QIODevice* StandardOutputDevice() { return &OutputDevice(); }

bool StandardOutputFailed() { return OutputDevice().Failed(); }

QIODevice* StandardErrorDevice() {
  static StreamDevice device(StandardError());
  return &device;
}

}  // namespace desktop
