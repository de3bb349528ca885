#include "terminal.h"

#include <QEventLoop>
#include <QTextStream>

#include "adapters.h"
#include "devicetable.h"
#include "diagnostics.h"
#include "exchangeengine.h"
#include "firewall.h"
#include "moduleplan.h"
#include "plancommands.h"
#include "planfiles.h"
#include "planrun.h"
#include "plansummary.h"
#include "standardstreams.h"
#include "terminaltext.h"
#include "tracecategory.h"
#include "udpendpoint.h"

namespace clockcfg {
namespace {

const QString kSearchOption = QStringLiteral("search");
const QString kCsvOption = QStringLiteral("csv");
const QString kApplyOption = QStringLiteral("apply");
const QString kYesOption = QStringLiteral("yes");

// Standard output or standard error, the only way text reaches the
// terminal: every control character in what is printed is written out
// (\x1B), so that a module name from the network or a cell of a plan cannot
// move the cursor, rewrite a line or start one of its own. Lines end with
// Qt::endl only; a line break inside a text is shown as \x0A.
class TerminalStream {
 public:
  explicit TerminalStream(QIODevice* device) : stream_(device) {}
  TerminalStream& operator<<(QStringView text) {
    stream_ << EscapeControls(text);
    return *this;
  }
  TerminalStream& operator<<(const QString& text) { return *this << QStringView(text); }
  TerminalStream& operator<<(QTextStream& (*manipulator)(QTextStream&)) {
    stream_ << manipulator;
    return *this;
  }
  void flush() { stream_.flush(); }

 private:
  QTextStream stream_;
};

// What the window's status line would say goes nowhere; traces go to the
// category, errors to standard error.
class TerminalView : public EngineView {
 public:
  explicit TerminalView(TerminalStream& err) : err_(err) {}
  void RefreshDeviceGrid() override {}
  void ShowDeviceRow(int) override {}
  void ShowDeviceFields(int) override {}
  void SetStatusText(const QString&) override {}
  void Trace(const QString& line) override { qCDebug(lcClockcfgTrace).noquote() << line; }
  void ReportError(const QString& message) override { err_ << message << Qt::endl; }
  bool TraceEnabled() const override { return lcClockcfgTrace().isDebugEnabled(); }

 private:
  TerminalStream& err_;
};

using desktop::DisplayWidth;
using desktop::PadToWidth;

// A line of at most 80 columns, or several: `first` starts the first, the
// rest are indented two columns deeper.
void PrintWrapped(TerminalStream& out, const QString& text, const QString& first = QStringLiteral("    ")) {
  // Written out before it is measured: an escaped control takes columns.
  for (const QString& line : desktop::WrapToWidth(EscapeControls(text), desktop::kTerminalColumns, first,
                                                   first + QStringLiteral("  ")))
    out << line << Qt::endl;
}

// The program's objects for one terminal command.
class Session : public PlanRunView {
 public:
  Session(TerminalStream& out, TerminalStream& err)
      : out_(out), err_(err), view_(err), engine_(table_, endpoint_, timer_, view_, &adapters_),
        run_(table_, engine_) {
    endpoint_.SetDatagramHandler([this](std::span<const std::uint8_t> datagram, int adapter) {
      engine_.UdpServer1Read(datagram, adapter);
    });
    timer_.SetTickHandler([this] { engine_.Timer1Timer(); });
    engine_.SetOperationEndedHandler([this](OperationMode mode, int slot, bool confirmed) {
      if (mode == OperationMode::Searching) loop_.quit();
      run_.OperationEnded(mode, slot, confirmed);
    });
  }

  // One search to its end. False (with the window's message) when the
  // endpoint cannot be opened.
  bool Search() {
    table_.ClearDevices();
    try {
      engine_.OpenEndpoint();
    } catch (const EndpointError& e) {
      err_ << QString::fromUtf8(e.what()) << Qt::endl;
      return false;
    }
    BuildSearchFrame(table_.Outgoing());
    engine_.StartExchange(OperationMode::Searching, QStringLiteral("正在检索......"));
    loop_.exec();
    return true;
  }

  void ExplainEmptySearch() {
    // The window's explanation, without its pointer to the window's F12.
    QString why = OperationSummary(engine_.LastReport(), 0, &firewall_);
    why.remove(QString::fromUtf16(kDiagnosticsKeyHint));
    err_ << QStringLiteral("超时，搜索设备失败") << Qt::endl;
    for (const QString& line : why.trimmed().split(u'\n')) err_ << line << Qt::endl;
  }

  // Two modules under one MAC: a line each on standard error, whatever
  // standard output carries (a table, or the list for a file).
  void WarnSharedKeys() {
    for (const QString& line : SharedKeyLines(engine_.LastReport()))
      err_ << QStringLiteral("警告：") << line << Qt::endl;
  }

  // For 80 columns: a table of the MAC and the three addresses, one module
  // per line, and below each line its name, time source and adapter.
  void PrintModules() {
    constexpr PlanColumn kTable[] = {PlanColumn::kMac, PlanColumn::kIp, PlanColumn::kMask,
                                     PlanColumn::kGateway};
    QList<QStringList> rows;
    QStringList header;
    for (PlanColumn c : kTable) header << PlanColumnTitle(c);
    rows << header;
    for (int slot = 1; slot <= table_.DeviceCount(); ++slot) {
      const ModuleSettingsText s = SettingsText(table_.Slot(slot));
      rows << QStringList{s.mac, s.ip, s.mask, s.gateway};
    }
    std::vector<int> widths(std::size(kTable), 0);
    for (const QStringList& row : rows)
      for (std::size_t c = 0; c < std::size(kTable); ++c)
        widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    for (qsizetype r = 0; r < rows.size(); ++r) {
      QString line;
      for (std::size_t c = 0; c < std::size(kTable); ++c)
        line += c + 1 < std::size(kTable) ? PadToWidth(rows[r][c], widths[c] + 2) : rows[r][c];
      out_ << line << Qt::endl;
      if (r == 0) continue;
      const int slot = static_cast<int>(r);
      const ModuleSettingsText s = SettingsText(table_.Slot(slot));
      const auto field = [](PlanColumn c, const QString& value) {
        return PlanColumnTitle(c) + u'：' + value;
      };
      PrintWrapped(out_, field(PlanColumn::kName, s.name));
      PrintWrapped(out_, QStringList{field(PlanColumn::kNtpServer, s.ntp_server),
                                     field(PlanColumn::kPollInterval, s.poll_interval),
                                     field(PlanColumn::kAdapter, table_.AdapterOf(slot))}
                             .join(u'，'));
    }
    out_ << QStringLiteral("共检测设备%1个。").arg(table_.DeviceCount()) << Qt::endl;
  }

  const DeviceTable& Table() const { return table_; }
  QStringList LocalAddresses() const { return adapters_.LocalAddresses(); }

  // Sends the plan module after module and ends with the window's summary;
  // true when every row holds the plan now.
  bool Apply(std::vector<PlanEntry> entries) {
    try {
      run_.Start(std::move(entries), this);
    } catch (const EndpointError& e) {
      err_ << QString::fromUtf8(e.what()) << Qt::endl;
      return false;
    }
    if (run_.Running()) loop_.exec();
    const PlanCounts counts = CountPlan(run_.Entries());
    out_ << PlanRunSummary(counts) << Qt::endl;
    if (const QString again = PlanRetryHint(counts); !again.isEmpty()) PrintWrapped(out_, again, {});
    return run_.AllConfirmed();
  }

  void PlanEntryChanged(std::size_t index) override {
    const PlanEntry& e = run_.Entries()[index];
    if (e.result == PlanResult::kPending) return;  // started; its result follows
    out_ << QStringLiteral("第%1行 %2：%3").arg(e.row.line).arg(e.current.mac, PlanOutcomeText(e))
         << Qt::endl;
  }
  void PlanRunFinished() override { loop_.quit(); }

 private:
  TerminalStream& out_;
  TerminalStream& err_;
  DeviceTable table_;
  UdpEndpoint endpoint_;
  SystemAdapters adapters_;
  SystemFirewall firewall_;
  QtRetryTimer timer_;
  TerminalView view_;
  ExchangeEngine engine_;
  PlanRun run_;
  QEventLoop loop_;
};

// "模块名：SNTP_MODULE11 → 一号楼母钟", "IP地址：…" for the fields that change
// ("?" for the current value of a module not found).
QStringList Changes(const PlanEntry& e) {
  const QString ModuleSettingsText::*fields[] = {
      &ModuleSettingsText::name, &ModuleSettingsText::ip, &ModuleSettingsText::mask,
      &ModuleSettingsText::gateway, nullptr, &ModuleSettingsText::ntp_server,
      &ModuleSettingsText::poll_interval};
  QStringList parts;
  for (int c = 0; c < 7; ++c) {
    if (fields[c] == nullptr) continue;
    const QString& from = e.current.*fields[c];
    const QString& to = e.planned.*fields[c];
    if (e.slot == 0 ? !to.isEmpty() : from != to)
      parts << QStringLiteral("%1：%2 → %3")
                   .arg(PlanColumnTitle(static_cast<PlanColumn>(c)), e.slot == 0 ? QStringLiteral("?") : from, to);
  }
  return parts;
}

// One plan row for 80 columns: its line, MAC and result, then each change
// and each warning on an indented line of its own.
void PrintEntry(TerminalStream& out, const PlanEntry& e) {
  out << QStringLiteral("第%1行 %2：%3").arg(e.row.line).arg(MacText(e.row.mac), PlanOutcomeText(e))
      << Qt::endl;
  for (const QString& change : Changes(e)) PrintWrapped(out, change);
  for (const QString& w : e.warnings) PrintWrapped(out, QStringLiteral("警告：") + w);
}

int Apply(const QString& path, bool send) {
  TerminalStream out(desktop::StandardOutputDevice());
  TerminalStream err(desktop::StandardErrorDevice());
  const PlanRead plan = ReadPlanFile(path);
  if (!plan.error.isEmpty()) {
    err << plan.error << Qt::endl << QStringLiteral("未发送任何配置。") << Qt::endl;
    return 2;
  }
  Session session(out, err);
  if (!session.Search()) return 1;
  if (session.Table().DeviceCount() == 0) session.ExplainEmptySearch();
  std::vector<PlanEntry> entries = MatchPlan(plan.rows, session.Table(), session.LocalAddresses());

  const PlanCounts counts = CountPlan(entries);
  // With no module found, the explanation above says it once for every row.
  if (session.Table().DeviceCount() > 0)
    for (const PlanEntry& e : entries) PrintEntry(out, e);
  out << PlanPreviewSummary(counts) << Qt::endl;
  const bool all_found =
      counts.Of(PlanResult::kNotFound) == 0 && counts.Of(PlanResult::kDuplicateMac) == 0;
  if (!send || session.Table().DeviceCount() == 0) {
    if (counts.Of(PlanResult::kPending) > 0)
      out << QStringLiteral("未发送任何配置：核对无误后加 --yes 执行。") << Qt::endl;
    return all_found ? 0 : 1;
  }
  return session.Apply(std::move(entries)) ? 0 : 1;
}

int Search(const QString& csv_path) {
  TerminalStream out(desktop::StandardOutputDevice());
  TerminalStream err(desktop::StandardErrorDevice());
  Session session(out, err);
  if (!session.Search()) return 1;
  if (session.Table().DeviceCount() == 0) {
    session.ExplainEmptySearch();
    return 1;
  }
  session.WarnSharedKeys();
  if (csv_path.isEmpty()) {
    session.PrintModules();
    return 0;
  }
  out.flush();
  if (const QString error = WriteModuleList(session.Table(), csv_path); !error.isEmpty()) {
    err << error << Qt::endl;
    return 1;
  }
  err << ModuleListWrittenText(session.Table().DeviceCount(), csv_path) << Qt::endl;
  return 0;
}

}  // namespace

QList<QCommandLineOption> TerminalOptions() {
  return {
      {kSearchOption,
       QStringLiteral("搜索一次（不打开窗口，不需要显示器），以表格列出找到的模块。"
                      "退出状态：找到模块为0，未找到或无法搜索为1，命令行有误为2。")},
      {kCsvOption,
       QStringLiteral("与 --search 同用：把模块列表写成CSV文件（UTF-8，带BOM），“-”为标准输出。"),
       QStringLiteral("FILE")},
      {kApplyOption,
       QStringLiteral("搜索后按计划表（CSV，列同导出的列表，顺序不限，MAC地址必填，空单元格保留原值）"
                      "匹配模块，列出将要做的修改和警告；不加 --yes 不发送。计划表有误时什么也不发送，"
                      "退出状态为2。"),
       QStringLiteral("PLAN.csv")},
      {kYesOption,
       QStringLiteral("与 --apply 同用：确实发送，逐个配置模块并列出结果。计划表每一行的模块都找到、"
                      "修改全部确认成功时退出状态为0，否则为1。")},
  };
}

std::optional<int> RunTerminalCommand(const QCommandLineParser& parser) {
  const bool search = parser.isSet(kSearchOption);
  const bool apply = parser.isSet(kApplyOption);
  TerminalStream err(desktop::StandardErrorDevice());
  const auto refuse = [&](const QString& why) {
    err << QStringLiteral("错误：") << why << QStringLiteral("（见 --help）") << Qt::endl;
    return 2;
  };
  if (search && apply) return refuse(QStringLiteral("--search 与 --apply 不能同用"));
  if (parser.isSet(kCsvOption) && !search) return refuse(QStringLiteral("--csv 只能与 --search 同用"));
  if (parser.isSet(kYesOption) && !apply) return refuse(QStringLiteral("--yes 只能与 --apply 同用"));
  if (search) return Search(parser.value(kCsvOption));
  if (apply) return Apply(parser.value(kApplyOption), parser.isSet(kYesOption));
  return std::nullopt;
}

}  // namespace clockcfg
