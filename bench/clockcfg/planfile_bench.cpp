// Reading plan files of the worst shapes at the 4 MB limit, and sources that
// report no size: for each, the processor time ReadPlanFile takes, the peak memory it
// adds to the process, and that peak as a multiple of the file's size. Each
// case runs in a process of its own (this program, started with --read), so
// that its peak is its own. Touches no network and no clock.
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "moduleplan.h"
#include "planfiles.h"

namespace {

using namespace clockcfg;

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long StatusKib(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
  return -1;
}

// The child: reads one plan and prints "milliseconds peak_kib rows result".
int ReadOne(const QString& path) {
  const long before = StatusKib("VmRSS");
  // Processor time: the machine may be shared, and waiting is not reading.
  const auto cpu_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  const double start = cpu_ms();
  const PlanRead read = ReadPlanFile(path);
  const double ms = cpu_ms() - start;
  const long peak = StatusKib("VmHWM") - before;
  const QString result = read.error.isEmpty() ? QStringLiteral("read") : read.error.left(60);
  std::printf("%.1f %ld %zu %s\n", ms, peak, read.rows.size(), qPrintable(result));
  return 0;
}

QByteArray Mac(int n) { return QStringLiteral("0243%1").arg(n, 8, 16, QLatin1Char('0')).toLatin1(); }

// `head` then `unit` repeated to fill 4 MB exactly.
QByteArray Fill(const QByteArray& head, const std::function<QByteArray(int)>& unit) {
  QByteArray out = head;
  for (int i = 0;; ++i) {
    const QByteArray next = unit(i);
    if (out.size() + next.size() > kMaxPlanBytes) break;
    out += next;
  }
  return out;
}

struct Case {
  const char* label;
  QByteArray file;   // written to a file; empty for a named source
  QString source;    // a device, or /dev/stdin fed `pipe`
  QByteArray pipe;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.addHelpOption();
  const QCommandLineOption read_opt(QStringLiteral("read"), QStringLiteral("(internal) Read one plan and report."), QStringLiteral("PATH"));
  p.addOption(read_opt);
  p.process(app);
  if (p.isSet(read_opt)) return ReadOne(p.value(read_opt));

  const QByteArray header = QByteArray("MAC\xE5\x9C\xB0\xE5\x9D\x80,\xE6\xA8\xA1\xE5\x9D\x97\xE5\x90\x8D\n");  // MAC地址,模块名
  const QByteArray row = "02:43:48:00:00:01,CLOCK\n";
  const QByteArray gbk_name = "\xD2\xBB\xBA\xC5\xC2\xA5\xC4\xB8\xD6\xD3";  // 一号楼母钟 in GBK
  const std::vector<Case> cases = {
      {"empty lines (LF)", Fill(header + row, [](int) { return QByteArray("\n"); }), {}, {}},
      {"empty lines (CRLF)", Fill(header + row, [](int) { return QByteArray("\r\n"); }), {}, {}},
      {"one line of commas", Fill(header + row, [](int) { return QByteArray(","); }), {}, {}},
      {"rows of bare MACs", Fill("MAC\xE5\x9C\xB0\xE5\x9D\x80\n", [](int i) { return Mac(i) + '\n'; }), {}, {}},
      {"rows with GBK names", Fill(QByteArray("MAC\xB5\xD8\xD6\xB7,\xC4\xA3\xBF\xE9\xC3\xFB\n"),
                                   [&](int i) { return Mac(i) + ',' + gbk_name + QByteArray::number(i) + "\r\n"; }), {}, {}},
      {"one 4 MB name", Fill(header + "02:43:48:00:00:01,\"", [](int) { return QByteArray("x"); }).chopped(1) + '"',
       {}, {}},
      {"/dev/zero", {}, QStringLiteral("/dev/zero"), {}},
      {"6 MB through a pipe", {}, QStringLiteral("/dev/stdin"), header + row + QByteArray(6 * 1024 * 1024, '\n')},
  };

  QTemporaryDir dir;
  if (!dir.isValid()) return 2;
  std::printf("%-22s %9s %9s %9s %9s %8s  %s\n", "plan", "bytes", "rows", "cpu ms", "peak MiB", "x size", "result");
  for (const Case& c : cases) {
    QString path = c.source;
    qint64 size = c.pipe.isEmpty() ? kMaxPlanBytes + 1 : c.pipe.size();
    if (path.isEmpty()) {
      path = dir.filePath(QString::fromLatin1(c.label).replace(u' ', u'_'));
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly) || f.write(c.file) != c.file.size()) return 2;
      size = c.file.size();
    }
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), path});
    if (!c.pipe.isEmpty()) {
      child.write(c.pipe);
      child.closeWriteChannel();
    }
    if (!child.waitForFinished(60000)) {
      child.kill();
      std::printf("%-22s did not finish within 60 s\n", c.label);
      continue;
    }
    const QStringList out = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
    const double peak_mib = out.value(1).toDouble() / 1024.0;
    std::printf("%-22s %9lld %9s %9s %9.1f %8.1f  %s\n", c.label, static_cast<long long>(size),
                qPrintable(out.value(2)), qPrintable(out.value(0)), peak_mib,
                peak_mib * 1024 * 1024 / static_cast<double>(std::min<qint64>(size, kMaxPlanBytes + 1)),
                qPrintable(out.mid(3).join(u' ')));
  }
  return 0;
}
