// A translucent badge over the chart repaints the chart under it on every
// new text; the viewport puts back the pixels it painted there last while no
// paint since touched them. Whatever changed in between, the window's
// pixels are those of a direct repaint of the whole window.

#include <functional>

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/native_view_box.h"
#include "charting/view/viewport_keeper.h"
#include "core/json_text.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

constexpr qint64 T = 1700000000;

class ViewportKeeperTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
    view_->set_candles(make_bars(400, T));
    view_->reset_view_to_chart_end(200, 20);
    settle();
  }
  void TearDown() override {
    ViewportKeeper::setEnabled(true);
    ChartTest::TearDown();
  }

  QWidget* viewport() const { return view_->plot_widget()->viewport(); }

  // The window's backing store, where the keeper puts its pixels back.
  QImage stored() const {
    QBackingStore* store = view_->window()->backingStore();
    auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
    return image ? image->copy() : QImage();
  }

  // The window repainted whole with every paint direct.
  QImage direct_window() {
    ViewportKeeper::setEnabled(false);
    view_->window()->repaint();
    QImage image = stored();
    ViewportKeeper::setEnabled(true);
    return image;
  }

  // A styled translucent label over the chart, as the countdown is.
  QLabel* badge_at(const QPoint& viewport_pos) {
    auto* badge = new QLabel(view_.get());
    badge->setStyleSheet(QStringLiteral("background: rgba(20, 30, 40, 120); color: white; padding: 1px;"));
    badge->setText(QStringLiteral("00:59"));
    badge->adjustSize();
    badge->move(viewport()->mapTo(view_.get(), viewport_pos));
    badge->show();
    badge->raise();
    settle();
    return badge;
  }

  // Bar and price to viewport pixels.
  QPoint viewport_px(double bar, double price) const {
    return view_->plot_widget()->mapFromScene(QPointF(scene_px(bar, price)));
  }

  Candle newest() const { return view_->_all_candles.constLast(); }
  void tick(double close) {
    const Candle c = newest();
    view_->update_candles_live_tail(Json::array(
        {bar(c.time, c.open, std::max({c.high, close, c.open}), std::min({c.low, close, c.open}), close)}));
  }

  ViewportKeeper& keeper() const { return view_->_viewport_keeper; }

  // Magenta over the window's pixels of a viewport region, which only a
  // repaint of all of it takes away.
  void scribble(const QRegion& viewport_region) {
    auto* image = dynamic_cast<QImage*>(view_->window()->backingStore()->paintDevice());
    ASSERT_NE(image, nullptr);
    QPainter p(image);
    const QPoint at = viewport()->mapTo(view_->window(), QPoint());
    for (const QRect& r : viewport_region) p.fillRect(r.translated(at), Qt::magenta);
  }
};

TEST_F(ViewportKeeperTest, BadgeRefreshesShowTheWindowOfADirectRepaint) {
  const int n = static_cast<int>(view_->_all_candles.size());
  // Where a bar's close lies in the viewport.
  const auto close_px = [this](int i) {
    const Candle& c = view_->_all_candles.at(i);
    const auto p = view_->_scene_pos_for_plot_point(view_->_plot_x_for_time(static_cast<double>(c.time), false), c.close);
    return view_->plot_widget()->mapFromScene(p.value_or(QPointF()));
  };
  struct Place {
    const char* name;
    QPoint at;
  };
  const Place places[] = {
      {"over the newest bar", close_px(n - 1) - QPoint(12, 8)},
      {"over an older bar", close_px(n - 60) - QPoint(12, 8)},
      {"across the price axis", QPoint(viewport()->width() - 70, close_px(n - 1).y() - 6)},
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  QPoint place_at;
  const Step steps[] = {
      {"nothing", [] {}},
      {"tick within the bar", [&] { tick(newest().open + 0.00001); }},
      {"tick moving the price line", [&] { tick(newest().close + 0.0004); }},
      {"new bar", [&] {
         const Candle c = newest();
         view_->update_candles_live_tail(Json::array({bar(c.time + 60, c.close, c.close + 0.0002, c.close - 0.0001,
                                                           c.close + 0.0001)}));
       }},
      {"crosshair", [&] { view_->_on_mouse_moved(view_->plot_widget()->mapToScene(place_at + QPoint(12, 8))); }},
      {"pan one bar", [&] {
         const auto r = view_->view_box()->viewRange().x;
         view_->view_box()->setXRange(r.lo - 1, r.hi - 1, 0.0);
       }},
      {"pan 25 bars", [&] {
         const auto r = view_->view_box()->viewRange().x;
         view_->view_box()->setXRange(r.lo - 25, r.hi - 25, 0.0);
       }},
      {"colours", [&] { view_->set_theme(QStringLiteral("light")); }},
      {"resize", [&] { view_->resize(view_->width() - 13, view_->height() - 7); }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    place_at = place.at;
    QLabel* badge = badge_at(place.at);
    int n_text = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      // A refresh paints the part and keeps it; the change comes between
      // it and the next refresh, which puts the part back or paints it.
      badge->setText(QStringLiteral("00:%1").arg(50 - n_text++, 2, 10, QLatin1Char('0')));
      settle();
      const quint64 before = keeper().putBacks();
      step.change();
      settle();
      badge->setText(QStringLiteral("00:%1").arg(50 - n_text++, 2, 10, QLatin1Char('0')));
      settle();
      if (std::string(step.name) == "nothing") EXPECT_GT(keeper().putBacks(), before) << "an unchanged part is put back";
      const QImage shown = stored();
      ASSERT_FALSE(shown.isNull());
      EXPECT_EQ(max_channel_diff(shown, direct_window()), 0);
    }
    delete badge;
    settle();
  }
}

// A smaller part inside a kept one (a refresh whose first changed digit lies
// further right) is put back from it; a paint that only touches the kept
// part's edge drops it.
TEST_F(ViewportKeeperTest, PartsInsideAKeptPartAndPaintsTouchingIt) {
  const QPoint at = viewport_px(300, (view_->view_box()->viewRange().y.lo + view_->view_box()->viewRange().y.hi) / 2);
  const QRect kept(at, QSize(40, 18));
  viewport()->repaint(kept);
  const quint64 start = keeper().putBacks();
  struct Case {
    const char* name;
    QRect touched;  // repainted between the keep and the part (empty: none)
    QRect part;
    bool put_back;
  };
  const Case cases[] = {
      {"the same part", QRect(), kept, true},
      {"its right end", QRect(), kept.adjusted(12, 0, 0, 0), true},
      {"a part reaching out of it", QRect(), kept.adjusted(-1, 0, 0, 0), false},
      {"after a paint beside it", QRect(kept.topRight() + QPoint(2, 0), QSize(10, 10)), kept, true},
      {"after a paint over its corner", QRect(kept.topRight() - QPoint(2, 2), QSize(10, 10)), kept, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewport()->repaint(kept);  // kept afresh (or put back)
    if (!c.touched.isNull()) viewport()->repaint(c.touched);
    const quint64 before = keeper().putBacks();
    viewport()->repaint(c.part);
    EXPECT_EQ(keeper().putBacks() > before, c.put_back);
    const QImage shown = stored();
    EXPECT_EQ(max_channel_diff(shown, direct_window()), 0);
  }
  EXPECT_GT(keeper().putBacks(), start);
}

// A part kept and then changed by the chart itself, with a repaint that lies
// inside the part: the label's new countdown (a direct update of its own
// rectangle), an item's new colour (an item update through the scene) and a
// tick within the newest bar. None of them may be put back.
TEST_F(ViewportKeeperTest, AChangeRepaintedInsideAKeptPartIsPaintedAnew) {
  view_->set_last_price_countdown_text(QStringLiteral("00:41"));
  settle();
  auto* item = new QGraphicsRectItem(0, 0, 6, 6);
  item->setPen(Qt::NoPen);
  item->setBrush(QColor(10, 200, 90));
  item->setZValue(1000);
  view_->plot_widget()->scene()->addItem(item);
  item->setPos(view_->plot_widget()->mapToScene(QPoint(200, 150)));
  settle();
  struct Case {
    const char* name;
    std::function<QRect()> area;  // the part kept, in viewport pixels
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the price label's countdown",
       [&] {
         const QRectF label = view_->_last_price_overlay->mapRectToScene(view_->_last_price_overlay->label_rect());
         return view_->plot_widget()->mapFromScene(label).boundingRect().adjusted(-4, -4, 4, 4) &
                viewport()->rect();
       },
       [&] { view_->set_last_price_countdown_text(QStringLiteral("00:40")); }},
      {"an item's colour",
       [&] { return view_->plot_widget()->mapFromScene(item->sceneBoundingRect()).boundingRect().adjusted(-6, -6, 6, 6); },
       [&] { item->setBrush(QColor(200, 30, 120)); }},
      {"a tick within the newest bar",
       [&] {
         const QPoint at = viewport_px(view_->_all_candles.size() - 1, newest().close);
         return QRect(at - QPoint(30, 30), QSize(60, 60)) & viewport()->rect();
       },
       [&] { tick(newest().close + 0.00002); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect area = c.area();
    ASSERT_FALSE(area.isEmpty());
    ASSERT_LE(static_cast<qint64>(area.width()) * area.height(), 8192);
    viewport()->repaint(area);  // kept
    const quint64 before = keeper().putBacks();
    c.change();
    settle();
    EXPECT_EQ(keeper().putBacks(), before);
    EXPECT_EQ(max_channel_diff(stored(), direct_window()), 0);
  }
  // With nothing changed the part still comes back.
  const QRect area = QRect(viewport_px(300, newest().close), QSize(40, 18)) & viewport()->rect();
  viewport()->repaint(area);
  const quint64 before = keeper().putBacks();
  viewport()->repaint(area);
  EXPECT_GT(keeper().putBacks(), before);
}

// Rectangles lying apart, repainted as one paint (Qt merges a tick's candle,
// price line and label with a badge's new text), are painted group by group;
// the window shows what one direct paint of the whole region shows.
TEST_F(ViewportKeeperTest, RectanglesApartArePaintedByGroupsAsOneDirectPaint) {
  const QRect plot = viewport()->rect();
  const QPoint last = viewport_px(view_->_all_candles.size() - 1, newest().close);
  const QPoint old_bar = viewport_px(view_->_all_candles.size() - 120, view_->_all_candles.at(view_->_all_candles.size() - 120).close);
  struct Case {
    const char* name;
    QRegion region;
    bool split;
  };
  const QRect strip(0, last.y() - 7, plot.width(), 14);
  const QRect column(last.x() - 20, last.y() - 40, 43, 94);
  const QRect label(plot.width() - 82, last.y() - 8, 82, 15);
  const QRect badge(old_bar - QPoint(70, 20), QSize(143, 43));
  const Case cases[] = {
      {"a tick's candle, line, label and a badge", QRegion(strip) + column + label + badge, true},
      {"two small parts far apart", QRegion(QRect(old_bar, QSize(26, 18))) + QRect(last, QSize(30, 16)), true},
      {"a line across and a part beside it", QRegion(strip) + QRect(old_bar, QSize(40, 20)), true},
      {"two parts side by side", QRegion(QRect(old_bar, QSize(40, 20))) + QRect(old_bar + QPoint(44, 0), QSize(40, 20)),
       false},
      {"one part", QRegion(QRect(old_bar, QSize(40, 20))), false},
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"nothing", [] {}},
      {"tick moving the price line", [&] { tick(newest().close + 0.0004); }},
      {"new bar", [&] {
         const Candle c = newest();
         view_->update_candles_live_tail(Json::array({bar(c.time + 60, c.close, c.close + 0.0002, c.close - 0.0001,
                                                           c.close + 0.0001)}));
       }},
      {"crosshair", [&] { view_->_on_mouse_moved(view_->plot_widget()->mapToScene(last)); }},
      {"colours", [&] { view_->set_theme(QStringLiteral("light")); }},
  };
  // A translucent label across the strip's edge: a group painted past its
  // own rectangles would wipe the label's half outside them.
  QLabel* over = badge_at(QPoint(old_bar.x() + 90, strip.top() - 9));
  const bool ratio_one = viewport()->devicePixelRatioF() == 1.0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    settle();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const QImage reference = direct_window();
      scribble(c.region);
      const quint64 before = keeper().splitPaints();
      viewport()->repaint(c.region);
      EXPECT_EQ(keeper().splitPaints() > before, c.split && ratio_one);
      EXPECT_EQ(max_channel_diff(stored(), reference), 0);
    }
  }
  delete over;
}

// Every rectangle of a region lies in one group; rectangles close together
// share one (a tick's parts: the badge, the line across, the candle, the
// label).
TEST_F(ViewportKeeperTest, GroupsPartitionTheRegion) {
  const struct {
    const char* name;
    QRegion region;
    std::size_t groups;
  } cases[] = {
      {"one rectangle", QRegion(0, 0, 40, 20), 1},
      {"a tick's parts",
       QRegion(280, 9, 143, 43) + QRect(368, 61, 26, 18) + QRect(670, 215, 82, 1) + QRect(578, 216, 43, 13) +
           QRect(670, 216, 82, 13) + QRect(0, 229, 752, 15) + QRect(578, 244, 43, 14) + QRect(670, 244, 82, 14) +
           QRect(578, 258, 43, 90),
       4},
      {"two far apart", QRegion(0, 0, 20, 20) + QRect(600, 300, 20, 20), 2},
      {"a line and pieces of a column it crosses", QRegion(0, 100, 752, 10) + QRect(300, 60, 40, 40) + QRect(300, 110, 40, 40), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QRegion> groups = ViewportKeeper::groups_of(c.region);
    EXPECT_EQ(groups.size(), c.groups);
    QRegion all;
    for (const QRegion& g : groups) {
      EXPECT_FALSE(all.intersects(g));
      all += g;
    }
    EXPECT_EQ(all, c.region);
  }
}

// Off, every paint is direct: the tests' reference cannot hide a stale part.
TEST_F(ViewportKeeperTest, OffPaintsEveryPartDirectly) {
  const QRect part(viewport_px(300, newest().close), QSize(30, 16));
  ViewportKeeper::setEnabled(false);
  const quint64 before = keeper().putBacks();
  for (int i = 0; i < 3; ++i) viewport()->repaint(part);
  EXPECT_EQ(keeper().putBacks(), before);
  EXPECT_FALSE(keeper().lastPutBack());
}

}  // namespace
}  // namespace orvanta::test
