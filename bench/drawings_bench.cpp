// Cost of the rendered drawings: 500 drawings of all fourteen kinds over
// 1,500 visible bars on a 1920x1080 offscreen chart.
//
//   BM_RenderDrawings            a full render (counter: items made)
//   BM_RenderDrawingsPlus2ms     the same with a 2 ms busy wait per render
//   BM_RepaintPlot               one full repaint of the plot into an image
//                                (target: at most 4 ms, counter target_ms)
//   BM_RepaintPlotPlus2ms        the same with an item that paints for 2 ms
//   BM_RepaintPlotChangedUnder   a full repaint after a change under the
//                                drawings near the plot's bottom (and its
//                                ...Plus2ms proof)
//   BM_DrawingIdAtScenePos       the drawing under the pointer on mouse moves
//                                across the chart (target: at most 0.2 ms,
//                                p99 reported)
//   BM_SceneHitsMovableDrawing   whether a press there would move a drawing
//                                (target: at most 0.2 ms, p99 reported)
//   BM_...Plus200us              the two hit tests with a 0.2 ms busy wait
//                                per call
//   BM_DragTrendHandle           one mouse move of a drag with its read-back,
//   BM_DragBoxCorner             in-place overlay update and repaint (target:
//   BM_DragFibBody               at most 1 ms per event; counters: share of
//                                moves that read the shape back from the item,
//                                and event_us: the event without the repaint)
//   BM_DragTrendHandlePlus1ms    the trend drag with a 1 ms busy wait in each
//                                read-back
//   BM_Drag...Painted            the drags with the widget's own repaint of
//                                what the event made dirty, into the
//                                window's backing store (target as above;
//                                counters: paints and painted pixels per
//                                move; the full viewport is 2,073,600)
//   BM_...Extras                 the cases above again with every extra on:
//                                labels on lines, boxes and circles, fills,
//                                price and time tags, fib and rr bands
//   BM_PanStep                   one pan step with every extra on: a range
//                                change (which re-lays out every drawing's
//                                overlays in place through
//                                _refresh_dynamic_drawing_overlays) and a
//                                full repaint (target: at most 16 ms, one
//                                frame at 60 Hz, counter target_ms; counters:
//                                event_us without the repaint, refreshes per
//                                step, refresh_us: the overlay refresh alone,
//                                and new_items: scene items that were
//                                not there before the run, which must be 0)
//   BM_PanStepPlus2ms            the pan step with a 2 ms busy wait in each
//                                overlay refresh
//   BM_PanStepOneWay             pan steps of a fraction of a bar that never
//                                come back to an earlier place, as a drag
//                                pan does, so no kept picture of a drawing
//                                fits (target: at most 16 ms, counters as
//                                BM_PanStep); BM_PanStep's steps go back
//                                and forth
//   BM_PanStepOneWayPlus2ms      the one-way pan with a 2 ms busy wait in
//                                each overlay refresh
// The Plus cases are the proofs that the figures above show such a cost.

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <benchmark/benchmark.h>

#include "chart_bench_setup.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/graphics_object.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/roi_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/input_state_provider.h"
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

// Drawing tools with deliberate delays for the proof cases.
class SlowTools : public ChartDrawingTools {
 public:
  using ChartDrawingTools::ChartDrawingTools;
  void _refresh_drawing_focus_ui(bool refresh_state) override {
    if (render_delay.count()) busy_wait(render_delay);
    ChartDrawingTools::_refresh_drawing_focus_ui(refresh_state);
  }
  std::optional<QString> _drawing_id_at_scene_pos(QPointF p) const override {
    if (hit_delay.count()) busy_wait(hit_delay);
    return ChartDrawingTools::_drawing_id_at_scene_pos(p);
  }
  bool _scene_hits_movable_drawing(QPointF p) const override {
    if (hit_delay.count()) busy_wait(hit_delay);
    return ChartDrawingTools::_scene_hits_movable_drawing(p);
  }
  void _sync_shape_from_item(const QString& shape_id, bool refresh_overlays) override {
    ++syncs;
    if (sync_delay.count()) busy_wait(sync_delay);
    ChartDrawingTools::_sync_shape_from_item(shape_id, refresh_overlays);
  }
  void _refresh_dynamic_drawing_overlays() override {
    ++refreshes;
    const auto t0 = Clock::now();
    if (refresh_delay.count()) busy_wait(refresh_delay);
    ChartDrawingTools::_refresh_dynamic_drawing_overlays();
    refresh_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  double refresh_us = 0;
  std::chrono::microseconds render_delay{0};
  std::chrono::microseconds refresh_delay{0};
  long refreshes = 0;
  std::chrono::microseconds sync_delay{0};
  long syncs = 0;
  std::chrono::microseconds hit_delay{0};
};

class SlowPaintItem : public canvas::GraphicsObject {
 public:
  explicit SlowPaintItem(std::chrono::microseconds d = std::chrono::milliseconds(2)) : delay_(d) {}
  QRectF boundingRect() const override { return QRectF(10, 10, 50, 50); }  // scene pixels
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override { busy_wait(delay_); }

 private:
  std::chrono::microseconds delay_;
};

// The left button stays held between the synthetic events of a drag.
struct HeldInput : InputStateProvider {
  Qt::MouseButtons buttons = Qt::NoButton;
  Qt::MouseButtons mouse_buttons() const override { return buttons; }
  Qt::KeyboardModifiers keyboard_modifiers() const override { return Qt::NoModifier; }
};

struct Chart {
  std::unique_ptr<NativeChartView> view;
  SlowTools* tools = nullptr;
};

Chart make_chart(bool extras = false) {
  Chart c;
  c.view = make_view();
  NativeChartView& view = *c.view;
  auto tools = std::make_unique<SlowTools>(view);
  c.tools = tools.get();
  view._install_test_companion(std::move(tools));
  view.set_candles(bars_for(kBars));
  show_last_bars(view, kBars);
  QApplication::processEvents();
  const Json shapes = mixed_drawings(view.view_box()->viewRange(), kBars, kDrawings, extras);
  c.tools->set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
  view._selected_drawing_id = QStringLiteral("d5");
  c.tools->_render_drawings();
  QApplication::processEvents();
  return c;
}

void render_drawings(benchmark::State& state, std::chrono::microseconds delay, bool extras = false) {
  Chart c = make_chart(extras);
  c.tools->render_delay = delay;
  for (auto _ : state) {
    c.tools->_render_drawings();
    // The removed items go with their deferred deletes.
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  int items = 0;
  for (const DrawingRenderInfo& info : c.view->_drawing_items) items += info.items.size() + (info.arrow_child ? 1 : 0);
  state.counters["drawings"] = static_cast<double>(c.view->_drawing_items.size());
  state.counters["items"] = items;
}

// Printed beside the figure it bounds.
constexpr double kRepaintTargetMs = 4.0;
constexpr double kPanStepTargetMs = 16.0;

void repaint(benchmark::State& state, bool slow, bool extras = false) {
  Chart c = make_chart(extras);
  if (slow) c.view->plot_widget()->canvasScene()->addItem(new SlowPaintItem);
  QImage image(c.view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    c.view->plot_widget()->viewport()->render(&image);
    benchmark::ClobberMemory();
  }
  state.counters["target_ms"] = kRepaintTargetMs;
}

// Pointer positions on a zigzag across the data area.
std::vector<QPointF> mouse_path(const NativeChartView& view) {
  const QRectF r = view._plot_data_scene_rect();
  std::vector<QPointF> out;
  for (int i = 0; i < 997; ++i) {
    const double f = i / 997.0;
    out.emplace_back(r.left() + f * r.width(), r.top() + std::abs(std::fmod(f * 7.0, 2.0) - 1.0) * r.height());
  }
  return out;
}

template <class Hit>
void hit_moves(benchmark::State& state, std::chrono::microseconds delay, Hit hit, bool extras = false) {
  Chart c = make_chart(extras);
  c.tools->hit_delay = delay;
  const std::vector<QPointF> path = mouse_path(*c.view);
  std::vector<double> us;
  us.reserve(100000);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(hit(*c.tools, path[i++ % path.size()]));
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void send_mouse(NativeChartView& view, HeldInput& held, QEvent::Type type, QPointF scene) {
  QWidget* port = view.plot_widget()->viewport();
  const QPointF pos = view.plot_widget()->viewportTransform().map(scene);
  held.buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent ev(type, pos, port->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                 held.buttons, Qt::NoModifier);
  QApplication::sendEvent(port, &ev);
}

enum class DragGrip { TrendHandle, BoxCorner, FibBody };

// Where the drag of `id` starts: a handle of the item, or for the fib a
// point of its footprint clear of its handles and guide.
std::optional<QPointF> grip_point(Chart& c, const QString& id, DragGrip grip) {
  const auto it = c.view->_drawing_items.find(id);
  if (it == c.view->_drawing_items.end()) return std::nullopt;
  const auto* roi = dynamic_cast<const canvas::RoiItem*>(it->item);
  if (grip != DragGrip::FibBody) {
    if (!roi || roi->handles().isEmpty()) return std::nullopt;
    return roi->handles().back()->sceneBoundingRect().center();
  }
  const QRectF band = c.tools->_drawing_scene_rect(id);
  for (int iy = 1; iy < 20; ++iy) {
    for (int ix = 1; ix < 20; ++ix) {
      const QPointF p(band.left() + band.width() * ix / 20.0, band.top() + band.height() * iy / 20.0);
      if (c.tools->_should_begin_fib_rr_footprint_drag(id, p)) return p;
    }
  }
  return std::nullopt;
}

// `painted`: the repaint is the widget's own (only what the event made dirty,
// into the window's backing store) instead of a full render into an image.
void drag_moves(benchmark::State& state, DragGrip grip, std::chrono::microseconds read_back_delay,
                bool extras = false, bool painted = false) {
  Chart c = make_chart(extras);
  HeldInput held;
  InputStateProvider::install(&held);
  // Trends are d2, d16, ..., boxes d5, d19, ..., fibs d8, d22, ... (kinds
  // cycle through the table); the first one that a press on its grip takes
  // is dragged.
  const int first = grip == DragGrip::TrendHandle ? 2 : grip == DragGrip::BoxCorner ? 5 : 8;
  QString id;
  std::optional<QPointF> start;
  for (int i = first; i < kDrawings && !start; i += 14) {
    const QString candidate = QStringLiteral("d%1").arg(i);
    c.tools->_focus_drawing_for_direct_interaction(candidate);
    QApplication::processEvents();
    const auto p = grip_point(c, candidate, grip);
    if (!p) continue;
    send_mouse(*c.view, held, QEvent::MouseButtonPress, *p);
    if (c.view->_selected_drawing_id == candidate) {
      id = candidate;
      start = p;
    } else {
      send_mouse(*c.view, held, QEvent::MouseButtonRelease, *p);
      QApplication::processEvents();
    }
  }
  if (!start) {
    InputStateProvider::install(nullptr);
    state.SkipWithError("no uncovered grip point on a drawing of the kind");
    return;
  }
  c.tools->sync_delay = read_back_delay;
  // Deletes the set-up left behind: outside a running event loop nothing
  // sends them, and every processEvents() below would walk and re-post them
  // (an application's loop deletes them as it goes).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Pixels the viewport repaints, to show a partial repaint really is one.
  struct PaintSpy : QObject {
    long area = 0, events = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        ++events;
        for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) area += long(r.width()) * r.height();
      }
      return false;
    }
  } spy;
  if (painted) c.view->plot_widget()->viewport()->installEventFilter(&spy);
  QImage image(c.view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  long moves = 0;
  double event_us = 0;
  const long syncs_before = c.tools->syncs;
  for (auto _ : state) {
    // Back and forth over 12 px so every event changes the geometry.
    const double dx = (moves % 12) - 6.0;
    const auto t0 = Clock::now();
    send_mouse(*c.view, held, QEvent::MouseMove, *start + QPointF(dx, dx / 2));
    event_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (painted) {
      QApplication::processEvents();
    } else {
      c.view->plot_widget()->viewport()->render(&image);
    }
    benchmark::ClobberMemory();
    ++moves;
  }
  send_mouse(*c.view, held, QEvent::MouseButtonRelease, *start);
  QApplication::processEvents();
  InputStateProvider::install(nullptr);
  state.counters["event_us"] = moves ? event_us / moves : 0;
  if (painted) {
    state.counters["paints_per_move"] = moves ? static_cast<double>(spy.events) / moves : 0;
    state.counters["painted_px_per_move"] = moves ? static_cast<double>(spy.area) / moves : 0;
  }
  state.counters["read_backs_per_move"] = moves ? static_cast<double>(c.tools->syncs - syncs_before) / moves : 0;
}

// One pan step: the range change and the repaint. A function of its own so
// that a profiler can collect just this (callgrind --toggle-collect).
[[gnu::noinline]] double pan_step(NativeChartView& view, const canvas::ViewRange& start, double dx, QImage& image) {
  const auto t0 = Clock::now();
  view.view_box()->setXRange(start.x.lo + dx, start.x.hi + dx, 0.0);
  const double event_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  view.plot_widget()->viewport()->render(&image);
  return event_us;
}

void pan_steps(benchmark::State& state, std::chrono::microseconds refresh_delay, bool one_way = false) {
  Chart c = make_chart(true);
  // Let the deferred work of the first render settle before the snapshot.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  c.tools->refresh_delay = refresh_delay;
  const canvas::ViewRange start = c.view->view_box()->viewRange();
  const std::unordered_set<const QGraphicsItem*> before = scene_items(*c.view);
  QImage image(c.view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  long steps = 0;
  double event_us = 0;
  const long refreshes_before = c.tools->refreshes;
  const double refresh_us_before = c.tools->refresh_us;
  for (auto _ : state) {
    // Three bars to the left and back, so every step moves the overlays; or
    // on and on by 0.37 bar, starting over only after 400 steps.
    const double dx = one_way ? -0.37 * static_cast<double>(steps % 400 + 1) : (steps % 2 == 0) ? -3.0 : 0.0;
    event_us += pan_step(*c.view, start, dx, image);
    benchmark::ClobberMemory();
    ++steps;
  }
  QApplication::processEvents();
  long created = 0;
  for (const QGraphicsItem* item : scene_items(*c.view)) created += before.count(item) ? 0 : 1;
  state.counters["event_us"] = steps ? event_us / steps : 0;
  state.counters["refreshes_per_step"] = steps ? static_cast<double>(c.tools->refreshes - refreshes_before) / steps : 0;
  state.counters["new_items"] = static_cast<double>(created);
  state.counters["refresh_us"] = steps ? (c.tools->refresh_us - refresh_us_before) / steps : 0;
  state.counters["target_ms"] = kPanStepTargetMs;
}


auto id_at = [](ChartDrawingTools& t, QPointF p) { return t._drawing_id_at_scene_pos(p).has_value(); };
auto movable_at = [](ChartDrawingTools& t, QPointF p) { return t._scene_hits_movable_drawing(p); };

void BM_RenderDrawings(benchmark::State& s) { render_drawings(s, std::chrono::microseconds(0)); }
void BM_RenderDrawingsPlus2ms(benchmark::State& s) { render_drawings(s, std::chrono::microseconds(2000)); }
void BM_RepaintPlot(benchmark::State& s) { repaint(s, false); }
void BM_RepaintPlotPlus2ms(benchmark::State& s) { repaint(s, true); }
void BM_DrawingIdAtScenePos(benchmark::State& s) { hit_moves(s, std::chrono::microseconds(0), id_at); }
void BM_DrawingIdAtScenePosPlus200us(benchmark::State& s) { hit_moves(s, std::chrono::microseconds(200), id_at); }
void BM_SceneHitsMovableDrawing(benchmark::State& s) { hit_moves(s, std::chrono::microseconds(0), movable_at); }
void BM_SceneHitsMovableDrawingPlus200us(benchmark::State& s) {
  hit_moves(s, std::chrono::microseconds(200), movable_at);
}

void BM_DragTrendHandle(benchmark::State& s) { drag_moves(s, DragGrip::TrendHandle, std::chrono::microseconds(0)); }
void BM_DragBoxCorner(benchmark::State& s) { drag_moves(s, DragGrip::BoxCorner, std::chrono::microseconds(0)); }
void BM_DragFibBody(benchmark::State& s) { drag_moves(s, DragGrip::FibBody, std::chrono::microseconds(0)); }
void BM_DragTrendHandlePlus1ms(benchmark::State& s) {
  drag_moves(s, DragGrip::TrendHandle, std::chrono::microseconds(1000));
}

void BM_DragTrendHandlePainted(benchmark::State& s) {
  drag_moves(s, DragGrip::TrendHandle, std::chrono::microseconds(0), false, true);
}
void BM_DragBoxCornerPainted(benchmark::State& s) {
  drag_moves(s, DragGrip::BoxCorner, std::chrono::microseconds(0), false, true);
}
void BM_DragFibBodyPainted(benchmark::State& s) {
  drag_moves(s, DragGrip::FibBody, std::chrono::microseconds(0), false, true);
}
void BM_DragTrendHandlePaintedPlus1ms(benchmark::State& s) {
  drag_moves(s, DragGrip::TrendHandle, std::chrono::microseconds(1000), false, true);
}
void BM_DragBoxCornerPaintedExtras(benchmark::State& s) {
  drag_moves(s, DragGrip::BoxCorner, std::chrono::microseconds(0), true, true);
}

void BM_RenderDrawingsExtras(benchmark::State& s) { render_drawings(s, std::chrono::microseconds(0), true); }
void BM_RepaintPlotExtras(benchmark::State& s) { repaint(s, false, true); }
void BM_DrawingIdAtScenePosExtras(benchmark::State& s) { hit_moves(s, std::chrono::microseconds(0), id_at, true); }
void BM_SceneHitsMovableDrawingExtras(benchmark::State& s) {
  hit_moves(s, std::chrono::microseconds(0), movable_at, true);
}
void BM_DragTrendHandleExtras(benchmark::State& s) {
  drag_moves(s, DragGrip::TrendHandle, std::chrono::microseconds(0), true);
}
void BM_DragBoxCornerExtras(benchmark::State& s) {
  drag_moves(s, DragGrip::BoxCorner, std::chrono::microseconds(0), true);
}
void BM_DragFibBodyExtras(benchmark::State& s) { drag_moves(s, DragGrip::FibBody, std::chrono::microseconds(0), true); }
void BM_PanStep(benchmark::State& s) { pan_steps(s, std::chrono::microseconds(0)); }
void BM_PanStepPlus2ms(benchmark::State& s) { pan_steps(s, std::chrono::microseconds(2000)); }
void BM_PanStepOneWay(benchmark::State& s) { pan_steps(s, std::chrono::microseconds(0), true); }
void BM_PanStepOneWayPlus2ms(benchmark::State& s) { pan_steps(s, std::chrono::microseconds(2000), true); }

// A full repaint after a change under the drawings near the plot's bottom:
// the kept picture's check runs through almost the whole frame before it
// finds the change, and the drawings are then painted directly.
void repaint_changed_under(benchmark::State& state, bool slow) {
  Chart c = make_chart(false);
  canvas::CanvasScene* scene = c.view->plot_widget()->canvasScene();
  if (slow) scene->addItem(new SlowPaintItem);
  const QRectF plot = c.view->_plot_data_scene_rect();
  auto* under = scene->addRect(QRectF(plot.left(), plot.bottom() - 3, plot.width(), 1), Qt::NoPen, QColor(1, 2, 3));
  under->setZValue(-1e9);
  QImage image(c.view->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  c.view->plot_widget()->viewport()->render(&image);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    under->setBrush(flip ? QColor(4, 5, 6) : QColor(1, 2, 3));
    c.view->plot_widget()->viewport()->render(&image);
    benchmark::ClobberMemory();
  }
  state.counters["target_ms"] = kRepaintTargetMs;
}
void BM_RepaintPlotChangedUnder(benchmark::State& s) { repaint_changed_under(s, false); }
void BM_RepaintPlotChangedUnderPlus2ms(benchmark::State& s) { repaint_changed_under(s, true); }

}  // namespace

BENCHMARK(BM_RenderDrawings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderDrawingsPlus2ms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPlotPlus2ms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawingIdAtScenePos)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawingIdAtScenePosPlus200us)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneHitsMovableDrawing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneHitsMovableDrawingPlus200us)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragTrendHandle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragBoxCorner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragFibBody)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragTrendHandlePlus1ms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragTrendHandlePainted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragBoxCornerPainted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragFibBodyPainted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragTrendHandlePaintedPlus1ms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragBoxCornerPaintedExtras)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderDrawingsExtras)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPlotExtras)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawingIdAtScenePosExtras)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneHitsMovableDrawingExtras)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragTrendHandleExtras)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragBoxCornerExtras)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragFibBodyExtras)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStepPlus2ms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStepOneWay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStepOneWayPlus2ms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPlotChangedUnder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPlotChangedUnderPlus2ms)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return orvanta::chart_bench::run(argc, argv); }
