/*
 * Draws a line at one value across the visible range and lets the user drag it. Bounds, hit band
 * and painted line are worked out from the view box's current range at each call, so a change of
 * the mapping changes the geometry too. Without a view box the item has no extent and paints
 * nothing.
 */
#include "charting/canvas/infinite_line_item.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "charting/canvas/view_box.h"

namespace orvanta::canvas {

namespace {
constexpr double kHitHalfBandPx = 3.0;
}

// Any angle but 0 is stored as 90, so 45 becomes 90 as well.
InfiniteLineItem::InfiniteLineItem(double value, int angle, QGraphicsItem* parent)
    : GraphicsObject(parent), value_(value), angle_(angle == 0 ? 0 : 90), pen_(Qt::yellow), hover_pen_(Qt::red) {
  pen_.setCosmetic(true);
  hover_pen_.setCosmetic(true);
  setAcceptedMouseButtons(Qt::NoButton);
}

void InfiniteLineItem::setValue(double value) {
  // Setting the same value emits nothing, so two lines that follow each other do not signal back
  // and forth forever.
  if (value == value_) return;
  prepareGeometryChange();
  value_ = value;
  update();
  emit sigPositionChanged(this);
}

void InfiniteLineItem::setPen(const QPen& pen) {
  pen_ = pen;
  update();
}

void InfiniteLineItem::setHoverPen(const QPen& pen) {
  hover_pen_ = pen;
  update();
}

void InfiniteLineItem::setMovable(bool movable) {
  movable_ = movable;
  // With no accepted button, presses pass to the items below.
  setAcceptedMouseButtons(movable ? Qt::LeftButton : Qt::NoButton);
  setAcceptHoverEvents(movable);
  update();
}

// For a vertical line at 10 with 0.5 units per pixel, a half band of 3 px spans 8.5 to 11.5 over
// the whole y range.
QRectF InfiniteLineItem::lineRect(double halfBandPx) const {
  ViewBox* box = viewBox();
  if (!box) return {};
  const ViewRange r = box->viewRange();
  const QSizeF px = pixelSize();
  const double hx = px.isValid() ? px.width() * halfBandPx : 0.0;
  const double hy = px.isValid() ? px.height() * halfBandPx : 0.0;
  if (isVertical()) return QRectF(value_ - hx, r.y.lo, 2 * hx, r.y.span());
  return QRectF(r.x.lo, value_ - hy, r.x.span(), 2 * hy);
}

// 5 px a side against the 3 of shape(), so the hit band stays within the bounds.
QRectF InfiniteLineItem::boundingRect() const { return lineRect(kHitHalfBandPx + 2.0); }

QPainterPath InfiniteLineItem::shape() const {
  QPainterPath p;
  p.addRect(lineRect(kHitHalfBandPx));
  return p;
}

void InfiniteLineItem::viewTransformChanged() { prepareGeometryChange(); }

void InfiniteLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  ViewBox* box = viewBox();
  if (!box) return;
  const ViewRange r = box->viewRange();
  painter->setPen(currentPen());
  if (isVertical()) {
    painter->drawLine(QPointF(value_, r.y.lo), QPointF(value_, r.y.hi));
  } else {
    painter->drawLine(QPointF(r.x.lo, value_), QPointF(r.x.hi, value_));
  }
}

void InfiniteLineItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = true;
  update();
}

void InfiniteLineItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = false;
  update();
}

void InfiniteLineItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (!movable_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  dragging_ = true;
  moved_ = false;
  const double at = isVertical() ? event->pos().x() : event->pos().y();
  // Keeps the grab point: a line at 10 pressed at 10.4 stores -0.4, so moving to 12.4 gives 12
  // without a jump.
  drag_offset_ = value_ - at;
  event->accept();
}

void InfiniteLineItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (!dragging_) return;
  const double at = isVertical() ? event->pos().x() : event->pos().y();
  const double next = at + drag_offset_;
  // A move purely along the line changes nothing, so the release still counts as a click.
  if (next == value_) return;
  moved_ = true;
  prepareGeometryChange();
  value_ = next;
  update();
  emit sigDragged(this);
  emit sigPositionChanged(this);
}

void InfiniteLineItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (!dragging_) return;
  dragging_ = false;
  // moved_ stays set once the value has changed, so dragging out and back still ends as a position
  // change.
  if (moved_) {
    emit sigPositionChangeFinished(this);
  } else {
    emit sigClicked(this);
  }
  event->accept();
}

}  // namespace orvanta::canvas
