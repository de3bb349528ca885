/*
 * Draws one line of text from a cache of per-character static layouts and gives it a read-only
 * text interface for screen readers. setText finds the first character that differs, has Measure
 * rebuild offsets_ through GlyphOf's cache, and repaints only the strip from that character's old
 * offset to the farther of the old and new ends, widened by overhang_. paintEvent then draws just
 * the characters that meet the dirty strip. A single accessibility factory, installed by the first
 * LiveText, builds each line's interface on top of CharacterRect and CharacterAt.
 */
#include "livetext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace timesync {
namespace {

// A screen reader hears the line's name (what the line is) and reads its
// current text through the text interface, as it reads a label's; the text is
// also the value. The line announces no change: a tick every 10 ms would
// drown every other announcement, so a reader reads the time when asked.
class LiveTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LiveTextAccessible(QWidget* w)
      : QAccessibleWidget(w, QAccessible::StaticText) {}

  // Hands out this same object as the text interface, so a reader's text queries come to the
  // methods below.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  // Only the value is the shown text; the name and the other texts come from the widget, such as
  // its accessible name.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Line()->text();
    return QAccessibleWidget::text(t);
  }

  // Read only: no caret, no selection.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void scrollToSubstring(int, int) override {}

  // Offsets are clamped into the text, and a negative end means its end. With a 12-character text:
  // (10, -1) gives the last 2 characters, (5, 99) gives 7, and (20, 3) gives an empty string.
  QString text(int start, int end) const override {
    const QString all = Line()->text();
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = end < 0 ? static_cast<int>(all.size()) : std::clamp(end, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Line()->text().size()); }
  // Converts the line's own coordinates to global ones, as readers expect. An index outside the
  // text gives an empty rectangle.
  QRect characterRect(int offset) const override {
    const QRect box = Line()->CharacterRect(offset);
    return box.isEmpty() ? QRect() : QRect(Line()->mapToGlobal(box.topLeft()), box.size());
  }
  // Only the x position counts, and -1 means no character there.
  int offsetAtPoint(const QPoint& point) const override {
    return Line()->CharacterAt(Line()->mapFromGlobal(point).x());
  }
  // One run over the whole text, with no attributes.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  // The cast holds because LiveTextInterface builds this class only for objects whose class name
  // is LiveText's.
  const LiveText* Line() const { return static_cast<const LiveText*>(widget()); }
};

QAccessibleInterface* LiveTextInterface(const QString& key, QObject* object) {
  // Returning nullptr for any other key lets Qt ask its other factories.
  if (key == QLatin1String(LiveText::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType())
    return new LiveTextAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

LiveText::LiveText(QWidget* parent) : QWidget(parent) {
  // A function-local static runs its initializer once per process, so the factory is installed
  // only by the first LiveText built.
  static const bool factory_installed = [] {
    QAccessible::installFactory(LiveTextInterface);
    return true;
  }();
  (void)factory_installed;
  // paintEvent fills every dirty pixel itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LiveText::setText(const QString& text) {
  // Setting the same text repaints nothing.
  if (text == text_) return;
  int first = 0;
  const int common = static_cast<int>(std::min(text.size(), text_.size()));
  while (first < common && text[first] == text_[first]) ++first;
  const qreal old_end = offsets_.isEmpty() ? 0 : offsets_.back();
  // Offsets before `first` are the same in the old and new text, since the prefix is identical and
  // advances come from the per-character cache. If the old text is a prefix of the new one, the
  // repaint starts at the old end. For example, "12:00:00:999" to "12:00:01:000" first differs at
  // index 7.
  const qreal from = first < offsets_.size() ? offsets_[first] : old_end;
  text_ = text;
  Measure();
  // Using the larger end also clears the tail when the new text is shorter.
  const qreal to = std::max(old_end, offsets_.back());
  // Widening by overhang_ redraws ink that spills past a neighbour's advance box.
  const int left = static_cast<int>(std::floor(from)) - overhang_;
  const int right = static_cast<int>(std::ceil(to)) + overhang_;
  // Drawn at once rather than from a posted update: a tick then costs no
  // second pass of the event loop.
  const QRect changed(left, 0, right - left, height());
  // A hidden line only has the region marked for a later update.
  if (isVisible()) repaint(changed); else update(changed);
}

// Each character is laid out and measured once per font. overhang_ only grows: it becomes the
// largest negative bearing seen, rounded up, plus 1 pixel.
const LiveText::Glyph& LiveText::GlyphOf(QChar c) {
  auto found = glyphs_.find(c);
  if (found != glyphs_.end()) return *found;
  Glyph glyph;
  glyph.layout.setText(QString(c));
  glyph.layout.setTextFormat(Qt::PlainText);
  glyph.layout.prepare(QTransform(), font());
  const QFontMetricsF metrics(font());
  glyph.advance = metrics.horizontalAdvance(c);
  const qreal ink = std::max({0.0, -metrics.leftBearing(c), -metrics.rightBearing(c)});
  overhang_ = std::max(overhang_, static_cast<int>(std::ceil(ink)) + 1);
  return *glyphs_.insert(c, glyph);
}

// Offsets are running sums of the advances, with one more entry for the end. Advances 10, 10 and 5
// give 0, 10, 20, 25, and an empty text gives just 0.
void LiveText::Measure() {
  offsets_.resize(text_.size() + 1);
  qreal x = 0;
  for (qsizetype i = 0; i < text_.size(); ++i) {
    offsets_[i] = x;
    x += GlyphOf(text_[i]).advance;
  }
  offsets_[text_.size()] = x;
}

QRect LiveText::CharacterRect(int index) const {
  if (index < 0 || index >= text_.size()) return {};
  // Floor on the left and ceiling on the right cover every pixel the character touches.
  const int left = static_cast<int>(std::floor(offsets_[index]));
  return QRect(left, 0, static_cast<int>(std::ceil(offsets_[index + 1])) - left, height());
}

int LiveText::CharacterAt(int x) const {
  // The ranges are half-open, so an x on a boundary belongs to the character on its right.
  for (qsizetype i = 0; i < text_.size(); ++i)
    if (x >= offsets_[i] && x < offsets_[i + 1]) return static_cast<int>(i);
  return -1;
}

int LiveText::Baseline() const {
  // A font given in pixels uses its pixel size as the em. At 48 px the baseline is lround(42.24) =
  // 42, and it is kept at most height() - 1.
  const int em = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
  return std::min(static_cast<int>(std::lround(0.88 * em)), height() - 1);
}

void LiveText::paintEvent(QPaintEvent* event) {
  const QRect dirty = event->rect();
  QPainter painter(this);
  painter.fillRect(dirty, palette().brush(backgroundRole()));
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  // drawStaticText places the top-left corner, so the top is the baseline less the ascent.
  const qreal top = Baseline() - QFontMetricsF(font()).ascent();
  for (qsizetype i = 0; i < text_.size(); ++i) {
    // Characters whose box, widened by overhang_, misses the dirty strip are skipped.
    if (offsets_[i + 1] + overhang_ < dirty.left() || offsets_[i] - overhang_ > dirty.right() + 1)
      continue;
    // operator[] finds the cached glyph, because Measure has already passed every character of
    // text_ through GlyphOf.
    painter.drawStaticText(QPointF(offsets_[i], top), glyphs_[text_[i]].layout);
  }
}

void LiveText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // Layouts and overhang measured in the old font are dropped, and Measure rebuilds both for the
    // new font.
    glyphs_.clear();
    overhang_ = 0;
    Measure();
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace timesync
