#pragma once

// ChartViewState: the one state record of a chart view. The view, its
// drawing tools and its trading tools all work on these fields; each group
// names who owns it. Initial values are the ones a new chart starts with.

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include <QCursor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimeZone>

#include "charting/view/candle.h"
#include "charting/view/candle_cut.h"
#include "charting/view/candle_times.h"
#include "charting/view/drawing_item_table.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/replay_state.h"
#include "charting/view/session_overlay_payload.h"
#include "core/json_text.h"
#include "core/time_zones.h"

class QTimer;
class QGraphicsItem;
class QShortcut;

namespace orvanta {

namespace canvas {
class InfiniteLineItem;
}

struct RightAxisWidthSignature {
  QStringList samples;
  QString family;
  double point_size = 0.0;
  int weight = 0;
  double axis_width = 0.0;   // rounded to 3 decimals
  double text_offset = 0.0;  // rounded to 3 decimals
  bool operator==(const RightAxisWidthSignature&) const = default;
};

struct ChartViewState {
  // The shown candles, or all candles when none are shown.
  std::span<const Candle> _shown_or_all_candles() const {
    return _current_candles.isEmpty() ? std::span<const Candle>(_all_candles.constData(), _all_candles.size())
                                      : _current_candles.span();
  }

  // ---- context and identity ----
  QString _theme = QStringLiteral("dark");
  QString _ctx_symbol;
  QString _ctx_tf = QStringLiteral("M1");
  double _timeframe_seconds = 60.0;
  double _candle_width_seconds = 0.7;
  int _panel_id = 0;
  int _chart_id = 1;

  // ---- candle data and formatting ----
  int _price_precision = 2;
  double _price_min_move = 0.01;
  QList<Candle> _all_candles;
  CandleCut _current_candles{&_all_candles};  // a view of the head of _all_candles
  // The times of _all_candles, read from the bars themselves: a time's plot x
  // is its position here, found by binary search, at no memory of its own.
  CandleTimes _timestamps{&_all_candles};
  std::optional<std::pair<QString, QString>> _plot_time_index_context_key;
  double _plot_bar_step = 1.0;
  std::optional<std::pair<int, int>> _render_window;
  int _render_buffer_bars = 180;
  QString _chart_type = QStringLiteral("candlestick");

  // ---- viewport, view state and older history ----
  int _min_visible_candles = 24;
  int _max_visible_candles = 1500;
  int _default_visible_candles = 200;
  int _default_right_margin_bars = 20;
  int _future_pan_right_slack_bars = 1500;
  int _lazy_history_left_slack_bars = 120;
  int _lazy_history_trigger_bars = 80;
  std::optional<QString> _pending_view_state;
  int _view_state_persist_ms = 500;
  QTimer* _view_state_emit_timer = nullptr;
  bool _lazy_request_inflight = false;
  int _lazy_request_seq = 0;
  bool _lazy_history_exhausted = false;
  bool _lazy_history_suspended = false;
  QTimer* _lazy_history_resume_timer = nullptr;
  bool _auto_fit_reentry = false;
  bool _x_range_clamp_reentry = false;
  double _auto_fit_drag_threshold_px = 24.0;
  std::optional<double> _last_auto_fit_center_x;
  std::optional<double> _last_auto_fit_span_x;
  bool _manual_y_zoom_locked = false;

  // ---- navigation tuning ----
  double _pan_speed_x = 1.9;
  double _pan_speed_y = 1.35;
  double _wheel_zoom_speed = 1.0;
  int _update_flush_ms = 500;
  int _crosshair_sync_fps = 20;
  int _mouse_proxy_rate_limit = 60;

  // ---- price scale, zoom box and alerts ----
  int _price_scale_interaction_width = 56;
  int _price_alert_context_width = 112;
  bool _price_scale_drag_active = false;
  QPointF _price_scale_drag_origin;
  std::optional<std::pair<double, double>> _price_scale_drag_start_range;
  bool _price_scale_hover = false;
  bool _vertical_pan_unlocked = false;
  bool _zoom_box_active = false;
  QPoint _zoom_box_origin;
  QMap<int, QGraphicsItem*> _price_alert_items;
  qint64 _context_menu_guard_until_ms = 0;

  // ---- crosshair and hover ----
  bool _crosshair_visible = false;
  std::optional<QPointF> _last_scene_mouse_pos;
  std::optional<QPointF> _hover_scene_mouse_pos;
  qint64 _crosshair_time_value = 0;
  double _crosshair_price_value = 0.0;
  double _crosshair_plot_x = 0.0;

  // ---- appearance, time display, last price, sessions ----
  Json _chart_panel_settings = Json::object();
  QString _display_time_zone_id = QStringLiteral("system");
  std::optional<DisplayZone> _display_time_zone;
  std::optional<RightAxisWidthSignature> _right_axis_width_signature;
  // Advances of the right axis's sample texts in this font (and screen
  // resolution): every range change measures them, and a pan brings the
  // same texts back.
  QFont _right_axis_measured_font;
  double _right_axis_measured_dpi = 0.0;
  QHash<QString, double> _right_axis_text_widths;
  QString _last_price_countdown_external_text;
  Json _sessions_cfg = Json{{"enabled", false},
                            {"separators", {{"day", false}, {"week", false}, {"month", false}}},
                            {"times", Json::object()},
                            {"colors", Json::object()},
                            {"show_times", true}};
  SessionOverlaySource _session_overlay_source_cache;
  QString _session_overlay_source_key;
  QString _session_overlay_index_key;  // the projection key
  std::shared_ptr<const SessionOverlayPayload> _session_overlay_payload_cache =
      std::make_shared<const SessionOverlayPayload>();

  // ---- replay ----
  ReplayState _replay;
  std::optional<QPoint> _controls_default_position;
  int _replay_preview_index = -1;
  std::optional<qint64> _replay_preview_time;  // the bar time under the pointer while selecting

  // ---- drawing tools: tool mode and tools panel ----
  QString _tool_mode = QStringLiteral("pointer");
  QHash<QString, QIcon> _tool_icon_cache;
  std::optional<QRect> _tools_panel_anchor_rect;
  QList<QShortcut*> _chart_shortcuts;  // children of the view

  // ---- drawing tools: drawings ----
  // The payload is reached only through these two, so every write moves the
  // generation (what derived caches key on). Any mutable access counts as a
  // change; the reference must not be kept past the edit it was taken for.
  const Json& _drawings_payload() const { return _drawings_payload_value; }
  Json& _edit_drawings_payload() {
    ++_drawings_payload_generation_value;
    return _drawings_payload_value;
  }
  quint64 _drawings_payload_generation() const { return _drawings_payload_generation_value; }

 private:
  Json _drawings_payload_value = Json{{"v", 2}, {"engine", "native"}, {"shapes", Json::array()}};
  quint64 _drawings_payload_generation_value = 0;

 public:
  DrawingItemTable _drawing_items;
  std::optional<QString> _selected_drawing_id;
  std::optional<QString> _moving_drawing_id;
  std::optional<Json> _drawing_clipboard_shape;

  // ---- drawing tools: templates ----
  QHash<QString, int> _drawing_template_selection_by_shape_id;

  // ---- drawing tools: floating properties panel ----
  QPoint _drawing_properties_panel_anchor;
  std::optional<QPoint> _drawing_properties_panel_offset;
  std::optional<QString> _drawing_properties_panel_offset_shape_id;
  QHash<QString, QPoint> _drawing_properties_panel_offsets_by_shape_id;
  QHash<QString, QPoint> _drawing_properties_panel_offsets_by_family;
  std::optional<QString> _drawing_focus_panel_state_signature;
  QSize _drawing_focus_panel_size;

  // ---- drawing tools: edit sessions ----
  std::optional<Json> _ctrl_drag_duplicate_state;
  bool _ctrl_drag_duplicate_syncing = false;
  std::optional<Json> _fib_rr_footprint_drag_state;
  std::optional<Json> _trend_shift_edit_session;

  // ---- drawing tools: deferred work ----
  bool _drawings_refresh_pending = false;
  bool _drawings_emit_pending = false;
  bool _drawings_emit_only_pending = false;
  bool _drawings_render_deferred_while_moving = false;
  bool _drawings_render_pending_until_candles = false;
  bool _drawings_geometry_sync_pending = false;
  bool _drawing_interaction_active = false;

  // ---- drawing tools: drafts and ruler preview ----
  std::optional<Json> _draft_shape;
  QList<QGraphicsItem*> _draft_preview_items;
  bool _transient_ruler_active = false;
  QString _transient_ruler_source;
  std::optional<Json> _transient_ruler_shape;
  QList<QGraphicsItem*> _transient_ruler_items;

  // ---- drawing tools: undo and redo ----
  bool _drawings_muted = false;
  QList<Json> _drawings_history_undo;
  QList<Json> _drawings_history_redo;
  int _drawings_history_limit = 120;
  bool _drawings_history_applying = false;
  // Set by chart trading just before it hands over a payload whose trade
  // lines replace the view's own; cleared by the next accepted comparison.
  bool _replace_managed_trade_overlays_once = false;

  // ---- drawing tools: magnet ----
  bool _magnet_enabled = false;
  QString _magnet_mode = QStringLiteral("soft");
  double _magnet_snap_threshold_px = 14.0;
  double _magnet_hard_threshold_px = 30.0;

  // ---- chart trading: positions and orders ----
  Json _trade_positions_payload = Json{{"v", 1}, {"engine", "native-trade"}, {"shapes", Json::array()}};
  QHash<QString, QGraphicsItem*> _trade_position_items;
  // The action overlay of each rendered position line, by line id.
  QHash<QString, QGraphicsItem*> _trade_position_overlay_items;
  std::optional<QString> _moving_trade_position_id;
  bool _trade_positions_render_deferred_while_moving = false;
  QSet<QString> _managed_trade_open_menu_ids;
  QSet<QString> _managed_trade_action_active_ids;
  QHash<QString, QGraphicsItem*> _auto_rr_items;
  QList<QGraphicsItem*> _history_overlay_items;
  QList<Json> _history_overlay_payloads;

  // ---- chart trading: stop and target drag from an entry line ----
  bool _trade_bracket_drag_active = false;
  bool _trade_bracket_drag_started = false;
  std::optional<QString> _trade_bracket_drag_shape_id;
  QString _trade_bracket_drag_mode;
  QString _trade_bracket_drag_side;
  QString _trade_bracket_drag_symbol;
  QString _trade_bracket_drag_uid;
  QString _trade_bracket_drag_account_key;
  qint64 _trade_bracket_drag_ticket = 0;
  std::optional<double> _trade_bracket_drag_volume;
  double _trade_bracket_entry_price = 0.0;
  double _trade_bracket_price = 0.0;
  QPointF _trade_bracket_start_scene;

  // ---- chart trading: Parallel tool ----
  bool _parallel_trade_active = false;
  canvas::InfiniteLineItem* _parallel_trade_line = nullptr;
  QGraphicsItem* _parallel_trade_action_item = nullptr;  // the Parallel draft's action overlay

  // ---- chart trading: Magic tool ----
  bool _magic_trade_enabled = false;
  QString _magic_trade_order_type = QStringLiteral("market");
  bool _magic_trade_drag_active = false;
  bool _magic_trade_drag_started = false;
  double _magic_trade_entry_price = 0.0;
  double _magic_trade_stop_price = 0.0;
  std::optional<int> _magic_trade_pointer_id;
  QPointF _magic_trade_start_scene;
  QHash<QString, QCursor> _magic_trade_cursor_cache;

  // ---- chart trading: pending-order preview ----
  std::optional<QString> _pending_preview_shape_id;
  QString _pending_preview_role;
  double _pending_preview_price = 0.0;
};

}  // namespace orvanta
