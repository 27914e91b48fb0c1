// Theme switching figures: the window's apply_theme with 8 chart panels
// (each with its chart view) and a symbol dock of N rows, offscreen.
//
//   BM_WindowApplyTheme/N   the whole sequence, alternating dark and light
//                           (target: at most 300 ms with N = 200, and N = 2000
//                           at most 1.3 times that; ratio_to_200 is the 2000
//                           figure over the 200 one). N = 0 and 20 show the
//                           cost apart from the symbol rows.
//   BM_ApplicationLook/N    step 2 alone: property, style, palette, sheet and
//                           the re-polish of every widget
//   BM_DocksAndWindows/N    step 7 alone: dock and trade-window restyles and
//                           the symbol dock rebuild (target: 2000 rows cost at
//                           most ten times 200)
//   BM_WindowApplyThemeProof/N  the whole sequence with one extra widget that
//                           sleeps 100 ms whenever it is told its style
//                           changed; added_ms, the timed switches less the
//                           paired untimed ones with that widget disarmed
//                           (plain_ms), must come to about delay_ms (the
//                           proof that what is timed is the real restyle of
//                           every widget)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include "core/json_text.h"
#include "storage/candle_store.h"
#include "theming/theme_apply.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_workspace.h"
#include "window_desk_bench_setup.h"

namespace {

using orvanta::Json;
using orvanta::MainWindow;

constexpr int DELAY_MS = 100;
constexpr double TARGET_MS_AT_200 = 300;
constexpr double TARGET_RATIO_2000_TO_200 = 1.3;

// Mean wall time per switch by row count, for the ratio of 2000 to 200 rows.
std::map<long, double>& switch_ms_by_rows() {
  static std::map<long, double> m;
  return m;
}

double wall_ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

using orvanta::bench::SlowStyleWidget;

// A shown window with an 8-panel layout whose panels all have their chart body.
struct Desk : orvanta::bench::WindowDesk {
  explicit Desk(int rows) : WindowDesk(rows) {
    const std::int64_t plan = store->create_plan(QStringLiteral("eight"), QStringLiteral("GRID4X2"));
    window->workspace()._activate_plan(plan);
    for (orvanta::ChartPanel* panel : window->workspace()._panels) panel->ensure_chart_body();
    QApplication::processEvents();
    // The replaced single-chart panel goes as soon as the event loop runs;
    // here no loop runs, so it goes now rather than being re-themed with the
    // eight.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  int panels() const { return static_cast<int>(window->workspace()._panels.size()); }
};

QString mode_of(int i) { return orvanta::bench::theme_mode_of(i); }

// The timed switch, a function of its own so that a profiler can count the
// timed switches alone (valgrind --tool=callgrind
// --toggle-collect='*timed_theme_switch*'), apart from the desk's set-up.
[[gnu::noinline]] void timed_theme_switch(MainWindow& window, const QString& mode) {
  window.theme().apply_theme(mode);
}

void BM_WindowApplyTheme(benchmark::State& state) {
  const long rows = static_cast<long>(state.range(0));
  Desk desk(static_cast<int>(rows));
  int i = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) timed_theme_switch(*desk.window, mode_of(i++));
  const double ms = wall_ms_since(start) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  switch_ms_by_rows()[rows] = ms;
  state.counters["panels"] = desk.panels();
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["widgets"] = static_cast<double>(QApplication::allWidgets().size());
  state.counters["switch_ms"] = ms;
  if (rows == 200) state.counters["target_ms"] = TARGET_MS_AT_200;
  const auto at_200 = switch_ms_by_rows().find(200);
  if (rows == 2000 && at_200 != switch_ms_by_rows().end() && at_200->second > 0) {
    state.counters["ratio_to_200"] = ms / at_200->second;
    state.counters["target_ratio"] = TARGET_RATIO_2000_TO_200;
  }
}

void BM_ApplicationLook(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) orvanta::apply_theme(qApp, mode_of(i++));
  state.counters["widgets"] = static_cast<double>(QApplication::allWidgets().size());
}

void BM_DocksAndWindows(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    desk.window->_theme = mode_of(i++);
    desk.window->theme()._apply_docks_and_windows_theme();
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
}

// Each timed switch with the sleeping widget armed is paired with an untimed
// one on the same window with it disarmed, the armed one first in every
// other pair, so the rest of a busy machine moves both alike.
void BM_WindowApplyThemeProof(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  auto* slow = new SlowStyleWidget(desk.window->centralWidget(), DELAY_MS, false);
  slow->show();
  std::vector<double> armed_ms;
  std::vector<double> plain_ms;
  auto timed_switch = [&](int i) {
    const auto start = std::chrono::steady_clock::now();
    desk.window->theme().apply_theme(mode_of(i));
    return wall_ms_since(start);
  };
  int i = 0;
  for (auto _ : state) {
    const bool armed_first = plain_ms.size() % 2 == 0;
    if (!armed_first) {
      state.PauseTiming();
      plain_ms.push_back(timed_switch(i++));
      state.ResumeTiming();
    }
    slow->armed = true;
    armed_ms.push_back(timed_switch(i++));
    slow->armed = false;
    if (armed_first) {
      state.PauseTiming();
      plain_ms.push_back(timed_switch(i++));
      state.ResumeTiming();
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["delay_ms"] =
      benchmark::Counter(static_cast<double>(slow->style_changes) * DELAY_MS, benchmark::Counter::kAvgIterations);
  state.counters["plain_ms"] = median(plain_ms);
  state.counters["added_ms"] = median(armed_ms) - median(plain_ms);
}

BENCHMARK(BM_WindowApplyTheme)->Arg(0)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ApplicationLook)->Arg(0)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_DocksAndWindows)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_WindowApplyThemeProof)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv) { return orvanta::bench::run(argc, argv); }
