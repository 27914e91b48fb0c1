// The live price check of the price alerts: 1,000 active alerts over 8
// symbols (125 each) in a temporary store, every symbol primed, then live
// ticks through the window's _maybe_check_price_alerts.
//
//   BM_AlertCheckTick         a tick that crosses no level (target: at most
//                             50 us per tick)
//   BM_AlertCheckFiringTick   a tick that fires one repeating alert: sound,
//                             message, history row, flash, store writes and
//                             the symbol's refresh (reported apart)
//   BM_AlertCheckTickProof    the quiet tick with a clock that busy-waits
//                             50 us; the figure must exceed the plain one by
//                             the counter delay_us (the proof that the timed
//                             path reaches the walk over the alerts)

#include <chrono>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/secret_sealer.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_update_checks.h"

namespace {

constexpr int SYMBOLS = 8;
constexpr int PER_SYMBOL = 125;
constexpr int DELAY_US = 50;

QString symbol_of(int i) { return QStringLiteral("SYM%1").arg(i); }

// Levels from 2.0 up; quiet ticks stay around 1.0 and cross none of them.
struct Desk {
  Desk() {
    qputenv("HOME", home.path().toUtf8());
    store = std::make_unique<orvanta::CandleStore>(
        QDir(home.path()).filePath(QStringLiteral(".orvanta/orvanta_cache.sqlite")));
    for (int s = 0; s < SYMBOLS; ++s) {
      for (int i = 0; i < PER_SYMBOL; ++i) {
        const char* condition = i % 3 == 0 ? "cross" : (i % 3 == 1 ? "cross_up" : "cross_down");
        store->create_price_alert(symbol_of(s), 2.0 + i * 0.01, QString::fromLatin1(condition), false);
      }
    }
    window = std::make_unique<orvanta::MainWindow>(*store);
    window->update_checks()._tray_available = [] { return false; };
    orvanta::WindowPlans& p = window->plans();
    p._alert_play_sound = [](int) {};
    p._alert_stop_sound = [] {};
    p._show_alert_status_message = [](const QString&, int) {};
    p._alert_now_ms = [this] { return now_ms; };
    for (int s = 0; s < SYMBOLS; ++s) {
      p._maybe_check_price_alerts(symbol_of(s), 1.0, 0, 0, 0);
      p._maybe_check_price_alerts(symbol_of(s), 1.0001, 0, 0, 0);
    }
  }
  ~Desk() {
    window.reset();
    store->close();
  }

  QTemporaryDir home;
  std::unique_ptr<orvanta::CandleStore> store;
  std::unique_ptr<orvanta::MainWindow> window;
  std::int64_t now_ms = 1'700'000'000'000;
};

void quiet_ticks(benchmark::State& state, Desk& desk) {
  orvanta::WindowPlans& p = desk.window->plans();
  int n = 0;
  const QString names[SYMBOLS] = {symbol_of(0), symbol_of(1), symbol_of(2), symbol_of(3),
                                  symbol_of(4), symbol_of(5), symbol_of(6), symbol_of(7)};
  for (auto _ : state) {
    const double price = 1.0 + (n % 7) * 0.0001;
    p._maybe_check_price_alerts(names[n % SYMBOLS], price, 0, 0, 0);
    ++n;
  }
  if (desk.store->list_price_alert_events(symbol_of(0), 1).size() != 0) state.SkipWithError("a quiet tick fired");
}

void BM_AlertCheckTick(benchmark::State& state) {
  Desk desk;
  quiet_ticks(state, desk);
}

void BM_AlertCheckFiringTick(benchmark::State& state) {
  Desk desk;
  orvanta::WindowPlans& p = desk.window->plans();
  const QString sym = symbol_of(0);
  p._maybe_check_price_alerts(sym, 1.99, 0, 0, 0);
  bool up = true;
  for (auto _ : state) {
    desk.now_ms += 10'000;  // past the 3 s refire limit
    p._maybe_check_price_alerts(sym, up ? 2.005 : 1.995, 0, 0, 0);  // crosses the level at 2.0 only
    up = !up;
  }
  state.counters["events"] =
      static_cast<double>(desk.store->list_price_alert_events(sym, 1000).size());
}

void BM_AlertCheckTickProof(benchmark::State& state) {
  Desk desk;
  desk.window->plans()._alert_now_ms = [&desk] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(DELAY_US);
    while (std::chrono::steady_clock::now() < end) {
    }
    return desk.now_ms;
  };
  quiet_ticks(state, desk);
  state.counters["delay_us"] = DELAY_US;
}

BENCHMARK(BM_AlertCheckTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlertCheckFiringTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlertCheckTickProof)->Unit(benchmark::kMicrosecond);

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
