/*
 * Writes text and documents to a StreamPort by its kind: nothing for kNone, UTF-16 for a console,
 * the port's pipe encoding for kPipe, UTF-8 bytes for kBytes, with CRLF lines where the port asks.
 * StreamDevice wraps a port as a QIODevice that decodes the bytes written to it as UTF-8, and the
 * standard output and error devices are single static instances.
 */
#include "standardstreams.h"

namespace desktop {

namespace {

// LF made CRLF where the port asks; a line already ended by CRLF keeps it.
QString Lines(StreamPort& port, QStringView text) {
  QString lines = text.toString();
  if (port.CrLfLines()) {
    // Folding CRLF to LF first keeps "a\r\nb" from becoming "a\r\r\nb".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\n', QStringLiteral("\r\n"));
  }
  return lines;
}

}  // namespace

bool WriteText(StreamPort& port, QStringView text) {
  switch (port.Kind()) {
    case StreamKind::kNone:
      return true;
    case StreamKind::kConsole:
      return port.WriteUtf16(text);
    case StreamKind::kPipe:
      return port.WriteBytes(port.EncodeForPipe(Lines(port, text)));
    case StreamKind::kBytes:
      break;
  }
  return port.WriteBytes(Lines(port, text).toUtf8());
}

bool WriteDocument(StreamPort& port, QByteArrayView utf8) {
  switch (port.Kind()) {
    case StreamKind::kNone:
      return true;
    case StreamKind::kBytes:
      return port.WriteBytes(utf8);
    case StreamKind::kConsole:
    case StreamKind::kPipe:
      break;
  }
  // A kBytes target gets the bytes unchanged, mark included; a console or pipe gets the text
  // without it.
  if (utf8.startsWith("\xEF\xBB\xBF")) utf8 = utf8.sliced(3);
  const QString text = QString::fromUtf8(utf8);
  return port.Kind() == StreamKind::kConsole ? port.WriteUtf16(text)
                                             : port.WriteBytes(port.EncodeForPipe(text));
}

StreamDevice::StreamDevice(StreamPort& port) : port_(port) {
  open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 StreamDevice::writeData(const char* data, qint64 size) {
  const QString text = decoder_.decode(QByteArrayView(data, size));
  // A write whose bytes decode to no text yet reports success with nothing sent.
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
