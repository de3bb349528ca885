/*
 * Runs the --watch mode without a window: options are checked into WatchOptions, then a
 * ServerWatch driven by ThreadedExchanges and a QtWatchTicker runs in a local event loop, printing
 * each answer as one aligned line and optionally appending it to a CSV record. The loop ends on
 * SIGINT, SIGTERM or SIGHUP, when the watch is finished, or on a failed write. A per-server
 * summary follows, and the exit status tells the outcome. WatchHeader, WatchLine and WatchSummary
 * hold the layout of those lines.
 */
#include "watchterminal.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "csvtable.h"
#include "documentfile.h"
#include "standardstreams.h"
#include "terminaltext.h"
#include "threadedexchanges.h"
#include "watchcsv.h"

namespace timesync {

namespace {

const QString kWatch = QStringLiteral("watch");
const QString kServer = QStringLiteral("server");
const QString kPort = QStringLiteral("port");
const QString kInterval = QStringLiteral("interval");
const QString kCount = QStringLiteral("count");
const QString kCsv = QStringLiteral("csv");

// The handlers only set this flag; the event loop learns of it through RunWatch's 100 ms poll.
std::atomic<bool> g_interrupted{false};
extern "C" void OnInterrupt(int) { g_interrupted = true; }

}  // namespace

QString BarLegend() {
  return QStringLiteral("偏差量级：|右为服务器快，左为慢；每个#大十倍，1个从1微秒起，7个从1秒起");
}

QList<QCommandLineOption> WatchCommandOptions() {
  return {
      {kWatch, QStringLiteral("不打开窗口：每隔几秒向一台或多台服务器查询时间，"
                              "逐条显示偏差、延迟和服务器状态，结束时给出统计；"
                              "不设置本机时钟。服务器用 --server 地址[:端口] 给出，"
                              "可多次给出。每行末尾的“偏差量级”以|为零点，右为服务器快，"
                              "左为慢，每个#表示偏差大十倍：1个从1微秒起，4个从1毫秒起，"
                              "7个从1秒起。")},
      {kInterval, QStringLiteral("与 --watch 一起使用：查询间隔，秒（默认1，1到3600）。"),
       QStringLiteral("秒")},
      {kCount, QStringLiteral("与 --watch 一起使用：每台服务器查询的次数，然后退出"
                              "（默认一直查询，直到按Ctrl+C）。"),
       QStringLiteral("次数")},
      {kCsv, QStringLiteral("与 --watch 一起使用：把每条结果写入CSV文件（UTF-8），结束时才换下原有的文件；"
                            "无法写入时退出状态为1。"),
       QStringLiteral("文件")},
  };
}

std::optional<ParsedWatch> ParseWatchOptions(const QCommandLineParser& parser) {
  // Returns nullopt when --watch is absent and none of its companions is given, so the caller can
  // go on to other modes; any refusal comes back as a ParsedWatch without options.
  if (!parser.isSet(kWatch)) {
    for (const QString& name : {kInterval, kCount, kCsv})
      if (parser.isSet(name))
        return ParsedWatch{std::nullopt, QStringLiteral("--%1 只能与 --watch 一起使用").arg(name)};
    return std::nullopt;
  }
  const auto refuse = [](const QString& error) { return ParsedWatch{std::nullopt, error}; };
  if (parser.isSet(QStringLiteral("diagnose")))
    return refuse(QStringLiteral("--watch 与 --diagnose 不能一起使用"));
  WatchOptions o;
  const ServerList servers = ParseServerList(
      parser.values(kServer), parser.isSet(kPort) ? parser.value(kPort) : QString());
  if (!servers.error.isEmpty()) return refuse(servers.error);
  o.servers = servers.servers;
  if (parser.isSet(kInterval)) {
    bool ok = false;
    o.interval_s = parser.value(kInterval).toInt(&ok);
    if (!ok || o.interval_s < kMinWatchIntervalSeconds || o.interval_s > kMaxWatchIntervalSeconds)
      return refuse(QStringLiteral("查询间隔“%1”无效，应为%2到%3秒")
                        .arg(EscapedText(parser.value(kInterval)))
                        .arg(kMinWatchIntervalSeconds)
                        .arg(kMaxWatchIntervalSeconds));
  }
  if (parser.isSet(kCount)) {
    bool ok = false;
    // The count is read as a long with no upper bound; zero and negatives are refused.
    o.count = parser.value(kCount).toLong(&ok);
    if (!ok || o.count < 1)
      return refuse(QStringLiteral("次数“%1”无效，应为正整数").arg(EscapedText(parser.value(kCount))));
  }
  o.csv = parser.value(kCsv);
  // Standard output carries the lines: a record there would be mixed in.
  if (o.csv == QLatin1String("-")) return refuse(QStringLiteral("--csv 需要文件名：标准输出用于逐条显示结果"));
  return ParsedWatch{o, {}};
}

std::optional<int> WatchFromCommandLine(const QCommandLineParser& parser) {
  const std::optional<ParsedWatch> parsed = ParseWatchOptions(parser);
  if (!parsed) return std::nullopt;
  // Option errors go to standard error with status 2, before any handler is installed or any line
  // is printed.
  if (!parsed->options) {
    desktop::WriteText(desktop::StandardError(), QStringLiteral("错误：") + parsed->error + u'\n');
    return 2;
  }
  g_interrupted = false;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#ifdef SIGHUP
  std::signal(SIGHUP, OnInterrupt);  // the terminal closed: the record is still written
#endif
  QTextStream out(desktop::StandardOutputDevice());
  return RunWatch(*parsed->options, out, [] { return g_interrupted.load(); });
}

int RunWatch(const WatchOptions& o, QTextStream& out, const std::function<bool()>& interrupted) {
  // Each line names a refused answer's reason itself: the client's warning
  // for it would repeat every interval.
  QLoggingCategory::setFilterRules(QStringLiteral("timesync.sntp.warning=false"));
  // The record takes the file's name when the watch ends; a failed write
  // ends the watch at once and is told, never taken for a record.
  std::optional<desktop::DocumentFile> csv;
  const auto csv_failed = [&] {
    desktop::WriteText(desktop::StandardError(), QStringLiteral("错误：") + csv->Error() + u'\n');
  };
  if (!o.csv.isEmpty()) {
    csv.emplace(o.csv);
    // Only the header line passes through Utf8WithBom; each record after it is written as plain
    // UTF-8.
    if (!csv->Open() || !csv->Write(desktop::Utf8WithBom(desktop::CsvLine(WatchCsvHeader())))) {
      csv_failed();
      return desktop::kUnwritableFileStatus;
    }
  }

  QEventLoop loop;
  // ServerWatch needs the exchanges and ticker when it is built, while their callbacks need the
  // watch, so they capture this pointer, which is set before the event loop can deliver any tick
  // or answer.
  ServerWatch* watch_ptr = nullptr;
  ThreadedExchanges exchanges(
      [&watch_ptr](int id, const WatchAnswer& a) { watch_ptr->Answered(id, a); });
  QtWatchTicker ticker([&watch_ptr] { watch_ptr->Tick(); });
  ServerWatch watch({.exchanges = exchanges, .ticker = ticker});
  watch_ptr = &watch;
  for (const WatchServer& s : o.servers) watch.AddServer(s);
  watch.SetIntervalSeconds(o.interval_s);
  watch.SetExchangeLimit(o.count);
  watch.on_answer = [&](int id, const WatchAnswer& a) {
    const WatchServer& server = watch.Find(id)->server;
    out << WatchLine(server, a) << Qt::endl;
    if (out.status() != QTextStream::Ok) loop.quit();  // the lines go nowhere: told below
    // A failed write to standard output or to the CSV ends the loop, but the rest of this answer's
    // steps still run; only the first CSV failure is reported, since later writes are skipped once
    // Error() is set.
    if (csv && csv->Error().isEmpty() && !csv->Write(desktop::CsvLine(WatchCsvFields(server, a)).toUtf8())) {
      csv_failed();
      loop.quit();
    }
    if (watch.Finished()) loop.quit();
  };

  out << QStringLiteral("监测%1台服务器，每%2秒查询一次，不设置本机时钟；按Ctrl+C结束。\n")
             .arg(o.servers.size())
             .arg(o.interval_s);
  for (const QString& line : WatchHeader()) out << line << u'\n';
  out << Qt::flush;
  QTimer poll;
  // A signal reaches the loop within 100 ms through this poll of interrupted(), which
  // WatchFromCommandLine binds to g_interrupted.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (interrupted()) loop.quit();
  });
  poll.start(100);
  if (out.status() == QTextStream::Ok) {  // else not even the first line arrived
    watch.Start();
    loop.exec();
    watch.Stop();
  }

  // Each server's figures wrapped to the terminal's 80 columns.
  for (const QString& line : WatchSummary(watch))
    for (const QString& part : desktop::WrapToWidth(line, desktop::kTerminalColumns, {}, QStringLiteral("    ")))
      out << part << u'\n';
  out << Qt::flush;
  // The CSV is committed only when every write succeeded; a failed commit is reported like a
  // failed write and makes the status kUnwritableFileStatus.
  if (csv && csv->Error().isEmpty() && !csv->Commit()) csv_failed();
  if (out.status() != QTextStream::Ok)
    desktop::WriteText(desktop::StandardError(), QStringLiteral("错误：无法写入标准输出。\n"));
  if ((csv && !csv->Error().isEmpty()) || out.status() != QTextStream::Ok) return desktop::kUnwritableFileStatus;
  // Status 0 needs at least one usable answer from each server; a server that never answered
  // usably gives 1.
  const bool all_usable = std::all_of(watch.Servers().begin(), watch.Servers().end(),
                                      [](const ServerWatch::Watched& w) { return w.history.usable > 0; });
  return all_usable ? 0 : 1;
}

QString OffsetBar(std::int64_t offset_us) {
  constexpr int kCells = 8;
  const std::int64_t magnitude = offset_us < 0 ? -offset_us : offset_us;
  int filled = 0;
  // One cell per power of ten reached, up to eight: 0 µs fills none, 1 µs fills one, 1500 µs fills
  // four (1, 10, 100, 1000), and 10 s or more fills all eight.
  for (std::int64_t step = 1; filled < kCells && magnitude >= step; step *= 10) ++filled;
  const QString cells = QString(filled, u'#');
  // A negative offset grows leftward from the centre |, a positive one rightward, so the bar is
  // always 17 columns wide.
  if (offset_us < 0) return cells.rightJustified(kCells) + u'|' + QString(kCells, u' ');
  return QString(kCells, u' ') + u'|' + cells.leftJustified(kCells);
}

namespace {

// The columns of a line, in display widths (a Chinese character takes two):
// 79 in all for a server "IPv4:123" and an offset below 1000 s (a console
// of 80 columns moves to the next line after the 80th character itself),
// 80 for an offset up to 27 hours.
constexpr int kTimeWidth = 8;     // "13:07:56"
constexpr int kServerWidth = 19;  // "192.168.100.100:123"; a longer one moves the rest
constexpr int kOffsetWidth = 11;  // "-999999.999"
constexpr int kDelayWidth = 8;
constexpr int kStratumWidth = 4;
constexpr int kLeapWidth = 6;     // "将插入"

// Pads on the left by display width, so two-column Chinese text right-aligns; text already wider
// than the column is left as it is.
QString Right(const QString& text, int width) {
  return QString(std::max(0, width - desktop::DisplayWidth(text)), u' ') + text;
}

// Time and server, the start of every line.
QString LineStart(const QString& time, const QString& server) {
  return desktop::PadToWidth(time, kTimeWidth) + u' ' +
         desktop::PadToWidth(server, kServerWidth) + u' ';
}

}  // namespace

QStringList WatchHeader() {
  return {LineStart(QStringLiteral("时刻"), QStringLiteral("服务器")) +
              Right(QStringLiteral("偏差毫秒"), kOffsetWidth) + u' ' +
              Right(QStringLiteral("延迟毫秒"), kDelayWidth) + u' ' +
              Right(QStringLiteral("层级"), kStratumWidth) + u' ' +
              desktop::PadToWidth(QStringLiteral("闰秒"), kLeapWidth) + u' ' +
              QStringLiteral("偏差量级"),
          BarLegend()};
}

QString WatchLine(const WatchServer& server, const WatchAnswer& a) {
  // The date and the microseconds are in the CSV; seconds tell the lines apart.
  const QString time = LocalTimeText(a.at_us).mid(11, kTimeWidth);
  const QString start = LineStart(time, EscapedText(server.Label()));
  // A refused answer's offset and delay are not the server's time: its
  // reason alone is shown (stratum and leap indicator are part of it).
  if (!a.Usable()) return start + OutcomeText(a);
  return start + Right(SignedMilliseconds(a.offset_us), kOffsetWidth) + u' ' +
         Right(SignedMilliseconds(a.delay_us), kDelayWidth) + u' ' +
         Right(QString::number(a.stratum), kStratumWidth) + u' ' +
         desktop::PadToWidth(LeapText(a.leap), kLeapWidth) + u' ' + OffsetBar(a.offset_us);
}

QStringList WatchSummary(const ServerWatch& watch) {
  QStringList lines{QStringLiteral("统计：")};
  const auto ms = [](const std::optional<std::int64_t>& us) {
    return us ? SignedMilliseconds(*us) : QStringLiteral("—");
  };
  std::optional<WatchFigures> first;
  QString first_label;
  for (const ServerWatch::Watched& w : watch.Servers()) {
    const WatchFigures f = FiguresOf(w.history);
    const QString label = EscapedText(w.server.Label());
    QString line = QStringLiteral("  %1：查询%2次，可用%3次，拒绝%4次，无应答%5次")
                       .arg(label)
                       .arg(f.count)
                       .arg(f.usable)
                       .arg(f.refused)
                       .arg(f.lost);
    if (f.median_offset_us) {
      line += QStringLiteral("；偏差最小%1、中位%2、最大%3毫秒，抖动%4，中位延迟%5毫秒")
                  .arg(ms(f.min_offset_us), ms(f.median_offset_us), ms(f.max_offset_us),
                       f.jitter_us ? Milliseconds(static_cast<std::int64_t>(*f.jitter_us + 0.5)) +
                                         QStringLiteral("毫秒")
                                   : QStringLiteral("—"),
                       ms(f.median_delay_us));
    }
    // The first server listed is the reference for every later line; a later server gets the
    // comparison only when OffsetDifference yields a value, and a difference of zero or more reads
    // as "快".
    if (first) {
      if (const auto d = OffsetDifference(*first, f))
        line += (*d >= 0 ? QStringLiteral("；比%1快%2毫秒") : QStringLiteral("；比%1慢%2毫秒"))
                    .arg(first_label, Milliseconds(*d));
    } else {
      first = f;
      first_label = label;
    }
    lines << line;
  }
  return lines;
}

}  // namespace timesync
