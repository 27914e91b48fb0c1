/*
 * Sends a buy order to the demo broker and checks that a money-management pass leaves exactly one
 * automatic box among the chart's drawings. The fixture resets the demo repo, stores the symbol,
 * account and settings, then selects the account in the window. The test attaches a chart, pushes
 * a bar, places the order and calls poll(), which hands the broker's rows to the pass. The outcome
 * is read from the window's position map, the view's drawing payload and the stored drawings,
 * which must all agree.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_view.h"
#include "core/json_text.h"
#include "trading/demo/demo_facade.h"
#include "trading/position_management.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

constexpr char SESSION[] = "demo:78";

// Money management's automatic box, from the registration of a demo
// position through the window's host to the chart view of its symbol.
class MoneyManagementAutoRrTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The demo repo outlives the fixture, so it is reset on both sides of a test; otherwise
    // positions could carry over into the next one.
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "78", "display_name": "Desk 78", "initial_margin": 10000, "leverage": 100}])")),
              0);
    store_->set_state(QStringLiteral("money_management.settings.v1"),
                      QStringLiteral(R"({"defaults":{"auto_rr":{"enabled":true,"candles":4}}})"));
    window().trade_accounts()._select_trade_account_demo(QStringLiteral("78"));
  }
  void TearDown() override {
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }
  Json poll() {
    const ProxyCallResult r = demo::demo_positions_list_call(QString::fromLatin1(SESSION));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // A failed call is recorded as a test failure, but the pass still runs, on an empty list.
    const Json rows = r.ok ? r.result : Json::array();
    window().trade_monitor()._live_trades_positions = rows;
    window().chart_trading().position_management()._process_money_management_positions(rows);
    return rows;
  }
};

TEST_F(MoneyManagementAutoRrTest, RegistrationDrawsTheBoxAndRecordsIt) {
  const QList<ChartPanel*>& panels = window().workspace()._panels;
  ASSERT_FALSE(panels.isEmpty());
  ChartPanel* panel = panels.first();
  panel->set_selection(QStringLiteral("EURUSD"), QStringLiteral("M1"));
  ASSERT_TRUE(panel->ensure_chart_body());
  ASSERT_NE(panel->view, nullptr);
  window().workspace()._apply_panel_runtime_after_body_attach(0, panel);  // wired as a loaded chart is

  // Rounds down to a full minute and goes back five: at 1700000123 the minute starts at 1700000100
  // and the bar gets 1699999800.
  const qint64 bar_time = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 300;
  demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"), Json{{"time", bar_time}, {"close", 1.1}});
  const ProxyCallResult order = window().trade_accounts()._proxy_order_create_blocking(
      QStringLiteral("demo-local"), 1, QString::fromLatin1(SESSION), QStringLiteral("EURUSD"), QStringLiteral("buy"),
      0.1, std::nullopt, 1.098, std::nullopt, QStringLiteral("Orvanta-classic"));
  ASSERT_TRUE(order.ok) << order.error.toStdString();
  const Json rows = poll();
  ASSERT_EQ(rows.size(), 1u);
  const std::int64_t ticket = rows[0].value("ticket", std::int64_t{0});
  // The fill price is read from the broker's row, not assumed to equal the pushed close of 1.1.
  const double entry = rows[0].value("price_open", 0.0);

  const auto& states = window().chart_trading()._mm_position_management;
  ASSERT_EQ(states.size(), 1u);
  const Json& state = states.begin()->second;
  // Each fallback here is the opposite of what is expected, so a key missing from the state fails
  // the check instead of passing unnoticed.
  EXPECT_TRUE(state.value("auto_rr_created", false));
  EXPECT_FALSE(state.value("auto_rr_pending", true));
  EXPECT_EQ(state.value("auto_rr_candles_applied", 0), 4);

  QList<Json> boxes;
  for (const Json& s : panel->view->_drawings_payload()["shapes"]) {
    if (ChartTradingTools::_is_auto_rr_snapshot(s)) boxes << s;
  }
  ASSERT_EQ(boxes.size(), 1);
  const Json& style = boxes.at(0).at("style");
  EXPECT_EQ(style.at("ticket").get<std::int64_t>(), ticket);
  EXPECT_EQ(QString::fromStdString(style.at("uid").get<std::string>()), QString::fromStdString(state.at("uid")));
  EXPECT_EQ(style.at("side"), "buy");
  EXPECT_EQ(style.at("candles"), 4);
  // The box runs from the fill to the order's stop: with a fill at 1.1 its edges are 1.1 and
  // 1.098.
  EXPECT_NEAR(boxes.at(0).at("p1").get<double>(), entry, 1e-9);
  EXPECT_NEAR(boxes.at(0).at("p2").get<double>(), 1.098, 1e-9);

  // A second pass finds the box made and draws no other.
  poll();
  int after = 0;
  for (const Json& s : panel->view->_drawings_payload()["shapes"]) after += ChartTradingTools::_is_auto_rr_snapshot(s);
  EXPECT_EQ(after, 1);
  // The window kept the drawings with the box at once.
  EXPECT_TRUE(window().drawings()._load_owned_drawings(0, QStringLiteral("EURUSD")).contains("auto_rr_snapshot"));
}

}  // namespace
}  // namespace orvanta::test
