/*
 * Feeds the window drawing payloads whose stop, target or order levels fall between ticks, then
 * checks the precision of what comes out. The simulator tests open a position or place a pending
 * order first, because a payload must carry the ticket or client tag of something that exists.
 * They then read the request captured by the proxy. The demo test follows the same path without a
 * proxy, so it waits for a status message and inspects the line held by the trade rays. The last
 * test checks the two rounding helpers directly with a table of values.
 */
#include <cmath>

#include <QDateTime>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "trading/trade_order_rules.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_workspace.h"
#include "ui/window/order_faults_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta::test {
namespace {

// True when the level has at most `digits` decimals.
bool has_digits(const Json& level, int digits) {
  // A null or missing level counts as a failure, so a request sent without a stop cannot pass. For
  // 2042.497 and 2 digits the scaled value is 204249.7, which is 0.3 away from a whole number, so
  // the result is false. The 1e-6 slack is for decimals such as 2042.1 that have no exact binary
  // form.
  if (!level.is_number()) return false;
  const double scaled = level.get<double>() * std::pow(10.0, digits);
  return std::fabs(scaled - std::round(scaled)) < 1e-6;
}

// Levels a drag computes land between ticks; on a 2-digit symbol (the
// simulator's XAUUSD) they must go out with 2 decimals.
class LevelRoundingTest : public OrderFaultsSimTest {
 protected:
  // Builds one line of a position the way the drawings handler receives it. The uid is the account
  // key, a colon and the ticket, and the account key is repeated in the style. The key is read
  // from the window at call time, so an account must be selected before this is used.
  Json line(std::int64_t ticket, const char* role, double price) {
    const QString acct = window().trade_accounts()._get_trade_monitor_account_key().value_or(QString());
    const QString uid = acct + QLatin1Char(':') + QString::number(ticket);
    return Json{{"type", "hline"},
                {"p", price},
                {"style",
                 {{"tag", "trade_sltp"},
                  {"ticket", ticket},
                  {"uid", uid.toStdString()},
                  {"account_key", acct.toStdString()},
                  {"symbol", "XAUUSD"},
                  {"role", role}}}};
  }
  // Opens a buy through the trade bar and gives its broker row.
  Json open_buy() {
    // The status message shows that the order went out, but the ticket and open price come from
    // the positions poll, which arrives later. Hence the second wait. The loop keeps the last row,
    // which is enough while the test holds a single position.
    click_trade_bar(QStringLiteral("buy"), 0.1);
    EXPECT_FALSE(wait_status(QStringLiteral("Order sent (XAUUSD)"), 15000).isEmpty()) << all_status().toStdString();
    Json row;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (const Json& r : window().trade_monitor()._live_trades_positions) row = r;
          return row.is_object() && row.contains("ticket");
        },
        10000));
    return row;
  }
};

// With an entry of 2045.50 the dragged stop is 2042.497199140401 and should go out as 2042.50, and
// the target 2049.623456789 as 2049.62.
TEST_F(LevelRoundingTest, StopDraggedOnAPositionGoesOutWithTheSymbolsDigits) {
  ASSERT_TRUE(connect_remote(QStringLiteral("XAUUSD")));
  const Json row = open_buy();
  ASSERT_TRUE(row.is_object());
  const std::int64_t ticket = row["ticket"].get<std::int64_t>();
  const double entry = row["price_open"].get<double>();
  // Where a drag out of the entry line or along the stop may leave it.
  const double dragged_sl = entry - 3.002800859599;
  const double dragged_tp = entry + 4.123456789;
  // The entry line stays at the open price, so the stop and target are the levels that differ from
  // the position.
  const Json shapes = Json::array({line(ticket, "entry", entry), line(ticket, "sl", dragged_sl),
                                   line(ticket, "tp", dragged_tp)});
  window().drawings()._on_panel_trade_positions(
      0, QStringLiteral("XAUUSD"), QString::fromStdString(json_compact(Json{{"v", 1}, {"shapes", shapes}})));
  // The modify request leaves some time after the handler returns, so the test waits for the proxy
  // to log one before it reads the last.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !proxy_lines("position.modify").empty(); }, 5000));
  const Json sent = proxy_lines("position.modify").back();
  EXPECT_TRUE(has_digits(sent["sl"], 2)) << sent.dump();
  EXPECT_TRUE(has_digits(sent["tp"], 2)) << sent.dump();
  // Half a tick is the largest error that rounding to the nearest 0.01 can cause; the 1e-9 covers
  // floating-point noise. Cutting the digits off would fail here: 2042.49 is 0.0072 away from
  // 2042.4972.
  EXPECT_NEAR(sent["sl"].get<double>(), dragged_sl, 0.005 + 1e-9);
  EXPECT_NEAR(sent["tp"].get<double>(), dragged_tp, 0.005 + 1e-9);
}

TEST_F(LevelRoundingTest, PendingOrderDraggedGoesOutWithTheSymbolsDigits) {
  ASSERT_TRUE(connect_remote(QStringLiteral("XAUUSD")));
  const Json t = tick(QStringLiteral("XAUUSD"));
  // Five below the ask makes this a buy limit that waits instead of filling. Both levels are
  // rounded to whole ticks, so the excess digits later on can come from the drag alone.
  const double entry = std::round((t["ask"].get<double>() - 5.0) * 100) / 100;
  const double stop = std::round((entry - 4.0) * 100) / 100;
  window()._safe_call(QStringLiteral("_on_magic_trade_requested"), {0, entry, stop, QStringLiteral("limit")});
  ASSERT_FALSE(wait_status(QStringLiteral("Magic BUY LIMIT placed: "), 15000).isEmpty()) << all_status().toStdString();
  const Json& states = window().chart_trading()._pending_order_states;
  ASSERT_EQ(states.size(), 1u);
  // The states are keyed by client tag, and the lines built below need that tag in both their id
  // and their style to be matched to this order.
  const std::string tag = states.begin().key();
  // The placement has already logged an order.create, so a replacement is recognised by the count
  // growing beyond this number.
  const std::size_t creates = proxy_lines("order.create").size();
  // The lines' echo of the placement is ignored for 1.2 s.
  QTest::qWait(1300);

  auto pending_line = [&](const char* role, double price) {
    return Json{{"type", "hline"},
                {"p", price},
                {"id", "pending-" + tag + "-" + role},
                {"style", Json{{"tag", "trade_pending_order"}, {"role", role}, {"client_tag", tag},
                               {"symbol", "XAUUSD"}}}};
  };
  // If the stop was placed at 2036.50, this is 2035.497199140401, which should be sent as 2035.50.
  const double dragged_sl = stop - 1.002800859599;
  const Json payload{{"v", 2},
                     {"engine", "native"},
                     {"shapes", Json::array({pending_line("order", entry), pending_line("sl", dragged_sl)})}};
  window()._safe_call(QStringLiteral("_handle_pending_order_drawings_changed"),
                      {1, QStringLiteral("XAUUSD"), QString::fromStdString(json_compact(payload))});
  // A stop change re-sizes the order: a modify, or a replacing order.create.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !proxy_lines("order.modify").empty() || proxy_lines("order.create").size() > creates; }, 5000))
      << all_status().toStdString();
  // Either route has to carry the rounded stop. When no modify was logged, the last order.create
  // is the replacing one, as the wait above required a new one.
  const Json sent = proxy_lines("order.modify").empty() ? proxy_lines("order.create").back()
                                                         : proxy_lines("order.modify").back();
  EXPECT_TRUE(has_digits(sent["sl"], 2)) << sent.dump();
  EXPECT_NEAR(sent["sl"].get<double>(), dragged_sl, 0.005 + 1e-9);
  // The price is checked when the request carries one; a request that leaves it out or null is
  // accepted.
  if (sent.contains("price") && !sent["price"].is_null()) {
    EXPECT_TRUE(has_digits(sent["price"], 2)) << sent.dump();
  }
}

// On the demo account the broker rounds what it stores, but the window must
// not send, nor hold on its line, more digits than the symbol has.
class DemoLevelRoundingTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The demo repository outlives a single test, so it is reset before the account is added and
    // again in the teardown.
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("XAUUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 100000, "leverage": 100}])")),
              0);
    // The integer division floors the time to a full minute before nine minutes are taken off:
    // 1700000059 becomes 1700000040, then 1699999500. The close of 2045.5 gives the demo broker a
    // price to fill the market order with.
    demo::demo_push_live_bar(QStringLiteral(":XAUUSD"), QStringLiteral("M1"),
                             Json{{"time", QDateTime::currentSecsSinceEpoch() / 60 * 60 - 540}, {"close", 2045.5}});
  }
  void TearDown() override {
    // The workspace holds a bare pointer to the panel, and the panel belongs to the host widget,
    // so the window goes before the host.
    destroy_window();
    panels_host_.reset();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }
  std::unique_ptr<QWidget> panels_host_;
};

TEST_F(DemoLevelRoundingTest, StopDraggedOnADemoPositionIsSentAndDrawnWithTheSymbolsDigits) {
  panels_host_ = std::make_unique<QWidget>();
  // The host widget owns the panel through Qt parenting. Its chart id of 1 is the one used by the
  // trade request and by the payload read at the end.
  auto* panel = new ChartPanel({"XAUUSD"}, {}, panels_host_.get(), true);
  panel->set_selection(QStringLiteral("XAUUSD"), QStringLiteral("M1"));
  panel->chart_id = 1;
  window().workspace()._panels = {panel};
  window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
  QStringList messages;
  QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(),
                   [&messages](const QString& m) {
                     if (!m.isEmpty()) messages << m;
                   });
  window()._safe_call(QStringLiteral("_on_trade_action_requested"),
                      {1, QVariant::fromValue(Json{{"symbol", "XAUUSD"}, {"side", "buy"}, {"volume", 0.1},
                                                   {"trade_type", "market"}})});
  Json row;
  // Two things must be there before the drag: the position at the broker and the window's trade
  // rays, which the test reads later without a null check.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const Json rows = demo::demo_positions_list_call(QStringLiteral("demo:77")).result;
        if (rows.is_array() && !rows.empty()) row = rows[0];
        return row.is_object() && window().chart_trading()._trade_rays != nullptr;
      },
      10000))
      << messages.join(" | ").toStdString();
  const std::int64_t ticket = row["ticket"].get<std::int64_t>();
  const double entry = row["price_open"].get<double>();
  const double dragged_sl = entry - 3.002800859599;
  const QString acct = window().trade_accounts()._get_trade_monitor_account_key().value_or(QString());
  auto line = [&](const char* role, double price) {
    return Json{{"type", "hline"},
                {"p", price},
                {"style",
                 {{"tag", "trade_sltp"},
                  {"ticket", ticket},
                  {"uid", (acct + QLatin1Char(':') + QString::number(ticket)).toStdString()},
                  {"account_key", acct.toStdString()},
                  {"symbol", "XAUUSD"},
                  {"role", role}}}};
  };
  QTest::qWait(300);
  const Json shapes = Json::array({line("entry", entry), line("sl", dragged_sl)});
  window().drawings()._on_panel_trade_positions(
      0, QStringLiteral("XAUUSD"), QString::fromStdString(json_compact(Json{{"v", 1}, {"shapes", shapes}})));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // All messages collected so far are searched, since a later one may already have replaced
        // the update text in the status bar.
        for (const QString& m : messages) {
          if (m.startsWith(QStringLiteral("SL/TP updated (ticket=%1)").arg(ticket))) return true;
        }
        return false;
      },
      5000))
      << messages.join(" | ").toStdString();
  // The line holds the level sent until the broker's comes back.
  const Json payload = window().chart_trading()._trade_rays->_position_shapes_payload(1, acct);
  // Without this flag a payload that has no stop line would pass, as the checks in the loop would
  // not run at all.
  bool seen = false;
  for (const Json& shape : payload["shapes"]) {
    if (shape["style"].value("role", std::string()) != "sl") continue;
    seen = true;
    EXPECT_TRUE(has_digits(shape["p"], 2)) << shape.dump();
    EXPECT_NEAR(shape["p"].get<double>(), dragged_sl, 0.005 + 1e-9);
  }
  EXPECT_TRUE(seen) << payload.dump();
}

TEST(LevelRoundingRules, LevelsToDigits) {
  struct Case {
    const char* name;
    Json level;
    Json digits;
    Json want;
  };
  // Results are compared exactly. 2045.997199140401 at 2 digits carries over to 2046.0, and 0.0
  // must stay 0.0 instead of turning into null, because the two mean different things: a removed
  // level and no level.
  const Case cases[] = {
      {"2 digits", 2045.997199140401, 2, 2046.0},
      {"5 digits, half to even on the binary value", 1.234565, 5, 1.23456},
      {"0 digits", 38123.6, 0, 38124.0},
      {"unknown digits: as it is", 1.23456789, Json(), 1.23456789},
      {"no level", Json(), 2, Json()},
      {"a removed level stays 0", 0.0, 2, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_level_to_digits(c.level, c.digits), c.want);
  }
  // Digits count only as a non-negative integer. The text "3" and the number -1 both give null,
  // which the table above shows leaves a level unrounded.
  EXPECT_EQ(_digits_of(Json{{"digits", 3}}), Json(3));
  EXPECT_TRUE(_digits_of(Json{{"digits", "3"}}).is_null());
  EXPECT_TRUE(_digits_of(Json{{"digits", -1}}).is_null());
}

}  // namespace
}  // namespace orvanta::test
