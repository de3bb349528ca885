// Tables as CSV files a technician opens in a spreadsheet (RFC 4180: fields
// separated by commas, a field holding a comma, a quote or a line break
// quoted, a quote inside doubled, records ended by CRLF).
//
// Written as UTF-8 with a byte-order mark, which a spreadsheet on a Chinese
// PC needs to take the file as UTF-8. Read as UTF-8 with or without the
// mark, or as GBK (what the same spreadsheet writes when saved as plain
// CSV); which one is decided from the bytes. Reading is lenient where a
// spreadsheet is: LF or CR alone ends a record too, the last record may lack
// its line end, and a byte-order mark met inside the text (a paste from
// another file) is dropped. Lines are counted as an editor counts them: CRLF,
// LF and a lone CR each end one, inside quotes too.
//
// Reading goes field by field: what is kept of a file is up to the caller,
// so a file of blank lines or of empty fields costs no memory per field.
//
// Pure functions: no widgets, no files, no sockets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace desktop {

struct CsvText {
  QString text;   // valid when error is empty
  QString error;  // why the bytes are not text we read, naming the line
};

// UTF-8 (a leading mark dropped) when the bytes are valid UTF-8, else GBK;
// an error for UTF-16 (with or without its mark), NUL bytes or bytes that
// are neither.
CsvText DecodeCsvBytes(const QByteArray& bytes);

struct CsvField {
  int line = 0;       // the line its record starts on (1-based)
  int column = 0;     // its place in the record, 0 for the first
  bool last = false;  // the last field of its record
  QString text;
};

class CsvReader {
 public:
  explicit CsvReader(QStringView text) : text_(text) {}
  // Reads the next field into `field` (reusing its text's memory). False at
  // the end of the text, or at a fault, which Error() then names.
  bool Next(CsvField& field);
  // Why reading stopped before the end ("第3行：引号未闭合"); empty otherwise.
  const QString& Error() const { return error_; }

 private:
  QStringView text_;
  qsizetype pos_ = 0;
  int line_ = 1;  // the line pos_ is on
  int record_line_ = 1;
  int column_ = 0;
  QString error_;
};

// One record with its CRLF; fields quoted where they must be.
QString CsvLine(const QStringList& fields);

// The UTF-8 bytes of `text` behind a byte-order mark.
QByteArray Utf8WithBom(const QString& text);

}  // namespace desktop
