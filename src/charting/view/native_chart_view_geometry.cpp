// Geometry services of the chart view: scene rectangles, price <-> scene y,
// price texts, and the coordinate conversions its items and tools use.

#include <cmath>

#include <QMouseEvent>

#include "charting/canvas/plot_canvas.h"
#include "charting/view/gapless_time_axis.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "charting/view/price_axis.h"

namespace orvanta {

namespace {

// Gives an empty rectangle for a missing, hidden or degenerate axis, so callers need only test the
// rectangle; _is_in_price_scale_area reads an empty one as no price scale.
QRectF axis_rect(const canvas::AxisItem* axis) {
  if (!axis || !axis->isVisible()) return {};
  const QRectF r = axis->sceneBoundingRect().normalized();
  if (!r.isValid() || r.isNull()) return {};
  return r;
}

}  // namespace

QRectF NativeChartView::_plot_scene_rect() const {
  if (!_plot_widget) return {};
  const QRect vr = _plot_widget->viewport()->rect();
  // QRect::bottomRight() lies one pixel inside the far edge: an 800 by 600 viewport ends at (799,
  // 599). The added QPoint(1, 1) makes the mapped rectangle cover the last column and row too.
  const QRectF r = QRectF(_plot_widget->mapToScene(vr.topLeft()), _plot_widget->mapToScene(vr.bottomRight() + QPoint(1, 1)))
                       .normalized();
  return r.isValid() ? r : QRectF();
}

QRectF NativeChartView::_plot_data_scene_rect() const {
  // Price and y are measured against the view box's own rectangle; the whole viewport stands in
  // only while the box is absent or its rectangle is unusable.
  if (_view_box) {
    const QRectF r = _view_box->sceneBoundingRect().normalized();
    if (r.isValid() && !r.isNull()) return r;
  }
  return _plot_scene_rect();
}

QRectF NativeChartView::_right_axis_scene_rect() const { return axis_rect(_right_axis); }

QRectF NativeChartView::_bottom_axis_scene_rect() const { return axis_rect(_bottom_axis); }

std::optional<double> NativeChartView::_scene_y_for_price(double price) const {
  const QRectF area = _plot_data_scene_rect();
  const auto range = _view_range();
  if (area.isEmpty() || !range || !std::isfinite(price)) return std::nullopt;
  const double low = range->y.lo;
  const double high = range->y.hi;
  // A flat range would divide by zero below, so any price then sits at mid-height.
  if (std::fabs(high - low) <= 1e-12) return area.center().y();
  // Scene y grows downward, so the high price maps to the top. With range 100 to 200, top 10 and
  // height 400, price 150 gives 10 + 50 / 100 * 400 = 210. Prices outside the range are not
  // clamped and land outside the area.
  return area.top() + (high - price) / (high - low) * area.height();
}

std::optional<double> NativeChartView::_price_for_scene_y(double scene_y) const {
  const QRectF area = _plot_data_scene_rect();
  const auto range = _view_range();
  if (area.isEmpty() || area.height() <= 1e-6 || !range || !std::isfinite(scene_y)) return std::nullopt;
  // Inverse of _scene_y_for_price: with the same numbers, y 110 gives 200 - 100 / 400 * 100 = 175.
  // The result is then quantized, so a round trip need not return the exact y.
  const double price = range->y.hi - (scene_y - area.top()) / area.height() * (range->y.hi - range->y.lo);
  return _quantize_price(price);
}

QString NativeChartView::_format_price_value(double price, bool trim_trailing_zeros) const {
  const int decimals = std::max(0, _price_precision);
  QString text = QString::number(_quantize_price(price), 'f', decimals);
  // Zeros are cut only behind a decimal point; without this test "1200" would shrink to "12".
  // "1.500" becomes "1.5", and "2.000" becomes "2." and then "2".
  if (trim_trailing_zeros && text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

QString NativeChartView::_format_price_axis_value(double price) const { return _format_price_value(price); }

QString NativeChartView::_format_price_alert_value(double price) const { return _format_price_value(price); }

std::optional<QPointF> NativeChartView::_scene_to_point(std::optional<QPointF> scene_pos) const {
  if (!scene_pos || !_view_box) return std::nullopt;
  return _view_box->mapSceneToView(*scene_pos);
}

std::optional<QPointF> NativeChartView::_scene_pos_for_plot_point(double x, double y) const {
  if (!_view_box || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return _view_box->mapViewToScene(QPointF(x, y));
}

std::optional<QPointF> NativeChartView::_scene_pos_for_viewbox_event(const canvas::DragEvent* event) const {
  if (!event || !_view_box) return std::nullopt;
  // The drag event's position is in the view box's own coordinates, unlike a mouse event's
  // viewport pixels, so the box does the mapping.
  const QPointF scene = _view_box->mapToScene(event->pos());
  if (!std::isfinite(scene.x()) || !std::isfinite(scene.y())) return std::nullopt;
  return scene;
}

std::optional<QPointF> NativeChartView::_viewport_event_scene_pos(const QMouseEvent* event) const {
  if (!event || !_plot_widget) return std::nullopt;
  // QGraphicsView maps whole viewport pixels, so the fractional position is rounded first.
  const QPoint p = event->position().toPoint();
  return _plot_widget->mapToScene(p);
}

std::optional<QPoint> NativeChartView::_panel_local_pos_for_scene_point(std::optional<QPointF> scene_pos) const {
  if (!scene_pos || !_plot_widget) return std::nullopt;
  // The result is a whole pixel, and a NaN or infinite coordinate has no integer to become.
  if (!std::isfinite(scene_pos->x()) || !std::isfinite(scene_pos->y())) return std::nullopt;
  return _plot_widget->mapFromScene(*scene_pos);
}

bool NativeChartView::_scene_hits_movable_drawing(QPointF scene_pos) const {
  return _drawing_layer && _drawing_layer->_scene_hits_movable_drawing(scene_pos);
}

bool NativeChartView::has_active_chart_interaction() const {
  return _drawing_layer && _drawing_layer->has_active_chart_interaction();
}

bool NativeChartView::has_blocking_chart_interaction() const {
  return _drawing_layer && _drawing_layer->has_blocking_chart_interaction();
}

bool NativeChartView::_scene_hits_movable_trade_position(QPointF scene_pos) const {
  return _trading_layer && _trading_layer->_scene_hits_movable_trade_position(scene_pos);
}

void NativeChartView::_mark_chart_interaction_active() {
  if (_drawing_layer) _drawing_layer->_mark_chart_interaction_active();
}

void NativeChartView::_clear_chart_interaction_if_idle() {
  if (_drawing_layer) _drawing_layer->_clear_chart_interaction_if_idle();
}

}  // namespace orvanta
