#include "charting/canvas/shape_image_paint.h"

#include <algorithm>

#include <QPaintEngine>

namespace orvanta::canvas {

namespace {

// Larger images are painted through as well but not kept (4 MB each).
constexpr qint64 kMaxKeptPixels = 1'000'000;

bool g_enabled = true;  // GUI thread only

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
  image_ = QImage();
  key_ = Key{};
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
  const QRect clip = transform.mapRect(painter->clipBoundingRect()).toAlignedRect();
  const QRect area = transform.mapRect(rect.normalized()).adjusted(-pad, -pad, pad, pad).toAlignedRect() & clip;
  if (area.isEmpty()) return;

  Key key{shape, rect, pen, brush, transform, area, painter->opacity(), painter->renderHints()};
  if (!image_.isNull() && key == key_) {
    last_reused_ = true;
  } else {
    if (image_.size() != area.size()) image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    QPainter p(&image_);
    p.setRenderHints(painter->renderHints());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setOpacity(painter->opacity());
    p.setTransform(transform * QTransform::fromTranslate(-area.left(), -area.top()));
    p.setPen(pen);
    p.setBrush(brush);
    drawShape(&p, shape, rect);
    p.end();
    key_ = std::move(key);
  }

  painter->save();
  painter->setWorldTransform(QTransform());
  painter->setOpacity(1.0);
  painter->drawImage(area.topLeft(), image_);
  painter->restore();
  if (static_cast<qint64>(area.width()) * area.height() > kMaxKeptPixels) clear();
}

}  // namespace orvanta::canvas
