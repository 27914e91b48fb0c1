/*
 * Runs money management through the real window in three groups of tests. The first follows one
 * demo position from its order through take-profit, trailing stop, a window restart and the close,
 * comparing the broker's rows, the state in memory and the stored state after the passes. The
 * second opens the settings dialog and checks that a bad record or a throwing factory ends in an
 * error prompt. The third looks up and modifies positions with no account connected. The store and
 * the demo repo outlive the window, which is what makes the restart testable.
 */
#include <stdexcept>

#include <QDateTime>
#include <QStatusBar>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "trading/position_management.h"
#include "widgets/modal_runner.h"
#include "ui/trading/money_management_dialog.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta::test {
namespace {

constexpr char SESSION[] = "demo:77";
constexpr char UID_PREFIX[] = "trade-account:orvanta:demo:77:";

// Money management against the demo broker: every level goes out as
// position.modify through the window's client; the pass runs on the demo's
// own positions.list, as the poll would hand it over.
class MoneyManagementDemoTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}, {QStringLiteral("XAUUSD"), 1}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    // The settings must be in the store before the position is first seen: a take-profit at 2 R, a
    // trailing step of 1 R and the automatic box over 3 candles.
    store_->set_state(QStringLiteral("money_management.settings.v1"),
                      QStringLiteral(R"({"defaults":{"default_tp":{"enabled":true,"value":2},)"
                                     R"("trail":{"enabled":true,"value":1},"auto_rr":{"enabled":true,"candles":3}}})"));
    select();
  }
  void TearDown() override {
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }

  // Also used after destroy_window(), where asking for window() yields a new one with no account
  // selected yet.
  void select() { window().trade_accounts()._select_trade_account_demo(QStringLiteral("77")); }
  void push(double close) {
    // Moves on one minute before each push, so every price arrives as a later M1 bar. Starting 600
    // seconds before the current minute, the first bars lie 540, 480 and 420 seconds before it.
    bar_time_ += 60;
    demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                             Json{{"time", bar_time_}, {"close", close}});
  }
  Json positions() {
    const ProxyCallResult r = demo::demo_positions_list_call(QString::fromLatin1(SESSION));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.ok ? r.result : Json::array();
  }
  // One successful poll: the rows held, then the pass.
  Json poll() {
    Json rows = positions();
    window().trade_monitor()._live_trades_positions = rows;
    window().chart_trading().position_management()._process_money_management_positions(rows);
    // Lists the positions again, because the pass may have modified them at the broker; the rows
    // read above still hold the old stop and take-profit.
    return positions();
  }
  // Refers to a map inside the current window, so the result must not be kept across
  // destroy_window().
  PositionManagement::StateMap& states() { return window().chart_trading()._mm_position_management; }
  Json stored() {
    const std::optional<Json> j = json_parse(store_->get_state(QStringLiteral("trade_positions.mm_state.v1")));
    // Text that does not parse, or a record without positions, reads as an empty object.
    return j ? j->value("positions", Json::object()) : Json::object();
  }

  std::int64_t bar_time_ = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 600;
};

TEST_F(MoneyManagementDemoTest, StopTakeProfitTrailingRestartAndCleanup) {
  push(1.10000);
  WindowTradeAccounts& accounts = window().trade_accounts();
  const ProxyCallResult order = accounts._proxy_order_create_blocking(
      QStringLiteral("demo-local"), 1, QString::fromLatin1(SESSION), QStringLiteral("EURUSD"), QStringLiteral("buy"),
      0.1, std::nullopt, 1.09800, std::nullopt, QStringLiteral("Orvanta-classic"));
  ASSERT_TRUE(order.ok) << order.error.toStdString();

  Json rows = poll();
  ASSERT_EQ(rows.size(), 1u);
  const std::int64_t ticket = rows[0].value("ticket", std::int64_t{0});
  const QString uid = QString::fromLatin1(UID_PREFIX) + QString::number(ticket);
  const double entry = rows[0].value("price_open", 0.0);
  // R is the distance from fill to stop. With a fill at 1.10000 it is 0.00200, which puts the
  // take-profit at 1.10400.
  const double r = entry - 1.09800;
  // Every level below is a multiple of r, so a fill at or under the stop would make them
  // meaningless.
  ASSERT_GT(r, 0.0);
  ASSERT_EQ(states().count(uid), 1u);
  EXPECT_EQ(states().at(uid).at("discovered_via"), "poll");
  EXPECT_EQ(states().at(uid).at("digits"), 5);
  // The 2 R take-profit reached the broker; the stop stayed.
  EXPECT_NEAR(rows[0].value("tp", 0.0), entry + 2 * r, 1e-5);
  EXPECT_NEAR(rows[0].value("sl", 0.0), 1.09800, 1e-9);
  EXPECT_TRUE(states().at(uid).at("default_tp_applied").get<bool>());

  // Rising prices: at one R the stop goes to the entry.
  push(entry + 0.5 * r);
  rows = poll();
  EXPECT_NEAR(rows[0].value("sl", 0.0), 1.09800, 1e-9);
  // Slightly more than one R, 1.10210 in the same example, so rounding cannot leave the price
  // short of the step. The stop then moves up by r, from 1.09800 to 1.10000.
  push(entry + 1.05 * r);
  rows = poll();
  EXPECT_NEAR(rows[0].value("sl", 0.0), 1.09800 + r, 1e-5);
  EXPECT_EQ(states().at(uid).at("trail_last_step"), 1);
  EXPECT_TRUE(stored().contains(uid.toStdString()));

  // A restart: nothing in memory, the store read anew, the state comes back.
  const std::int64_t registered = states().at(uid).at("registered_ms").get<std::int64_t>();
  destroy_window();
  select();
  // Selecting the account restores nothing by itself; the state returns when a pass sees the
  // position again.
  EXPECT_TRUE(states().empty());
  rows = poll();
  ASSERT_EQ(states().count(uid), 1u);
  // An unchanged registration time shows that the stored state was taken up and the position not
  // registered afresh.
  EXPECT_EQ(states().at(uid).at("registered_ms"), registered);
  EXPECT_NEAR(states().at(uid).at("entry").get<double>(), entry, 1e-9);
  // The broker's stop now stands at the entry, so a state rebuilt from the row would give an R of
  // zero. The original stop has to come from the store.
  EXPECT_NEAR(states().at(uid).at("initial_sl").get<double>(), 1.09800, 1e-9);
  EXPECT_NEAR(rows[0].value("sl", 0.0), 1.09800 + r, 1e-5);  // never moved back

  // The close: the first pass after it drops the state from memory and store.
  const ProxyCallResult closed = window().trade_accounts()._proxy_position_close_blocking(
      QStringLiteral("demo-local"), 1, QString::fromLatin1(SESSION), ticket);
  ASSERT_TRUE(closed.ok) << closed.error.toStdString();
  // This poll does the cleanup: the pass gets an empty list, and the two checks below depend on it
  // having run.
  EXPECT_TRUE(poll().empty());
  EXPECT_TRUE(states().empty());
  EXPECT_FALSE(stored().contains(uid.toStdString()));
}

}  // namespace
}  // namespace orvanta::test

namespace orvanta::test {
namespace {

using MoneyManagementDialogTest = MainWindowTest;

TEST_F(MoneyManagementDialogTest, TheDialogOpensCentredAndItsFailuresShowTheBox) {
  WindowChartTrading& trading = window().chart_trading();
  QString opened;
  {
    // While the runner is in scope it answers the modal dialog: it notes the object name and
    // returns Rejected, so nothing waits for a user.
    ScopedModalRunner runner([&](QDialog& dialog) {
      opened = dialog.objectName();
      return static_cast<int>(QDialog::Rejected);
    });
    trading._open_money_management_setting_dialog();
  }
  EXPECT_EQ(opened, "moneyManagementDialog");
  EXPECT_TRUE(prompt_.calls().empty());

  // A stored record of the wrong shape never builds the dialog.
  store_->set_state(QString::fromLatin1(MoneyManagementDialog::STATE_KEY), "[1, 2]");
  opened.clear();
  {
    ScopedModalRunner runner([&](QDialog& dialog) {
      opened = dialog.objectName();
      return static_cast<int>(QDialog::Rejected);
    });
    trading._open_money_management_setting_dialog();
  }
  EXPECT_TRUE(opened.isEmpty());
  // The successful opening above left no prompt, so this single call belongs to the bad record.
  ASSERT_EQ(prompt_.calls().size(), 1u);
  EXPECT_EQ(prompt_.calls()[0].kind, PromptKind::Critical);
  EXPECT_TRUE(prompt_.calls()[0].text.startsWith("Failed to open Money Management dialog.\n\nMoney Management settings:"))
      << prompt_.calls()[0].text.toStdString();

  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void. The exception's text must appear after the fixed first sentence of the prompt.
  trading._money_management_dialog_factory = [](QWidget*) -> QDialog* { throw std::runtime_error("no store"); };
  trading._open_money_management_setting_dialog();
  ASSERT_EQ(prompt_.calls().size(), 2u);
  EXPECT_EQ(prompt_.last().kind, PromptKind::Critical);
  EXPECT_EQ(prompt_.last().title, "Money Management");
  EXPECT_EQ(prompt_.last().text, "Failed to open Money Management dialog.\n\nno store");
  destroy_window();
}

}  // namespace
}  // namespace orvanta::test

namespace orvanta::test {
namespace {

using PositionLookupTest = MainWindowTest;

TEST_F(PositionLookupTest, SearchAndModifyWithoutAConnection) {
  WindowTradeMonitor& monitor = window().trade_monitor();
  // The row carries its ticket under "position" and has no "ticket" key, yet the lookup must find
  // it.
  monitor._live_trades_positions = Json::array({Json{{"position", 9}, {"symbol", "EURUSD"}}});
  struct Case {
    std::int64_t ticket;
    std::optional<QString> symbol;
    bool refresh;
    bool found;
    const char* error;
  };
  // Ticket 0 is turned down before the refresh is tried. Ticket 9 matches whatever the case of the
  // symbol, while another symbol hides the row; only with a refresh does the missing connection
  // become the error.
  const Case cases[] = {
      {0, std::nullopt, true, false, "ticket is required"},
      {9, QStringLiteral("eurusd"), false, true, ""},
      {9, QStringLiteral("GBPUSD"), false, false, "position not found"},
      {9, QStringLiteral("GBPUSD"), true, false, "not connected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticket);
    const auto [row, error] = monitor._find_open_position_snapshot(c.ticket, c.symbol, c.refresh);
    EXPECT_EQ(row.has_value(), c.found);
    EXPECT_EQ(error, QString::fromLatin1(c.error));
  }
  // Without a connection the modify returns false and gives its reason on the status bar.
  EXPECT_FALSE(monitor._proxy_position_modify(9, QStringLiteral("EURUSD"), 1.1, std::nullopt));
  EXPECT_EQ(window().statusBar()->currentMessage(),
            "Cannot modify position: not connected to a Trade Account.");
  EXPECT_EQ(monitor._get_panel_by_chart_id(0), nullptr);
  EXPECT_TRUE(window().chart_trading()._mm_position_management.empty());
  destroy_window();
}

}  // namespace
}  // namespace orvanta::test
