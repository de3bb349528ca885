/*
 * Builds the report as one HTML string. Head writes the title and heading table, ModuleTableStart
 * opens the module table from Column titles and percent widths, each row's cells go through Td,
 * and Signatures closes the body and html, so it must come last. Texts from outside reach a cell
 * only through Escaped; fixed titles are escaped where they are written. The six kSettings entries
 * drive both the setting columns and each row's setting cells through member pointers, so headers
 * and cells stay in one order.
 */
#include "reportsheet.h"

#include <QFileInfo>
#include <QStringBuilder>
#include <QSysInfo>

#include <iterator>

#include "escapecontrols.h"
#include "plansummary.h"

namespace clockcfg {
namespace {

// A text from outside as one cell of the sheet: control characters written
// out, bounded, HTML-escaped.
QString Escaped(QStringView text) {
  QString t = desktop::EscapeControls(text);
  // The bound counts characters after control characters are written out and before HTML escaping,
  // so a cell of 200 can grow when escaped ("<" becomes "&lt;"). A 250-character text keeps 199
  // and gains the ellipsis, 200 in all. If the last kept unit would be a high surrogate, its low
  // half would be cut off, so one fewer is kept: 198 plus the ellipsis.
  if (t.size() > kMaxReportCellChars) {
    qsizetype cut = kMaxReportCellChars - 1;
    if (t[cut - 1].isHighSurrogate()) --cut;
    t = t.left(cut) + u'…';
  }
  return t.toHtmlEscaped();
}

// Takes HTML that is already escaped and escapes nothing itself.
QString Td(const QString& escaped_html) { return QStringLiteral("<td>") % escaped_html % QStringLiteral("</td>"); }

// A column's title and its share of the table's width in percent.
struct Column {
  QString title;
  int percent;
};

QString Th(const Column& c) {
  return QStringLiteral("<th width=\"%1%\" bgcolor=\"#e8e8e8\">").arg(c.percent) % c.title.toHtmlEscaped() % QStringLiteral("</th>");
}

// Several escaped texts in one cell, a line each.
QString Lines(const QStringList& texts) {
  QStringList escaped;
  escaped.reserve(texts.size());
  // Each text is escaped on its own, so only the joining <br/> stays markup.
  for (const QString& t : texts) escaped << Escaped(t);
  return escaped.join(QStringLiteral("<br/>"));
}

const QString kArrow = QStringLiteral(" → ");

// The settings a row shows, in the list's column order.
struct Setting {
  PlanColumn column;
  // Read with .* or ->* on a ModuleSettingsText holding the before, planned or confirmed values.
  QString ModuleSettingsText::*field;
};
// SettingColumns pairs its widths with these entries by index, so an entry added here needs a
// width there.
constexpr Setting kSettings[] = {
    {PlanColumn::kName, &ModuleSettingsText::name},
    {PlanColumn::kIp, &ModuleSettingsText::ip},
    {PlanColumn::kMask, &ModuleSettingsText::mask},
    {PlanColumn::kGateway, &ModuleSettingsText::gateway},
    {PlanColumn::kNtpServer, &ModuleSettingsText::ntp_server},
    {PlanColumn::kPollInterval, &ModuleSettingsText::poll_interval},
};

QString Head(const ReportHeading& h, const QString& kind) {
  // The title is escaped here; the value must arrive escaped.
  const auto row = [](const QString& title, const QString& escaped_value) -> QString {
    return QStringLiteral("<tr><td><b>") % title.toHtmlEscaped() %
           QStringLiteral("</b></td><td>") % escaped_value % QStringLiteral("</td></tr>\n");
  };
  const QString title = ReportTitle();
  QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>") %
                 title.toHtmlEscaped() %
                 QStringLiteral("</title></head>\n<body>\n<h1 align=\"center\">") %
                 title.toHtmlEscaped() % QStringLiteral("</h1>\n<p>") % kind.toHtmlEscaped() %
                 QStringLiteral("</p>\n<table cellspacing=\"0\" cellpadding=\"2\">\n");
  html += row(QStringLiteral("日期时间："), Escaped(h.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
  html += row(QStringLiteral("计算机："), Escaped(h.computer));
  html += row(QStringLiteral("程序版本："), Escaped(QStringLiteral("clockcfg ") + h.program_version));
  html += row(QStringLiteral("网卡："), h.adapters.isEmpty() ? QStringLiteral("—") : Lines(h.adapters));
  // A search alone has no plan file, so both plan rows are left out.
  if (!h.plan_file.isEmpty()) {
    html += row(QStringLiteral("计划表："), Escaped(h.plan_file));
    html += row(QStringLiteral("计划表SHA-256："), Escaped(h.plan_sha256));
  }
  html += QStringLiteral("</table>\n");
  return html;
}

QString ModuleTableStart(const std::vector<Column>& columns) {
  QString html = QStringLiteral(
      "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n"
      "<thead><tr>");
  for (const Column& c : columns) html += Th(c);
  return html + QStringLiteral("</tr></thead>\n<tbody>\n");
}

// The settings' columns, as wide as their values need: a name, an address
// (three of them for a change), a mask, a poll interval.
std::vector<Column> SettingColumns(bool run) {
  // For a run, 3 + 10 for row and MAC, these six (71) and 16 for the result make 100. For a
  // search, 4 + 11 + 6, these six (63) and 16 for the adapter also make 100.
  const int widths[] = {run ? 16 : 18, run ? 15 : 10, run ? 8 : 9, run ? 15 : 10, run ? 11 : 10, 6};
  std::vector<Column> columns;
  for (std::size_t i = 0; i < std::size(kSettings); ++i)
    columns.push_back({PlanColumnTitle(kSettings[i].column), widths[i]});
  return columns;
}

QString Signatures() {
  // Also closes body and html, so it ends every report.
  return QStringLiteral(
      "<h2>签字</h2>\n"
      "<table cellspacing=\"0\" cellpadding=\"8\" width=\"100%\">\n"
      "<tr><td width=\"50%\">技术人员（签名）：____________________</td>"
      "<td>日期：____________________</td></tr>\n"
      "<tr><td>验收人（签名）：____________________</td>"
      "<td>日期：____________________</td></tr>\n"
      "</table>\n</body></html>\n");
}

// One setting of a run's row: the value before, the planned one where the
// plan changes it, and what the module confirmed where it answered.
QString SettingCell(const PlanEntry& e, const Setting& s, const ModuleSettingsText* confirmed) {
  const QString& planned = e.planned.*s.field;
  // Slot 0 is a module that was not found and has no value before. A planned "B" shows "? → B",
  // and a setting the plan leaves empty gives an empty cell.
  if (e.slot == 0) return planned.isEmpty() ? QString() : Escaped(QStringLiteral("?") + kArrow + planned);
  const QString& before = e.current.*s.field;
  QStringList steps{before};
  if (planned != before) steps << planned;
  if (confirmed != nullptr) {
    const QString& got = confirmed->*s.field;
    // Before A, planned A, confirmed A gives "A". Planned B, confirmed B gives "A → B → B".
    // Planned A, confirmed C gives "A → C".
    if (planned != before || got != planned) steps << got;
  }
  // Joined before escaping, because the arrow holds no character HTML escapes.
  return Escaped(steps.join(kArrow));
}

}  // namespace

QString ReportTitle() { return QStringLiteral("时钟模块调试报告"); }

QStringList AdaptersUsed(const DeviceTable& table) {
  QStringList adapters;
  for (int slot = 1; slot <= table.DeviceCount(); ++slot) {
    const QString& adapter = table.AdapterOf(slot);
    // Empty adapters are skipped, and each name is kept once, at its first slot.
    if (!adapter.isEmpty() && !adapters.contains(adapter)) adapters << adapter;
  }
  return adapters;
}

ReportHeading HeadingNow(const DeviceTable& table, const QString& program_version,
                         const QString& plan_path, const QString& plan_sha256) {
  // Only the last part of the plan path is shown, without its folders.
  return {QDateTime::currentDateTime(), QSysInfo::machineHostName(), program_version,
          AdaptersUsed(table), plan_path.isEmpty() ? QString() : QFileInfo(plan_path).fileName(),
          plan_sha256};
}

QString RunReportHtml(const ReportHeading& heading, const std::vector<PlanEntry>& entries,
                      const DeviceTable& table) {
  QString html = Head(heading, QStringLiteral("按计划表配置的结果。每项设置：原值 → 计划值 → 模块确认的值；"
                                              "计划未改的设置只写一个值。"));
  std::vector<Column> columns{{QStringLiteral("行"), 3}, {QStringLiteral("MAC地址／模块版本"), 10}};
  for (Column& c : SettingColumns(true)) columns.push_back(std::move(c));
  columns.push_back({QStringLiteral("结果"), 16});
  html += QStringLiteral("<h2>模块</h2>\n") + ModuleTableStart(columns);
  for (const PlanEntry& e : entries) {
    // Only a confirmed or mismatching module answered. Only then are the table's slot values taken
    // as confirmed and added as a third step; otherwise SettingCell gets nullptr.
    const bool answered = e.result == PlanResult::kConfirmed || e.result == PlanResult::kMismatch;
    ModuleSettingsText confirmed;
    if (answered) confirmed = SettingsText(table.Slot(e.slot));
    QStringList mac{MacText(e.row.mac)};
    // A module version exists only for a found module, whose slot is not 0.
    if (e.slot != 0) mac << table.ModuleVersionText(e.slot);
    html += QStringLiteral("<tr>") % Td(QString::number(e.row.line)) % Td(Lines(mac));
    for (const Setting& s : kSettings) html += Td(SettingCell(e, s, answered ? &confirmed : nullptr));
    html += Td(Escaped(PlanOutcomeText(e))) + QStringLiteral("</tr>\n");
  }
  html += QStringLiteral("</tbody></table>\n");

  QStringList warnings;
  for (const PlanEntry& e : entries)
    for (const QString& w : e.warnings)
      warnings << QStringLiteral("第%1行 %2：%3").arg(e.row.line).arg(MacText(e.row.mac), w);
  html += QStringLiteral("<h2>警告</h2>\n");
  if (warnings.isEmpty()) {
    html += QStringLiteral("<p>无。</p>\n");
  } else {
    html += QStringLiteral("<ul>\n");
    for (const QString& w : warnings) html += QStringLiteral("<li>") % Escaped(w) % QStringLiteral("</li>\n");
    html += QStringLiteral("</ul>\n");
  }

  const PlanCounts counts = CountPlan(entries);
  html += QStringLiteral("<h2>统计</h2>\n<p>") %
          Escaped(QStringLiteral("计划表共%1行，警告%2条。").arg(counts.rows).arg(counts.warnings)) %
          QStringLiteral("<br/>") % Escaped(PlanRunSummary(counts));
  // The line for modules that answered but are not in the plan appears only when there are any.
  if (const QString unplanned = UnplannedText(FindUnplanned(entries, table)); !unplanned.isEmpty())
    html += QStringLiteral("<br/>") + Escaped(unplanned);
  html += QStringLiteral("</p>\n");
  return html + Signatures();
}

QString SearchReportHtml(const ReportHeading& heading, const DeviceTable& table) {
  QString html = Head(heading, QStringLiteral("搜索到的模块及其当前设置。"));
  std::vector<Column> columns{{QStringLiteral("序号"), 4},
                              {PlanColumnTitle(PlanColumn::kMac), 11},
                              {PlanColumnTitle(PlanColumn::kVersion), 6}};
  for (Column& c : SettingColumns(false)) columns.push_back(std::move(c));
  columns.push_back({PlanColumnTitle(PlanColumn::kAdapter), 16});
  html += QStringLiteral("<h2>模块</h2>\n") + ModuleTableStart(columns);
  // Slots run from 1 to DeviceCount; slot 0 is never listed.
  for (int slot = 1; slot <= table.DeviceCount(); ++slot) {
    const ModuleSettingsText s = SettingsText(table.Slot(slot));
    html += QStringLiteral("<tr>") % Td(QString::number(slot)) % Td(Escaped(s.mac)) % Td(Escaped(s.version));
    for (const Setting& setting : kSettings) html += Td(Escaped(s.*setting.field));
    html += Td(Escaped(table.AdapterOf(slot))) + QStringLiteral("</tr>\n");
  }
  html += QStringLiteral("</tbody></table>\n<h2>统计</h2>\n<p>") %
          Escaped(QStringLiteral("共检测设备%1个。").arg(table.DeviceCount())) % QStringLiteral("</p>\n");
  return html + Signatures();
}

}  // namespace clockcfg
