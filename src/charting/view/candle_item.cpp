#include "charting/view/candle_item.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QLineF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QStyleOptionGraphicsItem>

#include "charting/canvas/plot_layer_effect.h"

namespace orvanta {

namespace {

// The newest bars a later call may record alone, keeping those before them.
constexpr qsizetype kTailMarks = 64;

// Whole-pixel opaque fills written straight into the device image. The
// raster engine fills a rectangle row by row with a call per row, which for
// wicks and bodies one or two pixels wide costs far more than the pixels.
// Only where the bytes are the engine's own: an image of 32-bit pixels at
// ratio 1, plain source-over at full opacity, a whole-pixel offset, an
// opaque colour of 8-bit channels, and rectangles inside the painter's and
// the system's clip when both are one rectangle; all else goes to the engine.
class DirectFill {
 public:
  // Reads the painter as it stands, with its world transform reset.
  explicit DirectFill(QPainter* painter) {
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) return;
    if (image->devicePixelRatio() != 1.0) return;
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0) return;
    const QTransform to_device = painter->deviceTransform();
    if (to_device.type() > QTransform::TxTranslate) return;
    const double dx = to_device.dx();
    const double dy = to_device.dy();
    if (dx != std::floor(dx) || dy != std::floor(dy) || std::fabs(dx) > 1e6 || std::fabs(dy) > 1e6) return;
    _offset = QPoint(static_cast<int>(dx), static_cast<int>(dy));
    QRect area = image->rect();
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
      if (system.rectCount() != 1) return;
      area &= system.boundingRect();
    }
    if (painter->hasClipping()) {
      const QRegion clip = painter->clipRegion();
      if (clip.rectCount() != 1) return;
      // A pixel of margin for any rounding of a clip path between the
      // region and the engine's own clip.
      area &= clip.boundingRect().translated(_offset).adjusted(1, 1, -1, -1);
    }
    if (area.isEmpty()) return;
    _area = area;
    _image = image;
  }

  bool usable() const { return _image != nullptr; }

  // Fills the rectangles it can and leaves the others in `rects`.
  void fill(std::vector<QRect>& rects, const QColor& color) {
    if (!_image || color.alpha() != 255 || QColor::fromRgba(color.rgba()) != color) return;
    const quint32 value = color.rgba();
    // The engine writes into the image's own buffer; bits() would detach.
    auto* bits = const_cast<uchar*>(_image->constBits());
    const qsizetype stride = _image->bytesPerLine();
    std::size_t kept = 0;
    for (const QRect& r : rects) {
      const QRect d = r.translated(_offset);
      if (!_area.contains(d)) {
        rects[kept++] = r;
        continue;
      }
      for (int y = d.top(); y <= d.bottom(); ++y) {
        auto* line = reinterpret_cast<quint32*>(bits + y * stride) + d.left();
        for (int x = 0, w = d.width(); x < w; ++x) line[x] = value;
      }
    }
    rects.resize(kept);
  }

 private:
  QImage* _image = nullptr;
  QPoint _offset;
  QRect _area;  // device pixels where a fill is not clipped
};

}  // namespace

CandleItem::CandleItem(QGraphicsItem* parent) : canvas::GraphicsObject(parent) {
  // The exposed rectangle lets a small repaint (a live bar's column, a badge
  // over the plot) map only the bars it crosses.
  setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
  setAcceptedMouseButtons(Qt::NoButton);
  // A few thousand untransformed rectangles: cheaper than a kept picture.
  canvas::PlotLayerEffect::setCheapToPaint(this);
}

void CandleItem::_record(const Candle& c, double x) {
  const bool is_up = c.close >= c.open;
  // Primitives are grouped per colour and kind so that a paint issues a
  // handful of batched calls instead of one call per bar.
  Group& g = _picture.groups[is_up ? 0 : 1];
  const double half = _look.half;
  double o = c.open, h = c.high, l = c.low, cl = c.close;
  if (std::fabs(o - cl) <= 1e-12 && std::fabs(h - o) <= 1e-12 && std::fabs(l - o) <= 1e-12) {
    const double eps = std::max({_look.epsilon, std::fabs(o) * 1e-12, 1e-12});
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
    if (is_up && _look.hollow) {
      g.outlined.push_back(body);
    } else {
      g.filled.push_back(body);
    }
  }
  _min_x = std::min(_min_x, x - half);
  _max_x = std::max(_max_x, x + half);
  _min_y = std::min(_min_y, l);
  _max_y = std::max(_max_y, h);
}

CandleItem::Mark CandleItem::_mark() const {
  const Group& u = _picture.groups[0];
  const Group& d = _picture.groups[1];
  auto n = [](std::size_t v) { return static_cast<std::uint32_t>(v); };
  return Mark{{n(u.lines.size()), n(u.filled.size()), n(u.outlined.size()), n(d.lines.size()), n(d.filled.size()),
               n(d.outlined.size())},
              _min_x,
              _max_x,
              _min_y,
              _max_y};
}

void CandleItem::_rewind(const Mark& m) {
  Group& u = _picture.groups[0];
  Group& d = _picture.groups[1];
  u.lines.resize(m.sizes[0]);
  u.filled.resize(m.sizes[1]);
  u.outlined.resize(m.sizes[2]);
  d.lines.resize(m.sizes[3]);
  d.filled.resize(m.sizes[4]);
  d.outlined.resize(m.sizes[5]);
  _min_x = m.min_x;
  _max_x = m.max_x;
  _min_y = m.min_y;
  _max_y = m.max_y;
}

void CandleItem::set_data(std::span<const Candle> candles, double candle_width, const QColor& bull_color,
                          const QColor& bear_color, std::optional<qsizetype> first_index, double x_step,
                          double flat_body_epsilon, const QString& chart_mode, qsizetype unchanged_bars) {
  const bool hollow = chart_mode.trimmed().toLower() == QLatin1String("hollow");
  const Look look{bull_color, bear_color, std::max(0.05, candle_width / 2.0), first_index, x_step, flat_body_epsilon,
                  hollow};
  const auto n = static_cast<qsizetype>(candles.size());
  constexpr double inf = std::numeric_limits<double>::infinity();

  qsizetype keep = 0;
  if (unchanged_bars > 0 && !_picture.isNull() && look == _look && unchanged_bars <= std::min(_count, n) &&
      unchanged_bars >= _mark_base) {
    keep = unchanged_bars;
    // Keeping every bar recorded needs no rewind: the lists hold them all.
    if (keep < _count) {
      _rewind(_marks[static_cast<std::size_t>(keep - _mark_base)]);
      _marks.resize(static_cast<std::size_t>(keep - _mark_base));
    }
  } else {
    _look = look;
    _marks.clear();
    _mark_base = std::max<qsizetype>(0, n - kTailMarks);
    _min_x = _min_y = inf;
    _max_x = _max_y = -inf;
    if (n == 0) {
      _picture.groups.clear();
    } else {
      // The lists keep their room from one recording to the next.
      _picture.groups.resize(2);
      _picture.groups[0].color = bull_color;
      _picture.groups[1].color = bear_color;
      for (Group& g : _picture.groups) {
        g.lines.clear();
        g.filled.clear();
        g.outlined.clear();
        g.lines.reserve(static_cast<std::size_t>(n) * 2);
      }
    }
  }
  for (qsizetype j = keep; j < n; ++j) {
    if (j >= _mark_base) _marks.push_back(_mark());
    const Candle& c = candles[static_cast<std::size_t>(j)];
    _record(c, first_index ? static_cast<double>(*first_index + j) * x_step : static_cast<double>(c.time));
  }
  _count = n;
  _last_recorded = n - keep;

  QRectF exact;
  QRectF next;
  if (n > 0) {
    const double w = std::max(1.0, _max_x - _min_x);
    const double h = std::max(1.0, _max_y - _min_y);
    exact = QRectF(_min_x, _min_y, w, h);
    const double span = _max_y - _min_y;
    const double pad = std::max({0.02 * std::max(1.0, span), std::fabs(_max_y) * 1e-9, 1e-9});
    // Room for the next bars on the right, so a live bar opening a new
    // column does not change the geometry (which repaints the whole item).
    next = exact.adjusted(-0.5, -pad, 64.5, pad);
  }
  // The geometry changes only when it must, so most redraws keep the rectangle.
  if ((next.isNull() && !_rect.isNull()) || _rect.isNull() || !_rect.contains(exact)) {
    prepareGeometryChange();
    _rect = next;
  }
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
  DirectFill direct(painter);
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
    // One colour per group and every fill opaque: the order within a group
    // does not change the pixels, so those written directly go first.
    if (direct.usable()) direct.fill(_device_rects, g.color);
    if (_device_rects.empty()) continue;
    painter->setBrush(g.color);
    painter->drawRects(_device_rects.data(), static_cast<int>(_device_rects.size()));
  }
  painter->restore();
}

}  // namespace orvanta
