// A log file that stays within its bound: when the next record would take
// it past `limit` bytes, the file becomes the previous one (replacing an
// older previous file in one step) and a new one begins. While the file
// cannot be moved (on Windows a reader such as Get-Content -Wait holds it)
// records go on into it up to twice the limit, each one trying the move
// again; past that they are dropped. So at most two files lie on the disk,
// the previous one never touched by a failed move. Writers of one file in
// several processes take turns (a lock file beside it). The file is UTF-8
// with a byte-order mark, lines ended by CRLF, so Notepad reads it right.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMutex>
#include <QLockFile>
#include <QString>

#include <memory>

namespace desktop {

// The files on the disk, the seam: tests give a fake.
class LogStore {
 public:
  virtual ~LogStore() = default;
  virtual qint64 CurrentSize() = 0;  // 0 when the file does not exist
  virtual bool Append(QByteArrayView bytes) = 0;
  // Moves the current file onto the previous one's name, replacing it, in
  // one step; false when it could not (another program holds the file),
  // and then both files are as they were.
  virtual bool Rotate() = 0;
  // The turn of this writer among the writers of the same file in every
  // process; false when it did not come in time (the record is then still
  // appended, but the file is not moved).
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;
};

// QFile under `path` (its folder made when missing), the previous file
// beside it as `path` + ".1", the writers' turn a QLockFile `path` +
// ".lock". The file is opened for each record and closed again, so two
// running copies of a program share the bound and neither keeps the other
// from rotating.
class FileLogStore : public LogStore {
 public:
  explicit FileLogStore(QString path);
  ~FileLogStore() override;
  qint64 CurrentSize() override;
  bool Append(QByteArrayView bytes) override;
  bool Rotate() override;
  bool Lock() override;
  void Unlock() override;
  const QString& Path() const { return path_; }

 private:
  QString path_;
  std::unique_ptr<QLockFile> turn_;
};

// Moves `from` onto `to`, replacing `to`, as one operation of the system
// (rename on POSIX, MoveFileExW on Windows); false when it could not.
bool MoveReplacing(const QString& from, const QString& to);

class BoundedLog {
 public:
  static constexpr qint64 kDefaultLimit = 1024 * 1024;
  // While the file cannot be moved it may grow to this many times `limit`.
  static constexpr qint64 kHardCapFactor = 2;
  BoundedLog(LogStore& store, qint64 limit = kDefaultLimit);

  // Appends one record (a line without its end). A record longer than the
  // file may hold is cut, with "…" at its end. False when nothing was
  // written (the store refused, or a file at its hard cap could not be
  // moved: the record is dropped rather than the cap broken). Thread-safe.
  bool Write(const QString& record);

 private:
  LogStore& store_;
  qint64 limit_;
  QMutex mutex_;
};

}  // namespace desktop
