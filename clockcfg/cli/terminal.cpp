#include "terminal.h"

#include <QEventLoop>
#include <QTextStream>

#include "adapters.h"
#include "commandline.h"
#include "devicetable.h"
#include "diagnostics.h"
#include "documentfile.h"
#include "exchangeengine.h"
#include "firewall.h"
#include "interrupt.h"
#include "moduleplan.h"
#include "plancommands.h"
#include "planfiles.h"
#include "planrun.h"
#include "planseries.h"
#include "plansummary.h"
#include "reportfile.h"
#include "reportsheet.h"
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
const QString kFillPlanOption = QStringLiteral("fill-plan");
const QString kNamePatternOption = QStringLiteral("name-pattern");
const QString kFirstNumberOption = QStringLiteral("first-number");
const QString kNumberWidthOption = QStringLiteral("number-width");
const QString kFirstIpOption = QStringLiteral("first-ip");
const QString kMaskOption = QStringLiteral("mask");
const QString kGatewayOption = QStringLiteral("gateway");
const QString kNtpServerOption = QStringLiteral("ntp-server");
const QString kPollIntervalOption = QStringLiteral("poll-interval");
const QString kOrderOption = QStringLiteral("order");
// The choices of a series, which only --fill-plan takes.
const QString kSeriesOptions[] = {kNamePatternOption, kFirstNumberOption, kNumberWidthOption,
                                  kFirstIpOption,     kMaskOption,        kGatewayOption,
                                  kNtpServerOption,   kPollIntervalOption, kOrderOption};
const QString kReportOption = QStringLiteral("report");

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

  // Ctrl+C (the first press; a second ends the process): a run under way
  // ends after its module in flight, as the window's stop does; a search
  // ends at once, before anything is sent.
  void Interrupt() {
    interrupted_ = true;
    if (run_.Running()) {
      if (!run_.Stopping())
        err_ << QStringLiteral("正在停止：当前模块完成后不再配置其他模块。") << Qt::endl;
      run_.Stop();
    } else if (loop_.isRunning()) {
      loop_.quit();
    }
  }
  bool Interrupted() const { return interrupted_; }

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
    if (!interrupted_) loop_.exec();
    return true;
  }

  void ExplainEmptySearch() {
    // The window's explanation, without its pointers to the window's F12
    // and F1.
    QString why = OperationSummary(engine_.LastReport(), 0, &firewall_);
    why.remove(QString::fromUtf16(kDiagnosticsKeyHint));
    why.remove(QString::fromUtf16(kGuideKeyHint));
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
  // per line, and below each line its name and version, time source and
  // adapter.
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
      PrintWrapped(out_, field(PlanColumn::kName, s.name) + u'，' + field(PlanColumn::kVersion, s.version));
      PrintWrapped(out_, QStringList{field(PlanColumn::kNtpServer, s.ntp_server),
                                     field(PlanColumn::kPollInterval, s.poll_interval),
                                     field(PlanColumn::kAdapter, table_.AdapterOf(slot))}
                             .join(u'，'));
    }
    out_ << QStringLiteral("共检测设备%1个。").arg(table_.DeviceCount()) << Qt::endl;
  }

  const DeviceTable& Table() const { return table_; }
  // The run's entries with their results (after Apply).
  const std::vector<PlanEntry>& RunEntries() const { return run_.Entries(); }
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
    if (interrupted_) run_.Stop();  // pressed before the loop could hand it over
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
  bool interrupted_ = false;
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

// A refused plan's message, a line at a time: each line is escaped alone.
void PrintLines(TerminalStream& out, const QString& text) {
  for (const QString& line : text.split(u'\n')) out << line << Qt::endl;
}

// The modules that answered but are in no plan row, a line each: a row
// 未找到 beside one of them is most likely a mistyped MAC.
void PrintUnplanned(TerminalStream& out, const UnplannedModules& unplanned) {
  if (unplanned.count == 0) return;
  out << UnplannedHeading(unplanned) << Qt::endl;
  for (const QString& module : unplanned.named) PrintWrapped(out, module);
  if (unplanned.count > unplanned.named.size())
    PrintWrapped(out, QStringLiteral("……另有%1个").arg(unplanned.count - unplanned.named.size()));
}

// Writes the report's `html` to `report_path` (nothing when it is empty)
// and tells where it went; a file that cannot be written turns a success
// into kUnwritableFileStatus.
int WithReport(TerminalStream& out, TerminalStream& err, int status, const QString& report_path,
               const QString& html) {
  if (report_path.isEmpty()) return status;
  out.flush();
  if (const QString error = WriteReport(report_path, html); !error.isEmpty()) {
    err << error << Qt::endl;
    return status == 0 ? desktop::kUnwritableFileStatus : status;
  }
  err << ReportWrittenText(report_path) << Qt::endl;
  return status;
}

int Apply(const QString& path, bool send, const QString& report_path) {
  TerminalStream out(desktop::StandardOutputDevice());
  TerminalStream err(desktop::StandardErrorDevice());
  const PlanRead plan = ReadPlanFile(path);
  if (!plan.error.isEmpty()) {
    PrintLines(err, plan.error);
    err << QStringLiteral("未发送任何配置。") << Qt::endl;
    return 2;
  }
  Session session(out, err);
  const desktop::CtrlCGuard ctrl_c([&session] { session.Interrupt(); });
  const auto stopped_before_sending = [&] {
    err << QStringLiteral("已停止：未发送任何配置。") << Qt::endl;
    return desktop::kInterruptedStatus;
  };
  if (!session.Search()) return 1;
  if (ctrl_c.Pressed()) return stopped_before_sending();
  if (session.Table().DeviceCount() == 0) session.ExplainEmptySearch();
  std::vector<PlanEntry> entries = MatchPlan(plan.rows, session.Table(), session.LocalAddresses());

  const PlanCounts counts = CountPlan(entries);
  // With no module found, the explanation above says it once for every row.
  if (session.Table().DeviceCount() > 0)
    for (const PlanEntry& e : entries) PrintEntry(out, e);
  PrintUnplanned(out, FindUnplanned(entries, session.Table()));
  out << PlanPreviewSummary(counts) << Qt::endl;
  const bool all_found =
      counts.Of(PlanResult::kNotFound) == 0 && counts.Of(PlanResult::kDuplicateMac) == 0;
  // The record of the run (--report comes only with --yes).
  const auto report = [&](int status, const std::vector<PlanEntry>& run) {
    const ReportHeading heading =
        HeadingNow(session.Table(), desktop::ProgramVersion(), path, plan.sha256);
    return WithReport(out, err, status, report_path, RunReportHtml(heading, run, session.Table()));
  };
  if (!send || session.Table().DeviceCount() == 0) {
    if (counts.Of(PlanResult::kPending) > 0)
      out << QStringLiteral("未发送任何配置：核对无误后加 --yes 执行。") << Qt::endl;
    return send ? report(all_found ? 0 : 1, entries) : all_found ? 0 : 1;
  }
  if (ctrl_c.Pressed()) return stopped_before_sending();
  const bool confirmed = session.Apply(std::move(entries));
  return report(session.Interrupted() ? desktop::kInterruptedStatus : confirmed ? 0 : 1,
                session.RunEntries());
}

int Search(const QString& csv_path, const QString& report_path) {
  TerminalStream out(desktop::StandardOutputDevice());
  TerminalStream err(desktop::StandardErrorDevice());
  Session session(out, err);
  const desktop::CtrlCGuard ctrl_c([&session] { session.Interrupt(); });
  if (!session.Search()) return 1;
  if (ctrl_c.Pressed()) {
    // What was heard so far, but no file: a list cut short is not the list.
    if (csv_path.isEmpty() && session.Table().DeviceCount() > 0) session.PrintModules();
    err << QStringLiteral("已停止：搜索未完成") << (csv_path.isEmpty() ? QString() : QStringLiteral("，未导出"))
        << QStringLiteral("。") << Qt::endl;
    return desktop::kInterruptedStatus;
  }
  if (session.Table().DeviceCount() == 0) {
    session.ExplainEmptySearch();
    return 1;
  }
  session.WarnSharedKeys();
  const auto report = [&](int status) {
    return WithReport(out, err, status, report_path,
                      SearchReportHtml(HeadingNow(session.Table(), desktop::ProgramVersion()),
                                       session.Table()));
  };
  if (csv_path.isEmpty()) {
    session.PrintModules();
    return report(0);
  }
  out.flush();
  if (const QString error = WriteModuleList(session.Table(), csv_path); !error.isEmpty()) {
    err << error << Qt::endl;
    return desktop::kUnwritableFileStatus;
  }
  err << ModuleListWrittenText(session.Table().DeviceCount(), csv_path) << Qt::endl;
  return report(0);
}

// One search, then the series over every module found, shown as --apply
// shows a plan and written as a plan file for review; nothing is sent. The
// choices are checked before the search.
int FillPlan(const QString& path, const SeriesChoices& choices) {
  TerminalStream out(desktop::StandardOutputDevice());
  TerminalStream err(desktop::StandardErrorDevice());
  if (const QString error = SeriesChoicesError(choices); !error.isEmpty()) {
    PrintLines(err, error);
    err << QStringLiteral("未写入计划表。") << Qt::endl;
    return 2;
  }
  // The plan on standard output: the preview goes with the messages.
  TerminalStream& preview = path == QStringLiteral("-") ? err : out;
  Session session(preview, err);
  const desktop::CtrlCGuard ctrl_c([&session] { session.Interrupt(); });
  if (!session.Search()) return 1;
  if (ctrl_c.Pressed()) {
    err << QStringLiteral("已停止：搜索未完成，未写入计划表。") << Qt::endl;
    return desktop::kInterruptedStatus;
  }
  if (session.Table().DeviceCount() == 0) {
    session.ExplainEmptySearch();
    return 1;
  }
  session.WarnSharedKeys();
  const SeriesPlan series = FillSeries(session.Table(), choices, session.LocalAddresses());
  if (!series.error.isEmpty()) {
    PrintLines(err, series.error);
    err << QStringLiteral("未写入计划表。") << Qt::endl;
    return 2;
  }
  for (const PlanEntry& e : series.entries) PrintEntry(preview, e);
  preview << PlanPreviewSummary(CountPlan(series.entries)) << Qt::endl;
  preview.flush();
  if (const QString error = desktop::WriteDocumentFile(path, SeriesPlanCsv(session.Table(), series.entries));
      !error.isEmpty()) {
    err << error << Qt::endl;
    return desktop::kUnwritableFileStatus;
  }
  err << SeriesPlanWrittenText(static_cast<int>(series.entries.size()), path) << Qt::endl;
  return 0;
}

SeriesChoices SeriesChoicesOf(const QCommandLineParser& parser) {
  SeriesChoices c;
  c.name_pattern = parser.value(kNamePatternOption);
  if (parser.isSet(kFirstNumberOption)) c.first_number = parser.value(kFirstNumberOption);
  c.number_width = parser.value(kNumberWidthOption);
  c.first_ip = parser.value(kFirstIpOption);
  c.mask = parser.value(kMaskOption);
  c.gateway = parser.value(kGatewayOption);
  c.ntp_server = parser.value(kNtpServerOption);
  c.poll_interval = parser.value(kPollIntervalOption);
  c.order = parser.value(kOrderOption) == QStringLiteral("mac") ? SeriesOrder::kMac : SeriesOrder::kList;
  return c;
}

}  // namespace

QList<QCommandLineOption> TerminalOptions() {
  return {
      {kSearchOption,
       QStringLiteral("搜索一次（不打开窗口，不需要显示器），以表格列出找到的模块。"
                      "退出状态：找到模块为0，未找到或无法搜索为1，命令行有误为2，按Ctrl+C停止为130。")},
      {kCsvOption,
       QStringLiteral("与 --search 一起使用：把模块列表写成CSV文件（UTF-8，带BOM），“-”为标准输出；"
                      "无法写入时退出状态为1，原有的文件不变。"),
       QStringLiteral("文件")},
      {kApplyOption,
       QStringLiteral("搜索后按计划表（CSV，列同导出的列表，顺序不限，MAC地址必填，空单元格保留原值）"
                      "匹配模块，列出将要做的修改和警告；不加 --yes 不发送。计划表有误时什么也不发送，"
                      "退出状态为2。"),
       QStringLiteral("计划表.csv")},
      {kYesOption,
       QStringLiteral("与 --apply 一起使用：确实发送，逐个配置模块并列出结果。计划表每一行的模块都找到、"
                      "修改全部确认成功时退出状态为0，否则为1。按Ctrl+C停止：当前模块完成后不再配置其他模块，"
                      "列出结果，退出状态为130；再按一次Ctrl+C立即退出。")},
      {kFillPlanOption,
       QStringLiteral("与 --search 一起使用：为找到的全部模块批量编号，列出将要做的修改和警告，"
                      "并写成计划表（格式同导出的列表，“-”为标准输出），供核对后用 --apply 执行；"
                      "不发送任何配置。以下选项都可省略，省略的项保留模块原值。编号有误时什么也不写，"
                      "退出状态为2。"),
       QStringLiteral("计划表.csv")},
      {kNamePatternOption,
       QStringLiteral("与 --fill-plan 一起使用：模块名格式，{n}代表编号，如“{n}号楼层钟”；"
                      "不含{n}时所有模块同名。模块名最多64字节（GBK，约32个汉字）。"),
       QStringLiteral("格式")},
      {kFirstNumberOption, QStringLiteral("与 --fill-plan 一起使用：起始编号，0到999999，默认为1。"),
       QStringLiteral("编号")},
      {kNumberWidthOption,
       QStringLiteral("与 --fill-plan 一起使用：编号位数，0到9，不足的前面补0（如3位：001）；默认不补0。"),
       QStringLiteral("位数")},
      {kFirstIpOption,
       QStringLiteral("与 --fill-plan 一起使用：起始IP地址，之后每个模块加1（192.168.0.255之后为192.168.1.0）。"),
       QStringLiteral("IP地址")},
      {kMaskOption, QStringLiteral("与 --fill-plan 一起使用：所有模块的子网掩码。"), QStringLiteral("子网掩码")},
      {kGatewayOption, QStringLiteral("与 --fill-plan 一起使用：所有模块的默认网关。"), QStringLiteral("默认网关")},
      {kNtpServerOption, QStringLiteral("与 --fill-plan 一起使用：所有模块的NTP服务器。"), QStringLiteral("NTP服务器")},
      {kPollIntervalOption,
       QStringLiteral("与 --fill-plan 一起使用：所有模块的轮训间隔，单位10毫秒，0到65535。"),
       QStringLiteral("间隔")},
      {kOrderOption,
       QStringLiteral("与 --fill-plan 一起使用：编号顺序，list为列表顺序（模块应答的顺序，默认），"
                      "mac为按MAC地址从小到大。"),
       QStringLiteral("list|mac")},
      {kReportOption,
       QStringLiteral("与 --apply --yes 一起使用：配置结束后把调试报告（日期时间、计算机、程序版本、网卡、"
                      "计划表及其SHA-256，每个模块的MAC地址、模块版本、各项设置的原值 → 计划值 → 模块确认的值"
                      "和结果，警告、统计、技术人员和验收人签字处）写成文件；与 --search 一起使用：写成搜索到的"
                      "模块清单（无结果）。文件名以.pdf结尾为PDF（A4），以.html结尾为HTML。"
                      "无法写入时退出状态为1。"),
       QStringLiteral("报告.pdf")},
  };
}

QStringList TerminalFontOptions() { return {kReportOption}; }

std::optional<int> RunTerminalCommand(const QCommandLineParser& parser) {
  const bool search = parser.isSet(kSearchOption);
  const bool apply = parser.isSet(kApplyOption);
  TerminalStream err(desktop::StandardErrorDevice());
  const auto refuse = [&](const QString& why) {
    err << QStringLiteral("错误：") << why << QStringLiteral("（见 --help）") << Qt::endl;
    return 2;
  };
  if (search && apply) return refuse(QStringLiteral("--search 与 --apply 不能一起使用"));
  if (parser.isSet(kCsvOption) && !search) return refuse(QStringLiteral("--csv 只能与 --search 一起使用"));
  if (parser.isSet(kYesOption) && !apply) return refuse(QStringLiteral("--yes 只能与 --apply 一起使用"));
  const bool fill = parser.isSet(kFillPlanOption);
  if (fill && !search) return refuse(QStringLiteral("--fill-plan 只能与 --search 一起使用"));
  if (fill && parser.isSet(kCsvOption)) return refuse(QStringLiteral("--csv 与 --fill-plan 不能一起使用"));
  for (const QString& option : kSeriesOptions)
    if (parser.isSet(option) && !fill)
      return refuse(QStringLiteral("--%1 只能与 --fill-plan 一起使用").arg(option));
  if (const QString order = parser.value(kOrderOption);
      parser.isSet(kOrderOption) && order != QStringLiteral("list") && order != QStringLiteral("mac"))
    return refuse(QStringLiteral("--order 应为 list 或 mac，而不是%1").arg(Quoted(order)));
  const QString report = parser.value(kReportOption);
  if (parser.isSet(kReportOption)) {
    if (!search && !apply) return refuse(QStringLiteral("--report 只能与 --search 或 --apply 一起使用"));
    if (fill) return refuse(QStringLiteral("--report 与 --fill-plan 不能一起使用"));
    if (apply && !parser.isSet(kYesOption))
      return refuse(QStringLiteral("--report 与 --apply 一起使用时须加 --yes（报告记录配置的结果）"));
    if (!ReportFormatOf(report))
      return refuse(QStringLiteral("--report 的文件名须以.pdf或.html结尾"));
  }
  if (!search && !apply) return std::nullopt;
  const int status = fill     ? FillPlan(parser.value(kFillPlanOption), SeriesChoicesOf(parser))
                     : search ? Search(parser.value(kCsvOption), report)
                              : Apply(parser.value(kApplyOption), parser.isSet(kYesOption), report);
  // What the table or the results said did not all arrive: no success.
  if (desktop::StandardOutputFailed()) {
    err << QStringLiteral("无法写入标准输出。") << Qt::endl;
    return status == 0 ? desktop::kUnwritableFileStatus : status;
  }
  return status;
}

}  // namespace clockcfg
