// Cost of the drawing and trade scene items on a pan step: 1,500 visible bars
// out of 10,000, one bar of pan (the range handler, the items' view-transform
// hooks, the overlays' re-layout) and one repaint into an offscreen image.
//
//   BM_PanStepBare         the chart alone
//   BM_PanStepSceneItems   with 20 freehand strokes of 500 points and 12 trade
//                          action overlays (target: at most 2 ms per step above
//                          the bare figure)
//   BM_PanStepSceneItemsPlus2ms  the same with a deliberate 2 ms busy wait per
//                          step in one item's view-transform hook: the proof
//                          that the figure above shows such a cost

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/graphics_object.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"

namespace {

using namespace orvanta;

constexpr int kBars = 10000;
using namespace orvanta::chart_bench;

class TableTradingTools : public ChartTradingTools {
 public:
  using ChartTradingTools::ChartTradingTools;
  ManagedTradeOverlayState _managed_trade_overlay_state(const QString& shape_id) const override {
    return states.value(shape_id);
  }
  QHash<QString, ManagedTradeOverlayState> states;
};

// Busy for a fixed time on every view-transform change.
class SlowItem : public canvas::GraphicsObject {
 public:
  void viewTransformChanged() override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  QRectF boundingRect() const override { return {}; }
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

struct Chart {
  std::unique_ptr<NativeChartView> view;
  QList<ManagedTradeActionOverlayItem*> overlays;
};

Chart make_chart(bool with_items, bool with_delay, int n_strokes = 20, int n_overlays = 12) {
  Chart c;
  c.view = make_view();
  NativeChartView& view = *c.view;
  view.set_candles(make_bars(kBars));
  show_last_bars(view, kBars);
  if (!with_items) return c;

  const auto range = view.view_box()->viewRange();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> step(-0.00005, 0.00005);
  for (int s = 0; s < n_strokes; ++s) {
    QList<QPointF> points;
    double price = range.y.lo + (range.y.hi - range.y.lo) * (0.1 + 0.04 * s);
    const double x0 = range.x.lo + s * 60.0;
    for (int i = 0; i < 500; ++i) {
      price += step(rng);
      points.append(QPointF(x0 + i * 0.5, price));
    }
    QPen pen(QColor("#f59e0b"));
    pen.setWidth(2);
    auto* stroke = new FreehandStrokeItem(QStringLiteral("pen%1").arg(s), points, pen, std::nullopt, true);
    view.plot_widget()->addItem(stroke);
  }

  auto tools = std::make_unique<TableTradingTools>(view, *view.drawing_tools());
  const char* roles[] = {"entry", "sl", "tp"};
  for (int i = 0; i < 12; ++i) {
    ManagedTradeOverlayState st;
    st.visible = true;
    st.role = roles[i % 3];
    st.price = range.y.lo + (range.y.hi - range.y.lo) * (0.2 + 0.05 * (i / 3));
    st.line_color = QStringLiteral("#22c55e");
    st.label = QStringLiteral("%1 #%2").arg(st.role.toUpper()).arg(i);
    st.actions = {{QStringLiteral("X"), QStringLiteral("X"), false}};
    if (st.role == QLatin1String("entry")) {
      st.label_pnl = QStringLiteral("P/L +12.34");
      for (const char* m : {"5", "10", "25", "50", "RF"}) st.menu_actions.append({m, m, false});
    }
    tools->states.insert(QStringLiteral("t%1").arg(i), st);
  }
  view._install_test_companion(std::move(tools));
  for (int i = 0; i < n_overlays; ++i) {
    auto* overlay = new ManagedTradeActionOverlayItem(&view, QStringLiteral("t%1").arg(i));
    view.plot_widget()->canvasScene()->addItem(overlay);
    c.overlays.append(overlay);
  }
  if (with_delay) view.plot_widget()->addItem(new SlowItem);
  return c;
}

void pan_steps(benchmark::State& state, bool with_items, bool with_delay, int n_strokes = 20, int n_overlays = 12) {
  Chart c = make_chart(with_items, with_delay, n_strokes, n_overlays);
  NativeChartView& view = *c.view;
  QImage image(view.plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double shift = -1.0;
  for (auto _ : state) {
    const auto r = view.view_box()->viewRange().x;
    view.view_box()->setXRange(r.lo + shift, r.hi + shift, 0.0);
    // The trade overlays follow the view, as their owner refreshes them on a range change.
    for (ManagedTradeActionOverlayItem* o : c.overlays) o->sync_geometry();
    view.plot_widget()->viewport()->render(&image);
    shift = -shift;
    benchmark::ClobberMemory();
  }
}

void BM_PanStepBare(benchmark::State& state) { pan_steps(state, false, false); }
void BM_PanStepSceneItems(benchmark::State& state) {
  pan_steps(state, true, false, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
void BM_PanStepSceneItemsPlus2ms(benchmark::State& state) { pan_steps(state, true, true); }

}  // namespace

BENCHMARK(BM_PanStepBare)->Unit(benchmark::kMicrosecond);
// Strokes and overlays apart, then together.
BENCHMARK(BM_PanStepSceneItems)->Args({20, 0})->Args({0, 12})->Args({20, 12})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanStepSceneItemsPlus2ms)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
