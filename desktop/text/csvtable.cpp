#include "csvtable.h"

#include <QStringDecoder>

#include <algorithm>
#include <functional>

#include "gbk.h"

namespace desktop {
namespace {

const QString kUtf16 = QStringLiteral(
    "文件是UTF-16编码，请在表格软件中另存为“CSV UTF-8”或“CSV（逗号分隔）”");

// Line ends as an editor counts them: CRLF, LF, or CR alone.
int LineEndsIn(QStringView text) {
  int ends = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
      ++ends;
  return ends;
}

// The line (1-based) holding byte `at`.
int LineOfByte(QByteArrayView bytes, qsizetype at) {
  int line = 1;
  for (qsizetype i = 0; i < at; ++i)
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++line;
  return line;
}

// UTF-16 without its mark: a text of this kind is mostly ASCII (addresses,
// MACs, commas), whose high bytes are zero, all at one parity.
bool LooksLikeUtf16(QByteArrayView bytes) {
  const qsizetype n = std::min<qsizetype>(bytes.size(), 65536) & ~qsizetype{1};
  qsizetype zeros[2] = {0, 0};
  for (qsizetype i = 0; i < n; ++i)
    if (bytes[i] == '\0') ++zeros[i % 2];
  // A Chinese character may have a zero byte too (一 is U+4E00): few at the
  // other parity are allowed.
  const qsizetype pairs = n / 2;
  const auto one_sided = [&](qsizetype many, qsizetype few) { return many * 4 >= pairs && few * 8 <= many; };
  return pairs > 0 && (one_sided(zeros[0], zeros[1]) || one_sided(zeros[1], zeros[0]));
}

// The first line that keeps `bytes` from being text in an encoding: the
// shortest run of whole lines from the start that `valid` refuses ends on it.
// A line end is never part of a UTF-8 or GBK character, so a run of whole
// lines is text exactly when each line is.
int FirstBadLine(QByteArrayView bytes, const std::function<bool(QByteArrayView)>& valid) {
  const auto line_end = [&](qsizetype from) {
    while (from < bytes.size() && bytes[from] != '\n' && bytes[from] != '\r') ++from;
    return from;
  };
  qsizetype lo = 0, hi = bytes.size();  // the first bad byte lies on the line of hi
  while (lo < hi) {
    const qsizetype mid = lo + (hi - lo) / 2;
    if (valid(bytes.first(line_end(mid))))
      lo = line_end(mid) + 1;
    else
      hi = mid;
  }
  return LineOfByte(bytes, std::min(hi, bytes.size()));
}

bool ValidUtf8(QByteArrayView bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);  // decoding happens on conversion
  return !utf8.hasError();
}

}  // namespace

CsvText DecodeCsvBytes(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return {{}, kUtf16};
  if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
    if (LooksLikeUtf16(bytes)) return {{}, kUtf16};
    return {{}, QStringLiteral("第%1行含有空字节，不是CSV文本文件").arg(LineOfByte(bytes, nul))};
  }
  QByteArrayView view(bytes);
  if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  if (utf8.hasError()) {
    text.clear();
    if (std::optional<QString> gbk = DecodeGbkText(view)) {
      text = std::move(*gbk);
    } else {
      // Named where the encoding that reads further fails.
      const int line = std::max(
          FirstBadLine(view, ValidUtf8),
          FirstBadLine(view, [](QByteArrayView b) { return DecodeGbkText(b).has_value(); }));
      return {{}, QStringLiteral("第%1行既不是UTF-8编码也不是GBK编码").arg(line)};
    }
  }
  text.remove(QChar(0xFEFF));
  return {text, {}};
}

bool CsvReader::Next(CsvField& field) {
  const qsizetype n = text_.size();
  if (pos_ >= n && column_ == 0) return false;  // a comma at the very end still gives a field
  if (column_ == 0) record_line_ = line_;
  field.line = record_line_;
  field.column = column_;
  field.text.resize(0);
  if (pos_ < n && text_[pos_] == u'"') {
    const int quote_line = line_;
    ++pos_;
    for (;;) {
      const qsizetype quote = text_.indexOf(u'"', pos_);
      if (quote < 0) {
        error_ = QStringLiteral("第%1行：引号未闭合").arg(quote_line);
        return false;
      }
      const QStringView chunk = text_.sliced(pos_, quote - pos_);
      line_ += LineEndsIn(chunk);
      field.text += chunk;
      pos_ = quote + 1;
      if (pos_ < n && text_[pos_] == u'"') {  // a doubled quote
        field.text += u'"';
        ++pos_;
        continue;
      }
      break;
    }
    if (pos_ < n && text_[pos_] != u',' && text_[pos_] != u'\r' && text_[pos_] != u'\n') {
      error_ = QStringLiteral("第%1行：引号后面应是逗号或行尾").arg(line_);
      return false;
    }
  } else {
    qsizetype end = pos_;
    while (end < n && text_[end] != u',' && text_[end] != u'\r' && text_[end] != u'\n') ++end;
    field.text += text_.sliced(pos_, end - pos_);
    pos_ = end;
  }
  if (pos_ < n && text_[pos_] == u',') {
    ++pos_;
    ++column_;
    field.last = false;
    return true;
  }
  if (pos_ < n) {  // CRLF, LF or a lone CR ends the record
    if (text_[pos_] == u'\r' && pos_ + 1 < n && text_[pos_ + 1] == u'\n') ++pos_;
    ++pos_;
    ++line_;
  }
  column_ = 0;
  field.last = true;
  return true;
}

QString CsvLine(const QStringList& fields) {
  QStringList quoted;
  for (const QString& f : fields) {
    const bool needs = f.contains(u',') || f.contains(u'"') || f.contains(u'\r') ||
                       f.contains(u'\n');
    quoted << (needs ? u'"' + QString(f).replace(u'"', QStringLiteral("\"\"")) + u'"' : f);
  }
  return quoted.join(u',') + QStringLiteral("\r\n");
}

QByteArray Utf8WithBom(const QString& text) { return "\xEF\xBB\xBF" + text.toUtf8(); }

}  // namespace desktop
