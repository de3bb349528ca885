// Where a top-level window opens on the desktop.
//
// Each window has a designed place: the top-left corner of its outer frame
// and its outer size, in device-independent pixels of the virtual desktop
// (x grows to the right, y downwards). The window keeps that place when the
// whole frame fits the available area (the screen less task bars and docks)
// of the screen that holds it; otherwise it moves the least distance that
// makes it fit. A frame larger than the area keeps its top-left corner in
// the area, so the caption and the first controls stay reachable.
//
// For two windows opened side by side (the demonstration on one desktop),
// a side can be asked for: the window then starts at that edge of the area.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace desktop {

enum class Side { kDesigned, kLeft, kRight };

// The screen that holds `frame`: the available area that shares the most
// pixels with it; if none does, the one nearest to its centre; `areas` empty:
// no screen known, nullopt.
std::optional<QRect> HoldingArea(const QRect& frame, const QList<QRect>& areas);

// The frame's place inside `area` as described above.
QRect FitInto(const QRect& frame, const QRect& area, Side side = Side::kDesigned);

// "left" or "right" from VESTREL_WINDOW_SIDE; anything else, or nothing,
// keeps the designed place.
Side SideFromText(const QString& text);

// Moves `window` (not yet shown) so that its outer frame, of the designed
// size, lands at the fitted place of `designed` on the available areas of
// the screens Qt knows.
void PlaceOnScreen(QWidget& window, const QRect& designed);

}  // namespace desktop
