/*
 * Checks that the window's trade account calls translate symbols on the way to a broker and back.
 * SetUp starts a simulator, gives its symbols a suffix, then logs in and keeps the port and
 * session that the proxy calls pass. The account comes from the selection key or from an explicit
 * id, and the mapping stored for that account decides which name is sent. The last test copies the
 * poll's calls, destroys the window and runs them without it.
 */
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "trading/proxy/proxy_client.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/live_trades_worker.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/sim_login_fixture.h"

namespace orvanta::test {
namespace {

// The window's mapped proxy calls against orvanta-sim, whose broker names
// every symbol with ".M".
class TradeProxyMappingTest : public MainWindowTest {
 protected:
  // The suffix is set before the login, so no call meets the simulator without it. A failed
  // assertion here is fatal, and gtest then skips the test body instead of running it with port 0.
  void SetUp() override {
    MainWindowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    sim_->run([](sim::SimServer& s) { s.state()["trading_proxy"]["symbol_suffix"] = ".M"; });
    const SimLogin login = sim_remote_login(*sim_);
    ASSERT_TRUE(login.error.isEmpty()) << login.error.toStdString();
    port_ = login.port;
    session_ = login.session;
  }
  void TearDown() override {
    sim_.reset();
    MainWindowTest::TearDown();
  }
  void select(const QString& key) { window().trade_accounts()._set_selected_trade_account_state(key); }
  WindowTradeAccounts& accounts() { return window().trade_accounts(); }

  std::unique_ptr<sim::SimServerThread> sim_;
  int port_ = 0;
  QString session_;
};

TEST_F(TradeProxyMappingTest, OrdersGoOutAsBrokerSymbolsAndRowsComeBackAsSystemSymbols) {
  select("orvanta:remote:7");
  EXPECT_EQ(accounts()._selected_remote_symbol_mapping_account_id(), 7);
  // Both names are given in lower case and the stored broker name comes back in upper case.
  EXPECT_EQ(accounts()._set_remote_account_broker_symbol_mapping(7, "eurusd", "eurusd.m"), "EURUSD.M");

  const ProxyCallResult order =
      accounts()._proxy_order_create_blocking("127.0.0.1", port_, session_, "EURUSD", "buy", 0.1);
  ASSERT_TRUE(order.ok) << order.error.toStdString();
  // With no account id passed, selected account 7 supplies the mapping; untranslated, the row
  // would read EURUSD.M.
  const ProxyCallResult rows = accounts()._proxy_positions_list_blocking("127.0.0.1", port_, session_);
  ASSERT_TRUE(rows.ok);
  ASSERT_EQ(rows.result.size(), 1u);
  EXPECT_EQ(rows.result[0]["symbol"], "EURUSD");

  // Unmapped symbols go out as they are: the broker does not know them.
  EXPECT_FALSE(accounts()._proxy_symbol_tick_blocking("127.0.0.1", port_, session_, "GBPUSD").ok);
  EXPECT_TRUE(accounts()._proxy_symbol_tick_blocking("127.0.0.1", port_, session_, "eurusd").ok);
}

TEST_F(TradeProxyMappingTest, AnExplicitAccountWinsOverTheSelection) {
  accounts()._set_remote_account_broker_symbol_mapping(7, "XAUUSD", "XAUUSD.M");
  select("orvanta:remote:9");
  // Id 0 means that no account was named, so the selected one, 9, is used.
  EXPECT_EQ(accounts()._resolve_proxy_mapping_account_id(7), 7);
  EXPECT_EQ(accounts()._resolve_proxy_mapping_account_id(0), 9);
  EXPECT_TRUE(accounts()._proxy_symbol_info_blocking("127.0.0.1", port_, session_, "XAUUSD", 7).ok);
  EXPECT_FALSE(accounts()._proxy_symbol_info_blocking("127.0.0.1", port_, session_, "XAUUSD").ok)
      << "account 9 has no mapping";
  // A data-only selection has no remote account, which the id 0 expresses.
  select(QString::fromLatin1(DATA_ONLY_SELECTION_KEY));
  EXPECT_EQ(accounts()._selected_remote_symbol_mapping_account_id(), 0);
}

// A poll's worker can still be running when the window goes (a shutdown waits
// for it only so long): its calls keep mapping without the window.
TEST_F(TradeProxyMappingTest, PollCallsStillMapRowsAfterTheWindowIsGone) {
  select("orvanta:remote:7");
  accounts()._set_remote_account_broker_symbol_mapping(7, "EURUSD", "EURUSD.M");
  ASSERT_TRUE(accounts()._proxy_order_create_blocking("127.0.0.1", port_, session_, "EURUSD", "buy", 0.1).ok);
  // This has to be a copy taken now, since window() can't be used after destroy_window().
  const LiveTradesFetchCalls calls = window().trade_monitor()._live_trades_fetch_calls;
  destroy_window();

  // Account 7 is passed explicitly because no selection is left to ask.
  const ProxyCallResult positions = calls.positions("127.0.0.1", port_, session_, 7);
  ASSERT_TRUE(positions.ok) << positions.error.toStdString();
  ASSERT_EQ(positions.result.size(), 1u);
  EXPECT_EQ(positions.result[0]["symbol"], "EURUSD");
  // No pending order was placed, so success is all there is to check.
  const ProxyCallResult orders = calls.pending_orders("127.0.0.1", port_, session_, 7);
  EXPECT_TRUE(orders.ok) << orders.error.toStdString();
}

}  // namespace
}  // namespace orvanta::test
