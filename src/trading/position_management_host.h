#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "trading/proxy_call_result.h"

namespace orvanta {

class StateStore;

// What money management needs of the main window: the clock and timers, the
// store, the trading connection, the trade monitor, the trade-line manager,
// the chart panels with their views and the drawings caches. The window
// gives the real ones; tests give fakes.
class PositionManagementHost {
 public:
  virtual ~PositionManagementHost() = default;

  struct ChartPanelRef {
    int chart_id = 0;
    QString symbol;
    bool has_view = false;
  };

  virtual std::int64_t now_ms() = 0;
  virtual void single_shot(int delay_ms, std::function<void()> fn) = 0;
  virtual StateStore* state_store() = 0;

  // ---- the selected account and its connection ----
  virtual std::optional<QString> _get_trade_monitor_account_key() = 0;
  virtual bool trade_connection_set() = 0;
  virtual ProxyCallResult symbol_info(const QString& symbol) = 0;
  virtual ProxyCallResult symbol_costs(const QString& symbol) = 0;
  virtual ProxyCallResult positions_list(const QString& symbol) = 0;

  // ---- the trade monitor ----
  virtual Json _live_trades_positions() = 0;
  virtual bool _proxy_position_modify(std::int64_t ticket, const std::optional<QString>& symbol,
                                      std::optional<double> sl, std::optional<double> tp) = 0;
  // The row, or nothing with the error text.
  virtual std::pair<std::optional<Json>, QString> _find_open_position_snapshot(
      std::int64_t ticket, const std::optional<QString>& symbol, bool refresh) = 0;
  virtual void _kick_trade_sync_burst(bool include_history) = 0;

  // ---- the trade-line manager ----
  virtual void refresh_position_lines(std::int64_t ticket, const std::optional<QString>& account_key,
                                      std::optional<double> sl, std::optional<double> tp) = 0;

  // ---- chart panels, in panel order (panel index = position in the list) ----
  virtual std::vector<ChartPanelRef> chart_panels() = 0;
  // The view of a chart draws or removes a position's box; the completion
  // runs before create_auto_rr returns.
  virtual void create_auto_rr(int chart_id, double entry, double stop, int candles, const Json& meta,
                              const std::function<void(bool)>& completion) = 0;
  virtual void remove_auto_rr(int chart_id, const Json& meta) = 0;

  // ---- drawings payloads ----
  virtual QString _load_owned_drawings(int panel_index, const QString& symbol) = 0;
  virtual QString _load_local_drawings(int panel_index, const QString& symbol) = 0;
  virtual std::vector<int> owned_drawings_cache_indexes(const QString& symbol) = 0;
  virtual std::vector<int> local_drawings_cache_indexes(const QString& symbol) = 0;
  virtual std::optional<QString> synced_drawings_payload(const QString& symbol) = 0;
  virtual void set_synced_drawings_payload(const QString& symbol, const QString& text, double ts) = 0;
  virtual bool drawings_db_primary() = 0;
  virtual std::optional<QString> get_kv(const QString& key) = 0;
  virtual void set_kv(const QString& key, const QString& value) = 0;
  virtual void _persist_owned_drawings(int panel_index, const QString& symbol, const Json& payload) = 0;
  virtual void _persist_local_drawings(int panel_index, const QString& symbol, const QString& text) = 0;
  virtual void soft_delete_drawing_ids(const QStringList& ids) = 0;
  virtual void _shadow_flush_drawings_pending() = 0;
  virtual void _broadcast_synced_drawings(const QString& symbol) = 0;
};

}  // namespace orvanta
