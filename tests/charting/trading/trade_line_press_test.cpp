// Presses where a trade line crosses a rectangle drawing: the line under the
// pointer takes the press and the rectangle stays unselected; elsewhere on
// the rectangle the press selects it as before.

#include <gtest/gtest.h>

#include <QTest>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "trade_lines_fixture.h"

namespace orvanta::test {
namespace {

constexpr qint64 kStart = 1700000000;
qint64 T(int bar) { return kStart + 60LL * bar; }

class TradeLinePressTest : public TradeLinesTest {
 protected:
  // Bars 120..180 over 1.096..1.102, filled, so its inside answers too.
  static Json rectangle() {
    return Json{{"id", "r"},    {"type", "box"}, {"t1", T(120)},    {"p1", 1.102},
                {"t2", T(180)}, {"p2", 1.096},   {"locked", false}, {"style", Json{{"fillOpacity", 0.25}}}};
  }
  const Json& stored_rectangle() const { return *view_->drawing_tools()->_shape_by_id("r"); }
  QPoint viewport_px(QPointF scene) const {
    return view_->plot_widget()->viewportTransform().map(scene).toPoint();
  }
  void press(QPointF scene) {
    held_input_.buttons = Qt::LeftButton;
    QTest::mousePress(view_->plot_widget()->viewport(), Qt::LeftButton, {}, viewport_px(scene));
  }
  void move(QPointF scene) { QTest::mouseMove(view_->plot_widget()->viewport(), viewport_px(scene)); }
  void release(QPointF scene) {
    held_input_.buttons = Qt::NoButton;
    QTest::mouseRelease(view_->plot_widget()->viewport(), Qt::LeftButton, {}, viewport_px(scene));
    settle();
  }
};

// A press on a trade line where it crosses the rectangle, inside it and on
// its left edge: the line takes it, the rectangle is not selected (also when
// it was before) and does not move. Pending-order lines are drawings of
// their own, above or below the rectangle.
TEST_F(TradeLinePressTest, ATradeLineCrossingARectangleTakesThePress) {
  enum class Lines { Position, PendingAbove, PendingBelow };
  struct Case {
    const char* name;
    Lines lines;
    const char* role;
    double price;
    double x;
    bool was_selected;
    bool drag;  // else a click
  };
  const Case cases[] = {
      {"stop, inside, dragged", Lines::Position, "sl", 1.098, 150, false, true},
      {"stop, on the left edge, dragged", Lines::Position, "sl", 1.098, 120, false, true},
      {"stop, inside, clicked", Lines::Position, "sl", 1.098, 150, false, false},
      {"stop, rectangle selected before", Lines::Position, "sl", 1.098, 150, true, false},
      {"target, inside, dragged", Lines::Position, "tp", 1.101, 160, false, true},
      {"entry, inside, clicked", Lines::Position, "entry", 1.1, 150, false, false},
      {"entry, inside, dragged", Lines::Position, "entry", 1.1, 140, false, true},
      {"pending stop above, dragged", Lines::PendingAbove, "sl", 1.098, 150, false, true},
      {"pending stop below, clicked", Lines::PendingBelow, "sl", 1.098, 150, false, false},
      {"pending order below, dragged", Lines::PendingBelow, "order", 1.1, 150, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool pending = c.lines != Lines::Position;
    const Json pendings = Json::array({pending_line("order", 1.1), pending_line("sl", 1.098)});
    Json drawings = Json::array({rectangle()});
    if (c.lines == Lines::PendingAbove) drawings.insert(drawings.end(), pendings.begin(), pendings.end());
    if (c.lines == Lines::PendingBelow) drawings.insert(drawings.begin(), pendings.begin(), pendings.end());
    set_drawings(drawings);
    set_positions(pending ? Json::array()
                          : Json::array({position_line("entry", 1.1), position_line("sl", 1.098),
                                         position_line("tp", 1.101)}));
    view_->drawing_tools()->_clear_selected_drawing(true);
    if (c.was_selected) {
      ASSERT_TRUE(view_->drawing_tools()->_focus_drawing_for_direct_interaction("r"));
    }
    const QString id = (pending ? QStringLiteral("pending-tag-1-") : QStringLiteral("trade-p1-")) + c.role;
    auto price = [&] {
      const Json* shape = pending ? view_->drawing_tools()->_shape_by_id(id) : &held(id);
      return shape && shape->contains("p") ? (*shape)["p"].get<double>() : -1.0;
    };
    // An entry or order line starts a bracket; a stop or target line moves.
    const bool bracket = QString(c.role) == "entry" || QString(c.role) == "order";
    const QPointF at = at_price(c.price, c.x);
    const QPointF to = at_price(c.price - 0.0008, c.x);
    press(at);
    EXPECT_FALSE(view_->_selected_drawing_id);
    if (c.drag) {
      move(at_price(c.price - 0.0004, c.x));
      move(to);
      if (bracket) {
        EXPECT_TRUE(view_->_trade_bracket_drag_active);
      } else if (!pending) {
        EXPECT_EQ(view_->_moving_trade_position_id, id);
      }
      if (view_->_trade_bracket_drag_active) t()._cancel_trade_bracket_drag(false);
      release(to);
      if (!bracket) {
        EXPECT_NEAR(price(), c.price - 0.0008, 0.00005);
      }
    } else {
      release(at);
      EXPECT_DOUBLE_EQ(price(), c.price);
    }
    // A dragged pending line may hold the selection itself; never the rectangle.
    EXPECT_NE(view_->_selected_drawing_id.value_or(QString()), QString("r"));
    if (!pending) {
      EXPECT_FALSE(view_->_selected_drawing_id);
    }
    EXPECT_DOUBLE_EQ(stored_rectangle()["p1"].get<double>(), 1.102);
    EXPECT_DOUBLE_EQ(stored_rectangle()["p2"].get<double>(), 1.096);
    EXPECT_EQ(stored_rectangle()["t1"].get<qint64>(), T(120));
  }
}

// Away from every trade line the rectangle answers as before: a click
// inside it or on its edge selects it, with the trade lines drawn.
TEST_F(TradeLinePressTest, TheRectangleAwayFromTradeLinesIsSelected) {
  struct Case {
    const char* name;
    double price;
    double x;
  };
  const Case cases[] = {
      {"inside", 1.0995, 150},
      {"left edge", 1.097, 120},
      {"top edge", 1.102, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_drawings(Json::array({rectangle()}));
    set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.098), position_line("tp", 1.101)}));
    view_->drawing_tools()->_clear_selected_drawing(true);
    const QPointF at = at_price(c.price, c.x);
    press(at);
    release(at);
    EXPECT_EQ(view_->_selected_drawing_id, QString("r"));
    EXPECT_DOUBLE_EQ(stored_rectangle()["p1"].get<double>(), 1.102);
    EXPECT_DOUBLE_EQ(held("trade-p1-sl")["p"].get<double>(), 1.098);
  }
}

}  // namespace
}  // namespace orvanta::test
