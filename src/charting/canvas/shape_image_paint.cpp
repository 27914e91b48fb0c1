#include "charting/canvas/shape_image_paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <QPaintEngine>

#include "charting/canvas/direct_image_area.h"
#include "charting/canvas/raster_blend.h"

namespace orvanta::canvas {

namespace {

// Larger images are painted through as well but not kept (4 MB each).
constexpr qint64 kMaxKeptPixels = 1'000'000;

bool g_enabled = true;  // GUI thread only

// Device points this close are one point to the rasteriser (far below its
// sub-pixel steps; a drag pan's whole-pixel shift is off by rounding only).
constexpr double kSameDevicePoint = 1e-9;

bool solid(const QBrush& b) { return b.style() == Qt::SolidPattern; }

// One blend of one shape, which the raster engine makes with spans that
// never overlap: a solid fill, or a solid outline wider than a hairline
// (stroked into a path and filled once).
bool single_blend(const QPen& pen, const QBrush& brush) {
  const bool stroked = pen.style() != Qt::NoPen;
  const bool filled = brush.style() != Qt::NoBrush;
  if (stroked == filled) return false;
  if (filled) return solid(brush);
  return solid(pen.brush()) && pen.isCosmetic() && pen.widthF() > 1.0;
}

bool image_paintable(const QPainter* painter) {
  const QPaintEngine* engine = painter->paintEngine();
  const QPaintDevice* device = painter->device();
  return engine && engine->type() == QPaintEngine::Raster && device && device->devicePixelRatioF() == 1.0 &&
         painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->hasClipping();
}

// The clip comes back through the inverse transform, a little off.
bool same_clip(const QRectF& a, const QRectF& b) {
  constexpr double kTolerance = 1e-6;
  return std::abs(a.left() - b.left()) <= kTolerance && std::abs(a.top() - b.top()) <= kTolerance &&
         std::abs(a.right() - b.right()) <= kTolerance && std::abs(a.bottom() - b.bottom()) <= kTolerance;
}

// Rows (or columns) per band of an outline's cover: thinner bands hug a
// slanted rim closer, and each costs a blit call.
constexpr int kBandStep = 8;

// Pixel columns [floor(lo), ceil(hi)) of rows [y0, y1), or an empty rect.
QRect columns(double lo, double hi, int y0, int y1) {
  const int x0 = static_cast<int>(std::floor(lo));
  const int x1 = static_cast<int>(std::ceil(hi));
  if (x1 <= x0 || y1 <= y0) return {};
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// The strips along the sides of `r` within `pad`: the hole farther than that
// from every side holds no pixel of the outline.
void rect_rim(const QRectF& r, double pad, std::vector<QRect>& out) {
  const int top = static_cast<int>(std::floor(r.top() - pad));
  const int bottom = static_cast<int>(std::ceil(r.bottom() + pad));
  const int hole_top = static_cast<int>(std::ceil(r.top() + pad));
  const int hole_bottom = static_cast<int>(std::floor(r.bottom() - pad));
  const int hole_left = static_cast<int>(std::ceil(r.left() + pad));
  const int hole_right = static_cast<int>(std::floor(r.right() - pad));
  if (hole_bottom <= hole_top || hole_right <= hole_left) {
    out.push_back(columns(r.left() - pad, r.right() + pad, top, bottom));
    return;
  }
  out.push_back(columns(r.left() - pad, r.right() + pad, top, hole_top));
  out.push_back(columns(r.left() - pad, hole_left, hole_top, hole_bottom));
  out.push_back(columns(hole_right, r.right() + pad, hole_top, hole_bottom));
  out.push_back(columns(r.left() - pad, r.right() + pad, hole_bottom, bottom));
}

// Rows of an ellipse's rim: a pixel the stroke touches lies within `pad` on
// each axis of a point of the ellipse, so in a band of rows it lies between
// the ellipse's narrowest and widest reach over the band grown by `pad`.
// Only rows [first, last) are wanted.
void ellipse_rim(const QRectF& r, double pad, int first, int last, std::vector<QRect>& out) {
  const double cx = r.center().x(), cy = r.center().y();
  const double a = r.width() / 2.0, b = r.height() / 2.0;  // at least a pixel each
  const auto reach = [a, b](double d) { return d >= b ? 0.0 : a * std::sqrt(1.0 - (d / b) * (d / b)); };
  const int top = std::max(first, static_cast<int>(std::floor(r.top() - pad)));
  const int bottom = std::min(last, static_cast<int>(std::ceil(r.bottom() + pad)));
  for (int y0 = top; y0 < bottom; y0 += kBandStep) {
    const int y1 = std::min(bottom, y0 + kBandStep);
    const double lo = y0 - pad - cy, hi = y1 + pad - cy;
    const double near = lo <= 0.0 && hi >= 0.0 ? 0.0 : std::min(std::abs(lo), std::abs(hi));
    const double far = std::max(std::abs(lo), std::abs(hi));
    if (near > b) continue;
    const double outer = reach(near) + pad;
    const double inner = reach(far) - pad;
    if (inner <= 0.0 || std::ceil(cx - inner) >= std::floor(cx + inner)) {
      out.push_back(columns(cx - outer, cx + outer, y0, y1));
    } else {
      out.push_back(columns(cx - outer, cx - inner, y0, y1));
      out.push_back(columns(cx + inner, cx + outer, y0, y1));
    }
  }
}

// Pieces along a line from p to q, cut across its longer extent; only those
// meeting `area` are wanted.
void line_rim(QPointF p, QPointF q, double pad, const QRect& area, std::vector<QRect>& out) {
  const bool by_rows = std::abs(q.y() - p.y()) >= std::abs(q.x() - p.x());
  // Worked out in rows; a flat line swaps the axes there and back.
  const auto swap = [](QPointF v) { return QPointF(v.y(), v.x()); };
  if (!by_rows) {
    p = swap(p);
    q = swap(q);
  }
  if (p.y() > q.y()) std::swap(p, q);
  const double dy = q.y() - p.y();
  const int first = by_rows ? area.top() : area.left();
  const int last = by_rows ? area.bottom() + 1 : area.right() + 1;
  const int top = std::max(first, static_cast<int>(std::floor(p.y() - pad)));
  const int bottom = std::min(last, static_cast<int>(std::ceil(q.y() + pad)));
  const auto x_at = [&](double y) { return dy <= 0.0 ? p.x() : p.x() + (q.x() - p.x()) * ((y - p.y()) / dy); };
  for (int y0 = top; y0 < bottom; y0 += kBandStep) {
    const int y1 = std::min(bottom, y0 + kBandStep);
    const double lo = std::clamp(y0 - pad, p.y(), q.y());
    const double hi = std::clamp(y1 + pad, p.y(), q.y());
    const double xa = x_at(lo), xb = x_at(hi);
    QRect band = columns(std::min(xa, xb) - pad, std::max(xa, xb) + pad, y0, y1);
    if (!by_rows && !band.isEmpty()) band = QRect(band.top(), band.left(), band.height(), band.width());
    out.push_back(band);
  }
}

// Equal pixels in a row from this many on are kept as one value.
constexpr int kConstantRun = 8;

}  // namespace

std::vector<QRect> ShapeImagePaint::outlineBands(Shape shape, const QRectF& rect, const QTransform& transform,
                                                 const QPen& pen, const QRect& area) {
  std::vector<QRect> whole{area};
  if (area.isEmpty() || pen.style() == Qt::NoPen || transform.type() > QTransform::TxScale) return whole;
  // The stroke's half width with its joins and caps (a miter or a square
  // cap reaches under 0.75 of the width on an axis), and the pixel a touched
  // point stands in, with half a pixel to spare.
  double pad = 0.75 * pen.widthF() + 1.5;
  // Far-off or broken geometry, and slivers, keep the whole area.
  const auto sane = [](QPointF v) { return std::abs(v.x()) < 1e6 && std::abs(v.y()) < 1e6; };
  std::vector<QRect> bands;
  if (shape == Shape::Line) {
    const QPointF p = transform.map(rect.topLeft()), q = transform.map(rect.bottomRight());
    if (!sane(p) || !sane(q)) return whole;
    line_rim(p, q, pad, area, bands);
  } else {
    const QRectF r = transform.mapRect(rect.normalized());
    if (!sane(r.topLeft()) || !sane(r.bottomRight()) || r.width() < 2.0 || r.height() < 2.0) return whole;
    if (shape == Shape::Rect) {
      rect_rim(r, pad, bands);
    } else {
      // A Bezier ellipse strays from the true one by under 3e-4 of its radius.
      pad += 3e-4 * std::max(r.width(), r.height()) + 1.0;
      ellipse_rim(r, pad, area.top(), area.bottom() + 1, bands);
    }
  }
  qint64 covered = 0;
  std::vector<QRect> out;
  out.reserve(bands.size());
  for (const QRect& b : bands) {
    const QRect cut = b & area;
    if (cut.isEmpty()) continue;
    covered += static_cast<qint64>(cut.width()) * cut.height();
    out.push_back(cut);
  }
  // Little to save: one blit of the whole is cheaper than many.
  if (covered * 4 >= static_cast<qint64>(area.width()) * area.height() * 3) return whole;
  return out;
}

void ShapeImagePaint::blit_bands(QPainter* painter, const QImage& image, QPoint at, const std::vector<QRect>& bands) {
  // Many small blits: written here, as the engine would write them, where
  // the device is an image; a blit call of the engine costs more than a
  // narrow band's pixels.
  const DirectImageArea direct = direct_image_area(painter, DirectImageRules{.full_opacity_only = true});
  const qsizetype src_stride = image.bytesPerLine();
  const uchar* src_bits = image.constBits();
  for (const QRect& b : bands) {
    const QRect to = b.translated(at + direct.offset);
    if (!direct.image || !direct.area.contains(to)) {
      painter->drawImage(at + b.topLeft(), image, b);
      continue;
    }
    uchar* dst_bits = const_cast<uchar*>(direct.image->constBits());  // bits() would detach
    const qsizetype dst_stride = direct.image->bytesPerLine();
    for (int y = 0; y < b.height(); ++y) {
      const auto* s = reinterpret_cast<const quint32*>(src_bits + (b.top() + y) * src_stride) + b.left();
      auto* d = reinterpret_cast<quint32*>(dst_bits + (to.top() + y) * dst_stride) + to.left();
      source_over_row(d, s, b.width());
    }
  }
}

void ShapeImagePaint::pack(Kept& kept) {
  kept.spans.clear();
  kept.pixels.clear();
  kept.packed_box = QRect();
  const qsizetype stride = kept.image.bytesPerLine();
  const uchar* bits = kept.image.constBits();
  for (const QRect& b : kept.bands) {
    for (int y = b.top(); y <= b.bottom(); ++y) {
      const auto* row = reinterpret_cast<const quint32*>(bits + y * stride);
      const int end = b.right() + 1;
      // The pixels run [open, open_end) of the row go out as one span.
      int open = -1, open_end = -1;
      const auto close = [&] {
        if (open < 0) return;
        // Clear pixels blend to nothing: a span grown over them to whole
        // steps of four leaves the device as it is and needs no tail.
        while ((open_end - open) % 4 != 0 && open_end < end && row[open_end] == 0) ++open_end;
        kept.spans.push_back({y, open, open_end - open, 0, static_cast<int>(kept.pixels.size())});
        kept.pixels.insert(kept.pixels.end(), row + open, row + open_end);
        open = -1;
      };
      for (int x = b.left(); x < end;) {
        const quint32 v = row[x];
        int run = x + 1;
        while (run < end && row[run] == v) ++run;
        if (v == 0) {
          // A short gap stays inside the span, a long one ends it.
          if (open >= 0 && run - x >= kConstantRun) close();
        } else if (run - x >= kConstantRun) {
          close();
          kept.spans.push_back({y, x, run - x, v, -1});
        } else {
          if (open < 0) open = x;
          open_end = run;
        }
        x = run;
      }
      close();
    }
  }
  for (const Span& s : kept.spans) kept.packed_box |= QRect(s.x, s.y, s.length, 1);
  kept.packed = true;
}

bool ShapeImagePaint::blit_packed(QPainter* painter, const Kept& kept, QPoint at) {
  if (kept.spans.empty()) return true;
  const DirectImageArea direct = direct_image_area(painter, DirectImageRules{.full_opacity_only = true});
  const QPoint to = at + direct.offset;
  if (!direct.image || !direct.area.contains(kept.packed_box.translated(to))) return false;
  uchar* dst_bits = const_cast<uchar*>(direct.image->constBits());  // bits() would detach
  const qsizetype dst_stride = direct.image->bytesPerLine();
  source_over_spans(dst_bits, dst_stride, to.x(), to.y(), kept.spans.data(), kept.spans.size(), kept.pixels.data());
  return true;
}

void ShapeImagePaint::drawShape(QPainter* painter, Shape shape, const QRectF& rect) {
  if (shape == Shape::Rect) {
    painter->drawRect(rect);
  } else if (shape == Shape::Line) {
    // A line travels as the rectangle of its two ends, not normalised.
    painter->drawLine(QLineF(rect.topLeft(), rect.bottomRight()));
  } else {
    painter->drawEllipse(rect);
  }
}

void ShapeImagePaint::setEnabled(bool on) { g_enabled = on; }

bool ShapeImagePaint::enabled() { return g_enabled; }

void ShapeImagePaint::clear() {
  kept_[0] = Kept{};
  kept_[1] = Kept{};
  last_at_.reset();
}

std::optional<QPointF> ShapeImagePaint::translation(const Key& from, const Key& to) {
  if (from.shape != to.shape || from.pen != to.pen || from.brush != to.brush || from.opacity != to.opacity ||
      from.hints != to.hints || !same_clip(from.clip, to.clip) || from.transform.type() > QTransform::TxShear ||
      to.transform.type() > QTransform::TxShear) {
    return std::nullopt;
  }
  // Three corners fix an affine picture of the rectangle; a line runs
  // between two of them.
  const auto corners = [](const Key& k) {
    const QRectF& r = k.rect;
    return std::array<QPointF, 3>{k.transform.map(r.topLeft()), k.transform.map(r.topRight()),
                                  k.transform.map(r.bottomLeft())};
  };
  const auto a = corners(from);
  const auto b = corners(to);
  const QPointF d = b[0] - a[0];
  for (int i = 1; i < 3; ++i) {
    const QPointF e = (b[i] - a[i]) - d;
    if (std::abs(e.x()) > kSameDevicePoint || std::abs(e.y()) > kSameDevicePoint) return std::nullopt;
  }
  return d;
}

std::optional<QPoint> ShapeImagePaint::blit_at(const Kept& kept, const Key& key) {
  if (kept.image.isNull()) return std::nullopt;
  const std::optional<QPointF> d = translation(kept.key, key);
  if (!d) return std::nullopt;
  const QPoint n(static_cast<int>(std::lround(d->x())), static_cast<int>(std::lround(d->y())));
  if (std::abs(d->x() - n.x()) > kSameDevicePoint || std::abs(d->y() - n.y()) > kSameDevicePoint) {
    return std::nullopt;
  }
  // Two pictures the clip does not cut hold every pixel of the shape (the pad
  // is far wider than a rounding step); else the clip must cut the new one
  // where it cut the kept one, as the same window onto it.
  const QRect moved = kept.key.area.translated(n);
  if (!(kept.key.whole && key.whole) && key.area != moved) return std::nullopt;
  return moved.topLeft();
}

void ShapeImagePaint::paintLine(QPainter* painter, const QLineF& line, const QPen& pen) {
  paint(painter, Shape::Line, QRectF(line.p1(), line.p2()), pen, Qt::NoBrush);
}

void ShapeImagePaint::paint(QPainter* painter, Shape shape, const QRectF& rect, const QPen& pen,
                            const QBrush& brush) {
  last_reused_ = false;
  last_packed_ = false;
  if (!g_enabled || !single_blend(pen, brush) || !image_paintable(painter)) {
    clear();
    painter->setPen(pen);
    painter->setBrush(brush);
    drawShape(painter, shape, rect);
    return;
  }
  const QTransform transform = painter->worldTransform();
  // Room for the pen's joins and caps and the anti-aliased edge.
  const double pad = (pen.style() == Qt::NoPen ? 0.0 : 2.0 * pen.widthF()) + 2.0;
  const QRectF device_clip = transform.mapRect(painter->clipBoundingRect());
  const QRect clip = device_clip.toAlignedRect();
  const QRect full = transform.mapRect(rect.normalized()).adjusted(-pad, -pad, pad, pad).toAlignedRect();
  const QRect area = full & clip;
  if (area.isEmpty()) return;

  Key key{shape, rect, pen, brush, transform, area, painter->opacity(), painter->renderHints(), device_clip, area == full};
  std::optional<QPoint> at = blit_at(kept_[0], key);
  if (at) {
    last_reused_ = true;
    // Blitted where the last paint was: no pan to come back from.
    if (at == last_at_) kept_[1] = Kept{};
  } else if ((at = blit_at(kept_[1], key))) {
    last_reused_ = true;
    std::swap(kept_[0], kept_[1]);
  } else {
    if (!kept_[0].image.isNull() && translation(kept_[0].key, key)) {
      std::swap(kept_[0], kept_[1]);  // keep the picture before this pan
    } else {
      kept_[1] = Kept{};
    }
    kept_[0].packed = false;
    QImage& image = kept_[0].image;
    if (image.size() != area.size()) image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<QRect>& bands = kept_[0].bands;
    bands = outlineBands(shape, rect, transform, pen, area);
    for (QRect& b : bands) b.translate(-area.topLeft());
    // Only the bands are read back, so only they need clearing.
    if (bands.size() == 1 && bands[0] == image.rect()) {
      image.fill(Qt::transparent);
    } else {
      const qsizetype stride = image.bytesPerLine();
      uchar* bits = image.bits();
      for (const QRect& b : bands) {
        for (int y = b.top(); y <= b.bottom(); ++y) {
          std::memset(bits + y * stride + b.left() * 4, 0, static_cast<std::size_t>(b.width()) * 4);
        }
      }
    }
    if (!bands.empty()) {  // none where the rim misses the clip
      QPainter p(&image);
      p.setRenderHints(painter->renderHints());
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.setOpacity(painter->opacity());
      p.setTransform(transform * QTransform::fromTranslate(-area.left(), -area.top()));
      p.setPen(pen);
      p.setBrush(brush);
      drawShape(&p, shape, rect);
      p.end();
    }
    kept_[0].key = std::move(key);
    at = area.topLeft();
  }
  last_at_ = at;

  painter->save();
  painter->setWorldTransform(QTransform());
  painter->setOpacity(1.0);
  Kept& shown = kept_[0];
  // A picture blitted again is packed once: its clear pixels are skipped
  // and its runs of one value blended without reading them.
  if (last_reused_ && !shown.packed) pack(shown);
  last_packed_ = last_reused_ && blit_packed(painter, shown, *at);
  if (!last_packed_) {
    if (shown.bands.size() == 1 && shown.bands[0] == shown.image.rect()) {
      painter->drawImage(*at, shown.image);
    } else {
      blit_bands(painter, shown.image, *at, shown.bands);
    }
  }
  painter->restore();
  if (static_cast<qint64>(area.width()) * area.height() > kMaxKeptPixels) clear();
}

}  // namespace orvanta::canvas
