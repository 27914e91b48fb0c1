/*
 * Turns a span of candles into a recorded picture in plot coordinates and replays it when the
 * scene asks for a paint. set_data sorts wicks and bodies into an up and a down group, records
 * each group in a few batched draws and then settles the rectangle that boundingRect reports.
 * Painting reads only the stored picture, so a change of colours, width or mode shows only after
 * another set_data call.
 */
#include "charting/native/candle_item.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QLineF>
#include <QPainter>

namespace orvanta {

CandleItem::CandleItem(QGraphicsItem* parent) : canvas::GraphicsObject(parent) {
  // With no accepted buttons, mouse presses go on to whatever lies beneath the candles.
  setAcceptedMouseButtons(Qt::NoButton);
}

void CandleItem::set_data(std::span<const Candle> candles, double candle_width, const QColor& bull_color,
                          const QColor& bear_color, const QHash<qint64, double>* x_lookup,
                          double flat_body_epsilon, const QString& chart_mode) {
  const bool hollow = chart_mode.trimmed().toLower() == QLatin1String("hollow");
  // Width 0.8 gives half = 0.4; a zero or negative width gives 0.05, so bodies keep some width.
  const double half = std::max(0.05, candle_width / 2.0);

  // Primitives are grouped per colour and kind so that the picture replays a
  // handful of batched calls instead of one call per bar.
  struct Group {
    std::vector<QLineF> lines;
    std::vector<QRectF> filled;
    std::vector<QRectF> outlined;
  };
  Group up, down;
  up.lines.reserve(candles.size() * 2);
  down.lines.reserve(candles.size() * 2);

  double min_x = std::numeric_limits<double>::infinity();
  double max_x = -min_x;
  double min_y = min_x;
  double max_y = -min_x;
  bool any = false;

  for (const Candle& c : candles) {
    double x = static_cast<double>(c.time);
    if (x_lookup) {
      const auto it = x_lookup->constFind(c.time);
      if (it != x_lookup->constEnd()) x = it.value();
    }
    const bool is_up = c.close >= c.open;
    Group& g = is_up ? up : down;

    double o = c.open, h = c.high, l = c.low, cl = c.close;
    // A completely flat bar gets a thin body: at price 100 with flat_body_epsilon 0.01 the body
    // runs from 99.99 to 100.01 and the wick widens to match. The term relative to the price keeps
    // eps from being lost to rounding at large prices.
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
    // Open equals close but the bar has a range: a dash across the body width stands in for a
    // rectangle without height.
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

  QPicture picture;
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto record = [&p](const Group& g, const QColor& color) {
      QPen pen(color);
      pen.setWidth(1);
      // Cosmetic keeps the line one pixel wide at every zoom; otherwise the width would be one
      // plot unit.
      pen.setCosmetic(true);
      p.setPen(pen);
      if (!g.lines.empty()) p.drawLines(g.lines.data(), static_cast<int>(g.lines.size()));
      p.setBrush(QBrush(color));
      if (!g.filled.empty()) p.drawRects(g.filled.data(), static_cast<int>(g.filled.size()));
      p.setBrush(Qt::NoBrush);
      if (!g.outlined.empty()) p.drawRects(g.outlined.data(), static_cast<int>(g.outlined.size()));
    };
    record(up, bull_color);
    record(down, bear_color);
    p.end();
  }

  QRectF exact;
  QRectF next;
  if (any) {
    const double w = std::max(1.0, max_x - min_x);
    const double h = std::max(1.0, max_y - min_y);
    exact = QRectF(min_x, min_y, w, h);
    const double span = max_y - min_y;
    // Lows at 100 and highs at 110 give a pad of 0.2, so the stored rectangle spans 99.8 to 110.2
    // and small moves stay inside it.
    const double pad = std::max({0.02 * std::max(1.0, span), std::fabs(max_y) * 1e-9, 1e-9});
    next = exact.adjusted(-0.5, -pad, 0.5, pad);
  }
  // The geometry changes only when it must, so most redraws keep the rectangle.
  if ((next.isNull() && !_rect.isNull()) || _rect.isNull() || !_rect.contains(exact)) {
    // Must run before _rect changes, because the scene still has the item indexed under the old
    // rectangle.
    prepareGeometryChange();
    _rect = next;
  }
  _picture = picture;
  update();
}

QRectF CandleItem::boundingRect() const { return _rect; }

void CandleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_picture.isNull()) return;
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->drawPicture(0, 0, _picture);
}

}  // namespace orvanta
