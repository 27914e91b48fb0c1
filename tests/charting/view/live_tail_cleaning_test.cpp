// Live tail: each bar of a tick is cleaned against the series as it stood
// before the tick, exactly as a single update of that bar would clean it;
// bars the cleaning refuses leave the stored bar as it was.

#include <functional>
#include <map>
#include <vector>

#include "chart_fixture.h"

namespace orvanta::test {
namespace {

constexpr qint64 START = 1700000000;
constexpr qint64 STEP = 60;
constexpr int BARS = 300;
constexpr int WINDOW = 11;  // the bars a live tick carries

Json mapping_of(const Candle& c) {
  return Json{{"time", c.time}, {"open", c.open},   {"high", c.high},
              {"low", c.low},   {"close", c.close}, {"volume", c.volume}};
}

class LiveTailCleaningTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
    view_->set_candles(make_bars(BARS, START, STEP, 1.1));
    settle();
    ASSERT_EQ(view_->_all_candles.size(), BARS);
  }

  // The last WINDOW stored bars as a tick sends them again.
  Json stored_tail() const {
    Json tick = Json::array();
    const auto& all = view_->_all_candles;
    for (qsizetype i = all.size() - WINDOW; i < all.size(); ++i) tick.push_back(mapping_of(all.at(i)));
    return tick;
  }

  // The series after the tick, each bar cleaned on its own against the
  // series before it; the last given for a time wins.
  QList<Candle> expected_after(const Json& tick) const {
    std::map<qint64, Candle> series;
    for (const Candle& c : view_->_all_candles) series[c.time] = c;
    std::map<qint64, Candle> cleaned;
    for (const Json& e : tick) {
      const auto converted = Candle::from_mapping(e);
      if (!converted) continue;
      if (const auto clean = view_->_sanitize_candle(*converted)) cleaned[clean->time] = *clean;
    }
    for (const auto& [time, c] : cleaned) series[time] = c;
    QList<Candle> out;
    for (const auto& [time, c] : series) out.append(c);
    return out;
  }
};

// One bar of the tick made different in each case, the others sent as
// stored: the series after it, and what became of that bar.
TEST_F(LiveTailCleaningTest, EachBarIsCleanedAsItsOwnUpdateWould) {
  enum class Becomes { stored, replaced, appended };
  struct Case {
    const char* name;
    int back;  // which bar from the newest (0), or -1 for a new bar after it
    std::function<void(Json&, const Candle&)> edit;
    Becomes becomes;
  };
  const Case cases[] = {
      {"unchanged", 0, [](Json&, const Candle&) {}, Becomes::stored},
      {"new close", 0,
       [](Json& b, const Candle& s) {
         b["close"] = s.close + 0.00013;
         b["high"] = s.close + 0.0002;
       },
       Becomes::replaced},
      {"older bar moves", 4, [](Json& b, const Candle& s) { b["low"] = s.low - 0.00007; }, Becomes::replaced},
      {"off the price grid", 0, [](Json& b, const Candle& s) { b["close"] = s.close + 0.0000123; },
       Becomes::replaced},
      {"high below the close", 0, [](Json& b, const Candle& s) { b["high"] = s.close - 0.001; }, Becomes::replaced},
      {"wick far out, clipped", 0, [](Json& b, const Candle& s) { b["high"] = s.high + 0.5; }, Becomes::replaced},
      {"close far out, refused", 0, [](Json& b, const Candle& s) { b["close"] = s.close * 3; }, Becomes::stored},
      {"malformed price", 0, [](Json& b, const Candle&) { b["high"] = "n/a"; }, Becomes::stored},
      {"no close", 2, [](Json& b, const Candle&) { b.erase("close"); }, Becomes::stored},
      {"time of zero", 0, [](Json& b, const Candle&) { b["time"] = 0; }, Becomes::stored},
      {"next bar", -1,
       [](Json& b, const Candle& s) {
         b["time"] = s.time + STEP;
         b["open"] = s.close;
       },
       Becomes::appended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same series.
    view_->set_candles(make_bars(BARS, START, STEP, 1.1));
    const QList<Candle> before = view_->_all_candles;
    Json tick = stored_tail();
    const std::size_t slot = c.back < 0 ? tick.size() - 1 : tick.size() - 1 - static_cast<std::size_t>(c.back);
    const Candle stored = before.at(before.size() - 1 - std::max(c.back, 0));
    if (c.back < 0) tick.push_back(mapping_of(stored));
    c.edit(tick[c.back < 0 ? tick.size() - 1 : slot], stored);
    const QList<Candle> want = expected_after(tick);

    view_->update_candles_live_tail(tick);

    const QList<Candle>& all = view_->_all_candles;
    EXPECT_EQ(all, want);
    ASSERT_EQ(all.size(), before.size() + (c.becomes == Becomes::appended ? 1 : 0));
    for (qsizetype i = 0; i < before.size(); ++i) {
      if (i == before.size() - 1 - std::max(c.back, 0) && c.becomes == Becomes::replaced) continue;
      ASSERT_EQ(all.at(i), before.at(i)) << "bar " << i << " moved";
    }
    if (c.becomes == Becomes::replaced) {
      EXPECT_NE(all.at(before.size() - 1 - c.back), stored);
    }
    if (c.becomes == Becomes::appended) {
      EXPECT_EQ(all.constLast().time, stored.time + STEP);
    }
  }
}

// Ticks one after the other: each is judged against the series the ones
// before it left, not against the series of the first.
TEST_F(LiveTailCleaningTest, EachTickSeesTheBarsBeforeIt) {
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    Json tick = stored_tail();
    Json& last = tick.back();
    const double close = last["close"].get<double>() + 0.00021 * k;
    last["close"] = close;
    last["high"] = std::max(last["high"].get<double>(), close);
    if (k % 2 == 0) {
      // A new bar as well, opening at the close.
      Json next = last;
      next["time"] = last["time"].get<qint64>() + STEP;
      next["open"] = close;
      next["low"] = close - 0.0001;
      tick.push_back(next);
    }
    const QList<Candle> want = expected_after(tick);
    view_->update_candles_live_tail(tick);
    ASSERT_EQ(view_->_all_candles, want);
    ASSERT_EQ(view_->_timestamps.size(), view_->_all_candles.size());
  }
}

}  // namespace
}  // namespace orvanta::test
