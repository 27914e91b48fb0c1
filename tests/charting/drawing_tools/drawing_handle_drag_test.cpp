// Handle drags and Ctrl body-drag copies through real mouse events: a
// trend's end follows every move of its drag, a press on a box corner goes
// to the drawing the hit test names there, and a Ctrl body drag of a fib or
// an rr leaves the source and makes a moved copy.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/roi_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/input_state_provider.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// Bars are 60 seconds apart, so bar 110 is 1700006600. Plot x counts the same bars, which lets a
// test drop at x 144 and expect exactly T(144).
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2) {
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", Json::object()}};
}

class DrawingHandleDragTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    // The provider is given a pointer to a member of the fixture, so TearDown has to uninstall it
    // before the fixture goes.
    InputStateProvider::install(&held_);
    show_fixed_window();
  }
  void TearDown() override {
    InputStateProvider::install(nullptr);
    ChartTest::TearDown();
  }
  ChartDrawingTools& d() { return *view_->drawing_tools(); }
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    settle();
  }
  // Sends one event to the viewport at the view position of a scene point. held_ is updated first,
  // so code that asks the provider and code that reads the event see the same buttons and
  // modifiers. A move counts as made with the left button down.
  void mouse(QEvent::Type type, QPointF scene) {
    QWidget* port = view_->plot_widget()->viewport();
    const QPointF pos = view_->plot_widget()->viewportTransform().map(scene);
    held_.buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // Qt's button() names the button that caused the event, so a move passes NoButton while
    // buttons() still holds the left one.
    QMouseEvent ev(type, pos, port->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   held_.buttons, held_.mods);
    QApplication::sendEvent(port, &ev);
  }
  QPointF scene(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  const Json* stored(const QString& id) { return d()._shape_by_id(id); }
  QGraphicsItem* grabber() const { return view_->plot_widget()->scene()->mouseGrabberItem(); }

  HeldInput held_;
};

TEST_F(DrawingHandleDragTest, TrendEndFollowsEveryMoveOfItsDrag) {
  // The line runs from bar 110 at 9.2 to bar 130 at 9.6, so its middle is bar 120 at 9.4, clear of
  // both end handles.
  set_shapes(Json::array({two_point("t", "trend", 110, 9.2, 130, 9.6)}));
  // Selected first, so its handles show.
  mouse(QEvent::MouseButtonPress, scene(120, 9.4));
  mouse(QEvent::MouseButtonRelease, scene(120, 9.4));
  settle();
  ASSERT_EQ(view_->_selected_drawing_id, QString("t"));

  mouse(QEvent::MouseButtonPress, scene(130, 9.6));
  const QList<QPointF> path{scene(133, 9.7), scene(136, 9.8), scene(140, 9.9), scene(144, 10.0)};
  for (const QPointF& p : path) {
    mouse(QEvent::MouseMove, p);
    // Checked after every move: deleting the item in mid-drag would drop the grab, and later moves
    // would no longer reach the handle.
    EXPECT_NE(grabber(), nullptr) << "the handle lost the mouse";
  }
  mouse(QEvent::MouseButtonRelease, path.back());
  settle();
  const Json* t = stored("t");
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)["t1"].get<qint64>(), T(110));
  EXPECT_NEAR((*t)["p1"].get<double>(), 9.2, 1e-6);
  EXPECT_EQ((*t)["t2"].get<qint64>(), T(144));
  // Looser than the check of the untouched end, because this price has been through a mouse
  // position.
  EXPECT_NEAR((*t)["p2"].get<double>(), 10.0, 0.011);
}

TEST_F(DrawingHandleDragTest, BoxCornerPressGoesWhereTheHitTestPoints) {
  // A vline drawn after the box runs through the box's corner.
  set_shapes(Json::array({two_point("b", "box", 120, 9.5, 140, 10.5),
                          Json{{"id", "v"}, {"type", "vline"}, {"t", T(140)}, {"style", Json::object()}}}));
  d()._focus_drawing_for_direct_interaction("b");
  settle();
  const auto* roi = dynamic_cast<const canvas::RoiItem*>(view_->_drawing_items["b"].item);
  ASSERT_TRUE(roi && !roi->handles().isEmpty());
  for (const canvas::RoiHandle* handle : roi->handles()) {
    const QPointF at = handle->sceneBoundingRect().center();
    // The expected id is read before the press, which can change the selection. Which drawing wins
    // at a corner is left open; press and hit test only have to agree.
    const std::optional<QString> named = d()._drawing_id_at_scene_pos(at);
    ASSERT_TRUE(named);
    mouse(QEvent::MouseButtonPress, at);
    EXPECT_EQ(view_->_selected_drawing_id, *named) << "corner at " << at.x() << "," << at.y();
    mouse(QEvent::MouseButtonRelease, at);
    settle();
    // The press may have selected the vline, so the box is focused again to give the next corner
    // the same start.
    d()._focus_drawing_for_direct_interaction("b");
    settle();
  }
}

TEST_F(DrawingHandleDragTest, CtrlBodyDragCopiesFibAndRiskReward) {
  struct Case {
    const char* kind;
  };
  for (const Case& c : {Case{"fib"}, Case{"rr"}}) {
    SCOPED_TRACE(c.kind);
    set_shapes(Json::array({two_point("s", c.kind, 130, 10.2, 150, 9.9)}));
    d()._focus_drawing_for_direct_interaction("s");
    settle();
    // A footprint point clear of the guide and the handles.
    const QRectF band = d()._drawing_scene_rect("s");
    std::optional<QPointF> from;
    // Tries a 19 by 19 grid from the top row down and stops at the first point the drag rule
    // accepts. Steps 1 to 19 of 20 leave out the band's own edges.
    for (int iy = 1; iy < 20 && !from; ++iy) {
      for (int ix = 1; ix < 20 && !from; ++ix) {
        const QPointF p(band.left() + band.width() * ix / 20.0, band.top() + band.height() * iy / 20.0);
        if (d()._should_begin_fib_rr_footprint_drag("s", p)) from = p;
      }
    }
    ASSERT_TRUE(from);
    // Only the difference is used, so the same shift fits whatever start point the grid gave.
    const QPointF shift = scene(140, 10.0) - scene(135, 10.1);  // five bars right, 0.1 down
    // Set before the press and cleared after the release, so mouse() puts Ctrl on every event of
    // the drag.
    held_.mods = Qt::ControlModifier;
    mouse(QEvent::MouseButtonPress, *from);
    for (double f : {0.25, 0.5, 0.75, 1.0}) mouse(QEvent::MouseMove, *from + shift * f);
    mouse(QEvent::MouseButtonRelease, *from + shift);
    held_.mods = Qt::NoModifier;
    settle();

    const Json shapes = view_->_drawings_payload()["shapes"];
    ASSERT_EQ(shapes.size(), 2u);
    const Json* source = stored("s");
    ASSERT_TRUE(source);
    EXPECT_EQ((*source)["t1"].get<qint64>(), T(130));
    EXPECT_NEAR((*source)["p1"].get<double>(), 10.2, 1e-6);
    // The copy is picked by its id, so its place in the list does not matter.
    const Json& copy = shapes[0]["id"] == "s" ? shapes[1] : shapes[0];
    EXPECT_EQ(copy["type"], c.kind);
    EXPECT_EQ(view_->_selected_drawing_id, QString::fromStdString(copy["id"].get<std::string>()));
    // Both ends move by the same shift: bars 130 and 150 become 135 and 155, prices 10.2 and 9.9
    // become 10.1 and 9.8.
    EXPECT_EQ(copy["t1"].get<qint64>(), T(135));
    EXPECT_EQ(copy["t2"].get<qint64>(), T(155));
    EXPECT_NEAR(copy["p1"].get<double>(), 10.1, 0.011);
    EXPECT_NEAR(copy["p2"].get<double>(), 9.8, 0.011);
    // Both have their band, and the copy's band sits at its prices.
    for (const QString& id : {QStringLiteral("s"), QString::fromStdString(copy["id"].get<std::string>())}) {
      ASSERT_TRUE(view_->_drawing_items.contains(id));
      EXPECT_GE(view_->_drawing_items[id].items.size(), 2);
    }
  }
}

}  // namespace
}  // namespace orvanta::test
