/*
 * Writes one document through Open, Write and Commit, with Open choosing the target: standard
 * output for "-", a QFile for an existing thing that is neither file nor folder, else a QSaveFile.
 * The first failure is kept in error_ and turns every later call into false, so Commit renames
 * only after every write succeeded.
 */
#include "documentfile.h"

#include <QFileInfo>

#include "standardstreams.h"

namespace desktop {

DocumentFile::DocumentFile(const QString& path) : path_(path) {}

DocumentFile::~DocumentFile() = default;

bool DocumentFile::Fail(const QString& why) {
  // Only the first failure is kept; cancelWriting makes a later commit leave the old file in
  // place.
  if (error_.isEmpty()) {
    error_ = standard_output_ ? QStringLiteral("无法写入标准输出。")
                              : QStringLiteral("无法写入文件“%1”：%2。").arg(path_, why);
  }
  if (saved_) saved_->cancelWriting();
  return false;
}

bool DocumentFile::Open() {
  error_.clear();
  if (path_ == QLatin1String("-")) {
    standard_output_ = true;
    return true;
  }
  const QFileInfo target(path_);
  if (target.exists() && !target.isFile() && !target.isDir()) {
    direct_ = std::make_unique<QFile>(path_);
    if (!direct_->open(QIODevice::WriteOnly)) return Fail(direct_->errorString());
    return true;
  }
  saved_ = std::make_unique<QSaveFile>(path_);
  if (!saved_->open(QIODevice::WriteOnly)) return Fail(saved_->errorString());
  return true;
}

bool DocumentFile::Write(QByteArrayView bytes) {
  if (!error_.isEmpty()) return false;
  // Fail({}) gives false with the standard-output message, which needs no reason.
  if (standard_output_) return WriteDocument(StandardOutput(), bytes) || Fail({});
  QFileDevice* file = saved_ ? static_cast<QFileDevice*>(saved_.get()) : direct_.get();
  if (file == nullptr) return Fail(QStringLiteral("文件未打开"));
  if (file->write(bytes.data(), bytes.size()) != bytes.size() || !file->flush())
    return Fail(file->errorString());
  return true;
}

bool DocumentFile::Commit() {
  if (!error_.isEmpty()) return false;
  if (standard_output_) return true;  // each write was flushed and checked
  if (direct_) {
    direct_->close();  // its last flush; a failure stays in error()
    if (direct_->error() != QFileDevice::NoError) return Fail(direct_->errorString());
    return true;
  }
  if (!saved_) return Fail(QStringLiteral("文件未打开"));
  if (!saved_->commit()) return Fail(saved_->errorString());
  return true;
}

QString WriteDocumentFile(const QString& path, QByteArrayView bytes) {
  DocumentFile file(path);
  // Commit's result is not needed: any failure is already in Error().
  if (file.Open() && file.Write(bytes)) file.Commit();
  return file.Error();
}

}  // namespace desktop
