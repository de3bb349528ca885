/*
 * Decides where a top-level window opens. PlaceOnScreen collects the available area of each
 * screen, HoldingArea picks the one that holds the designed frame, and FitInto moves the frame to
 * an optional side and then the least distance into that area, one axis at a time through FitSpan.
 */
#include "placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace desktop {
namespace {

// 64-bit products keep large screens from overflowing int.
qint64 Area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

qint64 SquaredDistance(const QPoint& a, const QPoint& b) {
  const qint64 dx = a.x() - b.x();
  const qint64 dy = a.y() - b.y();
  return dx * dx + dy * dy;
}

// The start of a span of `length` placed at `start` once moved the least
// distance into [low, low + room); a span longer than the room starts at low.
int FitSpan(int start, int length, int low, int room) {
  // With start 1900, length 400, low 0 and room 1920 the span is clamped to 1520; a length of 2000
  // starts at 0.
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

}  // namespace

std::optional<QRect> HoldingArea(const QRect& frame, const QList<QRect>& areas) {
  if (areas.isEmpty()) return std::nullopt;
  const QRect* best = nullptr;
  qint64 best_shared = 0;
  for (const QRect& area : areas) {
    const qint64 shared = Area(area.intersected(frame));
    // The strict comparison keeps the first area on ties and skips areas sharing no pixels, so
    // best stays null only when none overlaps.
    if (shared > best_shared) {
      best = &area;
      best_shared = shared;
    }
  }
  if (best != nullptr) return *best;
  qint64 nearest = std::numeric_limits<qint64>::max();
  for (const QRect& area : areas) {
    const qint64 d = SquaredDistance(area.center(), frame.center());
    if (d < nearest) {
      best = &area;
      nearest = d;
    }
  }
  return *best;
}

QRect FitInto(const QRect& frame, const QRect& area, Side side) {
  QRect placed = frame;
  if (side == Side::kLeft) placed.moveLeft(area.left());
  // moveRight aligns the frame's last column with the area's last column; the fit below then only
  // adjusts what still overflows.
  if (side == Side::kRight) placed.moveRight(area.right());
  placed.moveTo(FitSpan(placed.left(), placed.width(), area.left(), area.width()),
                FitSpan(placed.top(), placed.height(), area.top(), area.height()));
  return placed;
}

Side SideFromText(const QString& text) {
  const QString word = text.trimmed().toLower();
  if (word == QLatin1String("left")) return Side::kLeft;
  if (word == QLatin1String("right")) return Side::kRight;
  return Side::kDesigned;
}

void PlaceOnScreen(QWidget& window, const QRect& designed) {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  const std::optional<QRect> area = HoldingArea(designed, areas);
  const Side side = SideFromText(qEnvironmentVariable("VESTREL_WINDOW_SIDE"));
  // With no screen known, the designed corner is used unchanged.
  window.move(area ? FitInto(designed, *area, side).topLeft() : designed.topLeft());
}

}  // namespace desktop
