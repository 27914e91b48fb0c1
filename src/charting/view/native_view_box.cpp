/*
 * Turns drags and wheel turns on the plot into changes of the visible range, working from the
 * owner's state at the time of each event. Both handlers first check for another gesture in
 * progress, then try their own pan or zoom, and use the base class if the range is not taken. An
 * accepted event without a range change is swallowed, while an ignored one is left to other
 * receivers.
 */
#include "charting/view/native_view_box.h"

#include <algorithm>
#include <cmath>

#include "charting/view/native_chart_view.h"

namespace orvanta {

NativeViewBox::NativeViewBox(NativeChartView* owner) : _owner(owner) { setMenuEnabled(false); }

void NativeViewBox::mouseDragEvent(canvas::DragEvent& event, int axis) {
  NativeChartView* v = _owner;
  if (!v) {
    canvas::ViewBox::mouseDragEvent(event, axis);
    return;
  }
  const QString& mode = v->_tool_mode;
  if (v->_price_scale_drag_active || v->_draft_shape.has_value() ||
      (mode != QLatin1String("cursor") && mode != QLatin1String("pointer"))) {
    event.accept();
    return;
  }
  // A moving trade position or drawing gets the events itself.
  if (v->_moving_trade_position_id.has_value() || v->_moving_drawing_id.has_value()) {
    event.ignore();
    return;
  }
  if (const auto scene = v->_scene_pos_for_viewbox_event(&event)) {
    if (v->_scene_hits_movable_drawing(*scene) || v->_scene_hits_movable_trade_position(*scene)) {
      event.ignore();
      return;
    }
  }
  if (event.button() == Qt::LeftButton || event.button() == Qt::MiddleButton) {
    // Only the distance since the previous event is used, because each pan step starts from the
    // range the last one left.
    const QPointF d = event.pos() - event.lastPos();
    if (v->_apply_view_box_pan_drag(d.x(), d.y())) {
      event.accept();
      return;
    }
  }
  canvas::ViewBox::mouseDragEvent(event, axis);
}

void NativeViewBox::mouseWheelEvent(canvas::WheelEvent& event, int axis) {
  NativeChartView* v = _owner;
  if (!v) {
    canvas::ViewBox::mouseWheelEvent(event, axis);
    return;
  }
  if (v->_price_scale_drag_active || v->_draft_shape.has_value()) {
    event.accept();
    return;
  }
  double delta = event.delta();
  if (delta == 0) delta = event.angleDelta().y();
  if (std::fabs(delta) < 1e-6) {
    event.accept();
    return;
  }
  const canvas::Range x = viewRange().x;
  if (!std::isfinite(x.lo) || !std::isfinite(x.hi)) {
    event.accept();
    return;
  }
  const double current = std::max(std::fabs(x.hi - x.lo), 1e-6);
  double speed = v->_wheel_zoom_speed;
  speed = std::isfinite(speed) ? std::clamp(speed, 0.2, 4.0) : 1.0;
  // At speed 1 a notch turns 100 bars into 88 or 112. Speeds from 3 up all reach the cap of 0.36.
  const double step = std::clamp(0.12 * speed, 0.02, 0.36);
  const double factor = delta > 0 ? 1.0 - step : 1.0 + step;
  const double bar = std::max(v->_plot_bar_step, 1e-6);
  // These match the limits in _clamp_x_range_to_limits, so a zoom never asks for a span that the
  // clamp would correct.
  const double min_span = std::max(bar * v->_min_visible_candles, 2 * bar);
  const double max_span = std::max(min_span, bar * v->_max_visible_candles);
  const double target = std::clamp(current * factor, min_span, max_span);
  const double mid = (x.lo + x.hi) / 2.0;
  if (!setXRange(mid - target / 2.0, mid + target / 2.0, 0.0)) {
    canvas::ViewBox::mouseWheelEvent(event, axis);
    return;
  }
  event.accept();
}

}  // namespace orvanta
