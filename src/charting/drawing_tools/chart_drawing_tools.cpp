#include "charting/drawing_tools/chart_drawing_tools.h"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include "charting/canvas/plot_canvas.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

// Tool modes, the tools panel and shortcuts: chart_drawing_tools_modes.cpp.

// ---- properties panel and focus widgets ----------------------------------------

// Icons, badge, quick setters and the bar's position: chart_drawing_tools_quick.cpp;
// templates: chart_drawing_tools_templates.cpp; the properties dialog:
// chart_drawing_tools_properties.cpp.

// ---- drawings state ------------------------------------------------------------


void ChartDrawingTools::_emit_trade_positions_state() {
  emit _view.trade_positions_changed(_view._ctx_symbol, _json_dumps(_view._trade_positions_payload));
}

// ---- hit tests and interaction -------------------------------------------------

void ChartDrawingTools::_mark_chart_interaction_active() { _view._drawing_interaction_active = true; }

void ChartDrawingTools::_clear_chart_interaction_if_idle() {
  if (_view._draft_shape || _view._price_scale_drag_active || _view._trade_bracket_drag_active ||
      _view._drawings_refresh_pending || _view._drawings_emit_pending || _view._drawings_emit_only_pending ||
      (_current_mouse_buttons() & Qt::LeftButton)) {
    return;
  }
  _view._drawing_interaction_active = false;
}

// ---- scene items ----------------------------------------------------------------

void ChartDrawingTools::_remove_plot_item(QGraphicsItem* item) {
  if (!item) return;
  if (canvas::PlotCanvas* plot = _view.plot_widget()) plot->removeItem(item);
  if (item->parentItem()) item->setParentItem(nullptr);
  if (QGraphicsScene* scene = item->scene()) scene->removeItem(item);
  item->hide();
  if (QGraphicsObject* object = item->toGraphicsObject()) {
    object->deleteLater();
  } else {
    // A plain item has no deleteLater(); the same deferral keeps a caller
    // inside the item's own handler safe.
    QTimer::singleShot(0, qApp, [item] { delete item; });
  }
}

// The magnet: chart_drawing_tools_magnet.cpp; drafts: chart_drawing_tools_drafts.cpp.

}  // namespace orvanta
