/*
 * Shades the band between two child lines. The lines hold the only copy of the bounds: region()
 * reads and sorts their values, and boundingRect() combines them with the visible y range. A moved
 * line refreshes the band's geometry, and its drag and release are passed on as the region's own
 * signals.
 */
#include "charting/canvas/region_item.h"

#include <algorithm>

#include <QPainter>

#include "charting/canvas/infinite_line_item.h"

namespace orvanta::canvas {

LinearRegionItem::LinearRegionItem(double lo, double hi, QGraphicsItem* parent)
    : GraphicsObject(parent), brush_(QColor(0, 0, 255, 50)) {
  setAcceptedMouseButtons(Qt::NoButton);
  for (int i = 0; i < 2; ++i) {
    lines_[i] = new InfiniteLineItem(i == 0 ? std::min(lo, hi) : std::max(lo, hi), 90, this);
    connect(lines_[i], &InfiniteLineItem::sigPositionChanged, this, [this] {
      prepareGeometryChange();
      update();
    });
    connect(lines_[i], &InfiniteLineItem::sigDragged, this, [this] { emit sigRegionChanged(this); });
    connect(lines_[i], &InfiniteLineItem::sigPositionChangeFinished, this,
            [this] { emit sigRegionChangeFinished(this); });
  }
  setMovable(true);
}

void LinearRegionItem::setRegion(double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  const Range before = region();
  // Blocking the lines keeps a half-moved region from being reported. It also silences the slot
  // that refreshes the geometry, so that is done by hand here.
  const QSignalBlocker b0(lines_[0]);
  const QSignalBlocker b1(lines_[1]);
  prepareGeometryChange();
  lines_[0]->setValue(lo);
  lines_[1]->setValue(hi);
  update();
  // Setting the region it already has emits nothing.
  if (!(before == region())) emit sigRegionChanged(this);
}

Range LinearRegionItem::region() const {
  const double a = lines_[0]->value();
  const double b = lines_[1]->value();
  // A line may be dragged past the other: lines at 5 and 3 still give 3 to 5.
  return {std::min(a, b), std::max(a, b)};
}

void LinearRegionItem::setBrush(const QBrush& brush) {
  brush_ = brush;
  update();
}

void LinearRegionItem::setMovable(bool movable) {
  movable_ = movable;
  for (InfiniteLineItem* line : lines_) line->setMovable(movable);
}

QRectF LinearRegionItem::boundingRect() const {
  ViewBox* box = viewBox();
  if (!box) return {};
  const ViewRange v = box->viewRange();
  const Range r = region();
  return QRectF(r.lo, v.y.lo, r.span(), v.y.span());
}

// The band is as tall as the visible y range, so its bounds change with the view.
void LinearRegionItem::viewTransformChanged() { prepareGeometryChange(); }

void LinearRegionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF r = boundingRect();
  if (r.isEmpty()) return;
  painter->fillRect(r, brush_);
}

}  // namespace orvanta::canvas
