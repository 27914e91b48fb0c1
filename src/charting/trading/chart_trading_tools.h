#pragma once

// ChartTradingTools: the chart-trading machinery of one chart view (Magic and
// Parallel tools, position and pending-order lines, their action overlays,
// the bracket drag, automatic risk/reward boxes and history overlays), a
// companion the view owns through ChartTradingLayer, working on the view's
// shared state. It is given the view's drawing companion when it is made.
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

#include "charting/view/chart_trading_layer.h"
#include "core/json_text.h"

class QGraphicsItem;
class QGraphicsObject;

namespace orvanta {

class ChartDrawingTools;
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

class ChartTradingTools : public ChartTradingLayer {
 public:
  ChartTradingTools(NativeChartView& view, ChartDrawingTools& drawing) : _view(view), _drawing(&drawing) {}
  ~ChartTradingTools() override = default;

  // ---- the drawing layer's hooks into trade overlays ----
  QGraphicsItem* _make_managed_trade_action_overlay(const QString& shape_id) override;
  void _sync_managed_trade_action_overlay(QGraphicsItem* overlay, bool moving) override;
  bool _is_managed_trade_action_overlay(const QGraphicsObject* object) const override;
  void _rebind_drawing_tools(ChartDrawingTools& drawing) override { _drawing = &drawing; }
  ChartTradingTools(const ChartTradingTools&) = delete;
  ChartTradingTools& operator=(const ChartTradingTools&) = delete;

  // ---- Magic and Parallel tools ----
  void set_magic_trade_mode(bool enabled, const QString& order_type = QStringLiteral("market"));
  void set_parallel_trade_mode(bool enabled);
  void clear_parallel_trade_draft();
  void _refresh_magic_trade_cursor() override;

  // ---- Magic drag, bracket drag and Parallel draft ----
  bool _start_magic_trade_drag(QPointF scene_pos) override;
  bool _update_magic_trade_drag(QPointF scene_pos) override;
  void _finish_magic_trade_drag(bool cancelled = false) override;
  void _cancel_magic_trade_drag(bool notify = true) override;
  // Bracket drag from an entry or order line (chart_trading_tools_bracket.cpp).
  std::optional<QString> _trade_entry_shape_at_scene_pos(QPointF scene_pos) const override;
  bool _start_trade_bracket_drag(const std::optional<QString>& shape_id, QPointF scene_pos) override;
  bool _update_trade_bracket_drag(QPointF scene_pos) override;
  void _finish_trade_bracket_drag(bool cancelled = false) override;
  void _cancel_trade_bracket_drag(bool notify = true) override;
  void _clear_parallel_trade_draft_internal(bool notify = true) override;
  // ---- trade action overlays ----
  virtual ManagedTradeOverlayState _managed_trade_overlay_state(const QString& shape_id) const;
  virtual std::optional<double> _managed_trade_live_price(const QString& shape_id) const;
  virtual bool _managed_trade_menu_is_open(const QString& shape_id) const;
  virtual void _set_managed_trade_menu_open(const QString& shape_id, bool is_open);
  virtual void _set_managed_trade_action_active(const QString& shape_id, bool active);
  void _on_managed_trade_action_requested(const QString& shape_id, const QString& action_id) override;
  void _collapse_managed_trade_action_menus() override;
  void _refresh_managed_trade_overlays() override;
  bool _scene_hits_managed_trade_action(QPointF scene_pos) const override;
  bool _scene_hits_movable_trade_position(QPointF scene_pos) const override;
  // The Parallel draft's overlay (id "__parallel__"): its state and its
  // SET / X clicks (chart_trading_tools_parallel.cpp).
  ManagedTradeOverlayState _parallel_draft_overlay_state() const;
  void _on_parallel_draft_action(const QString& action_id);

  // ---- history trade sketches (chart_trading_tools_history.cpp) ----
  void refresh_history_trade_overlays() override;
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
  void set_trade_positions_state(const QString& state_json, bool emit_change = false) override;
  QString export_trade_positions_state() const override;
  // Only "hline" shapes tagged "trade_sltp", normalised as drawings.
  Json _decode_trade_positions_payload(const QString& state_json) const;
  void _render_trade_positions() override;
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
  bool _is_auto_rr_shape(const Json& shape) const override { return _is_auto_rr_snapshot(shape); }
  // The same test where no companion is at hand.
  static bool _is_auto_rr_snapshot(const Json& shape);
  // Trade-position shapes first, then the drawings: tagged "trade_sltp" or
  // "trade_pending_order".
  bool _is_managed_trade_overlay_id(const QString& drawing_id) const override;
  // A pending order's stop or target held at least one step on its side of
  // the entry; nullopt for a price that is not finite.
  std::optional<double> _pending_constrain_level_price(const Json& shape, double price) const override;
  QString _pending_level_live_label(const Json& shape, double price) const override;
  void _update_pending_level_live_style(Json& shape, double price) const override;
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
  ChartDrawingTools* _drawing;  // the view's drawing companion, never null

 private:
  // The last trade positions text received and its decoded payload, so an
  // identical flush skips parsing (and keeps the ids generated for it).
  QString _last_trade_positions_text;
  int _last_trade_positions_panel = -1;
  Json _last_trade_positions_decoded;
};

}  // namespace orvanta
