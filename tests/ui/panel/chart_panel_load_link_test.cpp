// The chart panel as the load coordinator sees it.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "charting/view/native_chart_view.h"
#include "feeds/dp_load_coordinator_interfaces.h"
#include "ui/panel/chart_panel_load_link.h"

namespace orvanta::test {
namespace {

using ChartPanelLoadLinkTest = ChartPanelTest;

// Drives the chart panel through the DpLoadPanel interface it hands out, rather than through its
// own methods. Calls on that link must land on the panel, calls on the view link it returns must
// land on the chart view, and live tails sent through it must give the same candles as arrays
// passed straight to the panel. In between, a table test runs LiveTailJson, which carries its
// array from tick to tick, against bars_to_json, which builds a new one each time. The bars come
// from generated JSON, turned here into the BarList that the link takes.
BarList bar_list(const Json& bars) {
  BarList out;
  for (const auto& b : bars) out.append(b);
  return out;
}

TEST_F(ChartPanelLoadLinkTest, PanelAndViewCallsReachThePanel) {
  ChartPanel& p = panel({"eurusd"});
  DpLoadPanel* link = p.load_panel();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->panel_object(), &p);
  EXPECT_EQ(link->symbol(), "EURUSD");
  EXPECT_EQ(link->timeframe(), "M1");
  // The link works before there is a chart body: it answers for symbol and timeframe, gives a null
  // view and refuses bars with false.
  EXPECT_FALSE(link->has_chart_body());
  EXPECT_EQ(link->chart_view(), nullptr);
  EXPECT_FALSE(link->set_bars(bar_list(generated_bars(3))));

  link->reset_live_feed_status("EURUSD", "M1", true, "waiting for first live pack...");
  EXPECT_TRUE(p.accepts_live_feed_packets());
  link->set_reload_in_progress(true, ":EURUSD", "M1");
  EXPECT_TRUE(p.is_reload_in_progress());

  ASSERT_TRUE(p.ensure_chart_body());
  DpLoadChartView* view = link->chart_view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(link->chart_view(), view) << "one view link per view";
  link->set_precision(3, 0.001);
  EXPECT_EQ(p.view->_price_precision, 3);
  EXPECT_TRUE(link->set_bars(bar_list(generated_bars(30))));
  EXPECT_EQ(p.view->_all_candles.size(), 30);
  // Each batch is one bar longer than the last, so the size alone tells whether this call reached
  // the view: 30 after set_bars, 31 here.
  view->update_candles_batch(bar_list(generated_bars(31)));
  EXPECT_EQ(p.view->_all_candles.size(), 31);
  EXPECT_TRUE(link->apply_live_tail_updates(bar_list(generated_bars(32))));
  view->set_context("XAUUSD", "H1");
  EXPECT_EQ(p.view->_ctx_symbol, "XAUUSD");
}

// The value with every number's kind spelled out: dump() writes an unsigned
// and a signed 5 alike.
std::string typed(const Json& v) {
  // Recurses through objects and arrays and writes each leaf as its type number, "=" and its dump.
  // An unsigned and a signed 5 then differ in the prefix, and a NaN, which dumps as null, still
  // differs from a real null.
  switch (v.type()) {
    case Json::value_t::object: {
      std::string out = "{";
      for (auto it = v.begin(); it != v.end(); ++it) out += it.key() + ":" + typed(*it) + ",";
      return out + "}";
    }
    case Json::value_t::array: {
      std::string out = "[";
      for (const Json& e : v) out += typed(e) + ",";
      return out + "]";
    }
    default:
      return std::to_string(static_cast<int>(v.type())) + "=" + v.dump();
  }
}

TEST(LiveTailJson, EveryTickGivesTheArrayOfItsBars) {
  // Windows as ticks bring them; the kept array must read exactly as the
  // array built afresh, also where json's own == calls two values equal.
  const Json base = generated_bars(4);
  auto window = [&](std::initializer_list<int> picks) {
    BarList out;
    for (int i : picks) out.append(base[static_cast<std::size_t>(i)]);
    return out;
  };
  // The bars are taken by value, so an edit never reaches the list passed in and every step can
  // start from the same three bars.
  auto edited = [](BarList bars, qsizetype at, const char* key, const Json& value) {
    bars[at][key] = value;
    return bars;
  };
  BarList reordered = window({0, 1, 2});
  {
    // The members are copied through a reference into the very bar that is replaced, so the new
    // object must be complete before it is assigned.
    Json flipped = Json::object();
    const Json& last = reordered.back();
    for (const char* key : {"close", "time", "open", "high", "low", "volume"}) flipped[key] = last[key];
    reordered.back() = flipped;
  }
  const BarList three = window({0, 1, 2});
  struct Step {
    const char* name;
    BarList bars;
  };
  // The order matters, because each step is judged against what the step before left behind. A
  // close of 1 followed by 1.0, or -0.0 followed by 0.0, compares equal in json yet dumps
  // differently, so a stale value would show.
  const std::vector<Step> steps = {
      {"empty", {}},
      {"three bars", three},
      {"the same three", three},
      {"the last close moves", edited(three, 2, "close", 1.25)},
      {"a whole close", edited(three, 2, "close", 1)},
      {"the same close as a real", edited(three, 2, "close", 1.0)},
      {"minus zero", edited(three, 2, "close", -0.0)},
      {"plus zero", edited(three, 2, "close", 0.0)},
      {"not a number", edited(three, 2, "close", std::nan(""))},
      {"volume unsigned", edited(three, 2, "volume", std::uint64_t{5})},
      {"volume signed", edited(three, 2, "volume", std::int64_t{5})},
      {"volume as text", edited(three, 2, "volume", "5")},
      {"members in another order", reordered},
      {"back in order", three},
      {"a member more", edited(three, 1, "confirmed", false)},
      {"a nested value", edited(three, 1, "confirmed", Json::array({false, Json::object()}))},
      {"a new bar", window({0, 1, 2, 3})},
      {"the window moves on", window({1, 2, 3})},
      {"one bar", window({3})},
      {"not bars", BarList{Json("text"), Json(), Json::array({1, 2.5})}},
      {"bars again", three},
      {"empty again", {}},
  };
  // One instance serves all steps; a new one for each step would have no earlier array to carry
  // over.
  LiveTailJson kept;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Json& got = kept.of(step.bars);
    const Json fresh = bars_to_json(step.bars);
    EXPECT_EQ(typed(got), typed(fresh));
    EXPECT_EQ(got.dump(), fresh.dump());
  }
}

TEST_F(ChartPanelLoadLinkTest, LiveTailsThroughTheLinkShowTheSameCandlesAsFreshArrays) {
  // The same ticks applied through the link and as fresh arrays give the
  // view the same candles after every tick.
  ChartPanel& p = panel({"eurusd"});
  ASSERT_TRUE(p.ensure_chart_body());
  DpLoadPanel* link = p.load_panel();
  const Json history = generated_bars(40);
  ASSERT_TRUE(link->set_bars(bar_list(history)));
  std::vector<BarList> ticks;
  BarList tail = bar_list(Json(history.end() - 5, history.end()));
  for (int i = 0; i < 12; ++i) {
    // Ticks 3, 7 and 11 start a new bar 60 seconds after the last and drop the oldest, so the
    // window stays at five bars.
    if (i % 4 == 3) {
      Json next = tail.back();
      next["time"] = next["time"].get<qint64>() + 60;
      tail.append(next);
      tail.removeFirst();
    }
    tail.back()["close"] = 1.08 + 0.0001 * (i % 3);
    // The high is always 2 but switches between real and integer, a change of kind without a
    // change of value.
    tail.back()["high"] = i % 2 ? Json(2) : Json(2.0);
    ticks.push_back(tail);
  }
  std::vector<QList<Candle>> via_link;
  for (const BarList& t : ticks) {
    ASSERT_TRUE(link->apply_live_tail_updates(t));
    via_link.push_back(p.view->_all_candles);
  }
  // Puts the 40 history bars back, so the second pass starts where the first did and not from its
  // last tick.
  ASSERT_TRUE(link->set_bars(bar_list(history)));
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(p.apply_live_tail_updates(bars_to_json(ticks[i])));
    const QList<Candle>& fresh = p.view->_all_candles;
    ASSERT_EQ(fresh.size(), via_link[i].size());
    for (qsizetype k = 0; k < fresh.size(); ++k) {
      EXPECT_EQ(fresh[k].time, via_link[i][k].time);
      EXPECT_EQ(fresh[k].close, via_link[i][k].close);
      EXPECT_EQ(fresh[k].high, via_link[i][k].high);
    }
  }
}

}  // namespace
}  // namespace orvanta::test
