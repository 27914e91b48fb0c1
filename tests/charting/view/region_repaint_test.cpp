// A repaint of a small part of the plot (what a translucent badge over the
// chart asks for each time its text changes) puts that part back from the
// plot's kept picture when nothing under it changed. After every kind of
// change, whole frames and parts show what a view built afresh shows.

#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/plot_layer_effect.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/native/chart_factory.h"
#include "charting/view/native_view_box.h"
#include "core/json_text.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

constexpr qint64 T = 1700000000;
constexpr int kBars = 400;

using Change = std::function<void(NativeChartView&)>;

struct Step {
  const char* name;
  Change change;
};

qint64 bar_time(double bar) { return T + static_cast<qint64>(60 * bar); }

Json two_point(const char* id, const char* type, double b1, double p1, double b2, double p2, Json style) {
  return Json{{"id", id}, {"type", type}, {"t1", bar_time(b1)}, {"p1", p1},
              {"t2", bar_time(b2)}, {"p2", p2}, {"style", std::move(style)}};
}

ChartDrawingTools& tools(NativeChartView& v) { return *dynamic_cast<ChartDrawingTools*>(v.drawing_layer()); }

Json drawings_of(NativeChartView& v) { return json_parse(tools(v).export_drawings_state()).value_or(Json::object()); }

// Bars 150..400 in view, the price range fitted, and (with `drawings`)
// drawings dear enough to paint that the plot keeps their picture.
void stage(NativeChartView& v, bool drawings = true) {
  v.set_context("EURUSD", "M1");
  v.set_price_precision(5, 0.00001);
  v.set_candles(make_bars(kBars, T));
  v.view_box()->setXRange(150 - 0.5, kBars - 0.5 + 10, 0.0);
  v._maybe_autofit_visible_y(true);
  if (!drawings) return;
  const auto y = v.view_box()->viewRange().y;
  auto p = [&y](double f) { return y.lo + f * y.span(); };
  Json shapes = Json::array(
      {two_point("box", "box", 200, p(0.3), 260, p(0.8), Json{{"lineWidth", 2}, {"fillOpacity", 0.3}, {"text", "a box"}}),
       two_point("circle", "circle", 280, p(0.2), 330, p(0.6), Json{{"lineWidth", 3}, {"fillOpacity", 0.4}}),
       two_point("trend", "trend", 170, p(0.1), 390, p(0.9), Json{{"lineWidth", 2}, {"text", "a trend"}}),
       two_point("fib", "fib", 300, p(0.55), 360, p(0.95), Json::object()),
       Json{{"id", "note"}, {"type", "text"}, {"t", bar_time(240)}, {"p", p(0.9)}, {"text", "a note"}}});
  tools(v).set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
}

class RegionRepaintTest : public ChartTest {
 protected:
  void TearDown() override {
    canvas::PlotLayerEffect::setKeepingEnabled(true);
    ChartTest::TearDown();
  }

  canvas::PlotLayerEffect& layer() const { return *view_->view_box()->layerEffect(); }

  // The viewport rendered into `image` (all of it, or the part where it
  // lies in the viewport), as the window's backing store gets it.
  static void render(NativeChartView& v, QImage& image, const QRegion& part = QRegion()) {
    v.plot_widget()->viewport()->render(&image, part.boundingRect().topLeft(), part);
  }
  static QImage whole(NativeChartView& v) {
    settle();
    QImage image(v.plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    render(v, image);
    return image;
  }

  // The plot painted directly, nothing put back from a kept picture.
  QImage direct() {
    canvas::PlotLayerEffect::setKeepingEnabled(false);
    QImage image = whole(*view_);
    canvas::PlotLayerEffect::setKeepingEnabled(true);
    return image;
  }

  // The plot of a view built afresh, staged and changed the same way.
  QImage fresh(const std::vector<Change>& changes, bool drawings) {
    auto v = create_chart_view();
    v->resize(view_->size());
    v->show();
    settle();
    stage(*v, drawings);
    settle();
    for (const Change& c : changes) {
      c(*v);
      settle();
    }
    v->resize(view_->size());
    settle();
    return whole(*v);
  }

  // Badge-sized parts: inside the plot, over the drawings, across the price
  // axis and across the bottom edge of the plot.
  std::vector<QRect> parts() const {
    const QSize s = view_->plot_widget()->viewport()->size();
    const QRect plot = view_->plot_widget()->mapFromScene(view_->_plot_data_scene_rect()).boundingRect();
    return {QRect(s.width() / 2, 30, 40, 24), QRect(plot.center(), QSize(64, 30)),
            QRect(plot.right() - 20, plot.top() + 60, 60, 24), QRect(plot.left() + 80, plot.bottom() - 10, 50, 24)};
  }

  // Each part painted over a smeared copy of the frame comes out as in `want`.
  void expect_parts_like(const QImage& want, const char* when) {
    for (const QRect& part : parts()) {
      SCOPED_TRACE(testing::Message() << when << " part " << part.x() << "," << part.y());
      QImage image = want.copy();
      image.fill(QColor(255, 0, 255));
      render(*view_, image, QRegion(part));
      EXPECT_EQ(max_channel_diff(image.copy(part), want.copy(part)), 0);
    }
  }
};

TEST_F(RegionRepaintTest, PartsOfAnUnchangedPlotComeFromTheKeptPicture) {
  stage(*view_);
  const QImage first = whole(*view_);
  // A timer of the view firing between two frames (a slow machine) makes the
  // next frame no steady one: wait for frames in a row to be alike.
  for (int i = 0; i < 10 && !layer().lastPaintReused(); ++i) whole(*view_);
  ASSERT_TRUE(layer().lastPaintReused()) << "the drawings are worth a kept picture";
  // The parts below follow this frame with no event between: it must itself
  // be a steady one.
  QImage steady = whole(*view_);
  for (int i = 0; i < 10 && !layer().lastPaintReused(); ++i) steady = whole(*view_);
  ASSERT_TRUE(layer().lastPaintReused());
  EXPECT_EQ(max_channel_diff(steady, first), 0);
  for (const QRect& part : parts()) {
    SCOPED_TRACE(testing::Message() << part.x() << "," << part.y());
    QImage image = steady.copy();
    image.fill(Qt::black);
    render(*view_, image, QRegion(part));
    EXPECT_TRUE(layer().lastPaintReused());
    EXPECT_EQ(max_channel_diff(image.copy(part), steady.copy(part)), 0);
  }
  // The same with the picture kept off: what the kept parts must equal.
  canvas::PlotLayerEffect::setKeepingEnabled(false);
  expect_parts_like(steady, "painted directly");
  canvas::PlotLayerEffect::setKeepingEnabled(true);
  // A part whose pixels underneath differ from the kept ones (something
  // under the drawings changed) is painted directly.
  view_->plot_widget()->setBackground(QColor(30, 60, 40));
  QImage image = steady.copy();
  render(*view_, image, QRegion(parts()[1]));
  EXPECT_FALSE(layer().lastPaintReused());
}

// The changes a chart goes through; with `drawings`, the drawing edits too.
std::vector<Step> changes(bool drawings) {
  auto shift = [](double bars) {
    return [bars](NativeChartView& v) {
      const auto r = v.view_box()->viewRange().x;
      v.view_box()->setXRange(r.lo + bars, r.hi + bars, 0.0);
    };
  };
  auto edit = [](const char* id, const char* key, Json value) {
    return [id, key, value](NativeChartView& v) {
      Json* shape = tools(v)._shape_by_id(QString::fromLatin1(id));
      ASSERT_NE(shape, nullptr);
      (*shape)[key] = value;
      tools(v)._render_drawings();
    };
  };
  std::vector<Step> steps = {
      {"pan one bar", shift(-1)},
      {"fractional pan", shift(0.37)},
      {"zoom in", [](NativeChartView& v) { v.view_box()->setXRange(220.3, 380.6, 0.0); }},
      {"price range", [](NativeChartView& v) {
         const auto r = v.view_box()->viewRange().y;
         v.view_box()->setYRange(r.lo - r.span() * 0.11, r.hi + r.span() * 0.05, 0.0);
       }},
      {"light theme", [](NativeChartView& v) { v.set_theme("light"); }},
      {"resize", [](NativeChartView& v) { v.resize(820, 500); }},
      {"live tick", [](NativeChartView& v) {
         Candle t = v._all_candles.constLast();
         t.close = t.open + 0.0003;
         t.high = std::max(t.high, t.close);
         v.update_candles_live_tail(Json::array({bar(t.time, t.open, t.high, t.low, t.close)}));
       }},
      {"countdown under the last price", [](NativeChartView& v) { v.set_last_price_countdown_text("00:42"); }},
      {"the countdown ticks", [](NativeChartView& v) { v.set_last_price_countdown_text("00:41"); }},
      {"dark theme", [](NativeChartView& v) { v.set_theme("dark"); }},
  };
  if (!drawings) return steps;
  const Step edits[] = {
      {"drawing added", [](NativeChartView& v) {
         Json state = drawings_of(v);
         const auto y = v.view_box()->viewRange().y;
         state["shapes"].push_back(two_point("box2", "box", 250, y.lo + 0.2 * y.span(), 300, y.lo + 0.45 * y.span(),
                                             Json{{"lineWidth", 1}, {"fillOpacity", 0.5}}));
         tools(v).set_drawings_state(state);
       }},
      {"drawing edited", edit("circle", "p2", Json(1.1))},
      {"drawing removed", [](NativeChartView& v) {
         Json state = drawings_of(v);
         Json kept = Json::array();
         for (const Json& s : state["shapes"]) {
           if (s.value("id", "") != "trend") kept.push_back(s);
         }
         state["shapes"] = kept;
         tools(v).set_drawings_state(state);
       }},
  };
  steps.insert(steps.end(), std::begin(edits), std::end(edits));
  return steps;
}

// In a window, with the plot away from the window's corner: a widget over
// the plot that goes away leaves a part of the plot to repaint, which comes
// back from the kept picture as a direct repaint shows it.
TEST_F(RegionRepaintTest, OnScreenAPartUncoveredComesBackFromTheKeptPicture) {
  auto host = std::make_unique<QWidget>();
  host->resize(view_->size() + QSize(60, 40));
  view_->setParent(host.get());
  view_->move(37, 23);
  host->show();
  settle();
  stage(*view_);
  settle();
  // The drawings' geometry is synced once more 80 ms after they are made,
  // which changes the data items: a picture kept before then is dropped, and
  // partial repaints never make one again.
  QTest::qWait(200);
  QWidget* port = view_->plot_widget()->viewport();
  for (int i = 0; i < 10 && !layer().lastPaintReused(); ++i) {
    settle();
    port->repaint();
  }
  ASSERT_TRUE(layer().lastPaintReused());
  canvas::PlotLayerEffect::setKeepingEnabled(false);
  port->repaint();
  canvas::PlotLayerEffect::setKeepingEnabled(true);
  const QImage want = shown_on_screen(*port);
  port->repaint();
  ASSERT_TRUE(layer().lastPaintReused());
  const QRect plot = view_->plot_widget()->mapFromScene(view_->_plot_data_scene_rect()).boundingRect();
  int reused = 0;
  for (const QRect& part : parts()) {
    SCOPED_TRACE(testing::Message() << part.x() << "," << part.y());
    QWidget cover(host.get());
    cover.setAutoFillBackground(true);
    QPalette red = cover.palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    cover.setPalette(red);
    cover.setGeometry(QRect(port->mapTo(host.get(), part.topLeft()), part.size()));
    cover.show();
    cover.raise();
    settle();
    EXPECT_GT(max_channel_diff(shown_on_screen(*port).copy(part), want.copy(part)), 0) << "the cover shows";
    cover.hide();
    settle();
    // Parts clear of the drawings and the candles may not reach the layer,
    // and the chart's own timers may change an item in between.
    if (plot.contains(part) && layer().lastPaintReused()) ++reused;
    EXPECT_EQ(max_channel_diff(shown_on_screen(*port), want), 0);
  }
  EXPECT_GT(reused, 0);
  view_->setParent(nullptr);
}

TEST_F(RegionRepaintTest, AfterEveryChangeOfABareChartFramesAndPartsShowWhatAFreshViewShows) {
  stage(*view_, false);
  for (int i = 0; i < 4; ++i) whole(*view_);
  std::vector<Change> done;
  for (const Step& s : changes(false)) {
    SCOPED_TRACE(s.name);
    s.change(*view_);
    done.push_back(s.change);
    const QImage want = fresh(done, false);
    // Parts first, before any whole frame has been painted since the change.
    expect_parts_like(want, "right after the change");
    // Whole frames: the first after the change, then those that keep and reuse.
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      EXPECT_EQ(max_channel_diff(whole(*view_), want), 0);
    }
    expect_parts_like(want, "steady");
  }
}

TEST_F(RegionRepaintTest, AfterEveryChangeUnderDrawingsFramesAndPartsAreTheBytesOfADirectPaint) {
  stage(*view_);
  for (int i = 0; i < 4; ++i) whole(*view_);
  for (int i = 0; i < 10 && !layer().lastPaintReused(); ++i) whole(*view_);
  ASSERT_TRUE(layer().lastPaintReused());
  int reused_parts = 0;
  for (const Step& s : changes(true)) {
    SCOPED_TRACE(s.name);
    s.change(*view_);
    settle();
    const QImage want = direct();
    expect_parts_like(want, "right after the change");
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      EXPECT_EQ(max_channel_diff(whole(*view_), want), 0);
    }
    expect_parts_like(want, "steady");
    reused_parts += layer().lastPaintReused() ? 1 : 0;
  }
  // The parts of the steady frames came from the kept picture.
  EXPECT_GT(reused_parts, 0);
}

}  // namespace
}  // namespace orvanta::test
