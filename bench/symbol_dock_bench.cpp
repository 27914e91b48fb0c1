// Symbol dock figures with the dock shown, offscreen, N catalog symbols: only
// the rows on screen have a row widget, so what a row costs must not grow
// with N.
//
//   BM_ShownDockApplyTheme/N   the window's whole apply_theme, alternating
//                              dark and light, with the symbol dock shown
//                              (target: N = 2000 at most 1.3 times N = 200);
//                              widgets counts QApplication::allWidgets(),
//                              dock_rows the row widgets under the dock
//   BM_ShownDockRefresh/N      the dock's rebuild alone (_refresh_symbol_dock)
//   BM_ShownDockScroll/N       one page of the dock scrolled by its scroll bar,
//                              down to the end and back, rows made or handed on
//                              (target: N = 2000 at most 1.3 times N = 200)
// ratio_to_200 is the N = 2000 figure over the N = 200 one.
//   BM_ShownDockApplyThemeProof/200  the first figure with one extra widget in
//                              the dock's list that sleeps 100 ms whenever its
//                              style changes: the figure must exceed the plain
//                              one by the counter delay_ms
//   BM_ShownDockScrollProof/2000  the scroll figure with 100 us spent on every
//                              row a scroll step shows anew: the figure must
//                              exceed the plain one by delay_us

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/json_text.h"
#include "storage/candle_store.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_theme.h"
#include "window_desk_bench_setup.h"

namespace {

using orvanta::Json;
using orvanta::MainWindow;

constexpr int STYLE_DELAY_MS = 100;
constexpr int ROW_DELAY_US = 100;
constexpr double TARGET_RATIO_2000_TO_200 = 1.3;

// Mean wall time per iteration of each benchmark at 200 rows.
std::map<std::string, double>& figure_at_200() {
  static std::map<std::string, double> m;
  return m;
}

// Runs body once per iteration and reports the ratio of 2000 rows to 200.
template <typename Body>
void timed(benchmark::State& state, const std::string& name, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const double per = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  if (state.range(0) == 200) figure_at_200()[name] = per;
  const auto at_200 = figure_at_200().find(name);
  if (state.range(0) == 2000 && at_200 != figure_at_200().end() && at_200->second > 0) {
    state.counters["ratio_to_200"] = per / at_200->second;
    state.counters["target_ratio"] = TARGET_RATIO_2000_TO_200;
  }
}

using orvanta::bench::SlowStyleWidget;

// Spends ROW_DELAY_US whenever a dock row is given another symbol's tooltip,
// which happens once for every row a scroll shows anew.
class SlowRowBinds : public QObject {
 public:
  int binds = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTipChange && qobject_cast<orvanta::SymbolDockRowWidget*>(watched) != nullptr) {
      ++binds;
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(ROW_DELAY_US);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    return false;
  }
};

// A shown window whose symbol dock is shown.
struct Desk : orvanta::bench::WindowDesk {
  explicit Desk(int rows) : WindowDesk(rows) {
    window->symbols()._symbol_list_dialog->show();
    window->symbols()._refresh_symbol_dock();
    QApplication::processEvents();
  }
  orvanta::SymbolDockRowList* list() const { return window->symbols()._symbol_dock_fav_widget; }
  int dock_rows() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(list()->viewport()->findChildren<orvanta::SymbolDockRowWidget*>().size());
  }
};

QString mode_of(int i) { return orvanta::bench::theme_mode_of(i); }

// The timed switch, a function of its own so that a profiler can count the
// timed switches alone (valgrind --tool=callgrind
// --toggle-collect='*timed_dock_theme_switch*').
[[gnu::noinline]] void timed_dock_theme_switch(MainWindow& window, const QString& mode) {
  window.theme().apply_theme(mode);
}

void count_widgets(benchmark::State& state, const Desk& desk) {
  state.counters["rows"] = static_cast<double>(state.range(0));
  state.counters["widgets"] = static_cast<double>(QApplication::allWidgets().size());
  state.counters["dock_rows"] = desk.dock_rows();
}

void BM_ShownDockApplyTheme(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  int i = 0;
  timed(state, "apply_theme", [&] { timed_dock_theme_switch(*desk.window, mode_of(i++)); });
  count_widgets(state, desk);
}

void BM_ShownDockApplyThemeProof(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  auto* slow = new SlowStyleWidget(desk.list()->viewport(), STYLE_DELAY_MS, true);
  slow->show();
  int i = 0;
  for (auto _ : state) desk.window->theme().apply_theme(mode_of(i++));
  state.counters["delay_ms"] = benchmark::Counter(static_cast<double>(slow->style_changes) * STYLE_DELAY_MS,
                                                  benchmark::Counter::kAvgIterations);
}

void BM_ShownDockRefresh(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  for (auto _ : state) desk.window->symbols()._refresh_symbol_dock();
  count_widgets(state, desk);
}

// Pages down to the end, then up to the top, one page per iteration.
void scroll_pages(benchmark::State& state, Desk& desk, const std::string& name) {
  QScrollBar* bar = desk.list()->verticalScrollBar();
  int direction = 1;
  timed(state, name, [&] {
    if (bar->value() >= bar->maximum()) direction = -1;
    if (bar->value() <= bar->minimum()) direction = 1;
    bar->setValue(bar->value() + direction * bar->pageStep());
  });
}

void BM_ShownDockScroll(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  scroll_pages(state, desk, "scroll");
  count_widgets(state, desk);
}

void BM_ShownDockScrollProof(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  SlowRowBinds slow;
  qApp->installEventFilter(&slow);
  scroll_pages(state, desk, "scroll_proof");
  qApp->removeEventFilter(&slow);
  state.counters["delay_us"] =
      benchmark::Counter(static_cast<double>(slow.binds) * ROW_DELAY_US, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ShownDockApplyTheme)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ShownDockApplyThemeProof)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ShownDockRefresh)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShownDockScroll)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ShownDockScrollProof)->Arg(2000)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return orvanta::bench::run(argc, argv); }
