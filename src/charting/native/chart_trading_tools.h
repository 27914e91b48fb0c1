#pragma once

// ChartTradingTools: the chart-trading machinery of one chart view (Magic and
// Parallel tools, trade lines and their action overlays), a companion the
// view owns, working on the view's shared state.
//
// Real now: position lines, pending-order level rules, the action overlays
// with their open-menu and pressed-button id sets, and the bracket drag.
// The rest is a seam that does nothing or answers false / none until chart
// trading is built on it.
//
// The operations that scene items and the event router call are virtual, so
// that a test can install a fake companion on a view
// (NativeChartView::_install_test_companion) and drive items against it.

#include <functional>
#include <optional>
#include <string>

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include "core/json_text.h"

namespace orvanta {

class NativeChartView;

struct ManagedTradeAction {
  QString id;
  QString label;
  bool accent = false;
};

// What a trade action overlay item shows for its line.
struct ManagedTradeOverlayState {
  bool visible = false;
  double price = 0.0;
  QString role;
  QString line_color;
  QString label;
  QString label_main;
  QString label_pnl;
  QString label_pnl_color;
  QString label_color;
  QList<ManagedTradeAction> actions;
  QList<ManagedTradeAction> menu_actions;
};

class ChartTradingTools {
 public:
  explicit ChartTradingTools(NativeChartView& view) : _view(view) {}
  virtual ~ChartTradingTools() = default;
  ChartTradingTools(const ChartTradingTools&) = delete;
  ChartTradingTools& operator=(const ChartTradingTools&) = delete;

  // ---- Magic and Parallel tools ----
  void set_magic_trade_mode(bool enabled, const QString& order_type = QStringLiteral("market"));
  void set_parallel_trade_mode(bool enabled);
  void clear_parallel_trade_draft();
  virtual void _refresh_magic_trade_cursor();

  // ---- Magic drag, bracket drag and Parallel draft (seams until chart
  // trading is built: false, none or nothing) ----
  virtual bool _start_magic_trade_drag(QPointF scene_pos);
  virtual bool _update_magic_trade_drag(QPointF scene_pos);
  virtual void _finish_magic_trade_drag(bool cancelled = false);
  virtual void _cancel_magic_trade_drag(bool notify = true);
  // Bracket drag from an entry or order line (chart_trading_tools_bracket.cpp).
  virtual std::optional<QString> _trade_entry_shape_at_scene_pos(QPointF scene_pos) const;
  virtual bool _start_trade_bracket_drag(const std::optional<QString>& shape_id, QPointF scene_pos);
  virtual bool _update_trade_bracket_drag(QPointF scene_pos);
  virtual void _finish_trade_bracket_drag(bool cancelled = false);
  virtual void _cancel_trade_bracket_drag(bool notify = true);
  virtual void _clear_parallel_trade_draft_internal(bool notify = true);
  // ---- trade action overlays ----
  virtual ManagedTradeOverlayState _managed_trade_overlay_state(const QString& shape_id) const;
  virtual std::optional<double> _managed_trade_live_price(const QString& shape_id) const;
  virtual bool _managed_trade_menu_is_open(const QString& shape_id) const;
  virtual void _set_managed_trade_menu_open(const QString& shape_id, bool is_open);
  virtual void _set_managed_trade_action_active(const QString& shape_id, bool active);
  virtual void _on_managed_trade_action_requested(const QString& shape_id, const QString& action_id);
  virtual void _collapse_managed_trade_action_menus();
  virtual void _refresh_managed_trade_overlays();
  virtual bool _scene_hits_managed_trade_action(QPointF scene_pos) const;
  virtual bool _scene_hits_movable_trade_position(QPointF scene_pos) const;
  // The Parallel draft's overlay (id "__parallel__"): its state and its
  // SET / X clicks (chart_trading_tools_parallel.cpp).
  ManagedTradeOverlayState _parallel_draft_overlay_state() const;
  void _on_parallel_draft_action(const QString& action_id);

  // ---- history trade sketches (chart_trading_tools_history.cpp) ----
  void refresh_history_trade_overlays();
  // Entries that are no mappings are skipped; the rest replace the held list.
  void set_history_trade_overlays(const Json& items);
  void clear_history_trade_overlays();

  // ---- automatic risk/reward boxes (chart_trading_tools_auto_rr.cpp) ----
  // Draws a position's box and calls the completion before returning: true
  // when the box was added, false for unusable prices or a failed append.
  virtual void create_auto_rr(double entry, double stop, int candles, const Json& meta,
                              const std::function<void(bool)>& completion);
  // Drops the matching boxes (all of them for no or an empty meta) without an
  // undo step; the callback runs at the end, also when nothing went.
  virtual void remove_auto_rr(const Json& meta, const std::function<void()>& callback = {});
  static bool _auto_rr_shape_matches_meta(const Json& shape, const Json& meta);

  // ---- Magic and Parallel internals (chart_trading_tools_magic.cpp,
  // chart_trading_tools_parallel.cpp) ----
  // Shows the Parallel draft line and its overlay; keeps a shown line's price.
  void _ensure_parallel_trade_draft();
  // The line's price when it is drawn, else the last shown (else loaded)
  // close, else 1.0.
  double _parallel_trade_draft_price() const;
  // 72 % / 22 % of the image, rounded and kept inside it.
  static QPoint _magic_trade_cursor_hot_spot(QSize size);

  // ---- position and pending-order lines (chart_trading_tools_lines*.cpp) ----
  // emit_change false is the silent form every flush of the trade line
  // manager uses.
  void set_trade_positions_state(const QString& state_json, bool emit_change = false);
  QString export_trade_positions_state() const;
  // Only "hline" shapes tagged "trade_sltp", normalised as drawings.
  Json _decode_trade_positions_payload(const QString& state_json) const;
  virtual void _render_trade_positions();
  void _emit_trade_positions_state();
  void _create_trade_position_item(const Json& shape);
  void _on_trade_position_moved(const QString& shape_id);
  void _on_trade_position_drop(const QString& shape_id);
  void _begin_trade_position_move(const QString& shape_id);
  void _end_trade_position_move(const QString& shape_id);
  QString _trade_position_live_level_label(const Json& shape, double price) const;
  static QString _trade_level_format_amount(double amount);
  const Json* _trade_position_entry_shape(const Json& shape) const;
  Json* _trade_position_shape_by_id(const QString& shape_id);
  const Json* _trade_position_shape_by_id(const QString& shape_id) const;
  // Positions first, then drawings.
  const Json* _managed_trade_shape_by_id(const QString& shape_id) const;
  // The order line of a pending stop or target, and the order's side.
  const Json* _pending_entry_shape(const Json& shape) const;
  QString _pending_trade_side(const Json& shape, const Json* entry) const;

  // ---- overlay bookkeeping (chart_trading_tools_overlays.cpp) ----
  void _sync_managed_trade_overlay_item(const QString& shape_id);
  bool _managed_trade_action_interaction_active() const;
  void _flush_deferred_trade_positions_render_if_idle();

  // ---- bracket drag helpers (chart_trading_tools_bracket.cpp) ----
  static QString _trade_bracket_drag_side_for_style(const Json& style);
  QString _trade_bracket_role_for_price(double price) const;
  // True when the target payload changed.
  bool _upsert_trade_bracket_level(const Json& source, const QString& role, double price);
  static bool _trade_position_shape_matches_role(const Json& candidate, const Json& source, const QString& tag,
                                                 const QString& role);
  static QString _trade_position_shape_id_for_role(const Json& source, const QString& role);


  // ---- managed shapes (chart_trading_tools_shapes.cpp) ----
  // An rr shape tagged "auto_rr_snapshot".
  static bool _is_auto_rr_shape(const Json& shape);
  // Trade-position shapes first, then the drawings: tagged "trade_sltp" or
  // "trade_pending_order".
  bool _is_managed_trade_overlay_id(const QString& drawing_id) const;
  // A pending order's stop or target held at least one step on its side of
  // the entry; nullopt for a price that is not finite.
  std::optional<double> _pending_constrain_level_price(const Json& shape, double price) const;
  QString _pending_level_live_label(const Json& shape, double price) const;
  void _update_pending_level_live_style(Json& shape, double price) const;
  // The live profit badge text of a level ("P/L -12.50"); none without a
  // known entry and side.
  virtual std::optional<QString> _pending_level_live_badge(const Json& shape, double price) const;
  struct PendingLevelBadge {
    QString text;
    QString fill;
    QString stroke;
    QString text_color;
  };
  std::optional<PendingLevelBadge> _pending_level_badge(const Json& shape, double price) const;

 protected:
  NativeChartView& _view;

 private:
  // The last trade positions text received and its decoded payload, so an
  // identical flush skips parsing (and keeps the ids generated for it).
  QString _last_trade_positions_text;
  int _last_trade_positions_panel = -1;
  Json _last_trade_positions_decoded;
};

}  // namespace orvanta
