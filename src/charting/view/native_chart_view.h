#pragma once

// NativeChartView: the candlestick chart widget of one chart panel.
//
// Public surface (callers outside the chart):
//   chart_bridge()                 the outward signal hub (NativeChartBridge)
//   page()                         the script shim for older callers (PageShim)
//   set_context(symbol, tf)        symbol and timeframe of the chart
//   set_panel_id / set_chart_id    slot index and chart number of the panel
//   set_price_precision(p, move)   decimals and minimum move of the symbol
//   set_candles(bars)              replaces the series (bar mappings)
//   get_view_state_json()          the view state as compact JSON
//   set_theme / apply_chart_panel_settings / set_price_scale_visible /
//   set_time_zone                  appearance
//   apply_perf_config / set_perf_tuning /
//   set_view_state_persist_ms      navigation, magnet and rate tuning
//   plot_widget()                  the plot canvas (for grabbing, tests)
//   drawing_tools(), trading_tools()  the companions of the drawing and
//                                  chart-trading machinery (their own types,
//                                  for callers above the chart libraries)
//
// The companions are made by the chart factory (charting/native), which the
// view calls at the step of its construction where they come into being;
// the view itself reaches them only through ChartDrawingLayer and
// ChartTradingLayer.
//
// State: the view is its own ChartViewState (the one state record shared
// with the companions). Members with a leading underscore are the chart's
// internal operations: its scene items, axes and view box call them back on
// their owner, and the companions use them. Plot coordinates: x is a bar's
// position in _all_candles (bar i at x = i), y a price; scene coordinates are
// the plot canvas viewport's pixels.
//
// GUI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "charting/canvas/view_box.h"
#include "charting/view/chart_drawing_layer.h"
#include "charting/view/chart_time_zone.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/chart_view_state.h"
#include "charting/view/viewport_keeper.h"

class QFrame;
class QGraphicsPixmapItem;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QMouseEvent;
class QPaintEvent;
class QKeyEvent;
class QContextMenuEvent;
class QGraphicsSceneMouseEvent;
class QScrollArea;
class QTimer;
class QToolButton;

namespace orvanta {

namespace canvas {
class CurveItem;
class InfiniteLineItem;
class LinearRegionItem;
class PlotCanvas;
class RateLimitedRelay;
struct MouseClickEvent;
}  // namespace canvas

struct ChartPalette;
class CandleItem;
class ChartDrawingTools;
class ChartGridOverlayItem;
class ChartSessionsOverlayItem;
class ChartTradingTools;
class DrawingPropertiesPanel;
class GaplessTimeAxis;
class GuideLineItem;
class LastPriceOverlayItem;
class NativeChartBridge;
class NativeViewBox;
class PageShim;
class PriceAlertOverlayItem;
class PriceAxis;
class ReplayControls;
class TimeAxisOverlayItem;
class ToolThemeBridge;
class ToolsLookWatch;

class NativeChartView;

// A hidden child widget made the first time something reaches it: before
// that only its maker is held, so a theme switch has nothing to re-polish.
// Reaching it through -> or as a pointer makes it; made() never does.
template <class W>
class MadeWhenNeeded {
 public:
  void arm(std::function<void()> make) { _make = std::move(make); }
  void set(W* widget) {
    _widget = widget;
    _make = nullptr;
  }
  void reset() {
    _widget = nullptr;
    _make = nullptr;
  }
  W* made() const { return _widget; }
  // Made, or to be made when reached.
  bool exists() const { return _widget != nullptr || static_cast<bool>(_make); }
  W* get() const {
    if (!_widget && _make) {
      const std::function<void()> make = std::move(_make);
      _make = nullptr;
      make();
    }
    return _widget;
  }
  W* operator->() const { return get(); }
  operator W*() const { return get(); }

 private:
  mutable W* _widget = nullptr;
  mutable std::function<void()> _make;
};

// The two companions of a view, owned through their layers, and the same
// objects by their own types.
struct ChartCompanions {
  std::unique_ptr<ChartDrawingLayer> drawing;
  std::unique_ptr<ChartTradingLayer> trading;
  ChartDrawingTools* drawing_tools = nullptr;
  ChartTradingTools* trading_tools = nullptr;
};
using ChartCompanionMaker = ChartCompanions (*)(NativeChartView& view);

class NativeChartView : public QWidget, public ChartViewState {
  Q_OBJECT

 public:
  // make_companions builds the drawing and chart-trading companions; the
  // chart factory's make_chart_companions is the program's one.
  explicit NativeChartView(ChartCompanionMaker make_companions, QWidget* parent = nullptr);
  ~NativeChartView() override;

  // ---- accessors ----
  NativeChartBridge* chart_bridge() const { return _bridge; }
  PageShim* page() const { return _page.get(); }
  ChartDrawingTools* drawing_tools() const { return _drawing_tools_typed; }
  ChartTradingTools* trading_tools() const { return _trading_tools_typed; }
  ChartDrawingLayer* drawing_layer() const { return _drawing_layer.get(); }
  ChartTradingLayer* trading_layer() const { return _trading_layer.get(); }
  canvas::PlotCanvas* plot_widget() const { return _plot_widget; }
  NativeViewBox* view_box() const { return _view_box; }

  // ---- chart interaction, asked before the chart is disturbed ----
  // A mouse interaction or a deferred drawings refresh is under way.
  bool has_active_chart_interaction() const;
  // The mouse holds the chart (a drag, draft, move or edit runs).
  bool has_blocking_chart_interaction() const;
  ToolThemeBridge* tool_theme_bridge() const { return _tool_theme_bridge.get(); }
  QString native_chart_viewport_backend() const { return _native_chart_viewport_backend; }

  // ---- context and identity ----
  void set_context(const QString& symbol, const QString& tf);
  void set_panel_id(const QVariant& panel_id);
  void set_chart_id(const QVariant& chart_id);
  void set_title(const QString& title);

  // ---- candle model and gapless time index ----
  void set_price_precision(const QVariant& precision, const QVariant& min_move);
  double _quantize_price(double value) const;
  std::optional<std::pair<double, double>> _recent_reference_stats(const QList<Candle>* reference = nullptr) const;
  std::optional<Candle> _sanitize_candle(const Candle& candle, const QList<Candle>* reference = nullptr) const;
  // The statistics of _recent_reference_stats over the given recent candles,
  // and the cleaning against statistics already computed.
  std::pair<double, double> _reference_stats_of(std::span<const Candle> recent) const;
  std::optional<Candle> _sanitize_candle_with(const Candle& candle,
                                              const std::optional<std::pair<double, double>>& stats) const;
  QList<Candle> _sanitize_candle_list(const QList<Candle>& candles) const;
  QList<Candle> _parse_candles(const Json& payloads);
  QList<Candle> _coalesce_candles(const QList<Candle>& candles) const;
  int _infer_candle_spacing(const QList<Candle>& candles) const;
  void _rebuild_gapless_time_index();
  // The steps of a rebuild after the times themselves: context key, x limits,
  // history overlays (for an index already brought up to date in place).
  void _after_time_index_changed();
  void _apply_x_zoom_limits();
  double _plot_x_for_time(double time_value, bool clamp = true) const;
  double _time_value_for_plot_x(double x, bool clamp = true) const;
  qint64 _time_for_plot_x(double x, bool clamp = true) const;
  qint64 _visible_time_span_seconds() const;

  // ---- candle updates ----
  void set_candles(const Json& bars);
  void update_candle(const Json& bar);
  void update_candles_batch(const Json& bars);
  void update_candles_live_tail(const Json& bars, const QString& update_mode = QStringLiteral("live_tail"));
  void prepend_candles(const Json& bars, const QString& req_id = QString(), bool has_more = true);
  void lazy_load_error(const QString& req_id = QString());
  void suspend_lazy_history_temporarily(int duration_ms = 700);
  void _resume_lazy_history_after_transition();
  void _maybe_request_lazy_history();
  int _lazy_history_request_count() const;
  void _ensure_live_price_visible();
  void _ensure_live_tail_y_visible();
  // Repaints the plot of bars first..last (positions in _all_candles) between
  // the prices low and high.
  void _repaint_bar_columns(qsizetype first, qsizetype last, double low, double high);
  bool _insert_candle(const Json& payload);
  // The steps after single or batched updates; newest_extent is the top and
  // bottom of the batch's bars that were the newest when they came.
  void _after_candle_updates(const std::optional<std::pair<double, double>>& newest_extent);
  void _after_candles_changed_overlays();

  // ---- rendering ----
  void _render_current_data(bool reset_view = false, bool keep_view = false);
  std::pair<int, int> _render_window_for_view(std::optional<double> x_left = std::nullopt,
                                              std::optional<double> x_right = std::nullopt) const;
  // first_changed: the bars before it are as the last refresh drew them (a
  // live tick), so only the rest is recorded again.
  void _refresh_candle_render_window(bool force = false, std::optional<qsizetype> first_changed = std::nullopt);

  // ---- viewport and view state ----
  std::optional<canvas::ViewRange> _view_range() const;
  void _on_range_changed();
  // Steps of a handled range change after the price fit, in their order;
  // each names the overlay it refreshes.
  struct RangeChangedStep {
    const char* name;
    void (*run)(NativeChartView&);
  };
  static const QList<RangeChangedStep>& _range_changed_steps();
  bool _clamp_x_range_to_limits();
  bool _price_range_is_user_owned() const;
  void _maybe_autofit_visible_y(bool force = false);
  QList<Candle> _visible_candles_for_range(double left, double right) const;
  bool _apply_view_box_pan_drag(double delta_x_px, double delta_y_px);
  double _plot_pixel_width() const;
  double _plot_pixel_height() const;
  void _reset_auto_fit_tracking();
  void _set_view_window(double left, double right, const QList<Candle>* candles = nullptr);
  void _reset_price_scale_gesture();
  void _reset_view_to_bars(const QList<Candle>& bars, double left_pad, double right_pad, std::optional<int> end_span);
  void reset_view_to_last_zoom(int zoom = 8);
  void reset_view_to_chart_end(int visible_bars = 200, int right_margin_bars = 15);
  void reset_view_to_chart_start(int visible_bars = 200, int right_margin_bars = 15);
  void reset_view_to_first_zoom120();
  void set_viewport_contract(const QVariant& default_visible_bars, const QVariant& right_margin_bars);
  QString get_view_state_json() const;
  void set_pending_view_state(const std::optional<QString>& state);
  void _apply_pending_view_state();
  void _queue_view_state_emit();
  void _emit_view_state_now();

  // ---- time axis, grid and time display ----
  ZoneResolution _resolve_display_time_zone(const QString& zone_id) const;
  std::optional<QDateTime> _display_datetime(double ts) const;
  QString _format_time_axis_value(double ts, qint64 span_seconds, bool show_day_boundary = false) const;
  QString _format_crosshair_time_value(double ts) const;
  static double _nice_grid_step(double span, double target_lines);
  QList<double> _grid_vertical_scene_positions() const;
  QList<double> _grid_horizontal_scene_positions() const;
  void _update_right_axis_width();

  // ---- crosshair and hover ----
  void _record_hover_state(double x, double y, qint64 time, std::optional<QPointF> scene_pos);
  void _apply_hidden_hover_state(double x, double y, qint64 time, std::optional<QPointF> scene_pos);
  void _apply_local_hover_guides(double x, double y, qint64 time, bool emit_bridge);
  void _hide_local_crosshair();
  void _show_cursor_immediately();
  void _refresh_pointer_hover_state(std::optional<QPointF> scene_pos = std::nullopt);
  std::optional<QPointF> _current_raw_scene_cursor_pos() const;
  std::optional<QPointF> _current_scene_cursor_pos() const;
  void set_external_crosshair(const QString& symbol, const QString& tf, qint64 t, double price, bool visible);
  void _sync_runtime_line_geometry();
  void _update_crosshair_badges(std::optional<qint64> time = std::nullopt, std::optional<double> price = std::nullopt,
                                std::optional<double> plot_x = std::nullopt);
  void _hide_crosshair_badges();
  QRect _scene_rect_to_panel_local_rect(const QRectF& rect) const;
  // The pointer left the chart (a Leave on the view, its canvas or the
  // viewport): the crosshair goes as on a move outside the plot, and moves
  // still waiting in the mouse relay are dropped until the pointer is back.
  void _on_pointer_left_chart();
  void _on_pointer_entered_chart();
  bool _pointer_left_chart = false;

  // ---- input: router hooks, price scale, zoom and quick input ----
  void _focus_chart_surface();
  bool _is_in_price_scale_area(QPointF scene_pos) const;
  void _update_price_scale_cursor(QPointF scene_pos);
  void _apply_price_scale_drag(QPointF scene_pos);
  bool _begin_price_scale_drag(QPointF scene_pos);
  void _end_price_scale_drag(QPointF scene_pos);
  void _apply_keyboard_zoom(bool zoom_in);
  bool _start_zoom_box(QPoint origin);
  void _update_zoom_box(QPoint pos);
  void _cancel_zoom_box();
  void _finish_zoom_box(QPoint pos);
  void _show_tf_quick_input(const QString& initial = QString());
  void _hide_tf_quick_input(bool restore_focus = true);
  void _apply_tf_quick_input();
  void _position_tf_quick_panel();
  qint64 _snap_time(double x, bool clamp = true) const { return _time_for_plot_x(x, clamp); }
  void _on_mouse_moved(QPointF scene_pos);
  void _on_mouse_clicked(const canvas::MouseClickEvent& event);

  // ---- chart trading layer: trade positions payload ----
  // The position lines handed over by the trade line manager (compact JSON
  // text); an unchanged payload draws and emits nothing.
  void set_trade_positions_state(const QString& payload_json, bool emit_change = false);
  QString export_trade_positions_state() const;

  // ---- last price line ----
  // The countdown text under the last price (trimmed; empty clears it).
  void set_last_price_countdown_text(const QString& text);
  QString last_price_countdown_display_text() const;

  // ---- price alert lines ----
  // Entries are maps with a whole-number "id" >= 1 and a "price" > 0.
  void set_price_alerts(const Json& alerts);
  void flash_price_alert(int alert_id);
  void _refresh_price_alert_items();
  PriceAlertOverlayItem* _price_alert_item_from_scene_item(QGraphicsItem* item) const;
  bool _scene_hits_price_alert(QPointF scene_pos) const;
  // On an alert line's edit or close button: a click there is the alert's,
  // even on the row of a trade entry line.
  bool _scene_hits_price_alert_button(QPointF scene_pos) const;
  bool _is_in_price_alert_trigger_area(QPointF scene_pos) const;
  bool _request_add_price_alert_at_scene_pos(std::optional<QPointF> scene_pos);
  // Scene rectangles of the visible trade action overlays (label, buttons,
  // open menu), which alert lines keep their pill and buttons off.
  QList<QRectF> _trade_overlay_scene_rects() const;
  virtual void _arm_context_menu_guard(int duration_ms = 240);
  // Monotonic milliseconds, so a wall clock set back cannot stretch the
  // guard; tests may swap the clock.
  qint64 _current_context_menu_time_ms() const;
  std::function<qint64()> _context_menu_clock;

  // ---- sessions overlay ----
  void set_sessions_config(const Json& cfg);
  void _rebuild_session_overlay_payload();
  void _reset_session_overlay_cache(bool clear_source = true);
  bool _session_overlay_visible() const;
  std::shared_ptr<const SessionOverlayPayload> _session_overlay_payload() const {
    return _session_overlay_payload_cache;
  }
  static std::optional<int> _parse_session_time_minutes(const QString& value);
  static bool _session_in_window(int minute, std::optional<int> start, std::optional<int> end);
  std::optional<double> _scene_x_for_time(double time) const;
  int _session_overlay_source_builds = 0;  // test support: groupings of candles so far

  // ---- chart replay ----
  void enter_chart_replay_select_mode();
  void start_chart_replay_at_time(qint64 replay_time, ReplayStartOptions options = {});
  void sync_chart_replay_to_time(qint64 replay_time, bool closed_only = false);
  void stop_chart_replay(ReplayStopOptions options = {});
  void set_replay_controls_default_position(std::optional<int> left, std::optional<int> top);
  void start_chart_replay_at_index(int index, ReplayStartOptions options = {});
  void toggle_chart_replay();
  void start_chart_replay_from_current_position(bool show_controls = true, bool emit_event = true);
  bool _replay_step_forward();
  void _replay_step_back();
  void _toggle_replay_play();
  void _set_replay_speed(int speed);
  void _arm_replay_timer();
  void _on_replay_timer();
  void _update_replay_ui(bool show_controls);
  void _position_replay_controls();
  void _update_replay_mask();
  void _set_replay_selection_axis_overlay(std::optional<double> time_value, bool visible);
  int _resolve_replay_target_index(std::optional<QPointF> scene_pos = std::nullopt,
                                   std::optional<double> x_value = std::nullopt) const;
  qint64 _resolve_replay_target_time(std::optional<QPointF> scene_pos = std::nullopt) const;
  int _index_for_plot_x(double x) const;
  void _restore_replay_view_after_cut(int index, const std::optional<canvas::ViewRange>& prev_view);
  // Index of the last bar at or before the time, at least 0.
  int _replay_index_for_time(qint64 replay_time) const;
  void _emit_replay_event(const QString& event, qint64 time);
  // The toolbar's signals and the timer to the operations above.
  void _connect_replay_controls();

  // ---- geometry services (owner interface) ----
  QRectF _plot_scene_rect() const;
  QRectF _plot_data_scene_rect() const;
  QRectF _right_axis_scene_rect() const;
  QRectF _bottom_axis_scene_rect() const;
  std::optional<double> _scene_y_for_price(double price) const;
  std::optional<double> _price_for_scene_y(double scene_y) const;
  // Trailing zeros are kept unless trim_trailing_zeros is set.
  QString _format_price_value(double price, bool trim_trailing_zeros = false) const;
  QString _format_price_axis_value(double price) const;
  QString _format_price_alert_value(double price) const;

  // ---- coordinates ----
  std::optional<QPointF> _scene_to_point(std::optional<QPointF> scene_pos) const;
  std::optional<QPointF> _scene_pos_for_plot_point(double x, double y) const;
  std::optional<QPointF> _scene_pos_for_viewbox_event(const canvas::DragEvent* event) const;
  std::optional<QPointF> _viewport_event_scene_pos(const QMouseEvent* event) const;
  std::optional<QPoint> _panel_local_pos_for_scene_point(std::optional<QPointF> scene_pos) const;

  // ---- owner interface of the drawing and trading machinery ----
  bool _scene_hits_movable_drawing(QPointF scene_pos) const;
  bool _scene_hits_movable_trade_position(QPointF scene_pos) const;
  void _mark_chart_interaction_active();
  void _clear_chart_interaction_if_idle();

  // ---- appearance, settings and tuning ----
  void set_theme(const QString& theme);
  void apply_chart_panel_settings(const Json& settings);
  void set_price_scale_visible(bool visible);
  void set_time_zone(const QString& tz);
  // Keys panSpeedX, panSpeedY, wheelZoomSpeed, magnetMode, magnetSoftPx and
  // magnetHardPx; a missing key or one that is no number keeps the field.
  void apply_perf_config(const Json& cfg);
  // Whole numbers: ints, integral texts and reals cut toward zero.
  void set_view_state_persist_ms(const QVariant& ms);
  void set_perf_tuning(const QVariant& update_flush_ms = 500, const QVariant& crosshair_sync_fps = 20);
  void _apply_zoom_box_style();
  void _apply_tf_quick_style();
  // Vertical panning on or off; the view box pans y only while it is on.
  void _set_vertical_pan_enabled(bool enabled);
  Json _chart_panel_value(const char* key, const Json& fallback) const;
  QString _chart_background_color() const;
  QString _chart_price_text_color() const;
  QString _chart_up_color() const;
  QString _chart_down_color() const;
  QString _chart_last_price_text_color() const;
  QString _chart_grid_color() const;
  bool _chart_grid_visible() const;
  double _chart_grid_line_width() const;
  QPen _chart_grid_pen() const;
  QString _chart_type_value() const;
  void _apply_chart_panel_visual_settings();
  void _apply_crosshair_badge_style();
  // Swaps the rate-limited relay of scene mouse moves for one at `rate`
  // calls per second; false (old relay kept) when the new one cannot be made.
  bool _rebuild_mouse_proxy(int rate);
  const ChartPalette& palette() const;

  // ---- scene items and child widgets ----
  GaplessTimeAxis* _bottom_axis = nullptr;
  PriceAxis* _right_axis = nullptr;
  NativeViewBox* _view_box = nullptr;
  canvas::PlotCanvas* _plot_widget = nullptr;
  // Small parts of the viewport painted alone, put back while nothing touched them.
  ViewportKeeper _viewport_keeper;
  void _paint_viewport(QPaintEvent* event);
  CandleItem* _candle_item = nullptr;
  canvas::CurveItem* _line_item = nullptr;
  ChartGridOverlayItem* _grid_overlay = nullptr;
  ChartSessionsOverlayItem* _sessions_overlay = nullptr;
  GuideLineItem* _crosshair_v = nullptr;
  GuideLineItem* _crosshair_h = nullptr;
  GuideLineItem* _external_crosshair_v = nullptr;
  GuideLineItem* _external_crosshair_h = nullptr;
  MadeWhenNeeded<QLabel> _crosshair_time_badge;
  MadeWhenNeeded<QLabel> _crosshair_price_badge;
  void _make_crosshair_badges();
  canvas::LinearRegionItem* _replay_mask = nullptr;
  canvas::InfiniteLineItem* _selection_line = nullptr;
  TimeAxisOverlayItem* _replay_selection_axis_overlay = nullptr;
  GuideLineItem* _last_price_line = nullptr;
  LastPriceOverlayItem* _last_price_overlay = nullptr;
  canvas::CurveItem* _magic_trade_preview_line = nullptr;
  QGraphicsPixmapItem* _magic_trade_preview_icon_item = nullptr;
  canvas::InfiniteLineItem* _trade_bracket_preview_line = nullptr;
  MadeWhenNeeded<QFrame> _zoom_box_band;
  MadeWhenNeeded<QFrame> _tf_quick_panel;
  MadeWhenNeeded<QLabel> _tf_quick_hint;
  MadeWhenNeeded<QLineEdit> _tf_quick_input;
  void _make_zoom_box();
  void _make_tf_quick_panel();
  // The last sheets given to the parts above, for a part made later.
  QString _crosshair_badge_sheet;
  QString _zoom_box_sheet;
  std::optional<bool> _tf_quick_style_light;
  void _apply_tf_quick_style_to_parts(bool light);
  // The widget a quick input made later follows in the tab order, as the
  // one made with the view did.
  QPointer<QWidget> _tf_quick_tab_anchor;
  // A part made after the view's build: it keeps the place in the viewport
  // that one made with the view had.
  void _settle_made_part(QWidget* part);
  ReplayControls* _replay_controls = nullptr;
  QTimer* _replay_timer = nullptr;
  QTimer* _last_price_timer = nullptr;
  canvas::RateLimitedRelay* _mouse_proxy = nullptr;
  QFrame* _tools_panel = nullptr;
  // The application's theme as last seen at a style change. A switch
  // re-polishes the view before the tools panel, so the panel takes the
  // new look there and that one re-polish draws it; set_theme then only
  // re-polishes the panel if some widget under it missed that re-polish.
  QString _seen_app_theme;
  ToolsLookWatch* _tools_look_watch = nullptr;
  void _follow_application_theme();
  void _settle_tools_look();
  QScrollArea* _tools_scroll_area = nullptr;
  QFrame* _tools_content = nullptr;
  QHash<QString, QToolButton*> _tool_buttons;
  QHash<QString, QToolButton*> _tool_action_buttons;
  // The magnet button's Off / Soft / Hard menu, made once on the tools panel.
  QMenu* _magnet_action_menu = nullptr;
  QHash<QString, QAction*> _magnet_menu_actions;
  // Null until first needed: use _ensure_drawing_properties_panel() where
  // the panel must exist.
  DrawingPropertiesPanel* _drawing_properties_panel = nullptr;
  // Where the panel goes when it is made, and the viewport's widgets that
  // were there before it (it stacks above those, under the later ones).
  QPointer<QWidget> _drawing_properties_panel_viewport;
  std::vector<QPointer<QWidget>> _widgets_under_drawing_properties_panel;
  DrawingPropertiesPanel* _ensure_drawing_properties_panel();
  // Made the first time a locked drawing is selected.
  MadeWhenNeeded<QLabel> _drawing_lock_badge;
  void _make_drawing_lock_badge(QWidget* viewport);

  // ---- test support ----
  // Swaps a companion for a test's fake so that scene items can be driven
  // against it. A swapped-out drawing companion lives on until the view
  // goes, because the view's widgets were wired to its address.
  template <class Tools>
  void _install_test_companion(std::unique_ptr<Tools> tools) {
    if (!tools) return;
    if constexpr (std::is_base_of_v<ChartDrawingLayer, Tools>) {
      ChartDrawingTools* typed = tools.get();
      _install_test_drawing_layer(std::move(tools), typed);
    } else {
      ChartTradingTools* typed = tools.get();
      _install_test_trading_layer(std::move(tools), typed);
    }
  }
  void _install_test_drawing_layer(std::unique_ptr<ChartDrawingLayer> layer, ChartDrawingTools* typed);
  void _install_test_trading_layer(std::unique_ptr<ChartTradingLayer> layer, ChartTradingTools* typed);

 signals:
  void reload_requested();
  void trade_line_action_requested(qint64 ticket, const QString& symbol, const QString& action);
  void trade_positions_changed(const QString& symbol, const QString& trade_positions_json);
  void line_action_menu_requested(const QString& value);
  void pending_order_cancel_requested(const QString& client_tag, qint64 order_ticket, const QString& symbol);
  void pending_order_line_action_requested(const QString& client_tag, qint64 order_ticket, const QString& symbol,
                                           const QString& action);

 public:
  // The event router: true when the event was consumed.
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The stages of the event router.
  bool _route_quick_input_event(QEvent* event);
  bool _route_widget_key(QKeyEvent* event);
  bool _route_viewport_mouse(QMouseEvent* event);
  bool _route_freehand_viewport(QMouseEvent* event);
  bool _route_scene_press(QGraphicsSceneMouseEvent* event);
  bool _route_scene_move(QGraphicsSceneMouseEvent* event);
  bool _route_scene_release(QGraphicsSceneMouseEvent* event);
  bool _handle_context_menu(std::optional<QPointF> scene_pos);
  bool _add_one_click_drawing(const QString& mode, QPointF scene_pos);
  QString _active_kind() const;

 private:
  void _apply_native_chart_viewport_backend();
  void _build_tools_panel();
  void _update_last_price_line();

  NativeChartBridge* _bridge = nullptr;
  std::unique_ptr<PageShim> _page;
  std::unique_ptr<ToolThemeBridge> _tool_theme_bridge;
  std::unique_ptr<ChartDrawingLayer> _drawing_layer;
  std::unique_ptr<ChartTradingLayer> _trading_layer;
  ChartDrawingTools* _drawing_tools_typed = nullptr;
  ChartTradingTools* _trading_tools_typed = nullptr;
  std::vector<std::unique_ptr<ChartDrawingLayer>> _retired_drawing_layers;  // test support
  QString _native_chart_viewport_backend = QStringLiteral("raster");
  bool _candles_replacing = false;  // inside set_candles
};

}  // namespace orvanta
