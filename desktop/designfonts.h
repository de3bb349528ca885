// The font families a window asks for, given the family its design names.
//
// The designs name Windows fonts: "MS Sans Serif", 宋体 (SimSun), 楷体
// (KaiTi) and 黑体 (SimHei). On Windows two of them need a stand-in:
// "MS Sans Serif" is a bitmap font that DirectWrite cannot scale (at any
// scale but 100 % Qt draws it unsmoothed, warning "CreateFontFaceFromHDC()
// failed"), so its scalable twin "Microsoft Sans Serif" comes first; 楷体 and
// 黑体 come only with the optional Chinese supplemental fonts on a
// non-Chinese Windows, so "Microsoft YaHei", on every Windows, follows them
// before anything else. Each Chinese family is asked for by its Chinese and
// its English name (a font registers either, depending on the system's
// language). Elsewhere the design's family comes first, as named, and the
// distribution's fonts (`fallbacks`) stand in for the missing ones.
#pragma once

#include <QString>
#include <QStringList>

namespace desktop {

enum class FontPlatform { kWindows, kOther };
#ifdef _WIN32
inline constexpr FontPlatform kFontPlatform = FontPlatform::kWindows;
#else
inline constexpr FontPlatform kFontPlatform = FontPlatform::kOther;
#endif

// The families to set on a QFont (QFont::setFamilies) for `design_family`,
// then `fallbacks`, each family once.
QStringList DesignFamilies(const QString& design_family, const QStringList& fallbacks,
                           FontPlatform platform = kFontPlatform);

}  // namespace desktop
