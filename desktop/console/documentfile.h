// The files the programs write for the technician (the configurator's module
// list, the watch's record): written whole or not at all, every failure told
// with the path.
//
// A file is written to a temporary file beside it (QSaveFile), which takes
// the file's name only when every byte has been written, flushed and closed:
// a full disk, a pulled USB stick or a missing folder leaves the old file as
// it was and no half file in its place. "-" is standard output (through
// WriteDocument, so a console gets text and a file or pipe the bytes). A
// path that already names something other than a file or a folder (a device
// such as /dev/stdout, a named pipe) is written directly: renaming a file
// over it would replace it.
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace desktop {

// The exit status of a terminal command whose file could not be written, the
// same in both programs: the command line was right (that is 2), the work
// was not done.
inline constexpr int kUnwritableFileStatus = 1;

class DocumentFile {
 public:
  explicit DocumentFile(const QString& path);
  ~DocumentFile();  // without Commit the file stays as it was

  // False when the file cannot be written; Error() then says why.
  bool Open();
  // Writes and flushes `bytes`; false at the first failure, after which
  // nothing more is written and Commit fails.
  bool Write(QByteArrayView bytes);
  // The last flush and close, and the rename over the old file; true only
  // when all of it succeeded.
  bool Commit();

  // "无法写入文件“/media/usb/模块列表.csv”：No space left on device。", or
  // "无法写入标准输出。"; empty while nothing failed.
  const QString& Error() const { return error_; }

 private:
  bool Fail(const QString& why);

  QString path_;
  std::unique_ptr<QSaveFile> saved_;    // a file
  std::unique_ptr<QFile> direct_;       // a device or pipe
  bool standard_output_ = false;
  QString error_;
};

// The whole document at once: an empty text when it was written, else why
// not (DocumentFile::Error).
QString WriteDocumentFile(const QString& path, QByteArrayView bytes);

}  // namespace desktop
