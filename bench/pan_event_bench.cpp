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

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <unordered_set>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/native/chart_drawing_tools.h"
#include "charting/native/native_chart_view.h"
#include "charting/native/native_view_box.h"
#include "core/json_text.h"

namespace {

using namespace orvanta;
using namespace orvanta::chart_bench;
using Clock = std::chrono::steady_clock;

constexpr int kBars = 3000;
constexpr int kDrawings = 500;

void busy_wait(std::chrono::microseconds d) {
  const auto until = Clock::now() + d;
  while (Clock::now() < until) {
  }
}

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

// The drawings of the drawings benchmark with every extra on.
Json mixed_drawings(const canvas::ViewRange& range, bool extras = true) {
  static const char* kinds[] = {"hline", "vline", "trend", "ray", "arrow",  "box", "circle",
                                "text",  "fib",   "rr",    "ruler", "marker", "pen", "path"};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> ux(0.02, 0.98);
  std::uniform_real_distribution<double> uy(0.05, 0.95);
  auto bar_time = [](double x) { return kStart + static_cast<qint64>(std::clamp(x, 0.0, kBars - 1.0)) * 60; };
  auto px = [&] { return range.x.lo + ux(rng) * (range.x.hi - range.x.lo); };
  auto py = [&] { return range.y.lo + uy(rng) * (range.y.hi - range.y.lo); };
  Json shapes = Json::array();
  for (int i = 0; i < kDrawings; ++i) {
    const std::string kind = kinds[i % 14];
    Json s{{"id", "d" + std::to_string(i)}, {"type", kind}, {"style", {{"lineWidth", 1 + i % 3}}}};
    if (extras) {
      static const std::unordered_set<std::string> labelled{"hline", "vline", "trend", "ray", "box", "circle"};
      if (labelled.count(kind)) s["style"]["text"] = "label " + std::to_string(i);
      if (kind == "box" || kind == "circle") s["style"]["fillOpacity"] = 0.25;
    }
    const double x1 = px();
    const double x2 = std::min(x1 + 5 + ux(rng) * 60, range.x.hi);
    if (kind == "hline") {
      s["p"] = py();
    } else if (kind == "vline") {
      s["t"] = bar_time(x1);
    } else if (kind == "text") {
      s["t"] = bar_time(x1);
      s["p"] = py();
      s["text"] = "note " + std::to_string(i);
    } else if (kind == "marker" || kind == "pen" || kind == "path") {
      Json pts = Json::array();
      double p = py();
      for (int k = 0; k < (kind == "path" ? 5 : 40); ++k) {
        pts.push_back(Json::array({bar_time(x1 + k), p}));
        p += (uy(rng) - 0.5) * 0.0004;
      }
      s["points"] = pts;
    } else {
      s["t1"] = bar_time(x1);
      s["p1"] = py();
      s["t2"] = bar_time(kind == "ray" ? x1 + 1 : x2);
      s["p2"] = kind == "ray" ? s["p1"].get<double>() : py();
    }
    shapes.push_back(s);
  }
  return shapes;
}

std::unordered_set<const QGraphicsItem*> scene_items(NativeChartView& view) {
  std::unordered_set<const QGraphicsItem*> out;
  for (const QGraphicsItem* item : view.plot_widget()->scene()->items()) out.insert(item);
  return out;
}

void range_changes(benchmark::State& state, std::chrono::microseconds refresh_delay) {
  std::unique_ptr<NativeChartView> view = make_view();
  auto owned = std::make_unique<TimedTools>(*view);
  TimedTools* tools = owned.get();
  view->_install_test_companion(std::move(owned));
  view->set_candles(bars_for(kBars));
  show_last_bars(*view, kBars);
  QApplication::processEvents();
  tools->set_drawings_state(
      Json{{"v", 2}, {"engine", "native"}, {"shapes", mixed_drawings(view->view_box()->viewRange())}});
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
