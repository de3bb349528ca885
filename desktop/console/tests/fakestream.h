// A standard stream that keeps what it is given: the console's text and a
// file's or pipe's bytes apart.
#pragma once

#include <QByteArray>
#include <QString>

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

}  // namespace desktop
