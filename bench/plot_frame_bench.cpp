// Frame-level figures of the plot: the repaint of a small part of an
// unchanged chart (what a translucent badge over the chart costs each time
// its text changes) on the 1920x1080 chart of chart_bench_setup.h, bare and
// with 500 drawings, through the widget's own paint into its backing store.
//
//   BM_RegionRepaint          one repaint of a 40x24 part of the plot
//   BM_RegionRepaintPlus200us the same with a 0.2 ms busy wait in every paint
//                             event of the plot: the proof
//   BM_RegionRepaintDrawings  the first case over 500 drawings, whose picture
//                             the plot keeps (counter reused: the last part
//                             came from it)
//   BM_RegionRepaintAfterTick the part repainted after a live tick changed
//                             the chart each time (the tick itself is not
//                             timed)
//   BM_...Direct              the bare and the after-tick cases with the
//                             viewport's kept parts off: the part painted
//                             every time, beside the figures above
// Counter put_back: the last part came back from the viewport's kept pixels.

#include <chrono>
#include <cmath>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/plot_layer_effect.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "charting/view/viewport_keeper.h"
#include "drawings_bench_setup.h"

namespace {

using namespace orvanta;
using namespace orvanta::chart_bench;

constexpr auto kProofDelay = std::chrono::microseconds(200);
constexpr int kBars = 3000;
constexpr int kDrawings = 500;

// Busy for the proof's time in every paint event of the watched widget.
class SlowPaints : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) busy_wait(kProofDelay);
    return false;
  }
};

std::unique_ptr<NativeChartView> make_chart(bool drawings) {
  auto view = make_view();
  ChartDrawingTools* tools = nullptr;
  if (drawings) {
    auto owned = std::make_unique<ChartDrawingTools>(*view);
    tools = owned.get();
    view->_install_test_companion(std::move(owned));
  }
  view->set_candles(bars_for(kBars));
  show_last_bars(*view, kBars);
  QApplication::processEvents();
  if (tools) {
    const Json shapes = mixed_drawings(view->view_box()->viewRange(), kBars, kDrawings, false);
    tools->set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    tools->_render_drawings();
  }
  // Settled: nothing pending, and whole frames alike enough times for the
  // plot to keep what it keeps between frames.
  QApplication::processEvents();
  for (int i = 0; i < 3; ++i) view->plot_widget()->viewport()->repaint();
  return view;
}

// Where the candle countdown sits: near the top of the plot, left of the axis.
QRect badge_part(const NativeChartView& view) {
  const QSize s = view.plot_widget()->viewport()->size();
  return QRect(s.width() / 2, 40, 40, 24);
}

void region_repaints(benchmark::State& state, bool drawings, bool slow, bool tick, bool keep_parts = true) {
  ViewportKeeper::setEnabled(keep_parts);
  auto view = make_chart(drawings);
  QWidget* viewport = view->plot_widget()->viewport();
  SlowPaints slow_paints;
  if (slow) viewport->installEventFilter(&slow_paints);
  const QRect part = badge_part(*view);
  Candle last = view->_all_candles.constLast();
  int n = 0;
  for (auto _ : state) {
    if (tick) {
      state.PauseTiming();
      last.close = last.open + ((++n % 2) ? 0.0002 : -0.0002);
      view->update_candles_live_tail(Json::array({Json{{"time", last.time},
                                                       {"open", last.open},
                                                       {"high", std::max(last.high, last.close)},
                                                       {"low", std::min(last.low, last.close)},
                                                       {"close", last.close},
                                                       {"volume", 1.0}}}));
      QApplication::processEvents();
      state.ResumeTiming();
    }
    viewport->repaint(part);
    benchmark::ClobberMemory();
  }
  state.counters["reused"] = view->view_box()->layerEffect()->lastPaintReused();
  state.counters["put_back"] = view->_viewport_keeper.lastPutBack();
  ViewportKeeper::setEnabled(true);
  if (slow) state.counters["delay_us"] = static_cast<double>(kProofDelay.count());
}

void BM_RegionRepaint(benchmark::State& s) { region_repaints(s, false, false, false); }
void BM_RegionRepaintPlus200us(benchmark::State& s) { region_repaints(s, false, true, false); }
void BM_RegionRepaintDrawings(benchmark::State& s) { region_repaints(s, true, false, false); }
void BM_RegionRepaintAfterTick(benchmark::State& s) { region_repaints(s, false, false, true); }
void BM_RegionRepaintDirect(benchmark::State& s) { region_repaints(s, false, false, false, false); }
void BM_RegionRepaintAfterTickDirect(benchmark::State& s) { region_repaints(s, false, false, true, false); }

}  // namespace

BENCHMARK(BM_RegionRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionRepaintPlus200us)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionRepaintDrawings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionRepaintAfterTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionRepaintDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionRepaintAfterTickDirect)->Unit(benchmark::kMicrosecond);

// ---- a tick's merged region, by groups and as one ---------------------------
//
//   BM_TickRegionByGroups         one repaint of what a live tick and a badge
//                                 refresh hand the plot as one region (the
//                                 price line across, the last candle's column,
//                                 its price label and a badge over an older
//                                 bar), painted group by group as the plot
//                                 paints it
//   BM_TickRegionAsOne            the same region with the viewport's kept
//                                 parts off: painted as one paint
//   BM_TickRegionByGroupsPlus200us the first case with a 0.2 ms busy wait in
//                                 each paint of the plot: the proof (the
//                                 viewport's paint event, split or not, is one
//                                 event to the filter)
// Counters: rects and groups of the region; split: the last paint was split.

namespace {

QRegion tick_region(NativeChartView& view) {
  const QRect plot = view.plot_widget()->viewport()->rect();
  const auto viewport_px = [&](double bar, double price) {
    const auto p = view._scene_pos_for_plot_point(bar, price);
    const QPointF scene = p ? *p : QPointF();
    return view.plot_widget()->mapFromScene(QPointF(std::floor(scene.x()), std::floor(scene.y())));
  };
  const qsizetype n = view._all_candles.size();
  const QPoint last = viewport_px(static_cast<double>(n - 1), view._all_candles.constLast().close);
  const QPoint old_bar = viewport_px(static_cast<double>(n - 120), view._all_candles.at(n - 120).close);
  // The shapes of the keeper's test: strip, column, label, badge.
  const QRect strip(0, last.y() - 7, plot.width(), 14);
  const QRect column(last.x() - 20, last.y() - 40, 43, 94);
  const QRect label(plot.width() - 82, last.y() - 8, 82, 15);
  const QRect badge(old_bar - QPoint(70, 20), QSize(143, 43));
  return (QRegion(strip) + column + label + badge) & plot;
}

void tick_region_repaints(benchmark::State& state, bool by_groups, bool slow) {
  ViewportKeeper::setEnabled(by_groups);
  auto view = make_chart(false);
  QWidget* viewport = view->plot_widget()->viewport();
  SlowPaints slow_paints;
  if (slow) viewport->installEventFilter(&slow_paints);
  const QRegion region = tick_region(*view);
  quint64 splits = view->_viewport_keeper.splitPaints();
  bool split = false;
  for (auto _ : state) {
    viewport->repaint(region);
    benchmark::ClobberMemory();
    const quint64 now = view->_viewport_keeper.splitPaints();
    split = now > splits;
    splits = now;
  }
  state.counters["rects"] = region.rectCount();
  state.counters["groups"] = static_cast<double>(ViewportKeeper::groups_of(region).size());
  state.counters["split"] = split;
  ViewportKeeper::setEnabled(true);
  if (slow) state.counters["delay_us"] = static_cast<double>(kProofDelay.count());
}

void BM_TickRegionByGroups(benchmark::State& s) { tick_region_repaints(s, true, false); }
void BM_TickRegionAsOne(benchmark::State& s) { tick_region_repaints(s, false, false); }
void BM_TickRegionByGroupsPlus200us(benchmark::State& s) { tick_region_repaints(s, true, true); }

}  // namespace

BENCHMARK(BM_TickRegionByGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickRegionAsOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickRegionByGroupsPlus200us)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
