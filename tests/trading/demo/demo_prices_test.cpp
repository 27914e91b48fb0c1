/*
 * Pins how pushed bars and stored rows become prices: which field of a bar counts, how a live
 * quote gets its times, and which stored row or timeframe wins. Pushed prices live in the
 * repository object, so reopen() drops them, while rows in candles and bar_current stay in the
 * file. Tests hold the repository's lock around the _locked methods and call quote() and
 * _mid_price_from_db() without it.
 */
#include <gtest/gtest.h>

#include "demo_repo_fixture.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo::test {
namespace {

using DemoPricesTest = DemoRepoTest;

// The buy limit at 1.09900 rests below the market at 1.10000. After the restart the first push at
// 1.09800 is already through the limit but fills nothing; the second one runs the order sync. The
// fill is at the limit price, not at the pushed 1.09800.
TEST_F(DemoPricesTest, TheFirstPushAfterStartPrimesAndTheSecondSyncs) {
  add_default_catalog();
  push("EURUSD", 1.10000);
  push("EURUSD", 1.10000);
  ASSERT_TRUE(repo_->order_create("1", "EURUSD", "buy_limit", 1.0, 1.09900).ok);
  reopen();  // a restart: no live quote, no pushes counted
  const char* placed = "SELECT COUNT(*) FROM demo_pending_orders";
  push(":EURUSD", 1.09800);
  EXPECT_EQ(count(placed), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_positions"), 0);
  push(":EURUSD", 1.09800);
  EXPECT_EQ(count(placed), 0);
  EXPECT_EQ(scalar("SELECT price_open FROM demo_positions"), 1.09900);
}

TEST_F(DemoPricesTest, APushPricesByLastThenCloseThenTheBidAskMean) {
  const struct {
    const char* name;
    Json bar;
    double expected;  // 0: ignored
  } cases[] = {
      {"close beats its bid and ask", {{"time", T0}, {"close", 1.1}, {"bid", 1.0999}, {"ask", 1.1001}}, 1.1},
      {"last beats close", {{"time", T0}, {"close", 1.1}, {"last", 1.2}}, 1.2},
      {"mean of bid and ask", {{"time", T0}, {"bid", 1.0}, {"ask", 1.2}}, 1.1},
      {"numeric text", {{"time", T0}, {"close", "1.3"}}, 1.3},
      {"no price", {{"time", T0}, {"close", 0}}, 0.0},
      {"not a record", Json::array({1, 2}), 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's quote; otherwise the bars to be ignored would find the 1.3 left by
    // the numeric text case.
    reopen();
    repo_->push_live_bar("GBPUSD", "M1", c.bar);
    const std::optional<DemoLiveQuote> q = repo_->_live_quote("GBPUSD");
    if (c.expected == 0.0) {
      EXPECT_FALSE(q);
      continue;
    }
    ASSERT_TRUE(q);
    EXPECT_DOUBLE_EQ(q->last, c.expected);
    // A pushed bar gives a quote without spread: in the first case bid 1.0999 and ask 1.1001 both
    // become 1.1.
    EXPECT_EQ(q->bid, q->last);
    EXPECT_EQ(q->ask, q->last);
    EXPECT_EQ(q->time_msc, T0 * 1000);
  }
}

// time_msc is preferred to t_msc, which counts when time_msc is absent. updated_msc follows the
// wall clock, and two pushes at the same reading keep the same value.
TEST_F(DemoPricesTest, MillisecondKeysAndAClockThatStepsBack) {
  repo_->push_live_bar("EURUSD", "M1", Json{{"time", T0}, {"t_msc", T0 * 1000 + 250}, {"close", 1.1}});
  EXPECT_EQ(repo_->_live_quote("EURUSD")->time_msc, T0 * 1000 + 250);
  repo_->push_live_bar("EURUSD", "M1", Json{{"time", T0}, {"time_msc", T0 * 1000 + 500}, {"t_msc", 1}, {"close", 1.1}});
  EXPECT_EQ(repo_->_live_quote("EURUSD")->time_msc, T0 * 1000 + 500);
  EXPECT_EQ(repo_->_live_quote("EURUSD")->updated_msc, T0 * 1000);
  set_clock(T0 - 60);
  push("EURUSD", 1.1);
  // The clock now reads 60 seconds earlier, so updated_msc moves on by 1 ms per push instead of
  // running backwards.
  EXPECT_EQ(repo_->_live_quote("EURUSD")->updated_msc, T0 * 1000 + 1);
  push("EURUSD", 1.1);
  EXPECT_EQ(repo_->_live_quote("EURUSD")->updated_msc, T0 * 1000 + 2);
}

TEST_F(DemoPricesTest, DisplayQuoteFallsBackToStoredBarsButTheLiveQuoteDoesNot) {
  add_current("XAUUSD", "M1", T0 - 120, 2000, 2001, 1999, 2000.5);
  const DemoQuoteResult q = repo_->quote("1", "xauusd");
  ASSERT_TRUE(q.ok) << q.message.toStdString();
  EXPECT_EQ(q.tick.bid, 2000.5);
  EXPECT_EQ(q.tick.ask, 2000.5);
  EXPECT_EQ(q.tick.last, 2000.5);
  EXPECT_EQ(q.tick.time, T0 - 120);
  EXPECT_EQ(q.tick.time_msc, (T0 - 120) * 1000);
  // A price from stored bars leaves updated_msc at 0; a push sets it from the clock.
  EXPECT_EQ(q.tick.updated_msc, 0);
  EXPECT_FALSE(repo_->_quote_from_live("1", "XAUUSD"));

  push("XAUUSD", 2003.25, T0);
  const DemoQuoteResult live = repo_->quote("1", "XAUUSD");
  EXPECT_EQ(live.tick.last, 2003.25);
  EXPECT_EQ(live.tick.updated_msc, T0 * 1000);
  ASSERT_TRUE(repo_->_quote_from_live("1", "XAUUSD"));
  EXPECT_EQ(repo_->_quote_from_live("1", "XAUUSD")->ask, 2003.25);
}

TEST_F(DemoPricesTest, QuoteRefusals) {
  // XAUUSD has a default spec but no price, while EURGBP has neither a default spec nor a metadata
  // row.
  EXPECT_EQ(repo_->quote("1", "XAUUSD").message, "no market data for XAUUSD");
  EXPECT_EQ(repo_->quote("1", "EURGBP").message, "symbol is not supported in Orvanta Demo");
  EXPECT_FALSE(repo_->quote("1", "EURGBP").ok);
}

TEST_F(DemoPricesTest, StoredPriceRanksScoreBeforeTime) {
  // A valid bid and ask outrank a bare close even when much older: the week-old mean (1.2000 +
  // 1.2002) / 2 = 1.2001 beats the close of a minute ago, 1.3.
  add_current("EURUSD", "H1", T0 - 7 * 86400, 1.2, 1.2, 1.2, 1.2, 1.2000, 1.2002);
  add_candle("EURUSD", "M1", T0 - 60, 1.3, 1.3, 1.3, 1.3);
  auto [price, sec, msc] = repo_->_mid_price_from_db("EURUSD");
  EXPECT_DOUBLE_EQ(price, 1.2001);
  EXPECT_EQ(sec, T0 - 7 * 86400);
  EXPECT_EQ(msc, sec * 1000);
  // Without a valid bid and ask the newest close wins.
  exec("UPDATE bar_current SET ask = 1.1 WHERE symbol = 'EURUSD'");
  // An ask of 1.1 under the bid of 1.2 rules the pair out, so both rows count by their close and
  // the newer one wins.
  std::tie(price, sec, msc) = repo_->_mid_price_from_db("EURUSD");
  EXPECT_DOUBLE_EQ(price, 1.3);
  // Suffix-matched keys count too.
  exec("DELETE FROM bar_current");
  exec("DELETE FROM candles");
  add_candle("fx:EURUSD", "M5", T0, 1.25, 1.25, 1.25, 1.25);
  EXPECT_DOUBLE_EQ(std::get<0>(repo_->_mid_price_from_db("EURUSD")), 1.25);
}

TEST_F(DemoPricesTest, StoredPricesAreRoundedToTheDigits) {
  add_candle("EURUSD", "M1", T0 - 60, 1.234567, 1.234567, 1.234567, 1.234567);
  const DemoQuoteResult q = repo_->quote("1", "EURUSD");
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.tick.bid, 1.23457);
  EXPECT_EQ(q.tick.last, 1.23457);
}

TEST_F(DemoPricesTest, WildcardsInASymbolMatchNoOtherRow) {
  // Gets EUR_USD past the symbol check, so that quote() reaches the price lookup. There an
  // unescaped _ would match the X of FX:EURXUSD.
  add_metadata("EUR_USD", 5, 0.00001, 1.0);
  add_current("FX:EURXUSD", "M1", T0, 1.1, 1.1, 1.1, 1.1);
  add_candle(":EURUSD", "M1", T0, 1.2, 1.2, 1.2, 1.2);
  add_current("FX:A\\B", "M1", T0, 1.3, 1.3, 1.3, 1.3);
  for (const char* symbol : {"EUR_USD", "%", "_", "A\\%"}) {
    SCOPED_TRACE(symbol);
    EXPECT_EQ(std::get<0>(repo_->_mid_price_from_db(symbol)), 0.0);
    QMutexLocker guard(&repo_->lock());
    EXPECT_TRUE(repo_->_available_market_timeframes_locked(symbol).isEmpty());
    EXPECT_TRUE(repo_->_market_bars_from_db_locked(symbol).bars.empty());
  }
  EXPECT_EQ(repo_->quote("1", "EUR_USD").message, "no market data for EUR_USD");
  // The backslash is matched as plain text too, so this symbol still finds its prefixed row.
  EXPECT_DOUBLE_EQ(std::get<0>(repo_->_mid_price_from_db("A\\B")), 1.3);
}

TEST_F(DemoPricesTest, BarWindowUsesTheShortestTimeframeFromTheBarHoldingTheStart) {
  const std::int64_t ten = T0;  // 10:00:00
  for (std::int64_t t = ten - 300; t <= ten + 300; t += 60) add_candle("EURUSD", "M1", t, 1.1, 1.2, 1.0, 1.1);
  for (std::int64_t t = ten - 600; t <= ten + 300; t += 300) add_candle("EURUSD", "M5", t, 1.1, 1.2, 1.0, 1.1);
  QMutexLocker guard(&repo_->lock());
  EXPECT_EQ(repo_->_available_market_timeframes_locked("EURUSD"), (QStringList{"M1", "M5"}));
  // 10:00:30 falls inside the M1 bar of 10:00, so the window holds the six bars from 10:00 to
  // 10:05. The M5 rows reach further back but are not used while M1 has bars.
  DemoBarWindow w = repo_->_market_bars_from_db_locked("EURUSD", ten + 30);
  ASSERT_FALSE(w.bars.empty());
  EXPECT_EQ(w.tf_seconds, 60);
  EXPECT_EQ(w.bars.front().t, ten);
  EXPECT_EQ(w.last_time, ten + 300);
  EXPECT_EQ(w.bars.size(), 6u);
  w = repo_->_market_bars_from_db_locked("EURUSD", ten);
  // A start exactly on a boundary also takes in the bar that ends there, 09:59.
  EXPECT_EQ(w.bars.front().t, ten - 60);
}

TEST_F(DemoPricesTest, BarWindowMergesKeysAndCleansRows) {
  add_candle("EURUSD", "M1", T0, 1.1, 1.2, 1.0, 1.15);
  add_candle(":EURUSD", "M1", T0, 1.1, 1.3, 1.0, 1.16);
  add_candle("fx:eurusd", "M1", T0 + 60, 1.1, 1.1, 1.1, 1.17);  // suffix keys match in either case
  add_candle("EURUSD", "M1", T0 + 120, 0, 0, 0, 1.18);   // open, high, low from the close
  add_candle("EURUSD", "M1", T0 + 180, 1.2, 1.1, 1.3, 1.19);  // high and low widened
  add_candle("EURUSD", "M1", T0 + 240, 1.2, 1.2, 1.2, 0);     // no close: skipped
  QMutexLocker guard(&repo_->lock());
  DemoBarWindow w = repo_->_market_bars_from_db_locked("EURUSD");
  ASSERT_EQ(w.bars.size(), 4u);
  EXPECT_EQ(w.bars[0].c, 1.16);  // the later key in alias order
  EXPECT_FALSE(w.bars[0].is_current);
  EXPECT_EQ(w.bars[1].c, 1.17);
  EXPECT_EQ(w.bars[2].o, 1.18);
  EXPECT_EQ(w.bars[2].h, 1.18);
  EXPECT_EQ(w.bars[2].l, 1.18);
  // From open 1.2, high 1.1, low 1.3 and close 1.19, the high rises to the open and the low drops
  // to the close.
  EXPECT_EQ(w.bars[3].h, 1.2);
  EXPECT_EQ(w.bars[3].l, 1.19);
  EXPECT_EQ(w.last_time, T0 + 180);

  // The helper locks again while guard is held, so the lock has to be re-entrant on one thread.
  // This exact-key current bar replaces the candle of T0, and its bid of -1 reads as 0.
  add_current("EURUSD", "M1", T0, 1.1, 1.4, 1.0, 1.14, -1, 1.2);
  w = repo_->_market_bars_from_db_locked("EURUSD");
  EXPECT_EQ(w.bars[0].c, 1.14);
  EXPECT_TRUE(w.bars[0].is_current);
  EXPECT_EQ(w.bars[0].bid, 0.0);
  // A suffix-matched current bar does not beat an exact-key candle.
  add_current("FX:EURUSD", "M1", T0 + 180, 1.0, 1.0, 1.0, 1.0);
  w = repo_->_market_bars_from_db_locked("EURUSD");
  EXPECT_EQ(w.bars[3].c, 1.19);
}

// The later of the quote's own time and updated_msc counts, with seconds scaled to milliseconds:
// 99000 lies before 100500 and changes nothing, 200000 wins.
TEST_F(DemoPricesTest, EffectiveMomentOfAQuote) {
  DemoTick t;
  EXPECT_EQ(DemoRepo::_tick_effective_msc(t), 0);
  t.time = 100;
  EXPECT_EQ(DemoRepo::_tick_effective_msc(t), 100000);
  t.time_msc = 100500;
  EXPECT_EQ(DemoRepo::_tick_effective_msc(t), 100500);
  t.updated_msc = 99000;
  EXPECT_EQ(DemoRepo::_tick_effective_msc(t), 100500);
  t.updated_msc = 200000;
  EXPECT_EQ(DemoRepo::_tick_effective_msc(t), 200000);
}

}  // namespace
}  // namespace orvanta::demo::test
