/*
 * Declares the adapter that lets position management work against the abstract
 * PositionManagementHost while the real work is done by the main window's parts. Its only state is
 * a reference to the window and an optional replacement clock. Results come back as values, apart
 * from the borrowed store pointer and the outcome of create_auto_rr, which arrives through a
 * callback.
 */
#pragma once

#include <cstdint>
#include <functional>

#include "trading/position_management_host.h"

namespace orvanta {

// A forward declaration is enough because only a reference is stored here; the members are used in
// the .cpp, which includes the full header.
class MainWindow;

// Money management's view of the main window: the trading connection and its
// symbol-mapped proxy calls, the trade monitor, the trade-line manager, the
// chart panels and the drawings caches.
class WindowPositionManagementHost : public PositionManagementHost {
 public:
  // The window is neither copied nor owned, so it must outlive this object.
  explicit WindowPositionManagementHost(MainWindow& window) : w(window) {}

  // Seam for tests: the wall clock in epoch ms.
  std::function<std::int64_t()> _now_ms;

  std::int64_t now_ms() override;
  void single_shot(int delay_ms, std::function<void()> fn) override;
  // The pointer refers to the window's own store; the caller must not delete it or keep it longer
  // than the window.
  StateStore* state_store() override;
  std::optional<QString> _get_trade_monitor_account_key() override;
  bool trade_connection_set() override;
  ProxyCallResult symbol_info(const QString& symbol) override;
  ProxyCallResult symbol_costs(const QString& symbol) override;
  ProxyCallResult positions_list(const QString& symbol) override;
  Json _live_trades_positions() override;
  bool _proxy_position_modify(std::int64_t ticket, const std::optional<QString>& symbol, std::optional<double> sl,
                              std::optional<double> tp) override;
  std::pair<std::optional<Json>, QString> _find_open_position_snapshot(std::int64_t ticket,
                                                                       const std::optional<QString>& symbol,
                                                                       bool refresh) override;
  void _kick_trade_sync_burst(bool include_history) override;
  void refresh_position_lines(std::int64_t ticket, const std::optional<QString>& account_key,
                              std::optional<double> sl, std::optional<double> tp) override;
  std::vector<ChartPanelRef> chart_panels() override;
  // The completion may run before this call returns, and it must not be empty, since the failure
  // path calls it without a test.
  void create_auto_rr(int chart_id, double entry, double stop, int candles, const Json& meta,
                      const std::function<void(bool)>& completion) override;
  void remove_auto_rr(int chart_id, const Json& meta) override;
  QString _load_owned_drawings(int panel_index, const QString& symbol) override;
  QString _load_local_drawings(int panel_index, const QString& symbol) override;
  std::vector<int> owned_drawings_cache_indexes(const QString& symbol) override;
  std::vector<int> local_drawings_cache_indexes(const QString& symbol) override;
  // An empty optional means that no entry exists for the symbol, which differs from an entry with
  // empty text.
  std::optional<QString> synced_drawings_payload(const QString& symbol) override;
  void set_synced_drawings_payload(const QString& symbol, const QString& text, double ts) override;
  bool drawings_db_primary() override;
  std::optional<QString> get_kv(const QString& key) override;
  void set_kv(const QString& key, const QString& value) override;
  void _persist_owned_drawings(int panel_index, const QString& symbol, const Json& payload) override;
  void _persist_local_drawings(int panel_index, const QString& symbol, const QString& text) override;
  void soft_delete_drawing_ids(const QStringList& ids) override;
  void _shadow_flush_drawings_pending() override;
  void _broadcast_synced_drawings(const QString& symbol) override;

 private:
  MainWindow& w;
};

}  // namespace orvanta
