/*
 * Checks which drawing a scene point resolves to and whether a press there would move one, on a
 * chart showing bars 100 to 200 over prices 9 to 11. Shapes go in as JSON in times and prices and
 * are rendered to scene items; probes are converted from bar and price to a scene point and
 * answered with an id. The order of the shared list is also the stacking order, so adding or
 * moving a shape can change answers for other points. The test of moves, removals and pans is one
 * sequence, each step starting from what the last one left. The label test needs no chart and asks
 * a bare scene.
 */
#include <cmath>
#include <functional>
#include <optional>

#include <QApplication>
#include <QGraphicsScene>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/roi_item.h"
#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// Seconds for a bar index, 60 to a bar: T(125) is 1700007500 and stands at plot x 125.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// Fixes the line width at 1 unless the style names one, so hits near a line do not hang on a
// default width.
Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2, Json style = Json::object()) {
  if (!style.contains("lineWidth")) style["lineWidth"] = 1;
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}
// The style is stored as given, so a line made without one carries no width of its own.
Json hline(const char* id, double p, Json style = Json::object()) {
  return Json{{"id", id}, {"type", "hline"}, {"p", p}, {"style", style}};
}
// Stores each point as a [time, price] pair: {101, 9.2} becomes [1700006060, 9.2].
Json points(const char* id, const char* type, std::initializer_list<std::pair<int, double>> list) {
  Json pts = Json::array();
  for (const auto& [b, p] : list) pts.push_back(Json::array({T(b), p}));
  return Json{{"id", id}, {"type", type}, {"points", pts}, {"style", {{"lineWidth", 2}}}};
}

// Works on its own copy and sets the flag on the shape itself, beside the style and not in it.
Json locked(Json shape) {
  shape["locked"] = true;
  return shape;
}

// Drawings of every kind stacked over one another: later ones lie on top.
Json overlapping_drawings() {
  // Positions in this list matter twice: for stacking, and because a test below removes the box by
  // its index 2. The box and the locked box share bars 120 to 130 between 9.8 and 10.2.
  return Json::array({
      hline("hline", 10.0),
      Json{{"id", "vline"}, {"type", "vline"}, {"t", T(125)}, {"style", {{"lineWidth", 1}}}},
      two_point("box", "box", 110, 9.6, 130, 10.2),
      locked(two_point("locked", "box", 120, 9.8, 140, 10.4)),
      two_point("circle", "circle", 135, 9.4, 155, 10.0),
      two_point("trend", "trend", 112, 9.5, 150, 10.5),
      two_point("arrow", "arrow", 140, 10.6, 170, 10.2),
      two_point("ray", "ray", 160, 9.3, 161, 9.3),
      two_point("fib", "fib", 150, 10.6, 175, 10.1),
      two_point("rr", "rr", 176, 9.7, 186, 9.6),
      locked(two_point("auto", "rr", 176, 10.9, 186, 10.8, Json{{"tag", "auto_rr_snapshot"}})),
      two_point("ruler", "ruler", 180, 10.3, 195, 10.7),
      Json{{"id", "text"}, {"type", "text"}, {"t", T(112)}, {"p", 10.5}, {"text", "note"}},
      points("marker", "marker", {{101, 9.2}, {102, 9.3}, {103, 9.25}, {104, 9.35}}),
      points("pen", "pen", {{196, 9.2}, {197, 9.1}, {198, 9.25}}),
      points("path", "path", {{184, 9.2}, {187, 9.4}, {190, 9.25}}),
      hline("trade", 9.05, Json{{"tag", "trade_sltp"}}),
      two_point("hidden", "trend", 160, 10.9, 172, 10.9),
  });
}

class DrawingHitsTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
  }
  ChartDrawingTools& d() { return *view_->drawing_tools(); }
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
  }
  // Worked out from the view as it is at the call. A point taken before a pan therefore keeps its
  // old place on screen.
  QPointF at(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  QString id_at(QPointF p) { return d()._drawing_id_at_scene_pos(p).value_or("-"); }
  // The overlapping fixture with the box selected (its handles shown) and the
  // "hidden" trend's items hidden.
  void show_fixture() {
    set_shapes(overlapping_drawings());
    // Selected before the render, which then builds the box with its handles. Hiding has to wait
    // until after the render, since that is what makes the items.
    view_->_selected_drawing_id = "box";
    d()._render_drawings();
    const DrawingRenderInfo& hidden = view_->_drawing_items["hidden"];
    for (QGraphicsItem* item : hidden.items) item->setVisible(false);
    settle();
  }
};

// The two answers are separate: a locked drawing, an automatic risk/reward or a tag on an axis is
// found by its id and still gives movable false.
struct Probe {
  const char* name;
  QPointF pos;
  const char* id;  // "-" for none
  bool movable;
};

// Which drawing each point gives, and whether a press there would move one,
// as the hit rules decide them: z order, handles of the selected drawing,
// the 2 px proximity band, locked and auto risk/reward drawings, items
// hidden, the tags on the axes.
TEST_F(DrawingHitsTest, EachProbeFindsItsDrawing) {
  show_fixture();
  // Scene y grows downwards, so adding py goes below a line and subtracting it goes above.
  const QPointF px(1, 0), py(0, 1);
  const QRectF axis = view_->_right_axis_scene_rect();
  ASSERT_FALSE(axis.isEmpty());
  // Points on sloped lines are worked out from their ends. The trend rises 1.0 over 38 bars from
  // 9.5 at bar 112, so at bar 114 it is at 9.5 + 2/38, about 9.553. The arrow falls 0.4 over 30
  // bars from 10.6 at bar 140, so at bar 142 it is at about 10.573. At bar 141 the trend is at
  // about 10.263, which lies inside the arrow's rectangle of 10.2 to 10.6, and the arrow is the
  // later drawing.
  const Probe probes[] = {
      {"hline on its line", at(190, 10.0), "hline", true},
      {"hline 2.0 px below", at(190, 10.0) + 2.0 * py, "hline", true},
      {"hline 2.1 px below, still on its item", at(190, 10.0) + 2.1 * py, "hline", true},
      {"vline time tag below the data area", at(125, 9.0) + 8 * py, "vline", false},
      {"vline over the hline", at(125, 10.0), "vline", true},
      {"selected box body", at(115, 9.9), "box", true},
      {"selected box corner handle", at(110, 9.6), "box", true},
      {"selected box top handle, outside", at(120, 10.2) - 5 * py, "box", true},
      {"locked box under the trend", at(137, 10.3), "locked", false},
      {"locked box clear", at(138, 10.35), "locked", false},
      {"locked box edge", at(140, 10.1), "locked", false},
      {"circle inside", at(145, 9.7), "circle", true},
      {"circle ring 1.5 px", at(155, 9.7) + 1.5 * px, "circle", true},
      {"circle ring 2.5 px", at(155, 9.7) + 2.5 * px, "-", false},
      {"trend on its line", at(114, 9.5 + 2.0 / 38.0), "trend", true},
      {"trend 5 px off", at(114, 9.5 + 2.0 / 38.0) + 5 * py, "-", false},
      {"unselected trend's hidden handle", at(112, 9.5) - 5 * px, "-", false},
      {"trend under the arrow's rectangle", at(141, 9.5 + 29.0 / 38.0), "arrow", true},
      {"arrow over the fib band", at(155, 10.5 - 0.4 * 15 / 30), "fib", true},
      {"arrow clear", at(142, 10.6 - 0.4 * 2 / 30), "arrow", true},
      {"ray right of its anchor", at(175, 9.3), "ray", true},
      {"ray 1.5 px left of its anchor", at(160, 9.3) - 1.5 * px, "ray", true},
      {"ray 3 px left of its anchor", at(160, 9.3) - 3 * px, "-", false},
      {"fib inside its band", at(165, 10.3), "fib", true},
      {"rr inside its band", at(180, 9.65), "rr", true},
      {"auto rr inside its band", at(180, 10.85), "auto", false},
      {"ruler", at(184, 10.3 + 0.4 * 4 / 15), "ruler", true},
      {"text below its anchor", at(112, 10.5) + QPointF(8, 6), "-", false},
      {"text above its anchor", at(112, 10.5) + QPointF(8, -6), "text", true},
      {"text top", at(112, 10.5) + QPointF(8, -20), "text", true},
      {"marker stroke", at(102, 9.3), "marker", true},
      {"pen stroke", at(197, 9.1), "pen", true},
      {"path vertex", at(187, 9.4), "path", true},
      {"trade line", at(150, 9.05), "trade", true},
      {"trend with its items hidden, by proximity", at(166, 10.9), "hidden", true},
      {"empty", at(170, 9.9), "-", false},
      {"hline price tag on the axis", QPointF(axis.center().x(), at(150, 10.0).y()), "hline", false},
      {"price axis off the tags", QPointF(axis.center().x(), at(150, 10.65).y()), "-", false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(id_at(p.pos), QString(p.id));
    EXPECT_EQ(d()._scene_hits_movable_drawing(p.pos), p.movable);
  }
}

// Hits follow what is on screen now: a drawing moved in place, one removed,
// the view panned.
TEST_F(DrawingHitsTest, HitsFollowMovesRemovalsAndPans) {
  show_fixture();
  // A path vertex and an arrow end dragged in place (no re-render).
  auto* path = dynamic_cast<canvas::RoiItem*>(view_->_drawing_items["path"].item);
  auto* arrow = dynamic_cast<canvas::RoiItem*>(view_->_drawing_items["arrow"].item);
  ASSERT_TRUE(path && arrow);
  ASSERT_EQ(id_at(at(187, 9.4)), QString("path"));
  ASSERT_EQ(id_at(at(142, 10.6 - 0.4 * 2 / 30)), QString("arrow"));
  // Both spots are clear of every drawing at first.
  ASSERT_EQ(id_at(at(161, 9.7)), QString("-"));
  ASSERT_EQ(id_at(at(144, 9.25)), QString("-"));
  // Handle positions are in bars and prices here. Every vertex gets the same offset, so the one at
  // 187, 9.4 lands on 161, 9.7, the spot just shown to be empty.
  for (canvas::RoiHandle* h : path->handles()) h->setPos(h->pos() + QPointF(-26, 0.3));
  EXPECT_EQ(id_at(at(187, 9.4)), QString("-"));
  EXPECT_EQ(id_at(at(161, 9.7)), QString("path"));
  // setPos wants the item's own coordinates, hence mapFromParent. The arrow now spans bars 140 to
  // 145 and prices 9.2 to 10.6. Its line is at 9.48 over bar 144, so the probe at 9.25 is answered
  // by the rectangle, not by the line.
  arrow->handles()[1]->setPos(arrow->mapFromParent(QPointF(145, 9.2)));
  EXPECT_EQ(id_at(at(144, 9.25)), QString("arrow"));

  // Removed: the box goes, so its body falls through to what lies below.
  Json shapes = overlapping_drawings();
  // Index 2 is the box; the next check stops the test if the list has been reordered.
  shapes.erase(2);
  ASSERT_EQ(shapes[2]["id"], "locked");
  // Loading the list afresh also puts the path and the arrow back where the fixture has them.
  set_shapes(shapes);
  EXPECT_EQ(id_at(at(115, 9.9)), QString("-"));
  EXPECT_FALSE(d()._scene_hits_movable_drawing(at(115, 9.9)));

  // Panned twelve bars: the circle is found where it now stands, not where it
  // was.
  const QPointF before = at(145, 9.7);
  ASSERT_EQ(id_at(before), QString("circle"));
  set_view(88, 188, 9.0, 11.0);
  settle();
  const QPointF now = at(145, 9.7);
  // The view starts 12 bars earlier, so the old screen point now shows bar 133, left of the
  // circle's edge at bar 135. Without a real shift the last check would prove nothing.
  ASSERT_GT(std::abs(now.x() - before.x()), 50.0);
  EXPECT_EQ(id_at(now), QString("circle"));
  EXPECT_EQ(id_at(before), QString("-"));
}

// A label's rectangle follows its text, font and padding, so the scene finds
// it wherever it now reaches.
TEST(TextItemHitTest, RectangleFollowsTextFontAndPadding) {
  struct Case {
    const char* name;
    std::function<void(canvas::TextItem&)> grow;
  };
  const Case cases[] = {
      {"longer text", [](canvas::TextItem& t) { t.setText("a much longer label"); }},
      {"larger font",
       [](canvas::TextItem& t) {
         QFont f = t.font();
         f.setPixelSize(64);  // several times any default size
         t.setFont(f);
       }},
      {"wider padding", [](canvas::TextItem& t) { t.setPadding(60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QGraphicsScene scene;
    // The scene owns the item once it is added and deletes it at the end of each case.
    auto* text = new canvas::TextItem("ab");
    scene.addItem(text);
    const QRectF first = text->sceneBoundingRect();
    const QPointF beyond(first.right() + 20, first.top() + 1);
    // Asked before the growth as well, so the scene has already looked the item up with its old
    // rectangle. An item that grows without telling the scene could then be missed by the later
    // lookup.
    ASSERT_FALSE(scene.items(beyond).contains(text));
    c.grow(*text);
    EXPECT_GT(text->sceneBoundingRect().right(), beyond.x());
    EXPECT_TRUE(scene.items(beyond).contains(text));
  }
}

}  // namespace
}  // namespace orvanta::test
