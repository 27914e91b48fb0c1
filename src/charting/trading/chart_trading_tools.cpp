/*
 * Records which managed trades have an open menu or an active action, as shape ids in two sets
 * held by the view, and tells whether a scene point lies on a trade position line.
 */
#include "charting/trading/chart_trading_tools.h"

#include <QGraphicsScene>

#include "charting/canvas/plot_canvas.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {


bool ChartTradingTools::_managed_trade_menu_is_open(const QString& shape_id) const {
  return _view._managed_trade_open_menu_ids.contains(shape_id);
}

void ChartTradingTools::_set_managed_trade_menu_open(const QString& shape_id, bool is_open) {
  if (shape_id.isEmpty()) return;
  if (is_open) {
    _view._managed_trade_open_menu_ids.insert(shape_id);
  } else {
    _view._managed_trade_open_menu_ids.remove(shape_id);
    // Comes after the removal so that the flush sees the set without this id. It runs even if the
    // id was not in the set.
    _flush_deferred_trade_positions_render_if_idle();
  }
}

void ChartTradingTools::_set_managed_trade_action_active(const QString& shape_id, bool active) {
  if (shape_id.isEmpty()) return;
  if (active) {
    _view._managed_trade_action_active_ids.insert(shape_id);
  } else {
    _view._managed_trade_action_active_ids.remove(shape_id);
    _flush_deferred_trade_positions_render_if_idle();
  }
}

bool ChartTradingTools::_scene_hits_movable_trade_position(QPointF scene_pos) const {
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->scene() : nullptr;
  if (!scene || _view._trade_position_items.isEmpty()) return false;
  QSet<const QGraphicsItem*> lines;
  for (QGraphicsItem* item : _view._trade_position_items) {
    if (item) lines.insert(item);
  }
  // A position line's overlay counts as the line.
  for (QGraphicsItem* item : _view._trade_position_overlay_items) {
    if (item) lines.insert(item);
  }
  for (QGraphicsItem* hit : scene->items(scene_pos, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
    // The topmost hit may be a child of a line or an unrelated item above it, so each hit's
    // parents are climbed before the next hit is tried.
    for (QGraphicsItem* cur = hit; cur; cur = cur->parentItem()) {
      if (lines.contains(cur)) return true;
    }
  }
  return false;
}

}  // namespace orvanta
