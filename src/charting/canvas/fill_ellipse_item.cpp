/*
 * Chooses at each paint between paint_ and the plain item, clearing paint_ when the plain item
 * draws.
 */
#include "charting/canvas/fill_ellipse_item.h"

#include <QStyleOptionGraphicsItem>

namespace orvanta::canvas {

void FillEllipseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  // Qt counts sixteenths of a degree: a full turn is 5760.
  const bool whole = spanAngle() == 360 * 16 || spanAngle() == -360 * 16;
  if (!whole || (option && (option->state & QStyle::State_Selected))) {
    paint_.clear();
    QGraphicsEllipseItem::paint(painter, option, widget);
    return;
  }
  paint_.paint(painter, ShapeImagePaint::Shape::Ellipse, rect(), pen(), brush());
}

}  // namespace orvanta::canvas
