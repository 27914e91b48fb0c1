// One redraw of a chart's trade lines (the flush): 5 positions, 20 placed
// pending orders and 0, 100 or 1,000 user drawings in the view's export,
// through a view that only keeps the texts it is handed.
//
//   BM_TradeLinesFlush/<drawings>/<changed>   the flush; changed 1: the export
//                              still holds stale pending lines, 0: it holds
//                              the current ones. Counter ratio_to_pair: the
//                              flush over one parse plus one serialisation of
//                              the same export (target: at most 2).
//   BM_ExportParseSerialise/<drawings>        that pair alone
//   BM_TradeLinesFlushProof/<drawings>        the flush with a clock that
//                              busy-waits 20 ms; the figure must exceed the
//                              plain one by the counter delay_us (the proof that
//                              the timed path runs the flush)

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "core/json_text.h"
#include "ui/window/trade_lines_view.h"
#include "ui/window/trade_rays_host.h"
#include "ui/window/trade_rays_manager.h"

namespace {

using orvanta::Json;

// In microseconds, the unit of the reported times and of the delay_us counter, so the proof figure
// and the counter compare without conversion.
constexpr int DELAY_US = 20000;

// The bench sets exported, which the flush reads; positions and drawings take what the flush hands
// over. Nothing copies drawings back into exported, so repeated flushes all start from the same
// export.
class KeepingView : public orvanta::TradeLinesView {
 public:
  void set_trade_positions_state(const QString& payload_json, bool) override { positions = payload_json; }
  QString export_drawings_state() const override { return exported; }
  void replace_trade_overlays_and_set_drawings(const QString& payload_json) override { drawings = payload_json; }
  QString exported, positions, drawings;
};

// A host with a single chart, id 1, found at whatever index is asked for. The orders in pending
// must carry that chart id and the account key returned here to belong to it.
class BenchHost : public orvanta::TradeRaysHost {
 public:
  std::vector<int> panel_chart_ids() const override { return {1}; }
  std::optional<int> chart_id_at_index(int) const override { return 1; }
  bool has_panel(int chart_id) const override { return chart_id == 1; }
  QString panel_symbol(int) const override { return QStringLiteral("EURUSD"); }
  orvanta::TradeLinesView* panel_view(int) override { return &view; }
  std::optional<QString> monitor_account_key() override { return QStringLiteral("trade-account:demo:1001"); }
  const Json& pending_order_states() const override { return pending; }
  QString theme_mode() const override { return QStringLiteral("dark"); }
  Connection connection() const override { return {}; }
  std::optional<orvanta::ChartSymbolMetadata> chart_symbol_metadata(const QString& symbol) override {
    return orvanta::ChartSymbolMetadata{symbol, 5, 0.00001, 1.0};
  }
  // The time returned is fixed, so no flush sees the clock move on. With delay set, the wait is
  // paid on each call, before the value is returned.
  std::int64_t now_ms() const override {
    if (delay) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(DELAY_US);
      // Spinning uses processor time as well as wall time, so the delay shows in both figures the
      // benchmark library reports; a sleep would show in wall time only.
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    return 1'700'000'000'000;
  }
  // Drops the callback, so work deferred through this timer never runs and the benches call the
  // flush directly.
  void single_shot(int, std::function<void()>) override {}

  KeepingView view;
  Json pending = Json::object();
  bool delay = false;
};

// Even numbers give trend lines and odd ones horizontal lines, so 100 is 50 of each and 0 an empty
// array. For i = 2 the trend runs from 1.10002 at 1700000120 to 1.11002 at 1700003720. The trend
// text is not ASCII, so parsing and serialising also meet multi-byte characters.
Json user_drawings(int n) {
  Json shapes = Json::array();
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      shapes.push_back(Json{{"type", "trend"},
                            {"id", "d" + std::to_string(i)},
                            {"src", 0},
                            {"points", Json::array({Json{{"t", 1700000000 + i * 60}, {"p", 1.1 + i * 1e-5}},
                                                    Json{{"t", 1700003600 + i * 60}, {"p", 1.11 + i * 1e-5}}})},
                            {"style", Json{{"strokeColor", "#2962FF"}, {"lineWidth", 2}, {"text", "Тренд"}}}});
    } else {
      shapes.push_back(Json{{"type", "hline"},
                            {"id", "d" + std::to_string(i)},
                            {"src", 0},
                            {"p", 1.1 + i * 1e-5},
                            {"style", Json{{"strokeColor", "#FF9800"}, {"dash", Json::array({4, 4})}}}});
    }
  }
  return shapes;
}

// The manager owns the host; the raw host pointer is for reaching the view and the delay switch,
// and is valid only while the manager lives.
struct Desk {
  explicit Desk(int drawings, bool changed) {
    auto h = std::make_unique<BenchHost>();
    host = h.get();
    for (int i = 0; i < 20; ++i) {
      const std::string tag = "tag-" + std::to_string(i);
      // The map key repeats client_tag. For i = 3 this is a sell at 1.0903 with sl 1.0803, tp
      // 1.1103 and ticket 5003.
      host->pending[tag] = Json{{"client_tag", tag},       {"chart_id", 1},          {"symbol", "EURUSD"},
                                {"side", i % 2 ? "sell" : "buy"}, {"volume", 0.1},   {"order_kind", "buy_limit"},
                                {"price", 1.09 + i * 1e-4}, {"sl", 1.08 + i * 1e-4}, {"tp", 1.11 + i * 1e-4},
                                {"account_key", "trade-account:demo:1001"},          {"state", "placed"},
                                {"order_ticket", 5000 + i}};
    }
    manager = std::make_unique<orvanta::TradeRaysManager>(std::move(h));
    for (int i = 0; i < 5; ++i) {
      manager->create_lines_for_position(1, QStringLiteral("EURUSD"), 100 + i, 1.1, 1.095, 1.11,
                                         QStringLiteral("buy"), 0.1);
    }
    // The export as the view would hold it after a first flush.
    host->view.exported = QString::fromStdString(
        orvanta::json_compact(Json{{"v", 2}, {"engine", "native"}, {"shapes", user_drawings(drawings)}}));
    // This flush has to come before the parse below, because view.drawings is empty until a flush
    // fills it.
    manager->_flush_chart_trade_shapes(1, 0);
    const std::optional<Json> current = orvanta::json_parse(host->view.drawings);
    Json exported = *current;
    if (changed) {
      for (Json& s : exported["shapes"]) {
        // Only shapes with this tag move, for example from 1.0900 to 1.0910. User drawings carry
        // no tag, so the empty default passes them over; trend lines have no p to read.
        if (s["style"].value("tag", std::string()) == "trade_pending_order") s["p"] = s["p"].get<double>() + 0.001;
      }
    }
    host->view.exported = QString::fromStdString(orvanta::json_compact(exported));
  }

  BenchHost* host = nullptr;
  std::unique_ptr<orvanta::TradeRaysManager> manager;
};

// The text must be valid JSON, as the result is dereferenced unchecked; the exports passed in were
// written by json_compact.
void parse_serialise(const QString& text) {
  const std::optional<Json> parsed = orvanta::json_parse(text);
  const std::string out = orvanta::json_ordinary(*parsed);
  benchmark::DoNotOptimize(out.data());
}

void BM_TradeLinesFlush(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)), state.range(1) != 0);
  // The pair runs beside each flush, outside the timed part, so that both
  // figures see the same machine load.
  double flush = 0, pair = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // With changed 1 every iteration finds stale lines, not just the first, since the result goes
    // to drawings and the export stays as it was.
    desk.manager->_flush_chart_trade_shapes(1, 0);
    // Read before PauseTiming, so the cost of pausing stays out of the flush side of the ratio.
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(desk.host->view.drawings.size());
    state.PauseTiming();
    const auto p0 = std::chrono::steady_clock::now();
    parse_serialise(desk.host->view.exported);
    pair += std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    state.ResumeTiming();
    flush += std::chrono::duration<double>(t1 - t0).count();
  }
  state.counters["pair_us"] = pair * 1e6 / static_cast<double>(state.iterations());
  // Both totals cover the same iterations, so their quotient is the ratio of the means: 0.9 s over
  // 0.6 s gives 1.5.
  state.counters["ratio_to_pair"] = pair > 0 ? flush / pair : 0;
}
BENCHMARK(BM_TradeLinesFlush)->ArgsProduct({{0, 100, 1000}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_ExportParseSerialise(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)), false);
  for (auto _ : state) parse_serialise(desk.host->view.exported);
}
BENCHMARK(BM_ExportParseSerialise)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TradeLinesFlushProof(benchmark::State& state) {
  // Built with stale lines, so the plain figure to set beside this one is BM_TradeLinesFlush with
  // changed 1.
  Desk desk(static_cast<int>(state.range(0)), true);
  // Set only once the desk is built, so the flush in its constructor does not wait.
  desk.host->delay = true;
  for (auto _ : state) desk.manager->_flush_chart_trade_shapes(1, 0);
  state.counters["delay_us"] = DELAY_US;
}
BENCHMARK(BM_TradeLinesFlushProof)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv; anything left over ends the run with status 1
  // before a benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
