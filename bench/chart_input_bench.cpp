// Cost of one pointer move over the chart: the scene mouse move through the
// event router plus the hover handler in crosshair mode with the magnet on,
// 1,500 visible bars out of 10,000, crosshair lines and badges placed.
//
//   BM_PointerMove            the move alone (target: at most 1 ms per event)
//   BM_PointerMoveRepaint     the move and the repaint of the 1920x1080 viewport
//                             that follows (target: the full-repaint figure)
//   BM_PointerMovePlus1ms     the move with a deliberate 1 ms busy wait in the
//                             magnet step: the proof that the figure shows it

#include <chrono>
#include <memory>

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"

namespace {

using namespace orvanta;

constexpr int kBars = 10000;

// The magnet step made slow on purpose.
class SlowMagnetTools : public ChartDrawingTools {
 public:
  using ChartDrawingTools::ChartDrawingTools;
  std::tuple<double, double, qint64> _magnet_hover_values(double x, double y) const override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < until) {
    }
    return ChartDrawingTools::_magnet_hover_values(x, y);
  }
};

void pointer_moves(benchmark::State& state, bool repaint, bool slow) {
  const std::unique_ptr<NativeChartView> owned = chart_bench::make_view();
  NativeChartView& view = *owned;
  view.set_candles(chart_bench::bars_for(kBars));
  chart_bench::show_last_bars(view, kBars);
  view.apply_perf_config(Json::object({{"magnetMode", "strong"}}));
  if (slow) view._install_test_companion(std::make_unique<SlowMagnetTools>(view));
  view.drawing_tools()->_set_tool_mode(QStringLiteral("cursor"));
  QApplication::processEvents();
  QGraphicsScene* scene = view.plot_widget()->scene();
  const QRectF area = view._plot_data_scene_rect();
  QImage image(view.plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double x = area.left() + 10;
  for (auto _ : state) {
    x = x + 7 > area.right() - 10 ? area.left() + 10 : x + 7;
    const QPointF p(x, area.center().y() + (static_cast<int>(x) % 40));
    QGraphicsSceneMouseEvent ev(QEvent::GraphicsSceneMouseMove);
    ev.setScenePos(p);
    ev.setButtons(Qt::NoButton);
    QApplication::sendEvent(scene, &ev);
    view._on_mouse_moved(p);
    if (repaint) view.plot_widget()->viewport()->render(&image);
    benchmark::ClobberMemory();
  }
}

void BM_PointerMove(benchmark::State& state) { pointer_moves(state, false, false); }
void BM_PointerMoveRepaint(benchmark::State& state) { pointer_moves(state, true, false); }
void BM_PointerMovePlus1ms(benchmark::State& state) { pointer_moves(state, false, true); }

}  // namespace

BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMoveRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMovePlus1ms)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
