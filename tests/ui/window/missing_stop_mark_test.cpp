/*
 * Checks that a position whose stop was refused is marked "no SL" on its chart line and in its
 * Live Trades row, and that polling does not wipe the marks away. One test trades through the
 * simulator, where a knob makes the broker refuse the modify; the other uses the demo account and
 * swaps the modify call the order worker is given. Both send a market order through the window's
 * dispatch, wait for the status message that reports the refusal, find the ticket at the broker
 * and then watch both marks over later polls. The simulator test also sets a stop at last and sees
 * the marks end.
 */
#include <cmath>

#include <QDateTime>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/proxy/proxy_client.h"
#include "trading/demo/demo_facade.h"
#include "ui/panel/chart_panel.h"
#include "ui/trading/live_trades_panel.h"
#include "ui/window/risk_order_worker.h"
#include "ui/window/window_workspace.h"
#include "ui/window/order_faults_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta::test {
namespace {

// A Magic market order whose stop the broker refuses: the position stays
// open without one, and says so on its chart line and its Live Trades row
// for as long as that lasts.
class MissingStopMarkTest : public OrderFaultsSimTest {
 protected:
  // Finds the text of the ticket's entry line among the shapes meant for chart 1. The result is
  // empty while there is no rays manager or no such line, so callers can keep asking until it
  // appears.
  QString entry_label(std::int64_t ticket) {
    TradeRaysManager* rays = window().chart_trading()._trade_rays;
    if (rays == nullptr) return QString();
    const auto key = window().trade_accounts()._get_trade_monitor_account_key();
    const Json payload = rays->_position_shapes_payload(1, key);
    for (const Json& shape : payload["shapes"]) {
      const Json& style = shape["style"];
      // The defaults let shapes without a role or ticket be passed over.
      if (style.value("role", std::string()) == "entry" && style.value("ticket", std::int64_t{0}) == ticket) {
        return QString::fromStdString(style.value("text", std::string()));
      }
    }
    return QString();
  }
  // Looks the row up by the ticket text in column 0 and returns column 5, the stop. Empty means no
  // panel, no row or no cell yet, as well as a blank cell.
  QString live_sl_cell(std::int64_t ticket) {
    LiveTradesPanel* panel = window().trade_monitor()._live_trades_panel;
    if (panel == nullptr) return QString();
    QTableWidget* t = panel->table();
    for (int row = 0; row < t->rowCount(); ++row) {
      if (t->item(row, 0) != nullptr && t->item(row, 0)->text() == QString::number(ticket)) {
        return t->item(row, 5) != nullptr ? t->item(row, 5)->text() : QString();
      }
    }
    return QString();
  }
  // Places the order and returns its ticket, or 0 if the broker does not hold exactly one
  // position; the caller has to check for that.
  std::int64_t open_magic_buy_with_refused_stop() {
    // Set before the order goes out. Only position.modify is named, so the opening itself is not
    // refused.
    set_proxy_knob("command_fail", Json{{"position.modify", "Request rejected"}});
    const Json t = tick();
    const double mid = (t["bid"].get<double>() + t["ask"].get<double>()) / 2;
    // The stop lies 0.00250 under the middle price, rounded to five decimals: bid 1.10000 and ask
    // 1.10010 give 1.10005 and a stop of 1.09755.
    stop_ = std::round((mid - 0.00250) * 1e5) / 1e5;
    window()._safe_call(QStringLiteral("_on_magic_trade_requested"), {0, mid, stop_, QStringLiteral("market")});
    // The order counts as executed even though its stop failed, so success and refusal are looked
    // for in the same message.
    const QString done = wait_status(QStringLiteral("Magic BUY executed: "), 20000);
    EXPECT_TRUE(done.contains(QStringLiteral(" | SL apply failed: Request rejected"))) << all_status().toStdString();
    const Json positions = broker_rows("positions");
    if (positions.size() != 1u) return 0;
    const std::int64_t ticket = positions[0]["ticket"].get<std::int64_t>();
    // The ticket told to the user has to be the one the broker holds.
    EXPECT_TRUE(done.contains(QStringLiteral(" | ticket=%1").arg(ticket))) << done.toStdString();
    return ticket;
  }
  // Kept so that the test can later set the very stop that was refused.
  double stop_ = 0.0;
};

TEST_F(MissingStopMarkTest, RefusedStopLeavesALastingMarkUntilAStopIsThere) {
  ASSERT_TRUE(connect_remote());
  // Opened before the order, since live_sl_cell has nothing to read without the panel.
  window().trade_monitor()._open_live_trades_window();
  const std::int64_t ticket = open_magic_buy_with_refused_stop();
  ASSERT_GT(ticket, 0);

  ASSERT_TRUE(QTest::qWaitFor([&] { return entry_label(ticket).endsWith(QStringLiteral("no SL")); }, 5000))
      << entry_label(ticket).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return live_sl_cell(ticket) == QStringLiteral("no SL"); }, 5000))
      << live_sl_cell(ticket).toStdString();
  // Polls come and go, the marks stay; nothing sends the stop again.
  const std::size_t modifies = proxy_lines("position.modify").size();
  const std::int64_t polled = window().trade_monitor()._live_trades_last_update_ms;
  // Waits for an update stamped more than 1.5 s after the one noted, so the marks are looked at
  // again after newer poll results.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window().trade_monitor()._live_trades_last_update_ms > polled + 1500; }, 10000));
  EXPECT_TRUE(entry_label(ticket).endsWith(QStringLiteral("no SL"))) << entry_label(ticket).toStdString();
  EXPECT_EQ(live_sl_cell(ticket), QStringLiteral("no SL"));
  EXPECT_EQ(proxy_lines("position.modify").size(), modifies);

  // The user sets a stop another way: the next poll ends both marks.
  set_proxy_knob("command_fail", Json::object());
  const WindowTradeAccounts::ProxyConnection c = window().trade_accounts()._get_proxy_chart_connection();
  // Goes straight to the proxy and past the window's order code, so the window learns of the stop
  // from its polling.
  ASSERT_TRUE(_proxy_position_modify_blocking_static(c.host, c.port, c.session, ticket, QString(), stop_).ok);
  ASSERT_TRUE(QTest::qWaitFor([&] { return live_sl_cell(ticket) != QStringLiteral("no SL"); }, 5000));
  // A vanished row would also differ from "no SL"; this asks for a row that is still there and
  // shows something in the stop column.
  EXPECT_FALSE(live_sl_cell(ticket).isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !entry_label(ticket).contains(QStringLiteral("no SL")); }, 5000))
      << entry_label(ticket).toStdString();
}


// The same on the demo account, whose broker never refuses a stop: the
// refusal comes from the calls the window's order worker is given.
class DemoMissingStopMarkTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The demo repository lives outside the fixture's store and would carry positions from one
    // test to the next, so it is reset here and again in TearDown.
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    store_->set_state(QStringLiteral("money_management.settings.v1"),
                      QStringLiteral(R"({"risk_mode": "fixed", "risk": {"fixed": {"value": 50, "boost": 0}}})"));
    // The bar's time is cut to the full minute and set nine minutes back: 1000030 becomes 1000020
    // and then 999480. The close of 1.1 gives the demo account a price for EURUSD.
    demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                             Json{{"time", QDateTime::currentSecsSinceEpoch() / 60 * 60 - 540}, {"close", 1.1}});
  }
  void TearDown() override {
    // The window goes first because its workspace still lists the panel that panels_host_ owns.
    destroy_window();
    panels_host_.reset();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }
  std::unique_ptr<QWidget> panels_host_;
};

TEST_F(DemoMissingStopMarkTest, RefusedStopIsMarkedOnTheLineAndTheLiveTradesRow) {
  panels_host_ = std::make_unique<QWidget>();
  // The panel is a child of the host, which deletes it; the workspace is only handed the pointer.
  auto* panel = new ChartPanel({"EURUSD"}, {}, panels_host_.get(), true);
  panel->set_selection(QStringLiteral("EURUSD"), QStringLiteral("M1"));
  // The label lookup below asks for the shapes of chart 1.
  panel->chart_id = 1;
  shown_window().workspace()._panels = {panel};
  window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
  window().trade_monitor()._open_live_trades_window();
  // Has to be in place before the order is sent. It takes the usual calls and replaces modify
  // alone, so the position is opened as normal and just its stop fails, with the same text as in
  // the simulator test.
  window().chart_trading()._risk_order_calls_factory = [](const QString& host, int port, const QString& session,
                                                          std::int64_t) {
    RiskOrderCalls calls = _risk_order_proxy_calls(host, port, session);
    calls.modify = [](std::int64_t, const QString&, double) { return ProxyCallResult::failure("Request rejected"); };
    return calls;
  };
  QStringList messages;
  // The status bar shows one message at a time, so they are collected as they come; a wait on the
  // current text could miss the one about the order. Empty messages, sent when the bar is cleared,
  // are left out.
  QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(),
                   [&messages](const QString& m) {
                     if (!m.isEmpty()) messages << m;
                   });
  const Json tick = demo::demo_symbol_tick_call(QStringLiteral("demo:77"), QStringLiteral("EURUSD")).result;
  // A bid of 1.10000 gives a stop of 1.09800. The rounding keeps binary fractions from adding
  // digits past the fifth decimal.
  const double stop = std::round((tick["bid"].get<double>() - 0.002) * 1e5) / 1e5;
  window()._safe_call(QStringLiteral("_on_magic_trade_requested"), {0, 0.0, stop, QStringLiteral("market")});
  QString done;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QString& m : messages) {
          if (m.startsWith(QStringLiteral("Magic BUY executed: "))) done = m;
        }
        return !done.isEmpty();
      },
      20000))
      << messages.join(" | ").toStdString();
  EXPECT_TRUE(done.contains(QStringLiteral(" | SL apply failed: Request rejected"))) << done.toStdString();
  const Json positions = demo::demo_positions_list_call(QStringLiteral("demo:77")).result;
  // One position in all, which is why label() below can take the first entry line without
  // comparing tickets.
  ASSERT_EQ(positions.size(), 1u);
  const std::int64_t ticket = positions[0]["ticket"].get<std::int64_t>();

  auto label = [&] {
    TradeRaysManager* rays = window().chart_trading()._trade_rays;
    const auto key = window().trade_accounts()._get_trade_monitor_account_key();
    const Json payload = rays->_position_shapes_payload(1, key);
    for (const Json& shape : payload["shapes"]) {
      if (shape["style"].value("role", std::string()) == "entry") {
        return QString::fromStdString(shape["style"].value("text", std::string()));
      }
    }
    return QString();
  };
  // Reads the same two columns as above, 0 for the ticket and 5 for the stop, and gives an empty
  // text until the row is there.
  auto sl_cell = [&] {
    QTableWidget* t = window().trade_monitor()._live_trades_panel->table();
    for (int row = 0; row < t->rowCount(); ++row) {
      if (t->item(row, 0) && t->item(row, 0)->text() == QString::number(ticket) && t->item(row, 5)) {
        return t->item(row, 5)->text();
      }
    }
    return QString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return label().endsWith(QStringLiteral("no SL")); }, 5000))
      << label().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sl_cell() == QStringLiteral("no SL"); }, 5000)) << sl_cell().toStdString();
  // Several demo polls later it is still there.
  const std::int64_t polled = window().trade_monitor()._live_trades_last_update_ms;
  // The 1.5 s are measured between the polls' own time stamps, so the check needs a newer update
  // and not just time passing.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window().trade_monitor()._live_trades_last_update_ms > polled + 1500; }, 10000));
  EXPECT_EQ(sl_cell(), QStringLiteral("no SL"));
  EXPECT_TRUE(label().endsWith(QStringLiteral("no SL"))) << label().toStdString();
}

}  // namespace
}  // namespace orvanta::test
