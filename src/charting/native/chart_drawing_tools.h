#pragma once

// ChartDrawingTools: the drawing machinery of one chart view, a companion the
// view owns. It works on the view's shared state (ChartViewState) and its
// tools panel.
//
// Real now: the tool mode and the tools panel geometry, the drawings export
// and emit, the interaction flag, and the magnet hover pass-through
// (_magnet_hover_values returns its input, with the bar time under x).
// _remove_plot_item is real as well. Everything else is a seam that does
// nothing or answers false / none until the drawing tools are built on it.
//
// The operations that scene items and the event router call are virtual, so
// that a test can install a fake companion on a view
// (NativeChartView::_install_test_companion).

#include <optional>
#include <tuple>

#include <QPointF>
#include <QString>

class QGraphicsItem;
class QToolButton;

namespace orvanta {

class NativeChartView;

class ChartDrawingTools {
 public:
  explicit ChartDrawingTools(NativeChartView& view) : _view(view) {}
  virtual ~ChartDrawingTools() = default;
  ChartDrawingTools(const ChartDrawingTools&) = delete;
  ChartDrawingTools& operator=(const ChartDrawingTools&) = delete;

  // ---- tool mode, tools panel and shortcuts ----
  void _install_chart_shortcuts();
  virtual void _set_tool_mode(const QString& mode);
  virtual void _toggle_pointer_cursor_mode();
  void _configure_magnet_action_button(QToolButton* button);
  void _refresh_tools_scroll_content_size();
  void _position_tools_panel();
  void set_tools_panel_anchor(int left, int top, int width, int height);
  void toggle_tools();
  void _apply_tool_button_icons();
  void _sync_tool_action_states();
  static QString _normalize_magnet_mode(const QString& mode);

  // ---- properties panel and focus widgets ----
  void _update_drawing_properties_panel_icons();
  void _apply_drawing_lock_badge_style();
  virtual void _refresh_drawing_focus_ui(bool refresh_state = true);
  virtual bool _scene_hits_focus_ui(QPointF scene_pos) const;
  void _apply_selected_template_to_drawing(int template_id);
  void _save_selected_drawing_template();
  void _delete_selected_drawing_template(int template_id);
  void _reset_selected_shape_default_template();
  void _set_selected_drawing_quick_color(const QString& color);
  void _set_selected_drawing_secondary_color(const QString& color);
  void _set_selected_drawing_line_width(int width);
  void _set_selected_drawing_dash_style(const QString& line_style_id);
  void _set_selected_drawing_opacity(double opacity);
  void _set_selected_drawing_extend_side(const QString& extend_side);
  void _set_selected_drawing_border_visibility(bool visible);
  void _toggle_selected_shape_lock();
  void _delete_selected_shape();
  void _open_selected_drawing_properties_dialog();
  void _on_drawing_properties_panel_position_changed(int x, int y);

  // ---- drawings state ----
  virtual void _render_drawings();
  virtual void _refresh_dynamic_drawing_overlays();
  virtual void _render_draft_preview();
  QString export_drawings_state() const;
  void _emit_drawings_state();
  void _emit_trade_positions_state();

  // ---- hit tests and interaction ----
  virtual bool _scene_hits_movable_drawing(QPointF scene_pos) const;
  virtual std::optional<QString> _drawing_id_at_scene_pos(QPointF scene_pos) const;
  virtual void _mark_chart_interaction_active();
  virtual void _clear_chart_interaction_if_idle();

  // ---- scene items ----
  // Takes an item out of the plot and the scene, detaches it from its parent,
  // hides it and destroys it with deleteLater(). Safe inside the item's own
  // signal: the emitter finishes its handler on a live object.
  virtual void _remove_plot_item(QGraphicsItem* item);

  // ---- magnet ----
  // (time, price): the unclamped bar time at x and the price, not snapped yet.
  virtual std::pair<qint64, double> _magnet_snap_point(const QString& tool, double x, double y,
                                               bool allow_magnet = true) const;
  // (x, y, time), time the unclamped bar time at x.
  virtual std::tuple<double, double, qint64> _magnet_hover_values(double x_value, double y_value) const;

 protected:
  NativeChartView& _view;
};

}  // namespace orvanta
