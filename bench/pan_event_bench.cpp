// The event of a pan step alone: 500 drawings of all fourteen kinds with
// every extra on (labels, fills, price and time tags, fib and rr bands) over
// 1,500 visible bars on a 1920x1080 offscreen chart, moved three bars to the
// left and back. The range change re-lays out every drawing's overlays in
// place; the repaint is left out (the scene's deferred work runs between
// steps, untimed).
//
//   BM_PanRangeChange            one range change (counters: refresh_us, the
//                                overlay refresh alone, and new_items: scene
//                                items not there before the run, which must
//                                be 0)
//   BM_PanRangeChangePlus1ms     the same with a 1 ms busy wait in each
//                                overlay refresh: the proof that the figure
//                                shows such a cost

#include <chrono>
#include <memory>
#include <unordered_set>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"
#include "drawings_bench_setup.h"

namespace {

using namespace orvanta;
using namespace orvanta::chart_bench;
using Clock = std::chrono::steady_clock;

constexpr int kBars = 3000;
constexpr int kDrawings = 500;

class TimedTools : public ChartDrawingTools {
 public:
  using ChartDrawingTools::ChartDrawingTools;
  void _refresh_dynamic_drawing_overlays() override {
    const auto t0 = Clock::now();
    if (refresh_delay.count()) busy_wait(refresh_delay);
    ChartDrawingTools::_refresh_dynamic_drawing_overlays();
    refresh_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  double refresh_us = 0;
  std::chrono::microseconds refresh_delay{0};
};

void range_changes(benchmark::State& state, std::chrono::microseconds refresh_delay) {
  std::unique_ptr<NativeChartView> view = make_view();
  auto owned = std::make_unique<TimedTools>(*view);
  TimedTools* tools = owned.get();
  view->_install_test_companion(std::move(owned));
  view->set_candles(bars_for(kBars));
  show_last_bars(*view, kBars);
  QApplication::processEvents();
  tools->set_drawings_state(
      Json{{"v", 2}, {"engine", "native"}, {"shapes", mixed_drawings(view->view_box()->viewRange(), kBars, kDrawings, true)}});
  view->_selected_drawing_id = QStringLiteral("d5");
  tools->_render_drawings();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  tools->refresh_delay = refresh_delay;
  NativeViewBox* box = view->view_box();
  const canvas::ViewRange start = box->viewRange();
  const std::unordered_set<const QGraphicsItem*> before = scene_items(*view);
  const double refresh_before = tools->refresh_us;
  long steps = 0;
  for (auto _ : state) {
    const double dx = (steps % 2 == 0) ? -3.0 : 0.0;
    box->setXRange(start.x.lo + dx, start.x.hi + dx, 0.0);
    ++steps;
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  long created = 0;
  for (const QGraphicsItem* item : scene_items(*view)) created += before.count(item) ? 0 : 1;
  state.counters["refresh_us"] = steps ? (tools->refresh_us - refresh_before) / steps : 0;
  state.counters["new_items"] = static_cast<double>(created);
}

void BM_PanRangeChange(benchmark::State& s) { range_changes(s, std::chrono::microseconds(0)); }
void BM_PanRangeChangePlus1ms(benchmark::State& s) { range_changes(s, std::chrono::microseconds(1000)); }

}  // namespace

BENCHMARK(BM_PanRangeChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanRangeChangePlus1ms)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
