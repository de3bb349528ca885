#include "moduleplan.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>

#include "addressfield.h"
#include "csvtable.h"
#include "gbk.h"
#include "modulename.h"
#include "settingwarnings.h"

namespace clockcfg {

using desktop::CsvField;
using desktop::CsvLine;
using desktop::CsvReader;
using desktop::CsvText;
using desktop::DecodeCsvBytes;
using desktop::DecodeGbk;
using desktop::Utf8WithBom;

namespace {

constexpr std::array<PlanColumn, kPlanColumnCount> kColumns = {
    PlanColumn::kName,      PlanColumn::kIp,           PlanColumn::kMask,
    PlanColumn::kGateway,   PlanColumn::kMac,          PlanColumn::kNtpServer,
    PlanColumn::kPollInterval, PlanColumn::kAdapter,   PlanColumn::kVersion};

// A cell a spreadsheet would run as a formula.
bool LooksLikeFormula(QStringView text) {
  return !text.isEmpty() && QStringLiteral("=+-@").contains(text[0]);
}

// The reader drops an apostrophe in front of a formula-like cell or of
// another apostrophe; the writer adds one wherever the reader would drop
// one, so that every text reads back as it was written.
QString UnguardFormula(const QString& text) {
  const QStringView rest = QStringView(text).sliced(std::min<qsizetype>(1, text.size()));
  const bool guarded =
      text.startsWith(u'\'') && (LooksLikeFormula(rest) || rest.startsWith(u'\''));
  return guarded ? text.mid(1) : text;
}

QString GuardFormula(const QString& text) {
  return LooksLikeFormula(text) || UnguardFormula(text) != text ? u'\'' + text : text;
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

// A listed module as a warning names it: "模块02:43:48:00:00:02", by the MAC
// on its label; its name tells nothing, every factory-fresh module has the
// same one.
QString ModuleLabel(const DeviceTable& table, int slot) {
  return QStringLiteral("模块%1").arg(table.MacAddressText(slot));
}

// Reads one cell into `row`; an error message (without place) when it is bad.
QString ReadCell(PlanColumn column, const QString& raw, PlanRow& row) {
  const QString text = raw.trimmed();
  const auto bad = [&](const QString& what) { return Quoted(text) + what; };
  if (column == PlanColumn::kMac) {
    if (text.isEmpty()) return QStringLiteral("不能为空");
    const auto mac = ParseMac(text);
    if (!mac) return bad(QStringLiteral("不是有效的MAC地址（应如00:E0:4C:36:35:5A）"));
    row.mac = *mac;
    return {};
  }
  // A line break, tab or ESC would be sent into the module's name; a cell
  // of nothing else is not an empty cell.
  if (column == PlanColumn::kName && HasControls(raw)) {
    const auto control = std::find_if(raw.begin(), raw.end(),
                                      [](QChar c) { return HasControls(QStringView(&c, 1)); });
    return Quoted(raw) + QStringLiteral("含有控制字符%1，模块名不能含有控制字符")
                             .arg(EscapeControls(QStringView(&*control, 1)));
  }
  if (text.isEmpty() || column == PlanColumn::kAdapter || column == PlanColumn::kVersion) return {};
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
    case PlanColumn::kVersion:
      break;
  }
  return {};
}

// What a header cell makes of its column: a plan column, notes (kept out of
// everything), or no title (its cells must stay empty).
struct HeaderCell {
  enum Kind : std::uint8_t { kPlan, kNote, kUntitled } kind = kUntitled;
  PlanColumn column = PlanColumn::kMac;
};

// Another name a technician types for a column.
std::optional<PlanColumn> ColumnOfTitle(const QString& title) {
  for (PlanColumn c : kColumns)
    if (PlanColumnTitle(c) == title) return c;
  // Earlier lists wrote the poll interval's title without its unit; a
  // technician may type the other spelling or ASCII parentheses.
  for (const QString& other : {QStringLiteral("轮训间隔"), QStringLiteral("轮询间隔"),
                               QStringLiteral("轮询间隔（10毫秒）"), QStringLiteral("轮训间隔(10毫秒)"),
                               QStringLiteral("轮询间隔(10毫秒)")})
    if (title == other) return PlanColumn::kPollInterval;
  return std::nullopt;
}

// The header, read cell by cell: each title names a known column once, or
// notes; an empty title marks a column that must stay empty (a
// spreadsheet's trailing commas).
class PlanHeader {
 public:
  // An error message, or empty.
  QString Add(const CsvField& f) {
    const QString title = f.text.trimmed();
    HeaderCell cell;
    if (title.startsWith(QStringLiteral("备注"))) {
      cell.kind = HeaderCell::kNote;
    } else if (!title.isEmpty()) {
      const std::optional<PlanColumn> column = ColumnOfTitle(title);
      if (!column) {
        QStringList titles;
        for (PlanColumn c : kColumns) titles << PlanColumnTitle(c);
        return QStringLiteral("计划表第%1行：未知的列%2（可用的列：%3；以“备注”开头的列不读）")
            .arg(f.line)
            .arg(Quoted(title), titles.join(u'、'));
      }
      if (const auto twice = at_.find(*column); twice != at_.end()) {
        const QString first = titles_[twice->second];
        return first == title
                   ? QStringLiteral("计划表第%1行：列%2出现了两次").arg(f.line).arg(Quoted(title))
                   : QStringLiteral("计划表第%1行：列%2与%3是同一列，出现了两次")
                         .arg(f.line)
                         .arg(Quoted(first), Quoted(title));
      }
      cell = {HeaderCell::kPlan, *column};
      at_[*column] = static_cast<int>(cells_.size());
      titles_[static_cast<int>(cells_.size())] = title;
    }
    cells_.push_back(cell);
    return {};
  }
  // No title at all: a blank line before the header.
  bool Empty() const {
    return at_.empty() && std::none_of(cells_.begin(), cells_.end(),
                                       [](HeaderCell c) { return c.kind == HeaderCell::kNote; });
  }
  void Clear() { *this = PlanHeader(); }

  qsizetype Size() const { return static_cast<qsizetype>(cells_.size()); }
  HeaderCell Cell(qsizetype k) const { return cells_[static_cast<std::size_t>(k)]; }
  bool Has(PlanColumn c) const { return at_.count(c) != 0; }
  // The plan columns in the order of the file.
  std::vector<std::pair<int, PlanColumn>> Columns() const {
    std::vector<std::pair<int, PlanColumn>> out;
    for (const auto& [column, at] : at_) out.emplace_back(at, column);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::vector<HeaderCell> cells_;  // one byte per header cell, however many
  std::map<PlanColumn, int> at_;
  std::map<int, QString> titles_;
};

// One row's cells as they come: only those under a plan column are kept,
// with the first one under no title and the cells beyond the header, empty
// or not: an unquoted comma may leave an empty cell at the row's end while
// every cell before it has moved one column on.
struct RowCells {
  std::array<QString, kPlanColumnCount> cells;
  bool blank = true;
  qsizetype untitled_at = -1;
  QString untitled;
  QStringList extra;  // the first kExtraNamed that hold something: "第9列“a”"
  qsizetype extra_count = 0;
  static constexpr int kExtraNamed = 3;

  void Clear() { *this = RowCells(); }
  void Add(const PlanHeader& header, const CsvField& f) {
    const bool empty = f.text.trimmed().isEmpty();
    if (f.column >= header.Size()) {
      ++extra_count;
      if (empty) return;
      blank = false;
      if (extra.size() < kExtraNamed)
        extra << QStringLiteral("第%1列%2").arg(f.column + 1).arg(Quoted(f.text.trimmed()));
      return;
    }
    const HeaderCell cell = header.Cell(f.column);
    if (cell.kind == HeaderCell::kNote) return;
    if (cell.kind == HeaderCell::kUntitled) {
      if (empty) return;
      blank = false;
      if (untitled_at < 0) {
        untitled_at = f.column;
        untitled = f.text.trimmed();
      }
      return;
    }
    cells[static_cast<std::size_t>(cell.column)] = f.text;
    if (!empty || (cell.column == PlanColumn::kName && HasControls(f.text))) blank = false;
  }
};

// The row's faults, left to right: cells beyond the header alone (they
// shift every cell before them, so what the other cells hold says nothing),
// else the MAC cell first (a row is known by its MAC), then the others.
// `mac_read`: whether the row's MAC cell gave row.mac.
QStringList ReadRow(const PlanHeader& header, const RowCells& cells, PlanRow& row, bool& mac_read) {
  mac_read = false;
  if (cells.extra_count > 0) {
    const QString which =
        cells.extra.isEmpty()
            ? QStringLiteral("都是空的")
            : cells.extra.join(u'、') + (cells.extra_count > cells.extra.size() ? QStringLiteral("等") : QString());
    return {QStringLiteral("计划表第%1行比表头多出%2个单元格（%3）。多半是某个单元格里有逗号而没有加引号，"
                           "逗号把它分成了两格：含逗号的单元格要用英文双引号括起来，如\"一号楼,02\"。")
                .arg(row.line)
                .arg(cells.extra_count)
                .arg(which)};
  }
  const auto cell = [&](PlanColumn c) -> const QString& {
    return cells.cells[static_cast<std::size_t>(c)];
  };
  QStringList faults;
  if (const QString e = ReadCell(PlanColumn::kMac, cell(PlanColumn::kMac), row); !e.isEmpty())
    faults << QStringLiteral("计划表第%1行“MAC地址”列：%2").arg(row.line).arg(e);
  else
    mac_read = true;
  bool untitled_told = cells.untitled_at < 0;
  const auto tell_untitled = [&] {
    untitled_told = true;
    faults << QStringLiteral("计划表第%1行第%2列：%3所在的列没有列名")
                  .arg(row.line)
                  .arg(cells.untitled_at + 1)
                  .arg(Quoted(cells.untitled));
  };
  for (const auto& [at, column] : header.Columns()) {
    if (!untitled_told && cells.untitled_at < at) tell_untitled();
    if (column == PlanColumn::kMac) continue;
    if (const QString e = ReadCell(column, cell(column), row); !e.isEmpty())
      faults << QStringLiteral("计划表第%1行“%2”列：%3").arg(row.line).arg(PlanColumnTitle(column), e);
  }
  if (!untitled_told) tell_untitled();
  return faults;
}

// A MAC given twice is a fault of each later row, named with the first row
// that gives it.
struct RepeatedMac {
  int line = 0;
  int first_line = 0;
  MacAddress mac{};
};

// Every repeat, in file order; found by sorting, so that a plan costs no map
// beside its rows. `macs`: each readable row's MAC with its line, in file
// order.
std::vector<RepeatedMac> RepeatedMacs(std::vector<std::pair<MacAddress, int>> macs) {
  std::stable_sort(macs.begin(), macs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RepeatedMac> repeats;
  for (std::size_t i = 1, first = 0; i < macs.size(); ++i) {
    if (macs[i].first != macs[first].first) {
      first = i;
      continue;
    }
    repeats.push_back({macs[i].second, macs[first].second, macs[i].first});
  }
  std::sort(repeats.begin(), repeats.end(),
            [](const RepeatedMac& a, const RepeatedMac& b) { return a.line < b.line; });
  return repeats;
}

// A plan's faults, each a sentence that names its place, in file order:
// the first kMaxPlanFaults of them and how many more there are.
class PlanFaults {
 public:
  static constexpr int kMaxPlanFaults = 20;

  // Faults come in file order, a row's own before its MAC's repeat.
  void Add(int line, const QString& text) {
    ++count_;
    if (kept_.size() < kMaxPlanFaults) kept_.push_back({line, text});
  }
  bool Empty() const { return count_ == 0; }
  // Adds the repeated MACs in their places among the faults kept.
  void AddRepeats(const std::vector<RepeatedMac>& repeats) {
    std::vector<std::pair<int, QString>> merged;
    auto kept = kept_.begin();
    for (const RepeatedMac& r : repeats) {
      while (kept != kept_.end() && kept->first <= r.line && merged.size() < kMaxPlanFaults)
        merged.push_back(*kept++);
      if (merged.size() >= kMaxPlanFaults) break;
      merged.push_back({r.line, QStringLiteral("计划表第%1行“MAC地址”列：%2与第%3行重复")
                                    .arg(r.line)
                                    .arg(MacText(r.mac))
                                    .arg(r.first_line)});
    }
    while (kept != kept_.end() && merged.size() < kMaxPlanFaults) merged.push_back(*kept++);
    kept_ = std::move(merged);
    count_ += static_cast<int>(repeats.size());
  }
  // One sentence per line; more than one under a line that counts them.
  QString Text() const {
    static const QString kEnds = QStringLiteral("。！？");
    QStringList lines;
    for (const auto& [line, text] : kept_)
      lines << (kEnds.contains(text.back()) ? text : text + u'。');
    if (count_ > kMaxPlanFaults) lines << QStringLiteral("……还有%1处错误未列出。").arg(count_ - kMaxPlanFaults);
    if (count_ > 1) lines.prepend(QStringLiteral("计划表有%1处错误：").arg(count_));
    return lines.join(u'\n');
  }

 private:
  std::vector<std::pair<int, QString>> kept_;
  int count_ = 0;
};

}  // namespace

QString Quoted(QStringView cell) {
  constexpr qsizetype kMaxQuoted = 40;
  if (cell.size() <= kMaxQuoted) return u'“' + EscapeControls(cell) + u'”';
  const qsizetype cut = cell[kMaxQuoted - 1].isHighSurrogate() ? kMaxQuoted - 1 : kMaxQuoted;
  return u'“' + EscapeControls(cell.first(cut)) + QStringLiteral("…”");
}

std::optional<std::uint16_t> ParsePollInterval(const QString& text) {
  static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,5}$"));
  if (!kDigits.match(text).hasMatch()) return std::nullopt;
  const int value = text.toInt();
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

QString PlanColumnTitle(PlanColumn column) {
  switch (column) {
    case PlanColumn::kName: return QStringLiteral("模块名");
    case PlanColumn::kIp: return QStringLiteral("IP地址");
    case PlanColumn::kMask: return QStringLiteral("子网掩码");
    case PlanColumn::kGateway: return QStringLiteral("默认网关");
    case PlanColumn::kMac: return QStringLiteral("MAC地址");
    case PlanColumn::kNtpServer: return QStringLiteral("NTP服务器");
    case PlanColumn::kPollInterval: return QStringLiteral("轮训间隔（10毫秒）");
    case PlanColumn::kAdapter: return QStringLiteral("网卡");
    case PlanColumn::kVersion: return QStringLiteral("模块版本");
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
          PollIntervalText(f),
          ModuleVersionText(f)};
}

QByteArray ModuleListCsv(const DeviceTable& table, ListNames names) {
  QStringList header;
  for (PlanColumn c : kColumns) header << PlanColumnTitle(c);
  QString text = CsvLine(header);
  for (int slot = 1; slot <= table.DeviceCount(); ++slot) {
    ModuleSettingsText s = SettingsText(table.Slot(slot));
    const QByteArray whole = StoredName(table.Slot(slot));
    if (names == ListNames::kWhole) s.name = DecodeGbk(whole);
    // A name no plan cell can carry back (control characters, bytes that
    // are not GBK) is left empty: an empty cell keeps the module's name.
    const EncodedModuleName encoded = EncodeModuleName(s.name);
    const bool name_readable = !HasControls(s.name) &&
                               encoded.problem == EncodedModuleName::Problem::kNone &&
                               (names == ListNames::kAsShown || encoded.bytes == whole);
    text += CsvLine({GuardFormula(name_readable ? s.name : QString()), s.ip, s.mask, s.gateway,
                     s.mac, s.ntp_server, s.poll_interval, GuardFormula(table.AdapterOf(slot)),
                     GuardFormula(s.version)});
  }
  return Utf8WithBom(text);
}

namespace {

PlanRead ReadPlanRows(const QByteArray& bytes) {
  const CsvText decoded = DecodeCsvBytes(bytes);
  if (!decoded.error.isEmpty()) return {{}, QStringLiteral("无法读取计划表：") + decoded.error};
  CsvReader csv(decoded.text);
  CsvField field;
  PlanHeader header;
  bool header_done = false;
  bool header_bad = false;
  RowCells cells;
  PlanRead out;
  PlanFaults faults;
  std::vector<std::pair<MacAddress, int>> macs;  // of the rows whose MAC reads
  while (csv.Next(field)) {
    if (!header_done) {
      // Every fault of the header, then nothing more: rows under a header
      // that is not understood cannot be read.
      if (const QString e = header.Add(field); !e.isEmpty()) {
        faults.Add(field.line, e);
        header_bad = true;
      }
      if (!field.last) continue;
      if (header_bad) return {{}, faults.Text()};
      if (header.Empty()) {
        header.Clear();  // a blank line before the header
        continue;
      }
      if (!header.Has(PlanColumn::kMac)) return {{}, QStringLiteral("计划表缺少“MAC地址”列。")};
      header_done = true;
      continue;
    }
    cells.Add(header, field);
    if (!field.last) continue;
    if (!cells.blank) {
      PlanRow row;
      row.line = field.line;
      bool mac_read = false;
      const QStringList row_faults = ReadRow(header, cells, row, mac_read);
      for (const QString& e : row_faults) faults.Add(row.line, e);
      // A MAC the row gives counts for repeats even when another cell is bad.
      if (mac_read) macs.emplace_back(row.mac, row.line);
      if (row_faults.isEmpty() && faults.Empty()) out.rows.push_back(std::move(row));
    }
    cells.Clear();
  }
  // Reading stops there: after every row read.
  if (!csv.Error().isEmpty())
    faults.Add(std::numeric_limits<int>::max(), QStringLiteral("计划表") + csv.Error());
  if (!header_done && faults.Empty()) return {{}, QStringLiteral("计划表是空的。")};
  faults.AddRepeats(RepeatedMacs(std::move(macs)));
  if (!faults.Empty()) return {{}, faults.Text()};
  if (out.rows.empty()) return {{}, QStringLiteral("计划表中没有模块（表头之后没有行）。")};
  return out;
}

}  // namespace

PlanRead ReadPlan(const QByteArray& bytes) {
  PlanRead read = ReadPlanRows(bytes);
  // Every refusal is a sentence of its own, in the box and on the terminal.
  static const QString kEnds = QStringLiteral("。！？");
  if (!read.error.isEmpty() && !kEnds.contains(read.error.back())) read.error += u'。';
  if (!read.error.isEmpty()) read.rows.clear();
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
      return QStringLiteral("MAC地址重复：多个模块使用%1，无法区分").arg(MacText(entry.row.mac));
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
  // The list shows (and exports) a name's first 55 bytes, without a lead
  // byte left alone at their end, and a plan cell loses its trailing blanks:
  // a plan that hands back exactly what was shown keeps the whole name.
  const QByteArray stored_name = StoredName(source);
  const EncodedModuleName shown = EncodeModuleName(ModuleNameText(source));
  const bool as_shown = row.name && shown.problem == EncodedModuleName::Problem::kNone &&
                        shown.bytes == *row.name;
  const QByteArray name = row.name && !as_shown ? *row.name : stored_name;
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

UnplannedModules FindUnplanned(const std::vector<PlanEntry>& entries, const DeviceTable& table) {
  std::vector<MacAddress> planned;
  planned.reserve(entries.size());
  for (const PlanEntry& e : entries) planned.push_back(e.row.mac);
  std::sort(planned.begin(), planned.end());
  UnplannedModules out;
  for (int slot = 1; slot <= table.DeviceCount(); ++slot) {
    if (std::binary_search(planned.begin(), planned.end(), ModuleMac(table.Slot(slot)))) continue;
    if (++out.count > UnplannedModules::kUnplannedNamed) continue;
    const QString name = table.ModuleNameText(slot);
    const QString ip = table.DottedQuadText(slot, offset::kModuleIp);
    out.named << QStringLiteral("%1（%2）")
                     .arg(table.MacAddressText(slot), name.isEmpty() ? ip : name + u'，' + ip);
  }
  return out;
}

QString UnplannedHeading(const UnplannedModules& unplanned) {
  if (unplanned.count == 0) return {};
  return QStringLiteral("已应答但不在计划表中的模块%1个：").arg(unplanned.count);
}

QString UnplannedText(const UnplannedModules& unplanned) {
  if (unplanned.count == 0) return {};
  return UnplannedHeading(unplanned) + unplanned.named.join(u'、') +
         (unplanned.count > unplanned.named.size() ? QStringLiteral("等") : QString()) + u'。';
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
