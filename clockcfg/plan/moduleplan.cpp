#include "moduleplan.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

#include "addressfield.h"
#include "csvtable.h"
#include "gbk.h"
#include "modulename.h"
#include "settingwarnings.h"

namespace clockcfg {
namespace {

constexpr std::array<PlanColumn, kPlanColumnCount> kColumns = {
    PlanColumn::kName,      PlanColumn::kIp,           PlanColumn::kMask,
    PlanColumn::kGateway,   PlanColumn::kMac,          PlanColumn::kNtpServer,
    PlanColumn::kPollInterval, PlanColumn::kAdapter};

// A cell a spreadsheet would run as a formula.
bool LooksLikeFormula(const QString& text) {
  return !text.isEmpty() && QStringLiteral("=+-@").contains(text[0]);
}

QString GuardFormula(const QString& text) {
  return LooksLikeFormula(text) ? u'\'' + text : text;
}

QString UnguardFormula(const QString& text) {
  return text.startsWith(u'\'') && LooksLikeFormula(text.mid(1)) ? text.mid(1) : text;
}

std::optional<MacAddress> ParseMac(const QString& text) {
  static const QRegularExpression kMac(
      QStringLiteral("^[0-9A-Fa-f]{2}([:-]?)[0-9A-Fa-f]{2}(?:\\1[0-9A-Fa-f]{2}){4}$"));
  if (!kMac.match(text).hasMatch()) return std::nullopt;
  QString hex = text;
  hex.remove(u':').remove(u'-');
  MacAddress mac{};
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(hex.mid(2 * i, 2).toUInt(nullptr, 16));
  return mac;
}

std::optional<std::uint16_t> ParsePollInterval(const QString& text) {
  static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,5}$"));
  if (!kDigits.match(text).hasMatch()) return std::nullopt;
  const int value = text.toInt();
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The name bytes a module holds: up to the first zero of its 64.
QByteArray StoredName(const ConfigFrame& f) {
  const auto first = f.begin() + offset::kModuleName;
  const auto end = std::find(first, first + kModuleNameSize, std::uint8_t{0});
  return QByteArray(reinterpret_cast<const char*>(&*first), end - first);
}

bool SameSettings(const ConfigFrame& a, const ConfigFrame& b) {
  const auto same = [&](std::size_t at, std::size_t n) {
    return std::equal(a.begin() + at, a.begin() + at + n, b.begin() + at);
  };
  return StoredName(a) == StoredName(b) && same(offset::kModuleIp, 12) &&
         same(offset::kNtpServer, 6);
}

// Name bytes as the list would show them.
QString NameText(const QByteArray& name) {
  ConfigFrame f{};
  std::copy(name.begin(), name.end(), f.begin() + offset::kModuleName);
  return ModuleNameText(f);
}

QString Dotted(const Ipv4Address& a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

// A listed module as a warning names it: "模块02:43:48:00:00:02（SNTP_MODULE11）".
QString ModuleLabel(const DeviceTable& table, int slot) {
  const QString name = table.ModuleNameText(slot);
  const QString mac = table.MacAddressText(slot);
  return name.isEmpty() ? QStringLiteral("模块%1").arg(mac)
                        : QStringLiteral("模块%1（%2）").arg(mac, name);
}

// Reads one cell into `row`; an error message (without place) when it is bad.
QString ReadCell(PlanColumn column, const QString& raw, PlanRow& row) {
  const QString text = raw.trimmed();
  const auto bad = [&](const QString& what) { return QStringLiteral("“%1”%2").arg(text, what); };
  if (column == PlanColumn::kMac) {
    if (text.isEmpty()) return QStringLiteral("不能为空");
    const auto mac = ParseMac(text);
    if (!mac) return bad(QStringLiteral("不是有效的MAC地址（应如00:E0:4C:36:35:5A）"));
    row.mac = *mac;
    return {};
  }
  if (text.isEmpty() || column == PlanColumn::kAdapter) return {};
  switch (column) {
    case PlanColumn::kName: {
      const EncodedModuleName name = EncodeModuleName(UnguardFormula(raw));
      if (name.problem != EncodedModuleName::Problem::kNone) return bad(ModuleNameProblemText(name));
      row.name = name.bytes;
      return {};
    }
    case PlanColumn::kIp:
    case PlanColumn::kMask:
    case PlanColumn::kGateway:
    case PlanColumn::kNtpServer: {
      const auto address = ParseAddressField(text);
      if (!address) return bad(QStringLiteral("不是有效的地址（应如192.168.0.200）"));
      auto& field = column == PlanColumn::kIp     ? row.ip
                    : column == PlanColumn::kMask ? row.mask
                    : column == PlanColumn::kGateway ? row.gateway
                                                     : row.ntp_server;
      field = *address;
      return {};
    }
    case PlanColumn::kPollInterval: {
      const auto poll = ParsePollInterval(text);
      if (!poll) return bad(QStringLiteral("不是0到65535之间的整数"));
      row.poll_interval = *poll;
      return {};
    }
    case PlanColumn::kMac:
    case PlanColumn::kAdapter:
      break;
  }
  return {};
}

bool Blank(const QStringList& fields) {
  return std::all_of(fields.begin(), fields.end(),
                     [](const QString& f) { return f.trimmed().isEmpty(); });
}

}  // namespace

QString PlanColumnTitle(PlanColumn column) {
  switch (column) {
    case PlanColumn::kName: return QStringLiteral("模块名");
    case PlanColumn::kIp: return QStringLiteral("IP地址");
    case PlanColumn::kMask: return QStringLiteral("子网掩码");
    case PlanColumn::kGateway: return QStringLiteral("默认网关");
    case PlanColumn::kMac: return QStringLiteral("MAC地址");
    case PlanColumn::kNtpServer: return QStringLiteral("NTP服务器");
    case PlanColumn::kPollInterval: return QStringLiteral("轮训间隔");
    case PlanColumn::kAdapter: return QStringLiteral("网卡");
  }
  return {};
}

ModuleSettingsText SettingsText(const ConfigFrame& f) {
  return {ModuleNameText(f),
          DottedQuadText(f, offset::kModuleIp),
          DottedQuadText(f, offset::kSubnetMask),
          DottedQuadText(f, offset::kGateway),
          MacAddressText(f),
          DottedQuadText(f, offset::kNtpServer),
          PollIntervalText(f)};
}

QByteArray ModuleListCsv(const DeviceTable& table) {
  QStringList header;
  for (PlanColumn c : kColumns) header << PlanColumnTitle(c);
  QString text = CsvLine(header);
  for (int slot = 1; slot <= table.DeviceCount(); ++slot) {
    const ModuleSettingsText s = SettingsText(table.Slot(slot));
    text += CsvLine({GuardFormula(s.name), s.ip, s.mask, s.gateway, s.mac, s.ntp_server,
                     s.poll_interval, GuardFormula(table.AdapterOf(slot))});
  }
  return Utf8WithBom(text);
}

namespace {

PlanRead ReadPlanRows(const QByteArray& bytes) {
  const QString prefix = QStringLiteral("计划表");
  const CsvText decoded = DecodeCsvBytes(bytes);
  if (!decoded.error.isEmpty()) return {{}, QStringLiteral("无法读取计划表：") + decoded.error};
  CsvParse parsed = ParseCsv(decoded.text);
  if (!parsed.error.isEmpty()) return {{}, prefix + parsed.error};
  std::erase_if(parsed.records, [](const CsvRecord& r) { return Blank(r.fields); });
  if (parsed.records.empty()) return {{}, QStringLiteral("计划表是空的")};

  // The header: each title names a known column, once; an empty title marks
  // a column that must stay empty (a spreadsheet's trailing commas).
  const CsvRecord& header = parsed.records.front();
  std::vector<std::optional<PlanColumn>> columns;
  std::map<PlanColumn, int> seen;
  for (const QString& raw : header.fields) {
    const QString title = raw.trimmed();
    if (title.isEmpty()) {
      columns.push_back(std::nullopt);
      continue;
    }
    const auto known = std::find_if(kColumns.begin(), kColumns.end(),
                                    [&](PlanColumn c) { return PlanColumnTitle(c) == title; });
    if (known == kColumns.end()) {
      QStringList titles;
      for (PlanColumn c : kColumns) titles << PlanColumnTitle(c);
      return {{}, QStringLiteral("计划表第%1行：未知的列“%2”（可用的列：%3）")
                      .arg(header.line)
                      .arg(title, titles.join(u'、'))};
    }
    if (seen.count(*known))
      return {{}, QStringLiteral("计划表第%1行：列“%2”出现了两次").arg(header.line).arg(title)};
    seen[*known] = static_cast<int>(columns.size());
    columns.push_back(*known);
  }
  if (!seen.count(PlanColumn::kMac)) return {{}, QStringLiteral("计划表缺少“MAC地址”列")};

  PlanRead out;
  std::map<MacAddress, int> mac_lines;
  for (std::size_t r = 1; r < parsed.records.size(); ++r) {
    const CsvRecord& record = parsed.records[r];
    PlanRow row;
    row.line = record.line;
    // The MAC cell first, then the others from left to right: a row without
    // a MAC is named for that, whatever else it holds.
    const qsizetype mac_at = seen[PlanColumn::kMac];
    const QString mac_cell = mac_at < record.fields.size() ? record.fields[mac_at] : QString();
    if (const QString e = ReadCell(PlanColumn::kMac, mac_cell, row); !e.isEmpty())
      return {{}, QStringLiteral("计划表第%1行“MAC地址”列：%2").arg(record.line).arg(e)};
    for (qsizetype k = 0; k < record.fields.size(); ++k) {
      const QString& cell = record.fields[k];
      if (k >= static_cast<qsizetype>(columns.size()) || !columns[k]) {
        if (cell.trimmed().isEmpty()) continue;
        return {{}, QStringLiteral("计划表第%1行第%2列：“%3”所在的列没有列名")
                        .arg(record.line)
                        .arg(k + 1)
                        .arg(cell.trimmed())};
      }
      if (*columns[k] == PlanColumn::kMac) continue;
      if (const QString e = ReadCell(*columns[k], cell, row); !e.isEmpty())
        return {{}, QStringLiteral("计划表第%1行“%2”列：%3")
                        .arg(record.line)
                        .arg(PlanColumnTitle(*columns[k]), e)};
    }
    if (const auto twice = mac_lines.find(row.mac); twice != mac_lines.end())
      return {{}, QStringLiteral("计划表第%1行“MAC地址”列：%2与第%3行重复")
                      .arg(record.line)
                      .arg(MacText(row.mac))
                      .arg(twice->second)};
    mac_lines[row.mac] = record.line;
    out.rows.push_back(std::move(row));
  }
  if (out.rows.empty()) return {{}, QStringLiteral("计划表中没有模块（表头之后没有行）")};
  return out;
}

}  // namespace

PlanRead ReadPlan(const QByteArray& bytes) {
  PlanRead read = ReadPlanRows(bytes);
  // Every refusal is a sentence of its own, in the box and on the terminal.
  static const QString kEnds = QStringLiteral("。！？");
  if (!read.error.isEmpty() && !kEnds.contains(read.error.back())) read.error += u'。';
  return read;
}

QString PlanResultText(PlanResult result) {
  switch (result) {
    case PlanResult::kPending: return QStringLiteral("待配置");
    case PlanResult::kNotFound: return QStringLiteral("未找到");
    case PlanResult::kDuplicateMac: return QStringLiteral("MAC地址重复");
    case PlanResult::kUnchanged: return QStringLiteral("无变化");
    case PlanResult::kConfirmed: return QStringLiteral("成功");
    case PlanResult::kMismatch: return QStringLiteral("不一致");
    case PlanResult::kTimedOut: return QStringLiteral("超时");
    case PlanResult::kStopped: return QStringLiteral("已停止");
  }
  return {};
}

QString PlanOutcomeText(const PlanEntry& entry) {
  switch (entry.result) {
    case PlanResult::kDuplicateMac:
      return QStringLiteral("MAC地址重复：多台模块使用%1，无法区分").arg(MacText(entry.row.mac));
    case PlanResult::kMismatch:
      return QStringLiteral("%1（%2）").arg(PlanResultText(entry.result),
                                           entry.differences.join(QStringLiteral("；")));
    default:
      return PlanResultText(entry.result);
  }
}

QStringList ConfirmationDifferences(const ConfigFrame& sent, const ConfigFrame& reported,
                                    const PlanRow& row) {
  QStringList differences;
  const auto differ = [&](PlanColumn column, const QString& planned, const QString& got) {
    if (planned != got)
      differences << QStringLiteral("%1：计划%2，模块报告%3")
                         .arg(PlanColumnTitle(column), planned, got);
  };
  // The whole name, not only the part the list shows.
  const QByteArray sent_name = StoredName(sent);
  const QByteArray reported_name = StoredName(reported);
  if (sent_name != reported_name)
    differences << QStringLiteral("%1：计划“%2”，模块报告“%3”")
                       .arg(PlanColumnTitle(PlanColumn::kName), DecodeGbk(sent_name),
                            DecodeGbk(reported_name));
  differ(PlanColumn::kIp, DottedQuadText(sent, offset::kModuleIp),
         DottedQuadText(reported, offset::kModuleIp));
  differ(PlanColumn::kMask, DottedQuadText(sent, offset::kSubnetMask),
         DottedQuadText(reported, offset::kSubnetMask));
  differ(PlanColumn::kGateway, DottedQuadText(sent, offset::kGateway),
         DottedQuadText(reported, offset::kGateway));
  if (row.ntp_server)
    differ(PlanColumn::kNtpServer, DottedQuadText(sent, offset::kNtpServer),
           DottedQuadText(reported, offset::kNtpServer));
  if (row.poll_interval)
    differ(PlanColumn::kPollInterval, PollIntervalText(sent), PollIntervalText(reported));
  return differences;
}

void BuildPlannedRequest(ConfigFrame& out, const ConfigFrame& stored, const PlanRow& row) {
  const ConfigFrame source = stored;  // `out` may be `stored`
  // The list shows (and exports) only a name's first 55 bytes: a plan that
  // hands back exactly what was shown keeps the whole name.
  const QByteArray stored_name = StoredName(source);
  const bool shown_part = row.name && stored_name.size() > static_cast<qsizetype>(kShownNameSize) &&
                          EncodeModuleName(ModuleNameText(source)).bytes == *row.name;
  const QByteArray name = row.name && !shown_part ? *row.name : stored_name;
  BuildSetParametersFrame(
      out, source,
      std::span(reinterpret_cast<const std::uint8_t*>(name.constData()),
                static_cast<std::size_t>(name.size())),
      row.ip.value_or(AddressAt(source, offset::kModuleIp)),
      row.mask.value_or(AddressAt(source, offset::kSubnetMask)),
      row.gateway.value_or(AddressAt(source, offset::kGateway)));
  if (row.ntp_server) SetNtpServer(out, *row.ntp_server);
  if (row.poll_interval) SetPollInterval(out, *row.poll_interval);
}

std::vector<PlanEntry> MatchPlan(const std::vector<PlanRow>& rows, const DeviceTable& table,
                                 const QStringList& local_addresses) {
  std::vector<PlanEntry> entries;
  std::vector<ConfigFrame> planned_frames(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    PlanEntry e;
    e.row = rows[i];
    for (int slot = 1; slot <= table.DeviceCount() && e.slot == 0; ++slot)
      if (ModuleMac(table.Slot(slot)) == e.row.mac) e.slot = slot;
    if (e.slot == 0) {
      e.result = PlanResult::kNotFound;
      const auto text = [](const auto& v) { return v ? Dotted(*v) : QString(); };
      e.planned = {e.row.name ? NameText(*e.row.name) : QString(),
                   text(e.row.ip), text(e.row.mask), text(e.row.gateway), MacText(e.row.mac),
                   text(e.row.ntp_server),
                   e.row.poll_interval ? QString::number(*e.row.poll_interval) : QString()};
    } else {
      const ConfigFrame& stored = table.Slot(e.slot);
      BuildPlannedRequest(planned_frames[i], stored, e.row);
      e.current = SettingsText(stored);
      e.planned = SettingsText(planned_frames[i]);
      // Modules that cannot be told apart are never sent to, whatever the
      // plan holds for them: which one took it could not be known.
      e.result = table.MacAmbiguous(e.slot) ? PlanResult::kDuplicateMac
                 : SameSettings(stored, planned_frames[i]) ? PlanResult::kUnchanged
                                                           : PlanResult::kPending;
    }
    entries.push_back(std::move(e));
  }

  // Every listed module's address once the plan has run.
  std::vector<Ipv4Address> final_ip(static_cast<std::size_t>(table.DeviceCount()) + 1);
  for (int slot = 1; slot <= table.DeviceCount(); ++slot)
    final_ip[slot] = AddressAt(table.Slot(slot), offset::kModuleIp);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].result == PlanResult::kPending)
      final_ip[entries[i].slot] = AddressAt(planned_frames[i], offset::kModuleIp);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    PlanEntry& e = entries[i];
    if (e.result != PlanResult::kPending) continue;
    const ConfigFrame& f = planned_frames[i];
    const ProposedSettings settings{AddressAt(f, offset::kModuleIp),
                                    AddressAt(f, offset::kSubnetMask),
                                    AddressAt(f, offset::kGateway)};
    std::vector<ListedModule> others;
    for (int slot = 1; slot <= table.DeviceCount(); ++slot)
      if (slot != e.slot) others.push_back({slot, final_ip[slot], ModuleLabel(table, slot)});
    e.warnings << SettingWarnings(settings, others, local_addresses);
    // A row whose module is not listed still claims its address.
    for (const PlanEntry& other : entries) {
      if (other.result == PlanResult::kNotFound && other.row.ip == settings.ip) {
        e.warnings << QStringLiteral("IP地址%1与计划表第%2行的模块%3（未找到）相同，地址冲突。")
                          .arg(Dotted(settings.ip), QString::number(other.row.line),
                               MacText(other.row.mac));
        break;
      }
    }
  }
  return entries;
}

}  // namespace clockcfg
