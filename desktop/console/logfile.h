// A log file that never grows past its bound: when the next record would
// take it past `limit` bytes, the file becomes the previous one (replacing
// an older previous file) and a new one begins. So at most two files of at
// most `limit` bytes each lie on the disk. The file is UTF-8 with a
// byte-order mark, lines ended by CRLF, so Notepad reads it right.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMutex>
#include <QString>

namespace desktop {

// The files on the disk, the seam: tests give a fake.
class LogStore {
 public:
  virtual ~LogStore() = default;
  virtual qint64 CurrentSize() = 0;  // 0 when the file does not exist
  virtual bool Append(QByteArrayView bytes) = 0;
  // Moves the current file onto the previous one's name; false when it
  // could not (another program holds the file).
  virtual bool Rotate() = 0;
};

// QFile under `path` (its folder made when missing), the previous file
// beside it as `path` + ".1". The file is opened for each record and closed
// again, so two running copies of a program share the bound and neither
// keeps the other from rotating for long.
class FileLogStore : public LogStore {
 public:
  explicit FileLogStore(QString path);
  qint64 CurrentSize() override;
  bool Append(QByteArrayView bytes) override;
  bool Rotate() override;
  const QString& Path() const { return path_; }

 private:
  QString path_;
};

class BoundedLog {
 public:
  static constexpr qint64 kDefaultLimit = 1024 * 1024;
  BoundedLog(LogStore& store, qint64 limit = kDefaultLimit);

  // Appends one record (a line without its end). A record longer than the
  // file may hold is cut, with "…" at its end. False when nothing was
  // written (the store refused, or a full file could not be rotated: the
  // record is dropped rather than the bound broken). Thread-safe.
  bool Write(const QString& record);

 private:
  LogStore& store_;
  qint64 limit_;
  QMutex mutex_;
};

}  // namespace desktop
