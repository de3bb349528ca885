// The programs' standard output and error as a technician meets them: a
// console window, or a file or pipe the command line redirected them to.
// On Windows a console takes the text as UTF-16 through WriteConsoleW, so no
// code page is involved and Chinese reads right whatever the console's code
// page; a file or pipe gets UTF-8, each line ended by CRLF. On Linux every
// stream is bytes in UTF-8, as before.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringView>

namespace desktop {

// What a standard stream leads to.
enum class StreamKind {
  kNone,     // no stream (a windowed program started from the Start menu)
  kConsole,  // a Windows console: text as UTF-16
  kBytes,    // a file, a pipe, or any stream on Linux
};

// One standard stream, the platform's seam: tests give a fake.
class StreamPort {
 public:
  virtual ~StreamPort() = default;
  virtual StreamKind Kind() const = 0;
  // Lines to a file or pipe end with CRLF (Windows) rather than LF.
  virtual bool CrLfLines() const = 0;
  virtual bool WriteUtf16(QStringView text) = 0;  // to a console
  virtual bool WriteBytes(QByteArrayView bytes) = 0;
};

// Text to `port`: UTF-16 to a console, UTF-8 to a file or pipe (LF made
// CRLF where the port asks), nothing where there is no stream. False when the
// stream refused it.
bool WriteText(StreamPort& port, QStringView text);

// A document already encoded as UTF-8, perhaps with a byte-order mark (the
// module list's CSV): its bytes unchanged to a file or pipe, so redirecting
// it gives the same file as writing it; to a console its text, without the
// mark.
bool WriteDocument(StreamPort& port, QByteArrayView utf8);

// A write-only device over a port, for QTextStream (which hands it UTF-8):
// decoded back to text for WriteText, a character split between two writes
// included.
class StreamDevice : public QIODevice {
 public:
  explicit StreamDevice(StreamPort& port);
  // True once the stream refused a write (a full disk, a closed pipe).
  bool Failed() const { return failed_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

 private:
  StreamPort& port_;
  QStringDecoder decoder_{QStringDecoder::Utf8};
  bool failed_ = false;
};

// The process's own standard output and error, and devices over them.
StreamPort& StandardOutput();
StreamPort& StandardError();
QIODevice* StandardOutputDevice();
QIODevice* StandardErrorDevice();
// True once a write through StandardOutputDevice failed: what was printed
// did not all arrive.
bool StandardOutputFailed();

}  // namespace desktop
