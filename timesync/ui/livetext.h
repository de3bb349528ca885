// LiveText: one line of the live clock (the time or the date), set afresh on
// every 10 ms tick, costing a tick no more than it must.
//
// A tick usually changes only the last digits of the time. The line keeps the
// x offset of each character (pixels from its left edge, the sum of the
// advances before it) and repaints only from the first changed character to
// the end, drawing each character from a cached layout; nothing is laid out
// again and no geometry changes, as the line has the fixed size of its place.
// It draws its own background (the window colour), so nothing behind it is
// repainted. The baseline sits 0.88 em below the top edge, as with the
// window's other labels.
//
// Screen readers find the line by its accessible name and read its text
// through a read-only text interface (also given as the value).
#pragma once

#include <QHash>
#include <QList>
#include <QStaticText>
#include <QString>
#include <QWidget>

namespace timesync {

class LiveText final : public QWidget {
  Q_OBJECT

 public:
  explicit LiveText(QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  // Where character `index` is drawn, in the line's coordinates (empty
  // outside the text), and which character is drawn at `x` (-1: none).
  QRect CharacterRect(int index) const;
  int CharacterAt(int x) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Glyph {
    QStaticText layout;
    qreal advance = 0;
  };
  const Glyph& GlyphOf(QChar c);
  void Measure();  // offsets_ of text_, growing overhang_ as new glyphs come
  int Baseline() const;

  QString text_;
  QList<qreal> offsets_;  // left edge of each character of text_, then its end
  QHash<QChar, Glyph> glyphs_;
  int overhang_ = 0;  // how far any glyph's ink reaches past its advance box
};

}  // namespace timesync
