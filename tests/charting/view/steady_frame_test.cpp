// A chart that repaints the same frame copies its axis texts, axis lines,
// price line and grid dots from what it kept, and a pan keeps the drawing of
// the bars that stay in the window. Whatever changes in between, the window
// then shows what a view built afresh in the same state shows.

#include <algorithm>
#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/native/chart_factory.h"
#include "charting/view/candle_item.h"
#include "charting/view/gapless_time_axis.h"
#include "charting/view/native_view_box.h"
#include "charting/view/price_axis.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

constexpr qint64 T = 1700000000;
constexpr int kBars = 900;

using Change = std::function<void(NativeChartView&)>;

void set_range(NativeChartView& v, double x0, double x1) {
  v.view_box()->setXRange(x0, x1, 0.0);
}

// The newest 500 bars in view with the price range fitted, as the panel shows them.
void stage(NativeChartView& v) {
  v.set_context("EURUSD", "M1");
  v.set_price_precision(5, 0.00001);
  v.set_candles(make_bars(kBars, T));
  set_range(v, kBars - 500 - 0.5, kBars - 0.5 + 20);
  v._maybe_autofit_visible_y(true);
}

class SteadyFrameTest : public ChartTest {
 protected:
  // The plot of a view built afresh, staged and then changed the same way.
  QImage fresh_plot(const QSize& size, const std::vector<Change>& changes) {
    auto fresh = create_chart_view();
    fresh->resize(size);
    fresh->show();
    settle();
    stage(*fresh);
    settle();
    // Each change settles as it does in the view under test.
    for (const Change& c : changes) {
      c(*fresh);
      settle();
    }
    fresh_y_ = fresh->view_box()->viewRange().y;
    return fresh->plot_widget()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }

  canvas::Range fresh_y_;

  quint64 copies() const {
    quint64 n = 0;
    for (canvas::AxisItem* a : {static_cast<canvas::AxisItem*>(view_->_bottom_axis),
                                static_cast<canvas::AxisItem*>(view_->_right_axis)}) {
      n += a->textBlits() + a->lineStamps();
    }
    return n;
  }
};

TEST_F(SteadyFrameTest, AfterEveryChangeTheWindowShowsWhatAFreshViewShows) {
  struct Step {
    const char* name;
    Change change;
  };
  const QFont larger = [] {
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() + 2 : 12);
    return f;
  }();
  const Step steps[] = {
      {"pan one bar left", [](NativeChartView& v) { set_range(v, kBars - 501.5, kBars + 18.5); }},
      {"pan one bar back", [](NativeChartView& v) { set_range(v, kBars - 500.5, kBars + 19.5); }},
      {"pan 37 bars", [](NativeChartView& v) { set_range(v, kBars - 537.5, kBars - 17.5); }},
      {"pan by a fraction of a bar", [](NativeChartView& v) { set_range(v, kBars - 537.2, kBars - 17.2); }},
      {"zoom in", [](NativeChartView& v) { set_range(v, kBars - 300.2, kBars - 17.2); }},
      {"zoom out", [](NativeChartView& v) { set_range(v, kBars - 700.2, kBars - 17.2); }},
      {"price range", [](NativeChartView& v) {
         const auto r = v.view_box()->viewRange().y;
         v.view_box()->setYRange(r.lo - r.span() * 0.13, r.hi + r.span() * 0.07, 0.0);
       }},
      {"light theme", [](NativeChartView& v) { v.set_theme("light"); }},
      {"axis font", [larger](NativeChartView& v) {
         v._bottom_axis->setTickFont(larger);
         v._right_axis->setTickFont(larger);
       }},
      {"resize", [](NativeChartView& v) { v.resize(840, 530); }},
      {"grid, text and candle colours",
       [](NativeChartView& v) {
         v.apply_chart_panel_settings(Json{{"gridColor", "#3366ff"},
                                           {"gridLineWidth", 2},
                                           {"priceTimeTextColor", "#ffcc00"},
                                           {"upColor", "#00aa88"}});
       }},
      {"hollow", [](NativeChartView& v) { v.apply_chart_panel_settings(Json{{"chartType", "Hollow"}}); }},
      {"dark theme", [](NativeChartView& v) { v.set_theme("dark"); }},
  };
  stage(*view_);
  // A steady frame first, so every kept picture is in use before the changes.
  for (int i = 0; i < 3; ++i) grab_plot();
  const quint64 before = copies();
  std::vector<Change> done;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change(*view_);
    done.push_back(s.change);
    const QImage want = fresh_plot(view_->size(), done);
    EXPECT_EQ(view_->view_box()->viewRange().y.lo, fresh_y_.lo);
    EXPECT_EQ(view_->view_box()->viewRange().y.hi, fresh_y_.hi);
    // The first frame after the change, then the frames that keep and reuse.
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      EXPECT_EQ(max_channel_diff(grab_plot(), want), 0);
    }
  }
  // The frames above were not all painted directly.
  EXPECT_GT(copies(), before);
}

TEST_F(SteadyFrameTest, APanRecordsOnlyTheBarsThatEnteredTheWindow) {
  stage(*view_);
  settle();
  struct Case {
    const char* name;
    std::function<void()> move;
    int want_recorded;  // bars recorded afresh; -1: those that entered the window
  };
  auto shift = [this](double bars) {
    return [this, bars] {
      const auto r = view_->view_box()->viewRange().x;
      set_range(*view_, r.lo + bars, r.hi + bars);
    };
  };
  const Case cases[] = {
      {"one bar left", shift(-1), 1},
      {"one bar right, the newest bars stay", shift(1), 0},
      {"seven bars left", shift(-7), 7},
      {"five bars right", shift(5), -1},
      {"a fraction of a bar", shift(-0.4), -1},
      {"zoom out", [this] { set_range(*view_, 450.3, 800.7); }, -1},
      {"to bars that share nothing", [this] { set_range(*view_, 0, 40); }, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [old_start, old_end] = *view_->_render_window;
    c.move();
    const auto [start, end] = *view_->_render_window;
    const int whole = end - start;
    const int entered = std::max(0, old_start - start) + std::max(0, end - old_end);
    const int want = c.want_recorded == -2 ? whole : c.want_recorded == -1 ? entered : c.want_recorded;
    EXPECT_EQ(view_->_candle_item->last_recorded_bars(), want);
    // The kept and the new bars make the very lists a whole recording makes.
    CandleItem fresh;
    const auto& groups = view_->_candle_item->picture().groups;
    ASSERT_EQ(groups.size(), 2u);
    fresh.set_data(view_->_current_candles.span().subspan(start, whole), view_->_candle_width_seconds,
                   groups[0].color, groups[1].color, start, view_->_plot_bar_step,
                   std::max(view_->_price_min_move * 0.1, 1e-12), view_->_chart_type);
    for (std::size_t g = 0; g < 2; ++g) {
      EXPECT_EQ(groups[g].lines, fresh.picture().groups[g].lines);
      EXPECT_EQ(groups[g].filled, fresh.picture().groups[g].filled);
      EXPECT_EQ(groups[g].outlined, fresh.picture().groups[g].outlined);
    }
    const QRectF bounds = view_->_candle_item->boundingRect();
    for (const auto& g : groups) {
      for (const QLineF& l : g.lines) EXPECT_TRUE(bounds.contains(l.p1()) && bounds.contains(l.p2()));
    }
  }
  set_range(*view_, kBars - 500.5, kBars + 19.5);
  // A live tick after the pans still records its bar alone.
  Candle t = view_->_all_candles.constLast();
  t.close = t.open + 0.0002;
  t.high = std::max(t.high, t.close);
  view_->update_candles_live_tail(Json::array({bar(t.time, t.open, t.high, t.low, t.close)}));
  EXPECT_EQ(view_->_candle_item->last_recorded_bars(), 1);
}

}  // namespace
}  // namespace orvanta::test
