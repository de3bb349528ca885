// The programs' standard output and error as a technician meets them: a
// console window, or a file or pipe the command line redirected them to.
// On Windows a console takes the text as UTF-16 through WriteConsoleW, so no
// code page is involved and Chinese reads right whatever the console's code
// page; a file gets UTF-8, each line ended by CRLF. A pipe gets the text in
// the console's output code page when the program has a console: that is
// how PowerShell (5.1 and 7, [Console]::OutputEncoding) and cmd's own tools
// read a program's pipe, so `$x = clockcfg --search` and `clockcfg --search
// | findstr 钟` read right on a Chinese Windows, and anywhere once the user
// sets that code page (chcp 65001 gives UTF-8). Without a console a pipe
// gets UTF-8. On Linux every stream is bytes in UTF-8, as before.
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
  kBytes,    // a file or a character device, or any stream on Linux: UTF-8
  kPipe,     // a Windows pipe: EncodeForPipe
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
  // A pipe's bytes for `text`: in the console's output code page where the
  // program has a console (characters it lacks become "?"), else UTF-8.
  virtual QByteArray EncodeForPipe(QStringView text) const { return text.toUtf8(); }
};

// Text to `port`: UTF-16 to a console, UTF-8 to a file, a pipe's own
// encoding to a pipe (LF made CRLF where the port asks), nothing where there
// is no stream. False when the stream refused it.
bool WriteText(StreamPort& port, QStringView text);

// A document already encoded as UTF-8, perhaps with a byte-order mark (the
// module list's CSV): its bytes unchanged to a file, so redirecting it gives
// the same file as writing it; to a console or a pipe its text, without the
// mark, as any text goes there.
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

#ifdef _WIN32
// `text` in Windows code page `code_page` (0 or CP_UTF8: UTF-8), a
// character it lacks as the code page's default character.
QByteArray EncodeInCodePage(QStringView text, unsigned code_page);
#endif

// The process's own standard output and error, and devices over them.
StreamPort& StandardOutput();
StreamPort& StandardError();
QIODevice* StandardOutputDevice();
QIODevice* StandardErrorDevice();
// True once a write through StandardOutputDevice failed: what was printed
// did not all arrive.
bool StandardOutputFailed();

}  // namespace desktop
