/*
 * Turns file bytes into text, text into records, and records back into bytes: DecodeCsvBytes must
 * run before ParseCsv, which reads only a QString, while CsvLine and Utf8WithBom build the written
 * file line by line and then add its mark.
 */
#include "csvtable.h"

#include <QStringDecoder>

#include "gbk.h"

namespace clockcfg {

CsvText DecodeCsvBytes(const QByteArray& bytes) {
  // UTF-16 marks are refused first; those bytes could otherwise pass as GBK.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
    return {{}, QStringLiteral("文件是UTF-16编码，请在表格软件中另存为“CSV UTF-8”或“CSV（逗号分隔）”")};
  if (bytes.contains('\0')) return {{}, QStringLiteral("文件含有空字节，不是CSV文本文件")};
  QByteArrayView view(bytes);
  if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
  // UTF-8 is tried first; GBK only when the whole buffer fails as UTF-8.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  if (!utf8.hasError()) return {text, {}};
  if (std::optional<QString> gbk = DecodeGbkText(view)) return {*gbk, {}};
  return {{}, QStringLiteral("文件既不是UTF-8编码也不是GBK编码")};
}

CsvParse ParseCsv(const QString& text) {
  CsvParse out;
  int line = 1;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    CsvRecord record{line, {}};
    QString field;
    bool record_done = false;
    while (!record_done) {
      field.clear();
      if (i < n && text[i] == u'"') {
        // An unclosed quote is reported at the line where its field began, not at the end of the
        // text.
        const int quote_line = line;
        ++i;
        for (;;) {
          if (i >= n) {
            out.error = QStringLiteral("第%1行：引号未闭合").arg(quote_line);
            return out;
          }
          const QChar c = text[i++];
          if (c == u'"') {
            // A doubled quote inside quotes gives one quote: "a""b" reads as a"b.
            if (i < n && text[i] == u'"') {
              field += u'"';
              ++i;
              continue;
            }
            break;
          }
          // A line break inside quotes still advances the line count, so later records keep their
          // true line.
          if (c == u'\n') ++line;
          field += c;
        }
        if (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') {
          out.error = QStringLiteral("第%1行：引号后面应是逗号或行尾").arg(line);
          return out;
        }
      } else {
        while (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') field += text[i++];
      }
      record.fields << field;
      // Text ending without a line break still yields its last record; a final CRLF adds no empty
      // record.
      if (i >= n) {
        record_done = true;
      } else if (text[i] == u',') {
        ++i;
      } else {  // CRLF, LF or a lone CR ends the record
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        ++i;
        ++line;
        record_done = true;
      }
    }
    out.records.push_back(std::move(record));
  }
  return out;
}

QString CsvLine(const QStringList& fields) {
  QStringList quoted;
  for (const QString& f : fields) {
    // Other fields are written bare, so "a b" stays unquoted.
    const bool needs = f.contains(u',') || f.contains(u'"') || f.contains(u'\r') ||
                       f.contains(u'\n');
    quoted << (needs ? u'"' + QString(f).replace(u'"', QStringLiteral("\"\"")) + u'"' : f);
  }
  return quoted.join(u',') + QStringLiteral("\r\n");
}

QByteArray Utf8WithBom(const QString& text) { return "\xEF\xBB\xBF" + text.toUtf8(); }

}  // namespace clockcfg
