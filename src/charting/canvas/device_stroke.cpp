#include "charting/canvas/device_stroke.h"

#include <QPainter>

#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

namespace {

// Whether shapes may be mapped to device pixels: a cosmetic pen and a
// transform that keeps axis-aligned shapes axis-aligned.
bool mappable(const QPainter* painter, const QPen& pen) {
  return pen.isCosmetic() && painter->worldTransform().type() <= QTransform::TxScale;
}

// A closed outline mapped through a flipping transform would start its dash
// pattern at another corner and run the other way round, so only a solid
// pen is mapped.
bool outline_mappable(const QPainter* painter, const QPen& pen) {
  return mappable(painter, pen) && pen.style() == Qt::SolidLine;
}

}  // namespace

void strokeLinesInDevice(QPainter* painter, const QPen& pen, const QLineF* lines, int count,
                         ShapeImagePaint* through) {
  if (count <= 0) return;
  painter->setPen(pen);
  // One drawLine each, as callers drew them: every line starts its own dashes.
  if (!mappable(painter, pen)) {
    if (through) through->clear();
    for (int i = 0; i < count; ++i) painter->drawLine(lines[i]);
    return;
  }
  const QTransform t = painter->worldTransform();
  painter->save();
  painter->resetTransform();
  if (through && count == 1) {
    through->paintLine(painter, t.map(lines[0]), pen);
  } else {
    if (through) through->clear();
    for (int i = 0; i < count; ++i) painter->drawLine(t.map(lines[i]));
  }
  painter->restore();
}

void strokeRectInDevice(QPainter* painter, const QPen& pen, const QBrush& brush, const QRectF& rect,
                        ShapeImagePaint* through) {
  painter->setPen(pen);
  painter->setBrush(brush);
  if (!outline_mappable(painter, pen)) {
    if (through) through->clear();
    painter->drawRect(rect);
    return;
  }
  const QRectF r = painter->worldTransform().mapRect(rect);
  painter->save();
  painter->resetTransform();
  if (through) {
    through->paint(painter, ShapeImagePaint::Shape::Rect, r, pen, brush);
  } else {
    painter->drawRect(r);
  }
  painter->restore();
}

void strokeEllipseInDevice(QPainter* painter, const QPen& pen, const QBrush& brush, const QRectF& rect,
                           ShapeImagePaint* through) {
  painter->setPen(pen);
  painter->setBrush(brush);
  if (!outline_mappable(painter, pen)) {
    if (through) through->clear();
    painter->drawEllipse(rect);
    return;
  }
  const QRectF r = painter->worldTransform().mapRect(rect);
  painter->save();
  painter->resetTransform();
  if (through) {
    through->paint(painter, ShapeImagePaint::Shape::Ellipse, r, pen, brush);
  } else {
    painter->drawEllipse(r);
  }
  painter->restore();
}

}  // namespace orvanta::canvas
