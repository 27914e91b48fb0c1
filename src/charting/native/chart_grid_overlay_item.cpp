/*
 * Lays a grid that takes no mouse input over the plot: sync_geometry fits the bounds to the
 * owner's data area or empties and hides them, and paint draws full-length lines across those
 * bounds.
 */
#include "charting/native/chart_grid_overlay_item.h"

#include <QGraphicsScene>
#include <QPainter>

#include "charting/native/native_chart_view.h"

namespace orvanta {

ChartGridOverlayItem::ChartGridOverlayItem(NativeChartView* owner) : _owner(owner) {
  setZValue(-20);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  hide();
}

void ChartGridOverlayItem::sync_geometry() {
  const QRectF old = _bounds;
  const QRectF rect = _owner ? _owner->_plot_data_scene_rect().normalized() : QRectF();
  // Without an owner the rectangle is empty, so the test stops before it dereferences _owner.
  if (rect.isEmpty() || !rect.isValid() || !_owner->_chart_grid_visible()) {
    prepareGeometryChange();
    _bounds = QRectF();
    hide();
    update();
    return;
  }
  prepareGeometryChange();
  _bounds = rect.adjusted(-1, -1, 1, 1);
  show();
  // The united area also repaints where the grid was, such as the strip left by a shrinking plot.
  if (scene()) scene()->update(old.united(_bounds));
  update();
}

void ChartGridOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_bounds.isEmpty() || !_owner || !_owner->_chart_grid_visible()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(_owner->_chart_grid_pen());
  for (double x : _owner->_grid_vertical_scene_positions()) {
    painter->drawLine(QPointF(x, _bounds.top()), QPointF(x, _bounds.bottom()));
  }
  for (double y : _owner->_grid_horizontal_scene_positions()) {
    painter->drawLine(QPointF(_bounds.left(), y), QPointF(_bounds.right(), y));
  }
}

}  // namespace orvanta
