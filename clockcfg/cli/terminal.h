// The configurator from a terminal or a script, with no window and no
// display: the same engine, endpoint and adapters as the window.
//
//   clockcfg --search [--csv FILE]     one search; a table of the modules, or
//                                      the module list's CSV (FILE "-": stdout)
//   clockcfg --apply PLAN.csv [--yes]  search, match the plan, show what would
//                                      change with the warnings; with --yes
//                                      send, module after module
//   clockcfg --search --fill-plan PLAN.csv [--name-pattern P] [--first-number N]
//            [--number-width W] [--first-ip IP] [--mask M] [--gateway G]
//            [--ntp-server S] [--poll-interval I] [--order list|mac]
//                                      one search; the found modules numbered
//                                      as a series (planseries.h), shown as
//                                      --apply shows a plan and written as a
//                                      plan file for review; nothing is sent
//   --report FILE.pdf|FILE.html        with --search or --apply --yes: the
//                                      commissioning report (reportsheet.h)
//
// Exit status: 0 on success (--search: modules found; --fill-plan: the plan
// written; --apply: every plan row's module found and, with --yes, every
// change confirmed); 1 otherwise
// (none found, a change not confirmed, port 60000 held by another program,
// a file that cannot be written); 2 for a bad command line or a plan file
// that is refused (nothing sent) or a series refused (nothing written); 130 when Ctrl+C stopped it. The first
// Ctrl+C lets the module under way finish (as the window's stop does), then
// the rows (已停止 for those not reached) and the summary are printed; a
// search stops at once, and nothing is exported; a second Ctrl+C ends the
// process at once.
#pragma once

#include <QCommandLineParser>

#include <optional>

namespace clockcfg {

QList<QCommandLineOption> TerminalOptions();
// The options whose work needs fonts (desktop::CommandLine::font_options).
QStringList TerminalFontOptions();
// With --search or --apply: runs it and gives the exit status. Without
// either: nullopt (the window opens), or 2 when --csv or --yes came alone.
// Needs a QCoreApplication; a QGuiApplication with --report
// (TerminalFontOptions).
std::optional<int> RunTerminalCommand(const QCommandLineParser& parser);

}  // namespace clockcfg
