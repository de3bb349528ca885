// Module names travel as GBK bytes (Windows code page 936). Qt knows GBK
// only where it is built with ICU, as on Linux; on Windows the system's own
// code page 936 does it (gbk_qt.cpp, gbk_windows.cpp).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace desktop {

// The text of GBK bytes. A lead byte left alone at the end (its partner cut
// off) is dropped, so a cut never shows as a broken character; invalid bytes
// come out as replacement characters and never end the decoding.
QString DecodeGbk(QByteArrayView bytes);

// The text of a whole GBK text (a file); nullopt when the bytes are not GBK
// as far as the platform's converter tells.
std::optional<QString> DecodeGbkText(QByteArrayView bytes);

// The GBK bytes of `text`; nullopt when a character has no GBK form.
std::optional<QByteArray> EncodeGbk(QStringView text);

}  // namespace desktop
