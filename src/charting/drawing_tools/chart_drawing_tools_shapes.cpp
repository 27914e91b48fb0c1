// The shape model of the drawing companion: the widget-free model of
// charting/drawings read through this view's context.

#include <QApplication>
#include <QWidget>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/input_state_provider.h"
#include "charting/view/native_chart_view.h"
#include "storage/drawing_template_store.h"

namespace orvanta {

// The plain values are copied when this runs, so a context goes stale once the timeframe, theme or
// bar step changes. The wrappers below therefore build a new one for each call instead of keeping
// one; a loop over many shapes can share one, as _decode_drawings_payload does.
DrawingContext ChartDrawingTools::_drawing_context() const {
  DrawingContext ctx;
  ctx.panel_id = _view._panel_id;
  ctx.timeframe_seconds = _view._timeframe_seconds;
  ctx.price_min_move = _view._price_min_move;
  ctx.bar_step = _view._plot_bar_step;
  ctx.theme = _view._theme;
  const NativeChartView* view = &_view;
  // Unlike the copied values, these two callbacks ask the view at the moment they are called. They
  // hold a bare pointer to it, so a context must not outlive the view.
  ctx.plot_x_for_time = [view](double t) { return view->_plot_x_for_time(t, false); };
  ctx.time_for_plot_x = [view](double x) { return view->_time_for_plot_x(x, false); };
  // Without a theme bridge, last_settings stays at its default, so code that uses the context has
  // to cope with that case.
  if (ToolThemeBridge* store = _view.tool_theme_bridge()) {
    ctx.last_settings = [store](const QString& tool, const QString& mode) { return store->getLastSettings(tool, mode); };
  }
  return ctx;
}

QString ChartDrawingTools::_generate_shape_id() const { return generate_shape_id(_view._panel_id); }

Json ChartDrawingTools::_normalize_shape(const Json& shape) const { return normalize_shape(shape, _drawing_context()); }

ShapePoints ChartDrawingTools::_shape_points(const Json& shape) const { return shape_points(shape); }

QList<QPointF> ChartDrawingTools::_shape_points_list(const Json& shape) const { return shape_points_list(shape); }

std::tuple<double, double, double, double> ChartDrawingTools::_shape_plot_points(const Json& shape) const {
  return shape_plot_points(shape, _drawing_context());
}

QList<QPointF> ChartDrawingTools::_shape_plot_points_list(const Json& shape) const {
  return shape_plot_points_list(shape, _drawing_context());
}

bool ChartDrawingTools::_drawings_time_index_ready() const {
  // Ready means the time index was built for the symbol and timeframe the view shows now. With no
  // timestamps or no key there is nothing to compare.
  if (_view._timestamps.isEmpty() || !_view._plot_time_index_context_key) return false;
  // Only the view's side is tidied here: " m5 " becomes "M5" and an empty timeframe counts as
  // "M1". The stored key is compared as it is, so it has to be written trimmed and in upper case,
  // or the index never counts as ready.
  QString tf = _view._ctx_tf.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  return *_view._plot_time_index_context_key == std::make_pair(_view._ctx_symbol.trimmed().toUpper(), tf);
}

Json& ChartDrawingTools::_enforce_ray_geometry(Json& shape) const {
  return enforce_ray_geometry(shape, _drawing_context());
}

std::pair<qint64, double> ChartDrawingTools::_snap_segment_to_45(const QString&, qint64 t1, double p1, qint64 t2,
                                                                 double p2) const {
  const NativeChartView* view = &_view;
  // Time and price share no scale, so an angle has a meaning only in scene positions. The helper
  // gets the conversion both ways: plot point to scene, and scene back to plot.
  return snap_segment_to_45(
      t1, p1, t2, p2, _drawing_context(),
      [view](QPointF p) { return view->_scene_pos_for_plot_point(p.x(), p.y()); },
      [view](QPointF s) { return view->_scene_to_point(s); });
}

Qt::KeyboardModifiers ChartDrawingTools::_keyboard_modifiers() {
  // Modifiers and buttons are read through the current provider and not from QApplication
  // directly, so replacing the provider changes what both methods report.
  return InputStateProvider::current().keyboard_modifiers();
}

Qt::MouseButtons ChartDrawingTools::_current_mouse_buttons() { return InputStateProvider::current().mouse_buttons(); }

QString ChartDrawingTools::_default_tool_stroke_color() const {
  return default_tool_stroke_color(_drawing_context());
}

Json ChartDrawingTools::_default_shape_style(const QString& kind) const {
  return default_shape_style(kind, _drawing_context());
}

std::optional<QPen> ChartDrawingTools::_shape_pen(const Json& shape, bool selected) const {
  return shape_pen(shape, selected, _drawing_context());
}

QPen ChartDrawingTools::_make_freehand_pen(const Json& shape, bool selected) const {
  return make_freehand_pen(shape, selected, _drawing_context());
}

QPen ChartDrawingTools::_make_freehand_selection_pen(const Json& shape) const {
  return make_freehand_selection_pen(shape, _drawing_context());
}

QColor ChartDrawingTools::_style_color(const Json& style, const QStringList& keys, const QString& fallback) {
  return style_color(style, keys, fallback);
}

std::optional<QString> ChartDrawingTools::_shape_label_text(const Json& shape) { return shape_label_text(shape); }

std::pair<double, double> ChartDrawingTools::_freehand_sample_thresholds() const {
  FreehandSampleInputs in;
  // Ranges and viewport size are filled in only if the view has them; otherwise those inputs keep
  // their defaults. The widget size is passed every time, whether or not there is a canvas.
  if (const auto range = _view._view_range()) {
    in.x_range = std::make_pair(range->x.lo, range->x.hi);
    in.price_range = std::make_pair(range->y.lo, range->y.hi);
  }
  if (canvas::PlotCanvas* plot = _view.plot_widget()) {
    if (QWidget* viewport = plot->viewport()) {
      in.viewport_width = viewport->width();
      in.viewport_height = viewport->height();
    }
  }
  in.widget_width = _view.width();
  in.widget_height = _view.height();
  return freehand_sample_thresholds(in, _drawing_context());
}

}  // namespace orvanta
