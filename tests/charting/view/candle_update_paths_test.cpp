// A scripted series of candle updates through every way in (single update,
// batch, live tail, full replacement, older page, replay), checked after each
// step against the series it must leave: the candles, the time index, the
// plot x of every bar and the shown cut. The figures were recorded from the
// whole-series rebuild the chart used to do on every change; the cheaper
// paths must give exactly the same.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "chart_fixture.h"
#include "charting/view/candle_item.h"

namespace orvanta::test {
namespace {

constexpr qint64 T0 = 1700000040;

// A bar at T0 + offset whose other prices follow from its close.
Json bar_at(qint64 offset, double close) {
  const double open = close - 0.0001;
  return Json{{"time", T0 + offset}, {"open", open},          {"high", close + 0.0002},
              {"low", open - 0.0002},  {"close", close},       {"volume", 1.0 + static_cast<double>(offset)}};
}

using Bars = std::vector<std::pair<qint64, double>>;  // offset from T0, close

Json bars_at(const Bars& bars) {
  Json list = Json::array();
  for (const auto& [offset, close] : bars) list.push_back(bar_at(offset, close));
  return list;
}

struct Step {
  const char* name;
  std::function<void(NativeChartView&)> apply;
  // The bars the step adds or changes; the series after it is the one before
  // with these put in.
  Bars changed;
  int want_shown;  // bars of _current_candles
};

class UpdatePathsTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
  }

  // The series the view must hold after this step, in time order.
  Bars expect_after(const Step& s) {
    for (const auto& [offset, close] : s.changed) series_[offset] = close;
    return Bars(series_.begin(), series_.end());
  }

  void check(const Step& s, const Bars& want) {
    const auto& all = view_->_all_candles;
    ASSERT_EQ(all.size(), static_cast<qsizetype>(want.size()));
    ASSERT_EQ(view_->_timestamps.size(), all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(i);
      const auto [offset, close] = want[static_cast<std::size_t>(i)];
      const Json b = bar_at(offset, close);
      const Candle& c = all.at(i);
      EXPECT_EQ(c.time, T0 + offset);
      EXPECT_NEAR(c.open, b["open"].get<double>(), 1e-9);
      EXPECT_NEAR(c.high, b["high"].get<double>(), 1e-9);
      EXPECT_NEAR(c.low, b["low"].get<double>(), 1e-9);
      EXPECT_NEAR(c.close, close, 1e-9);
      EXPECT_DOUBLE_EQ(c.volume, b["volume"].get<double>());
      EXPECT_EQ(view_->_timestamps.at(i), c.time);
      // Bar i sits at x = i, both ways.
      EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(static_cast<double>(c.time)), static_cast<double>(i));
      EXPECT_EQ(view_->_time_for_plot_x(static_cast<double>(i)), c.time);
      if (i + 1 < all.size()) {
        // A time inside a gap lies between the bars, at most one bar right.
        const qint64 mid = c.time + 1;
        const double x = view_->_plot_x_for_time(static_cast<double>(mid));
        EXPECT_GT(x, static_cast<double>(i));
        EXPECT_LE(x, static_cast<double>(i + 1));
      }
    }
    const double last = static_cast<double>(all.size() - 1);
    EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(static_cast<double>(all.constLast().time + 120), false),
                     last + 120.0 / view_->_timeframe_seconds);
    EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(static_cast<double>(all.constFirst().time - 120)), 0.0);

    // The shown cut is the head of all candles.
    ASSERT_EQ(view_->_current_candles.size(), s.want_shown);
    for (qsizetype i = 0; i < view_->_current_candles.size(); ++i) {
      EXPECT_EQ(view_->_current_candles.at(i), all.at(i));
    }

    // The candle item draws every bar of its window at its plot x.
    ASSERT_TRUE(view_->_render_window.has_value());
    const auto [start, end] = *view_->_render_window;
    std::vector<double> wick_x;
    for (const auto& g : view_->_candle_item->picture().groups) {
      for (const QLineF& l : g.lines) {
        if (l.x1() == l.x2()) wick_x.push_back(l.x1());
      }
    }
    std::sort(wick_x.begin(), wick_x.end());
    std::vector<double> want_x;
    for (int i = start; i < std::min<int>(end, s.want_shown); ++i) want_x.push_back(i);
    EXPECT_EQ(wick_x, want_x);
  }

 private:
  std::map<qint64, double> series_;
};

TEST_F(UpdatePathsTest, ScriptedUpdatesLeaveTheSeriesTheIndexAndThePlotXAsRecorded) {
  auto one = [](qint64 offset, double close) {
    return [=](NativeChartView& v) { v.update_candle(bar_at(offset, close)); };
  };
  auto batch = [](Bars bars) { return [=](NativeChartView& v) { v.update_candles_batch(bars_at(bars)); }; };
  auto tail = [](Bars bars) { return [=](NativeChartView& v) { v.update_candles_live_tail(bars_at(bars)); }; };
  const Step steps[] = {
      {"full replacement, out of order with a repeated time",
       [](NativeChartView& v) {
         v.set_candles(Json::array({bar_at(120, 1.1002), bar_at(0, 1.1), bar_at(60, 1.1001), bar_at(180, 1.1003),
                                    bar_at(240, 1.1004), bar_at(60, 1.10012)}));
       },
       {{0, 1.1}, {60, 1.10012}, {120, 1.1002}, {180, 1.1003}, {240, 1.1004}},
       5},
      {"append", one(300, 1.1005), {{300, 1.1005}}, 6},
      {"same-time replace of the newest", one(300, 1.1006), {{300, 1.1006}}, 6},
      {"insert in the middle", one(90, 1.10015), {{90, 1.10015}}, 7},
      {"replace in the middle", one(120, 1.10021), {{120, 1.10021}}, 7},
      {"a wild price changes nothing", one(360, 9.0), {}, 7},
      {"out-of-order batch with a repeat, a front bar and junk",
       [](NativeChartView& v) {
         v.update_candles_batch(Json::array({bar_at(420, 1.1008), bar_at(360, 1.1007), Json{{"x", 1}},
                                             bar_at(-30, 1.0999), bar_at(420, 1.10085), bar_at(150, 1.10025)}));
       },
       {{-30, 1.0999}, {150, 1.10025}, {360, 1.1007}, {420, 1.10085}},
       11},
      {"live tail: replace the newest and append two", tail({{420, 1.1009}, {540, 1.1011}, {480, 1.101}}),
       {{420, 1.1009}, {480, 1.101}, {540, 1.1011}}, 13},
      {"live tail with a bar between held ones falls back to the batch", tail({{510, 1.10105}, {540, 1.1012}}),
       {{510, 1.10105}, {540, 1.1012}}, 14},
      {"replay on bar 4: an appended bar stays hidden",
       [](NativeChartView& v) {
         v._replay.active = true;
         v._replay.current_index = 4;
         v.update_candle(bar_at(600, 1.1013));
       },
       {{600, 1.1013}},
       5},
      {"replay: a live tail goes through the batch, an inserted bar moves into the cut",
       tail({{30, 1.10005}, {600, 1.1014}}), {{30, 1.10005}, {600, 1.1014}}, 5},
      {"replay: an older page moves the replay bar along",
       [](NativeChartView& v) {
         v.prepend_candles(Json::array({bar_at(-90, 1.0997), bar_at(-60, 1.0998), bar_at(-30, 1.09995)}), "r", true);
       },
       {{-90, 1.0997}, {-60, 1.0998}, {-30, 1.09995}},
       7},
      {"replay ends: all bars shown again",
       [](NativeChartView& v) {
         v._replay.active = false;
         v._replay.current_index = -1;
         v.update_candle(bar_at(600, 1.1015));
       },
       {{600, 1.1015}},
       18},
      {"batch of a new bar and its update", batch({{660, 1.1016}, {660, 1.1017}, {720, 1.1018}}),
       {{660, 1.1017}, {720, 1.1018}}, 20},
      {"batch: a wild bar dropped, the bars around it kept", batch({{780, 1.1019}, {840, 9.0}, {840, 1.102}}),
       {{780, 1.1019}, {840, 1.102}}, 22},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const Bars want = expect_after(s);
    s.apply(*view_);
    check(s, want);
  }
}

}  // namespace
}  // namespace orvanta::test
