#include "logfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace desktop {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr qint64 kMarkSize = 3;

// `record` as one UTF-8 line of at most `room` bytes with its CRLF, cut at
// a whole character.
QByteArray Line(const QString& record, qint64 room) {
  QString text = record;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  QByteArray bytes = text.toUtf8().replace("\n", "\r\n");
  if (bytes.size() + 2 <= room) return bytes + "\r\n";
  const QByteArray cut = "\xE2\x80\xA6\r\n";  // "…"
  qint64 keep = std::max<qint64>(0, room - cut.size());
  while (keep > 0 && (static_cast<unsigned char>(bytes[keep]) & 0xC0) == 0x80) --keep;
  return bytes.left(keep) + cut;
}

}  // namespace

FileLogStore::FileLogStore(QString path) : path_(std::move(path)) {}

qint64 FileLogStore::CurrentSize() { return QFileInfo(path_).size(); }

bool FileLogStore::Append(QByteArrayView bytes) {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QFile file(path_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  return file.write(bytes.data(), bytes.size()) == bytes.size();
}

bool FileLogStore::Rotate() { return MoveReplacing(path_, path_ + QStringLiteral(".1")); }

FileLogStore::~FileLogStore() = default;

bool FileLogStore::Lock() {
  // A writer holds its turn for one record: far less than this wait. The
  // lock of a program that died is taken over at once (QLockFile sees that
  // its process is gone), or after the stale time.
  constexpr int kWaitMs = 500;
  constexpr int kStaleMs = 5000;
  if (!turn_) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    turn_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    turn_->setStaleLockTime(kStaleMs);
  }
  return turn_->tryLock(kWaitMs);
}

void FileLogStore::Unlock() {
  if (turn_) turn_->unlock();
}

BoundedLog::BoundedLog(LogStore& store, qint64 limit) : store_(store), limit_(limit) {}

bool BoundedLog::Write(const QString& record) {
  QMutexLocker lock(&mutex_);
  QByteArray line = Line(record, limit_ - kMarkSize);
  const bool turn = store_.Lock();
  qint64 size = store_.CurrentSize();
  if (size > 0 && size + line.size() > limit_) {
    if (turn && store_.Rotate()) {
      size = store_.CurrentSize();
    } else if (size + line.size() > kHardCapFactor * limit_) {
      if (turn) store_.Unlock();
      return false;
    }
  }
  if (size == 0) line.prepend(kByteOrderMark);
  const bool written = store_.Append(line);
  if (turn) store_.Unlock();
  return written;
}

}  // namespace desktop
