/*
 * Exercises what the window does when an order.create request goes out and its reply does not come
 * back in time. The window tests delay the simulated reply, cut the read time-out, place an order,
 * and then compare the status texts, the request lines and the broker's own rows. The order must
 * end up reported with its ticket or declared not placed, with order.create sent once. The plain
 * tests at the end pin the rules behind this: which errors leave the outcome open, and which row
 * may be taken for the order.
 */
#include <cmath>

#include <QTest>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/proxy/proxy_client.h"
#include "trading/trade_order_rules.h"
#include "ui/window/order_faults_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta::test {
namespace {

// The broker executes order.create at once and answers after 25 s; the
// client gives up after its read time-out (shortened to 2 s here, so the
// test does not wait 15 s), with the position already open.
class UnknownOrderOutcomeTest : public OrderFaultsSimTest {
 protected:
  // Call this before placing the order. The 2000 ms override is also where the "in 2 s" of the
  // expected status text comes from.
  void hold_order_answers() {
    set_proxy_knob("command_delay_ms", Json{{"order.create", 25000}});
    proxy_detail::set_read_timeout_override_ms(2000);
  }
  // Reads the digits after the 7 characters of "ticket=" up to the first non-digit. A missing
  // marker or number gives 0, as toLongLong() returns 0 for an empty string.
  std::int64_t ticket_in(const QString& status) {
    const qsizetype at = status.indexOf(QStringLiteral("ticket="));
    if (at < 0) return 0;
    QString digits;
    for (qsizetype i = at + 7; i < status.size() && status[i].isDigit(); ++i) digits += status[i];
    return digits.toLongLong();
  }
};

TEST_F(UnknownOrderOutcomeTest, TradeBarBuyWithoutAnAnswerIsFoundAndReportedPlaced) {
  ASSERT_TRUE(connect_remote());
  hold_order_answers();
  click_trade_bar(QStringLiteral("buy"), 0.1);

  const QString placed = wait_status(QStringLiteral("Order placed (EURUSD) ticket="), 40000);
  ASSERT_FALSE(placed.isEmpty()) << all_status().toStdString();
  EXPECT_TRUE(saw_status(QStringLiteral("No answer from the broker in 2 s; checking whether the order was placed\u2026")))
      << all_status().toStdString();
  EXPECT_FALSE(saw_status(QStringLiteral("Order failed"))) << all_status().toStdString();
  // The broker has already executed the first request, so a resend would open a second position.
  // The lookup may only read.
  EXPECT_EQ(proxy_lines("order.create").size(), 1u);

  const Json positions = broker_rows("positions");
  ASSERT_EQ(positions.size(), 1u) << positions.dump();
  const std::int64_t ticket = positions[0]["ticket"].get<std::int64_t>();
  EXPECT_EQ(ticket_in(placed), ticket) << placed.toStdString();
  // The flow an answer would have finished: the position's lines on its chart.
  const auto key = window().trade_accounts()._get_trade_monitor_account_key();
  // The lines may appear after the status text, so the snapshot is polled while events are
  // processed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const Json charts = window().chart_trading()._trade_rays->get_position_snapshot(ticket, key)["chart_ids"];
        return charts.is_array() && !charts.empty();
      },
      5000));
  // Nothing is sent again later.
  QTest::qWait(600);
  EXPECT_EQ(proxy_lines("order.create").size(), 1u);
}

TEST_F(UnknownOrderOutcomeTest, MagicMarketOrderWithoutAnAnswerGetsItsStop) {
  ASSERT_TRUE(connect_remote());
  hold_order_answers();
  const Json t = tick();
  const double mid = (t["bid"].get<double>() + t["ask"].get<double>()) / 2;
  // A stop below the entry makes this a buy. It is rounded to 5 decimals: with bid 1.10000 and ask
  // 1.10010 the mid is 1.10005 and the stop 1.09755.
  const double stop = std::round((mid - 0.00250) * 1e5) / 1e5;
  window()._safe_call(QStringLiteral("_on_magic_trade_requested"), {0, mid, stop, QStringLiteral("market")});

  const QString done = wait_status(QStringLiteral("Magic BUY executed: "), 40000);
  ASSERT_FALSE(done.isEmpty()) << all_status().toStdString();
  EXPECT_TRUE(saw_status(QStringLiteral("No answer from the broker in 2 s; checking whether the order was placed\u2026")))
      << all_status().toStdString();
  EXPECT_FALSE(saw_status(QStringLiteral("Magic trade failed"))) << all_status().toStdString();
  // Finding the position is not enough: the stop must also be applied to it, which the broker's
  // row confirms below.
  EXPECT_FALSE(done.contains(QStringLiteral("SL apply failed"))) << done.toStdString();
  EXPECT_EQ(proxy_lines("order.create").size(), 1u);

  const Json positions = broker_rows("positions");
  ASSERT_EQ(positions.size(), 1u) << positions.dump();
  EXPECT_TRUE(done.contains(QStringLiteral(" | ticket=%1").arg(positions[0]["ticket"].get<std::int64_t>())))
      << done.toStdString();
  ASSERT_TRUE(positions[0]["sl"].is_number()) << positions[0].dump();
  EXPECT_NEAR(positions[0]["sl"].get<double>(), stop, 1e-9);
}

TEST_F(UnknownOrderOutcomeTest, UnansweredOrderTheBrokerNeverExecutedEndsAsNotPlaced) {
  ASSERT_TRUE(connect_remote());
  // Limits the search to 3 s and so supplies the "within 3 s" of the final message. It is set
  // before the click that starts the search.
  window().chart_trading()._unanswered_lookup_ms = 3000;
  hold_order_answers();
  // Refused and held: the reply never comes in time and nothing opens.
  set_proxy_knob("command_fail", Json{{"order.create", "no money"}});
  click_trade_bar(QStringLiteral("sell"), 0.2);

  const QString missing = wait_status(QStringLiteral("Order not placed (EURUSD): "), 20000);
  EXPECT_EQ(missing.toStdString(),
            "Order not placed (EURUSD): no answer from the broker (timed out) and no new EURUSD position within 3 s")
      << all_status().toStdString();
  EXPECT_FALSE(saw_status(QStringLiteral("Order placed"))) << all_status().toStdString();
  EXPECT_EQ(proxy_lines("order.create").size(), 1u);
  EXPECT_TRUE(broker_rows("positions").empty());
}

TEST_F(UnknownOrderOutcomeTest, MagicPendingOrderWithoutAnAnswerIsFoundInTheBook) {
  ASSERT_TRUE(connect_remote());
  hold_order_answers();
  const Json t = tick();
  // An entry below the bid with the stop above the entry is a sell stop. At a bid of 1.10000 this
  // gives entry 1.09900 and stop 1.10100.
  const double entry = std::round((t["bid"].get<double>() - 0.00100) * 1e5) / 1e5;
  const double stop = std::round((entry + 0.00200) * 1e5) / 1e5;
  window()._safe_call(QStringLiteral("_on_magic_trade_requested"), {0, entry, stop, QStringLiteral("stop")});

  const QString placed = wait_status(QStringLiteral("Magic SELL STOP placed: "), 40000);
  ASSERT_FALSE(placed.isEmpty()) << all_status().toStdString();
  EXPECT_TRUE(saw_status(QStringLiteral("No answer from the broker in 2 s; checking whether the order was placed\u2026")))
      << all_status().toStdString();
  EXPECT_FALSE(saw_status(QStringLiteral("Magic pending order failed"))) << all_status().toStdString();
  EXPECT_EQ(proxy_lines("order.create").size(), 1u);
  const Json book = broker_rows("orders");
  ASSERT_EQ(book.size(), 1u) << book.dump();
  EXPECT_TRUE(placed.contains(QStringLiteral(" | ticket=%1").arg(book[0]["ticket"].get<std::int64_t>())))
      << placed.toStdString();
  // Recorded as after an answer: the pending-order machinery owns it now.
  const Json& states = window().chart_trading()._pending_order_states;
  ASSERT_EQ(states.size(), 1u);
  // The key of the state is not known here, so it is read through begin(). The size is asserted
  // first because begin() of an empty object must not be dereferenced.
  EXPECT_EQ(states.begin().value()["order_ticket"], book[0]["ticket"]);
}

// Which failures of order.create leave the outcome open: only those after
// the line went out.
TEST(UnknownOrderOutcomeRules, OnlyAnAnswerMissingAfterTheSendIsLookedUp) {
  struct Case {
    const char* error;
    bool missing;
  };
  // After a time-out, a reset, a broken pipe or an empty response the broker may have the order. A
  // refused or unreachable connection means nothing was sent, and a refusal such as no money, or
  // even an unreadable reply, is an answer, so no lookup follows.
  const Case cases[] = {
      {"timed out", true},           {"connection reset by peer", true}, {"broken pipe", true},
      {"empty response", true},      {"connection refused", false},      {"network is unreachable", false},
      {"not connected", false},      {"no money", false},                {"invalid JSON response", false},
      {"trade failed (retcode=10019)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(_order_create_answer_missing(QString::fromLatin1(c.error)), c.missing);
  }
  // A time-out names the seconds waited. Another error puts its own text in parentheses, and the 0
  // does not appear.
  EXPECT_EQ(_order_no_answer_status_text("timed out", 15).toStdString(),
            "No answer from the broker in 15 s; checking whether the order was placed\u2026");
  EXPECT_EQ(_order_no_answer_status_text("empty response", 0).toStdString(),
            "No answer from the broker (empty response); checking whether the order was placed\u2026");
}

// Only a position absent from the list before sending, of the order's
// symbol, side and volume, and the program's own, is the order's.
TEST(UnknownOrderOutcomeRules, FoundPositionMustBeNewAndMatch) {
  // The order sought is a EURUSD buy of 0.1. Rows 2 to 5 each fail on one point: not the program's
  // own, then symbol, side and volume. Row 6 matches in spite of its lower-case symbol and a
  // volume of 0.101.
  const Json rows = Json::parse(R"([
    {"ticket": 1, "symbol": "EURUSD", "type": 0, "volume": 0.1, "magic": 2026, "comment": "Orvanta-classic"},
    {"ticket": 2, "symbol": "EURUSD", "type": 0, "volume": 0.1, "magic": 0, "comment": ""},
    {"ticket": 3, "symbol": "GBPUSD", "type": 0, "volume": 0.1, "magic": 2026, "comment": "Orvanta-magic"},
    {"ticket": 4, "symbol": "EURUSD", "type": 1, "volume": 0.1, "magic": 2026, "comment": "Orvanta-magic"},
    {"ticket": 5, "symbol": "EURUSD", "type": 0, "volume": 0.3, "magic": 2026, "comment": "Orvanta-magic"},
    {"ticket": 6, "symbol": "eurusd", "type": 0, "volume": 0.101, "magic": 2026, "comment": "Orvanta-classic"},
    {"ticket": 7, "symbol": "EURUSD", "type": 0, "volume": 0.1, "magic": 2026, "comment": "Orvanta-magic"}
  ])");
  struct Case {
    const char* name;
    std::vector<std::int64_t> before;
    const char* kind;
    std::int64_t want;  // 0: none
  };
  // The comment only ranks rows that already match. With no earlier tickets 1, 6 and 7 fit, and 7
  // wins by its magic comment. With 1 and 7 excluded, row 6 is accepted although its comment says
  // classic.
  const Case cases[] = {
      {"the kind's comment wins", {}, "magic", 7},
      {"an old ticket never counts", {1, 7}, "magic", 6},
      {"a classic order", {1}, "classic", 6},
      {"only a manual or another side, symbol or volume left", {1, 6, 7}, "magic", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Json> row =
        _pick_unanswered_order_row(rows, c.before, "EURUSD", "buy", 0.1, QString::fromLatin1(c.kind));
    EXPECT_EQ(row ? (*row)["ticket"].get<std::int64_t>() : 0, c.want);
  }
}

}  // namespace
}  // namespace orvanta::test
