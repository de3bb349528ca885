/*
 * Builds the CSV header and one record from a WatchAnswer, with times in local time to the
 * microsecond.
 */
#include "watchcsv.h"

#include <QDateTime>

namespace timesync {

QString LocalTimeText(std::int64_t at_us) {
  // Floor division keeps the sub-millisecond part non-negative before 1970: -1500 µs gives ms = -2
  // with 500 µs left over, and 1234567 µs gives 1234 ms with 567 µs.
  const std::int64_t ms = at_us >= 0 ? at_us / 1000 : (at_us - 999) / 1000;
  const auto below_ms = static_cast<int>(at_us - ms * 1000);
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
         QStringLiteral("%1").arg(below_ms, 3, 10, QChar(u'0'));
}

QStringList WatchCsvHeader() {
  return {QStringLiteral("服务器"),         QStringLiteral("本机时间"),
          QStringLiteral("结果"),           QStringLiteral("偏差（毫秒）"),
          QStringLiteral("往返延迟（毫秒）"), QStringLiteral("层级"),
          QStringLiteral("闰秒指示"),       QStringLiteral("参考源"),
          QStringLiteral("精度"),           QStringLiteral("根延迟（毫秒）"),
          QStringLiteral("根离散（毫秒）")};
}

QStringList WatchCsvFields(const WatchServer& server, const WatchAnswer& a) {
  QStringList fields{EscapedText(server.Label()), LocalTimeText(a.at_us), OutcomeText(a)};
  // A lost answer has no figures, so empty fields pad it to the header's eleven columns and every
  // record lines up.
  if (a.kind == AnswerKind::kNoAnswer) {
    while (fields.size() < WatchCsvHeader().size()) fields << QString();
    return fields;
  }
  fields << SignedMilliseconds(a.offset_us) << Milliseconds(a.delay_us) << QString::number(a.stratum)
         << LeapText(a.leap) << ReferenceText(a.stratum, a.reference_id)
         << PrecisionText(a.precision) << Milliseconds(a.root_delay_us)
         << Milliseconds(a.root_dispersion_us);
  return fields;
}

}  // namespace timesync
