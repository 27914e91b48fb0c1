#include "charting/canvas/fill_rect_item.h"

#include <QStyleOptionGraphicsItem>

namespace orvanta::canvas {

void FillRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  // The selection outline is a second blend: the plain item draws it.
  if (option && (option->state & QStyle::State_Selected)) {
    paint_.clear();
    QGraphicsRectItem::paint(painter, option, widget);
    return;
  }
  paint_.paint(painter, ShapeImagePaint::Shape::Rect, rect(), pen(), brush());
}

}  // namespace orvanta::canvas
