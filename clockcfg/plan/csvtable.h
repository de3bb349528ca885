// Tables as CSV files a technician opens in a spreadsheet (RFC 4180: fields
// separated by commas, a field holding a comma, a quote or a line break
// quoted, a quote inside doubled, records ended by CRLF).
//
// Written as UTF-8 with a byte-order mark, which a spreadsheet on a Chinese
// PC needs to take the file as UTF-8. Read as UTF-8 with or without the
// mark, or as GBK (what the same spreadsheet writes when saved as plain
// CSV); which one is decided from the bytes. Reading is lenient where a
// spreadsheet is: LF alone ends a record too, and the last record may lack
// its line end.
//
// Pure functions: no widgets, no files, no sockets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace clockcfg {

// One record and the line of the file it starts on (1-based).
struct CsvRecord {
  int line = 0;
  QStringList fields;
};

struct CsvText {
  QString text;   // valid when error is empty
  QString error;  // why the bytes are not text we read
};

// UTF-8 (a leading mark dropped) when the bytes are valid UTF-8, else GBK;
// an error for UTF-16, NUL bytes or bytes that are neither.
CsvText DecodeCsvBytes(const QByteArray& bytes);

struct CsvParse {
  std::vector<CsvRecord> records;
  QString error;  // names the line; empty when the text was read whole
};

CsvParse ParseCsv(const QString& text);

// One record with its CRLF; fields quoted where they must be.
QString CsvLine(const QStringList& fields);

// The UTF-8 bytes of `text` behind a byte-order mark.
QByteArray Utf8WithBom(const QString& text);

}  // namespace clockcfg
