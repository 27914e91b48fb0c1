#include "charting/canvas/shape_image_paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QPaintEngine>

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

}  // namespace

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
    QImage& image = kept_[0].image;
    if (image.size() != area.size()) image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(painter->renderHints());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setOpacity(painter->opacity());
    p.setTransform(transform * QTransform::fromTranslate(-area.left(), -area.top()));
    p.setPen(pen);
    p.setBrush(brush);
    drawShape(&p, shape, rect);
    p.end();
    kept_[0].key = std::move(key);
    at = area.topLeft();
  }
  last_at_ = at;

  painter->save();
  painter->setWorldTransform(QTransform());
  painter->setOpacity(1.0);
  painter->drawImage(*at, kept_[0].image);
  painter->restore();
  if (static_cast<qint64>(area.width()) * area.height() > kMaxKeptPixels) clear();
}

}  // namespace orvanta::canvas
