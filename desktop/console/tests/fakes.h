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
  // A console whose code page is Latin-1 stands for any code page: what it
  // lacks becomes "?".
  QByteArray EncodeForPipe(QStringView text) const override {
    return pipe_code_page ? text.toLatin1() : text.toUtf8();
  }

  bool pipe_code_page = true;  // false: a pipe without a console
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
  // A refused move leaves both files as they were.
  bool Rotate() override {
    EXPECT_TRUE(holding) << "moved the file without the writers' turn";
    if (failing_rotations != 0) {
      if (failing_rotations > 0) --failing_rotations;
      ++refused_rotations;
      return false;
    }
    previous = current;
    current.clear();
    ++rotations;
    return true;
  }
  bool Lock() override {
    EXPECT_FALSE(holding) << "took the turn twice";
    holding = !refuse_lock;
    return holding;
  }
  void Unlock() override {
    EXPECT_TRUE(holding) << "gave back a turn it did not hold";
    holding = false;
  }
  QByteArray current, previous;
  int rotations = 0, refused_rotations = 0;
  int failing_rotations = 0;  // the next so many moves fail; -1: every one
  bool refuse_append = false, refuse_lock = false;
  bool holding = false;
};

}  // namespace desktop
