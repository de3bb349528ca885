// Fakes of the console's seams: a standard stream that keeps what it is
// given (the console's text and a file's or pipe's bytes apart), and log
// files in memory.
#pragma once

#include <QByteArray>
#include <QString>

#include "logfile.h"
#include "standardstreams.h"

namespace desktop {

class FakeStream : public StreamPort {
 public:
  explicit FakeStream(StreamKind kind, bool crlf = true) : kind_(kind), crlf_(crlf) {}
  StreamKind Kind() const override { return kind_; }
  bool CrLfLines() const override { return crlf_; }
  bool WriteUtf16(QStringView text) override {
    console += text;
    return true;
  }
  bool WriteBytes(QByteArrayView data) override {
    bytes += data;
    return true;
  }

  QString console;
  QByteArray bytes;

 private:
  StreamKind kind_;
  bool crlf_;
};

// The current and the previous log file; either refusal can be switched on.
class FakeLogStore : public LogStore {
 public:
  qint64 CurrentSize() override { return current.size(); }
  bool Append(QByteArrayView bytes) override {
    if (refuse_append) return false;
    current += bytes;
    return true;
  }
  bool Rotate() override {
    if (refuse_rotate) return false;
    previous = current;
    current.clear();
    ++rotations;
    return true;
  }
  QByteArray current, previous;
  int rotations = 0;
  bool refuse_rotate = false, refuse_append = false;
};

}  // namespace desktop
