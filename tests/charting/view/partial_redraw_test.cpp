// A live tick records only the bars it changed into the candle item, and
// the window then shows what a full repaint of the plot shows.

#include <algorithm>
#include <functional>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/candle_item.h"
#include "charting/view/native_view_box.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

constexpr qint64 T = 1700000000;

class PartialRedrawTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
  }

  const Candle& newest() const { return view_->_all_candles.constLast(); }

  // The candle item's recording, primitive by primitive.
  struct Recording {
    std::vector<QColor> colors;
    std::vector<std::vector<QLineF>> lines;
    std::vector<std::vector<QRectF>> filled;
    std::vector<std::vector<QRectF>> outlined;
    QRectF bounds;
    bool operator==(const Recording&) const = default;
  };
  Recording recording() const {
    Recording r;
    for (const auto& g : view_->_candle_item->picture().groups) {
      r.colors.push_back(g.color);
      r.lines.push_back(g.lines);
      r.filled.push_back(g.filled);
      r.outlined.push_back(g.outlined);
    }
    r.bounds = view_->_candle_item->boundingRect();
    return r;
  }
  // The same window recorded whole, from nothing.
  Recording whole_recording() {
    CandleItem fresh;
    fresh.set_data({}, 0.7, Qt::black, Qt::black);  // a first call of another look
    const auto [start, end] = *view_->_render_window;
    const auto all = view_->_current_candles.span();
    const auto slice = all.subspan(start, std::min<std::size_t>(all.size(), end) - start);
    const CandleItem& live = *view_->_candle_item;
    const auto& groups = live.picture().groups;
    fresh.set_data(slice, view_->_candle_width_seconds, groups.at(0).color, groups.at(1).color, start,
                   view_->_plot_bar_step, std::max(view_->_price_min_move * 0.1, 1e-12), view_->_chart_type);
    Recording r;
    for (const auto& g : fresh.picture().groups) {
      r.colors.push_back(g.color);
      r.lines.push_back(g.lines);
      r.filled.push_back(g.filled);
      r.outlined.push_back(g.outlined);
    }
    // The live item's rectangle only grows (it keeps room for new bars);
    // what it records must lie inside it, or a paint would leave it out.
    const QRectF bounds = live.boundingRect();
    for (const auto& g : live.picture().groups) {
      for (const QLineF& l : g.lines) EXPECT_TRUE(bounds.contains(l.p1()) && bounds.contains(l.p2()));
      for (const QRectF& b : g.filled) EXPECT_TRUE(bounds.contains(b));
      for (const QRectF& b : g.outlined) EXPECT_TRUE(bounds.contains(b));
    }
    r.bounds = bounds;
    return r;
  }
  // What the window shows after the repaint the tick asked for, beside what
  // it shows after a repaint of the whole plot.
  void expect_shown_as_full_repaint() {
    settle();
    QWidget* port = view_->plot_widget()->viewport();
    const QImage shown = shown_on_screen(*port);
    port->repaint();
    EXPECT_EQ(max_channel_diff(shown, shown_on_screen(*port)), 0);
  }
};

Json bar_json(const Candle& c) { return bar(c.time, c.open, c.high, c.low, c.close); }

TEST_F(PartialRedrawTest, LiveTicksRecordOnlyTheChangedBarsAndShowAFullRepaintsPixels) {
  struct Case {
    const char* name;
    QString chart_type;
    // The tail handed over, from the newest bar.
    std::function<Json(const Candle& newest)> tail;
    int want_recorded;  // bars recorded afresh by the tick
  };
  const Case cases[] = {
      {"close moves within the bar", "candlestick",
       [](const Candle& c) {
         Candle t = c;
         t.close = (c.high + c.low) / 2;
         return Json::array({bar_json(t)});
       },
       1},
      {"up bar turns down", "candlestick",
       [](const Candle& c) {
         Candle t = c;
         t.close = c.open - 0.0003;
         t.low = std::min(c.low, t.close);
         return Json::array({bar_json(t)});
       },
       1},
      {"bar goes flat", "candlestick",
       [](const Candle& c) { return Json::array({bar(c.time, c.open, c.open, c.open, c.open)}); }, 1},
      {"new bar opens", "candlestick",
       [](const Candle& c) {
         return Json::array({bar(c.time + 60, c.close, c.close + 0.0001, c.close - 0.0001, c.close + 0.00005)});
       },
       1},
      {"newest replaced and two opened", "candlestick",
       [](const Candle& c) {
         return Json::array({bar(c.time, c.open, c.high, c.low, c.close),
                             bar(c.time + 60, c.close, c.close + 0.0002, c.close - 0.0001, c.close + 0.0001),
                             bar(c.time + 120, c.close, c.close + 0.0001, c.close - 0.0002, c.close - 0.0001)});
       },
       3},
      {"hollow up bar", "hollow",
       [](const Candle& c) {
         Candle t = c;
         t.close = c.open + 0.0002;
         t.high = std::max(c.high, t.close);
         return Json::array({bar_json(t)});
       },
       1},
      {"bar reaches above the price range", "candlestick",
       [](const Candle& c) {
         Candle t = c;
         t.high = c.high + 0.004;
         return Json::array({bar_json(t)});
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->_chart_type = c.chart_type;
    view_->set_candles(make_bars(600, T));
    view_->reset_view_to_chart_end(200, 20);
    settle();
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      view_->update_candles_live_tail(c.tail(newest()));
      EXPECT_EQ(view_->_candle_item->last_recorded_bars(), c.want_recorded);
      EXPECT_EQ(recording(), whole_recording());
      expect_shown_as_full_repaint();
    }
  }
}

// Whatever came before (a pan, a zoom, a look change, a full update), the
// next tick redraws from what is drawn now.
TEST_F(PartialRedrawTest, TicksAfterOtherChangesStillMatchAWholeRecording) {
  const auto tick = [this] {
    Candle t = newest();
    t.close = t.close >= t.open ? t.open - 0.0001 : t.open + 0.0001;
    t.high = std::max(t.high, t.close);
    t.low = std::min(t.low, t.close);
    view_->update_candles_live_tail(Json::array({bar_json(t)}));
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"pan one bar", [&] {
         const auto r = view_->view_box()->viewRange().x;
         view_->view_box()->setXRange(r.lo - 1, r.hi - 1, 0.0);
       }},
      {"zoom out", [&] {
         const auto r = view_->view_box()->viewRange().x;
         view_->view_box()->setXRange(r.lo - 150, r.hi, 0.0);
       }},
      {"colours", [&] { view_->set_theme(QStringLiteral("light")); }},
      {"hollow", [&] {
         view_->_chart_type = QStringLiteral("hollow");
         view_->_refresh_candle_render_window(true);
       }},
      {"single update of an older bar", [&] {
         const Candle& c = view_->_all_candles.at(view_->_all_candles.size() - 3);
         view_->update_candle(bar(c.time, c.open, c.high + 0.0002, c.low, c.close));
       }},
      {"older page", [&] { view_->prepend_candles(make_bars(50, T - 50 * 60), QStringLiteral("r1"), true); }},
  };
  view_->set_candles(make_bars(600, T));
  view_->reset_view_to_chart_end(200, 20);
  settle();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    settle();
    tick();
    EXPECT_EQ(recording(), whole_recording());
    expect_shown_as_full_repaint();
  }
}

// The candles are written straight into an image of 32-bit pixels; into one
// of 24-bit pixels the paint engine draws them. Both must give one picture,
// also where the painted region or the plot's clip cuts the candles.
TEST_F(PartialRedrawTest, CandlesWrittenIntoTheImageMatchThePaintEnginesAndKeepToTheRegion) {
  view_->set_candles(make_bars(3000, T));
  view_->reset_view_to_chart_end(1500, 20);
  // Bars on the plot's left edge, cut by its clip.
  const auto r = view_->view_box()->viewRange().x;
  view_->view_box()->setXRange(r.lo + 0.4, r.hi + 0.4, 0.0);
  settle();
  QWidget* port = view_->plot_widget()->viewport();
  const auto render = [port](QImage::Format format, const QRegion& region) {
    QImage image(port->size(), format);
    image.fill(QColor(255, 0, 255));
    // The region's corner lands on the target offset.
    port->render(&image, region.boundingRect().topLeft(), region);
    return image.convertToFormat(QImage::Format_RGB32);
  };
  const QImage engine = render(QImage::Format_RGB888, QRegion());
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(format);
    const QImage whole = render(format, QRegion());
    // Antialiased text may round one step apart between the formats; a
    // candle written wrong is off by far more.
    EXPECT_LE(max_channel_diff(whole, engine), 1);
    // A column over the newest bars and a band across the plot.
    const QRect column(port->width() * 3 / 5, 40, 37, port->height() / 2);
    const QRect band(0, port->height() / 3, port->width(), 21);
    for (const QRect& part : {column, band}) {
      const QImage partial = render(format, QRegion(part));
      EXPECT_EQ(max_channel_diff(partial.copy(part), whole.copy(part)), 0);
      int outside = 0;
      for (int y = 0; y < partial.height(); ++y) {
        for (int x = 0; x < partial.width(); ++x) {
          if (!part.contains(x, y) && partial.pixel(x, y) != qRgb(255, 0, 255)) ++outside;
        }
      }
      EXPECT_EQ(outside, 0) << "pixels painted outside the region";
    }
  }
}

}  // namespace
}  // namespace orvanta::test
