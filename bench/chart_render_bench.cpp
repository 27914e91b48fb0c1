// Chart rendering figures: a chart of 1,500 visible bars out of 2,000,
// 10,000 and 100,000 loaded, drawn into an offscreen 1920x1080 image.
//
//   BM_SetCandles      full replacement of the series (parse, clean, index, render)
//   BM_FullRepaint     one paint of the whole plot (candles, grid, axes)
//   BM_CandleLayerRepaint  the candle item's paint alone
//   BM_PanStep         one bar of pan: the range handling plus the repaint
//   BM_ContinuousPan   one step of a mouse drag (8 px) through the chart's
//                      pan rule: range handler, price fit, overlays and the
//                      repaint (target: at most 8 ms per step)
//   BM_MemoryPerBar    heap bytes the chart keeps per loaded bar (counter)

#include <malloc.h>

#include <cmath>
#include <memory>

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/candle_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"

namespace {

using orvanta::Json;
using orvanta::NativeChartView;

using namespace orvanta::chart_bench;

void repaint(NativeChartView& view, QImage& image) {
  QWidget* viewport = view.plot_widget()->viewport();
  viewport->render(&image);
}

void BM_SetCandles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Json& bars = bars_for(n);
  auto view = make_view();
  for (auto _ : state) {
    view->set_candles(bars);
    benchmark::DoNotOptimize(view->_all_candles.size());
  }
  state.counters["bars"] = n;
}

void BM_FullRepaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_candles(bars_for(n));
  show_last_bars(*view, n);
  QImage image(view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    repaint(*view, image);
    benchmark::ClobberMemory();
  }
  state.counters["drawn_bars"] = view->_render_window->second - view->_render_window->first;
  state.counters["width"] = image.width();
  state.counters["height"] = image.height();
}

// The candle layer alone: the candle item's paint of the render window.
void BM_CandleLayerRepaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_candles(bars_for(n));
  show_last_bars(*view, n);
  QImage image(view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const QTransform device = view->_candle_item->deviceTransform(view->plot_widget()->viewportTransform());
  for (auto _ : state) {
    QPainter p(&image);
    p.setTransform(device);
    view->_candle_item->paint(&p, nullptr, nullptr);
    p.end();
    benchmark::ClobberMemory();
  }
}

void BM_PanStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_candles(bars_for(n));
  show_last_bars(*view, n);
  QImage image(view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double shift = -1.0;
  for (auto _ : state) {
    const auto r = view->view_box()->viewRange().x;
    view->view_box()->setXRange(r.lo + shift, r.hi + shift, 0.0);  // the range handler redraws the window
    repaint(*view, image);
    shift = -shift;
    benchmark::ClobberMemory();
  }
}

void BM_ContinuousPan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_candles(bars_for(n));
  show_last_bars(*view, n);
  view->_lazy_history_exhausted = true;  // no page will ever answer here
  QImage image(view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  // Drag toward older bars for a while, then back, so the view stays inside the data.
  double step_px = 8.0;
  int steps = 0;
  for (auto _ : state) {
    view->_apply_view_box_pan_drag(step_px, 0.0);
    repaint(*view, image);
    if (++steps % 200 == 0) step_px = -step_px;
    benchmark::ClobberMemory();
  }
  state.counters["visible_bars"] = view->view_box()->viewRange().x.span();
}

void BM_MemoryPerBar(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Json& bars = bars_for(n);
  double per_bar = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto view = make_view();
    malloc_trim(0);
    // Large blocks live in their own mappings (hblkhd), apart from the heap.
    const auto before = mallinfo2().uordblks + mallinfo2().hblkhd;
    state.ResumeTiming();
    view->set_candles(bars);
    state.PauseTiming();
    malloc_trim(0);
    const auto after = mallinfo2().uordblks + mallinfo2().hblkhd;
    per_bar = static_cast<double>(after - before) / n;
    view.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_bar"] = per_bar;
}

}  // namespace

BENCHMARK(BM_SetCandles)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CandleLayerRepaint)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanStep)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContinuousPan)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerBar)->Arg(2000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }

