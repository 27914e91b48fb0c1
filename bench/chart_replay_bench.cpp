// Replay and sessions overlay figures on the offscreen 1920x1080 chart.
//
//   BM_ReplayStep              one replay step forward with 1,500 visible bars
//                              of 10,000 and 100,000 loaded, sessions and day
//                              separators on (target: at most 2 ms per step);
//                              source_builds counts regroupings during the run
//                              and must stay 0
//   BM_ReplayStepPlus1ms       the same with a 1 ms busy listener on the step's
//                              "tick": the proof that the figure shows it
//   BM_ContinuousPanSessions   one 8 px drag step through the pan rule plus the
//                              repaint, H1 with sessions and day separators on
//                              (target: at most 8 ms per step)
//   BM_ContinuousPanSessionsPlus1ms  the same with a 1 ms busy listener on the
//                              view box's range change: the proof
//   BM_SessionsSourceBuild     grouping 10,000 loaded bars into sessions and
//                              separators (printed, no target)
//   BM_SessionsSourceBuildPlus1ms  the same with a 1 ms busy wait: the proof

#include <chrono>
#include <memory>

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"

namespace {

using namespace orvanta;
using namespace orvanta::chart_bench;

void busy_wait_1ms() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
  while (std::chrono::steady_clock::now() < until) {
  }
}

Json sessions_on() {
  return Json{{"enabled", true},
              {"separators", {{"day", true}, {"week", false}, {"month", false}}},
              {"times",
               {{"AsiaStart", "00:00"},
                {"AsiaEnd", "08:00"},
                {"LondonStart", "08:00"},
                {"LondonEnd", "16:00"},
                {"NyStart", "13:00"},
                {"NyEnd", "21:00"}}},
              {"colors", Json::object()},
              {"show_times", true},
              {"sessions_tz", "UTC"},
              {"calendar_tz", "UTC"}};
}

// The M1 walk of the shared set-up respaced to hours.
Json h1_bars(int n) {
  Json bars = bars_for(n);
  for (std::size_t i = 0; i < bars.size(); ++i) bars[i]["time"] = kStart + static_cast<qint64>(i) * 3600;
  return bars;
}

void replay_steps(benchmark::State& state, bool slow) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_candles(bars_for(n));
  view->set_sessions_config(sessions_on());
  view->_lazy_history_exhausted = true;
  show_last_bars(*view, n);
  if (slow) QObject::connect(view->chart_bridge(), &NativeChartBridge::replay_event, [] { busy_wait_1ms(); });
  const int start = n / 2;
  view->start_chart_replay_at_index(start);  // fits 1,500 bars to the cut
  QApplication::processEvents();
  const int builds = view->_session_overlay_source_builds;
  for (auto _ : state) {
    if (!view->_replay_step_forward()) {
      state.PauseTiming();
      view->start_chart_replay_at_index(start);
      state.ResumeTiming();
    }
    benchmark::ClobberMemory();
  }
  state.counters["visible_bars"] = view->view_box()->viewRange().x.span();
  state.counters["source_builds"] = view->_session_overlay_source_builds - builds;
  if (view->_session_overlay_source_builds != builds) state.SkipWithError("a replay step regrouped the sessions");
}

void BM_ReplayStep(benchmark::State& state) { replay_steps(state, false); }
void BM_ReplayStepPlus1ms(benchmark::State& state) { replay_steps(state, true); }

void continuous_pan(benchmark::State& state, bool slow) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_context("EURUSD", "H1");
  view->set_candles(h1_bars(n));
  view->set_sessions_config(sessions_on());
  show_last_bars(*view, n);
  view->_lazy_history_exhausted = true;
  if (slow) QObject::connect(view->view_box(), &canvas::ViewBox::sigRangeChanged, [] { busy_wait_1ms(); });
  QImage image(view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double step_px = 8.0;
  int steps = 0;
  for (auto _ : state) {
    view->_apply_view_box_pan_drag(step_px, 0.0);
    view->plot_widget()->viewport()->render(&image);
    if (++steps % 200 == 0) step_px = -step_px;
    benchmark::ClobberMemory();
  }
  state.counters["boxes"] = static_cast<double>(view->_session_overlay_payload()->sessions.size());
}

void BM_ContinuousPanSessions(benchmark::State& state) { continuous_pan(state, false); }
void BM_ContinuousPanSessionsPlus1ms(benchmark::State& state) { continuous_pan(state, true); }

void source_build(benchmark::State& state, bool slow) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_context("EURUSD", "H1");
  view->set_candles(h1_bars(n));
  show_last_bars(*view, n);
  view->set_sessions_config(sessions_on());
  for (auto _ : state) {
    view->_reset_session_overlay_cache(true);
    view->_rebuild_session_overlay_payload();
    if (slow) busy_wait_1ms();
    benchmark::ClobberMemory();
  }
  state.counters["records"] = static_cast<double>(view->_session_overlay_source_cache.sessions.size());
}

void BM_SessionsSourceBuild(benchmark::State& state) { source_build(state, false); }
void BM_SessionsSourceBuildPlus1ms(benchmark::State& state) { source_build(state, true); }

}  // namespace

BENCHMARK(BM_ReplayStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayStepPlus1ms)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContinuousPanSessions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContinuousPanSessionsPlus1ms)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionsSourceBuild)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionsSourceBuildPlus1ms)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
