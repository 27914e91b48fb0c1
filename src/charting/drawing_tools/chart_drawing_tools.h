#pragma once

// ChartDrawingTools: the drawing machinery of one chart view, a companion the
// view owns through ChartDrawingLayer. It works on the view's shared state
// (ChartViewState) and its tools panel: tool modes, the tools panel, its
// icons and the chart shortcuts (chart_drawing_tools_modes.cpp), the magnet
// (chart_drawing_tools_magnet.cpp), drafting (chart_drawing_tools_drafts.cpp),
// rendering per tool kind, selection, hit testing, moves, duplicate by drag,
// copy and paste, undo and redo, templates and the style bar. It reaches
// chart trading only through the view's ChartTradingLayer.
//
// The operations that scene items and the event router call are virtual, so
// that a test can install a fake companion on a view
// (NativeChartView::_install_test_companion).

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include "charting/drawing_tools/drawing_item_reader.h"
#include "charting/drawings/drawing_context.h"
#include "charting/drawings/drawing_shapes.h"
#include "charting/view/candle.h"
#include "charting/view/chart_drawing_layer.h"
#include "core/json_text.h"

class QGraphicsItem;
class QMenu;
class QToolButton;
class QWidget;

namespace orvanta {

namespace canvas {
class PolygonItem;
class RoiHandle;
class RoiItem;
}  // namespace canvas

class FreehandStrokeItem;
class InteractiveLineItem;
class InteractiveTextItem;
class LevelBandOverlayItem;
class NativeChartView;
struct DrawingRenderInfo;

class AnnotationFontProvider;

class ChartDrawingTools : public ChartDrawingLayer {
 public:
  explicit ChartDrawingTools(NativeChartView& view);
  ~ChartDrawingTools() override;
  ChartDrawingTools(const ChartDrawingTools&) = delete;
  ChartDrawingTools& operator=(const ChartDrawingTools&) = delete;

  // ---- tool mode, tools panel and shortcuts ----
  void _install_chart_shortcuts() override;
  void _set_tool_mode(const QString& mode) override;
  void _toggle_pointer_cursor_mode() override;
  void _configure_magnet_action_button(QToolButton* button) override;
  void _refresh_tools_scroll_content_size() override;
  void _ensure_tool_button_visible(QToolButton* button);
  void _position_tools_panel() override;
  void set_tools_panel_anchor(int left, int top, int width, int height);
  void toggle_tools();
  void _apply_tool_button_icons() override;
  // The view's icon loader: every result, empty ones too, is cached per
  // view; an empty name gives an empty icon and is not cached.
  QIcon _load_tool_icon(const QString& name);
  // The icons folder of the data folder, then the packaged ones; the name,
  // then its ".png" twin for an ".svg" name; regular, non-empty files only.
  QString _resolve_tool_icon_path(const QString& name) const;
  // The first base64 raster image an SVG embeds, else the SVG itself.
  QIcon _decode_svg_embedded_icon(const QString& path) const;
  void _sync_tool_action_states() override;
  static QString _normalize_magnet_mode(const QString& mode);

  // ---- properties panel and focus widgets ----
  void _build_drawing_properties_panel(QWidget* viewport) override;
  DrawingPropertiesPanel* _ensure_drawing_properties_panel() override;
  void _set_drawing_properties_panel_theme(const QString& theme) override;
  bool _has_editable_path_item(const QString& shape_id) const override;
  bool _insert_path_point_from_scene_pos(const QString& shape_id, QPointF scene_pos) override;
  void _update_drawing_properties_panel_icons() override;
  void _apply_drawing_lock_badge_style() override;
  void _refresh_drawing_focus_ui(bool refresh_state = true) override;
  bool _scene_hits_focus_ui(QPointF scene_pos) const override;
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
  void _open_selected_drawing_properties_dialog();
  void _on_drawing_properties_panel_position_changed(int x, int y);

  // ---- quick properties of the selected drawing (chart_drawing_tools_quick.cpp) ----
  struct SelectedShapeUpdate {
    std::optional<Json> style_patch;  // keys given no value are removed
    std::optional<Json> shape_patch;  // written onto the record as given
    bool replace_style = false;
    QString op = QStringLiteral("style");
    std::optional<int> selected_template_id;  // none: the drawing keeps its binding
  };
  // False when nothing was applied (no selection, an automatic risk/reward
  // box, or no change and no binding to store).
  bool _apply_selected_shape_updates(const SelectedShapeUpdate& update);
  // The accepted properties dialog's result: `style` merged into the style,
  // every other member onto the drawing (op "properties").
  bool _apply_selected_drawing_properties_result(const Json& result);
  Json* _selected_shape();
  // The type trimmed and lower-cased; empty without a record.
  static QString _shape_tool_kind(const Json* shape);
  static QString _shape_primary_color_key(const Json& shape);
  static Json _shape_quick_capabilities(const Json& shape);
  static QString _drawing_panel_offset_family_key(const Json& shape);
  void _store_drawing_panel_offset(const QString& shape_id, const Json* shape, QPoint offset);
  bool _marker_pen_shapes_present() const;
  void _prune_shared_drawing_panel_offsets();

  // ---- drawing templates (chart_drawing_tools_templates.cpp) ----
  QString _drawing_template_mode() const;
  Json _list_shape_templates(const Json* shape) const;
  // The drawing's binding (the selected drawing without one); 0 when unbound.
  int _selected_shape_template_id(const Json* shape = nullptr) const;
  static Json _shape_template_settings_payload(const Json& shape);
  void _persist_shape_last_settings(const Json& shape);
  void _persist_shape_template_settings(const Json* shape, std::optional<int> template_id = std::nullopt);
  Json _default_template_settings(const QString& kind) const;
  QString _suggest_new_template_name(const QString& kind) const;

  // ---- drawings state ----
  void _render_drawings() override;
  void _refresh_dynamic_drawing_overlays() override;
  void _render_draft_preview() override;
  void _emit_trade_positions_state();

  // ---- hit tests and interaction ----
  bool _scene_hits_movable_drawing(QPointF scene_pos) const override;
  std::optional<QString> _drawing_id_at_scene_pos(QPointF scene_pos) const override;
  void _mark_chart_interaction_active() override;
  void _clear_chart_interaction_if_idle() override;

  // ---- what the event router calls: shortcuts, selection, moves, drafts,
  // ruler and window transitions ----
  void _request_undo_shortcut() override;
  void _request_redo_shortcut() override;
  void _schedule_selection_refresh_flush() override {}
  void _sync_shape_from_item(const QString& shape_id, bool refresh_overlays = false) override;
  // ---- drafts (chart_drawing_tools_drafts.cpp): true when the call acted ----
  bool _begin_draft(const QString& kind, QPointF scene_pos) override;
  bool _update_draft(QPointF scene_pos) override;
  bool _commit_draft() override;
  bool _append_path_draft_point(QPointF scene_pos) override;
  bool _finish_path_draft() override;
  void _clear_draft_preview();
  void _set_draft_mouse_lock(bool active);
  bool _start_transient_ruler_preview(QPointF scene_pos, const QString& source) override;
  bool _update_transient_ruler_preview(QPointF scene_pos) override;
  void _finish_transient_ruler_preview(bool restore_cursor = true) override;
  // ---- scene items ----
  // Takes an item out of the plot and the scene, detaches it from its parent,
  // hides it and destroys it with deleteLater(). Safe inside the item's own
  // signal: the emitter finishes its handler on a live object.
  void _remove_plot_item(QGraphicsItem* item) override;

  // ---- magnet (chart_drawing_tools_magnet.cpp) ----
  // (time, price): the unclamped bar time at x always; the price pulled to
  // the nearest candle's open, high, low or close when the magnet reaches it.
  std::pair<qint64, double> _magnet_snap_point(const QString& tool, double x, double y,
                                               bool allow_magnet = true) const override;
  // The candle nearest a time and its horizontal distance in pixels
  // (infinity when it cannot be told).
  std::pair<std::optional<Candle>, double> _nearest_candle_for_snap(double time_value) const;
  // (x, y, time) of the hover position, magnet applied unless Magic is armed.
  std::tuple<double, double, qint64> _magnet_hover_values(double x_value, double y_value) const override;
  double _active_magnet_threshold_px() const;
  QString _magnet_mode_label() const;
  void _set_magnet_state(bool enabled, const std::optional<QString>& mode = std::nullopt);
  QMenu* _ensure_magnet_action_menu();
  void _refresh_magnet_action_menu_labels();
  void _sync_magnet_menu_actions();

  // ---- shape model over the view's context (chart_drawing_tools_shapes.cpp) ----
  DrawingContext _drawing_context() const;
  QString _generate_shape_id() const override;
  Json _normalize_shape(const Json& shape) const;
  ShapePoints _shape_points(const Json& shape) const;
  QList<QPointF> _shape_points_list(const Json& shape) const;
  std::tuple<double, double, double, double> _shape_plot_points(const Json& shape) const;
  QList<QPointF> _shape_plot_points_list(const Json& shape) const;
  bool _drawings_time_index_ready() const;
  Json& _enforce_ray_geometry(Json& shape) const override;
  std::pair<qint64, double> _snap_segment_to_45(const QString& kind, qint64 t1, double p1, qint64 t2,
                                                double p2) const;
  // Through InputStateProvider, so tests can hold buttons and keys.
  static Qt::KeyboardModifiers _keyboard_modifiers();
  static Qt::MouseButtons _current_mouse_buttons();
  QString _default_tool_stroke_color() const;
  Json _default_shape_style(const QString& kind) const override;
  std::optional<QPen> _shape_pen(const Json& shape, bool selected) const;
  QPen _make_freehand_pen(const Json& shape, bool selected) const;
  QPen _make_freehand_selection_pen(const Json& shape) const;
  static QColor _style_color(const Json& style, const QStringList& keys, const QString& fallback);
  static std::optional<QString> _shape_label_text(const Json& shape);
  std::pair<double, double> _freehand_sample_thresholds() const;

  // ---- drawings state (chart_drawing_tools_state.cpp) ----
  // Accepting never emits; `silent` is accepted and ignored.
  void set_drawings_state(const Json& state, bool silent = false);
  void set_drawings_state(const QString& state_json, bool silent = false);
  // {"v", "engine": "native", "shapes"} with normalised object shapes;
  // nullopt when `v` is no whole number (the payload is refused).
  std::optional<Json> _decode_drawings_payload(const Json& state) const;
  // Compact JSON of the payload; the literal empty payload when it cannot
  // be written (the page shim's answer).
  QString export_drawings_state() const override;
  void _emit_drawings_state();
  // Compact JSON of a payload; nullopt when it cannot be written.
  virtual std::optional<QString> _write_drawings_payload(const Json& payload) const;
  void clear_all_drawings();
  void _append_shape(const Json& shape, bool select = true) override;
  void _on_drawing_changed(const QString& shape_id) override;
  void _schedule_deferred_drawings_refresh(bool emit_state = false);
  void _schedule_deferred_drawings_emit();
  void _flush_deferred_drawings_refresh();
  void _flush_deferred_drawings_emit();
  // Ends a drawing move: clears the moving id, runs a render that waited for
  // it and posts a refresh that waited for it.
  void _end_drawing_move();
  Json* _shape_by_id(const QString& shape_id) override;
  const Json* _shape_by_id(const QString& shape_id) const override;
  void _set_drawing_item_reader(std::unique_ptr<DrawingItemReader> reader);
  DrawingItemReader& _drawing_item_reader() const { return *_item_reader; }

  // ---- undo, redo, lock and delete (chart_drawing_tools_history.cpp) ----
  Json _make_drawings_history_entry() const;
  void _record_drawings_action(const QString& op, const std::optional<Json>& before_entry,
                               const std::optional<Json>& after_entry, const QString& meta = QString());
  bool _undo_drawings_history();
  bool _redo_drawings_history();
  bool _apply_drawings_history_entry(const Json& entry);
  bool _values_equivalent(const Json& left, const Json& right) const;
  static std::string _drawings_payload_compare_key(const Json& payload);
  void _toggle_selected_shape_lock();
  void _delete_selected_shape();

  // ---- Ctrl-drag duplicate session, as far as commits and deletes use it ----
  std::optional<Json> _ctrl_drag_duplicate_session(const std::optional<QString>& shape_id = std::nullopt) const;
  QString _ctrl_drag_duplicate_effective_shape_id(const QString& shape_id) const;
  void _cancel_ctrl_drag_duplicate_session();
  // Turns the session's clone into a recorded drawing; true when one was made.
  virtual bool _finalize_ctrl_drag_duplicate(const QString& shape_id);

  // ---- Fibonacci and risk/reward level bands (chart_drawing_tools_levels*.cpp) ----
  struct FibLevelSpec {
    double value = 0.0;
    bool visible = true;
    QString color;
  };
  struct RrTpLevelSpec {
    double value = 0.0;
    bool visible = true;
  };
  struct RrLevelDescriptor {
    QString label;
    double price = 0.0;
    QString line_color;  // "#rrggbb"
    QString text_color;
  };
  QList<FibLevelSpec> _default_fib_level_specs(const std::optional<QString>& color = std::nullopt) const;
  static QList<RrTpLevelSpec> _default_rr_tp_level_specs();
  QList<FibLevelSpec> _fib_level_specs(const Json& shape) const;
  QList<RrTpLevelSpec> _rr_tp_level_specs(const Json& shape) const;
  // Empty when the risk is zero.
  QList<RrLevelDescriptor> _rr_level_descriptors(const Json& shape) const;
  std::pair<double, double> _rr_plot_x_bounds(const Json& shape) const;
  QRectF _level_band_plot_clip() const;
  // (left x, y, right x) of a level line inside the clip, none when it is out.
  std::optional<std::tuple<double, double, double>> _clamp_level_band_scene_line(
      const std::optional<QPointF>& start, const std::optional<QPointF>& end,
      const std::optional<QRectF>& clip = std::nullopt) const;
  // (left x, centre y) of a label kept inside the clip, none when it cannot be placed.
  std::optional<QPointF> _clamp_level_band_label(const QString& text, double x, double y, double font_size,
                                                 const std::optional<QRectF>& clip = std::nullopt) const;
  // The band is added to the scene itself (scene pixels); drafts call these too.
  virtual QList<QGraphicsItem*> _build_fib_overlay_items(const Json& shape, bool selected);
  virtual QList<QGraphicsItem*> _build_rr_overlay_items(const Json& shape, bool selected);
  void _sync_fib_overlay_item(LevelBandOverlayItem* band, const Json& shape, bool selected);
  void _sync_rr_overlay_item(LevelBandOverlayItem* band, const Json& shape, bool selected);
  // True when the render info holds a band after its root and it was re-laid out.
  bool _preview_fib_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);
  bool _preview_rr_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);

  // ---- measuring ruler preview (chart_drawing_tools_ruler*.cpp) ----
  // Source "cursor" or "magic"; `color` replaces the ruler's stroke colour.
  bool _start_transient_ruler_preview(QPointF scene_pos, const QString& source, const std::optional<QString>& color);
  void _render_transient_ruler_preview();
  void _clear_transient_ruler_preview_items();

  // ---- rendered drawings (chart_drawing_tools_render.cpp) ----
  // Items per kind, their wiring, the read-back of a dragged item, overlay
  // refreshes and the purge of stray drawing items.
  void _clear_rendered_drawings();
  std::optional<DrawingRenderInfo> _create_drawing_item(const Json& shape, bool selected);
  void _connect_line_item(const QString& shape_id, InteractiveLineItem* item);
  void _connect_roi_item(const QString& shape_id, canvas::RoiItem* item);
  void _connect_text_item(const QString& shape_id, InteractiveTextItem* item);
  void _connect_stroke_item(FreehandStrokeItem* item);
  void _on_line_item_pressed(const QString& shape_id);
  void _on_line_item_released(const QString& shape_id, bool moved);
  void _on_drawing_position_changed(const QString& shape_id);
  void _refresh_shape_overlay_items(const QString& shape_id, const Json* shape = nullptr);
  void _queue_drawings_geometry_sync_after_render();
  void _flush_drawings_geometry_sync_after_render();
  QList<QGraphicsItem*> _iter_live_scene_item_roots() const;
  bool _is_scene_drawing_candidate(const QGraphicsItem* item) const;
  // An automatic risk/reward box, as chart trading tells it.
  bool _is_auto_rr_shape(const Json& shape) const;
  QGraphicsItem* _orphan_scene_drawing_root(QGraphicsItem* item, const QSet<const QGraphicsItem*>& kept) const;
  void _purge_untracked_scene_drawing_items();
  // The overlays of a drawing, their in-place preview, the box / circle
  // in-place overlay sync, live changes, moves and double clicks.
  virtual QList<QGraphicsItem*> _build_drawing_overlay_items(const QString& kind, const Json& shape, bool selected,
                                                             QGraphicsItem* root);
  // The extras of the drawing brought up to date in place; false sends the
  // caller to a rebuild (chart_drawing_tools_areas.cpp).
  virtual bool _preview_shape_overlay_items(const QString& shape_id, const Json& shape, bool selected);
  virtual void _sync_area_overlay_items_in_place(DrawingRenderInfo& info, const Json& shape, bool selected);
  // The live shape of a Ctrl-drag duplicate read from its item (none yet).
  virtual std::optional<Json> _ctrl_drag_duplicate_live_shape(const QString& shape_id) const;
  // Box and circle rectangles (left, bottom, width, height) and their drag bounds.
  QRectF _box_display_plot_rect(const Json& shape) const;
  QRectF _circle_display_plot_rect(const Json& shape) const;
  QRectF _box_view_bounds_rect() const;
  void _apply_box_item_bounds(QGraphicsItem* item) const;
  QPen _fib_guide_pen(const Json& shape, bool selected) const;
  QPen _rr_guide_pen(const Json& shape, bool selected) const;

  // ---- item state, handles and arrow heads (chart_drawing_tools_item_state.cpp) ----
  void _apply_drawing_item_state(const QString& shape_id, const Json& shape, DrawingRenderInfo& info);
  double _rem_like_px(double multiplier = 1.0, double minimum = 0.0,
                      std::optional<double> maximum = std::nullopt) const;
  // The view font's line height and the screen's logical dpi (none when unknown).
  virtual std::optional<double> _view_font_line_height() const;
  virtual std::optional<double> _view_logical_dpi() const;
  void _configure_box_handles(canvas::RoiItem* roi);
  void _configure_circle_handles(canvas::RoiItem* roi);
  void _style_roi_handle(canvas::RoiHandle* handle);
  void _style_roi_handles(QGraphicsItem* item);
  static void _set_roi_handles_visible(QGraphicsItem* item, bool visible);
  static void _set_item_movable(QGraphicsItem* item, bool movable);
  void _set_item_shadow(QGraphicsItem* item, bool active);
  std::pair<QList<double>, QList<double>> _arrow_head_polygon(double x1, double y1, double x2, double y2,
                                                              std::optional<double> pen_width = 2.0) const;
  static QPen _arrow_head_pen(const QColor& color, double pen_width = 2.0);
  static canvas::PolygonItem* _build_arrow_head_item(const QColor& color, double pen_width = 2.0);
  static void _set_arrow_head_item_points(QGraphicsItem* head, const QList<double>& xs, const QList<double>& ys);
  static std::optional<std::tuple<double, double, double, double>> _roi_segment_plot_points(
      const canvas::RoiItem* roi);
  QGraphicsItem* _create_arrow_child(canvas::RoiItem* roi, const QColor& color, double pen_width = 2.0);
  void _update_arrow_child(canvas::RoiItem* roi, QGraphicsItem* head, const QColor& color, double pen_width = 2.0);
  static double _style_opacity(const Json* style);
  static double _shape_render_opacity(const Json* shape);
  bool _apply_box_item_in_place(const QString& shape_id, const Json& shape, DrawingRenderInfo& info);
  bool _apply_circle_item_in_place(const QString& shape_id, const Json& shape, DrawingRenderInfo& info);

  // ---- scene geometry and hits (chart_drawing_tools_hits.cpp) ----
  QRectF _drawing_scene_rect(const QString& shape_id) const;
  QRectF _level_band_scene_rect(double left_x, double right_x, const QList<double>& prices, double right_label_pad,
                                double vertical_pad) const;
  QRectF _fib_scene_rect(const Json& shape) const;
  QRectF _rr_scene_rect(const Json& shape) const;
  std::optional<QPointF> _drawing_focus_anchor_scene_pos(const QString& shape_id, const Json& shape) const;
  static double _drawing_hit_margin_px() { return 2.0; }
  static double _scene_distance_to_segment(QPointF p, QPointF a, QPointF b, bool ray = false);
  std::optional<QString> _drawing_id_by_proximity(QPointF scene_pos) const;


  // ---- selection, focus and live changes (chart_drawing_tools_selection.cpp) ----
  bool _focus_drawing_for_direct_interaction(const QString& shape_id) override;
  virtual void _on_drawing_clicked(const QString& shape_id);
  void _on_drawing_single_clicked(const QString& shape_id) override;
  void _on_drawing_double_clicked(const QString& shape_id) override;
  virtual void _queue_drawing_double_click_focus(const QString& shape_id);
  void _clear_selected_drawing(bool render = true) override;
  QString _drawing_focus_panel_signature(const QString& shape_id, const Json& shape, const Json& capabilities,
                                         const Json& templates, int selected_template_id) const;
  // What the style bar offers for a drawing and the templates of its kind
  // (empty until quick properties and templates are built).
  virtual Json _drawing_focus_capabilities(const Json& shape) const;
  virtual Json _drawing_focus_templates(const Json& shape) const;
  virtual void _on_drawing_live_changed(const QString& shape_id);
  // The user's style-bar offset saved for a drawing (shared by pens and markers).
  std::optional<QPoint> _saved_drawing_panel_offset(const QString& shape_id) const;
  bool has_active_chart_interaction() const override;
  bool has_blocking_chart_interaction() const override;
  void _reset_transient_drawing_state_for_window_transition() override;
  void _restore_after_window_transition() override;

  // ---- moving drawings (chart_drawing_tools_move.cpp) ----
  virtual void _begin_drawing_move(const QString& shape_id);
  void _finalize_active_drawing_move(const QString& shape_id) override;
  bool _should_begin_fib_rr_footprint_drag(const QString& shape_id, QPointF scene_pos) const override;
  bool _begin_fib_rr_footprint_drag(const QString& shape_id, QPointF scene_pos) override;
  bool _active_fib_rr_footprint_drag() const override;
  bool _update_fib_rr_footprint_drag(QPointF scene_pos) override;
  // True when a body drag was running.
  bool _finish_fib_rr_footprint_drag(bool cancelled = false) override;
  bool _fib_rr_hits_edit_handle(const QString& shape_id, QPointF scene_pos) const;
  // Kind and geometry with integer times and prices to 10 decimals; empty
  // for a value that is no shape.
  Json _shape_geometry_signature(const Json* shape) const;
  bool _active_trend_shift_edit_session(const std::optional<QString>& shape_id = std::nullopt) const override;
  double _view_point_scene_distance(double x1, double y1, double x2, double y2) const;
  bool _finish_trend_shift_edit_session(bool cancelled = false) override;
  QList<QGraphicsItem*> _iter_render_items_from_info(const DrawingRenderInfo* info) const;
  QList<QGraphicsItem*> _iter_drawing_render_items(const QString& shape_id) const;
  void _remove_render_items_from_info(const DrawingRenderInfo* info);
  void _set_drawing_items_visible(const QString& shape_id, bool visible);
  // Moves a drawing's existing items to a shape's geometry without their own
  // change notifications.
  void _apply_shape_geometry_to_item(const QString& shape_id, const Json* shape = nullptr,
                                     DrawingRenderInfo* info = nullptr);
  // Makes the copy of an armed duplicate (none until duplicates are built).
  virtual std::optional<QString> _ensure_ctrl_drag_duplicate_clone(const QString& shape_id);
  // True when a Shift edit of the trend's one end runs or was started.
  virtual bool _maybe_begin_trend_shift_edit_session(const QString& shape_id, double live_x1, double live_p1,
                                                     double live_x2, double live_p2);

  // ---- copy, paste and duplicate (chart_drawing_tools_clipboard.cpp) ----
  // A drawing's clipboard text is a few kilobytes; a larger one is refused
  // unparsed, with this message on the window's status bar (and the paste
  // reports true: the key is handled, nothing is added).
  static constexpr qsizetype MAX_DRAWING_CLIPBOARD_BYTES = qsizetype{1} << 20;
  static constexpr const char* DRAWING_PASTE_TOO_LARGE_MESSAGE =
      "Drawing paste refused: the clipboard text is over 1 MiB";
  bool _copy_selected_shape_to_clipboard() override;
  bool _paste_shape_from_clipboard() override;
  // On the status bar of the window around the chart, else as a tool tip.
  void _show_paste_status(const QString& message);
  // Neither a trade line nor an auto risk/reward box; locked ones copy.
  bool _is_copyable_shape(const Json& shape) const override;
  Json _clone_shape_with_offsets(const Json& shape, qint64 time_shift, double price_shift) const;
  // (one timeframe, max(8 min moves, 1 % of the visible range, 0.01)).
  std::pair<qint64, double> _drawing_copy_offsets() const;
  void _arm_ctrl_drag_duplicate(const QString& shape_id, QPointF scene_pos) override;
  void _sync_ctrl_drag_duplicate_preview() override;
  // The shape with the geometry its item shows now (none without an item).
  std::optional<Json> _extract_live_shape_from_item(const QString& shape_id, const Json* base = nullptr) const;
  static void _copy_shape_geometry_fields(Json& target, const Json& source);
  std::optional<DrawingRenderInfo> _create_ctrl_drag_source_preview(const Json& session);
  void _flush_drawing_duplicate_preview();

  // ---- annotation text, line overlays and area overlays ----
  // (chart_drawing_tools_text.cpp, chart_drawing_tools_line_overlays.cpp,
  // chart_drawing_tools_areas.cpp)
  static bool _text_contains_rtl_script(const QString& text);
  // The text as shown: a right-to-left mark in front of right-to-left text.
  static QString _display_text_for_render(const QString& text);
  bool _font_supports_text(const QFont& font, const QString& text) const;
  QString _resolved_annotation_font_family(const Json& style, const QString& text) const;
  QFont _annotation_font(const Json& style, const QString& text = QString(), bool selected = false) const;
  static std::pair<double, double> _text_anchor_for_style(const Json* style);
  double _segment_text_rotation_degrees(double x1, double y1, double x2, double y2) const;
  QPointF _segment_text_anchor_point(double x1, double y1, double x2, double y2, const QString& align) const;
  QPointF _scene_point_for_plot_xy(double x, double y) const;
  void _add_annotation_text_item(QList<QGraphicsItem*>& items, const QString& text, double x, double y, double ax,
                                 double ay, const Json& style, bool selected = false);
  void _update_annotation_text_item(QGraphicsItem* item, const QString& text, double x, double y, const Json& style,
                                    bool selected = false, std::optional<double> rotation = std::nullopt,
                                    bool cut_line = false);
  static void _apply_annotation_text_rotation(QGraphicsItem* item, std::optional<double> degrees);
  // Installed families and glyph coverage (the font database unless a test
  // installs its own).
  void _set_annotation_font_provider(std::shared_ptr<const AnnotationFontProvider> provider);
  const AnnotationFontProvider& _annotation_font_provider() const;

  QList<QGraphicsItem*> _build_hline_overlay_items(const Json& shape, bool selected);
  QList<QGraphicsItem*> _build_ray_overlay_items(const Json& shape, bool selected);
  QList<QGraphicsItem*> _build_vline_overlay_items(const Json& shape, bool selected);
  QList<QGraphicsItem*> _build_segment_text_overlay_items(const Json& shape, bool selected);
  QList<QGraphicsItem*> _build_ruler_overlay_items(const Json& shape, bool selected);
  QString _ruler_label_text(const Json& shape) const;
  bool _preview_hline_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);
  bool _preview_ray_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);
  bool _preview_vline_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);
  bool _preview_segment_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);
  bool _preview_ruler_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);

  // (left, bottom, width, height) inside the visible range.
  QRectF _constrain_box_plot_rect_to_view(double left, double bottom, double right, double top) const;
  void _constrain_box_shape_to_view(Json& shape) const;
  void _constrain_circle_shape_to_view(Json& shape) const;
  QBrush _shape_fill_brush(const Json& shape) const;
  // (x, y, anchor x, anchor y) of a zone label.
  std::tuple<double, double, double, double> _box_text_layout(const Json& shape) const;
  std::tuple<double, double, double, double> _circle_text_layout(const Json& shape) const;
  QList<QGraphicsItem*> _build_box_overlay_items(const Json& shape, bool selected, QGraphicsItem* root);
  QList<QGraphicsItem*> _build_circle_overlay_items(const Json& shape, bool selected, QGraphicsItem* root);
  bool _sync_box_overlay_items_in_place(DrawingRenderInfo& info, const Json& shape, bool selected);
  bool _sync_circle_overlay_items_in_place(DrawingRenderInfo& info, const Json& shape, bool selected);
  bool _preview_box_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);
  bool _preview_circle_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected);

 private:
  std::shared_ptr<const AnnotationFontProvider> _annotation_fonts;

 public:
  // ---- end of annotation text, line and area overlays ----

 protected:
  // Keeps template bindings and style-bar positions only for shapes still
  // present; drops the shared pen / marker position when none is left.
  void _prune_shape_side_state(bool drop_bindings);

  NativeChartView& _view;
  std::unique_ptr<DrawingItemReader> _item_reader;

 private:
  // ---- the proximity pass's plot geometry of the stored shapes, kept while
  // the payload and the time mapping stay as they were (chart_drawing_tools_hits.cpp) ----
  struct ProximityShapes;
  const ProximityShapes& _proximity_shapes() const;
  mutable std::shared_ptr<const ProximityShapes> _proximity_shapes_cache;
  // Whether a press moves each drawing asked about, for one payload generation.
  mutable std::optional<std::pair<quint64, QHash<QString, bool>>> _movable_by_id_cache;
  // ---- which drawing owns each rendered item, kept per generation of the
  // item table (chart_drawing_tools_hits.cpp) ----
 public:
  struct ItemOwners;

 private:
  const ItemOwners& _item_owners() const;
  mutable std::shared_ptr<const ItemOwners> _item_owners_cache;

  // ---- the overlay refresh's index of the payload (trimmed id -> the first
  // shape's position), kept per payload generation
  // (chart_drawing_tools_render.cpp) ----
  std::optional<std::pair<quint64, QHash<QString, qsizetype>>> _dynamic_overlay_index;
};

}  // namespace orvanta
