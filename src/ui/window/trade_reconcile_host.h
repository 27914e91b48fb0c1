#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

// What the trade line manager draws for one position: the charts and the
// values it drew there.
struct PositionSnapshot {
  std::vector<int> chart_ids;
  QString symbol;
  QString side;
  std::optional<double> volume, entry, sl, tp;
};

// What the reconcile step needs of the window: which charts show a symbol,
// the trade line manager's drawing calls, the pending drag hold and the
// clock. The window answers over its panels and manager; tests record.
class TradeReconcileHost {
 public:
  virtual ~TradeReconcileHost() = default;

  virtual std::vector<int> candidate_chart_ids_for_symbol(const QString& symbol) = 0;
  virtual bool chart_id_matches_symbol(int chart_id, const QString& symbol) = 0;

  virtual PositionSnapshot get_position_snapshot(std::int64_t ticket, const QString& account_key) = 0;
  virtual void create_lines_for_position(int chart_id, const QString& symbol, std::int64_t ticket, double entry,
                                         std::optional<double> sl, std::optional<double> tp,
                                         const std::optional<QString>& side, std::optional<double> volume,
                                         const QString& account_key) = 0;
  virtual void create_pending_order_line(int chart_id, const QString& symbol, const QString& client_tag,
                                         const QString& order_kind, double price, const Json& volume,
                                         const Json& side, const QString& account_key, std::int64_t order_ticket,
                                         const Json& sl, const Json& tp) = 0;
  virtual void remove_pending_order_line(const QString& client_tag, std::int64_t order_ticket,
                                         const QString& account_key) = 0;

  virtual Json pending_order_apply_drag_hold(const Json& state, const Json& price, const Json& sl, const Json& tp,
                                             std::int64_t now_ms) = 0;
  // The same hold written into the state itself; a host that can do it
  // without a copy says so here.
  virtual void pending_order_apply_drag_hold_in_place(Json& state, const Json& price, const Json& sl, const Json& tp,
                                                      std::int64_t now_ms) {
    state = pending_order_apply_drag_hold(state, price, sl, tp, now_ms);
  }
  virtual std::int64_t now_ms() = 0;
};

// Brings the chart lines and `pending_states` (client tag to state) in line
// with one poll: pending orders first, then positions. A position is drawn
// only when its chart set or its values changed. Each row is contained.
void reconcile_trade_visuals(TradeReconcileHost& host, Json& pending_states,
                             const std::optional<QString>& account_key, const Json& positions,
                             const Json& pending_orders);

}  // namespace orvanta
