/*
 * Turns the operator's typed series choices into plan rows: consecutive names from a "{n}" pattern
 * and consecutive IPv4 addresses, one row per distinct module MAC. Read parses every choice and
 * collects all faults rather than stopping at the first. SeriesSlots picks and orders the modules.
 * FillSeries builds the rows, refuses the series on any fault, and otherwise matches them with
 * MatchPlan and adds its own segment warnings. SeriesPlanCsv writes the planned records back out
 * as a module list.
 */
#include "planseries.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "addressfield.h"
#include "modulename.h"

namespace clockcfg {
namespace {

std::uint32_t ToUint(const Ipv4Address& a) {
  return (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) |
         std::uint32_t{a[3]};
}

// The inverse of ToUint; each cast keeps only the low 8 bits of its shift.
Ipv4Address FromUint(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

QString Dotted(const Ipv4Address& a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

// A whole number from `low` to `high` written in decimal digits only.
std::optional<int> ParseNumber(const QString& text, int low, int high) {
  // At most nine digits, so toInt cannot overflow int (999999999 < 2^31); signs, spaces and other
  // characters fail the match.
  static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,9}$"));
  if (!kDigits.match(text).hasMatch()) return std::nullopt;
  const int value = text.toInt();
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The choices read, or their faults.
struct ReadChoices {
  QString pattern;  // empty: names kept
  int first_number = 1;
  int width = 0;
  std::optional<Ipv4Address> first_ip, mask, gateway, ntp_server;
  std::optional<std::uint16_t> poll_interval;
  QStringList faults;
};

// Every field is read even after a fault, so one call reports them all; blank fields keep the
// defaults (number 1, width 0, no addresses).
ReadChoices Read(const SeriesChoices& c) {
  ReadChoices r;
  if (!c.name_pattern.trimmed().isEmpty()) {
    r.pattern = c.name_pattern;
    if (HasControls(c.name_pattern)) {
      // Only the first character that by itself has controls is named in the fault.
      const auto control = std::find_if(c.name_pattern.begin(), c.name_pattern.end(), [](QChar ch) {
        return HasControls(QStringView(&ch, 1));
      });
      r.faults << QStringLiteral("名称格式%1含有控制字符%2，模块名不能含有控制字符。")
                      .arg(Quoted(c.name_pattern), EscapeControls(QStringView(&*control, 1)));
    }
  }
  // A blank field yields `empty`; an invalid one adds a fault and also yields `empty`, so reading
  // goes on.
  const auto number = [&](const QString& text, const QString& what, int high, int empty) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return empty;
    const std::optional<int> value = ParseNumber(t, 0, high);
    if (!value)
      r.faults << QStringLiteral("%1%2不是0到%3之间的整数。").arg(what, Quoted(t)).arg(high);
    return value.value_or(empty);
  };
  r.first_number = number(c.first_number, QStringLiteral("起始编号"), kMaxSeriesFirstNumber, 1);
  r.width = number(c.number_width, QStringLiteral("编号位数"), kMaxSeriesNumberWidth, 0);
  const auto address = [&](const QString& text, const QString& what) -> std::optional<Ipv4Address> {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const auto value = ParseAddressField(t);
    if (!value)
      r.faults << QStringLiteral("%1%2不是有效的地址（应如192.168.0.200）。").arg(what, Quoted(t));
    return value;
  };
  r.first_ip = address(c.first_ip, QStringLiteral("起始IP地址"));
  r.mask = address(c.mask, PlanColumnTitle(PlanColumn::kMask));
  r.gateway = address(c.gateway, PlanColumnTitle(PlanColumn::kGateway));
  r.ntp_server = address(c.ntp_server, PlanColumnTitle(PlanColumn::kNtpServer));
  if (const QString t = c.poll_interval.trimmed(); !t.isEmpty()) {
    r.poll_interval = ParsePollInterval(t);
    if (!r.poll_interval)
      r.faults << QStringLiteral("轮训间隔%1不是0到65535之间的整数。").arg(Quoted(t));
  }
  return r;
}

// The modules of the series, in its order: the chosen listed slots (all
// when none are chosen), each MAC once.
std::vector<int> SeriesSlots(const DeviceTable& table, const SeriesChoices& c) {
  // Chosen slots outside 1..DeviceCount are dropped, then sorted and deduplicated: {3, 1, 3, 9}
  // with five modules gives {1, 3}.
  std::vector<int> picked;
  if (c.chosen.empty()) {
    for (int slot = 1; slot <= table.DeviceCount(); ++slot) picked.push_back(slot);
  } else {
    for (int slot : c.chosen)
      if (slot >= 1 && slot <= table.DeviceCount()) picked.push_back(slot);
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  }
  // The first listed module showing a MAC stands for all that show it.
  std::vector<int> distinct;
  // Slots are taken in ascending order, so the lowest slot showing a MAC is kept.
  for (int slot : picked) {
    const MacAddress mac = ModuleMac(table.Slot(slot));
    if (std::none_of(distinct.begin(), distinct.end(),
                     [&](int d) { return ModuleMac(table.Slot(d)) == mac; }))
      distinct.push_back(slot);
  }
  // Without kMac the series keeps ascending slot order.
  if (c.order == SeriesOrder::kMac)
    std::stable_sort(distinct.begin(), distinct.end(), [&](int a, int b) {
      return ModuleMac(table.Slot(a)) < ModuleMac(table.Slot(b));
    });
  return distinct;
}

// The series' own warnings on one pending entry: its address outside the
// first address's segment, or outside every segment of this PC.
void AddSegmentWarnings(PlanEntry& e, const DeviceTable& table, const Ipv4Address& first,
                        const std::vector<std::uint32_t>& locals) {
  // Fields the row leaves unset fall back to the module's current values, so the check uses what
  // the module will hold.
  const Ipv4Address ip_address = e.row.ip.value_or(AddressAt(table.Slot(e.slot), offset::kModuleIp));
  const Ipv4Address mask_address =
      e.row.mask.value_or(AddressAt(table.Slot(e.slot), offset::kSubnetMask));
  const std::uint32_t ip = ToUint(ip_address);
  const std::uint32_t mask = ToUint(mask_address);
  if ((ip & mask) != (ToUint(first) & mask))
    e.warnings << QStringLiteral("IP地址%1已超出起始地址%2所在的网段（子网掩码%3）。")
                      .arg(Dotted(ip_address), Dotted(first), Dotted(mask_address));
  // With no usable local addresses, the second warning is never given.
  if (!locals.empty() &&
      std::none_of(locals.begin(), locals.end(), [&](std::uint32_t l) { return (l & mask) == (ip & mask); }))
    e.warnings << QStringLiteral("IP地址%1不在本机任何地址的网段内（子网掩码%2），本机无法直接访问该模块。")
                      .arg(Dotted(ip_address), Dotted(mask_address));
}

}  // namespace

QString SeriesChoicesError(const SeriesChoices& choices) { return Read(choices).faults.join(u'\n'); }

// Every "{n}" is replaced, padded with '0' to `width`: pattern "{n}号", number 7 and width 3 give
// "007号"; width 0 adds no padding.
QString SeriesName(const QString& pattern, int number, int width) {
  QString name = pattern;
  return name.replace(QStringLiteral("{n}"), QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')));
}

SeriesPlan FillSeries(const DeviceTable& table, const SeriesChoices& choices,
                      const QStringList& local_addresses) {
  ReadChoices read = Read(choices);
  const std::vector<int> picked = SeriesSlots(table, choices);
  const auto count = static_cast<std::uint32_t>(picked.size());
  if (picked.empty())
    read.faults.prepend(choices.chosen.empty() ? QStringLiteral("没有可编号的模块：请先搜索设备。")
                                              : QStringLiteral("没有可编号的模块：所选的行中没有模块。"));
  if (count > static_cast<std::uint32_t>(kMaxSeriesModules))
    read.faults << QStringLiteral("一次最多为%1个模块编号。").arg(kMaxSeriesModules);
  if (read.first_ip && count > 0 && 0xFFFFFFFFu - ToUint(*read.first_ip) < count - 1)
    read.faults << QStringLiteral("从起始IP地址%1起为%2个模块编址，会超过255.255.255.255。")
                       .arg(Dotted(*read.first_ip))
                       .arg(count);

  std::vector<PlanRow> rows;
  // The names: every fault of a pattern shows in its first name that has it.
  int too_long = 0;
  QString first_too_long;
  bool unencodable_told = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    PlanRow row;
    // Row lines start at 2, matching the series' plan file.
    row.line = static_cast<int>(i) + 2;
    row.mac = ModuleMac(table.Slot(picked[i]));
    // A pattern with control characters is already a fault, so no names are built from it.
    if (!read.pattern.isEmpty() && !HasControls(read.pattern)) {
      const QString name = SeriesName(read.pattern, read.first_number + static_cast<int>(i), read.width);
      const EncodedModuleName encoded = EncodeModuleName(name);
      if (encoded.problem == EncodedModuleName::Problem::kTooLong) {
        if (too_long++ == 0)
          first_too_long = QStringLiteral("模块名%1%2").arg(Quoted(name), ModuleNameProblemText(encoded));
      } else if (encoded.problem == EncodedModuleName::Problem::kNotEncodable) {
        if (!unencodable_told)
          read.faults << QStringLiteral("名称格式%1%2。").arg(Quoted(read.pattern), ModuleNameProblemText(encoded));
        unencodable_told = true;
      } else {
        row.name = encoded.bytes;
      }
    }
    // The same room check, per row, so the addition never wraps even when the series is refused.
    if (read.first_ip && ToUint(*read.first_ip) <= 0xFFFFFFFFu - i)
      row.ip = FromUint(ToUint(*read.first_ip) + i);
    row.mask = read.mask;
    row.gateway = read.gateway;
    row.ntp_server = read.ntp_server;
    row.poll_interval = read.poll_interval;
    rows.push_back(std::move(row));
  }
  if (too_long > 0)
    read.faults << first_too_long + (too_long > 1 ? QStringLiteral("（共%1个模块名过长）。").arg(too_long)
                                                  : QStringLiteral("。"));
  // On any fault, entries stay empty and the faults are joined one per line.
  if (!read.faults.isEmpty()) return {{}, read.faults.join(u'\n')};

  SeriesPlan plan;
  plan.entries = MatchPlan(rows, table, local_addresses);
  if (read.first_ip) {
    std::vector<std::uint32_t> locals;
    for (const QString& text : local_addresses)
      if (const auto a = ParseAddressField(text); a && (*a)[0] != 127) locals.push_back(ToUint(*a));
    for (PlanEntry& e : plan.entries)
      if (e.result == PlanResult::kPending) AddSegmentWarnings(e, table, *read.first_ip, locals);
  }
  return plan;
}

QByteArray SeriesPlanCsv(const DeviceTable& table, const std::vector<PlanEntry>& entries) {
  // The list as the plan will leave it: each module's record with the
  // planned values, in the series' order.
  auto planned = std::make_unique<DeviceTable>();
  for (const PlanEntry& e : entries) {
    // Slot 0 lies outside the 1-based slots, so such entries have no record to copy and are left
    // out.
    if (e.slot == 0) continue;
    ConfigFrame f{};
    BuildPlannedRequest(f, table.Slot(e.slot), e.row);
    // Once the new table refuses a device, the remaining entries are left out.
    if (!planned->AddDevice(f)) break;
    // The new device is the table's last slot, so it gets the adapter its source module was listed
    // under.
    planned->SetAdapterOf(planned->DeviceCount(), table.AdapterOf(e.slot));
  }
  return ModuleListCsv(*planned, ListNames::kWhole);
}

}  // namespace clockcfg
