// Price-scale drag, keyboard zoom, the zoom box and the timeframe quick input.

#include <algorithm>
#include <cmath>

#include <QFrame>
#include <QLineEdit>
#include <QTimer>

#include "charting/canvas/plot_canvas.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/contained_call.h"

namespace orvanta {

namespace {

// Zero, negative and NaN moves all fail the comparison and become 0.01.
double min_move_or_default(double move) { return move > 0 ? move : 0.01; }

}  // namespace

// ---- price scale ---------------------------------------------------------------------

bool NativeChartView::_is_in_price_scale_area(QPointF scene_pos) const {
  // The grip reaches into the plot when the axis is narrower than the interaction width: an axis
  // 50 wide with a width of 70 moves its left edge 20 to the left. A wider axis keeps its own
  // rectangle.
  QRectF r = _right_axis_scene_rect();
  if (r.isEmpty()) return false;
  const double widen = std::max(0.0, static_cast<double>(_price_scale_interaction_width) - r.width());
  r.setLeft(r.left() - widen);
  return r.contains(scene_pos);
}

void NativeChartView::_update_price_scale_cursor(QPointF scene_pos) {
  const bool hover = _is_in_price_scale_area(scene_pos);
  // An unchanged hover state needs no work, but during a drag the resize cursor is set again on
  // each call, even off the scale.
  if (hover == _price_scale_hover && !_price_scale_drag_active) return;
  _price_scale_hover = hover;
  QWidget* viewport = _plot_widget ? _plot_widget->viewport() : nullptr;
  if (_price_scale_drag_active || hover) {
    if (viewport) viewport->setCursor(Qt::SizeVerCursor);
  } else if (_trading_layer) {
    guarded([&] { _trading_layer->_refresh_magic_trade_cursor(); });
  }
}

void NativeChartView::_apply_price_scale_drag(QPointF scene_pos) {
  // The scale is always applied to the range stored at the press, not to the current one, so
  // successive moves do not compound.
  if (!_price_scale_drag_start_range || !_view_box) return;
  const auto [low0, high0] = *_price_scale_drag_start_range;
  // Keeps the span above zero, so that a flat range can still be stretched: with a minimum move of
  // 0 it starts from at least 0.01.
  const double span0 = std::max({high0 - low0, _price_min_move, _price_min_move == 0 ? 0.01 : 0.0});
  int h = 0;
  if (_plot_widget) {
    h = _plot_widget->viewport() ? _plot_widget->viewport()->height() : 0;
    if (h <= 0) h = _plot_widget->height();
  }
  const double height = std::max(80.0, h > 0 ? static_cast<double>(h) : 240.0);
  // In a viewport 600 high, dragging 100 down gives 1 + 100 / 600 * 2.2 = 1.37, so a range of 100
  // to 200 grows to about 82 to 218. Dragging 300 up would give -0.1; the clamp to 0.12 keeps the
  // range from inverting.
  const double scale = std::clamp(1.0 + (scene_pos.y() - _price_scale_drag_origin.y()) / height * 2.2, 0.12, 8.0);
  const double centre = (low0 + high0) / 2.0;
  guarded([&] { _view_box->setYRange(centre - span0 * scale / 2.0, centre + span0 * scale / 2.0, 0.0); });
}

bool NativeChartView::_begin_price_scale_drag(QPointF scene_pos) {
  _price_scale_drag_active = true;
  _price_scale_drag_origin = scene_pos;
  _price_scale_drag_start_range.reset();
  // Without a view range the drag is active but has no start range; _route_scene_move then skips
  // scaling, while the release still ends the drag.
  if (const auto vr = _view_range()) _price_scale_drag_start_range = std::make_pair(vr->y.lo, vr->y.hi);
  if (_plot_widget && _plot_widget->viewport()) _plot_widget->viewport()->setCursor(Qt::SizeVerCursor);
  guarded([&] { _set_vertical_pan_enabled(_vertical_pan_unlocked); });
  return true;
}

void NativeChartView::_end_price_scale_drag(QPointF scene_pos) {
  // Cleared before the cursor update below, which would otherwise keep the resize cursor wherever
  // the pointer is.
  _price_scale_drag_active = false;
  _price_scale_drag_start_range.reset();
  guarded([&] { _set_vertical_pan_enabled(true); });
  guarded([&] { _update_price_scale_cursor(scene_pos); });
}

// ---- keyboard zoom -------------------------------------------------------------------

void NativeChartView::_apply_keyboard_zoom(bool zoom_in) {
  _focus_chart_surface();
  guarded([&] {
    const auto vr = _view_range();
    if (!vr || !_view_box) return;
    const double left = vr->x.lo;
    const double right = vr->x.hi;
    const double current = std::max(std::abs(right - left), 1e-6);
    const double speed = std::clamp(_wheel_zoom_speed > 0 ? _wheel_zoom_speed : 1.0, 0.2, 4.0);
    // Speed 1 changes the range by 12 percent; speed 4 would give 48 and is capped at 36. In and
    // out are not exact inverses: 100 shrinks to 88, then grows to 98.56.
    const double step = std::clamp(0.12 * speed, 0.02, 0.36);
    double target = zoom_in ? current * (1.0 - step) : current * (1.0 + step);
    const double bar = std::max(_plot_bar_step, 1e-6);
    // At least two bars stay visible whatever the setting, and the maximum is never below the
    // minimum, as std::clamp requires ordered bounds.
    const double min_range = std::max(bar * _min_visible_candles, bar * 2.0);
    const double max_range = std::max(min_range, bar * std::max(_min_visible_candles, _max_visible_candles));
    target = std::clamp(target, min_range, max_range);
    const double centre = (left + right) / 2.0;
    _view_box->setXRange(centre - target / 2.0, centre + target / 2.0, 0.0);
  });
}

// ---- zoom box ------------------------------------------------------------------------

bool NativeChartView::_start_zoom_box(QPoint origin) {
  // An open draft keeps the press: false lets _route_viewport_mouse pass it on.
  if (_draft_shape) return false;
  _zoom_box_active = true;
  _zoom_box_origin = origin;
  if (_zoom_box_band.get()) {
    _zoom_box_band->setGeometry(QRect(origin, QSize(0, 0)));
    _zoom_box_band->show();
    _zoom_box_band->raise();
  }
  _focus_chart_surface();
  return true;
}

void NativeChartView::_update_zoom_box(QPoint pos) {
  if (!_zoom_box_active || !_zoom_box_band.exists()) return;
  _zoom_box_band->setGeometry(QRect(_zoom_box_origin, pos).normalized());
}

void NativeChartView::_cancel_zoom_box() {
  _zoom_box_active = false;
  if (QFrame* band = _zoom_box_band.made()) band->hide();
}

void NativeChartView::_finish_zoom_box(QPoint pos) {
  if (!_zoom_box_active) return;
  const QRect r = QRect(_zoom_box_origin, pos).normalized();
  // Hides the band and ends the mode before any test, so a box too small to use still disappears.
  // The corners are already held in r.
  _cancel_zoom_box();
  if (r.width() < 12 || r.height() < 12) return;
  guarded([&] {
    if (!_plot_widget || !_view_box) return;
    const auto a = _scene_to_point(_plot_widget->mapToScene(r.topLeft()));
    const auto b = _scene_to_point(_plot_widget->mapToScene(r.bottomRight()));
    if (!a || !b) return;
    const double x1 = std::min(a->x(), b->x());
    const double x2 = std::max(a->x(), b->x());
    double y1 = std::min(a->y(), b->y());
    double y2 = std::max(a->y(), b->y());
    // A box narrower than one bar is dropped, whereas one too flat in price is widened below.
    if (x2 - x1 < std::max(_plot_bar_step, 1e-6)) return;
    const double move = std::max(min_move_or_default(_price_min_move), 1e-12);
    // With a move of 0.01, a box from 100.000 to 100.004 becomes 99.990 to 100.014.
    if (y2 - y1 < move) {
      y1 -= move;
      y2 += move;
    }
    // Set before setRange, so code that reacts to the new range already finds the lock in place.
    _manual_y_zoom_locked = true;
    _reset_auto_fit_tracking();
    _view_box->setRange(canvas::Range{x1, x2}, canvas::Range{y1, y2}, 0.0);
  });
}

// ---- timeframe quick input -----------------------------------------------------------

void NativeChartView::_show_tf_quick_input(const QString& initial) {
  if (!_tf_quick_panel.get() || !_tf_quick_input.get()) return;
  QString digits;
  for (const QChar c : initial) {
    if (digits.size() >= 5) break;
    if (c.isDigit()) digits.append(c);
  }
  _tf_quick_input->setText(digits);
  _position_tf_quick_panel();
  _tf_quick_panel->show();
  _tf_quick_panel->raise();
  _tf_quick_input->setFocus(Qt::ShortcutFocusReason);
  // QLineEdit selects its text when focus arrives with the shortcut reason. Moving the cursor to
  // the end drops that selection, so the next digit follows the first instead of replacing it.
  _tf_quick_input->setCursorPosition(static_cast<int>(_tf_quick_input->text().size()));
}

void NativeChartView::_hide_tf_quick_input(bool restore_focus) {
  if (QFrame* panel = _tf_quick_panel.made()) panel->hide();
  if (QLineEdit* input = _tf_quick_input.made()) input->clear();
  if (restore_focus) _focus_chart_surface();
}

void NativeChartView::_apply_tf_quick_input() {
  if (!_tf_quick_input.exists()) return;
  // Never made, it holds no text.
  const QString text = _tf_quick_input.made() ? _tf_quick_input.made()->text().trimmed() : QString();
  // Clears the input, so the text has to be read before this call.
  _hide_tf_quick_input(true);
  if (text.isEmpty()) return;
  // Digits of any script count by their value.
  qint64 value = 0;
  for (const QChar c : text) {
    const int d = c.digitValue();
    if (d < 0) return;
    value = value * 10 + d;
    // Tested after each digit, so a long entry can overflow neither the sum nor the later cast to
    // int.
    if (value > 1000000) return;
  }
  // A value outside the table emits nothing; the panel is closed by then all the same.
  if (!VALID_TIMEFRAME_MINUTES.contains(static_cast<int>(value))) return;
  emit _bridge->timeframe_minutes_requested(static_cast<int>(value));
}

void NativeChartView::_position_tf_quick_panel() {
  // Placed again whenever it is shown, so one never made waits.
  if (!_tf_quick_panel.made() || !_plot_widget || !_plot_widget->viewport()) return;
  const QSize hint = _tf_quick_panel->sizeHint();
  const int w = std::max(hint.width(), 150);
  const int h = std::max(hint.height(), 74);
  const QWidget* vp = _plot_widget->viewport();
  // Halves round to the even pixel in the default rounding mode: a panel 150 wide in a viewport of
  // 803 starts at 326, not 327.
  const int x = static_cast<int>(std::nearbyint((vp->width() - w) / 2.0));
  const int y = static_cast<int>(std::nearbyint((vp->height() - h) / 2.0));
  _tf_quick_panel->setGeometry(x, y, w, h);
}

}  // namespace orvanta
