// Money management: the per-poll pass over 100 managed positions when
// nothing is due (boxes drawn, take-profits set, prices short of the next
// trailing step). Reported: p50 and p99 of one pass in ms (target at most
// 0.5 ms) and the proxy calls the passes made (target 0).
//
// Proof case: the same passes with a wall clock that sleeps 10 µs on every
// read; a pass reads it once per position, so its p50 must show at least
// 1 ms more.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/state_store.h"
#include "trading/position_management.h"
#include "trading/position_management_host.h"

namespace {

using namespace orvanta;

// Each pass walks this many positions, and the proof's expected extra time scales with it: 100
// clock reads of at least 10 µs each come to 1 ms.
constexpr int POSITIONS = 100;
constexpr int PASSES = 400;

// Keeps state in a plain map, so neither disk nor database time enters a pass. A missing key
// returns the caller's default, and a second write to a key replaces the first.
class MemoryStore : public StateStore {
 public:
  std::map<QString, QString> values;
  QString get_state(const QString& key, const QString& def = QString()) override {
    const auto it = values.find(key);
    return it == values.end() ? def : it->second;
  }
  void set_state(const QString& key, const QString& value) override { values[key] = value; }
};

// Answers at once with fixed data or does nothing, so a pass is charged for the manager's own
// work. The five methods that stand for proxy traffic raise proxy_calls; a new one of that sort
// must do the same, or the zero target would no longer prove anything.
class QuietHost : public PositionManagementHost {
 public:
  bool slow_clock = false;
  int proxy_calls = 0;
  MemoryStore store;

  // The time returned never advances, so nothing can fall due by this clock between passes. The
  // sleep changes only how long the read takes, not its value.
  std::int64_t now_ms() override {
    if (slow_clock) std::this_thread::sleep_for(std::chrono::microseconds(10));
    return 1'700'000'000'000;
  }
  // The callback is dropped, so work the manager postpones through here never runs during the
  // measurement.
  void single_shot(int, std::function<void()>) override {}
  StateStore* state_store() override { return &store; }
  // Must equal the account_key given to each registration below.
  std::optional<QString> _get_trade_monitor_account_key() override { return QStringLiteral("trade-account:b:1"); }
  bool trade_connection_set() override { return true; }
  ProxyCallResult symbol_info(const QString&) override {
    ++proxy_calls;
    return ProxyCallResult::success(Json{{"digits", 5}, {"point", 0.00001}, {"trade_tick_size", 0.00001},
                                         {"trade_tick_value", 1.0}});
  }
  ProxyCallResult symbol_costs(const QString&) override {
    ++proxy_calls;
    return ProxyCallResult::failure(QStringLiteral("none"));
  }
  ProxyCallResult positions_list(const QString&) override {
    ++proxy_calls;
    return ProxyCallResult::success(Json::array());
  }
  Json _live_trades_positions() override { return Json::array(); }
  bool _proxy_position_modify(std::int64_t, const std::optional<QString>&, std::optional<double>,
                              std::optional<double>) override {
    ++proxy_calls;
    return true;
  }
  std::pair<std::optional<Json>, QString> _find_open_position_snapshot(std::int64_t, const std::optional<QString>&,
                                                                       bool) override {
    ++proxy_calls;
    return {std::nullopt, QStringLiteral("position not found")};
  }
  void _kick_trade_sync_burst(bool) override {}
  void refresh_position_lines(std::int64_t, const std::optional<QString>&, std::optional<double>,
                              std::optional<double>) override {}
  // The one panel's id and symbol match the chart_id and symbol of the registrations.
  std::vector<ChartPanelRef> chart_panels() override { return {{1, QStringLiteral("EURUSD"), true}}; }
  // Reports success before returning, so the caller has its answer within the same pass and no
  // event loop is needed.
  void create_auto_rr(int, double, double, int, const Json&, const std::function<void(bool)>& done) override {
    done(true);
  }
  void remove_auto_rr(int, const Json&) override {}
  QString _load_owned_drawings(int, const QString&) override { return {}; }
  QString _load_local_drawings(int, const QString&) override { return {}; }
  std::vector<int> owned_drawings_cache_indexes(const QString&) override { return {}; }
  std::vector<int> local_drawings_cache_indexes(const QString&) override { return {}; }
  std::optional<QString> synced_drawings_payload(const QString&) override { return std::nullopt; }
  void set_synced_drawings_payload(const QString&, const QString&, double) override {}
  bool drawings_db_primary() override { return false; }
  std::optional<QString> get_kv(const QString&) override { return std::nullopt; }
  void set_kv(const QString&, const QString&) override {}
  void _persist_owned_drawings(int, const QString&, const Json&) override {}
  void _persist_local_drawings(int, const QString&, const QString&) override {}
  void soft_delete_drawing_ids(const QStringList&) override {}
  void _shadow_flush_drawings_pending() override {}
  void _broadcast_synced_drawings(const QString&) override {}
};

void BM_MoneyManagementPass(benchmark::State& state) {
  const bool proof = state.range(0) != 0;
  QuietHost host;
  // Stored before the manager is constructed, so the settings are there whenever it first reads
  // them.
  host.store.values[QStringLiteral("money_management.settings.v1")] =
      QStringLiteral(R"({"defaults":{"default_tp":{"enabled":true,"value":2},"trail":{"enabled":true,"value":1}}})");
  // states, cache and host are declared before mm and so outlive it. states is also read after the
  // loop for the managed count.
  PositionManagement::StateMap states;
  std::optional<Json> cache;
  PositionManagement mm(host, states, cache);
  Json positions = Json::array();
  for (int i = 0; i < POSITIONS; ++i) {
    const std::int64_t ticket = 1000 + i;
    PositionManagement::Registration r;
    r.chart_id = 1;
    r.symbol = QStringLiteral("EURUSD");
    r.side = QStringLiteral("buy");
    r.volume = 0.1;
    // The same ticket goes into the registration and the snapshot row, 1000 to 1099.
    r.ticket = ticket;
    r.entry = 1.1;
    // The stop lies 0.002 below the entry and the target 0.004 above it, twice the stop distance,
    // in line with the default_tp value of 2. The snapshot's current price of 1.1015 is 0.0015 up,
    // or 0.75 of the stop distance.
    r.sl = 1.098;
    r.tp = 1.104;
    r.account_key = QStringLiteral("trade-account:b:1");
    mm._mm_register_position(r);
    positions.push_back(Json{{"ticket", ticket}, {"symbol", "EURUSD"}, {"type", 0}, {"volume", 0.1},
                             {"price_open", 1.1}, {"price_current", 1.1015}, {"sl", 1.098}, {"tp", 1.104},
                             {"comment", "Orvanta-magic"}, {"time", 1700000000}});
  }
  mm._process_money_management_positions(positions);  // draws the boxes once
  // Reset after the setup pass, so calls made while drawing the boxes are not counted. The slow
  // clock is also switched on only now.
  host.proxy_calls = 0;
  host.slow_clock = proof;
  std::vector<double> ms;
  for (auto _ : state) {
    // Samples of one iteration only are kept, whereas proxy_calls adds up over all iterations.
    ms.clear();
    for (int i = 0; i < PASSES; ++i) {
      const auto start = std::chrono::steady_clock::now();
      mm._process_money_management_positions(positions);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  // Picks from the sorted samples by rank: with 400 of them, 0.50 gives index 200 and 0.99 gives
  // index 396. The min keeps a q of 1 inside the vector; the vector must not be empty.
  const auto pct = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["pass_p50_ms"] = pct(0.50);
  state.counters["pass_p99_ms"] = pct(0.99);
  state.counters["proxy_calls"] = host.proxy_calls;
  state.counters["managed"] = static_cast<double>(states.size());
  std::printf("%s: pass over %zu positions p50 %.3f ms, p99 %.3f ms, %d proxy calls\n",
              proof ? "proof (10 us clock delay)" : "nothing due", states.size(), pct(0.50), pct(0.99),
              host.proxy_calls);
}
// Arg 0 is the plain case and 1 the proof. One iteration already holds 400 passes, so the
// library's own time covers the whole batch, and the per-pass figures are in the counters.
BENCHMARK(BM_MoneyManagementPass)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
