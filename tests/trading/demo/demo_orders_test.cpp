/*
 * Tests how orders are accepted, refused, filled, changed and cancelled, reading the tables
 * directly to see what was written. Each pushed quote updates the market price and also evaluates
 * the pending orders, so the sequence of pushes decides what fills and when. A market order
 * becomes a position at once, while a pending order turns into one when its price is reached,
 * filled at the order's own price.
 */
#include <gtest/gtest.h>

#include "demo_repo_fixture.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo::test {
namespace {

class DemoOrdersTest : public DemoRepoTest {
 protected:
  void SetUp() override {
    DemoRepoTest::SetUp();
    add_default_catalog();
  }
  // Adds up positions, pending orders and deals, so one number reveals a write to any of the three
  // tables. A refused order must leave it unchanged.
  std::int64_t rows() {
    return count(
        "SELECT (SELECT COUNT(*) FROM demo_positions) + (SELECT COUNT(*) FROM demo_pending_orders)"
        " + (SELECT COUNT(*) FROM demo_deals)");
  }
};

TEST_F(DemoOrdersTest, RefusalsWriteNothing) {
  // Must run before the first push: the symbol is in the catalog, so the missing live quote is the
  // reason for the refusal.
  EXPECT_EQ(repo_->order_create("1", "EURUSD", "buy", 1.0).error, "Live market data is not active for EURUSD");
  push("EURUSD", 1.10000);
  // Puts the symbol in the catalog without a spec, so its row gets past the catalog check and
  // fails on the trading metadata.
  add_symbol("SOLUSD", 20);
  const std::optional<double> none;
  // Levels are compared with a tolerance of half a point, 0.000005 for EURUSD. A buy stop loss at
  // 1.099996 is only 0.000004 below the Ask of 1.10000 and counts as touching it, whereas 1.09999
  // is a full point away and is accepted. The retcode matters just for accepted rows; refused rows
  // carry 0 there.
  const struct {
    const char* name;
    const char* symbol;
    const char* kind;
    double volume;
    std::optional<double> price, sl, tp;
    const char* error;  // empty: accepted
    int retcode;
  } cases[] = {
      {"kind without underscore", "EURUSD", "buylimit", 1, none, none, none, "unsupported order type", 0},
      {"not in the catalog", "EURGBP", "buy", 1, none, none, none,
       "EURGBP is not tradable on the selected Orvanta Demo account.", 0},
      {"no spec", "SOLUSD", "buy", 1, none, none, none,
       "Trading metadata is not available for this symbol yet. Please refresh the symbol catalog and try again.", 0},
      {"lot below the minimum", "EURUSD", "buy", 0.004, none, none, none, "invalid lot size", 0},
      {"no live bar for the symbol", "GBPUSD", "buy", 1, none, none, none, "Live market data is not active for GBPUSD",
       0},
      {"buy SL at the Ask", "EURUSD", "buy", 1, none, 1.10000, none, "for BUY, stop loss must be below entry", 0},
      {"buy SL within half a point", "EURUSD", "buy", 1, none, 1.099996, none, "for BUY, stop loss must be below entry",
       0},
      {"buy TP within half a point", "EURUSD", "buy", 1, none, none, 1.100005, "for BUY, take profit must be above entry",
       0},
      {"sell SL at the Bid", "EURUSD", "sell", 1, none, 1.10000, none, "for SELL, stop loss must be above entry", 0},
      {"sell TP at the Bid", "EURUSD", "sell", 1, none, none, 1.10000, "for SELL, take profit must be below entry", 0},
      {"buy limit at the Ask", "EURUSD", "buy_limit", 1, 1.10000, none, none,
       "BUY LIMIT entry must be below current Ask (1.10000)", 0},
      {"sell limit at the Bid", "EURUSD", "sell_limit", 1, 1.100004, none, none,
       "SELL LIMIT entry must be above current Bid (1.10000)", 0},
      {"buy stop at the Ask", "EURUSD", "buy_stop", 1, 1.10000, none, none,
       "BUY STOP entry must be above current Ask (1.10000)", 0},
      {"sell stop at the Bid", "EURUSD", "sell_stop", 1, 1.10000, none, none,
       "SELL STOP entry must be below current Bid (1.10000)", 0},
      {"pending without a price", "EURUSD", "sell_stop", 1, none, none, none, "entry price is required", 0},
      {"pending at zero", "EURUSD", "buy_limit", 1, 0.0, none, none, "entry price is required", 0},
      {"buy SL one point below", "EURUSD", "buy", 1, none, 1.09999, none, "", RETCODE_DONE},
      {"upper-case kind with blanks", "EURUSD", " BUY ", 1, none, none, none, "", RETCODE_DONE},
      {"buy limit one point below", "EURUSD", "buy_limit", 1, 1.09999, none, none, "", RETCODE_PLACED},
      {"negative levels mean none", "EURUSD", "sell", 1, none, -1.0, -1.0, "", RETCODE_DONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read again for each row, because the accepted orders further down the table stay in the
    // database and raise the total.
    const std::int64_t before = rows();
    const ProxyCallResult r = repo_->order_create("1", c.symbol, c.kind, c.volume, c.price, c.sl, c.tp);
    // Tests the first character, so an empty text marks a row that must be accepted.
    if (*c.error) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.result, Json::object());
      EXPECT_EQ(rows(), before);
    } else {
      ASSERT_TRUE(r.ok) << r.error.toStdString();
      EXPECT_EQ(r.result["retcode"], c.retcode);
      EXPECT_GT(rows(), before);
    }
  }
}

TEST_F(DemoOrdersTest, AnEmptyCatalogRefusesEveryOrder) {
  exec("DELETE FROM symbols");
  // With a live quote in place, the empty catalog is what refuses the order.
  push("EURUSD", 1.1);
  EXPECT_EQ(repo_->order_create("1", "EURUSD", "buy", 1.0).error, DEMO_CATALOG_SYNC_ERROR);
}

TEST_F(DemoOrdersTest, MarketFillBooksThePositionAndItsEntryDeal) {
  push("XAUUSD", 2000.004);
  // Untidy input on purpose: the account is trimmed, the symbol is put in upper case, a target of
  // 0.0 means none, and a blank comment becomes the default one. Prices are rounded to the two
  // digits of gold, so 2000.004 fills at 2000.0 and 1990.123 is stored as 1990.12.
  const ProxyCallResult r = repo_->order_create(" 1 ", "xauusd", "buy", 250, std::nullopt, 1990.123, 0.0, "  ");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const std::int64_t ticket = r.result["position"];
  EXPECT_EQ(r.result["order"], ticket);
  EXPECT_EQ(r.result["price_open"], 2000.0);
  EXPECT_EQ(r.result["sl"], 1990.12);
  EXPECT_TRUE(r.result["tp"].is_null());
  EXPECT_EQ(r.result["comment"], "Orvanta-classic");
  EXPECT_EQ(scalar("SELECT volume FROM demo_positions WHERE ticket = ?", {ticket}), 100.0);  // clamped
  // The first stop is stored separately as initial_sl, next to the current one.
  EXPECT_EQ(scalar("SELECT initial_sl FROM demo_positions WHERE ticket = ?", {ticket}), 1990.12);
  EXPECT_EQ(count("SELECT magic FROM demo_positions WHERE ticket = ?", {ticket}), MAGIC);
  EXPECT_EQ(count("SELECT time_msc FROM demo_positions WHERE ticket = ?", {ticket}), T0 * 1000);
  // A market order has no ticket of its own: the entry deal refers to the position's ticket as its
  // order.
  EXPECT_EQ(count("SELECT order_id FROM demo_deals WHERE ticket = ?", {std::int64_t(r.result["deal"])}), ticket);
  // SQL gives 1 only if all three comparisons hold for the deal.
  EXPECT_EQ(count("SELECT account_no = '1' AND entry = 0 AND profit = 0 FROM demo_deals"), 1);
  // Opening a position books no profit, so the balance must not move.
  EXPECT_EQ(balance_gap("1"), 0.0);
}

TEST_F(DemoOrdersTest, ABuyLimitFillsAtItsOwnPriceAfterTheAskJumpedThroughIt) {
  // The quote has to come first, because the limit is checked against the current Ask when it is
  // placed.
  push("EURUSD", 1.10000);
  const ProxyCallResult placed = repo_->order_create("1", "EURUSD", "buy_limit", 0.5, 1.09950, 1.09, 1.2, "mine");
  ASSERT_TRUE(placed.ok);
  const std::int64_t order = placed.result["order"];
  push("EURUSD", 1.09951);  // within half a point above is not enough
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_pending_orders"), 1);
  // The market is now better than the limit, but the fill still uses 1.09950, and the stop and
  // target given with the order move to the position.
  push("EURUSD", 1.09800);
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_pending_orders"), 0);
  EXPECT_EQ(scalar("SELECT price_open FROM demo_positions"), 1.09950);
  EXPECT_EQ(scalar("SELECT initial_sl FROM demo_positions"), 1.09);
  EXPECT_EQ(count("SELECT type FROM demo_positions"), POSITION_TYPE_BUY);
  // The entry deal keeps the pending order's ticket, while its position_id names the position
  // created by the fill. The two tickets serve different lookups.
  EXPECT_EQ(count("SELECT order_id FROM demo_deals WHERE entry = 0"), order);
  EXPECT_EQ(count("SELECT position_id FROM demo_deals WHERE entry = 0"), count("SELECT ticket FROM demo_positions"));
}

TEST_F(DemoOrdersTest, StopOrdersTriggerOnTheirSide) {
  push("EURUSD", 1.10000);
  ASSERT_TRUE(repo_->order_create("1", "EURUSD", "buy_stop", 1, 1.10100).ok);
  ASSERT_TRUE(repo_->order_create("1", "EURUSD", "sell_stop", 1, 1.09900).ok);
  ASSERT_TRUE(repo_->order_create("1", "EURUSD", "sell_limit", 1, 1.10200).ok);
  // One point short of the buy stop at 1.10100, so nothing may fill yet.
  push("EURUSD", 1.10099);
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_positions"), 0);
  // Reaching the stop price exactly is enough.
  push("EURUSD", 1.10100);
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_positions"), 1);
  // Passes the sell limit, which fills at its own 1.10200 rather than at 1.10300. The sell stop at
  // 1.09900 waits for a fall and stays pending.
  push("EURUSD", 1.10300);
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_positions"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_positions WHERE type = 1 AND price_open = 1.102"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_pending_orders WHERE type_name = 'sell_stop'"), 1);
}

TEST_F(DemoOrdersTest, ModifyKeepsAbsentValuesRemovesZeroAndMayCrossTheMarket) {
  push("EURUSD", 1.10000);
  const std::int64_t order = repo_->order_create("1", "EURUSD", "sell_stop", 1, 1.09900, 1.1050, 1.0900).result["order"];
  EXPECT_EQ(repo_->pending_order_modify("1", 0).error, "order ticket is required");
  EXPECT_EQ(repo_->pending_order_modify("1", order + 7).error, "pending order not found");
  // An order of another account is reported exactly like one that does not exist.
  EXPECT_EQ(repo_->pending_order_modify("2", order).error, "pending order not found");
  EXPECT_EQ(repo_->pending_order_modify("1", order, "GBPUSD").error, "pending-order symbol mismatch");
  EXPECT_EQ(repo_->pending_order_modify("1", order, "", -1.0).error, "entry price is invalid");

  set_clock(T0 + 5);
  // An absent value keeps what is stored and 0.0 removes a level: the entry and the target stay,
  // the stop loss goes.
  ProxyCallResult r = repo_->pending_order_modify("1", order, " eurusd ", std::nullopt, 0.0, std::nullopt);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.result["price_open"], 1.099);
  EXPECT_TRUE(r.result["sl"].is_null());
  EXPECT_EQ(r.result["tp"], 1.09);
  // A change restarts the order's setup time from the clock, here T0 + 5.
  EXPECT_EQ(count("SELECT time_setup FROM demo_pending_orders"), T0 + 5);
  // The event table records changes to positions, so editing a pending order adds no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_position_events"), 0);

  // Moved above the Bid: accepted, filled by the next pass at the new price.
  r = repo_->pending_order_modify("1", order, "", 1.100504);
  ASSERT_TRUE(r.ok);
  // The new entry is rounded to the symbol's five digits.
  EXPECT_EQ(r.result["price_open"], 1.1005);
  // The Bid of 1.10000 lies below the new entry, so the sell stop triggers at once and opens at
  // 1.1005. The target kept by the first change comes along.
  push("EURUSD", 1.10000);
  EXPECT_EQ(scalar("SELECT price_open FROM demo_positions"), 1.1005);
  EXPECT_EQ(scalar("SELECT tp FROM demo_positions"), 1.09);
}

TEST_F(DemoOrdersTest, CancelDeletesTheOrderUnlessTheSyncFilledItFirst) {
  push("EURUSD", 1.10000);
  const std::int64_t a = repo_->order_create("1", "EURUSD", "buy_limit", 1, 1.09000).result["order"];
  const std::int64_t b = repo_->order_create("1", "EURUSD", "buy_limit", 1, 1.09500).result["order"];
  EXPECT_EQ(repo_->pending_order_cancel("1", -1).error, "order ticket is required");
  EXPECT_EQ(repo_->pending_order_cancel("1", a, "XAUUSD").error, "pending-order symbol mismatch");
  const ProxyCallResult r = repo_->pending_order_cancel("1", a);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.result, (Json{{"retcode", RETCODE_DONE}, {"order", a}, {"ticket", a}}));
  // Cancelling only removes the order; it leaves no trace among the deals.
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_deals"), 0);

  // The first push after a restart only primes; the cancel's own pass fills.
  reopen();
  // 1.09400 is below the remaining limit of 1.09500, so the order is due to fill on the next
  // evaluating pass.
  push("EURUSD", 1.09400);
  // The order has become a position by the time the cancel looks for it, which is why the caller
  // gets the not-found error.
  EXPECT_EQ(repo_->pending_order_cancel("1", b).error, "pending order not found");
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_positions WHERE closed = 0"), 1);
}

}  // namespace
}  // namespace orvanta::demo::test
