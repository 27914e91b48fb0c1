/*
 * Buys EURUSD through the simulator's trading proxy and checks that polling puts the position on
 * both EURUSD charts and takes it off after the close. The fixture fills the store with the
 * simulator's accounts; the test then selects one, waits for a proxy session and a first poll, and
 * only after that trades. Orders go out through blocking proxy calls, while the results are read
 * from the trade monitor's position list and the rays manager's snapshot, so each check has to
 * wait for a poll to carry the change across.
 */
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

// The whole loop against orvanta-sim's trading proxy: a remote account's
// poll, on real timers and workers, draws what the broker holds.
class LiveTradesSimTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    Json remote;
    // The lambda fills a local that is read right after, so run() has to have finished it before
    // returning.
    sim_->run([&](sim::SimServer& s) { remote = sim::sim_remote_accounts(s); });
    ASSERT_GT(store_->replace_remote_accounts_cache(remote), 0);
  }
  void TearDown() override {
    // Waits at most about 2 s (200 x 10 ms) for the connect worker to be gone before its window
    // is. qWait keeps the event loop turning, so the worker's end can be delivered.
    for (int i = 0; i < 200 && window().trade_accounts()._mt5_connect_worker; ++i) QTest::qWait(10);
    // The window goes while the simulator it is connected to still exists. The base TearDown then
    // finds no window left and closes the store.
    destroy_window();
    sim_.reset();
    MainWindowTest::TearDown();
  }

  // Panels with chart ids 1..n showing the given symbols.
  void show_symbols(const QStringList& symbols) {
    const std::int64_t plan = store_->create_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
    window().workspace()._activate_plan(plan);
    ASSERT_GE(window().workspace()._panels.size(), symbols.size());
    for (int i = 0; i < symbols.size(); ++i) {
      ChartPanel* panel = window().workspace()._panels[i];
      // With signals blocked, the new text does not set off whatever listens to the combo. The
      // item is added first because a non-editable combo can only select a text it already holds.
      const QSignalBlocker block(panel->symbol_combo);
      panel->symbol_combo->addItem(symbols[i]);
      panel->symbol_combo->setCurrentText(symbols[i]);
    }
  }
  // Gives the ids of the charts that carry the ticket for the monitored account: [1, 2] while the
  // position is open, an empty array once it is gone.
  Json drawn_charts(std::int64_t ticket) {
    const auto key = window().trade_accounts()._get_trade_monitor_account_key();
    return window().chart_trading()._trade_rays->get_position_snapshot(ticket, key)["chart_ids"];
  }

  std::unique_ptr<sim::SimServerThread> sim_;
};

TEST_F(LiveTradesSimTest, OpenedPositionShowsOnEachChartOfItsSymbolAndGoesWhenClosed) {
  show_symbols({QStringLiteral("EURUSD"), QStringLiteral("EURUSD")});
  WindowTradeAccounts& accounts = window().trade_accounts();
  accounts._select_trade_account(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return accounts._mt5_proxy_session.has_value(); }, 20000));
  WindowTradeMonitor& monitor = window().trade_monitor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor._live_trades_last_update_ms > 0; }, 20000));
  EXPECT_TRUE(monitor._live_trades_poll_timer->isActive());

  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  const ProxyCallResult opened = accounts._proxy_order_create_blocking(c.host, c.port, c.session,
                                                                       QStringLiteral("EURUSD"), QStringLiteral("buy"),
                                                                       0.1, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(opened.ok) << opened.error.toStdString();
  std::int64_t ticket = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The ticket stays 0 until a poll has brought the new position in, and keeps its value for
        // the checks and the close below.
        for (const Json& row : monitor._live_trades_positions) ticket = row.value("ticket", std::int64_t{0});
        return ticket > 0;
      },
      10000));
  EXPECT_EQ(drawn_charts(ticket), Json::array({1, 2}));

  // The same positions again: no chart is asked to redraw.
  TradeRaysManager* rays = window().chart_trading()._trade_rays;
  // A chart entry may remain in the map with a false flag, so presence alone does not count as
  // waiting.
  auto any_flush_waiting = [&] {
    if (!rays->_chart_flush_pending) return false;
    for (const auto& [chart, waiting] : *rays->_chart_flush_pending) {
      if (waiting) return true;
    }
    return false;
  };
  // The timer is stopped and a running poll waited out, so no other reconcile can queue a flush
  // between here and the check.
  monitor._live_trades_poll_timer->stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor._live_trades_poll_inflight && !any_flush_waiting(); }, 10000));
  monitor._reconcile_mt5_trade_visuals(accounts._get_trade_monitor_account_key(), monitor._live_trades_positions,
                                       Json::array());
  EXPECT_FALSE(any_flush_waiting());
  // The wait for the closed position below depends on polling again.
  monitor._live_trades_poll_timer->start();

  const ProxyCallResult closed = accounts._proxy_position_close_blocking(c.host, c.port, c.session, ticket);
  ASSERT_TRUE(closed.ok) << closed.error.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor._live_trades_positions.empty(); }, 10000));
  EXPECT_EQ(drawn_charts(ticket), Json::array());
  EXPECT_EQ(monitor._live_trades_last_error, QString());
}

}  // namespace
}  // namespace orvanta::test
