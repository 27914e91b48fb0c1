// The measuring ruler preview: a ruler drawn from where a crosshair-mode
// drag (or the Magic trade tool's drag) began to the mouse. It lives only in
// the view's memory: never in the payload, the undo history or an emit.

#include <QGraphicsItem>
#include <QWidget>

#include "charting/canvas/curve_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Keeps one temporary ruler as a Json shape in the view and redraws it from that shape. Starting
// turns a scene position into a snapped time and price and stores it as both ends; updating
// rewrites the second end; finishing drops the state, removes the items and can restore the
// cursor. A draw first removes the former items, so the stored shape is the source and the items
// can be thrown away. An update returns false until a start has succeeded.
const char* const kRulerId = "__transient_ruler__";

bool is_magic(const QString& source) { return source == QLatin1String("magic"); }

}  // namespace

bool ChartDrawingTools::_start_transient_ruler_preview(QPointF scene_pos, const QString& source) {
  return _start_transient_ruler_preview(scene_pos, source, std::nullopt);
}

bool ChartDrawingTools::_start_transient_ruler_preview(QPointF scene_pos, const QString& raw_source,
                                                       const std::optional<QString>& color) {
  const std::optional<QPointF> point = _view._scene_to_point(scene_pos);
  // Nothing in the view has changed up to the end of the snap, so a failed start leaves an earlier
  // ruler as it was.
  if (!point) return false;
  const QString source = raw_source.trimmed().toLower();
  std::pair<qint64, double> snapped;
  try {
    // The Magic tool's ruler never snaps a price; only its time goes to a bar.
    snapped = _magnet_snap_point(QStringLiteral("ruler"), point->x(), point->y(), !is_magic(source));
  } catch (...) {
    return false;
  }
  const auto [t0, p0] = snapped;
  Json style = _default_shape_style(QStringLiteral("ruler"));
  // A blank color counts as no color and keeps the default stroke.
  if (color && !color->trimmed().isEmpty()) style["strokeColor"] = color->trimmed().toStdString();
  // Both ends begin at the same point, so the ruler has no length until an update moves t2 and p2.
  _view._transient_ruler_shape = Json{{"id", kRulerId}, {"type", "ruler"}, {"src", _view._panel_id}, {"locked", true},
                                      {"t1", t0},       {"p1", p0},        {"t2", t0},               {"p2", p0},
                                      {"style", style}};
  _view._transient_ruler_active = true;
  _view._transient_ruler_source = source;
  guarded([&] { _view._hide_local_crosshair(); });
  if (is_magic(source)) {
    if (ChartTradingLayer* trading = _view.trading_layer()) guarded([&] { trading->_refresh_magic_trade_cursor(); });
  } else if (canvas::PlotCanvas* plot = _view.plot_widget(); plot && plot->viewport()) {
    plot->viewport()->setCursor(Qt::ArrowCursor);
  }
  // The draw handles its own exceptions, so a start still returns true when no item could be made.
  _render_transient_ruler_preview();
  return true;
}

bool ChartDrawingTools::_update_transient_ruler_preview(QPointF scene_pos) {
  if (!_view._transient_ruler_active || !_view._transient_ruler_shape || !_view._transient_ruler_shape->is_object()) {
    return false;
  }
  const std::optional<QPointF> point = _view._scene_to_point(scene_pos);
  if (!point) return false;
  std::pair<qint64, double> snapped;
  try {
    snapped = _magnet_snap_point(QStringLiteral("ruler"), point->x(), point->y(),
                                 !is_magic(_view._transient_ruler_source));
  } catch (...) {
    return false;
  }
  // Reached after a successful snap: a failed move keeps the last good end, and t1 and p1 stay
  // where the drag began.
  Json& shape = *_view._transient_ruler_shape;
  shape["t2"] = snapped.first;
  shape["p2"] = snapped.second;
  _render_transient_ruler_preview();
  return true;
}

void ChartDrawingTools::_finish_transient_ruler_preview(bool restore_cursor) {
  _view._transient_ruler_active = false;
  _view._transient_ruler_source.clear();
  _view._transient_ruler_shape.reset();
  _clear_transient_ruler_preview_items();
  // With restore_cursor false the ruler is gone, but the cursor and crosshair stay as the start
  // left them.
  if (!restore_cursor) return;
  canvas::PlotCanvas* plot = _view.plot_widget();
  QWidget* viewport = plot ? plot->viewport() : nullptr;
  const std::optional<QPointF> at = _view._current_raw_scene_cursor_pos();
  if (viewport) {
    // Over the price scale the resize cursor wins and the Magic refresh is skipped.
    if (at && _view._is_in_price_scale_area(*at)) {
      viewport->setCursor(Qt::SizeVerCursor);
    } else {
      viewport->unsetCursor();
      // Sets the Magic cursor while that tool is armed.
      if (ChartTradingLayer* trading = _view.trading_layer()) guarded([&] { trading->_refresh_magic_trade_cursor(); });
    }
  }
  if (_view._tool_mode == QLatin1String("cursor")) {
    guarded([&] { _view._show_cursor_immediately(); });
  } else if (_view._tool_mode == QLatin1String("pointer")) {
    guarded([&] { _view._refresh_pointer_hover_state(); });
  }
}

void ChartDrawingTools::_clear_transient_ruler_preview_items() {
  // The view's list is emptied before the first removal, so no item can be taken from it twice.
  const QList<QGraphicsItem*> items = std::exchange(_view._transient_ruler_items, {});
  for (QGraphicsItem* item : items) guarded([&] { _remove_plot_item(item); });
}

void ChartDrawingTools::_render_transient_ruler_preview() {
  _clear_transient_ruler_preview_items();
  if (!_view._transient_ruler_shape || !_view._transient_ruler_shape->is_object()) return;
  canvas::PlotCanvas* plot = _view.plot_widget();
  if (!plot) return;
  try {
    const Json& shape = *_view._transient_ruler_shape;
    const auto [x1, p1, x2, p2] = _shape_plot_points(shape);
    auto* line = new canvas::CurveItem();
    // Without a pen the line is invisible but still exists, because the overlay builder below
    // takes it as an argument.
    line->setPen(_shape_pen(shape, true).value_or(QPen(Qt::NoPen)));
    line->setData({x1, x2}, {p1, p2});
    plot->addItem(line, true);
    // Recorded before the overlays are built: if the builder throws, the catch block finds the
    // line in the list and removes it.
    _view._transient_ruler_items.append(line);
    // The measurement label comes from the ruler's own overlay builder.
    for (QGraphicsItem* extra : _build_drawing_overlay_items(QStringLiteral("ruler"), shape, true, line)) {
      if (extra) _view._transient_ruler_items.append(extra);
    }
  } catch (...) {
    _clear_transient_ruler_preview_items();
  }
}

}  // namespace orvanta
