#pragma once

// ChartDrawingLayer: what the chart view asks of its drawing machinery. The
// view holds its drawing companion only through this interface, so the view
// library never depends on the drawing tools built above it; the chart
// factory makes the companion and hands it over while the view is built.

#include <optional>
#include <tuple>
#include <utility>

#include <QPointF>
#include <QString>

#include "core/json_text.h"

class QGraphicsItem;
class QToolButton;
class QWidget;

namespace orvanta {

class DrawingPropertiesPanel;

class ChartDrawingLayer {
 public:
  virtual ~ChartDrawingLayer() = default;

  // The view's step of building the properties panel: it marks the panel's
  // place on the viewport; the panel itself, wired to this companion and
  // hidden, is made on first need.
  virtual void _build_drawing_properties_panel(QWidget* viewport) = 0;
  // The panel, made now if it was not yet; null only without a viewport.
  virtual DrawingPropertiesPanel* _ensure_drawing_properties_panel() = 0;
  virtual void _set_drawing_properties_panel_theme(const QString& theme) = 0;
  // Ctrl+click on an editable path inserts a point there.
  virtual bool _has_editable_path_item(const QString& shape_id) const = 0;
  virtual bool _insert_path_point_from_scene_pos(const QString& shape_id, QPointF scene_pos) = 0;

  // ---- interaction flag ----
  virtual bool has_active_chart_interaction() const = 0;
  virtual bool has_blocking_chart_interaction() const = 0;
  virtual void _mark_chart_interaction_active() = 0;
  virtual void _clear_chart_interaction_if_idle() = 0;

  // ---- tool modes, tools panel and shortcuts ----
  virtual void _install_chart_shortcuts() = 0;
  virtual void _set_tool_mode(const QString& mode) = 0;
  virtual void _toggle_pointer_cursor_mode() = 0;
  virtual void _configure_magnet_action_button(QToolButton* button) = 0;
  virtual void _refresh_tools_scroll_content_size() = 0;
  virtual void _position_tools_panel() = 0;
  virtual void _apply_tool_button_icons() = 0;
  virtual void _sync_tool_action_states() = 0;

  // ---- properties panel and focus widgets ----
  virtual void _update_drawing_properties_panel_icons() = 0;
  virtual void _apply_drawing_lock_badge_style() = 0;
  virtual void _refresh_drawing_focus_ui(bool refresh_state = true) = 0;
  virtual bool _scene_hits_focus_ui(QPointF scene_pos) const = 0;

  // ---- rendering ----
  virtual void _render_drawings() = 0;
  virtual void _refresh_dynamic_drawing_overlays() = 0;
  virtual void _render_draft_preview() = 0;
  virtual void _remove_plot_item(QGraphicsItem* item) = 0;
  virtual void _schedule_selection_refresh_flush() = 0;

  // ---- drafts and the transient ruler ----
  virtual bool _begin_draft(const QString& kind, QPointF scene_pos) = 0;
  virtual bool _update_draft(QPointF scene_pos) = 0;
  virtual bool _commit_draft() = 0;
  virtual bool _append_path_draft_point(QPointF scene_pos) = 0;
  virtual bool _finish_path_draft() = 0;
  virtual bool _start_transient_ruler_preview(QPointF scene_pos, const QString& source) = 0;
  virtual bool _update_transient_ruler_preview(QPointF scene_pos) = 0;
  virtual void _finish_transient_ruler_preview(bool restore_cursor = true) = 0;

  // ---- magnet ----
  virtual std::tuple<double, double, qint64> _magnet_hover_values(double x_value, double y_value) const = 0;
  virtual std::pair<qint64, double> _magnet_snap_point(const QString& tool, double x, double y,
                                                       bool allow_magnet = true) const = 0;

  // ---- the drawings under the pointer, the shape model ----
  virtual bool _scene_hits_movable_drawing(QPointF scene_pos) const = 0;
  virtual std::optional<QString> _drawing_id_at_scene_pos(QPointF scene_pos) const = 0;
  virtual Json* _shape_by_id(const QString& shape_id) = 0;
  virtual const Json* _shape_by_id(const QString& shape_id) const = 0;
  virtual QString _generate_shape_id() const = 0;
  virtual Json _default_shape_style(const QString& kind) const = 0;
  virtual Json& _enforce_ray_geometry(Json& shape) const = 0;
  virtual void _append_shape(const Json& shape, bool select = true) = 0;
  virtual void _on_drawing_changed(const QString& shape_id) = 0;
  virtual void _sync_shape_from_item(const QString& shape_id, bool refresh_overlays = false) = 0;

  // ---- selection ----
  virtual bool _focus_drawing_for_direct_interaction(const QString& shape_id) = 0;
  virtual void _on_drawing_single_clicked(const QString& shape_id) = 0;
  virtual void _on_drawing_double_clicked(const QString& shape_id) = 0;
  virtual void _clear_selected_drawing(bool render = true) = 0;

  // ---- body drags, edit sessions and moves ----
  virtual bool _should_begin_fib_rr_footprint_drag(const QString& shape_id, QPointF scene_pos) const = 0;
  virtual bool _begin_fib_rr_footprint_drag(const QString& shape_id, QPointF scene_pos) = 0;
  virtual bool _update_fib_rr_footprint_drag(QPointF scene_pos) = 0;
  virtual bool _finish_fib_rr_footprint_drag(bool cancelled = false) = 0;
  virtual bool _active_fib_rr_footprint_drag() const = 0;
  virtual bool _active_trend_shift_edit_session(const std::optional<QString>& shape_id = std::nullopt) const = 0;
  virtual bool _finish_trend_shift_edit_session(bool cancelled = false) = 0;
  virtual void _finalize_active_drawing_move(const QString& shape_id) = 0;

  // ---- duplicate by drag, copy and paste ----
  virtual bool _is_copyable_shape(const Json& shape) const = 0;
  virtual void _arm_ctrl_drag_duplicate(const QString& shape_id, QPointF scene_pos) = 0;
  virtual void _sync_ctrl_drag_duplicate_preview() = 0;
  virtual bool _copy_selected_shape_to_clipboard() = 0;
  virtual bool _paste_shape_from_clipboard() = 0;

  // ---- undo and redo ----
  virtual void _request_undo_shortcut() = 0;
  virtual void _request_redo_shortcut() = 0;

  // ---- drawings state and window transitions ----
  virtual QString export_drawings_state() const = 0;
  virtual void _reset_transient_drawing_state_for_window_transition() = 0;
  virtual void _restore_after_window_transition() = 0;
};

}  // namespace orvanta
