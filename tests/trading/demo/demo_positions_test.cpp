/*
 * Follows open positions through the ways they can end: a stored bar or a live quote touching the
 * stop loss or take profit, or a manual close in part or in full. Reading the position list or
 * pushing a quote runs an evaluating pass, so the tests arrange clock, quote and bars first and
 * then trigger that pass. Closes are checked in the position row, the exit deals and the account
 * balance, which have to agree. The last test repeats this agreement check over a long random
 * sequence.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "demo_repo_fixture.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo::test {
namespace {

class DemoPositionsTest : public DemoRepoTest {
 protected:
  void SetUp() override {
    DemoRepoTest::SetUp();
    add_default_catalog();
  }
  // Opens a market position at `at_ms` with the live price `price`.
  std::int64_t open(const char* kind, double volume, double price, std::optional<double> sl,
                    std::optional<double> tp, std::int64_t at_ms, const char* symbol = "EURUSD") {
    // The clock takes milliseconds and the bar time seconds, hence the division in the next line.
    // Both are set before the order, since the time at which the levels were set decides which
    // stored bars count.
    set_clock_ms(at_ms);
    push(symbol, price, at_ms / 1000);
    const ProxyCallResult r = repo_->order_create("1", symbol, kind, volume, std::nullopt, sl, tp);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.ok ? std::int64_t(r.result["position"]) : 0;
  }
  std::int64_t column(const char* name, std::int64_t ticket) {
    // A column name cannot be bound as a parameter, so it is joined into the text; the ticket is
    // bound. The string is a named local so that its c_str() stays valid during the query.
    const std::string sql = std::string("SELECT ") + name + " FROM demo_positions WHERE ticket = ?";
    return count(sql.c_str(), {ticket});
  }
  // Counterpart of column() for prices and volumes, which would lose their fraction as integers.
  double real_column(const char* name, std::int64_t ticket) {
    const std::string sql = std::string("SELECT ") + name + " FROM demo_positions WHERE ticket = ?";
    return scalar(sql.c_str(), {ticket});
  }
};

// Holds only what a touch test needs: start time, high and low. Open and close are filled in as
// 1.1 when the bar is stored.
struct Bar {
  std::int64_t t;
  double h, l;
};

TEST_F(DemoPositionsTest, StoredBarScanClosesAtTheLevelOfTheFirstTouch) {
  // A bar's high and low carry no time within the minute. When one bar spans both levels the stop
  // loss therefore wins, and a bar already running when the level was set is skipped. With a level
  // set at T0 + 30, the bar starting at T0 is ignored even though its low of 1.09800 is below the
  // stop, and the bar starting at T0 + 60 is the first to count.
  const struct {
    const char* name;
    const char* kind;
    std::int64_t open_ms;
    std::vector<Bar> bars;
    int reason;  // 0: stays open
    std::int64_t close_time;
  } cases[] = {
      {"a bar spanning SL and TP gives the SL", "buy", (T0 + 30) * 1000, {{T0 + 60, 1.10200, 1.09800}}, 4, T0 + 60},
      {"an earlier TP bar gives the TP", "buy", (T0 + 30) * 1000,
       {{T0 + 60, 1.10150, 1.09950}, {T0 + 120, 1.10000, 1.09800}}, 5, T0 + 60},
      {"the bar in which the level was set is skipped", "buy", (T0 + 30) * 1000,
       {{T0, 1.10000, 1.09800}, {T0 + 60, 1.10050, 1.09950}}, 0, 0},
      {"the bar after the set bar counts", "buy", (T0 + 30) * 1000,
       {{T0, 1.10000, 1.09800}, {T0 + 60, 1.10050, 1.09900}}, 4, T0 + 60},
      {"a bar starting at the set time counts", "buy", (T0 + 60) * 1000, {{T0 + 60, 1.10000, 1.09850}}, 4, T0 + 60},
      {"a sell's SL is above", "sell", (T0 + 30) * 1000, {{T0 + 60, 1.10120, 1.09950}}, 4, T0 + 60},
      {"a sell's TP is below", "sell", (T0 + 30) * 1000, {{T0 + 60, 1.10050, 1.09890}}, 5, T0 + 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bars of the previous row would otherwise take part in the scan for the new position.
    exec("DELETE FROM candles");
    const bool buy = std::string(c.kind) == "buy";
    const std::int64_t ticket =
        open(c.kind, 1.0, 1.10000, buy ? 1.09900 : 1.10100, buy ? 1.10100 : 1.09900, c.open_ms);
    for (const Bar& b : c.bars) add_candle("EURUSD", "M1", b.t, 1.1, b.h, b.l, 1.1);
    // Later than each bar in the table. The live price is still 1.10000, between the two levels,
    // so only the stored bars can close the position.
    set_clock(T0 + 600);
    ASSERT_TRUE(repo_->positions("1").ok);
    EXPECT_EQ(column("closed", ticket), c.reason != 0 ? 1 : 0);
    if (c.reason == 0) {
      // Closes the survivor by hand so that it does not carry over into the following rows.
      repo_->position_close("1", ticket);
      continue;
    }
    EXPECT_EQ(column("close_reason", ticket), c.reason);
    EXPECT_EQ(column("close_time", ticket), c.close_time);
    EXPECT_EQ(column("close_time_msc", ticket), c.close_time * 1000);
    const bool sl = c.reason == DEAL_REASON_SL;
    // The lower level is the stop of a buy and the target of a sell, so 1.09900 is expected when
    // both flags agree: a buy closed by its stop or a sell closed by its target. The other two
    // cases close at 1.10100.
    EXPECT_EQ(real_column("close_price", ticket), (buy == sl) ? 1.09900 : 1.10100);
    EXPECT_EQ(count("SELECT reason FROM demo_deals WHERE position_id = ? AND entry = 1", {ticket}), c.reason);
  }
  // Checked once at the end, over the exits of all rows together.
  EXPECT_NEAR(balance_gap("1"), 0.0, 1e-9);
}

TEST_F(DemoPositionsTest, ALevelMovedLaterCountsOnlyFromItsChange) {
  const std::int64_t ticket = open("buy", 1.0, 1.10000, 1.09000, std::nullopt, (T0 + 30) * 1000);
  set_clock(T0 + 150);
  push("EURUSD", 1.10000, T0 + 120);
  ASSERT_TRUE(repo_->position_modify("1", ticket, "", 1.09950, std::nullopt).ok);
  // The low of 1.09920 is under the new stop of 1.09950 but above the old one of 1.09000, which
  // was in force during that minute. Applying the new stop to it would close the position on a
  // price from before the change.
  add_candle("EURUSD", "M1", T0 + 60, 1.1, 1.1, 1.09920, 1.1);  // before the change
  ASSERT_TRUE(repo_->positions("1").ok);
  EXPECT_EQ(column("closed", ticket), 0);
  // Starts after the change at T0 + 150, and its low of 1.09940 reaches the new stop.
  add_candle("EURUSD", "M1", T0 + 180, 1.1, 1.1, 1.09940, 1.1);
  ASSERT_TRUE(repo_->positions("1").ok);
  EXPECT_EQ(column("close_reason", ticket), DEAL_REASON_SL);
  EXPECT_EQ(real_column("close_price", ticket), 1.09950);
}

TEST_F(DemoPositionsTest, LiveQuotesCloseAtTheLevelAndDateTheEvaluation) {
  const std::int64_t buy = open("buy", 1.0, 1.10000, 1.09900, 1.10100, T0 * 1000);
  // Mirrors the buy with the same two prices, so one rise hits the target of one position and the
  // stop of the other.
  const std::int64_t sell = open("sell", 1.0, 1.10000, 1.10100, 1.09900, T0 * 1000);
  set_clock(T0 + 10);
  // Between the levels, so nothing closes, but the pass still stamps the position. The seconds
  // come from the bar's time and the milliseconds from its time_msc, not from the clock at T0 +
  // 10.
  repo_->push_live_bar("EURUSD", "M1", Json{{"time", T0}, {"time_msc", T0 * 1000 + 9000}, {"close", 1.10050}});
  EXPECT_EQ(column("closed", buy), 0);
  EXPECT_EQ(column("time_update", buy), T0);
  EXPECT_EQ(column("time_update_msc", buy), T0 * 1000 + 9000);
  set_clock(T0 + 20);
  push("EURUSD", 1.10200, T0);  // far beyond both levels
  EXPECT_EQ(column("close_reason", buy), DEAL_REASON_TP);
  EXPECT_EQ(real_column("close_price", buy), 1.10100);
  EXPECT_EQ(column("close_reason", sell), DEAL_REASON_SL);
  EXPECT_EQ(real_column("close_price", sell), 1.10100);
  // Both exits are booked at 1.10100 and not at the quote of 1.10200, so +100 on the buy and -100
  // on the sell cancel out.
  EXPECT_NEAR(scalar("SELECT balance FROM demo_account_state WHERE account_no = '1'"), 0.0, 1e-9);
}

TEST_F(DemoPositionsTest, APassWithoutALiveQuoteWritesOnlyTheScanMark) {
  const std::int64_t ticket = open("buy", 1.0, 1.10000, 1.09000, std::nullopt, (T0 + 30) * 1000);
  const std::int64_t stored_msc = column("time_update_msc", ticket);
  reopen();  // no live quote any more
  ASSERT_TRUE(repo_->positions("1").ok);
  EXPECT_EQ(column("time_update_msc", ticket), stored_msc);  // no bars, no mark: nothing written
  // A flat bar touches no level, yet it moves the mark to its own start time, so the scan's
  // progress is stored even when nothing closes.
  add_candle("EURUSD", "M1", T0 + 300, 1.1, 1.1, 1.1, 1.1);
  ASSERT_TRUE(repo_->positions("1").ok);
  EXPECT_EQ(column("time_update", ticket), T0 + 300);
  EXPECT_EQ(column("time_update_msc", ticket), (T0 + 300) * 1000);
  EXPECT_EQ(column("closed", ticket), 0);
}

TEST_F(DemoPositionsTest, ModifyRecordsChangesAndAStopThroughThePriceClosesOnTheNextPass) {
  const std::int64_t ticket = open("buy", 1.0, 1.10000, 1.09900, 1.10200, T0 * 1000);
  EXPECT_EQ(repo_->position_modify("1", 0).error, "position ticket is required");
  EXPECT_EQ(repo_->position_modify("1", ticket + 1).error, "position not found");
  EXPECT_EQ(repo_->position_modify("1", ticket, "XAUUSD", 1.0).error, "position symbol mismatch");

  set_clock(T0 + 5);
  ProxyCallResult r = repo_->position_modify("1", ticket, "", 1.099, 1.102);
  ASSERT_TRUE(r.ok);
  // Sending the values already stored is accepted but is not a change, so no event is written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_position_events"), 0);
  EXPECT_EQ(column("time_update_msc", ticket), T0 * 1000);  // dated by the live quote

  r = repo_->position_modify("1", ticket, "", std::nullopt, 0.0);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.result["sl"], 1.099);
  EXPECT_TRUE(r.result["tp"].is_null());
  // The event names the side that changed and keeps its previous value, here the removed target of
  // 1.102.
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_position_events WHERE note = 'tp' AND old_tp = 1.102"), 1);
  r = repo_->position_modify("1", ticket, "", 1.0985, 1.1035);
  // Changing both levels in one call gives one event that names both, not two events.
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_position_events WHERE note = 'sl,tp'"), 1);

  // A stop above the current price is accepted, and the call itself does not close the position.
  // The next pass sees the Bid of 1.10000 below the stop and closes at 1.10050, the level and not
  // the market.
  ASSERT_TRUE(repo_->position_modify("1", ticket, "", 1.10050, std::nullopt).ok);  // above the Bid
  EXPECT_EQ(column("closed", ticket), 0);
  ASSERT_TRUE(repo_->positions("1").ok);
  EXPECT_EQ(column("close_reason", ticket), DEAL_REASON_SL);
  EXPECT_EQ(real_column("close_price", ticket), 1.10050);
}

TEST_F(DemoPositionsTest, PartialAndFullCloses) {
  const std::int64_t ticket = open("buy", 1.0, 1.10000, std::nullopt, std::nullopt, T0 * 1000);
  push("EURUSD", 1.10100, T0);
  EXPECT_EQ(repo_->position_close("1", 0).error, "position ticket is required");
  EXPECT_EQ(repo_->position_close("1", ticket, "GBPUSD").error, "position symbol mismatch");
  EXPECT_EQ(repo_->position_close("2", ticket).error, "position not found");
  // Below the smallest lot, so the close is refused rather than raised to the minimum.
  EXPECT_EQ(repo_->position_close("1", ticket, "", 0.004).error, "close volume is invalid");

  ProxyCallResult r = repo_->position_close("1", ticket, "eurusd", 0.3);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.result["retcode"], RETCODE_DONE_PARTIAL);
  EXPECT_EQ(r.result["volume"], 0.3);
  EXPECT_EQ(r.result["price"], 1.101);
  // The row's volume is what remains open, while initial_volume keeps the opened size.
  EXPECT_NEAR(real_column("volume", ticket), 0.7, 1e-12);
  EXPECT_EQ(real_column("initial_volume", ticket), 1.0);
  // 0.001 * 0.3 * 100000 = 30.
  EXPECT_NEAR(scalar("SELECT profit FROM demo_deals WHERE ticket = ?", {std::int64_t(r.result["deal"])}), 30.0, 1e-6);

  r = repo_->position_close("1", ticket, "", 5.0);  // more than open: all of it
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.result["retcode"], RETCODE_DONE);
  EXPECT_NEAR(double(r.result["volume"]), 0.7, 1e-12);
  // A fully closed row keeps the volume of its last exit and is not set to zero; the closed flag
  // alone tells that it has ended.
  EXPECT_NEAR(real_column("volume", ticket), 0.7, 1e-12);
  EXPECT_EQ(column("closed", ticket), 1);
  EXPECT_EQ(repo_->position_close("1", ticket).error, "position not found");

  // Asked again below the public call, a closed position answers its last exit.
  QMutexLocker guard(&repo_->lock());
  DemoPositionRow row;
  // Only the ticket is filled in, and the price of 1.2 passed below must not be used. The answer
  // repeats the last exit's 1.101 and 0.7 lots instead of booking a second one.
  row.ticket = ticket;
  r = repo_->_close_position_locked("1", row, 1.2, 0);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.result["already_closed"], true);
  EXPECT_EQ(r.result["price"], 1.101);
  EXPECT_NEAR(double(r.result["volume"]), 0.7, 1e-12);
  EXPECT_NEAR(balance_gap("1"), 0.0, 1e-9);
  // 30 from the partial close and 70 from the rest; the repeated close added nothing.
  EXPECT_NEAR(scalar("SELECT balance FROM demo_account_state"), 100.0, 1e-6);
}

TEST_F(DemoPositionsTest, ManualClosesPriceFromStoredBarsWithoutALiveQuote) {
  const std::int64_t ticket = open("sell", 1.0, 1.10000, std::nullopt, std::nullopt, T0 * 1000);
  // Reopening drops the live quote, and no bar is stored yet, so the close has no price to use.
  reopen();
  EXPECT_EQ(repo_->position_close("1", ticket).error, "no market data for EURUSD");
  // Only the bar's close differs from 1.1, which shows that the close is the price taken. For the
  // sell, (1.1 - 1.099) * 100000 gives 100.
  add_candle("EURUSD", "M1", T0 + 60, 1.1, 1.1, 1.1, 1.09900);
  const ProxyCallResult r = repo_->position_close("1", ticket);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.result["price"], 1.099);
  EXPECT_NEAR(scalar("SELECT balance FROM demo_account_state"), 100.0, 1e-6);
}

TEST_F(DemoPositionsTest, AFailureInsideACloseCommitsNothing) {
  const std::int64_t ticket = open("buy", 1.0, 1.10000, 1.09900, std::nullopt, T0 * 1000);
  // The fault is raised at two separate points inside the close, so an incomplete rollback after
  // either of them would show up in the checks below.
  for (const char* point : {"close:position", "close:deal"}) {
    SCOPED_TRACE(point);
    repo_->_fault_point = [point](const char* at) {
      // Compares as std::string because comparing two char pointers would compare addresses and
      // not the text.
      if (std::string(at) == point) throw std::runtime_error("injected");
    };
    // A manual close passes the exception on to its caller, while the push below has to absorb the
    // same failure; neither may leave a partial write.
    EXPECT_THROW(repo_->position_close("1", ticket, "", 0.4), std::runtime_error);
    push("EURUSD", 1.09800, T0);  // an SL hit whose close fails the same way
    repo_->_fault_point = nullptr;
    // A transaction left open would hide the failed rollback from this connection and disturb the
    // writes that follow.
    EXPECT_FALSE(repo_->db().in_transaction());
    EXPECT_EQ(column("closed", ticket), 0);
    EXPECT_EQ(real_column("volume", ticket), 1.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM demo_deals WHERE entry = 1"), 0);
    EXPECT_EQ(scalar("SELECT balance FROM demo_account_state"), 0.0);
    // Puts the price back above the stop, so the next round again starts from an open position
    // with no hit waiting.
    push("EURUSD", 1.10000, T0);
  }
  // The same price closes normally once the fault is gone, which shows that the failed attempts
  // did not mark the position as handled.
  push("EURUSD", 1.09800, T0);
  EXPECT_EQ(column("close_reason", ticket), DEAL_REASON_SL);
  EXPECT_NEAR(scalar("SELECT balance FROM demo_account_state"), -100.0, 1e-6);
}

TEST_F(DemoPositionsTest, RandomFillsAndClosesKeepTheBalanceEqualToBasePlusExitProfits) {
  add_cached_account("1", 5000, 100);
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double eur = 1.10000, gold = 2000.00;
  std::int64_t now = T0;
  for (int step = 0; step < 300; ++step) {
    // Advances by 1 to 30 seconds, so time moves forward on each step.
    now += 1 + static_cast<std::int64_t>(unit(rng) * 30);
    set_clock(now);
    // EURUSD moves by at most 0.0004 a step while its levels lie 0.0005 to 0.0020 away, so a hit
    // takes several steps. Gold can move by 2 with levels 1 to 4 away, so one step may be enough.
    // The lower bounds keep both prices positive.
    eur = std::max(0.5, eur + (unit(rng) - 0.5) * 0.0008);
    gold = std::max(100.0, gold + (unit(rng) - 0.5) * 4.0);
    const bool on_gold = unit(rng) < 0.4;
    const QString symbol = on_gold ? "XAUUSD" : "EURUSD";
    const double price = on_gold ? gold : eur;
    const double step_size = on_gold ? 1.0 : 0.0005;
    push(symbol, price, now);
    // One draw picks the action: 35 percent market orders, 15 percent limit orders, 30 percent
    // closes, and otherwise the pushed quote alone.
    const double roll = unit(rng);
    if (roll < 0.35) {
      const bool buy = unit(rng) < 0.5;
      const double sl = buy ? price - step_size * (1 + unit(rng) * 3) : price + step_size * (1 + unit(rng) * 3);
      const double tp = buy ? price + step_size * (1 + unit(rng) * 3) : price - step_size * (1 + unit(rng) * 3);
      // The result is ignored: whether the order is accepted or refused, the balance rule has to
      // hold.
      repo_->order_create("1", symbol, buy ? "buy" : "sell", 0.01 + unit(rng) * 2, std::nullopt, sl, tp);
    } else if (roll < 0.5) {
      const bool limit = unit(rng) < 0.5;
      repo_->order_create("1", symbol, limit ? "buy_limit" : "sell_limit", 0.5,
                          limit ? price - step_size : price + step_size);
    } else if (roll < 0.8) {
      const Json open_rows = repo_->positions("1").result;
      if (!open_rows.empty()) {
        // The draw is below 1, so the index stays below the number of rows; the check for an empty
        // list keeps it valid.
        const Json& row = open_rows[static_cast<std::size_t>(unit(rng) * open_rows.size())];
        // Half of the closes take a random part of the volume. A part that is too small is
        // refused, which is fine here as well.
        const std::optional<double> part =
            unit(rng) < 0.5 ? std::optional<double>(double(row["volume"]) * unit(rng)) : std::nullopt;
        repo_->position_close("1", row["ticket"], "", part);
      }
    }
    // Checked after each step with ASSERT, so the run stops at the first step that breaks the rule
    // and prints its number.
    ASSERT_NEAR(balance_gap("1"), 0.0, 1e-6) << "step " << step;
  }
  // Guards against an empty success: the run must have produced exits by stop or target as well as
  // manual ones.
  EXPECT_GT(count("SELECT COUNT(*) FROM demo_deals WHERE entry = 1 AND reason IN (4, 5)"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM demo_deals WHERE entry = 1 AND reason = 0"), 0);
  // Trading changes the balance only; the base it is measured against keeps the cached 5000.
  EXPECT_EQ(scalar("SELECT base_balance FROM demo_account_state"), 5000.0);
}

}  // namespace
}  // namespace orvanta::demo::test
