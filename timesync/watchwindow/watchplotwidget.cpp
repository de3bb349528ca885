#include "watchplotwidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QLineF>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

namespace timesync {

namespace {

constexpr qreal kPad = 6;          // around the drawing and between its parts
constexpr qreal kTickLength = 4;
constexpr qreal kLineWidth = 1.5;
constexpr qreal kDotRadius = 2.5;  // a piece of one answer
constexpr qreal kSampleWidth = 20; // the legend's bit of line
constexpr qreal kLegendGap = 16;   // between two legend entries

// The widest time label but a date's, to space the ticks.
const QString kWidestTime = QStringLiteral("00:00:00");

// A plain widget is "client area" to a screen reader; this one is a chart.
class PlotAccessible final : public QAccessibleWidget {
 public:
  explicit PlotAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Chart) {}
};

QAccessibleInterface* PlotAccessibleFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(WatchPlotWidget::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType())
    return new PlotAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

int LocalOffsetAt(std::int64_t utc_us) {
  return QDateTime::fromMSecsSinceEpoch(utc_us / 1000).offsetFromUtc();
}

struct LegendEntry {
  QPointF at;  // top left of its row's line
  const WatchPlotWidget::Line* line;
};

// Every place of a drawing into one rectangle.
struct Layout {
  WatchPlotWidget::Frame frame;
  QRectF bounds;
  qreal line_height = 0;
  qreal value_title_y = 0;  // top of the value axis' title
  qreal time_labels_y = 0;  // top of the time labels
  qreal time_title_y = 0;
  std::vector<LegendEntry> legend;
};

Layout LayoutFor(const WatchPlotWidget::Plot& plot, bool any_point, double lowest, double highest,
                 const QFontMetricsF& fm, const QRect& rect) {
  Layout l;
  l.bounds = QRectF(rect);
  l.line_height = fm.height();
  const QRectF inner = l.bounds.adjusted(kPad, kPad, -kPad, -kPad);

  // The legend at the bottom, one entry per server, in rows as wide as the drawing.
  qreal x = 0;
  int rows = plot.lines.empty() ? 0 : 1;
  std::vector<std::pair<qreal, int>> places;  // x, row
  for (const WatchPlotWidget::Line& line : plot.lines) {
    const qreal width = kSampleWidth + kPad + fm.horizontalAdvance(line.server);
    if (x > 0 && x + width > inner.width()) {
      ++rows;
      x = 0;
    }
    places.emplace_back(x, rows - 1);
    x += width + kLegendGap;
  }
  const qreal legend_top = inner.bottom() - rows * l.line_height;
  for (std::size_t i = 0; i < plot.lines.size(); ++i)
    l.legend.push_back({QPointF(inner.left() + places[i].first, legend_top + places[i].second * l.line_height),
                        &plot.lines[i]});

  l.value_title_y = inner.top();
  const qreal area_top = inner.top() + l.line_height + kPad;
  l.time_title_y = legend_top - (rows > 0 ? kPad : 0) - l.line_height;
  l.time_labels_y = l.time_title_y - l.line_height;
  const qreal area_bottom = l.time_labels_y - kTickLength;
  const qreal area_height = std::max<qreal>(area_bottom - area_top, 1);

  const int max_steps = std::max(2, static_cast<int>(area_height / (l.line_height * 2)));
  l.frame.values = ChooseValueScale(any_point ? lowest : 0, any_point ? highest : 0, plot.from_zero, max_steps,
                                    plot.min_span_ms);
  qreal label_width = 0;
  for (const ValueTick& t : l.frame.values.ticks) label_width = std::max(label_width, fm.horizontalAdvance(t.text));
  const qreal time_label_width = fm.horizontalAdvance(kWidestTime);
  const qreal area_left = inner.left() + label_width + kTickLength + 2;
  const qreal area_right = inner.right() - time_label_width / 2;
  l.frame.area = QRectF(area_left, area_top, std::max<qreal>(area_right - area_left, 1), area_height);

  const int max_ticks = std::max(2, static_cast<int>(l.frame.area.width() / (time_label_width * 1.6)));
  l.frame.times = ChooseTimeScale(plot.span.from_us, plot.span.to_us, max_ticks, LocalOffsetAt);
  l.frame.mapping = {l.frame.area, plot.span.from_us, plot.span.to_us, l.frame.values.low, l.frame.values.high};
  return l;
}

}  // namespace

WatchPlotWidget::WatchPlotWidget(QWidget* parent) : QWidget(parent) {
  static const bool accessible = (QAccessible::installFactory(PlotAccessibleFactory), true);
  (void)accessible;
  setAttribute(Qt::WA_OpaquePaintEvent);
  setBackgroundRole(QPalette::Base);
}

void WatchPlotWidget::SetPlot(Plot plot) {
  plot_ = std::move(plot);
  any_point_ = false;
  for (const Line& line : plot_.lines)
    for (const auto& piece : line.pieces)
      for (const PlotPoint& p : piece) {
        lowest_ = any_point_ ? std::min(lowest_, p.value_ms) : p.value_ms;
        highest_ = any_point_ ? std::max(highest_, p.value_ms) : p.value_ms;
        any_point_ = true;
      }
  update();
}

WatchPlotWidget::Frame WatchPlotWidget::FrameFor(const QRect& rect) const {
  return LayoutFor(plot_, any_point_, lowest_, highest_, QFontMetricsF(font()), rect).frame;
}

QColor WatchPlotWidget::LineColour(int slot) {
  // Apart from each other on a white ground and for the common colour blindnesses
  // as far as ten colours can be.
  static const QRgb colours[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                                 0x8c564b, 0xe377c2, 0x17becf, 0x7f7f7f, 0xbcbd22};
  constexpr int n = static_cast<int>(std::size(colours));
  return QColor(colours[((slot % n) + n) % n]);
}

void WatchPlotWidget::Draw(QPainter& painter, const QRect& rect) const {
  const QFontMetricsF fm(font());
  const Layout l = LayoutFor(plot_, any_point_, lowest_, highest_, fm, rect);
  const Frame& f = l.frame;
  const QPalette& colours = palette();
  const QColor text = colours.color(QPalette::Text);
  QColor grid = colours.color(QPalette::Mid);
  grid.setAlpha(90);

  painter.save();
  painter.setFont(font());
  painter.fillRect(l.bounds, colours.color(QPalette::Base));

  // The value axis: grid, ticks and labels right-aligned beside them, the
  // title above.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const ValueTick& t : f.values.ticks) {
    const qreal y = std::round(f.mapping.Y(t.value));
    painter.setPen(QPen(grid, 0));
    painter.drawLine(QPointF(f.area.left(), y), QPointF(f.area.right(), y));
    painter.setPen(QPen(text, 0));
    painter.drawLine(QPointF(f.area.left() - kTickLength, y), QPointF(f.area.left(), y));
    const QRectF box(l.bounds.left(), y - l.line_height / 2, f.area.left() - kTickLength - 2 - l.bounds.left(),
                     l.line_height);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, t.text);
  }
  painter.drawText(QRectF(l.bounds.left() + kPad, l.value_title_y, l.bounds.width() - 2 * kPad, l.line_height),
                   Qt::AlignLeft | Qt::AlignVCenter, plot_.value_title);

  // The time axis: grid, ticks and labels centred below them (kept inside
  // the drawing), the title below.
  for (const TimeTick& t : f.times.ticks) {
    const qreal x = std::round(f.mapping.X(t.at_us));
    painter.setPen(QPen(grid, 0));
    painter.drawLine(QPointF(x, f.area.top()), QPointF(x, f.area.bottom()));
    painter.setPen(QPen(text, 0));
    painter.drawLine(QPointF(x, f.area.bottom()), QPointF(x, f.area.bottom() + kTickLength));
    const qreal width = fm.horizontalAdvance(t.text) + 2;
    const qreal left = std::clamp(x - width / 2, l.bounds.left(), l.bounds.right() - width);
    painter.drawText(QRectF(left, l.time_labels_y, width, l.line_height), Qt::AlignCenter, t.text);
  }
  painter.drawText(QRectF(f.area.left(), l.time_title_y, f.area.width(), l.line_height), Qt::AlignCenter,
                   QStringLiteral("本机时间"));
  painter.setPen(QPen(colours.color(QPalette::Dark), 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(f.area);

  // The lines, clipped to the axes (a dot at the edge shows whole).
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setClipRect(f.area.adjusted(-kDotRadius, -kDotRadius, kDotRadius, kDotRadius));
  // A piece is drawn as separate segments with square ends, which fill the
  // joins: a long jagged polyline stroked as a whole with a wide pen, or
  // round ends (curves, flattened for every segment), take several times as
  // long to draw.
  std::vector<QLineF> segments;
  for (const Line& line : plot_.lines) {
    QPen pen(line.colour, kLineWidth);
    pen.setCapStyle(Qt::SquareCap);
    for (const auto& piece : line.pieces) {
      if (piece.size() == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(line.colour);
        painter.drawEllipse(f.mapping.At(piece.front()), kDotRadius, kDotRadius);
        continue;
      }
      segments.clear();
      segments.reserve(piece.size());
      QPointF from = f.mapping.At(piece.front());
      for (std::size_t i = 1; i < piece.size(); ++i) {
        const QPointF to = f.mapping.At(piece[i]);
        segments.emplace_back(from, to);
        from = to;
      }
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawLines(segments.data(), static_cast<int>(segments.size()));
    }
  }
  painter.setClipping(false);
  if (!any_point_) {
    painter.setPen(colours.color(QPalette::PlaceholderText));
    painter.drawText(f.area, Qt::AlignCenter,
                     plot_.lines.empty() ? QStringLiteral("没有服务器") : QStringLiteral("尚无可用应答"));
  }

  // The legend: each server once, a bit of its line with a dot, its name.
  for (const LegendEntry& e : l.legend) {
    const qreal y = e.at.y() + l.line_height / 2;
    painter.setPen(QPen(e.line->colour, kLineWidth * 1.5));
    painter.drawLine(QPointF(e.at.x(), y), QPointF(e.at.x() + kSampleWidth, y));
    painter.setPen(Qt::NoPen);
    painter.setBrush(e.line->colour);
    painter.drawEllipse(QPointF(e.at.x() + kSampleWidth / 2, y), kDotRadius, kDotRadius);
    painter.setPen(text);
    painter.drawText(QRectF(e.at.x() + kSampleWidth + kPad, e.at.y(), l.bounds.right() - e.at.x(), l.line_height),
                     Qt::AlignLeft | Qt::AlignVCenter, e.line->server);
  }
  painter.restore();
}

QImage WatchPlotWidget::Picture(const QSize& size, qreal pixel_ratio) const {
  QImage image(size * pixel_ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixel_ratio);
  image.fill(palette().color(QPalette::Base));
  QPainter painter(&image);
  Draw(painter, QRect(QPoint(0, 0), size));
  return image;
}

void WatchPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter, rect());
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

}  // namespace timesync
