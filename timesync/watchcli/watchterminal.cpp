#include "watchterminal.h"

#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>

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

std::atomic<bool> g_interrupted{false};
extern "C" void OnInterrupt(int) { g_interrupted = true; }

QString Field(const QString& text, int width) { return text.leftJustified(width); }

}  // namespace

QList<QCommandLineOption> WatchCommandOptions() {
  return {
      {kWatch, QStringLiteral("不打开窗口：每隔几秒向一台或多台服务器查询时间，"
                              "逐条显示偏差、延迟和服务器状态，结束时给出统计；"
                              "不设置本机时钟。服务器用 --server 地址[:端口] 给出，"
                              "可多次给出。")},
      {kInterval, QStringLiteral("与 --watch 一起：查询间隔，秒（默认1，1到3600）。"),
       QStringLiteral("秒")},
      {kCount, QStringLiteral("与 --watch 一起：每台服务器查询的次数，然后退出"
                              "（默认一直查询，直到按Ctrl+C）。"),
       QStringLiteral("次数")},
      {kCsv, QStringLiteral("与 --watch 一起：把每条结果写入CSV文件（UTF-8）。"),
       QStringLiteral("文件")},
  };
}

std::optional<ParsedWatch> ParseWatchOptions(const QCommandLineParser& parser) {
  if (!parser.isSet(kWatch)) {
    for (const QString& name : {kInterval, kCount, kCsv})
      if (parser.isSet(name))
        return ParsedWatch{std::nullopt, QStringLiteral("--%1 只与 --watch 一起使用").arg(name)};
    return std::nullopt;
  }
  const auto refuse = [](const QString& error) { return ParsedWatch{std::nullopt, error}; };
  if (parser.isSet(QStringLiteral("diagnose")))
    return refuse(QStringLiteral("--watch 和 --diagnose 不能一起使用"));
  WatchOptions o;
  int default_port = 123;
  if (parser.isSet(kPort)) {
    bool ok = false;
    default_port = parser.value(kPort).toInt(&ok);
    if (!ok || default_port < 1 || default_port > 65535)
      return refuse(QStringLiteral("端口号“%1”无效，应为1到65535").arg(EscapedText(parser.value(kPort))));
  }
  QStringList servers = parser.values(kServer);
  if (servers.isEmpty()) servers << QStringLiteral("192.168.0.69");  // the window's default
  for (const QString& text : servers) {
    const ParsedServer parsed = ParseWatchServer(text, default_port);
    if (!parsed.server) return refuse(parsed.error);
    if (std::find(o.servers.begin(), o.servers.end(), *parsed.server) == o.servers.end())
      o.servers.push_back(*parsed.server);
  }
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
    o.count = parser.value(kCount).toLong(&ok);
    if (!ok || o.count < 1)
      return refuse(QStringLiteral("次数“%1”无效，应为正整数").arg(EscapedText(parser.value(kCount))));
  }
  o.csv = parser.value(kCsv);
  return ParsedWatch{o, {}};
}

std::optional<int> WatchFromCommandLine(const QCommandLineParser& parser) {
  const std::optional<ParsedWatch> parsed = ParseWatchOptions(parser);
  if (!parsed) return std::nullopt;
  if (!parsed->options) {
    QTextStream(stderr) << QStringLiteral("错误：") << parsed->error << u'\n';
    return 2;
  }
  g_interrupted = false;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  QTextStream out(stdout);
  return RunWatch(*parsed->options, out, [] { return g_interrupted.load(); });
}

int RunWatch(const WatchOptions& o, QTextStream& out, const std::function<bool()>& interrupted) {
  // Each line names a refused answer's reason itself: the client's warning
  // for it would repeat every interval.
  QLoggingCategory::setFilterRules(QStringLiteral("timesync.sntp.warning=false"));
  QFile csv(o.csv);
  if (!o.csv.isEmpty()) {
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QTextStream(stderr) << QStringLiteral("错误：无法写入文件“") << o.csv << QStringLiteral("”：")
                          << csv.errorString() << u'\n';
      return 2;
    }
    csv.write(kUtf8Bom + CsvRecordLine(WatchCsvHeader()).toUtf8());
    csv.flush();
  }

  QEventLoop loop;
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
    if (csv.isOpen()) {
      csv.write(CsvRecordLine(WatchCsvFields(server, a)).toUtf8());
      csv.flush();
    }
    if (watch.Finished()) loop.quit();
  };

  out << QStringLiteral("监测%1台服务器，每%2秒查询一次，不设置本机时钟；按Ctrl+C结束。\n")
             .arg(o.servers.size())
             .arg(o.interval_s)
      << Qt::flush;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (interrupted()) loop.quit();
  });
  poll.start(100);
  watch.Start();
  loop.exec();
  watch.Stop();

  for (const QString& line : WatchSummary(watch)) out << line << u'\n';
  out << Qt::flush;
  const bool all_usable = std::all_of(watch.Servers().begin(), watch.Servers().end(),
                                      [](const ServerWatch::Watched& w) { return w.history.usable > 0; });
  return all_usable ? 0 : 1;
}

QString OffsetBar(std::int64_t offset_us) {
  constexpr int kCells = 8;
  const std::int64_t magnitude = offset_us < 0 ? -offset_us : offset_us;
  int filled = 0;
  for (std::int64_t step = 1; filled < kCells && magnitude >= step; step *= 10) ++filled;
  const QString cells = QString(filled, u'#');
  if (offset_us < 0) return cells.rightJustified(kCells) + u'|' + QString(kCells, u' ');
  return QString(kCells, u' ') + u'|' + cells.leftJustified(kCells);
}

QString WatchLine(const WatchServer& server, const WatchAnswer& a) {
  QString line = LocalTimeText(a.at_us) + QStringLiteral("  ") + Field(EscapedText(server.Label()), 21);
  if (a.kind == AnswerKind::kNoAnswer) return line + OutcomeText(a);
  // A refused answer's offset and delay are not the server's time: not shown.
  const bool usable = a.Usable();
  line += QStringLiteral("偏差 %1 毫秒  延迟 %2 毫秒  层级 %3  闰秒 %4  参考 %5")
              .arg(usable ? SignedMilliseconds(a.offset_us) : QStringLiteral("—"), 12)
              .arg(usable ? SignedMilliseconds(a.delay_us) : QStringLiteral("—"), 8)
              .arg(a.stratum, 2)
              .arg(LeapText(a.leap), Field(ReferenceText(a.stratum, a.reference_id), 15));
  if (a.kind == AnswerKind::kRefused) return line + QStringLiteral("  ") + OutcomeText(a);
  return line + QStringLiteral("  ") + OffsetBar(a.offset_us);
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
