#include "charting/view/candle_item.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QLineF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace orvanta {

CandleItem::CandleItem(QGraphicsItem* parent) : canvas::GraphicsObject(parent) {
  // The exposed rectangle lets a small repaint (a live bar's column, a badge
  // over the plot) map only the bars it crosses.
  setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
  setAcceptedMouseButtons(Qt::NoButton);
}

void CandleItem::set_data(std::span<const Candle> candles, double candle_width, const QColor& bull_color,
                          const QColor& bear_color, std::optional<qsizetype> first_index, double x_step,
                          double flat_body_epsilon, const QString& chart_mode) {
  const bool hollow = chart_mode.trimmed().toLower() == QLatin1String("hollow");
  const double half = std::max(0.05, candle_width / 2.0);

  // Primitives are grouped per colour and kind so that a paint issues a
  // handful of batched calls instead of one call per bar.
  Group up{bull_color, {}, {}, {}};
  Group down{bear_color, {}, {}, {}};
  up.lines.reserve(candles.size() * 2);
  down.lines.reserve(candles.size() * 2);

  double min_x = std::numeric_limits<double>::infinity();
  double max_x = -min_x;
  double min_y = min_x;
  double max_y = -min_x;
  bool any = false;

  qsizetype index = first_index.value_or(0);
  for (const Candle& c : candles) {
    const double x = first_index ? static_cast<double>(index++) * x_step : static_cast<double>(c.time);
    const bool is_up = c.close >= c.open;
    Group& g = is_up ? up : down;

    double o = c.open, h = c.high, l = c.low, cl = c.close;
    if (std::fabs(o - cl) <= 1e-12 && std::fabs(h - o) <= 1e-12 && std::fabs(l - o) <= 1e-12) {
      const double eps = std::max({flat_body_epsilon, std::fabs(o) * 1e-12, 1e-12});
      const double base = o;
      o = base - eps;
      cl = base + eps;
      h = std::max(h, cl);
      l = std::min(l, o);
    }
    g.lines.emplace_back(QPointF(x, l), QPointF(x, h));
    const double top = std::max(o, cl);
    const double bottom = std::min(o, cl);
    if (top - bottom <= 1e-12) {
      g.lines.emplace_back(QPointF(x - half, o), QPointF(x + half, o));
    } else {
      const QRectF body(QPointF(x - half, bottom), QPointF(x + half, top));
      if (is_up && hollow) {
        g.outlined.push_back(body);
      } else {
        g.filled.push_back(body);
      }
    }
    min_x = std::min(min_x, x - half);
    max_x = std::max(max_x, x + half);
    min_y = std::min(min_y, l);
    max_y = std::max(max_y, h);
    any = true;
  }

  Picture picture;
  for (Group* g : {&up, &down}) {
    if (!g->lines.empty() || !g->filled.empty() || !g->outlined.empty()) picture.groups.push_back(std::move(*g));
  }

  QRectF exact;
  QRectF next;
  if (any) {
    const double w = std::max(1.0, max_x - min_x);
    const double h = std::max(1.0, max_y - min_y);
    exact = QRectF(min_x, min_y, w, h);
    const double span = max_y - min_y;
    const double pad = std::max({0.02 * std::max(1.0, span), std::fabs(max_y) * 1e-9, 1e-9});
    // Room for the next bars on the right, so a live bar opening a new
    // column does not change the geometry (which repaints the whole item).
    next = exact.adjusted(-0.5, -pad, 64.5, pad);
  }
  // The geometry changes only when it must, so most redraws keep the rectangle.
  if ((next.isNull() && !_rect.isNull()) || _rect.isNull() || !_rect.contains(exact)) {
    prepareGeometryChange();
    _rect = next;
  }
  _picture = std::move(picture);
  if (!_deferred_repaint) update();
}

QRectF CandleItem::boundingRect() const { return _rect; }

std::size_t CandleItem::Picture::size() const {
  std::size_t n = 0;
  for (const Group& g : groups) n += g.lines.size() + g.filled.size() + g.outlined.size();
  return n;
}

void CandleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  if (_picture.isNull()) return;
  // Bars wholly outside the exposed columns (with a bar of slack for the
  // pixel snapping) are skipped; the painter clips the rest.
  double x_lo = -std::numeric_limits<double>::infinity();
  double x_hi = std::numeric_limits<double>::infinity();
  if (option && !option->exposedRect.isEmpty()) {
    x_lo = option->exposedRect.left() - 1.0;
    x_hi = option->exposedRect.right() + 1.0;
  }
  auto outside = [&](double a, double b) { return std::max(a, b) < x_lo || std::min(a, b) > x_hi; };
  const QTransform t = painter->worldTransform();
  if (t.type() > QTransform::TxScale) return;  // the plot never rotates or shears
  // Inclusive pixel span of a mapped interval: the pixels a one-pixel pen
  // touches from a to b.
  auto span = [](double a, double b) {
    if (a > b) std::swap(a, b);
    const double lo = std::floor(a);
    const double hi = std::floor(b);
    return std::pair<int, int>(static_cast<int>(std::clamp(lo, -1e6, 1e6)), static_cast<int>(std::clamp(hi, -1e6, 1e6)));
  };
  auto pixel_rect = [&](const QRectF& r) {
    const QRectF d = t.mapRect(r);
    const auto [x0, x1] = span(d.left(), d.right());
    const auto [y0, y1] = span(d.top(), d.bottom());
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
  };
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->resetTransform();
  painter->setPen(Qt::NoPen);
  for (const Group& g : _picture.groups) {
    _device_rects.clear();
    _device_rects.reserve(g.lines.size() + g.filled.size() + 4 * g.outlined.size());
    for (const QLineF& l : g.lines) {
      if (outside(l.x1(), l.x2())) continue;
      const QPointF a = t.map(l.p1());
      const QPointF b = t.map(l.p2());
      const auto [x0, x1] = span(a.x(), b.x());
      const auto [y0, y1] = span(a.y(), b.y());
      _device_rects.emplace_back(QPoint(x0, y0), QPoint(x1, y1));
    }
    for (const QRectF& r : g.filled) {
      if (!outside(r.left(), r.right())) _device_rects.push_back(pixel_rect(r));
    }
    for (const QRectF& r : g.outlined) {
      if (outside(r.left(), r.right())) continue;
      const QRect p = pixel_rect(r);
      _device_rects.emplace_back(p.left(), p.top(), p.width(), 1);
      _device_rects.emplace_back(p.left(), p.bottom(), p.width(), 1);
      _device_rects.emplace_back(p.left(), p.top(), 1, p.height());
      _device_rects.emplace_back(p.right(), p.top(), 1, p.height());
    }
    painter->setBrush(g.color);
    painter->drawRects(_device_rects.data(), static_cast<int>(_device_rects.size()));
  }
  painter->restore();
}

}  // namespace orvanta
