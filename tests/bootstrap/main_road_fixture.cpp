/*
 * Gives each test a temporary home, a running simulator and a stored demo token, so the real
 * start-up sequence can run through to the main window. Tests pass start_program a callback that
 * works on that window while the program is up. The helpers read three places: the simulator's
 * record of streams, the panel's candles and the store on disk.
 */
#include "bootstrap/main_road_fixture.h"

#include <QTest>
#include <QTimer>

#include "bootstrap/startup.h"
#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/secret_sealer.h"
#include "sim/data_server_ws.h"
#include "sim/site_auth.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {

void MainRoadTest::SetUp() {
  home_ = std::make_unique<TempHome>();
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  sim_ = std::make_unique<sim::SimServerThread>();
  // The address exists only once the simulator is running, and the site is reset after the
  // override is set so that an earlier test's choice does not remain.
  site_ = std::make_unique<ScopedEnv>(config::SITE_BASE_OVERRIDE_ENV, sim_->base_url().toUtf8());
  config::reset_current_site_for_testing();
  // Bars every day of the week, so the live bar moves whenever the test runs.
  with_streams([](sim::DataServerWs& ws) { ws.options().weekend_gaps = false; });
  CandleStore store(config::db_file());
  set_desktop_token(store, QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN));
  store.close();
}

void MainRoadTest::TearDown() {
  // The override goes before the simulator whose address it holds, and the home goes last, after
  // everything that was set up on top of it.
  site_.reset();
  sim_.reset();
  config::reset_current_site_for_testing();
  SecretSealer::set_instance_for_tests(nullptr);
  home_.reset();
}

int MainRoadTest::start_program(const std::function<void(MainWindow&)>& drive) {
  bootstrap::StartupSeams seams;
  seams.connected_pause_ms = 0;
  seams.token_dialog_runner = [](auth::TokenDialog&) {
    ADD_FAILURE() << "the stored token must pass the gate";
    return 0;
  };
  seams.on_main_window_shown = [&drive](MainWindow& w) {
    drive(w);
    // Queued rather than called directly, so the window closes from the event loop after drive has
    // returned; without it run_startup would keep running.
    QTimer::singleShot(0, &w, &QWidget::close);
  };
  char name[] = "orvanta";
  char* argv[] = {name, nullptr};
  return bootstrap::run_startup(1, argv, seams);
}

void MainRoadTest::with_streams(const std::function<void(sim::DataServerWs&)>& fn) {
  // The callers return locals that fn fills through references, so they depend on run() having
  // finished the callback before it returns.
  sim_->run([&fn](sim::SimServer& server) {
    sim::DataServerWs* ws = sim::DataServerWs::of(server);
    if (ws == nullptr) {
      ADD_FAILURE() << "the simulator has no data-server streams";
      return;
    }
    fn(*ws);
  });
}

int MainRoadTest::stream_events(const QString& path_prefix, const QString& what) {
  int count = 0;
  with_streams([&](sim::DataServerWs& ws) {
    for (const auto& event : ws.events())
      if (event.path.startsWith(path_prefix) && event.text == what) ++count;
  });
  return count;
}

std::vector<Json> MainRoadTest::history_requests(const QString& action) {
  std::vector<Json> out;
  with_streams([&](sim::DataServerWs& ws) {
    for (const auto& frame : ws.frames()) {
      if (!frame.path.startsWith(QStringLiteral("/ws/proxy/history/"))) continue;
      const std::optional<Json> msg = json_parse(frame.text.toStdString());
      // Frames that are not JSON objects are skipped. A message without an action counts as having
      // an empty one.
      if (msg && msg->is_object() && msg->value("action", std::string()) == action.toStdString()) out.push_back(*msg);
    }
  });
  return out;
}

ChartPanel* MainRoadTest::wait_for_chart(MainWindow& w, int min_bars, int timeout_ms) {
  ChartPanel* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        const QList<ChartPanel*>& panels = w.workspace()._panels;
        if (panels.isEmpty() || panels.first() == nullptr) return false;
        if (WindowChartLoading::_panel_rendered_candle_count(panels.first()) < min_bars) return false;
        found = panels.first();
        return true;
      },
      timeout_ms);
  return found;
}

QList<Candle> MainRoadTest::shown_candles(ChartPanel* panel) {
  if (panel == nullptr || panel->view == nullptr) return {};
  return panel->view->_all_candles;
}

Json MainRoadTest::stored_rows(const QString& symbol, const QString& timeframe) {
  CandleStore store(config::db_file());
  // Bars are looked up under the full symbol, so callers can pass the symbol as the panel gives
  // it.
  Json rows = store.get_bars(WindowChartLoading::_full_symbol(symbol), timeframe);
  store.close();
  return rows;
}

Candle sim_candle(const QString& symbol, const QString& timeframe, qint64 utc_open, qint64 now_broker_ms) {
  sim::SimPriceHistory history(false);
  // bar_at takes the opening time in broker time, so the offset is added to utc_open; the candle
  // takes its time from the bar's UTC field.
  const auto bar = history.bar_at(symbol, timeframe, utc_open + sim::SimPriceHistory::BROKER_OFFSET_S, now_broker_ms);
  Candle c;
  c.time = bar.utc_open;
  c.open = bar.open;
  c.high = bar.high;
  c.low = bar.low;
  c.close = bar.close;
  c.volume = bar.volume;
  return c;
}

}  // namespace orvanta::test
