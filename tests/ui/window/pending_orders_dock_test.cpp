/*
 * Fills the trade monitor's polled book and the tracked order records by hand, refreshes the dock
 * and reads its labels and table. The dock lists both sources together, and its status line tells
 * between no account, a count of orders and a failed refresh. Nothing here waits for a poll, so
 * the explicit refresh after each change is what brings the new state into the table.
 */
#include <QDockWidget>
#include <QLabel>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/trading/pending_orders_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

class PendingOrdersDockTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
  }
  void TearDown() override {
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }
  // Returns null while the dock has not been opened, so a test has to open it before reading the
  // labels or the table.
  PendingOrdersPanel* panel() {
    QDockWidget* dock = window().chart_trading()._pending_orders_window;
    return dock ? qobject_cast<PendingOrdersPanel*>(dock->widget()) : nullptr;
  }
};

TEST_F(PendingOrdersDockTest, ShowsThePolledBookMergedWithTrackedOrders) {
  window().chart_trading()._open_pending_orders_window();
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(window().chart_trading()._pending_orders_window->objectName(), "pendingOrdersDock");
  EXPECT_EQ(panel()->status_label()->text(), "Not connected to a Trade Account.");

  window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
  const std::optional<QString> key = window().trade_accounts()._get_trade_monitor_account_key();
  ASSERT_TRUE(key);
  window().trade_monitor()._live_pending_orders =
      J(R"([{"ticket": 42, "symbol": "EURUSD", "type": 2, "volume_current": 0.1, "price_open": 1.09,
             "time_setup": 1700000000, "comment": ""}])");
  window().trade_monitor()._live_trades_last_update_ms = 1700000000000;
  Json state = J(R"({"client_tag": "magic_0123456789", "symbol": "EURUSD", "side": "sell", "order_kind": "sell_stop",
                     "volume": 0.3, "price": 1.05, "state": "placed", "created_ms": 1800000000000})");
  // The tracked record must carry the selected account's key, which is known only at run time and
  // so cannot be part of the literal above.
  state["account_key"] = key->toStdString();
  window().chart_trading()._pending_order_states["magic_0123456789"] = state;
  window().chart_trading()._refresh_pending_orders_window();
  // One polled order plus one tracked order with another identity makes two; neither hides the
  // other.
  EXPECT_EQ(panel()->status_label()->text(), "Monitoring 2 pending order(s).");
  ASSERT_EQ(panel()->table()->rowCount(), 2);
  // The tracked order was created at 1800000000000 ms and ticket 42 set up at 1700000000 s, that
  // is 1700000000000 ms, so the later one stands in the first row.
  EXPECT_EQ(panel()->table()->item(0, 2)->text(), "SELL STOP");
  EXPECT_EQ(panel()->table()->item(1, 0)->text(), "42");
  EXPECT_TRUE(panel()->hint_label()->text().startsWith("Last update: "));

  window().trade_monitor()._live_trades_last_error = "proxy timeout";
  window().chart_trading()._refresh_pending_orders_window();
  EXPECT_EQ(panel()->status_label()->text(), "Refresh failed: proxy timeout");
  // A failed refresh changes the status text but keeps the rows last known.
  EXPECT_EQ(panel()->table()->rowCount(), 2);
}

}  // namespace
}  // namespace orvanta::test
