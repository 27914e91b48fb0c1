#include "charting/view/chart_grid_overlay_item.h"

#include <QGraphicsScene>
#include <algorithm>
#include <cmath>
#include <vector>

#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QVarLengthArray>

#include "charting/canvas/direct_image_area.h"
#include "charting/canvas/raster_blend.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

using canvas::source_over;

// Dots blended straight into the device image where that gives the engine's
// own bytes. Each drawImage of a 1 px strip costs the engine thousands of
// instructions for a handful of dots.
class DirectDots {
 public:
  explicit DirectDots(QPainter* painter) {
    const canvas::DirectImageArea target = canvas::direct_image_area(painter, canvas::DirectImageRules{});
    _image = target.image;
    _offset = target.offset;
    _area = target.area;
  }

  // Draws `length` pixels of the periodic strip `tile` from (x, y) on, down
  // a column or along a row, at the given opacity; false (nothing drawn)
  // when the run leaves the area.
  bool draw(int x, int y, int length, bool down, const QImage& tile, double opacity) {
    if (!_image || length <= 0 || tile.isNull()) return false;
    const QPoint p = QPoint(x, y) + _offset;
    const QRect whole = down ? QRect(p.x(), p.y(), 1, length) : QRect(p.x(), p.y(), length, 1);
    // What falls off the image is never drawn; the rest must lie in the area.
    const QRect run = whole & _image->rect();
    if (run.isEmpty()) return true;
    if (!_area.contains(run)) return false;
    const int skip = down ? run.top() - whole.top() : run.left() - whole.left();
    const int count = down ? run.height() : run.width();
    const int int_opacity = static_cast<int>(std::clamp(opacity, 0.0, 1.0) * 256);
    const int n = down ? tile.height() : tile.width();
    auto* bits = const_cast<uchar*>(_image->constBits());  // bits() would detach
    const qsizetype step = down ? _image->bytesPerLine() / 4 : 1;
    quint32* first = reinterpret_cast<quint32*>(bits + run.top() * _image->bytesPerLine()) + run.left();
    const quint32 under = *first;  // what lies under most dots: one result per tile pixel
    for (int k = 0; k < n; ++k) {
      const quint32 src = down ? reinterpret_cast<const quint32*>(tile.constScanLine(k))[0]
                               : reinterpret_cast<const quint32*>(tile.constScanLine(0))[k];
      if (src == 0) continue;
      const quint32 over_under = source_over(under, src, int_opacity);
      // Run pixel i shows tile pixel (skip + i) mod n.
      for (int i = ((k - skip) % n + n) % n; i < count; i += n) {
        quint32& d = first[i * step];
        d = d == under ? over_under : source_over(d, src, int_opacity);
      }
    }
    return true;
  }

 private:
  QImage* _image = nullptr;
  QPoint _offset;
  QRect _area;
};

}  // namespace

ChartGridOverlayItem::ChartGridOverlayItem(NativeChartView* owner) : _owner(owner) {
  setZValue(-20);
  // The exposed rectangle lets a small repaint (a badge over the plot) draw
  // only the lines that cross it.
  setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  hide();
}

void ChartGridOverlayItem::sync_geometry() {
  // Settings and theme changes come through here.
  _pen_valid = false;
  _lines_valid = false;
  const QRectF old = _bounds;
  const QRectF rect = _owner ? _owner->_plot_data_scene_rect().normalized() : QRectF();
  if (rect.isEmpty() || !rect.isValid() || !_owner->_chart_grid_visible()) {
    prepareGeometryChange();
    _bounds = QRectF();
    hide();
    update();
    return;
  }
  prepareGeometryChange();
  _bounds = rect.adjusted(-1, -1, 1, 1);
  show();
  if (scene()) scene()->update(old.united(_bounds));
  update();
}

void ChartGridOverlayItem::ensure_lines() {
  LinesKey key;
  if (const auto range = _owner->_view_range()) {
    key.has_range = true;
    key.x_lo = range->x.lo;
    key.x_hi = range->x.hi;
    key.y_lo = range->y.lo;
    key.y_hi = range->y.hi;
  }
  key.area = _owner->_plot_data_scene_rect();
  key.min_move = _owner->_price_min_move;
  if (_lines_valid && key == _lines_key) return;
  _xs = _owner->_grid_vertical_scene_positions();
  _ys = _owner->_grid_horizontal_scene_positions();
  _lines_key = key;
  _lines_valid = true;
}

void ChartGridOverlayItem::ensure_tiles(const QPen& pen) {
  const double w = std::max(0.05, pen.widthF());
  if (!_tile_v.isNull() && pen.color() == _tile_color && w == _tile_width) return;
  _tile_color = pen.color();
  _tile_width = w;
  _strip_tiles_dirty = true;
  // The dash pattern is in pen widths: w on, 3.5 w off. A tile holds k whole
  // periods with k chosen so that they span (nearly) whole pixels.
  const double period = 4.5 * w;
  int best_k = 1;
  double best_err = 1e9;
  for (int k = 1; k <= 16; ++k) {
    const double len = period * k;
    const double err = std::fabs(len - std::round(len));
    if (err < best_err - 1e-9) {
      best_err = err;
      best_k = k;
    }
    if (err < 1e-6) break;
  }
  const int length = std::max(1, static_cast<int>(std::lround(period * best_k)));
  const double p = static_cast<double>(length) / best_k;
  std::vector<double> coverage(static_cast<std::size_t>(length), 0.0);
  for (int j = 0; j < best_k; ++j) {
    for (double shift : {0.0, -static_cast<double>(length)}) {  // a dot may wrap round the tile's end
      const double a = j * p + shift;
      const double b = a + w;
      for (int i = 0; i < length; ++i) coverage[i] += std::max(0.0, std::min<double>(b, i + 1) - std::max<double>(a, i));
    }
  }
  _tile_v = QImage(1, length, QImage::Format_ARGB32_Premultiplied);
  _tile_h = QImage(length, 1, QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < length; ++i) {
    QColor c = _tile_color;
    c.setAlphaF(std::clamp(_tile_color.alphaF() * std::min(1.0, coverage[i]), 0.0, 1.0));
    const QRgb px = qPremultiply(c.rgba());
    _tile_v.setPixel(0, i, px);
    _tile_h.setPixel(i, 0, px);
  }
}

void ChartGridOverlayItem::ensure_strips(int width, int height) {
  // Whole dotted lines made of the tile, as long as the data area needs.
  auto build = [](const QImage& tile, bool vertical, int length) {
    const int n = tile.isNull() ? 0 : (vertical ? tile.height() : tile.width());
    QImage strip(vertical ? 1 : std::max(1, length), vertical ? std::max(1, length) : 1,
                 QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < std::max(1, length); ++i) {
      const QRgb px = n > 0 ? (vertical ? tile.pixel(0, i % n) : tile.pixel(i % n, 0)) : 0;
      if (vertical) {
        strip.setPixel(0, i, px);
      } else {
        strip.setPixel(i, 0, px);
      }
    }
    return strip;
  };
  if (_strip_v.isNull() || _strip_tiles_dirty || _strip_v.height() < height) _strip_v = build(_tile_v, true, height + 64);
  if (_strip_h.isNull() || _strip_tiles_dirty || _strip_h.width() < width) _strip_h = build(_tile_h, false, width + 64);
  _strip_tiles_dirty = false;
}

void ChartGridOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  if (_bounds.isEmpty() || !_owner || !_owner->_chart_grid_visible()) return;
  if (!_pen_valid || _pen_theme != _owner->_theme) {
    _pen = _owner->_chart_grid_pen();
    _pen_theme = _owner->_theme;
    _pen_valid = true;
  }
  const QPen& pen = _pen;
  ensure_lines();
  // Whole lines outside the exposed part are left out; the others are
  // drawn whole, so the dots stay where a full paint puts them.
  QVarLengthArray<double, 16> xs;
  QVarLengthArray<double, 16> ys;
  const bool clip = option && !option->exposedRect.isEmpty();
  const QRectF exposed = clip ? option->exposedRect.adjusted(-2.0, -2.0, 2.0, 2.0) : QRectF();
  for (double x : _xs) {
    if (!clip || (x >= exposed.left() && x <= exposed.right())) xs.append(x);
  }
  for (double y : _ys) {
    if (!clip || (y >= exposed.top() && y <= exposed.bottom())) ys.append(y);
  }
  const QTransform t = painter->worldTransform();
  if (t.type() > QTransform::TxTranslate) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen);
    QVarLengthArray<QLineF, 24> lines;
    for (double x : xs) lines.append(QLineF(QPointF(x, _bounds.top()), QPointF(x, _bounds.bottom())));
    for (double y : ys) lines.append(QLineF(QPointF(_bounds.left(), y), QPointF(_bounds.right(), y)));
    painter->drawLines(lines.constData(), static_cast<int>(lines.size()));
    return;
  }
  ensure_tiles(pen);
  const double half = _tile_width / 2.0;
  const double dx = t.dx();
  const double dy = t.dy();
  painter->save();
  painter->resetTransform();
  painter->setRenderHint(QPainter::Antialiasing, false);
  const double top = _bounds.top() + dy;
  const double bottom = _bounds.bottom() + dy;
  const double left = _bounds.left() + dx;
  const double right = _bounds.right() + dx;
  // Each line covers [c - w/2, c + w/2] across; every pixel column (row) it
  // touches gets the tile at that coverage, as antialiasing would give it.
  auto cover = [&](double centre, auto&& fill) {
    const double a = centre - half;
    const double b = centre + half;
    for (int px = static_cast<int>(std::floor(a)); px < b; ++px) {
      const double c = std::min<double>(b, px + 1) - std::max<double>(a, px);
      if (c > 1e-3) fill(px, c);
    }
  };
  const int top_px = static_cast<int>(std::floor(top));
  const int left_px = static_cast<int>(std::floor(left));
  const int height = std::max(0, static_cast<int>(std::ceil(bottom)) - top_px);
  const int width = std::max(0, static_cast<int>(std::ceil(right)) - left_px);
  ensure_strips(width, height);
  DirectDots direct(painter);
  for (double x : xs) {
    cover(x + dx, [&](int col, double c) {
      if (direct.draw(col, top_px, height, true, _tile_v, c)) return;
      painter->setOpacity(c);
      // In bands: the raster engine hands a fill of 96 rows or more to its
      // thread pool, which costs far more than a 1 px column (a live bar's
      // repaint crosses several lines). The pixels are the same.
      constexpr int band = 64;
      for (int y = 0; y < height; y += band)
        painter->drawImage(QPoint(col, top_px + y), _strip_v, QRect(0, y, 1, std::min(band, height - y)));
    });
  }
  for (double y : ys) {
    cover(y + dy, [&](int row, double c) {
      if (direct.draw(left_px, row, width, false, _tile_h, c)) return;
      painter->setOpacity(c);
      painter->drawImage(QPoint(left_px, row), _strip_h, QRect(0, 0, width, 1));
    });
  }
  painter->restore();
}

}  // namespace orvanta
