// Live-path figures of the chart view at 2,000, 100,000 and 1,000,000 loaded
// bars (1,500 visible, offscreen 1920x1080):
//
//   BM_LiveTailTick        the live tail of the newest bar (replaced in place),
//                          as the chart panel hands every live tick over
//                          (target: at most 15 us, counter target_us;
//                          redrawn_bars: bars the candle item recorded anew
//                          per tick)
//   BM_LiveTailTickPlus15us  the same with a 15 us busy wait per tick: the
//                          proof that the figure shows such a cost
//   BM_LiveTailNewBar      the live tail opening a new bar (appended)
//   BM_UpdateCandleNewest  the general single update of the newest bar
//   BM_UpdateCandleInsert  a single update inserted 100 bars from the end
//   BM_Batch50             a batch of the 50 newest bars, newest first
//   BM_SetCandlesAgainstJsonRead  the full replacement of 100,000 bars beside
//                          reading the same bars out of their JSON into a
//                          plain vector; counters json_read_ms, set_candles_ms
//                          and their ratio (target at most 2)
//
// Target: the live-tail figures within 1.5x of each other from 2k to 1M.

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/view/candle_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"

namespace {

using orvanta::Candle;
using orvanta::Json;
using orvanta::NativeChartView;

using namespace orvanta::chart_bench;

std::unique_ptr<NativeChartView> make_view(int n) {
  auto view = orvanta::chart_bench::make_view();
  view->set_candles(bars_for(n));
  show_last_bars(*view, n, false);
  view->_lazy_history_exhausted = true;  // no page will ever answer here
  return view;
}

// A tick on the bar at `time`: its close wanders a little around `base`.
Json tick(qint64 time, double base, int k) {
  const double close = base + 0.00001 * static_cast<double>(k % 9 - 4);
  return Json{{"time", time},          {"open", base},  {"high", std::max(base, close) + 0.00002},
              {"low", std::min(base, close) - 0.00002}, {"close", close}, {"volume", 1.0 + k % 5}};
}

void live_tail_ticks(benchmark::State& state, std::chrono::microseconds delay) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view(n);
  const Candle last = view->_all_candles.constLast();
  int k = 0;
  long recorded = 0;
  for (auto _ : state) {
    view->update_candles_live_tail(Json::array({tick(last.time, last.open, ++k)}));
    recorded += view->_candle_item->last_recorded_bars();
    if (delay.count()) {
      const auto until = std::chrono::steady_clock::now() + delay;
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    benchmark::DoNotOptimize(view->_all_candles.constLast().close);
  }
  // A tick that was dropped on the way would time nothing.
  const double want = tick(last.time, last.open, k).at("close").get<double>();
  if (std::fabs(view->_all_candles.constLast().close - want) > 0.000005) {
    state.SkipWithError("the last tick did not reach the newest bar");
  }
  state.counters["bars"] = static_cast<double>(view->_all_candles.size());
  state.counters["redrawn_bars"] = state.iterations() ? static_cast<double>(recorded) / state.iterations() : 0;
  state.counters["target_us"] = 15;
  if (delay.count()) state.counters["delay_us"] = static_cast<double>(delay.count());
}

void BM_LiveTailTick(benchmark::State& state) { live_tail_ticks(state, std::chrono::microseconds(0)); }
void BM_LiveTailTickPlus15us(benchmark::State& state) { live_tail_ticks(state, std::chrono::microseconds(15)); }

void BM_LiveTailNewBar(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view(n);
  const Candle last = view->_all_candles.constLast();
  qint64 time = last.time;
  int k = 0;
  for (auto _ : state) {
    time += 60;
    view->update_candles_live_tail(Json::array({tick(time, last.close, ++k)}));
    benchmark::DoNotOptimize(view->_all_candles.constLast().close);
  }
  state.counters["bars"] = static_cast<double>(view->_all_candles.size());
}

void BM_UpdateCandleNewest(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view(n);
  const Candle last = view->_all_candles.constLast();
  int k = 0;
  for (auto _ : state) {
    view->update_candle(tick(last.time, last.open, ++k));
    benchmark::DoNotOptimize(view->_all_candles.constLast().close);
  }
}

// Every other pass inserts the bar, the next replaces it, so the series
// keeps its length.
void BM_UpdateCandleInsert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view(n);
  const Candle at = view->_all_candles.at(view->_all_candles.size() - 100);
  int k = 0;
  for (auto _ : state) {
    view->update_candle(tick(at.time + 30, at.close, ++k));
    benchmark::DoNotOptimize(view->_all_candles.size());
  }
}

void BM_Batch50(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view(n);
  Json batch = Json::array();
  const auto& all = view->_all_candles;
  for (qsizetype i = all.size() - 1; i >= all.size() - 50; --i) batch.push_back(tick(all.at(i).time, all.at(i).open, 3));
  int k = 0;
  for (auto _ : state) {
    batch[0]["close"] = all.constLast().open + 0.00001 * (++k % 5);
    view->update_candles_batch(batch);
    benchmark::DoNotOptimize(view->_all_candles.constLast().close);
  }
}

// The plain read: each bar's six numbers out of the parsed JSON.
std::vector<Candle> read_plain(const Json& bars) {
  std::vector<Candle> out;
  out.reserve(bars.size());
  for (const Json& b : bars) {
    out.push_back(Candle{b.at("time").get<qint64>(), b.at("open").get<double>(), b.at("high").get<double>(),
                         b.at("low").get<double>(), b.at("close").get<double>(), b.at("volume").get<double>()});
  }
  return out;
}

void BM_SetCandlesAgainstJsonRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Json& bars = bars_for(n);
  auto view = make_view(n);
  using Clock = std::chrono::steady_clock;
  double read_s = 0.0;
  double set_s = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto plain = read_plain(bars);
    benchmark::DoNotOptimize(plain.data());
    const auto t1 = Clock::now();
    view->set_candles(bars);
    benchmark::DoNotOptimize(view->_all_candles.size());
    const auto t2 = Clock::now();
    read_s += std::chrono::duration<double>(t1 - t0).count();
    set_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["json_read_ms"] = read_s / it * 1e3;
  state.counters["set_candles_ms"] = set_s / it * 1e3;
  state.counters["ratio"] = read_s > 0 ? set_s / read_s : 0.0;
}

}  // namespace

BENCHMARK(BM_LiveTailTick)->Arg(2000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveTailTickPlus15us)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveTailNewBar)->Arg(2000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCandleNewest)->Arg(2000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCandleInsert)->Arg(2000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Batch50)->Arg(2000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetCandlesAgainstJsonRead)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
