// Actions chosen on a position's chart lines against orvanta-sim's trading
// proxy: partial closes by share, the full close they fall back to, the stop
// moved to the entry, and the failures each reports.

#include <QTest>
#include <gtest/gtest.h>

#include "ui/window/chart_actions_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta::test {
namespace {

// Adds the window's own copy of the position list to the base fixture. A test opens a position on
// the simulator, copies the simulator's rows into the monitor with poll_positions, runs an action,
// then compares the status messages, the requests the simulator received and the rows on either
// side. No test polls between an action and its checks, so a row that has changed in the monitor
// by then was changed by the window's code.
class ChartLineActionsTest : public ChartActionsTest {
 protected:
  // The live positions as the last poll would have them.
  void poll_positions(double profit = 0.0) {
    // Takes every open position, including those left by earlier cases of a loop. The profit is
    // overwritten so that a test decides by hand whether the risk-free action sees a gain.
    Json rows = positions();
    for (Json& row : rows) row["profit"] = profit;
    monitor()._live_trades_positions = rows;
  }
  Json live_row(std::int64_t ticket) {
    // A ticket absent from the monitor's copy gives a null Json.
    for (const Json& row : monitor()._live_trades_positions) {
      if (row["ticket"] == ticket) return row;
    }
    return Json();
  }
  bool wait_close_done(std::int64_t ticket) {
    // qWaitFor keeps the event loop running, so the close can finish while the test waits. The
    // result is false if the ticket is still in flight after 10 s.
    return QTest::qWaitFor([&] { return !monitor()._close_position_inflight.contains(ticket); }, 10000);
  }
};

TEST_F(ChartLineActionsTest, PartialSharesCloseThatShareOfTheCurrentVolume) {
  // Shares are taken of 0.2 lots: 30% is 0.06 and 5% is 0.01. The padded upper-case id and the
  // lower-case symbol must work like the plain forms.
  struct Case {
    const char* action;
    double closed;
  } cases[] = {{"close_50", 0.1}, {" CLOSE_75 ", 0.15}, {"close_30", 0.06}, {"close_5", 0.01}, {"close_25", 0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const std::int64_t ticket = open_position("buy", 0.2);
    ASSERT_GT(ticket, 0);
    poll_positions();
    clear_followups();
    // Statuses pile up over the cases, so the count taken here is the index of the first one this
    // action reports.
    const size_t before = statuses().size();
    trading()._on_trade_line_action(3, ticket, QStringLiteral("eurusd"), QString::fromLatin1(c.action));
    const QString closed = QString::asprintf("%g", c.closed);
    ASSERT_GT(statuses().size(), before);
    EXPECT_EQ(statuses()[before].text, QStringLiteral("Closing %1 lots from position (ticket=%2)...").arg(closed).arg(ticket));
    EXPECT_EQ(statuses()[before].timeout_ms, 5000);
    // The result arrives after the call has returned, so it has to be waited for; the request is
    // read only once it is there.
    const std::optional<Status> sent =
        wait_status(QStringLiteral("Partial close sent (ticket=%1, volume=%2).").arg(ticket).arg(closed));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->timeout_ms, 7000);
    const Json req = requests("position.close").back();
    EXPECT_EQ(req["position"], ticket);
    EXPECT_NEAR(req["volume"].get<double>(), c.closed, 1e-9);
    EXPECT_NEAR(position(ticket)["volume"].get<double>(), 0.2 - c.closed, 1e-9);
    // The row was copied before the close, so it must have been lowered on the window's side:
    // close_75 takes it from 0.2 to 0.05.
    EXPECT_NEAR(live_row(ticket)["volume"].get<double>(), 0.2 - c.closed, 1e-9) << "the local hint";
    EXPECT_TRUE(has_followup(2200)) << "a sync burst";
  }
}

TEST_F(ChartLineActionsTest, AShareThatReachesTheWholeVolumeClosesInFull) {
  // Half of 0.01 lots would be 0.005, and the position must be closed whole instead. The source
  // shown in the status still names the share that was chosen, while a plain close shows only
  // "chart".
  struct Case {
    const char* action;
    double volume;
    const char* source;
  } cases[] = {{"close_50", 0.01, "chart-50%"}, {"close", 0.1, "chart"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const std::int64_t ticket = open_position("sell", c.volume);
    poll_positions();
    trading()._on_trade_line_action(0, ticket, QStringLiteral("EURUSD"), QString::fromLatin1(c.action));
    ASSERT_TRUE(last_status());
    EXPECT_EQ(last_status()->text,
              QStringLiteral("Closing position (ticket=%1)... [%2]").arg(ticket).arg(QString::fromLatin1(c.source)));
    // The ticket leaves the in-flight set when the close is over; before that, the request and the
    // simulator's position may not yet show it.
    ASSERT_TRUE(wait_close_done(ticket));
    const Json req = requests("position.close").back();
    EXPECT_EQ(req["position"], ticket);
    // A full close carries no volume at all, so either a missing key or a null passes.
    EXPECT_TRUE(!req.contains("volume") || req["volume"].is_null()) << req.dump();
    EXPECT_TRUE(position(ticket).is_null());
  }
}

TEST_F(ChartLineActionsTest, OtherIdsAndEmptyRequestsDoNothing) {
  const std::int64_t ticket = open_position("buy", 0.2);
  // With a profit of 5, an id wrongly read as "rf" would not be stopped by the profit check and
  // would show up as a modify request.
  poll_positions(5.0);
  for (const char* action : {"close_40", "bogus", "", "rf_now"}) {
    trading()._on_trade_line_action(0, ticket, QStringLiteral("EURUSD"), QString::fromLatin1(action));
  }
  trading()._request_position_close_volume(0, std::nullopt, 0.1);
  trading()._request_position_close_volume(ticket, std::nullopt, 0.0);
  trading()._request_position_rf(-1, std::nullopt);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(statuses().empty()) << statuses().front().text.toStdString();
  EXPECT_TRUE(requests("position.close").empty());
  EXPECT_TRUE(requests("position.modify").empty());
}

TEST_F(ChartLineActionsTest, PartialCloseFailures) {
  // No such position, neither polled nor listed.
  trading()._request_position_close_volume(999, std::nullopt, 0.1);
  ASSERT_TRUE(last_status());
  EXPECT_EQ(last_status()->text, QStringLiteral("Cannot partially close position (ticket=999): position not found"));
  EXPECT_EQ(last_status()->timeout_ms, 9000);

  // The broker refuses.
  const std::int64_t ticket = open_position("buy", 0.2);
  poll_positions();
  // The knob maps a command to the error the simulator answers with; that text must come back in
  // the status. It stays set until it is replaced, hence the empty object further down.
  knob("command_fail", Json{{"position.close", "market closed"}});
  trading()._request_position_close_volume(ticket, QStringLiteral("EURUSD"), 0.1, QStringLiteral("chart-50%"));
  const std::optional<Status> failed = wait_status(QStringLiteral("Partial close failed"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, QStringLiteral("Partial close failed (ticket=%1): market closed").arg(ticket));
  EXPECT_EQ(failed->timeout_ms, 9000);
  EXPECT_NEAR(live_row(ticket)["volume"].get<double>(), 0.2, 1e-9) << "no hint after a failure";
  knob("command_fail", Json::object());

  // Not connected: the polled row still gives the snapshot, nothing is sent.
  disconnect_window();
  // Requests from the steps above may be on record, so the check is that this count does not grow.
  const size_t sent = requests("position.close").size();
  trading()._request_position_close_volume(ticket, QStringLiteral("EURUSD"), 0.1);
  EXPECT_EQ(last_status()->text, QStringLiteral("Cannot partially close position: not connected to a Trade Account."));
  EXPECT_EQ(last_status()->timeout_ms, 8000);
  EXPECT_EQ(requests("position.close").size(), sent);
}

TEST_F(ChartLineActionsTest, RiskFreeNeedsAProfit) {
  const std::int64_t ticket = open_position("buy", 0.1, 0.0050);
  // A profit of exactly zero is the edge case: it does not count as a gain, so the stop stays
  // where it is.
  poll_positions(0.0);
  trading()._on_trade_line_action(0, ticket, QStringLiteral("EURUSD"), QStringLiteral(" RF "));
  // The notice holds a zero-width non-joiner (U+200C), which is invisible in most editors. The
  // comparison is exact, so leaving it out or typing a space makes the test fail.
  const QString notice = QString::fromUtf8("RF فقط برای موقعیت") + QChar(0x200C) + QString::fromUtf8("های در سود مجاز است.");
  ASSERT_TRUE(last_status());
  EXPECT_EQ(last_status()->text, notice);
  EXPECT_EQ(last_status()->timeout_ms, 5000);
  EXPECT_TRUE(requests("position.modify").empty());
}

TEST_F(ChartLineActionsTest, RiskFreeMovesTheStopToTheEntryAndKeepsOnlyARealTarget) {
  struct Case {
    const char* name;
    std::optional<double> tp_offset;
  } cases[] = {{"without a target", std::nullopt}, {"with a target", 0.0100}};
  const std::optional<QString> acct = accounts()._get_trade_monitor_account_key();
  TradeRaysManager* rays = trading()._trade_rays;
  ASSERT_NE(rays, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t ticket = open_position("buy", 0.1, 0.0050, c.tp_offset);
    const Json row = position(ticket);
    // Well into profit, so the broker takes a stop at the entry.
    const double entry = row["price_open"].get<double>() - 0.0030;
    // Lowering the open price by 0.0030 puts the buy in profit without moving the market. The new
    // stop then lies 0.0030 below the original open price, above the old stop at a distance of
    // 0.0050.
    set_open_price(ticket, entry);
    poll_positions(12.5);
    // The chart lines have to exist before the action, since the test later reads them back to see
    // the stop line move.
    rays->create_lines_for_position(1, QStringLiteral("EURUSD"), ticket, entry, row["sl"].get<double>(),
                                    c.tp_offset ? std::optional<double>(row["tp"].get<double>()) : std::nullopt,
                                    QStringLiteral("buy"), 0.1, acct);
    clear_followups();
    // This goes by method name, with the arguments as QVariants. The ticket is wrapped as qint64
    // because QVariant has no constructor for long, which std::int64_t is on some platforms.
    window()._safe_call(QStringLiteral("_on_trade_line_action"),
                        {0, QVariant::fromValue<qint64>(ticket), QStringLiteral("EURUSD"), QStringLiteral("rf")});
    // Read without waiting: unlike a partial close, the modify must be complete when the call
    // returns.
    const Json req = requests("position.modify").back();
    EXPECT_EQ(req["position"], ticket);
    EXPECT_DOUBLE_EQ(req["sl"].get<double>(), entry);
    // A modify sets stop and target together, so an existing target must be sent again unchanged,
    // and a position without one must send null, not a price of 0.
    if (c.tp_offset) EXPECT_DOUBLE_EQ(req["tp"].get<double>(), row["tp"].get<double>());
    else EXPECT_TRUE(req["tp"].is_null()) << req.dump();
    ASSERT_TRUE(last_status());
    EXPECT_EQ(last_status()->text, QStringLiteral("SL moved to entry (ticket=%1). [chart]").arg(ticket));
    EXPECT_EQ(last_status()->timeout_ms, 7000);
    // The lines must agree with the request: the stop at the entry, and no target line appearing
    // where there was no target.
    const Json lines = rays->get_position_snapshot(ticket, acct);
    EXPECT_DOUBLE_EQ(lines["sl"].get<double>(), entry);
    EXPECT_EQ(lines["tp"].is_null(), !c.tp_offset) << lines.dump();
    EXPECT_TRUE(has_followup(2200));
  }
}

TEST_F(ChartLineActionsTest, RiskFreeFailures) {
  trading()._request_position_rf(999, std::nullopt, QString());
  ASSERT_TRUE(last_status());
  EXPECT_EQ(last_status()->text, QStringLiteral("Cannot move stop to entry (ticket=999): position not found"));
  EXPECT_EQ(last_status()->timeout_ms, 9000);

  const std::int64_t ticket = open_position("buy", 0.1, 0.0050);
  // The position is put in profit on both sides, so the refusal set by the knob is the only thing
  // left that can fail the move.
  set_open_price(ticket, position(ticket)["price_open"].get<double>() - 0.0030);
  poll_positions(12.5);
  knob("command_fail", Json{{"position.modify", "trade context busy"}});
  trading()._request_position_rf(ticket, QStringLiteral("EURUSD"));
  // Unlike the partial close, this status does not repeat the simulator's error text.
  EXPECT_EQ(last_status()->text, QStringLiteral("Failed to move SL to entry (ticket=%1).").arg(ticket));
  EXPECT_EQ(last_status()->timeout_ms, 9000);
}

}  // namespace
}  // namespace orvanta::test
