// The watch window's plot, drawn with QPainter: one line per server in the
// server's colour, a value axis on the left (milliseconds, round steps), a
// time axis below in local time, and a legend naming every server once.
// Where a server's answers were lost or refused its line breaks; a piece of
// one answer is a dot.
//
// It only draws: the window gives it the pieces of line (watchplot.h) and the
// span; the scales, ticks and positions come from the pure functions of
// plotscale.h, asked with the sizes of this widget's labels. The same drawing
// goes to the screen, to an image (PNG export) and to the benchmark.
//
// For screen readers the window sets its accessible name and description (a
// summary of every line); the widget is announced as a chart.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

#include "plotscale.h"
#include "watchplot.h"

namespace timesync {

class WatchPlotWidget final : public QWidget {
  Q_OBJECT

 public:
  struct Line {
    QString server;  // the legend's name
    QColor colour;
    // Pieces of line in time order (PlotSegments): a piece of one point is a dot.
    std::vector<std::vector<PlotPoint>> pieces;
  };
  struct Plot {
    std::vector<Line> lines;
    PlotSpan span;
    bool from_zero = false;  // the value axis stands on 0 (the delay)
    double min_span_ms = 1;  // the value axis is at least this wide
    QString value_title;     // "偏差（毫秒）"
  };
  // Where things go when drawn into a rectangle.
  struct Frame {
    QRectF area;  // inside the axes
    ValueScale values;
    TimeScale times;
    PlotMapping mapping;
  };

  explicit WatchPlotWidget(QWidget* parent = nullptr);

  void SetPlot(Plot plot);
  const Plot& Shown() const { return plot_; }

  Frame FrameFor(const QRect& rect) const;
  // The plot drawn into `rect` of `painter`'s device, in this widget's font
  // and colours.
  void Draw(QPainter& painter, const QRect& rect) const;
  // The plot as an image of `size` (logical pixels) at `pixel_ratio`.
  QImage Picture(const QSize& size, qreal pixel_ratio = 1) const;

  // The colour of a server's line: distinct for the first ten slots.
  static QColor LineColour(int slot);

  QSize minimumSizeHint() const override { return {320, 200}; }
  QSize sizeHint() const override { return {640, 300}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Plot plot_;
  bool any_point_ = false;
  double lowest_ = 0, highest_ = 0;  // over every point
};

}  // namespace timesync
