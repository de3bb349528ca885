#include "terminal.h"

#include <QEventLoop>
#include <QTextStream>

#include "adapters.h"
#include "devicetable.h"
#include "diagnostics.h"
#include "exchangeengine.h"
#include "moduleplan.h"
#include "planfiles.h"
#include "planrun.h"
#include "standardstreams.h"
#include "tracecategory.h"
#include "udpendpoint.h"

namespace clockcfg {
namespace {

const QString kSearchOption = QStringLiteral("search");
const QString kCsvOption = QStringLiteral("csv");
const QString kApplyOption = QStringLiteral("apply");
const QString kYesOption = QStringLiteral("yes");

// What the window's status line would say goes nowhere; traces go to the
// category, errors to standard error.
class TerminalView : public EngineView {
 public:
  explicit TerminalView(QTextStream& err) : err_(err) {}
  void RefreshDeviceGrid() override {}
  void ShowDeviceRow(int) override {}
  void ShowDeviceFields(int) override {}
  void SetStatusText(const QString&) override {}
  void Trace(const QString& line) override { qCDebug(lcClockcfgTrace).noquote() << line; }
  void ReportError(const QString& message) override { err_ << message << Qt::endl; }
  bool TraceEnabled() const override { return lcClockcfgTrace().isDebugEnabled(); }

 private:
  QTextStream& err_;
};

// Columns of a terminal are one cell wide, two for CJK characters.
int DisplayWidth(const QString& text) {
  int width = 0;
  for (const QChar c : text) width += c.unicode() >= 0x1100 ? 2 : 1;
  return width;
}

QString Padded(const QString& text, int width) {
  return text + QString(std::max(0, width - DisplayWidth(text)), u' ');
}

// The program's objects for one terminal command.
class Session : public PlanRunView {
 public:
  Session(QTextStream& out, QTextStream& err)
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
    QString why = OperationSummary(engine_.LastReport(), 0);
    why.remove(QString::fromUtf16(kDiagnosticsKeyHint));
    err_ << QStringLiteral("超时，搜索设备失败") << Qt::endl << why.trimmed() << Qt::endl;
  }

  void PrintModules() {
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < kPlanColumnCount; ++c) header << PlanColumnTitle(static_cast<PlanColumn>(c));
    rows << header;
    for (int slot = 1; slot <= table_.DeviceCount(); ++slot) {
      const ModuleSettingsText s = SettingsText(table_.Slot(slot));
      rows << QStringList{s.name, s.ip, s.mask, s.gateway, s.mac, s.ntp_server, s.poll_interval,
                          table_.AdapterOf(slot)};
    }
    std::vector<int> widths(static_cast<std::size_t>(kPlanColumnCount), 0);
    for (const QStringList& row : rows)
      for (int c = 0; c < kPlanColumnCount; ++c)
        widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    for (const QStringList& row : rows) {
      QString line;
      for (int c = 0; c < kPlanColumnCount; ++c)
        line += c + 1 < kPlanColumnCount ? Padded(row[c], widths[c] + 2) : row[c];
      out_ << line << Qt::endl;
    }
    out_ << QStringLiteral("共检测设备%1个。").arg(table_.DeviceCount()) << Qt::endl;
  }

  const DeviceTable& Table() const { return table_; }
  QStringList LocalAddresses() const { return adapters_.LocalAddresses(); }

  // Sends the plan module after module; true when every row holds it now.
  bool Apply(std::vector<PlanEntry> entries) {
    try {
      run_.Start(std::move(entries), this);
    } catch (const EndpointError& e) {
      err_ << QString::fromUtf8(e.what()) << Qt::endl;
      return false;
    }
    if (run_.Running()) loop_.exec();
    return run_.AllConfirmed();
  }

  void PlanEntryChanged(std::size_t index) override {
    const PlanEntry& e = run_.Entries()[index];
    if (e.result == PlanResult::kPending) return;  // started; its result follows
    out_ << QStringLiteral("第%1行 %2：%3").arg(e.row.line).arg(e.current.mac, PlanResultText(e.result))
         << Qt::endl;
  }
  void PlanRunFinished() override { loop_.quit(); }

 private:
  QTextStream& out_;
  QTextStream& err_;
  DeviceTable table_;
  UdpEndpoint endpoint_;
  SystemAdapters adapters_;
  QtRetryTimer timer_;
  TerminalView view_;
  ExchangeEngine engine_;
  PlanRun run_;
  QEventLoop loop_;
};

// "模块名：SNTP_MODULE11 → 一号楼母钟；IP地址：…" for the fields that change.
QString Changes(const PlanEntry& e) {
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
  return parts.join(QStringLiteral("；"));
}

int Apply(const QString& path, bool send) {
  QTextStream out(desktop::StandardOutputDevice());
  QTextStream err(desktop::StandardErrorDevice());
  const PlanRead plan = ReadPlanFile(path);
  if (!plan.error.isEmpty()) {
    err << plan.error << Qt::endl << QStringLiteral("未发送任何配置。") << Qt::endl;
    return 2;
  }
  Session session(out, err);
  if (!session.Search()) return 1;
  if (session.Table().DeviceCount() == 0) session.ExplainEmptySearch();
  std::vector<PlanEntry> entries = MatchPlan(plan.rows, session.Table(), session.LocalAddresses());

  int pending = 0;
  bool all_found = true;
  for (const PlanEntry& e : entries) {
    const QString mac = MacText(e.row.mac);
    switch (e.result) {
      case PlanResult::kNotFound:
        all_found = false;
        out << QStringLiteral("第%1行 %2：未找到").arg(e.row.line).arg(mac)
            << (Changes(e).isEmpty() ? QString() : QStringLiteral("（计划：%1）").arg(Changes(e)))
            << Qt::endl;
        break;
      case PlanResult::kUnchanged:
        out << QStringLiteral("第%1行 %2：无变化").arg(e.row.line).arg(mac) << Qt::endl;
        break;
      default:
        ++pending;
        out << QStringLiteral("第%1行 %2：%3").arg(e.row.line).arg(mac, Changes(e)) << Qt::endl;
        break;
    }
    for (const QString& w : e.warnings) out << QStringLiteral("    警告：") << w << Qt::endl;
  }
  out << QStringLiteral("计划表%1行：待配置%2个模块。").arg(entries.size()).arg(pending) << Qt::endl;
  if (!send) {
    if (pending > 0)
      out << QStringLiteral("未发送任何配置：核对无误后加 --yes 执行。") << Qt::endl;
    return all_found ? 0 : 1;
  }
  const bool all = session.Apply(std::move(entries));
  out << (all ? QStringLiteral("全部完成。") : QStringLiteral("未全部完成。")) << Qt::endl;
  return all ? 0 : 1;
}

int Search(const QString& csv_path) {
  QTextStream out(desktop::StandardOutputDevice());
  QTextStream err(desktop::StandardErrorDevice());
  Session session(out, err);
  if (!session.Search()) return 1;
  if (session.Table().DeviceCount() == 0) {
    session.ExplainEmptySearch();
    return 1;
  }
  if (csv_path.isEmpty()) {
    session.PrintModules();
    return 0;
  }
  out.flush();
  if (const QString error = WriteModuleList(session.Table(), csv_path); !error.isEmpty()) {
    err << error << Qt::endl;
    return 1;
  }
  return 0;
}

}  // namespace

void AddTerminalOptions(QCommandLineParser& parser) {
  parser.addOptions({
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
  });
}

std::optional<int> RunTerminalCommand(const QCommandLineParser& parser) {
  const bool search = parser.isSet(kSearchOption);
  const bool apply = parser.isSet(kApplyOption);
  QTextStream err(desktop::StandardErrorDevice());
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
