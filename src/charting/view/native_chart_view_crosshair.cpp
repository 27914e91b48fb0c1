// Crosshair, hover state and badges of the chart view, and the external
// crosshair mirrored from another chart of the same symbol.

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QLabel>

#include "charting/canvas/plot_canvas.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"

namespace orvanta {

// Tracks the pointer over the chart, moves the crosshair lines and axis badges with it, and
// announces the local crosshair through the bridge. Pointer positions are turned into plot points
// and adjusted by the drawing layer's magnet; the resulting time, price and x are stored here and
// later reused to place the badges. The scene position is replaced only when one is given or can
// be computed. A crosshair mirrored from another chart uses its own pair of lines and leaves this
// state alone.
void NativeChartView::_record_hover_state(double x, double y, qint64 time, std::optional<QPointF> scene_pos) {
  _crosshair_time_value = time;
  _crosshair_price_value = y;
  _crosshair_plot_x = x;
  const std::optional<QPointF> effective = scene_pos ? scene_pos : _scene_pos_for_plot_point(x, y);
  if (effective) _hover_scene_mouse_pos = effective;
}

// Updates the stored hover values without touching lines, badges, visibility or the bridge, so the
// state can follow the pointer while no crosshair is drawn.
void NativeChartView::_apply_hidden_hover_state(double x, double y, qint64 time, std::optional<QPointF> scene_pos) {
  _record_hover_state(x, y, time, scene_pos);
}

void NativeChartView::_apply_local_hover_guides(double x, double y, qint64 time, bool emit_bridge) {
  // Set before the badges are updated, because _update_crosshair_badges hides them while this flag
  // is false.
  _crosshair_visible = true;
  // No scene position is passed, so the hover position is derived from the given point and agrees
  // with the drawn lines rather than the raw pointer.
  _record_hover_state(x, y, time, std::nullopt);
  _crosshair_v->setValue(x);
  _crosshair_h->setValue(y);
  _crosshair_v->show();
  _crosshair_h->show();
  _update_crosshair_badges(time, y, x);
  if (emit_bridge) emit _bridge->crosshair_moved(_ctx_symbol, _ctx_tf, time, y, true);
}

void NativeChartView::_hide_local_crosshair() {
  // Returns early when already hidden, so repeated calls do not send further hide signals over the
  // bridge.
  if (!_crosshair_visible) return;
  _crosshair_visible = false;
  _crosshair_v->hide();
  _crosshair_h->hide();
  _hide_crosshair_badges();
  emit _bridge->crosshair_moved(_ctx_symbol, _ctx_tf, 0, 0.0, false);
}

// The hover position has to be cleared as well as the flag set: _current_scene_cursor_pos returns
// a stored hover position without looking at the flag.
void NativeChartView::_on_pointer_left_chart() {
  _pointer_left_chart = true;
  _hover_scene_mouse_pos.reset();
  _hide_local_crosshair();
}

// Only lifts the block on raw positions; the crosshair itself stays hidden until another call
// shows it.
void NativeChartView::_on_pointer_entered_chart() { _pointer_left_chart = false; }

std::optional<QPointF> NativeChartView::_current_raw_scene_cursor_pos() const {
  // The last move lies inside the plot, but the pointer is elsewhere now.
  if (_pointer_left_chart) return std::nullopt;
  if (_last_scene_mouse_pos) return _last_scene_mouse_pos;
  if (!_plot_widget) return std::nullopt;
  QWidget* vp = _plot_widget->viewport();
  // With no move recorded yet, the system cursor is asked instead, and counts only when it lies
  // inside the viewport.
  const QPoint local = vp->mapFromGlobal(QCursor::pos());
  if (!vp->rect().contains(local)) return std::nullopt;
  return _plot_widget->mapToScene(local);
}

// Prefers the stored hover position, which may be magnet-adjusted, over the raw pointer.
std::optional<QPointF> NativeChartView::_current_scene_cursor_pos() const {
  if (_hover_scene_mouse_pos) return _hover_scene_mouse_pos;
  return _current_raw_scene_cursor_pos();
}

// Shows the crosshair without waiting for a mouse move, and only in the "cursor" tool mode. A
// pointer off the chart or a position with no plot point leaves everything as it was.
void NativeChartView::_show_cursor_immediately() {
  const auto raw = _current_raw_scene_cursor_pos();
  if (!raw || _tool_mode != QLatin1String("cursor")) return;
  const auto point = _scene_to_point(raw);
  if (!point) return;
  const auto [x, y, t] = _drawing_layer->_magnet_hover_values(point->x(), point->y());
  _apply_local_hover_guides(x, y, t, true);
}

void NativeChartView::_refresh_pointer_hover_state(std::optional<QPointF> scene_pos) {
  const std::optional<QPointF> pos = scene_pos ? scene_pos : _current_raw_scene_cursor_pos();
  QRectF area = _plot_data_scene_rect();
  // The union is one bounding rectangle around the plot and both axes, so hovering over an axis
  // still counts as being on the chart.
  area = area.united(_right_axis_scene_rect()).united(_bottom_axis_scene_rect());
  if (!pos || !area.contains(*pos)) {
    _hover_scene_mouse_pos.reset();
    return;
  }
  const auto point = _scene_to_point(pos);
  if (!point) {
    // With no plot point available, the raw position is kept and the stored time and price stay at
    // their previous values.
    _hover_scene_mouse_pos = pos;
    return;
  }
  const auto [x, y, t] = _drawing_layer->_magnet_hover_values(point->x(), point->y());
  const auto snapped = _scene_pos_for_plot_point(x, y);
  _apply_hidden_hover_state(x, y, t, snapped ? snapped : pos);
}

void NativeChartView::set_external_crosshair(const QString& symbol, const QString& tf, qint64 t, double price,
                                             bool visible) {
  Q_UNUSED(symbol);  // the caller has matched the symbol already
  Q_UNUSED(tf);
  if (!visible) {
    _external_crosshair_v->hide();
    _external_crosshair_h->hide();
    return;
  }
  // Unclamped, so a time outside this chart's bars is placed beyond its first or last bar instead
  // of being pinned to it. The method does not emit crosshair_moved, so the mirrored position is
  // not announced as a local one.
  _external_crosshair_v->setValue(_plot_x_for_time(static_cast<double>(t), false));
  _external_crosshair_h->setValue(price);
  _external_crosshair_v->show();
  _external_crosshair_h->show();
}

void NativeChartView::_sync_runtime_line_geometry() {
  for (GuideLineItem* g : {_crosshair_v, _crosshair_h, _external_crosshair_v, _external_crosshair_h,
                           _last_price_line}) {
    if (g) g->sync_geometry();
  }
}

// Returns an empty rectangle when either corner cannot be mapped, which the badge code takes as a
// reason to hide. QRect includes both corner points, so corners (10, 10) and (50, 30) give a size
// of 41 by 21.
QRect NativeChartView::_scene_rect_to_panel_local_rect(const QRectF& rect) const {
  if (rect.isNull() || !rect.isValid()) return {};
  const auto a = _panel_local_pos_for_scene_point(rect.topLeft());
  const auto b = _panel_local_pos_for_scene_point(rect.bottomRight());
  if (!a || !b) return {};
  return QRect(*a, *b).normalized();
}

void NativeChartView::_hide_crosshair_badges() {
  if (QLabel* badge = _crosshair_time_badge.made()) badge->hide();
  if (QLabel* badge = _crosshair_price_badge.made()) badge->hide();
}

// Arguments left out keep their stored values, so a call without any places the badges again for
// the last point. Values passed in are stored even when the badges end up hidden.
void NativeChartView::_update_crosshair_badges(std::optional<qint64> time, std::optional<double> price,
                                               std::optional<double> plot_x) {
  if (time) _crosshair_time_value = *time;
  if (price) _crosshair_price_value = *price;
  if (plot_x) _crosshair_plot_x = *plot_x;
  if (!_crosshair_visible || !_crosshair_time_badge.exists() || !_crosshair_price_badge.exists()) {
    return _hide_crosshair_badges();
  }
  const auto anchor =
      _panel_local_pos_for_scene_point(_scene_pos_for_plot_point(_crosshair_plot_x, _crosshair_price_value));
  const QRect bottom = _scene_rect_to_panel_local_rect(_bottom_axis_scene_rect());
  const QRect right = _scene_rect_to_panel_local_rect(_right_axis_scene_rect());
  const QRect plot = _scene_rect_to_panel_local_rect(_plot_data_scene_rect());
  if (!anchor || bottom.isEmpty() || right.isEmpty() || plot.isEmpty()) return _hide_crosshair_badges();
  const QString time_text = _format_crosshair_time_value(static_cast<double>(_crosshair_time_value));
  const QString price_text = _format_price_axis_value(_crosshair_price_value);
  if (time_text.isEmpty() || price_text.isEmpty()) return _hide_crosshair_badges();

  _crosshair_time_badge->setText(time_text);
  _crosshair_price_badge->setText(price_text);
  // Read after the texts are set, since the hints depend on them.
  const QSize tn = _crosshair_time_badge->sizeHint();
  const QSize pn = _crosshair_price_badge->sizeHint();
  const int tw = std::max(44, tn.width());
  const int th = std::max(18, tn.height());
  // At least as wide as the price axis, so the badge covers its full width; longer text makes it
  // wider.
  const int pw = std::max(right.width(), pn.width());
  const int ph = std::max(18, pn.height());

  // Kept within the time axis (its left edge wins) and the data area (its top wins).
  int tx = static_cast<int>(std::lround(anchor->x() - tw / 2.0));
  // With an axis from 0 to 600 and a badge 80 wide, an anchor at 590 asks for 550 and is moved
  // back to 520, so the right edge ends at 600.
  tx = std::max(bottom.left(), std::min(tx, bottom.left() + bottom.width() - tw));
  // Centred in the time axis; when the axis is lower than the badge, the offset is 0 and the badge
  // starts at the axis top.
  const int ty = static_cast<int>(std::lround(bottom.top() + std::max(0, bottom.height() - th) / 2.0));
  const int px = right.left();
  int py = static_cast<int>(std::lround(anchor->y() - ph / 2.0));
  // With the data area starting at 10, 400 high, and a badge 18 high, an anchor at 405 asks for
  // 396 and gets 392.
  py = std::max(plot.top(), std::min(py, plot.top() + plot.height() - ph));

  _crosshair_time_badge->setGeometry(tx, ty, tw, th);
  _crosshair_price_badge->setGeometry(px, py, pw, ph);
  _crosshair_time_badge->show();
  _crosshair_price_badge->show();
  _crosshair_time_badge->raise();
  _crosshair_price_badge->raise();
}

}  // namespace orvanta
