// The configurator from a terminal or a script, with no window and no
// display: the same engine, endpoint and adapters as the window.
//
//   clockcfg --search [--csv FILE]     one search; a table of the modules, or
//                                      the module list's CSV (FILE "-": stdout)
//   clockcfg --apply PLAN.csv [--yes]  search, match the plan, show what would
//                                      change with the warnings; with --yes
//                                      send, module after module
//
// Exit status: 0 on success (--search: modules found; --apply: every plan
// row's module found and, with --yes, every change confirmed); 1 otherwise
// (none found, a change not confirmed, port 60000 held by another program,
// a file that cannot be written); 2 for a bad command line or a plan file
// that is refused (nothing sent).
#pragma once

#include <QCommandLineParser>

#include <optional>

namespace clockcfg {

QList<QCommandLineOption> TerminalOptions();
// With --search or --apply: runs it and gives the exit status. Without
// either: nullopt (the window opens), or 2 when --csv or --yes came alone.
// Needs a QCoreApplication.
std::optional<int> RunTerminalCommand(const QCommandLineParser& parser);

}  // namespace clockcfg
