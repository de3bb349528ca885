// A plan filled as a series: the found modules (all, or those the operator
// picked) given consecutive names and addresses in one go, "1号楼层钟" …
// "40号楼层钟" at 192.168.10.11 … 192.168.10.50, instead of a spreadsheet
// filled by hand.
//
// The choices come as the operator typed them, in the window's dialog or on
// the command line, and are read here, so that both tell the same faults:
// - the name pattern: "{n}" stands for the running number (every "{n}" in
//   it), written with at least the chosen width, leading zeros filling; a
//   pattern without "{n}" gives every module the same name; an empty (or
//   blank) pattern keeps each module's name. Each name is checked as a plan
//   file's name cell is: no control characters, GBK, at most 64 bytes;
// - the first number (0..999999) and the width (0..9; 0 or empty: no
//   leading zeros);
// - the first IP address, raised by one per module, across octets
//   (192.168.0.255 is followed by 192.168.1.0); a series that would run past
//   255.255.255.255 is refused; empty keeps every module's address;
// - one subnet mask, gateway, NTP server and poll interval for all, each
//   read as a plan cell is, each optional: empty keeps the module's value;
// - the order: the list's (the order in which the modules answered) or by
//   the MAC on the module's label.
// At most kMaxSeriesModules modules, each once: a module whose MAC another
// module shows too is planned once, under that MAC, and never sent to (as a
// plan file's row would be).
//
// The series is matched as a plan read from a file is (MatchPlan), with the
// same warnings (an address another module keeps or this PC has, a gateway
// outside the segment, the segment's network or broadcast address), and two
// of its own on each row concerned: the address has left the segment of the
// first address (by the mask the module will have), and it lies in no
// segment of this PC's addresses (the PC then reaches the module only by
// broadcast).
//
// Pure functions: no widgets, no files, no sockets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include "devicetable.h"
#include "moduleplan.h"

namespace clockcfg {

inline constexpr int kMaxSeriesModules = DeviceTable::kMaxDevices;
inline constexpr int kMaxSeriesFirstNumber = 999999;
inline constexpr int kMaxSeriesNumberWidth = 9;

enum class SeriesOrder { kList, kMac };

// The operator's choices, as typed.
struct SeriesChoices {
  QString name_pattern;          // "{n}号楼层钟"; blank: names kept
  QString first_number = QStringLiteral("1");
  QString number_width;          // empty or 0: no leading zeros
  QString first_ip;              // empty: addresses kept
  QString mask, gateway, ntp_server, poll_interval;  // empty: kept
  SeriesOrder order = SeriesOrder::kList;
  std::vector<int> chosen;       // the listed modules to number (slots); empty: all
};

struct SeriesPlan {
  // One matched entry per module, in the series' order; row.line is the
  // line the row takes in the series' plan file (2 for the first). Empty
  // when refused.
  std::vector<PlanEntry> entries;
  // Why the series is refused: one fault per line, each a sentence. Empty
  // when the series stands.
  QString error;
};

// The faults of the choices themselves, before any module is looked at (a
// name too long or addresses past 255.255.255.255 depend on the modules):
// one per line, empty when none.
QString SeriesChoicesError(const SeriesChoices& choices);

// `local_addresses`: this PC's IPv4 addresses, dotted.
SeriesPlan FillSeries(const DeviceTable& table, const SeriesChoices& choices,
                      const QStringList& local_addresses);

// The name the pattern gives number `number` (no check).
QString SeriesName(const QString& pattern, int number, int width);

// The series as a plan file, for review and for "按计划表配置…" or --apply:
// the module list file of the series' modules as the plan will leave them,
// in the series' order, whole names. Read back and matched, it gives the
// series' own rows.
QByteArray SeriesPlanCsv(const DeviceTable& table, const std::vector<PlanEntry>& entries);

}  // namespace clockcfg
