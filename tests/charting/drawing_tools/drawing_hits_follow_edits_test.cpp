#include <functional>
#include <optional>
#include <vector>

#include <QApplication>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/roi_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "support/qt_printers.h"

// The proximity pass keeps what it reads from the stored drawings between
// calls. These cases warm it, change a drawing or the view through the paths
// the application uses, and probe again: the answer must follow at once.

namespace orvanta::test {
namespace {

qint64 T(int bar) { return 1700000000 + 60LL * bar; }

Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2, Json style = Json::object()) {
  if (!style.contains("lineWidth")) style["lineWidth"] = 1;
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}

Json drawings() {
  return Json::array({
      two_point("fib", "fib", 120, 9.6, 140, 10.0),
      two_point("trend", "trend", 150, 9.3, 170, 9.3),
      two_point("box", "box", 172, 10.2, 185, 10.5),
      Json{{"id", "hline"}, {"type", "hline"}, {"p", 10.8}, {"style", {{"lineWidth", 1}}}},
  });
}

class DrawingHitsFollowEditsTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", drawings()}});
    settle();
  }
  ChartDrawingTools& d() { return *view_->drawing_tools(); }
  QPointF at(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  QString near(QPointF p) { return d()._drawing_id_by_proximity(p).value_or("-"); }
  void select(const char* id) { view_->_selected_drawing_id = QString(id); }
  const Json& last_shape() const { return view_->_drawings_payload()["shapes"].back(); }
};

struct Spot {
  double x;
  double price;
  const char* id;  // "-" for none
};

// Each edit changes the stored drawings; the spots give what is found
// before it and after it.
TEST_F(DrawingHitsFollowEditsTest, EditsOfTheStoredDrawingsShowAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::vector<std::pair<Spot, const char*>> spots;  // spot (with the id before), id after
  };
  const Case cases[] = {
      {"trend moved by its points",
       [&] {
         select("trend");
         ASSERT_TRUE(d()._apply_selected_shape_updates(
             {.shape_patch = Json{{"p1", 9.9}, {"p2", 9.9}}, .op = QStringLiteral("move")}));
       },
       {{{160, 9.3, "trend"}, "-"}, {{160, 9.9, "-"}, "trend"}}},
      {"fib levels widened",
       [&] {
         select("fib");
         ASSERT_TRUE(d()._apply_selected_shape_updates(
             {.style_patch = Json{{"fibLevels", Json::array({0.0, 1.0, 1.5})}}}));
       },
       {{{130, 9.42, "-"}, "fib"}}},
      {"box deleted", [&] { select("box"); d()._delete_selected_shape(); }, {{{178, 10.35, "box"}, "-"}}},
      {"box deleted then undone",
       [&] {
         select("box");
         d()._delete_selected_shape();
         ASSERT_EQ(near(at(178, 10.35)), QString("-"));
         ASSERT_TRUE(d()._undo_drawings_history());
       },
       {{{178, 10.35, "box"}, "box"}, {{160, 9.3, "trend"}, "trend"}}},
      {"hline moved by history",
       [&] {
         select("hline");
         ASSERT_TRUE(d()._apply_selected_shape_updates({.shape_patch = Json{{"p", 9.1}}, .op = QStringLiteral("move")}));
       },
       {{{110, 10.8, "hline"}, "-"}, {{110, 9.1, "-"}, "hline"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", drawings()}});
    settle();
    for (const auto& [spot, after] : c.spots) {
      ASSERT_EQ(near(at(spot.x, spot.price)), QString(spot.id)) << spot.x << " " << spot.price;
    }
    c.edit();
    settle();
    for (const auto& [spot, after] : c.spots) {
      EXPECT_EQ(near(at(spot.x, spot.price)), QString(after)) << spot.x << " " << spot.price;
    }
  }
}

// A trend dragged by its handles: the live drag writes the stored points in
// place, and the next probe finds the line where it now is.
TEST_F(DrawingHitsFollowEditsTest, ADragWrittenInPlaceShowsAtOnce) {
  ASSERT_EQ(near(at(160, 9.3)), QString("trend"));
  auto* roi = dynamic_cast<canvas::RoiItem*>(view_->_drawing_items["trend"].item);
  ASSERT_TRUE(roi);
  for (canvas::RoiHandle* h : roi->handles()) h->setPos(h->pos() + QPointF(0, 0.6));
  d()._sync_shape_from_item("trend");
  EXPECT_EQ(near(at(160, 9.3)), QString("-"));
  EXPECT_EQ(near(at(160, 9.9)), QString("trend"));
}

// A fib is matched on its band only while it has items: clearing and
// rendering them again, with the stored drawings as they were, shows at once.
TEST_F(DrawingHitsFollowEditsTest, ItemsClearedAndRenderedAgainShowAtOnce) {
  const QPointF in_band = at(122, 9.98);  // inside the band, clear of its line
  ASSERT_EQ(near(in_band), QString("fib"));
  d()._clear_rendered_drawings();
  EXPECT_EQ(near(in_band), QString("-"));
  d()._render_drawings();
  settle();
  EXPECT_EQ(near(in_band), QString("fib"));
}

// Whether a press moves a drawing follows its lock and the undo of it.
TEST_F(DrawingHitsFollowEditsTest, ALockShowsAtOnce) {
  const QPointF spot = at(178, 10.35);
  ASSERT_TRUE(d()._scene_hits_movable_drawing(spot));
  select("box");
  d()._toggle_selected_shape_lock();
  EXPECT_FALSE(d()._scene_hits_movable_drawing(spot));
  EXPECT_EQ(near(spot), QString("box"));
  ASSERT_TRUE(d()._undo_drawings_history());
  EXPECT_TRUE(d()._scene_hits_movable_drawing(spot));
}

// A pasted copy is found where it was placed.
TEST_F(DrawingHitsFollowEditsTest, APastedCopyIsFoundAtOnce) {
  select("box");
  ASSERT_TRUE(d()._copy_selected_shape_to_clipboard());
  d()._delete_selected_shape();
  ASSERT_EQ(near(at(178, 10.35)), QString("-"));
  ASSERT_TRUE(d()._paste_shape_from_clipboard());
  const Json& copy = last_shape();
  const QString id = QString::fromStdString(copy["id"].get<std::string>());
  ASSERT_NE(id, QString("box"));
  EXPECT_EQ(near(at(178, 10.35)), id);
}

// The view moves under the drawings: pan, zoom, a resize of the window, and
// older bars coming in, which moves every time's plot x while the view is
// set back to the same range.
TEST_F(DrawingHitsFollowEditsTest, ChangesOfTheViewShowAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> change;
    double shift_bars;  // plot x of the drawings after the change, less before
  };
  const Case cases[] = {
      {"pan", [&] { set_view(88, 188, 9.0, 11.0); }, 0},
      {"zoom", [&] { set_view(140, 190, 9.2, 10.6); }, 0},
      {"resize",
       [&] {
         view_->resize(view_->width() - 300, view_->height() - 150);
         settle();
         set_view(100, 200, 9.0, 11.0);
       },
       0},
      {"older bars",
       [&] {
         view_->prepend_candles(make_bars(20, 1700000000 - 20 * 60, 60, 10.0), QString(), true);
         settle();
         set_view(100, 200, 9.0, 11.0);
       },
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF trend_before = at(160, 9.3);
    const QPointF box_before = at(178, 10.35);
    ASSERT_EQ(near(trend_before), QString("trend"));
    ASSERT_EQ(near(box_before), QString("box"));
    c.change();
    settle();
    const QPointF trend_now = at(160 + c.shift_bars, 9.3);
    const QPointF box_now = at(178 + c.shift_bars, 10.35);
    ASSERT_GT((trend_now - trend_before).manhattanLength(), 10.0);
    EXPECT_EQ(near(trend_now), QString("trend"));
    EXPECT_EQ(near(box_now), QString("box"));
    EXPECT_EQ(near(trend_before), QString("-"));
  }
}

}  // namespace
}  // namespace orvanta::test
