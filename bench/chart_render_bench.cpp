// Chart rendering figures: a chart of 1,500 visible bars out of 2,000,
// 10,000 and 100,000 loaded, the price range fitted to them, drawn into an
// offscreen 1920x1080 image.
//
//   BM_SetCandles      full replacement of the series (parse, clean, index, render)
//   BM_FullRepaint     one paint of the whole plot (candles, grid, axes)
//                      (target: at most 0.5 ms, counter target_us)
//   BM_FullRepaintPlus500us  the same with a scene item that paints for
//                      0.5 ms: the proof that the figure shows a paint
//   BM_CandleLayerRepaint  the candle item's paint alone
//   BM_PanStep         one bar of pan: the range handling plus the repaint
//                      (target: at most 0.5 ms, counter target_us; counter
//                      recorded_bars: bars recorded afresh per step)
//   BM_PanStepPlus500us  the same with a 0.5 ms busy listener on the range
//                      change: the proof
//   BM_ContinuousPan   one step of a mouse drag (8 px) through the chart's
//                      pan rule: range handler, price fit, overlays and the
//                      repaint (target: at most 8 ms per step)
//   BM_MemoryPerBar    heap bytes the chart keeps per loaded bar (counter
//                      bytes_per_bar; target: 48 at 1,000,000, counter
//                      target_bytes)
//   BM_MemoryPerBarPlus8  the same with 8 more bytes per bar held by the
//                      chart's owner: the proof that the counter sees them

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/graphics_object.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/candle_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"

namespace {

using orvanta::Json;
using orvanta::NativeChartView;

using namespace orvanta::chart_bench;

constexpr auto kProofDelay = std::chrono::microseconds(500);

void busy_wait(std::chrono::microseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Over the plot, outside its data layer: painted on every repaint.
class SlowPaintItem : public orvanta::canvas::GraphicsObject {
 public:
  QRectF boundingRect() const override { return QRectF(10, 10, 50, 50); }
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override { busy_wait(kProofDelay); }
};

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

void full_repaints(benchmark::State& state, bool slow) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_candles(bars_for(n));
  show_last_bars(*view, n);
  if (slow) view->plot_widget()->canvasScene()->addItem(new SlowPaintItem);
  QImage image(view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    repaint(*view, image);
    benchmark::ClobberMemory();
  }
  state.counters["drawn_bars"] = view->_render_window->second - view->_render_window->first;
  state.counters["width"] = image.width();
  state.counters["height"] = image.height();
  state.counters["target_us"] = 500;
  if (slow) state.counters["delay_us"] = static_cast<double>(kProofDelay.count());
}

void BM_FullRepaint(benchmark::State& state) { full_repaints(state, false); }
void BM_FullRepaintPlus500us(benchmark::State& state) { full_repaints(state, true); }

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

void pan_steps(benchmark::State& state, bool slow) {
  const int n = static_cast<int>(state.range(0));
  auto view = make_view();
  view->set_candles(bars_for(n));
  show_last_bars(*view, n);
  if (slow) {
    QObject::connect(view->view_box(), &orvanta::canvas::ViewBox::sigRangeChanged, [] { busy_wait(kProofDelay); });
  }
  QImage image(view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double shift = -1.0;
  double recorded = 0;
  long steps = 0;
  for (auto _ : state) {
    const auto r = view->view_box()->viewRange().x;
    view->view_box()->setXRange(r.lo + shift, r.hi + shift, 0.0);  // the range handler redraws the window
    recorded += static_cast<double>(view->_candle_item->last_recorded_bars());
    repaint(*view, image);
    shift = -shift;
    ++steps;
    benchmark::ClobberMemory();
  }
  state.counters["recorded_bars"] = steps > 0 ? recorded / static_cast<double>(steps) : 0.0;
  state.counters["target_us"] = 500;
  if (slow) state.counters["delay_us"] = static_cast<double>(kProofDelay.count());
}

void BM_PanStep(benchmark::State& state) { pan_steps(state, false); }
void BM_PanStepPlus500us(benchmark::State& state) { pan_steps(state, true); }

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

void memory_per_bar(benchmark::State& state, bool extra) {
  const int n = static_cast<int>(state.range(0));
  const Json& bars = bars_for(n);
  double per_bar = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto view = make_view();
    std::vector<qint64> held;
    malloc_trim(0);
    // Large blocks live in their own mappings (hblkhd), apart from the heap.
    const auto before = mallinfo2().uordblks + mallinfo2().hblkhd;
    state.ResumeTiming();
    view->set_candles(bars);
    if (extra) held.assign(static_cast<std::size_t>(n), 0);
    state.PauseTiming();
    malloc_trim(0);
    const auto after = mallinfo2().uordblks + mallinfo2().hblkhd;
    per_bar = static_cast<double>(after - before) / n;
    benchmark::DoNotOptimize(held.data());
    view.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_bar"] = per_bar;
  state.counters["target_bytes"] = 48;
}

void BM_MemoryPerBar(benchmark::State& state) { memory_per_bar(state, false); }
void BM_MemoryPerBarPlus8(benchmark::State& state) { memory_per_bar(state, true); }

}  // namespace

BENCHMARK(BM_SetCandles)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaintPlus500us)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CandleLayerRepaint)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanStep)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanStepPlus500us)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContinuousPan)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerBar)->Arg(2000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerBarPlus8)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }

