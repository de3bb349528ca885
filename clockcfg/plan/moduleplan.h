// The module list as a table file, and the plan a technician writes back in
// the same shape to commission many modules at once.
//
// Columns (order free in a plan, found by the header): 模块名, IP地址,
// 子网掩码, 默认网关, MAC地址, NTP服务器, 轮训间隔（10毫秒） (the poll interval
// in units of 10 ms, 0..65535; a plan may call it 轮训间隔 or 轮询间隔, with
// or without the unit, as the lists of earlier versions did), 网卡 (the
// adapter the module answered on) and 模块版本 (the version in the module's
// identity, ModuleVersionText); these two are read back and ignored. MAC地址 is required: it is
// printed on the module, and the one thing that tells factory-fresh modules
// apart. An empty cell keeps the module's current value. Columns whose title
// begins with 备注 are the technician's notes, kept out of everything.
//
// A plan is read whole or refused whole: every fault is named with its
// line and column (a cell quoted with at most 40 characters, control
// characters written out), the first 20 of them in file order with the
// count of the rest, so that one edit mends them all; nothing of the file is
// used. The checks are those of the window's own entries (the address rule
// of addressfield.h, the GBK name of at most 64 bytes), plus a name with
// control characters, a MAC given twice, columns unknown or twice, and a row
// with more cells than the header, empty or not (an unquoted comma: the row
// is named for that alone, since every cell in it may have moved). A header
// that is not understood is told alone: no row under it can be read. Memory
// stays near the file's size: only the rows' values are kept, never the
// file's records.
//
// A module name the list holds comes from the network; a spreadsheet runs a
// cell starting with = + - or @ as a formula. Such a cell is written behind an
// apostrophe, and the reader drops an apostrophe in front of one of these (or
// of another apostrophe, which the writer guards the same way). A name that
// no cell can carry back (control characters, bytes that are not GBK) is
// written as an empty cell, which keeps it: the exported list applied back
// changes nothing, byte for byte.
//
// Matching sets each plan row beside the listed module showing its MAC
// (bytes 165..170, the address on the module's label) and works out what
// would change and the warnings the single set-parameters gives
// (settingwarnings.h), with one more: an IP address planned for two rows.
// A warning names the other module by its MAC (every factory-fresh module
// has the same name), never by a row number. A row whose MAC the plan cannot pin to one module is refused and
// never sent: more than one listed module shows it, or two boards answered
// the search under its module's key (DeviceTable::MacAmbiguous).
//
// A change counts as done only when the module's confirmation reports what
// was sent: its name, IP address, mask and gateway, and the NTP server and
// poll interval where the plan set them (ConfirmationDifferences).
//
// Pure functions: no widgets, no files, no sockets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "configframe.h"
#include "devicetable.h"

namespace clockcfg {

enum class PlanColumn {
  kName, kIp, kMask, kGateway, kMac, kNtpServer, kPollInterval, kAdapter, kVersion };
inline constexpr int kPlanColumnCount = 9;

// The header text of a column ("模块名", ...).
QString PlanColumnTitle(PlanColumn column);

// The module list as the file "导出列表…" writes: UTF-8 with a byte-order
// mark, CRLF, a header and one row per listed module, texts as the window
// shows them; with kWhole, each module's whole name (up to 64 bytes, where
// the list shows 55), for a plan that sets longer names.
enum class ListNames { kAsShown, kWhole };
QByteArray ModuleListCsv(const DeviceTable& table, ListNames names = ListNames::kAsShown);

// A cell as a message quotes it: “…”, its control characters written out,
// no more than 40 characters of it.
QString Quoted(QStringView cell);

// A poll-interval cell (decimal digits, 0..65535), or nothing.
std::optional<std::uint16_t> ParsePollInterval(const QString& text);

// One planned module: the line it came from and the values its cells give.
struct PlanRow {
  int line = 0;
  MacAddress mac{};
  std::optional<QByteArray> name;  // GBK bytes, at most 64
  std::optional<Ipv4Address> ip, mask, gateway, ntp_server;
  std::optional<std::uint16_t> poll_interval;
};

struct PlanRead {
  std::vector<PlanRow> rows;  // in file order; valid when error is empty
  // The Chinese message shown to the operator: one fault, or a line that
  // counts them and one line per fault ("\n" between lines).
  QString error;
  // The SHA-256 of the file's bytes in hexadecimal (ReadPlanFrom), for the
  // commissioning report; empty when the file could not be read.
  QString sha256 = {};
};

// Reads a plan file's bytes (UTF-8 with or without mark, or GBK).
PlanRead ReadPlan(const QByteArray& bytes);

// What a plan row does to its module.
enum class PlanResult {
  kPending,       // will be sent
  kNotFound,      // 未找到: no listed module shows the MAC
  kDuplicateMac,  // MAC地址重复: more than one module answers to the MAC; never sent
  kUnchanged,     // 无变化: every planned value is already the module's
  kConfirmed,     // 成功: the module confirmed, reporting what was sent
  kMismatch,      // 不一致: the module confirmed, reporting other values
  kTimedOut,      // 超时: no confirmation within the operation's 11 ticks
  kStopped,       // 已停止: the run was stopped before its turn
};
QString PlanResultText(PlanResult result);

// The seven settings of a module as texts, in the column order above (the
// adapter not among them), and the version it reports (not a setting).
struct ModuleSettingsText {
  QString name, ip, mask, gateway, mac, ntp_server, poll_interval;
  QString version = {};
};
ModuleSettingsText SettingsText(const ConfigFrame& f);

struct PlanEntry {
  PlanRow row;
  int slot = 0;  // the listed module, 0 = not found
  ModuleSettingsText current;  // empty when not found
  ModuleSettingsText planned;  // what the module will show after the change
  PlanResult result = PlanResult::kPending;
  QStringList warnings;
  // 不一致: each setting the confirmation reported otherwise than sent,
  // "IP地址：计划10.1.0.77，模块报告10.99.99.99".
  QStringList differences;
};

// The result as a row shows it: PlanResultText, with what differs for
// 不一致 and why for MAC地址重复.
QString PlanOutcomeText(const PlanEntry& entry);

// Pairs each plan row with the listed module that shows its MAC.
// `local_addresses`: this PC's IPv4 addresses, dotted.
std::vector<PlanEntry> MatchPlan(const std::vector<PlanRow>& rows, const DeviceTable& table,
                                 const QStringList& local_addresses);

// The listed modules that no plan row names by the MAC they show, in list
// order: after a search, a row 未找到 beside one of them is most likely a
// mistyped MAC. The first kUnplannedNamed of them as
// "02:43:48:00:00:05（SNTP_MODULE11，192.168.0.200）", and how many there are.
struct UnplannedModules {
  static constexpr int kUnplannedNamed = 10;
  int count = 0;
  QStringList named;
};
UnplannedModules FindUnplanned(const std::vector<PlanEntry>& entries, const DeviceTable& table);
// "已应答但不在计划表中的模块2个：", empty for none.
QString UnplannedHeading(const UnplannedModules& unplanned);
// The heading and the modules on one line, joined by "、", with "等" when
// not all are named: the plan dialog's.
QString UnplannedText(const UnplannedModules& unplanned);

// The set-parameters request for an entry: the single command's request
// built from the module's stored record, with the plan's values where the
// plan gives them and the module's own everywhere else (its NTP server and
// poll interval included, unless the plan fills them). A planned name that
// is exactly the name as the list shows it (its first 55 bytes, without a
// lead byte left alone at their end or its trailing blanks) keeps the whole
// name: an exported list applied back changes nothing.
void BuildPlannedRequest(ConfigFrame& out, const ConfigFrame& stored, const PlanRow& row);

// What a confirmation reports otherwise than the request `sent` for `row`:
// name, IP address, mask and gateway always, NTP server and poll interval
// where the row sets them. One line per setting, in column order; empty when
// the module reports the plan.
QStringList ConfirmationDifferences(const ConfigFrame& sent, const ConfigFrame& reported,
                                    const PlanRow& row);

}  // namespace clockcfg
