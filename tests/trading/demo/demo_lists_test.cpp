/*
 * Checks what the repository reports back: closed trades folded into one summary row each, deal
 * history, open positions, pending orders, and account and symbol data. The tests create real
 * trades through the order and close calls, moving the clock and the live quote together, and then
 * compare the rows read back. Account "1" is used throughout, so the expected figures follow from
 * the prices and volumes given in each test.
 */
#include <gtest/gtest.h>

#include "demo_repo_fixture.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo::test {
namespace {

class DemoListsTest : public DemoRepoTest {
 protected:
  void SetUp() override {
    DemoRepoTest::SetUp();
    add_default_catalog();
  }
  // Sets the clock and pushes the quote before ordering, because a market order needs a live price
  // and fills at it. A failure is recorded with EXPECT and gives ticket 0, since ASSERT cannot be
  // used in a function that returns a value.
  std::int64_t market(const char* kind, double volume, double price, std::int64_t at, std::optional<double> sl = {},
                      const char* symbol = "EURUSD") {
    set_clock(at);
    push(symbol, price, at);
    const ProxyCallResult r = repo_->order_create("1", symbol, kind, volume, std::nullopt, sl);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.ok ? std::int64_t(r.result["position"]) : 0;
  }
  // Closes at the pushed price; without a volume the whole remainder goes.
  void close_at(std::int64_t ticket, double price, std::int64_t at, std::optional<double> volume = {}) {
    set_clock(at);
    push("EURUSD", price, at);
    const ProxyCallResult r = repo_->position_close("1", ticket, "", volume);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
  }
};

TEST_F(DemoListsTest, AThreePartCloseGivesTwoPartialsAndAVolumeWeightedExit) {
  const std::int64_t ticket = market("buy", 1.0, 1.10000, T0);
  close_at(ticket, 1.10100, T0 + 60, 0.3);
  close_at(ticket, 1.10200, T0 + 120, 0.3);
  close_at(ticket, 1.10400, T0 + 180);
  const ProxyCallResult r = repo_->history_summary("1", 0, T0 + 1000);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.result.size(), 1u);
  const Json& row = r.result[0];
  EXPECT_EQ(row["id"], ticket);
  EXPECT_EQ(row["position_id"], ticket);
  EXPECT_EQ(row["side"], "BUY");
  EXPECT_EQ(row["volume"], 1.0);
  // The final exit is not a partial: three closes give two partials and the exit that ends the
  // trade. The row's volume is the 1.0 opened, not the 0.4 closed last.
  EXPECT_EQ(row["partial_count"], 2);
  ASSERT_EQ(row["partials"].size(), 2u);
  EXPECT_EQ(row["partials"][0]["price"], 1.101);
  EXPECT_EQ(row["partials"][1]["time"], T0 + 120);
  EXPECT_EQ(row["partials"][1]["status"], "Manual");
  // The exit price weights each close by its volume: 0.3303 + 0.3306 + 0.4416 = 1.1025. A plain
  // average of the three prices would give about 1.10233.
  EXPECT_NEAR(double(row["exit_price"]), (0.3 * 1.101 + 0.3 * 1.102 + 0.4 * 1.104) / 1.0, 1e-12);
  EXPECT_EQ(row["entry_price"], 1.1);
  // Per close, distance * volume * 100000: 0.001 * 0.3 gives 30, 0.002 * 0.3 gives 60 and 0.004 *
  // 0.4 gives 160.
  EXPECT_NEAR(double(row["profit"]), 30 + 60 + 160, 1e-6);
  EXPECT_EQ(row["close_time"], T0 + 180);
  EXPECT_EQ(row["open_time"], T0);
  EXPECT_EQ(row["status_key"], "manual");
  EXPECT_EQ(row["comment"], "Orvanta-classic");
  EXPECT_EQ(row["deal_ticket"], count("SELECT MAX(ticket) FROM demo_deals"));
}

TEST_F(DemoListsTest, SummaryStatusFollowsTheLastExitAndCountsStopMoves) {
  const std::int64_t ticket = market("buy", 1.0, 1.10000, T0, 1.09900);
  ASSERT_TRUE(repo_->position_modify("1", ticket, "", 1.09800).ok);  // worse
  ASSERT_TRUE(repo_->position_modify("1", ticket, "", 1.09950).ok);  // better
  // The absent stop is left alone, so this call counts as a target change and not as a third stop
  // move.
  ASSERT_TRUE(repo_->position_modify("1", ticket, "", std::nullopt, 1.10500).ok);
  close_at(ticket, 1.10100, T0 + 60, 0.5);
  set_clock(T0 + 120);
  // The stop now stands at 1.09950, so this price triggers it for the remaining 0.5 lots. The row
  // takes its status from this exit, while the earlier partial stays "manual".
  push("EURUSD", 1.09900, T0 + 120);  // SL hit for the rest
  const Json row = repo_->history_summary("1", 0, T0 + 1000).result.at(0);
  EXPECT_EQ(row["status"], "SL");
  EXPECT_EQ(row["close_reason"], DEAL_REASON_SL);
  EXPECT_EQ(row["partials"][0]["status_key"], "manual");
  EXPECT_EQ(row["sl_move_count"], 2);
  // For a buy, lowering the stop from 1.09900 to 1.09800 risks more and counts as worse; raising
  // it to 1.09950 does not.
  EXPECT_EQ(row["sl_worse_count"], 1);
  EXPECT_EQ(row["tp_change_count"], 1);
}

TEST_F(DemoListsTest, WindowEdgesOfHistoryAndSummary) {
  const std::int64_t a = market("buy", 1.0, 1.1, T0);
  close_at(a, 1.1, T0 + 100);
  const std::int64_t b = market("sell", 1.0, 1.1, T0 + 150);
  close_at(b, 1.1, T0 + 200);

  // Keeps the row order, so comparing the tickets checks the sorting as well as the selection.
  auto tickets = [](const Json& rows, const char* key) {
    std::vector<std::int64_t> out;
    for (const Json& r : rows) out.push_back(r[key]);
    return out;
  };
  // The four deals fall at T0, T0 + 100, T0 + 150 and T0 + 200. The summary selects by close time
  // and leaves out its upper edge, while the deal list includes both edges. With the window T0 +
  // 100 to T0 + 200 the summary therefore holds only the first trade, but three deals match. A
  // bound of 0 is a real time and not the same as a missing one.
  const struct {
    const char* name;
    Json from, to;
    std::vector<std::int64_t> summary;  // position tickets, newest open first
    std::size_t deals;
  } cases[] = {
      {"closed exactly at to is out, exactly at from is in", T0 + 100, T0 + 200, {a}, 3},
      {"both", T0 + 100, T0 + 201, {b, a}, 3},
      {"numeric text with fractions", std::to_string(T0 + 100) + ".9", std::to_string(T0 + 200) + ".9", {a}, 3},
      {"to of 0", 0, 0, {}, 0},
      {"to missing covers a day ahead", nullptr, nullptr, {b, a}, 4},
      {"deal exactly at to", T0, T0, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyCallResult s = repo_->history_summary("1", c.from, c.to);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(tickets(s.result, "position_id"), c.summary);
    const ProxyCallResult h = repo_->history("1", "deals", c.from, c.to);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.result.size(), c.deals);
  }
  const Json deals = repo_->history("1", "positions", 0, nullptr).result;
  EXPECT_EQ(deals[0]["order"], a);
  EXPECT_EQ(deals[0]["position"], a);
  EXPECT_EQ(deals[1]["entry"], DEAL_ENTRY_OUT);
  // The exit deal keeps the side of its position, so closing a buy is listed as a buy and not as a
  // sell.
  EXPECT_EQ(deals[1]["type"], POSITION_TYPE_BUY);
  EXPECT_EQ(deals[3]["magic"], MAGIC);
}

TEST_F(DemoListsTest, PositionAndOrderListsFilterBySymbolAndPriceWithTheDisplayQuote) {
  market("buy", 1.0, 1.10000, T0, 1.09);
  market("sell", 0.5, 2000.00, T0, std::nullopt, "XAUUSD");
  ASSERT_TRUE(repo_->order_create("1", "EURUSD", "buy_limit", 0.2, 1.09, std::nullopt, 1.2, "lim").ok);
  push("EURUSD", 1.10100, T0);

  // The filter trims blanks and ignores case, but it does not strip a leading colon, as the
  // ":EURUSD" call below shows.
  Json rows = repo_->positions("1", " eurusd ").result;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["price_current"], 1.101);
  EXPECT_EQ(rows[0]["profit"], 100.0);
  EXPECT_EQ(rows[0]["sl"], 1.09);
  EXPECT_TRUE(rows[0]["tp"].is_null());
  EXPECT_EQ(rows[0]["magic"], MAGIC);
  EXPECT_TRUE(repo_->positions("1", ":EURUSD").result.empty());
  EXPECT_EQ(repo_->positions("1").result.size(), 2u);

  const Json orders = repo_->pending_orders("1").result;
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["type_name"], "buy_limit");
  EXPECT_EQ(orders[0]["type"], ORDER_TYPE_BUY_LIMIT);
  // A pending order shows its own entry price here, not the live 1.101.
  EXPECT_EQ(orders[0]["price_current"], 1.09);
  EXPECT_EQ(orders[0]["volume_current"], 0.2);
  EXPECT_TRUE(orders[0]["sl"].is_null());
  EXPECT_EQ(orders[0]["comment"], "lim");
  EXPECT_TRUE(repo_->pending_orders("1", "XAUUSD").result.empty());

  reopen();  // no live or stored price at all
  rows = repo_->positions("1").result;
  ASSERT_EQ(rows.size(), 2u);
  // With no price available a position is valued at its opening price, which makes its profit
  // zero.
  EXPECT_EQ(rows[1]["price_current"], 2000.0);
  EXPECT_EQ(rows[1]["profit"], 0.0);
}

TEST_F(DemoListsTest, AccountSnapshotAndInformationCalls) {
  add_cached_account("1", 10000, 100);
  ProxyCallResult info = repo_->account_info("1");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.result["margin"], 0.0);
  // With no margin in use the level is reported as 0 instead of dividing by zero.
  EXPECT_EQ(info.result["margin_level"], 0.0);
  EXPECT_EQ(info.result["equity"], 10000.0);

  market("buy", 1.0, 1.10000, T0);
  push("EURUSD", 1.10100, T0);
  info = repo_->account_info("1");
  EXPECT_EQ(info.result["login"], "1");
  EXPECT_EQ(info.result["profit"], 100.0);
  EXPECT_EQ(info.result["equity"], 10100.0);
  // Margin uses the opening price: 110000 / 100 = 1100, where the current 1.101 would give 1101.
  // Equity 10100 less that leaves 9000 free, and 10100 / 1100 * 100 gives the level, rounded to
  // six decimals.
  EXPECT_EQ(info.result["margin"], 1100.0);
  EXPECT_EQ(info.result["margin_free"], 9000.0);
  EXPECT_EQ(info.result["margin_level"], 918.181818);
  EXPECT_EQ(info.result["leverage"], 100);
  EXPECT_EQ(info.result["currency"], "USD");
  EXPECT_EQ(info.result["name"], "Ovt-Demo-1");

  // A volume of 0 or one that is not a number counts as one lot, and a negative one counts by its
  // size, so -2 gives 20.
  EXPECT_EQ(repo_->symbol_costs("1", "EURUSD", 0).result["pip_value"], 10.0);
  EXPECT_EQ(repo_->symbol_costs("1", "EURUSD", -2).result["pip_value"], 20.0);
  EXPECT_EQ(repo_->symbol_costs("1", "EURUSD", "x").result["pip_value"], 10.0);
  EXPECT_EQ(repo_->symbol_costs("1", "EURUSD").result["commission_per_lot"], 0.0);
  EXPECT_EQ(repo_->symbol_costs("1", "EURGBP").error, "symbol is not supported in Orvanta Demo");
  const Json btc = repo_->symbol_info("1", "BTCUSD").result;
  EXPECT_EQ(btc["trade_tick_value"], 0.01);
  EXPECT_EQ(btc["trade_contract_size"], 1.0);
  EXPECT_EQ(btc["volume_step"], 0.01);
  EXPECT_EQ(btc["spread"], 0.0);
  EXPECT_EQ(btc["currency_margin"], "USD");
  // The comparison includes the order of the symbols. The extra parentheses keep the commas inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ(repo_->symbols("1").result, (Json{"XAUUSD", "EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "NZDUSD", "USDCAD",
                                              "DJIUSD", "BTCUSD", "ETHUSD"}));
}

}  // namespace
}  // namespace orvanta::demo::test
