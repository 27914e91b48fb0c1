#pragma once

// ChartTradingLayer: what the chart view and its drawing machinery ask of the
// chart-trading machinery. Both hold the trading companion only through this
// interface, so neither library depends on chart trading built above them.

#include <optional>

#include <QPointF>
#include <QString>

#include "core/json_text.h"

class QGraphicsItem;
class QGraphicsObject;

namespace orvanta {

class ChartDrawingTools;

class ChartTradingLayer {
 public:
  virtual ~ChartTradingLayer() = default;

  // The position lines handed over by the trade line manager.
  virtual void set_trade_positions_state(const QString& state_json, bool emit_change = false) = 0;
  virtual QString export_trade_positions_state() const = 0;

  // ---- what the view's event router and range changes ask ----
  virtual bool _scene_hits_movable_trade_position(QPointF scene_pos) const = 0;
  virtual bool _scene_hits_managed_trade_action(QPointF scene_pos) const = 0;
  virtual void _collapse_managed_trade_action_menus() = 0;
  virtual void _refresh_managed_trade_overlays() = 0;
  virtual void refresh_history_trade_overlays() = 0;
  virtual void _refresh_magic_trade_cursor() = 0;
  virtual bool _start_magic_trade_drag(QPointF scene_pos) = 0;
  virtual bool _update_magic_trade_drag(QPointF scene_pos) = 0;
  virtual void _finish_magic_trade_drag(bool cancelled = false) = 0;
  virtual void _cancel_magic_trade_drag(bool notify = true) = 0;
  virtual void _clear_parallel_trade_draft_internal(bool notify = true) = 0;
  virtual std::optional<QString> _trade_entry_shape_at_scene_pos(QPointF scene_pos) const = 0;
  virtual bool _start_trade_bracket_drag(const std::optional<QString>& shape_id, QPointF scene_pos) = 0;
  virtual bool _update_trade_bracket_drag(QPointF scene_pos) = 0;
  virtual void _finish_trade_bracket_drag(bool cancelled = false) = 0;
  virtual void _cancel_trade_bracket_drag(bool notify = true) = 0;
  // ---- what the drawing machinery asks of trade-tagged drawings ----
  virtual bool _is_auto_rr_shape(const Json& shape) const = 0;
  virtual bool _is_managed_trade_overlay_id(const QString& drawing_id) const = 0;
  virtual void _render_trade_positions() = 0;
  virtual void _on_managed_trade_action_requested(const QString& shape_id, const QString& action_id) = 0;
  virtual std::optional<double> _pending_constrain_level_price(const Json& shape, double price) const = 0;
  virtual QString _pending_level_live_label(const Json& shape, double price) const = 0;
  virtual void _update_pending_level_live_style(Json& shape, double price) const = 0;

  // The action overlay of a trade-tagged line: added to the scene and wired
  // to this companion, or none when the scene refused it.
  virtual QGraphicsItem* _make_managed_trade_action_overlay(const QString& shape_id) = 0;
  // Theme and geometry of such an overlay; hidden while its line moves.
  virtual void _sync_managed_trade_action_overlay(QGraphicsItem* overlay, bool moving) = 0;
  virtual bool _is_managed_trade_action_overlay(const QGraphicsObject* object) const = 0;

  // Test support: the drawing companion a test installed in place of the
  // view's own.
  virtual void _rebind_drawing_tools(ChartDrawingTools& drawing) = 0;
};

}  // namespace orvanta
