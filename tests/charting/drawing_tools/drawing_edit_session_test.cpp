// One editing session through real mouse and key events: select, move,
// reshape and Ctrl-duplicate drawings on one chart, then copy one into a
// second chart and paste it there. The stored shapes of both charts are
// read back through their exported drawings state.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/native/chart_factory.h"
#include "charting/view/input_state_provider.h"
#include "charting/view/native_view_box.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

qint64 T(int bar) { return 1700000000 + 60LL * bar; }

Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2) {
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", Json::object()}};
}

class DrawingEditSessionTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    InputStateProvider::install(&held_);
    show_fixed_window();
    other_ = create_chart_view();
    other_->set_panel_id(QVariant(7));
    other_->resize(900, 560);
    other_->show();
    settle();
    other_->set_context("EURUSD", "M1");
    other_->set_price_precision(2, 0.01);
    other_->set_candles(make_bars(300, 1700000000, 60, 10.0));
    settle();
    other_->_manual_y_zoom_locked = true;
    other_->view_box()->setRange(canvas::Range{100, 200}, canvas::Range{9.0, 11.0}, 0.0);
    settle();
  }
  void TearDown() override {
    other_.reset();
    InputStateProvider::install(nullptr);
    ChartTest::TearDown();
  }

  void mouse(NativeChartView& v, QEvent::Type type, QPointF scene) {
    QWidget* port = v.plot_widget()->viewport();
    const QPointF pos = v.plot_widget()->viewportTransform().map(scene);
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    held_.buttons = buttons;
    QMouseEvent ev(type, pos, port->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   buttons, held_.mods);
    QApplication::sendEvent(port, &ev);
  }
  // Press, two moves and a release on the main chart.
  void drag(QPointF from, QPointF to, std::initializer_list<double> steps = {0.25, 0.5, 0.75, 1.0}) {
    mouse(*view_, QEvent::MouseButtonPress, from);
    for (double f : steps) mouse(*view_, QEvent::MouseMove, from + (to - from) * f);
    mouse(*view_, QEvent::MouseButtonRelease, to);
    settle();
  }
  void ctrl_key(NativeChartView& v, Qt::Key key) {
    held_.mods = Qt::ControlModifier;
    QKeyEvent ev(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(v.plot_widget()->viewport(), &ev);
    held_.mods = Qt::NoModifier;
    settle();
  }
  QPointF scene(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  static Json stored_shapes(NativeChartView& v) {
    const auto state = json_parse(v.drawing_tools()->export_drawings_state().toStdString());
    return state ? (*state)["shapes"] : Json();
  }
  static const Json* by_id(const Json& shapes, const Json& id) {
    for (const Json& s : shapes) {
      if (s["id"] == id) return &s;
    }
    return nullptr;
  }

  HeldInput held_;
  std::unique_ptr<NativeChartView> other_;
};

TEST_F(DrawingEditSessionTest, SelectMoveReshapeDuplicateAndCopyIntoAnotherChart) {
  view_->drawing_tools()->set_drawings_state(Json{
      {"v", 2}, {"engine", "native"},
      {"shapes", Json::array({two_point("t", "trend", 110, 9.2, 130, 9.6), two_point("f", "fib", 150, 10.2, 190, 10.8)})}});
  settle();

  // A click on the trend's middle selects it.
  mouse(*view_, QEvent::MouseButtonPress, scene(120, 9.4));
  mouse(*view_, QEvent::MouseButtonRelease, scene(120, 9.4));
  settle();
  ASSERT_EQ(view_->_selected_drawing_id, QString("t"));

  // Its body moves five bars right and 0.1 down: both ends alike.
  drag(scene(120, 9.4), scene(125, 9.3));
  {
    const Json all = stored_shapes(*view_);
    const Json* t = by_id(all, "t");
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)["t1"].get<qint64>(), T(115));
    EXPECT_EQ((*t)["t2"].get<qint64>(), T(135));
    EXPECT_NEAR((*t)["p1"].get<double>(), 9.1, 1e-6);
    EXPECT_NEAR((*t)["p2"].get<double>(), 9.5, 1e-6);
  }

  // Its second end is dragged on its own, over several moves: the first stays.
  drag(scene(135, 9.5), scene(140, 9.7));
  {
    const Json all = stored_shapes(*view_);
    const Json* t = by_id(all, "t");
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)["t1"].get<qint64>(), T(115));
    EXPECT_NEAR((*t)["p1"].get<double>(), 9.1, 1e-6);
    EXPECT_EQ((*t)["t2"].get<qint64>(), T(140));
    EXPECT_NEAR((*t)["p2"].get<double>(), 9.7, 1e-6);
  }

  // Ctrl-drag leaves the trend and makes a moved copy, selected.
  held_.mods = Qt::ControlModifier;
  drag(scene(127.5, 9.4), scene(137.5, 9.4));
  held_.mods = Qt::NoModifier;
  Json shapes = stored_shapes(*view_);
  ASSERT_EQ(shapes.size(), 3u);
  const Json copy = shapes.back();
  ASSERT_NE(copy["id"], "t");
  EXPECT_EQ(copy["type"], "trend");
  EXPECT_EQ(view_->_selected_drawing_id, QString::fromStdString(copy["id"].get<std::string>()));
  EXPECT_EQ(copy["t1"].get<qint64>(), T(125));
  EXPECT_EQ(copy["t2"].get<qint64>(), T(150));
  EXPECT_EQ((*by_id(shapes, "t"))["t1"].get<qint64>(), T(115));
  EXPECT_EQ((*by_id(shapes, "t"))["t2"].get<qint64>(), T(140));

  // The fib's body, pressed clear of its guide and handles, moves whole.
  const QPointF a = scene(150, 10.2);
  const QPointF b = scene(190, 10.8);
  QPointF n(b.y() - a.y(), a.x() - b.x());
  n /= std::hypot(n.x(), n.y());
  const QPointF from = (a + b) / 2 + n * 8;
  drag(from, from + (scene(155, 10.0) - scene(150, 10.1)));
  ASSERT_EQ(view_->_selected_drawing_id, QString("f"));
  shapes = stored_shapes(*view_);
  const Json fib = *by_id(shapes, "f");
  EXPECT_EQ(fib["t1"].get<qint64>(), T(155));
  EXPECT_EQ(fib["t2"].get<qint64>(), T(195));
  EXPECT_NEAR(fib["p1"].get<double>(), 10.1, 1e-6);
  EXPECT_NEAR(fib["p2"].get<double>(), 10.7, 1e-6);

  // Ctrl+C here, Ctrl+V on the other chart: one bar later, the offset up.
  ctrl_key(*view_, Qt::Key_C);
  ctrl_key(*other_, Qt::Key_V);
  const auto [dt, dp] = other_->drawing_tools()->_drawing_copy_offsets();
  EXPECT_EQ(dt, 60);
  const Json pasted_all = stored_shapes(*other_);
  ASSERT_EQ(pasted_all.size(), 1u);
  const Json& pasted = pasted_all[0];
  EXPECT_EQ(pasted["type"], "fib");
  EXPECT_NE(pasted["id"], "f");
  EXPECT_EQ(pasted["src"], 7);
  EXPECT_EQ(pasted["t1"].get<qint64>(), T(156));
  EXPECT_EQ(pasted["t2"].get<qint64>(), T(196));
  EXPECT_NEAR(pasted["p1"].get<double>(), 10.1 + dp, 1e-6);
  EXPECT_NEAR(pasted["p2"].get<double>(), 10.7 + dp, 1e-6);
  EXPECT_EQ(other_->_selected_drawing_id, QString::fromStdString(pasted["id"].get<std::string>()));
  // The source chart kept its three drawings.
  EXPECT_EQ(stored_shapes(*view_).size(), 3u);
}

}  // namespace
}  // namespace orvanta::test
