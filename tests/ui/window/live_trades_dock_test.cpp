/*
 * Opens the Live Trades dock, places a demo order and follows it from the broker through the poll
 * into the table, then back again when the row's close button is pressed. The order is created
 * with a blocking call and a poll is requested explicitly. The rest runs in the background, so the
 * test waits for the table or the broker to reach the expected state.
 */
#include <QDateTime>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/trading/live_trades_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"

namespace orvanta::test {
namespace {

constexpr char SESSION[] = "demo:77";

// The Live Trades dock over the demo broker: the poll's positions in the
// table, and a row's close button closing the position.
class LiveTradesDockTest : public MainWindowTest {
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
    // Background workers get up to five seconds to finish before the window is destroyed and the
    // demo repository they may be using is reset.
    window().workers()._wait_for_known_background_threads(5000);
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }
  LiveTradesPanel* panel() {
    // Null until the dock has been opened, so tests assert on it before using the result.
    QDockWidget* dock = window().trade_monitor()._live_trades_window;
    return dock ? qobject_cast<LiveTradesPanel*>(dock->widget()) : nullptr;
  }
  Json demo_positions() {
    const ProxyCallResult r = demo::demo_positions_list_call(QString::fromLatin1(SESSION));
    return r.ok ? r.result : Json::array();
  }
};

TEST_F(LiveTradesDockTest, ShowsThePollAndClosesFromARow) {
  shown_window();
  window().trade_monitor()._open_live_trades_window();
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(window().trade_monitor()._live_trades_window->objectName(), "liveTradesDock");
  EXPECT_EQ(panel()->status_label()->text(), "Not connected to a Trade Account.");

  // The bar comes before the order because a market order needs a price to fill at. Its time is
  // floored to the current minute.
  demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                           Json{{"time", QDateTime::currentSecsSinceEpoch() / 60 * 60}, {"close", 1.1}});
  window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
  // The three empty optionals leave out the price, stop and target, which makes this a plain
  // market buy of 0.1.
  const ProxyCallResult order = window().trade_accounts()._proxy_order_create_blocking(
      QStringLiteral("demo-local"), 1, QString::fromLatin1(SESSION), QStringLiteral("EURUSD"), QStringLiteral("buy"),
      0.1, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Orvanta-classic"));
  ASSERT_TRUE(order.ok) << order.error.toStdString();
  // Asks for a poll right away, so the row does not depend on the next regular tick.
  window().trade_monitor()._schedule_live_trades_poll(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->table()->rowCount() == 1; }, 20000))
      << panel()->status_label()->text().toStdString();
  EXPECT_EQ(panel()->status_label()->text(), "Monitoring 1 open position(s).");
  EXPECT_EQ(panel()->table()->item(0, 1)->text(), "EURUSD");
  EXPECT_EQ(panel()->table()->item(0, 2)->text(), "BUY");

  QWidget* cell = panel()->table()->cellWidget(0, LiveTradesPanel::ACTION_COLUMN);
  ASSERT_NE(cell, nullptr);
  // The button sits inside a cell widget, so it is looked up by object name; a table item would
  // not reach it.
  auto* close = cell->findChild<QPushButton*>(QStringLiteral("liveTradesCloseBtn"));
  ASSERT_NE(close, nullptr);
  close->click();
  // The close is checked at the broker first and then in the table, which follows once a later
  // result has been applied.
  ASSERT_TRUE(QTest::qWaitFor([&] { return demo_positions().empty(); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->table()->rowCount() == 0; }, 20000));
}

}  // namespace
}  // namespace orvanta::test
