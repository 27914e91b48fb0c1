// Theme switching figures: the window's apply_theme with 8 chart panels
// (each with its chart view) and a symbol dock of N rows, offscreen.
//
//   BM_WindowApplyTheme/N   the whole sequence, alternating dark and light
//                           (target: at most 1 s with N = 2000)
//   BM_ApplicationLook/N    step 2 alone: property, style, palette, sheet and
//                           the re-polish of every widget
//   BM_DocksAndWindows/N    step 7 alone: dock and trade-window restyles and
//                           the symbol dock rebuild (target: 2000 rows cost at
//                           most ten times 200)
//   BM_WindowApplyThemeProof/N  the whole sequence with one extra widget that
//                           sleeps 100 ms whenever it is told its style
//                           changed; the figure must exceed the plain one by
//                           the counter delay_ms (the proof that what is
//                           timed is the real restyle of every widget)

#include <chrono>
#include <memory>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include "core/json_text.h"
#include "core/secret_sealer.h"
#include "storage/candle_store.h"
#include "theming/theme_apply.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_workspace.h"

namespace {

using orvanta::Json;
using orvanta::MainWindow;

constexpr int DELAY_MS = 100;

// Sleeps whenever its style changes; counts how often.
class SlowWidget : public QWidget {
 public:
  using QWidget::QWidget;
  int style_changes = 0;

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::StyleChange) {
      ++style_changes;
      std::this_thread::sleep_for(std::chrono::milliseconds(DELAY_MS));
    }
    QWidget::changeEvent(event);
  }
};

// A home of its own, a store with rows catalog symbols and a shown window
// with an 8-panel layout whose panels all have their chart body.
struct Desk {
  explicit Desk(int rows) {
    qputenv("HOME", home.path().toUtf8());
    store = std::make_unique<orvanta::CandleStore>(QDir(home.path()).filePath(QStringLiteral(".orvanta/orvanta_cache.sqlite")));
    Json items = Json::array();
    for (int i = 0; i < rows; ++i) items.push_back(Json{{"name", "SYM" + std::to_string(i)}});
    store->replace_symbol_catalog(items);
    window = std::make_unique<MainWindow>(*store);
    window->resize(1600, 900);
    window->show();
    const std::int64_t plan = store->create_plan(QStringLiteral("eight"), QStringLiteral("GRID4X2"));
    window->workspace()._activate_plan(plan);
    for (orvanta::ChartPanel* panel : window->workspace()._panels) panel->ensure_chart_body();
    QApplication::processEvents();
  }
  ~Desk() {
    window->close();
    window.reset();
    store->close();
  }
  int panels() const { return static_cast<int>(window->workspace()._panels.size()); }

  QTemporaryDir home;
  std::unique_ptr<orvanta::CandleStore> store;
  std::unique_ptr<MainWindow> window;
};

QString mode_of(int i) { return i % 2 == 0 ? QStringLiteral("light") : QStringLiteral("dark"); }

void BM_WindowApplyTheme(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) desk.window->theme().apply_theme(mode_of(i++));
  state.counters["panels"] = desk.panels();
  state.counters["rows"] = static_cast<double>(state.range(0));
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

void BM_WindowApplyThemeProof(benchmark::State& state) {
  Desk desk(static_cast<int>(state.range(0)));
  auto* slow = new SlowWidget(desk.window->centralWidget());
  slow->show();
  int i = 0;
  for (auto _ : state) desk.window->theme().apply_theme(mode_of(i++));
  state.counters["delay_ms"] =
      benchmark::Counter(static_cast<double>(slow->style_changes) * DELAY_MS, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_WindowApplyTheme)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ApplicationLook)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_DocksAndWindows)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_WindowApplyThemeProof)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Nothing leaves the machine: the site is a closed loopback port.
  qputenv("ORVANTA_SITE_BASE_OVERRIDE", "http://127.0.0.1:9");
  orvanta::SecretSealer::set_instance_for_tests(std::make_shared<orvanta::FixedKeySecretSealer>());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orvanta::SecretSealer::set_instance_for_tests(nullptr);
  return 0;
}
