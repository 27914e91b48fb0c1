// GUI-thread time of applying one live trades poll result: 200 open positions
// and 20 pending orders over 8 charts (8 symbols, one per chart), docks not
// built, on a demo account's window.
//
//   BM_LiveTradesApplyUnchanged   the same result as the one before: nothing
//                                 is drawn (target: at most 1 ms, counter
//                                 target_us)
//   BM_LiveTradesApplyFirst       the first result after a stop that cleared
//                                 the lines: every position and order drawn
//   BM_LiveTradesApplyProof       the unchanged apply with a probe that
//                                 busy-waits 5 ms once per apply; the figure
//                                 must exceed the unchanged one by delay_us
//
// The redraws the apply asks for run later on the trade line manager's timers
// and are not part of these figures.

#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "core/json_text.h"
#include "core/secret_sealer.h"
#include "storage/candle_store.h"
#include "trading/demo/demo_facade.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "widgets/better_combo_box.h"

namespace {

using orvanta::Json;
using orvanta::MainWindow;

constexpr int DELAY_US = 5000;
const char* const SYMBOLS[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "AUDUSD", "USDCAD", "NZDUSD", "USDCHF"};

struct Desk {
  Desk() {
    qputenv("HOME", home.path().toUtf8());
    orvanta::demo::_reset_repo_for_testing();
    store = std::make_unique<orvanta::CandleStore>(
        QDir(home.path()).filePath(QStringLiteral(".orvanta/orvanta_cache.sqlite")));
    store->replace_demo_accounts_cache(Json::parse(
        R"([{"account_no": "1001", "display_name": "Bench", "initial_margin": 10000, "leverage": 100}])"));
    window = std::make_unique<MainWindow>(*store);
    const std::int64_t plan = store->create_plan(QStringLiteral("eight"), QStringLiteral("GRID4X2"));
    window->workspace()._activate_plan(plan);
    int i = 0;
    for (orvanta::ChartPanel* panel : window->workspace()._panels) {
      if (panel == nullptr || panel->symbol_combo == nullptr || i >= 8) continue;
      const QSignalBlocker block(panel->symbol_combo);
      panel->symbol_combo->addItem(QString::fromLatin1(SYMBOLS[i]));
      panel->symbol_combo->setCurrentText(QString::fromLatin1(SYMBOLS[i]));
      ++i;
    }
    window->trade_accounts()._select_trade_account_demo(QStringLiteral("1001"));
    monitor()._live_trades_poll_timer->stop();
    // Only the bench's results are applied: the selection's own poll of the
    // empty demo account is let in first, and the follow-up polls that a
    // result arms never run (they would close every position in between).
    monitor()._single_shot = [](int, std::function<void()>) {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (monitor()._live_trades_poll_inflight && std::chrono::steady_clock::now() < deadline) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
    result.account_key = window->trade_accounts()._get_trade_monitor_account_key().value_or(QString());
    result.ok = true;
    result.orders_ok = true;
    for (int p = 0; p < 200; ++p) {
      const std::string sym = SYMBOLS[p % 8];
      const double base = sym == "XAUUSD" ? 2000.0 : sym.find("JPY") != std::string::npos ? 150.0 : 1.1;
      result.positions.push_back(Json{{"ticket", 1000 + p},  {"symbol", sym},
                                      {"type", p % 2},        {"price_open", base * (1 + p * 1e-4)},
                                      {"volume", 0.1},        {"sl", base * 0.99},
                                      {"tp", base * 1.02},    {"profit", p * 0.5},
                                      {"comment", ""}});
    }
    for (int o = 0; o < 20; ++o) {
      const std::string sym = SYMBOLS[o % 8];
      const double base = sym == "XAUUSD" ? 2000.0 : sym.find("JPY") != std::string::npos ? 150.0 : 1.1;
      result.pending_orders.push_back(Json{{"ticket", 5000 + o},
                                           {"symbol", sym},
                                           {"type", 2},
                                           {"price_open", base * 0.98},
                                           {"volume_current", 0.2},
                                           {"sl", base * 0.97},
                                           {"tp", base * 1.01},
                                           {"comment", "orvanta-nexo:b" + std::to_string(o)}});
    }
  }
  ~Desk() {
    window.reset();
    store->close();
    orvanta::demo::_reset_repo_for_testing();
  }
  orvanta::WindowTradeMonitor& monitor() { return window->trade_monitor(); }
  void apply() { monitor()._apply_live_trades_result(result); }
  void clear() {
    monitor()._stop_live_trades_monitor(true);
    QApplication::processEvents();
  }

  QTemporaryDir home;
  std::unique_ptr<orvanta::CandleStore> store;
  std::unique_ptr<MainWindow> window;
  orvanta::LiveTradesResult result;
};

// One desk for all cases, gone before the application.
std::unique_ptr<Desk> g_desk;
Desk& desk() {
  if (!g_desk) g_desk = std::make_unique<Desk>();
  return *g_desk;
}

void BM_LiveTradesApplyUnchanged(benchmark::State& state) {
  Desk& d = desk();
  d.monitor()._live_trades_probe = nullptr;
  d.apply();
  QApplication::processEvents();
  for (auto _ : state) d.apply();
  state.counters["positions"] = static_cast<double>(d.monitor()._live_trades_positions.size());
  state.counters["target_us"] = 1000;
}
BENCHMARK(BM_LiveTradesApplyUnchanged)->Unit(benchmark::kMicrosecond);

void BM_LiveTradesApplyFirst(benchmark::State& state) {
  Desk& d = desk();
  d.monitor()._live_trades_probe = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    d.clear();
    state.ResumeTiming();
    d.apply();
  }
  state.counters["pending_states"] = static_cast<double>(d.window->chart_trading()._pending_order_states.size());
}
BENCHMARK(BM_LiveTradesApplyFirst)->Unit(benchmark::kMicrosecond);

void BM_LiveTradesApplyProof(benchmark::State& state) {
  Desk& d = desk();
  d.monitor()._live_trades_probe = [](const QString& event) {
    if (event != QLatin1String("refresh_windows")) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(DELAY_US);
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  d.apply();
  QApplication::processEvents();
  for (auto _ : state) d.apply();
  d.monitor()._live_trades_probe = nullptr;
  state.counters["delay_us"] = DELAY_US;
}
BENCHMARK(BM_LiveTradesApplyProof)->Unit(benchmark::kMicrosecond);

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
  g_desk.reset();
  orvanta::SecretSealer::set_instance_for_tests(nullptr);
  return 0;
}
