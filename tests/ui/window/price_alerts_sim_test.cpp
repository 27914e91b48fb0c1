/*
 * Runs the whole price alert path on live data: simulator ticks reach the window, cross a stored
 * alert, and end in a logged event, a removed chart line and a status message. The fixture points
 * the application at a local server and stores a two-chart plan before the window exists. The test
 * then waits for a first live price, places alerts tightly around it and lets the next price
 * movement do the rest.
 */
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/json_text.h"
#include "sim/data_server_ws.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"
#include "storage/candle_store.h"
#include "support/temp_home.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/sim_market_fixture.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_update_checks.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"

namespace orvanta::test {
namespace {

// One EURUSD chart against the local simulator, whose market never closes.
class PriceAlertsSimTest : public WorkspaceTest {
 protected:
  // The order matters: the base fixture provides the store, the server must run before its address
  // can be read, and the cached site is reset after the override is set so that the next lookup
  // sees it. The saved mode and plan id must be in place before the window is created.
  void SetUp() override {
    WorkspaceTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    use_lively_market(*sim_, QStringLiteral("EURUSD"));
    site_ = std::make_unique<ScopedEnv>(config::SITE_BASE_OVERRIDE_ENV, sim_->base_url().toUtf8());
    config::reset_current_site_for_testing();
    const std::int64_t id = add_plan(QStringLiteral("Desk"), QStringLiteral("HC2"),
                                     {{0, {"EURUSD", "M1"}}, {1, {"XAUUSD", "M1"}}});
    store_->set_state(QStringLiteral("mode"), QStringLiteral("plan"));
    store_->set_state(QStringLiteral("last_plan_id"), QString::number(id));
  }
  // The window goes first, while its server still runs. The site is reset again once the override
  // is gone, so that no later test keeps the simulator's address.
  void TearDown() override {
    destroy_window();
    site_.reset();
    config::reset_current_site_for_testing();
    sim_.reset();
    WorkspaceTest::TearDown();
  }

  std::unique_ptr<sim::SimServerThread> sim_;
  std::unique_ptr<ScopedEnv> site_;
};

TEST_F(PriceAlertsSimTest, OneShotAlertsAroundTheLivePriceShowAndOneFiresAndGoes) {
  MainWindow& w = window();
  w.update_checks()._tray_available = [] { return false; };
  WindowPlans& p = w.plans();
  p._alert_play_sound = [](int) {};
  p._alert_stop_sound = [] {};
  QStringList statuses;
  QObject::connect(w.statusBar(), &QStatusBar::messageChanged, &w, [&](const QString& text) { statuses << text; });
  shown_window();
  const QString eurusd = QStringLiteral("EURUSD");
  ChartPanel* chart = panels(w).value(0);
  ASSERT_NE(chart, nullptr);

  // The live path primes the check with the live price.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p._price_alert_last_price.contains(eurusd) && chart->view; }, 90000));
  const double live = p._price_alert_last_price.value(eurusd);
  ASSERT_GT(live, 0.0);
  // At a price of 1.1 this is 0.00000011, so practically any movement crosses one of the two
  // levels, whichever way it goes.
  const double step = live * 1e-7;
  const auto above = store_->create_price_alert(eurusd, live + step, "cross", true);
  const auto below = store_->create_price_alert(eurusd, live - step, "cross", true);
  ASSERT_TRUE(above && below);
  // Alerts written straight to the store are not seen by the price check until its cached list is
  // read again.
  p._refresh_price_alerts_for_symbol(eurusd);
  EXPECT_EQ(chart->view->_price_alert_items.size(), 2);
  // The XAUUSD chart may not have built its view yet, so a null view passes as well.
  EXPECT_TRUE(panels(w).value(1)->view == nullptr || panels(w).value(1)->view->_price_alert_items.isEmpty());

  // The simulator's price moves every tick, but a loaded machine can hold
  // the live path back for a while.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !store_->list_price_alert_events(eurusd, 10).empty(); }, 90000));
  // Events are listed newest first, so back() is the first one logged, even if both alerts have
  // fired by now.
  const PriceAlertEventRecord event = store_->list_price_alert_events(eurusd, 10).back();
  ASSERT_TRUE(event.alert_id == *above || event.alert_id == *below);
  EXPECT_FALSE(chart->view->_price_alert_items.contains(int(*event.alert_id)));
  EXPECT_FALSE(store_->get_price_alert(*event.alert_id)->is_active);
  // The live prices are not known in advance, so the expected text is built from the logged event.
  const QString expected = QStringLiteral("Price Alert \u2014 EURUSD: Triggered at ") +
                           QString::fromStdString(format_real(event.threshold)) +
                           QStringLiteral(" (Crossing (any)) \u2014 Current: ") +
                           QString::fromStdString(format_real(event.hit_price));
  EXPECT_TRUE(statuses.contains(expected)) << expected.toStdString() << " in " << statuses.join(" | ").toStdString();
}

}  // namespace
}  // namespace orvanta::test
