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

#include "charting/canvas/direct_image_area.h"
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
    const canvas::DirectImageArea target =
        canvas::direct_image_area(painter, canvas::DirectImageRules{.accept_unpremultiplied = true, .full_opacity_only = true});
    _image = target.image;
    _offset = target.offset;
    _area = target.area;
  }

  bool usable() const { return _image != nullptr; }

  // Fills the rectangles it can and leaves the others in `rects`.
  void fill(std::vector<QRect>& rects, const QColor& color) {
    if (!_image || color.alpha() != 255 || QColor::fromRgba(color.rgba()) != color) return;
    const quint32 value = color.rgba();
    // The engine writes into the image's own buffer; bits() would detach.
    auto* bits = const_cast<uchar*>(_image->constBits());
    const qsizetype stride = _image->bytesPerLine();
    const int al = _area.left(), at = _area.top(), ar = _area.right(), ab = _area.bottom();
    std::size_t kept = 0;
    for (const QRect& r : rects) {
      const int l = r.left() + _offset.x(), t = r.top() + _offset.y();
      const int rr = r.right() + _offset.x(), b = r.bottom() + _offset.y();
      // The rectangles are never empty; one reaching out of the area goes to the engine.
      if (l > rr || t > b || l < al || rr > ar || t < at || b > ab) {
        rects[kept++] = r;
        continue;
      }
      // Most wicks and bodies are one or two pixels wide: a column walk.
      auto* p = reinterpret_cast<quint32*>(bits + t * stride) + l;
      const int w = rr - l + 1;
      const qsizetype step = stride / 4;
      if (w == 1) {
        for (int y = t; y <= b; ++y, p += step) p[0] = value;
      } else if (w == 2) {
        for (int y = t; y <= b; ++y, p += step) p[0] = p[1] = value;
      } else {
        for (int y = t; y <= b; ++y, p += step) std::fill_n(p, w, value);
      }
    }
    rects.resize(kept);
  }

 private:
  QImage* _image = nullptr;
  QPoint _offset;
  QRect _area;  // device pixels where a fill is not clipped
};

// QTransform's own arithmetic for a scale and a translation, inline: the
// calls cost more than the products for thousands of bars a frame. Where the
// compiler may fuse a product and a sum (FMA), the transform maps instead,
// as it would give other bits.
#if defined(__FMA__) || defined(__FP_FAST_FMA)
QPointF map_point(const QTransform& t, const QPointF& p) { return t.map(p); }
QRectF map_rect(const QTransform& t, const QRectF& r) { return t.mapRect(r); }
#else
inline QPointF map_point(const QTransform& t, const QPointF& p) {
  return QPointF(t.m11() * p.x() + t.dx(), t.m22() * p.y() + t.dy());
}
inline QRectF map_rect(const QTransform& t, const QRectF& r) {
  double x = t.m11() * r.x() + t.dx();
  double y = t.m22() * r.y() + t.dy();
  double w = t.m11() * r.width();
  double h = t.m22() * r.height();
  if (w < 0) {
    w = -w;
    x -= w;
  }
  if (h < 0) {
    h = -h;
    y -= h;
  }
  return QRectF(x, y, w, h);
}
#endif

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
                          double flat_body_epsilon, const QString& chart_mode, qsizetype unchanged_bars,
                          bool window_moved) {
  const bool hollow = chart_mode.trimmed().toLower() == QLatin1String("hollow");
  const Look look{bull_color, bear_color, std::max(0.05, candle_width / 2.0), first_index, x_step, flat_body_epsilon,
                  hollow};
  const auto n = static_cast<qsizetype>(candles.size());
  constexpr double inf = std::numeric_limits<double>::infinity();

  qsizetype keep = 0;
  const bool moved = window_moved && _move_window(candles, look);
  if (moved) {
    keep = n;  // every bar is in the picture now
  } else if (unchanged_bars > 0 && !_picture.isNull() && look == _look && unchanged_bars <= std::min(_count, n) &&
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
  _last_recorded = moved ? _moved_recorded : n - keep;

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
  ++_serial;
  if (!_deferred_repaint) update();
}

bool CandleItem::_move_window(std::span<const Candle> candles, const Look& look) {
  Look same_but_start = look;
  same_but_start.first_index = _look.first_index;
  if (_picture.isNull() || candles.empty() || !(same_but_start == _look) || !look.first_index || !_look.first_index ||
      !(look.x_step > 0)) {
    return false;
  }
  const qsizetype old_first = *_look.first_index;
  const qsizetype old_end = old_first + _count;
  const qsizetype first = *look.first_index;
  const auto n = static_cast<qsizetype>(candles.size());
  const qsizetype end = first + n;
  const qsizetype shared_first = std::max(first, old_first);
  const qsizetype shared_end = std::min(end, old_end);
  // Little in common: a whole recording costs no more.
  if (shared_end - shared_first < std::max<qsizetype>(1, n / 2)) return false;

  // The lists run bar by bar, so the bars that left are a run at either
  // end; a primitive's bar is the one its centre lies on.
  const double step = look.x_step;
  const double lo = (static_cast<double>(shared_first) - 0.5) * step;
  const double hi = (static_cast<double>(shared_end) - 0.5) * step;
  auto keep_range = [&](auto& list, auto centre) {
    const auto b = std::partition_point(list.begin(), list.end(), [&](const auto& v) { return centre(v) < lo; });
    const auto e = std::partition_point(b, list.end(), [&](const auto& v) { return centre(v) < hi; });
    list.erase(e, list.end());
    list.erase(list.begin(), b);
  };
  auto line_x = [](const QLineF& l) { return (l.x1() + l.x2()) / 2.0; };
  auto rect_x = [](const QRectF& r) { return r.center().x(); };
  for (Group& g : _picture.groups) {
    keep_range(g.lines, line_x);
    keep_range(g.filled, rect_x);
    keep_range(g.outlined, rect_x);
  }

  _look = look;
  _marks.clear();
  constexpr double inf = std::numeric_limits<double>::infinity();
  _min_x = _min_y = inf;
  _max_x = _max_y = -inf;
  auto x_of = [&](qsizetype j) { return static_cast<double>(first + j) * step; };
  qsizetype recorded = 0;
  if (first < old_first) {
    // The bars that came in on the left go before those kept.
    std::vector<Group> kept = std::move(_picture.groups);
    _picture.groups.assign(2, Group{});
    for (std::size_t i = 0; i < 2; ++i) _picture.groups[i].color = kept[i].color;
    for (qsizetype j = 0; j < shared_first - first; ++j) _record(candles[static_cast<std::size_t>(j)], x_of(j));
    recorded += shared_first - first;
    for (std::size_t i = 0; i < 2; ++i) {
      Group& g = _picture.groups[i];
      g.lines.insert(g.lines.end(), kept[i].lines.begin(), kept[i].lines.end());
      g.filled.insert(g.filled.end(), kept[i].filled.begin(), kept[i].filled.end());
      g.outlined.insert(g.outlined.end(), kept[i].outlined.begin(), kept[i].outlined.end());
    }
  }
  // The marks of the kept bars a live tick may rewind to, and the extent of
  // all kept bars, as recording them bar by bar gives them.
  const qsizetype kept_end = shared_end - first;
  _mark_base = std::max<qsizetype>(0, n - kTailMarks);
  auto before = [&](auto& list, qsizetype j, auto centre) {
    const double cut = (static_cast<double>(first + j) - 0.5) * step;
    return static_cast<std::uint32_t>(
        std::partition_point(list.begin(), list.end(), [&](const auto& v) { return centre(v) < cut; }) -
        list.begin());
  };
  auto sizes_before = [&](qsizetype j, Mark& m) {
    const Group& u = _picture.groups[0];
    const Group& d = _picture.groups[1];
    m.sizes[0] = before(u.lines, j, line_x);
    m.sizes[1] = before(u.filled, j, rect_x);
    m.sizes[2] = before(u.outlined, j, rect_x);
    m.sizes[3] = before(d.lines, j, line_x);
    m.sizes[4] = before(d.filled, j, rect_x);
    m.sizes[5] = before(d.outlined, j, rect_x);
  };
  // Wicks reach the drawn low and high of their bar; the other lines lie within.
  auto widen = [&](std::size_t group, std::uint32_t from, std::uint32_t to) {
    const std::vector<QLineF>& lines = _picture.groups[group].lines;
    for (std::uint32_t i = from; i < to; ++i) {
      _min_y = std::min({_min_y, lines[i].y1(), lines[i].y2()});
      _max_y = std::max({_max_y, lines[i].y1(), lines[i].y2()});
    }
  };
  const qsizetype tail = std::min(_mark_base, kept_end);
  Mark at{};
  sizes_before(tail, at);
  widen(0, 0, at.sizes[0]);
  widen(1, 0, at.sizes[3]);
  for (qsizetype j = tail; j < kept_end; ++j) {
    at.min_x = j > 0 ? x_of(0) - look.half : inf;
    at.max_x = j > 0 ? x_of(j - 1) + look.half : -inf;
    at.min_y = _min_y;
    at.max_y = _max_y;
    if (j >= _mark_base) _marks.push_back(at);
    Mark next{};
    sizes_before(j + 1, next);
    widen(0, at.sizes[0], next.sizes[0]);
    widen(1, at.sizes[3], next.sizes[3]);
    at = next;
  }
  _min_x = x_of(0) - look.half;
  _max_x = x_of(kept_end - 1) + look.half;
  // The bars that came in on the right.
  for (qsizetype j = kept_end; j < n; ++j) {
    if (j >= _mark_base) _marks.push_back(_mark());
    _record(candles[static_cast<std::size_t>(j)], x_of(j));
  }
  recorded += n - (shared_end - first);
  _moved_recorded = recorded;
  return true;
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
    const QRectF d = map_rect(t, r);
    const auto [x0, x1] = span(d.left(), d.right());
    const auto [y0, y1] = span(d.top(), d.bottom());
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
  };
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->resetTransform();
  painter->setPen(Qt::NoPen);
  DirectFill direct(painter);
  // A frame like the last (same drawing, mapping and exposed columns) maps
  // to the same device rectangles.
  const MappedKey key{_serial, t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy(), x_lo, x_hi};
  const bool same_mapping = _mapped_key == key && _mapped.size() == _picture.groups.size();
  // Kept only from the second frame alike: a pan maps afresh every frame.
  const bool keep = !same_mapping && _seen_key == key;
  _seen_key = key;
  if (keep) {
    _mapped.resize(_picture.groups.size());
    _mapped_key = key;
  }
  for (std::size_t gi = 0; gi < _picture.groups.size(); ++gi) {
    const Group& g = _picture.groups[gi];
    if (same_mapping) {
      _device_rects = _mapped[gi];
      if (direct.usable()) direct.fill(_device_rects, g.color);
      if (_device_rects.empty()) continue;
      painter->setBrush(g.color);
      painter->drawRects(_device_rects.data(), static_cast<int>(_device_rects.size()));
      continue;
    }
    _device_rects.clear();
    _device_rects.reserve(g.lines.size() + g.filled.size() + 4 * g.outlined.size());
    for (const QLineF& l : g.lines) {
      if (outside(l.x1(), l.x2())) continue;
      const QPointF a = map_point(t, l.p1());
      const QPointF b = map_point(t, l.p2());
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
    if (keep) _mapped[gi] = _device_rects;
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
