// The commissioning report's content: what a technician hands the customer
// at acceptance (验收), as one HTML document.
//
// Its head gives the date and time, the PC's name, the program's version,
// the adapters the modules answered on and the plan file with its SHA-256;
// then one row per module: its MAC and version, each setting as
// "before → planned → as the module confirmed it" (a setting the plan
// leaves alone shows its one value), and the result in the plan dialog's
// words (成功, 不一致 with what differs, 超时, 未找到, MAC地址重复, 无变化,
// 已停止); then the warnings, the counts and a place for the signatures of
// the technician and of the customer (技术人员／验收人). The sheet of a
// search alone has the modules' values and no results.
//
// Every text that comes from the network, a file or this PC is bounded to
// kMaxReportCellChars characters (cut with "…"), its control characters
// written out (EscapeControls) and HTML-escaped: a module named
// "<script>" is text in the sheet, never markup.
//
// Pure functions of their inputs: no files, no widgets.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

#include "devicetable.h"
#include "moduleplan.h"

namespace clockcfg {

inline constexpr qsizetype kMaxReportCellChars = 200;

struct ReportHeading {
  QDateTime when;          // local time of the run
  QString computer;        // this PC's name
  QString program_version;
  QStringList adapters;    // the adapters the modules answered on
  QString plan_file;       // the plan's file name; empty for a search alone
  QString plan_sha256;     // the plan file's SHA-256 in hexadecimal
};

// The adapters the listed modules answered on, each once, in list order.
QStringList AdaptersUsed(const DeviceTable& table);

// The heading for a report made now on this PC over `table`: the local date
// and time, the PC's host name, `program_version`, the adapters used, and
// the plan file's name (the last part of `plan_path`; empty for a search
// alone) with `plan_sha256`.
ReportHeading HeadingNow(const DeviceTable& table, const QString& program_version,
                         const QString& plan_path = {}, const QString& plan_sha256 = {});

// "时钟模块调试报告"
QString ReportTitle();

// The record of a finished run over `table` (whose slots hold what each
// module confirmed): one row per plan entry, in plan order.
QString RunReportHtml(const ReportHeading& heading, const std::vector<PlanEntry>& entries,
                      const DeviceTable& table);

// The sheet of a search alone: one row per listed module, no results.
QString SearchReportHtml(const ReportHeading& heading, const DeviceTable& table);

}  // namespace clockcfg
