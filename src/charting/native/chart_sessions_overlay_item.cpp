/*
 * Keeps the sessions overlay hidden and without mouse input; each geometry sync empties its bounds
 * and hides it again.
 */
#include "charting/native/chart_sessions_overlay_item.h"

namespace orvanta {

ChartSessionsOverlayItem::ChartSessionsOverlayItem(NativeChartView* owner) : _owner(owner) {
  setZValue(-14);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  hide();
}

void ChartSessionsOverlayItem::sync_geometry() {
  prepareGeometryChange();
  _bounds = QRectF();
  hide();
}

}  // namespace orvanta
