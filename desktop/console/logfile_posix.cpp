/*
 * Gives MoveReplacing on POSIX through rename(), which replaces the target in one step.
 */
#include <cstdio>

#include <QFile>

#include "logfile.h"

namespace desktop {

bool MoveReplacing(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace desktop
