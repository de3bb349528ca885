/*
 * Builds the ordered family list for one design family: a head that depends on the family and the
 * platform, then the caller's fallbacks appended only when not yet listed, so each family appears
 * once.
 */
#include "designfonts.h"

namespace desktop {

QStringList DesignFamilies(const QString& design_family, const QStringList& fallbacks,
                           FontPlatform platform) {
  const bool windows = platform == FontPlatform::kWindows;
  QStringList families;
  if (design_family == u"MS Sans Serif") {
    // On Windows the scalable family leads; elsewhere the design's own name does.
    families = windows ? QStringList{"Microsoft Sans Serif", "MS Sans Serif"}
                       : QStringList{"MS Sans Serif", "Microsoft Sans Serif"};
  } else if (design_family == u"楷体") {
    families = {design_family, "KaiTi"};
  } else if (design_family == u"黑体") {
    families = {design_family, "SimHei"};
  } else if (design_family == u"宋体") {
    families = {design_family, "SimSun"};
  } else {
    families = {design_family};
  }
  // Supplemental on a non-Chinese Windows: YaHei is on every one.
  if (windows && (design_family == u"楷体" || design_family == u"黑体")) families << "Microsoft YaHei";
  // For 楷体 off Windows with fallbacks KaiTi and Noto, the result is 楷体, KaiTi, Noto.
  for (const QString& family : fallbacks)
    if (!families.contains(family)) families << family;
  return families;
}

}  // namespace desktop
