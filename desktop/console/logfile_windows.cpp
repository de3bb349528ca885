#include <windows.h>

#include <QDir>

#include "logfile.h"

namespace desktop {

// One call that replaces the target: no moment without a previous file, and
// no copy (QFile::rename copies and removes when a rename fails). It fails,
// leaving both files as they were, while another process holds the file
// without delete sharing.
bool MoveReplacing(const QString& from, const QString& to) {
  const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
  const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
  return MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace desktop
