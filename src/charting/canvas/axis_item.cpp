#include "charting/canvas/axis_item.h"

#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QVarLengthArray>

#include "charting/canvas/view_box.h"
#include "core/json_text.h"

namespace orvanta::canvas {

double niceStep(double span, double lines) {
  const double s = std::fabs(span);
  if (!(s > 1e-300) || !std::isfinite(s)) return 1.0;
  const double raw = s / std::max(1.0, lines);
  const double e = std::floor(std::log10(raw));
  const double base = std::pow(10.0, e);
  const double f = raw / base;
  if (f <= 1.0) return base;
  if (f <= 2.0) return 2.0 * base;
  if (f <= 5.0) return 5.0 * base;
  return 10.0 * base;
}

AxisItem::AxisItem(Edge edge, QGraphicsItem* parent)
    : QGraphicsWidget(parent),
      edge_(edge),
      thickness_(isVertical() ? 52.0 : 30.0),
      pen_(QColor(150, 150, 150)),
      text_pen_(QColor(150, 150, 150)) {
  pen_.setCosmetic(true);
  setAcceptedMouseButtons(Qt::NoButton);
}

void AxisItem::linkToView(ViewBox* viewBox) {
  view_ = viewBox;
  if (view_) {
    connect(view_, &ViewBox::sigTransformChanged, this, [this] { update(); });
  }
}

void AxisItem::setWidth(double width) {
  if (!isVertical() || width == thickness_) return;
  thickness_ = std::max(0.0, width);
  emit sigThicknessChanged();
}

void AxisItem::setHeight(double height) {
  if (isVertical() || height == thickness_) return;
  thickness_ = std::max(0.0, height);
  emit sigThicknessChanged();
}

void AxisItem::setTickTextOffset(int offset) {
  text_offset_ = offset;
  update();
}

void AxisItem::setTickFont(const QFont& font) {
  tick_font_ = font;
  update();
}

QFont AxisItem::effectiveFont() const { return tick_font_ ? *tick_font_ : QApplication::font(); }

void AxisItem::setPen(const QPen& pen) {
  pen_ = pen;
  pen_.setCosmetic(true);
  update();
}

void AxisItem::setTextPen(const QPen& pen) {
  text_pen_ = pen;
  update();
}

void AxisItem::setShowValues(bool show) {
  show_values_ = show;
  update();
}

QRectF AxisItem::boundingRect() const { return QRectF(QPointF(0, 0), size()); }

QList<double> AxisItem::tickValues(double lo, double hi, double lengthPx) const {
  QList<double> out;
  if (!(hi > lo) || !(lengthPx > 0)) return out;
  const double target = isVertical() ? 40.0 : 100.0;
  const double step = niceStep(hi - lo, std::max(1.0, lengthPx / target));
  if (!(step > 0)) return out;
  const double first = std::ceil(lo / step) * step;
  for (int i = 0; i < 200; ++i) {
    const double v = first + i * step;
    if (v > hi + step * 1e-9) break;
    out.append(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  }
  return out;
}

QStringList AxisItem::tickStrings(const QList<double>& values, double, double) const {
  QStringList out;
  for (double v : values) out.append(QString::fromStdString(format_real(v)));
  return out;
}

void AxisItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!view_) return;
  const QRectF r = boundingRect();
  const ViewRange range = view_->viewRange();
  const Range axisRange = isVertical() ? range.y : range.x;
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setRenderHint(QPainter::TextAntialiasing, true);

  // The axis line and every tick mark go out in one call: a call per line
  // costs the stroker's set-up each time, and with one opaque or translucent
  // pen each line is stroked and blended on its own either way.
  QVarLengthArray<QLineF, 64> lines;
  switch (edge_) {
    case Left: lines.append(QLineF(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()))); break;
    case Right: lines.append(QLineF(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()))); break;
    case Top: lines.append(QLineF(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()))); break;
    case Bottom: lines.append(QLineF(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()))); break;
  }
  auto draw_lines = [&] {
    painter->setPen(pen_);
    line_stamp_.draw(painter, lines.constData(), static_cast<int>(lines.size()));
  };

  // Tick positions come from the view box mapping so they line up with the data.
  const QRectF box = mapRectFromItem(view_, view_->boundingRect());
  const double length = isVertical() ? box.height() : box.width();
  if (!(axisRange.span() > 0) || !(length > 0)) return draw_lines();
  const QList<double> values = tickValues(axisRange.lo, axisRange.hi, length);
  if (values.isEmpty()) return draw_lines();
  const double spacing = values.size() > 1 ? values[1] - values[0] : axisRange.span();
  auto position = [&](double v) {
    const double f = (v - axisRange.lo) / axisRange.span();
    return isVertical() ? box.top() + (1.0 - f) * box.height() : box.left() + f * box.width();
  };
  for (double v : values) {
    const double p = position(v);
    switch (edge_) {
      case Left: lines.append(QLineF(QPointF(r.right() - kTickLength, p), QPointF(r.right(), p))); break;
      case Right: lines.append(QLineF(QPointF(r.left(), p), QPointF(r.left() + kTickLength, p))); break;
      case Top: lines.append(QLineF(QPointF(p, r.bottom() - kTickLength), QPointF(p, r.bottom()))); break;
      case Bottom: lines.append(QLineF(QPointF(p, r.top()), QPointF(p, r.top() + kTickLength))); break;
    }
  }
  draw_lines();
  if (!show_values_) return;
  const QStringList texts = tickStrings(values, 1.0, spacing);
  const QFont font = effectiveFont();
  painter->setFont(font);
  painter->setPen(text_pen_);
  for (int i = 0; i < values.size() && i < texts.size(); ++i) {
    const QString& text = texts[i];
    if (text.isEmpty()) continue;
    const QStringList lines = text.split(QLatin1Char('\n'));
    double block_w = 0.0;
    double block_h = 0.0;
    for (const QString& l : lines) {
      const QSizeF s = staticText(l, font).size();
      block_w = std::max(block_w, s.width());
      block_h += s.height();
    }
    const double p = position(values[i]);
    double left = 0.0;
    double top = 0.0;
    switch (edge_) {
      case Right: left = r.left() + text_offset_; top = p - block_h / 2; break;
      case Left: left = r.right() - text_offset_ - block_w; top = p - block_h / 2; break;
      case Bottom: left = p - block_w / 2; top = r.top() + kTickLength + text_offset_; break;
      case Top: left = p - block_w / 2; top = r.bottom() - kTickLength - text_offset_ - block_h; break;
    }
    // A text under a tick near either end is held inside the axis rather
    // than cut at the edge: first at most the right end, then at least the left.
    if (!isVertical()) left = std::max(r.left(), std::min(left, r.right() - block_w));
    for (const QString& l : lines) {
      const QStaticText& st = staticText(l, font);
      const QSizeF s = st.size();
      // Vertical axes align texts to the axis line; horizontal ones centre each line.
      double x = left;
      if (!isVertical()) x = left + (block_w - s.width()) / 2;
      if (edge_ == Left) x = left + block_w - s.width();
      text_blits_.draw(painter, QPointF(x, top), st, l);
      top += s.height();
    }
  }
}

const QStaticText& AxisItem::staticText(const QString& line, const QFont& font) {
  if (font != cached_font_ || text_cache_.size() > 512) {
    text_cache_.clear();
    cached_font_ = font;
  }
  auto it = text_cache_.find(line);
  if (it == text_cache_.end()) {
    QStaticText st(line);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    st.prepare(QTransform(), font);
    it = text_cache_.insert(line, st);
  }
  return *it;
}

}  // namespace orvanta::canvas
