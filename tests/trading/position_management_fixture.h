/*
 * Gives the position management engine a host that lives in memory, so tests can drive it without
 * a broker, a window or a real clock. A test sets public fields to choose the replies, calls the
 * engine, then reads the recorded calls and the changed maps. Timers wait in a list until
 * run_timers is called, and time moves only when a test changes now.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/state_store.h"
#include "trading/position_management.h"
#include "trading/position_management_host.h"

namespace orvanta::test {

// Copying it copies the stored text as well, which lets a test hand one run's state to the host of
// another.
class MemoryStateStore : public StateStore {
 public:
  std::map<QString, QString> values;
  int writes = 0;
  QString get_state(const QString& key, const QString& default_value = QString()) override {
    // Uses find because operator[] would add an entry for each key that is merely asked about.
    const auto it = values.find(key);
    return it == values.end() ? default_value : it->second;
  }
  void set_state(const QString& key, const QString& value) override {
    values[key] = value;
    // Counts calls, even those that store the same text again, so a test can demand that nothing
    // was written.
    ++writes;
  }
};

// A main window as money management sees it: every call recorded, levels
// and positions held in memory, modifications applied to the held rows.
class FakePositionHost : public PositionManagementHost {
 public:
  // Levels are kept as sent, so a level left out can be told from one sent as 0.
  struct Modify {
    std::int64_t ticket;
    std::optional<QString> symbol;
    std::optional<double> sl;
    std::optional<double> tp;
  };
  struct Create {
    int chart_id;
    double entry;
    double stop;
    int candles;
    Json meta;
  };

  std::int64_t now = 1'700'000'000'000;
  // Delay in milliseconds with its callback, in scheduling order until run_timers sorts them.
  std::vector<std::pair<int, std::function<void()>>> timers;
  MemoryStateStore store;
  std::optional<QString> account_key = QStringLiteral("trade-account:orvanta:demo:7");
  bool connected = true;
  // While this is empty, symbol_info answers with a failure; costs works the same way for
  // symbol_costs.
  Json info = Json::object();
  Json costs = Json::object();
  int info_calls = 0;
  Json live_positions = Json::array();
  int list_calls = 0;
  std::vector<Modify> modifies;
  // When false, a modification is still recorded but fails, leaving the row unchanged and the
  // engine uncalled.
  bool modify_ok = true;
  PositionManagement* engine = nullptr;  // re-entry after a successful modification
  std::vector<Modify> line_refreshes;
  int bursts = 0;
  std::vector<ChartPanelRef> panels;
  std::vector<Create> creates;
  bool create_ok = true;
  std::vector<std::pair<int, Json>> removes;
  // Keyed by a zero-based index and symbol. The tests expect a box under index 0 to belong to
  // chart 1, so the index is one less than the chart id.
  std::map<std::pair<int, QString>, QString> owned;
  std::map<std::pair<int, QString>, QString> local;
  std::map<QString, QString> synced;
  std::map<QString, QString> kv;
  QStringList soft_deleted;
  int flushes = 0;
  QStringList broadcasts;

  // Goes past set_state on purpose: preparing the settings must not raise writes, which some tests
  // compare with 0.
  void set_settings(const char* json) { store.values[QStringLiteral("money_management.settings.v1")] = json; }
  void set_eurusd_info();
  Json* position(std::int64_t ticket);

  std::int64_t now_ms() override { return now; }
  void single_shot(int delay_ms, std::function<void()> fn) override { timers.emplace_back(delay_ms, std::move(fn)); }
  StateStore* state_store() override { return &store; }
  std::optional<QString> _get_trade_monitor_account_key() override { return account_key; }
  bool trade_connection_set() override { return connected; }
  ProxyCallResult symbol_info(const QString& symbol) override;
  ProxyCallResult symbol_costs(const QString& symbol) override;
  ProxyCallResult positions_list(const QString& symbol) override;
  Json _live_trades_positions() override { return live_positions; }
  bool _proxy_position_modify(std::int64_t ticket, const std::optional<QString>& symbol, std::optional<double> sl,
                              std::optional<double> tp) override;
  std::pair<std::optional<Json>, QString> _find_open_position_snapshot(std::int64_t ticket,
                                                                       const std::optional<QString>& symbol,
                                                                       bool refresh) override;
  void _kick_trade_sync_burst(bool) override { ++bursts; }
  void refresh_position_lines(std::int64_t ticket, const std::optional<QString>&, std::optional<double> sl,
                              std::optional<double> tp) override {
    // The symbol is left out of the record whatever the caller passed, so only ticket and levels
    // can be checked.
    line_refreshes.push_back({ticket, std::nullopt, sl, tp});
  }
  std::vector<ChartPanelRef> chart_panels() override { return panels; }
  void create_auto_rr(int chart_id, double entry, double stop, int candles, const Json& meta,
                      const std::function<void(bool)>& completion) override {
    // The request is recorded whatever its outcome, and completion runs before this returns,
    // inside the engine's own call. No drawing is stored, so a test that needs the box in a
    // payload has to put it there.
    creates.push_back({chart_id, entry, stop, candles, meta});
    completion(create_ok);
  }
  void remove_auto_rr(int chart_id, const Json& meta) override { removes.emplace_back(chart_id, meta); }
  QString _load_owned_drawings(int i, const QString& s) override { return value_of(owned, {i, s}); }
  QString _load_local_drawings(int i, const QString& s) override { return value_of(local, {i, s}); }
  std::vector<int> owned_drawings_cache_indexes(const QString& s) override { return indexes_of(owned, s); }
  std::vector<int> local_drawings_cache_indexes(const QString& s) override { return indexes_of(local, s); }
  // Keeps a symbol with no payload (nullopt) apart from one whose payload text is empty.
  std::optional<QString> synced_drawings_payload(const QString& s) override {
    const auto it = synced.find(s);
    return it == synced.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  void set_synced_drawings_payload(const QString& s, const QString& text, double) override { synced[s] = text; }
  bool drawings_db_primary() override { return false; }
  std::optional<QString> get_kv(const QString& key) override {
    const auto it = kv.find(key);
    return it == kv.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  void set_kv(const QString& key, const QString& value) override { kv[key] = value; }
  // Stored as compact text, the form that _load_owned_drawings hands out, so a rewritten payload
  // can be loaded again or searched for an id.
  void _persist_owned_drawings(int i, const QString& s, const Json& payload) override {
    owned[{i, s}] = QString::fromStdString(json_compact(payload));
  }
  void _persist_local_drawings(int i, const QString& s, const QString& text) override { local[{i, s}] = text; }
  void soft_delete_drawing_ids(const QStringList& ids) override { soft_deleted << ids; }
  void _shadow_flush_drawings_pending() override { ++flushes; }
  void _broadcast_synced_drawings(const QString& s) override { broadcasts << s; }

  // Runs the timers that are due by now + ms, in delay order.
  void run_timers();

 private:
  // A missing key gives a default QString and adds nothing to the map.
  static QString value_of(const std::map<std::pair<int, QString>, QString>& m, const std::pair<int, QString>& k) {
    const auto it = m.find(k);
    return it == m.end() ? QString() : it->second;
  }
  // Indexes come out ascending because the map sorts by index first. Keys {0, EURUSD}, {1, GBPUSD}
  // and {3, EURUSD} give 0 and 3 for EURUSD.
  static std::vector<int> indexes_of(const std::map<std::pair<int, QString>, QString>& m, const QString& s) {
    std::vector<int> out;
    for (const auto& [k, v] : m) {
      if (k.second == s) out.push_back(k.first);
    }
    return out;
  }
};

// A payload with the given shapes.
QString payload_of(const Json& shapes);
// An automatic box as the view writes it.
Json auto_rr_box(const char* id, const char* uid, std::int64_t ticket, const char* account_key, double p1,
                 double p2, int candles, int src = 0);

}  // namespace orvanta::test
