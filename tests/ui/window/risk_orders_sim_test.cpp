/*
 * Sends orders from the main window to a simulated trading proxy and checks what arrived by
 * reading the proxy's positions and pending orders back. The fixture starts the simulator, logs in
 * and keeps the port and session; connect_remote() then puts these into the window, so it has to
 * run before a window handler is called. Orders finish while the event loop turns, so a test first
 * waits for a status text and only then asks the proxy for rows. The last test leaves the window
 * out and calls the open-then-stop function directly.
 */
#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <memory>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "support/qt_printers.h"
#include "trading/proxy/proxy_client.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/risk_order_worker.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_workspace.h"
#include "ui/window/sim_login_fixture.h"

namespace orvanta::test {
namespace {

// Risk-sized orders on a remote account through orvanta-sim's trading proxy,
// whose broker names every symbol with ".M".
class RiskOrdersSimTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    // The suffix is set before the login, so the session meets suffixed symbols from its start.
    sim_->run([](sim::SimServer& s) { s.state()["trading_proxy"]["symbol_suffix"] = ".M"; });
    const SimLogin login = sim_remote_login(*sim_);
    // A fatal failure here keeps the test body from running, so no test goes on with an empty
    // session or port 0.
    ASSERT_TRUE(login.error.isEmpty()) << login.error.toStdString();
    port_ = login.port;
    session_ = login.session;
    store_->set_state(QStringLiteral("money_management.settings.v1"),
                      QStringLiteral(R"({"risk_mode": "fixed", "risk": {"fixed": {"value": 40}}})"));
  }
  void TearDown() override {
    // The window goes first: its workspace holds raw pointers to panels that panels_host_ owns,
    // and its session points at the simulator that is stopped last.
    destroy_window();
    panels_host_.reset();
    sim_.reset();
    MainWindowTest::TearDown();
  }
  WindowTradeAccounts& accounts() { return window().trade_accounts(); }
  // Writes the connected state straight into the window's account object instead of going through
  // its login. Account 7 appears both in the selected key and in the symbol mapping, and the two
  // have to agree for EURUSD to go out as EURUSD.M.
  void connect_remote() {
    accounts()._set_selected_trade_account_state("orvanta:remote:7");
    accounts()._set_remote_account_broker_symbol_mapping(7, "EURUSD", "EURUSD.M");
    accounts()._mt5_proxy_session = session_;
    accounts()._mt5_proxy_host = QStringLiteral("127.0.0.1");
    accounts()._mt5_proxy_port = port_;
    panels_host_ = std::make_unique<QWidget>();
    // The host widget is the parent and deletes the panel; the workspace list below only points to
    // it.
    auto* panel = new ChartPanel({"EURUSD"}, {}, panels_host_.get(), true);
    panel->set_selection("EURUSD", "M1");
    panel->chart_id = 1;
    window().workspace()._panels = {panel};
    QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(),
                     [this](const QString& m) {
                       if (!m.isEmpty()) messages_ << m;
                     });
  }
  Json tick() { return _proxy_symbol_tick_blocking_static("127.0.0.1", port_, session_, "EURUSD.M").result; }
  Json rows(const char* kind) {
    // Built as a std::string so that the text is compared, not the pointer. Any kind other than
    // "positions" lists the pending orders, and a failed call reads as an empty list.
    const ProxyCallResult r = std::string(kind) == "positions"
                                  ? _proxy_positions_list_blocking_static("127.0.0.1", port_, session_)
                                  : _proxy_pending_orders_list_blocking_static("127.0.0.1", port_, session_);
    return r.ok ? r.result : Json::array();
  }
  // Returns the first recorded message with the prefix, even one that came before the call, or an
  // empty string at the deadline. The messages are searched before the clock is checked, so one
  // that arrives in the last round of events is still found.
  QString wait_status(const QString& prefix, int ms = 30000) {
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + ms;
    while (true) {
      for (const QString& m : messages_) {
        if (m.startsWith(prefix)) return m;
      }
      if (QDateTime::currentMSecsSinceEpoch() >= end) return QString();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  std::unique_ptr<sim::SimServerThread> sim_;
  std::unique_ptr<QWidget> panels_host_;
  QStringList messages_;
  int port_ = 0;
  QString session_;
};

// The trade bar's Buy on the remote account: the broker symbol goes out, the
// status names the order and its deal.
TEST_F(RiskOrdersSimTest, TradeBarBuyOnTheRemoteAccount) {
  connect_remote();
  window()._safe_call(QStringLiteral("_on_trade_action_requested"),
                      {1, QVariant::fromValue(Json{{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.1},
                                                   {"trade_type", "market"}})});
  // The status speaks of the chart's EURUSD while the position below carries the broker's
  // EURUSD.M.
  const QString sent = wait_status("Order sent (EURUSD) retcode=10009 order=");
  EXPECT_TRUE(sent.contains(" deal=")) << messages_.join(" | ").toStdString();
  const Json positions = rows("positions");
  ASSERT_EQ(positions.size(), 1u) << positions.dump();
  EXPECT_EQ(positions[0]["symbol"], "EURUSD.M");
  EXPECT_EQ(positions[0]["comment"], "Orvanta-classic");
}

TEST_F(RiskOrdersSimTest, ParallelMarketOrderOpensOnTheBrokerSymbolThenSetsTheStop) {
  connect_remote();
  const double ask = tick()["ask"].get<double>();
  const double bid = tick()["bid"].get<double>();
  // The stop lies 0.00250 under the rounded middle price: with bid 1.10000 and ask 1.10010 the
  // middle is 1.10005 and the stop 1.09755. No side is passed to the handler; a stop below the
  // price makes it a BUY.
  const double stop = std::round((bid + ask) / 2 * 1e5) / 1e5 - 0.00250;
  window()._safe_call(QStringLiteral("_on_parallel_trade_requested"), {0, stop});
  const QString done = wait_status("Parallel BUY executed: ");
  ASSERT_FALSE(done.isEmpty()) << messages_.join(" | ").toStdString();
  EXPECT_TRUE(done.contains(" | retcode=10009 | ticket=")) << done.toStdString();
  EXPECT_FALSE(done.contains("SL apply failed")) << done.toStdString();
  const Json positions = rows("positions");
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0]["symbol"], "EURUSD.M");
  EXPECT_EQ(positions[0]["comment"], "Orvanta-parallel");
  EXPECT_NEAR(positions[0]["sl"].get<double>(), stop, 1e-9);
  EXPECT_TRUE(positions[0]["tp"].is_null());
  // QString::number drops trailing zeros, so the expected text is built from the volume the proxy
  // holds: 0.2 must read "executed: 0.2 EURUSD | risk ".
  EXPECT_TRUE(done.contains(QStringLiteral("executed: %1 EURUSD | risk ")
                                .arg(QString::number(positions[0]["volume"].get<double>()))))
      << done.toStdString();
}

TEST_F(RiskOrdersSimTest, MagicSellStopGoesToTheBook) {
  connect_remote();
  const double bid = tick()["bid"].get<double>();
  // With a bid of 1.10000 the entry is 1.09900 and the stop 1.10100. The stop above the entry
  // makes it a sell, and an entry under the bid is what a sell stop needs.
  const double entry = std::round((bid - 0.00100) * 1e5) / 1e5;
  const double stop = std::round((entry + 0.00200) * 1e5) / 1e5;
  window()._safe_call(QStringLiteral("_on_magic_trade_requested"), {0, entry, stop, QStringLiteral("stop")});
  const QString placed = wait_status("Magic SELL STOP placed: ");
  ASSERT_FALSE(placed.isEmpty()) << messages_.join(" | ").toStdString();
  const Json book = rows("orders");
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0]["symbol"], "EURUSD.M");
  EXPECT_EQ(book[0]["type_name"], "sell_stop");
  EXPECT_NEAR(book[0]["sl"].get<double>(), stop, 1e-9);
  const Json& states = window().chart_trading()._pending_order_states;
  ASSERT_EQ(states.size(), 1u);
  // The window's own record has to carry the ticket the proxy gave the order, as that ties the two
  // together.
  EXPECT_EQ(states.begin().value()["order_ticket"], book[0]["ticket"]);
  EXPECT_EQ(states.begin().value()["account_key"], "trade-account:orvanta:remote:7");
  EXPECT_TRUE(rows("positions").empty());
}

TEST_F(RiskOrdersSimTest, StopRefusedByTheBrokerIsReported) {
  // The broker refuses a stop above a buy's price: the position stays open
  // without one and the result says why.
  const double ask = _proxy_symbol_tick_blocking_static("127.0.0.1", port_, session_, "EURUSD.M").result["ask"]
                         .get<double>();
  const auto [ok, result, error] = _open_market_position_and_apply_sl_static(
      "127.0.0.1", port_, session_, "EURUSD.M", "buy", 0.1, "Orvanta-magic", ask + 0.01);
  // ok speaks for the order alone. A refused stop leaves it true and shows up in the two _sl_apply
  // fields of the result.
  ASSERT_TRUE(ok) << error.toStdString();
  EXPECT_EQ(result["_sl_apply_failed"], true);
  EXPECT_FALSE(result["_sl_apply_error"].get<std::string>().empty());
  EXPECT_GT(result["position"].get<std::int64_t>(), 0);
  const Json positions = rows("positions");
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_TRUE(positions[0]["sl"].is_null());
}

}  // namespace
}  // namespace orvanta::test
