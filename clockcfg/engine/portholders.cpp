/*
 * Names the port holders for the port-taken message: each by its escaped, bounded program name
 * with its process number, or by the number alone, joined by 、.
 */
#include "portholders.h"

#include <QStringList>

#include "adapters.h"

namespace clockcfg {

QString PortHoldersText(const std::vector<PortHolder>& holders) {
  QStringList names;
  for (const PortHolder& h : holders)
    names << (h.program.isEmpty() ? QStringLiteral("进程号%1").arg(h.pid)
                                  : QStringLiteral("%1（进程号%2）").arg(PrintableText(h.program, 64)).arg(h.pid));
  return names.join(QStringLiteral("、"));
}

}  // namespace clockcfg
