// Cost of handing a chart its position lines: the trade line manager pushes
// the whole 50-line payload at every flush, changed or not, on a 1920x1080
// offscreen chart with 1,500 visible bars.
//
//   BM_TradePositionsUnchanged           the same payload again (target: at
//                                        most a tenth of a changed one, and
//                                        no scene change; counters: scene
//                                        items added or removed, lines
//                                        rebuilt, and ratio: this call's time
//                                        over a changed one's, measured in
//                                        the same run)
//   BM_TradePositionsChanged             one price moved: every line and
//                                        overlay rebuilt
//   BM_TradePositionsChangedPlus5ms      the changed call with a 5 ms busy
//                                        wait in each render: the proof that
//                                        the figure holds the render
//   BM_TradePositionsUnchangedSlowRender the unchanged call with the same
//                                        slow render: stays at the unchanged
//                                        figure, since it draws nothing

#include <chrono>
#include <memory>

#include <QApplication>
#include <QGraphicsScene>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_view.h"
#include "core/json_text.h"

namespace {

using namespace orvanta;
using namespace orvanta::chart_bench;
using Clock = std::chrono::steady_clock;

constexpr int kBars = 3000;
constexpr int kLines = 50;

void busy_wait(std::chrono::microseconds d) {
  const auto until = Clock::now() + d;
  while (Clock::now() < until) {
  }
}

class SlowRenderTools : public ChartTradingTools {
 public:
  using ChartTradingTools::ChartTradingTools;
  void _render_trade_positions() override {
    busy_wait(delay);
    ChartTradingTools::_render_trade_positions();
  }
  std::chrono::microseconds delay{0};
};

// kLines position lines (entry, stop and target of 17 positions, less one
// target), around the visible prices; `shift` moves the first stop.
QString payload(double shift) {
  Json shapes = Json::array();
  for (int i = 0; shapes.size() < kLines; ++i) {
    const double entry = 1.09 + 0.001 * i;
    for (const char* role : {"entry", "sl", "tp"}) {
      if (shapes.size() >= kLines) break;
      const std::string r = role;
      double p = r == "entry" ? entry : r == "sl" ? entry - 0.0005 : entry + 0.0008;
      if (i == 0 && r == "sl") p += shift;
      shapes.push_back(Json{
          {"id", "trade-p" + std::to_string(i) + "-" + r},
          {"type", "hline"},
          {"src", 0},
          {"locked", false},
          {"p", p},
          {"style",
           {{"tag", "trade_sltp"}, {"role", r}, {"uid", "P" + std::to_string(i)}, {"ticket", 1000 + i},
            {"account_key", "acc"}, {"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.1},
            {"text", r == "entry" ? "BUY 0.10" : r == "sl" ? "SL" : "TP"}, {"strokeColor", "#3b82f6"},
            {"lineWidth", 1}, {"dash", Json::array({2, 4})}, {"profitBadgeText", "P/L +1.00"},
            {"trade_tick_size", 0.00001}, {"trade_tick_value", 1.0}}}});
    }
  }
  return json_compact_q(Json{{"v", 1}, {"engine", "native-trade"}, {"shapes", shapes}});
}

struct Chart {
  std::unique_ptr<NativeChartView> view;
  SlowRenderTools* tools = nullptr;
};

Chart make_chart(std::chrono::microseconds render_delay) {
  Chart c;
  c.view = make_view();
  auto tools = std::make_unique<SlowRenderTools>(*c.view, *c.view->drawing_tools());
  c.tools = tools.get();
  c.view->_install_test_companion(std::move(tools));
  c.view->set_candles(bars_for(kBars));
  show_last_bars(*c.view, kBars);
  c.view->set_trade_positions_state(payload(0.0));
  QApplication::processEvents();
  c.tools->delay = render_delay;
  return c;
}

qsizetype scene_items(const NativeChartView& view) { return view.plot_widget()->scene()->items().size(); }

void unchanged(benchmark::State& state, std::chrono::microseconds render_delay) {
  Chart c = make_chart(render_delay);
  const QString same = payload(0.0);
  const qsizetype items_before = scene_items(*c.view);
  QGraphicsItem* first_line = c.view->_trade_position_items.value("trade-p0-entry");
  qint64 rebuilt = 0;
  for (auto _ : state) {
    c.view->set_trade_positions_state(same);
    if (c.view->_trade_position_items.value("trade-p0-entry") != first_line) ++rebuilt;
  }
  state.counters["scene_items_changed"] = static_cast<double>(scene_items(*c.view) - items_before);
  state.counters["lines_rebuilt"] = static_cast<double>(rebuilt);

  // The same run's changed call, for the ratio.
  constexpr int kRounds = 20;
  const QString other = payload(0.0002);
  std::chrono::nanoseconds changed_total{0};
  std::chrono::nanoseconds unchanged_total{0};
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    c.view->set_trade_positions_state(i % 2 ? same : other);
    changed_total += Clock::now() - t0;
    QApplication::processEvents();
    t0 = Clock::now();
    c.view->set_trade_positions_state(i % 2 ? same : other);
    unchanged_total += Clock::now() - t0;
  }
  state.counters["ratio"] =
      static_cast<double>(unchanged_total.count()) / static_cast<double>(std::max<qint64>(1, changed_total.count()));
}

void changed(benchmark::State& state, std::chrono::microseconds render_delay) {
  Chart c = make_chart(render_delay);
  const QString a = payload(0.0);
  const QString b = payload(0.0002);
  bool flip = false;
  for (auto _ : state) {
    c.view->set_trade_positions_state((flip = !flip) ? b : a);
    // The removed lines and overlays go with their deferred deletes.
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(c.view->_trade_position_items.size());
  state.counters["overlays"] = static_cast<double>(c.view->_trade_position_overlay_items.size());
}

void BM_TradePositionsUnchanged(benchmark::State& s) { unchanged(s, std::chrono::microseconds(0)); }
void BM_TradePositionsChanged(benchmark::State& s) { changed(s, std::chrono::microseconds(0)); }
void BM_TradePositionsChangedPlus5ms(benchmark::State& s) { changed(s, std::chrono::milliseconds(5)); }
void BM_TradePositionsUnchangedSlowRender(benchmark::State& s) { unchanged(s, std::chrono::milliseconds(5)); }

}  // namespace

BENCHMARK(BM_TradePositionsUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TradePositionsChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TradePositionsChangedPlus5ms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TradePositionsUnchangedSlowRender)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
