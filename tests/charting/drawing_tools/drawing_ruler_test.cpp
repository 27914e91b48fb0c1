// The measuring ruler preview: crosshair-mode presses through real mouse
// events, the Magic source's colour and snapping, and that nothing of the
// ruler reaches the drawings, their history or an emit.

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/level_band_overlay_item.h"
#include "charting/view/native_chart_bridge.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// Bars are one minute apart, so bar 150 gives 1700000000 + 9000 = 1700009000. The tests compare
// shape times with this exact value; the LL factor keeps the product in 64 bits.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// Each test starts with one trend from bar 120 at 9.5 to bar 180 at 10.5. Its middle is bar 150 at
// 10.0, which the crosshair test presses, so moving these ends moves that press off the line.
class DrawingRulerTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
    d().set_drawings_state(Json{{"v", 2},
                                {"engine", "native"},
                                {"shapes",
                                 {Json{{"id", "t"},
                                       {"type", "trend"},
                                       {"t1", T(120)},
                                       {"p1", 9.5},
                                       {"t2", T(180)},
                                       {"p2", 10.5}}}}});
    d()._render_drawings();
    settle();
  }
  ChartDrawingTools& d() { return *view_->drawing_tools(); }
  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  QPoint vp(QPointF scene) const { return view_->plot_widget()->mapFromScene(scene); }
  void mouse(QEvent::Type type, QPoint pos) {
    // Qt keeps the button that caused an event apart from the buttons held after it. A release
    // therefore holds none, and a move is caused by none while the left button stays held, which
    // is what makes it a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent ev(type, QPointF(pos), viewport()->mapToGlobal(QPointF(pos)),
                   type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so a test can check the ruler's state straight after a
    // press or move.
    QApplication::sendEvent(viewport(), &ev);
  }
  // Searches the current item list on each call and gives null when it holds no curve, so tests
  // need not keep a pointer from before an update.
  canvas::CurveItem* ruler_line() const {
    for (QGraphicsItem* item : view_->_transient_ruler_items) {
      if (auto* c = dynamic_cast<canvas::CurveItem*>(item)) return c;
    }
    return nullptr;
  }
  // Reads the live shape, so a ruler must be active: once it has finished there is no shape to
  // dereference.
  double num(const char* key) const { return (*view_->_transient_ruler_shape)[key].get<double>(); }
};

TEST_F(DrawingRulerTest, CrosshairDragShowsARulerAndLeavesNothing) {
  d()._set_tool_mode("cursor");
  // Taken after the tool mode is set, so only the drag itself can make the later export differ.
  const QString before = d().export_drawings_state();
  // The spy counts from here on, which leaves out anything emitted while the fixture loaded its
  // trend.
  QSignalSpy emits(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  // On the trend itself: the press starts the ruler and neither selects nor moves it.
  const QPointF start = *view_->_scene_pos_for_plot_point(150, 10.0);
  mouse(QEvent::MouseButtonPress, vp(start));
  ASSERT_TRUE(view_->_transient_ruler_active);
  EXPECT_EQ(view_->_transient_ruler_source, "cursor");
  ASSERT_TRUE(view_->_transient_ruler_shape);
  // This reference is read again after the move, so it relies on the update changing the shape in
  // place. It must not be used after the release, which clears the shape.
  const Json& shape = *view_->_transient_ruler_shape;
  EXPECT_EQ(shape["id"], "__transient_ruler__");
  EXPECT_EQ(shape["type"], "ruler");
  EXPECT_EQ(shape["locked"], true);
  EXPECT_EQ(shape["src"], view_->_panel_id);
  EXPECT_EQ(shape["t1"], shape["t2"]);  // a zero-length ruler for the click
  EXPECT_FALSE(view_->_crosshair_visible);
  EXPECT_FALSE(view_->_selected_drawing_id.has_value());
  EXPECT_FALSE(view_->_moving_drawing_id.has_value());
  canvas::CurveItem* line = ruler_line();
  ASSERT_NE(line, nullptr);
  const Json style = d()._default_shape_style("ruler");
  EXPECT_EQ(line->pen().color(), QColor(QString::fromStdString(style["strokeColor"].get<std::string>())));
  EXPECT_DOUBLE_EQ(line->pen().widthF(), style["lineWidth"].get<double>() + 1.0);  // drawn selected

  // Moves follow the mouse to bar times.
  const QPointF end = *view_->_scene_pos_for_plot_point(170, 10.4);
  mouse(QEvent::MouseMove, vp(end));
  ASSERT_TRUE(view_->_transient_ruler_active);
  // The start stays on the pressed bar and only the second end follows the mouse.
  EXPECT_EQ(shape["t1"].get<qint64>(), T(150));
  EXPECT_EQ(shape["t2"].get<qint64>(), T(170));
  // The mouse position is rounded to whole pixels, so the price comes back only approximately.
  EXPECT_NEAR(num("p2"), 10.4, 0.02);
  ASSERT_NE(ruler_line(), nullptr);
  // The curve's x is in bar numbers and lands on the bar itself, hence the tight tolerance despite
  // the pixel rounding.
  EXPECT_NEAR(ruler_line()->points().back().x(), 170, 1e-9);

  mouse(QEvent::MouseButtonRelease, vp(end));
  settle();
  EXPECT_FALSE(view_->_transient_ruler_active);
  EXPECT_TRUE(view_->_transient_ruler_source.isEmpty());
  EXPECT_FALSE(view_->_transient_ruler_shape);
  EXPECT_TRUE(view_->_transient_ruler_items.isEmpty());
  EXPECT_TRUE(view_->_crosshair_visible);  // shown again at the mouse
  EXPECT_EQ(d().export_drawings_state(), before);
  EXPECT_TRUE(view_->_drawings_history_undo.isEmpty());
  EXPECT_TRUE(view_->_drawings_history_redo.isEmpty());
  EXPECT_EQ(emits.count(), 0);
  EXPECT_FALSE(view_->_selected_drawing_id.has_value());
  // An empty ruler list does not prove the items left the scene, so the whole scene is searched. A
  // visible curve with exactly two points fails this, whichever drawing it belongs to.
  for (QGraphicsItem* item : view_->plot_widget()->scene()->items()) {
    if (auto* c = dynamic_cast<canvas::CurveItem*>(item)) { EXPECT_FALSE(c->isVisible() && c->points().size() == 2); }
  }
}

TEST_F(DrawingRulerTest, PriceAxisPressStartsNone) {
  d()._set_tool_mode("cursor");
  const QRectF axis = view_->_right_axis_scene_rect();
  // An empty axis would put the press at some other place and the test would say nothing about the
  // axis.
  ASSERT_FALSE(axis.isEmpty());
  mouse(QEvent::MouseButtonPress, vp(axis.center()));
  EXPECT_FALSE(view_->_transient_ruler_active);
  EXPECT_TRUE(view_->_transient_ruler_items.isEmpty());
  EXPECT_TRUE(view_->_price_scale_drag_active);
  mouse(QEvent::MouseButtonRelease, vp(axis.center()));
  EXPECT_FALSE(view_->_price_scale_drag_active);
}

TEST_F(DrawingRulerTest, MagicSnapsOnlyTimesAndUsesItsColour) {
  d()._set_magnet_state(true, QStringLiteral("hard"));
  const Candle bar = view_->_shown_or_all_candles()[150];
  // Ties the candle's place in the list to its bar number; the snapped times below are compared
  // with T(150).
  ASSERT_EQ(bar.time, T(150));
  // A little above the bar's high, within the magnet's reach.
  const QPointF near_high = *view_->_scene_pos_for_plot_point(150.2, bar.high) - QPointF(0, 3);
  const double raw = view_->_scene_to_point(near_high)->y();
  // If the raw price equalled the high, the checks below could not tell a snapped price from an
  // unsnapped one.
  ASSERT_NE(raw, bar.high);

  ASSERT_TRUE(d()._start_transient_ruler_preview(near_high, QStringLiteral("cursor")));
  EXPECT_EQ((*view_->_transient_ruler_shape)["t1"].get<qint64>(), T(150));
  EXPECT_DOUBLE_EQ(num("p1"), bar.high);
  d()._finish_transient_ruler_preview(false);

  ASSERT_TRUE(d()._start_transient_ruler_preview(near_high, QStringLiteral("magic"), QStringLiteral("#a855f7")));
  EXPECT_EQ(view_->_transient_ruler_source, "magic");
  EXPECT_EQ((*view_->_transient_ruler_shape)["t1"].get<qint64>(), T(150));
  EXPECT_DOUBLE_EQ(num("p1"), raw);
  ASSERT_NE(ruler_line(), nullptr);
  EXPECT_EQ(ruler_line()->pen().color(), QColor("#a855f7"));
  // The move is purely sideways, so the second price must equal the same raw value.
  ASSERT_TRUE(d()._update_transient_ruler_preview(near_high + QPointF(40, 0)));
  EXPECT_DOUBLE_EQ(num("p2"), raw);
  EXPECT_EQ(ruler_line()->pen().color(), QColor("#a855f7"));
  // A new start replaces what the ruler showed.
  ASSERT_TRUE(d()._start_transient_ruler_preview(near_high, QStringLiteral("cursor")));
  EXPECT_EQ(view_->_transient_ruler_source, "cursor");
  EXPECT_NE(ruler_line()->pen().color(), QColor("#a855f7"));
  d()._finish_transient_ruler_preview(false);
  EXPECT_TRUE(view_->_transient_ruler_items.isEmpty());
  // Inactive: an update moves nothing.
  EXPECT_FALSE(d()._update_transient_ruler_preview(near_high));
}

// Fib and rr bands and a crosshair-mode ruler, grabbed offscreen.
TEST_F(DrawingRulerTest, GrabbedBandsAndRuler) {
  const auto shape = [](const char* id, const char* kind, int b1, double p1, int b2, double p2) {
    return Json{{"id", id}, {"type", kind}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2},
                {"style", {{"lineWidth", 2}}}};
  };
  d().set_drawings_state(Json{{"v", 2},
                              {"engine", "native"},
                              {"shapes",
                               {shape("f", "fib", 110, 9.3, 140, 10.7), shape("r", "rr", 155, 9.9, 170, 9.6)}}});
  d()._render_drawings();
  settle();
  d()._set_tool_mode("cursor");
  // The button stays down until the end of the test, because a release removes the ruler that the
  // grabbed image has to show.
  mouse(QEvent::MouseButtonPress, scene_px(120, 10.6));
  mouse(QEvent::MouseMove, scene_px(185, 9.2));
  settle();
  ASSERT_TRUE(view_->_transient_ruler_active);
  const QImage img = grab_plot();
  QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR");
  if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath();
  const QString path = QDir(dir).filePath("levels_and_ruler.png");
  // Saving does not create directories, so a directory named in the environment must already
  // exist.
  ASSERT_TRUE(img.save(path));
  std::printf("grabbed image: %s\n", qPrintable(path));

  // The band is the second item of the drawing. value(1) gives null when the list is shorter, so
  // the assertion below fails instead of the access running out of range.
  const auto* fib_band = dynamic_cast<LevelBandOverlayItem*>(view_->_drawing_items["f"].items.value(1));
  const auto* rr_band = dynamic_cast<LevelBandOverlayItem*>(view_->_drawing_items["r"].items.value(1));
  ASSERT_TRUE(fib_band && rr_band);
  EXPECT_EQ(fib_band->lines().size(), 6);
  EXPECT_EQ(rr_band->lines().size(), 5);
  // The rr stop line shows in the bear colour, the ruler in its own.
  const QVariantMap stop = rr_band->lines().first().toMap();
  // A strip around the line, two pixels to each side: a line at y 100 gives rows 98 to 102, as
  // QRect includes both corners.
  const QRect stop_rect(QPointF(stop["x1"].toDouble(), stop["y1"].toDouble() - 2).toPoint(),
                        QPointF(stop["x2"].toDouble(), stop["y1"].toDouble() + 2).toPoint());
  EXPECT_GT(count_color(img, stop_rect, QColor(stop["color"].toString()), 40), 10);
  // The middle of the drag is bar 152.5 at 9.9. The 9 by 9 square around it leaves room for
  // rounding and for an end that snapped to a bar.
  const QPoint mid = (scene_px(120, 10.6) + scene_px(185, 9.2)) / 2;
  EXPECT_GT(count_color(img, QRect(mid - QPoint(4, 4), QSize(9, 9)), ruler_line()->pen().color(), 40), 0);
  mouse(QEvent::MouseButtonRelease, scene_px(185, 9.2));
}

}  // namespace
}  // namespace orvanta::test
