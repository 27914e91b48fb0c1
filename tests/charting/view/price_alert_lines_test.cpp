// Price alert lines: which entries draw, the layout at the price axis, right
// clicks in the strip along the axis, clicks and drags on a line, the flash,
// and listeners that replace the lines from inside a line's own signal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/price_alert_item.h"

namespace orvanta::test {
namespace {

// Builds the plain well-formed entry. Cases that need a text, a real number or a missing field
// spell out their own map instead.
Json alert(int id, double price) { return Json{{"id", id}, {"price", price}}; }

// Runs the tests on a fixed window with a 0.01 price step and a clock that moves by hand. Input
// goes in as Qt events on the viewport, results are read from signal spies on the chart bridge and
// from the items themselves. Scene positions are used directly as viewport positions, so the two
// must coincide.
class PriceAlertLinesTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window(0.01);
    // The view asks this function for the time, so a test can stand at exactly 239 or 240 ms after
    // a click without sleeping.
    view_->_context_menu_clock = [this] { return now_ms_; };
  }

  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  // An id with no line goes in as null, so tests check the result before they use it wherever the
  // line might be absent.
  PriceAlertOverlayItem* item(int id) const {
    return view_->_price_alert_item_from_scene_item(view_->_price_alert_items.value(id, nullptr));
  }
  // Through the application, so that the router and the graphics view see it.
  void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    // Qt's buttons() holds what is still down after the event: nothing on a release, the pressed
    // button on a press or during a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // Whole pixels, as the graphics view maps them.
    const QPointF at = pos.toPoint();
    QMouseEvent ev(type, at, viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &ev);
  }
  // Presses at `from`, moves through `path` and releases at its last point. With an empty path the
  // release lands on the press point, which makes it a plain click.
  void drag(QPointF from, QList<QPointF> path) {
    mouse(QEvent::MouseButtonPress, from);
    QPointF last = from;
    for (QPointF p : path) {
      mouse(QEvent::MouseMove, p);
      last = p;
    }
    mouse(QEvent::MouseButtonRelease, last);
  }
  // Sends the context menu event alone, with no right press before it. A test that needs the press
  // as well has to send it itself.
  void right_click(QPointF pos) {
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos.toPoint(), viewport()->mapToGlobal(pos.toPoint()));
    QApplication::sendEvent(viewport(), &ev);
  }
  // The middle of the axis at the height of `price`. The price must map to a scene y, since the
  // result is dereferenced unchecked.
  QPointF strip_point(double price) const {
    const QRectF axis = view_->_right_axis_scene_rect();
    return {axis.center().x(), *view_->_scene_y_for_price(price)};
  }

  // Milliseconds; moves on only when a test adds to it. SetUp does not reset it, so a test that
  // calls TearDown and SetUp by hand carries its advances into the next case.
  qint64 now_ms_ = 1'000'000;
};

// An entry draws when its id is a positive whole number and its price is positive. Either may be
// text, with spaces around it, and a real id passes if it is whole: 5.0 does, 1.5 does not. A
// boolean is refused rather than read as 1.
TEST_F(PriceAlertLinesTest, OnlyUsableEntriesDraw) {
  struct Case {
    const char* name;
    Json entry;
    bool drawn;
  };
  const QList<Case> cases = {
      {"whole id, positive price", alert(3, 10.2), true},
      {"texts spelling them", Json{{"id", " 4 "}, {"price", "10.1"}}, true},
      {"a whole real id", Json{{"id", 5.0}, {"price", 10.0}}, true},
      {"id 0", alert(0, 10.2), false},
      {"negative id", alert(-2, 10.2), false},
      {"negative price", alert(3, -1.0), false},
      {"zero price", alert(3, 0.0), false},
      {"price abc", Json{{"id", 3}, {"price", "abc"}}, false},
      {"id x", Json{{"id", "x"}, {"price", 10.2}}, false},
      {"fractional id", Json{{"id", 1.5}, {"price", 10.2}}, false},
      {"boolean id", Json{{"id", true}, {"price", 10.2}}, false},
      {"no price", Json{{"id", 3}}, false},
      {"not a map", Json::array({3, 10.2}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_price_alerts(Json::array({c.entry}));
    settle();
    EXPECT_EQ(view_->_price_alert_items.size(), c.drawn ? 1 : 0);
    // The scene is counted as well as the map, since a line dropped from the map alone would still
    // be painted. The first three cases each draw one line in a row, so a leftover would make this
    // 2.
    int in_scene = 0;
    for (QGraphicsItem* i : view_->plot_widget()->scene()->items()) {
      if (dynamic_cast<PriceAlertOverlayItem*>(i)) ++in_scene;
    }
    EXPECT_EQ(in_scene, c.drawn ? 1 : 0);  // the previous case's line went
  }
  view_->set_price_alerts(Json{{"id", 1}});  // not a list: no lines
  EXPECT_TRUE(view_->_price_alert_items.isEmpty());
}

// The parts are laid out as a chain from right to left: label on the axis, then pill, cross and
// pencil, each placed from the one before. A changed gap or width therefore shifts everything to
// its left.
TEST_F(PriceAlertLinesTest, LayoutAtTheAxisAndWithoutIt) {
  view_->set_price_alerts(Json::array({alert(7, 10.2)}));
  PriceAlertOverlayItem* a = item(7);
  ASSERT_NE(a, nullptr);
  const QRectF axis = view_->_right_axis_scene_rect();
  const QRectF plot = view_->_plot_scene_rect();
  const double y = *view_->_scene_y_for_price(10.2);
  EXPECT_DOUBLE_EQ(a->line_y(), y);
  EXPECT_EQ(a->label_rect(), QRectF(axis.left(), y - 12, axis.width(), 24));
  // With the axis starting at x 500 and a pill of the least width, 62, the pill spans 428 to 490
  // and the cross ends at 423.
  EXPECT_DOUBLE_EQ(a->pill_rect().right(), axis.left() - 10);
  EXPECT_DOUBLE_EQ(a->pill_rect().height(), 24);
  EXPECT_GE(a->pill_rect().width(), 62);
  EXPECT_DOUBLE_EQ(a->close_rect().right(), a->pill_rect().left() - 5);
  EXPECT_DOUBLE_EQ(a->edit_rect().right(), a->close_rect().left() - 5);
  EXPECT_DOUBLE_EQ(a->line_left(), plot.left() + 4);
  EXPECT_DOUBLE_EQ(a->line_right(), axis.left());
  EXPECT_EQ(a->zValue(), 220);
  struct PartCase {
    QPointF at;
    const char* part;
  };
  // The cross and the pencil sit on the line, so a hit on them has to win over the line's own drag
  // band. That band reaches 6 px from the line: y + 6 still drags, y + 7 hits nothing.
  for (const PartCase& c : {PartCase{a->close_rect().center(), "close"}, PartCase{a->edit_rect().center(), "edit"},
                            PartCase{a->label_rect().center(), "drag"}, PartCase{a->pill_rect().center(), "drag"},
                            PartCase{{plot.left() + 100, y + 6}, "drag"}, PartCase{{plot.left() + 100, y + 7}, ""}}) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(a->_part_at(c.at), QString(c.part));
  }
  EXPECT_TRUE(view_->_scene_hits_price_alert(a->label_rect().center()));
  EXPECT_FALSE(view_->_scene_hits_price_alert(QPointF(plot.left() + 100, y + 30)));

  // Axis hidden: no label, the pill ends 10 px left of the viewport's edge
  // and the line 6 px left of the edit button.
  view_->set_price_scale_visible(false);
  settle();
  EXPECT_TRUE(a->label_rect().isEmpty());
  EXPECT_DOUBLE_EQ(a->pill_rect().right(), view_->_plot_scene_rect().right() - 10);
  EXPECT_DOUBLE_EQ(a->line_right(), a->edit_rect().left() - 6);

  // A very narrow chart keeps the pill 16 px off the left edge.
  view_->resize(60, 400);
  settle();
  EXPECT_DOUBLE_EQ(a->pill_rect().left(), view_->_plot_scene_rect().left() + 16);
  // Only the pill is held inside. With the 5 px gap the cross ends 11 px from the left edge (16 -
  // 5), which leaves too little room for the pencil, so it runs off the plot.
  EXPECT_LT(a->edit_rect().left(), view_->_plot_scene_rect().left());
}

TEST_F(PriceAlertLinesTest, RightClicksInTheStripAskForAnAlert) {
  QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::price_alert_add_requested);
  // The spaces and the lower case are deliberate: the signal must carry the symbol trimmed and in
  // capitals.
  view_->set_context(" eurusd ", "M1");
  // With this field empty the signal must still carry "M1", so the timeframe cannot come from here
  // alone.
  view_->_ctx_tf.clear();
  const QPointF p = strip_point(10.237);
  right_click(p);
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy[0][0].toString(), "EURUSD");
  EXPECT_EQ(spy[0][1].toString(), "M1");
  const double price = spy[0][2].toDouble();
  // Rounding to a 0.01 grid moves a price by 0.005 at most, and the tolerance sits just above
  // that.
  EXPECT_NEAR(price, view_->_scene_to_point(p)->y(), 0.0051);
  EXPECT_NEAR(price * 100, std::round(price * 100), 1e-9);  // on the 0.01 grid

  // A second click inside 240 ms asks nothing; at 240 ms it asks again.
  now_ms_ += 239;
  right_click(p);
  EXPECT_EQ(spy.size(), 1);
  // This is 240 ms after the first click but only 1 ms after the refused one. It asks again only
  // if a refused click does not restart the wait.
  now_ms_ += 1;
  right_click(p);
  EXPECT_EQ(spy.size(), 2);
}

// Each case sets up one reason for the click to be ignored. Apart from the one outside the strip,
// they click on the axis, where a click would otherwise ask for an alert.
TEST_F(PriceAlertLinesTest, RightClicksThatAskNothing) {
  struct Case {
    const char* name;
    std::function<QPointF()> arrange;  // gives the click point
  };
  const QList<Case> cases = {
      {"on an alert line",
       [this] {
         view_->set_price_alerts(Json::array({alert(2, 10.4)}));
         return strip_point(10.4);
       }},
      {"in path mode",
       [this] {
         view_->_tool_mode = "path";
         return strip_point(10.4);
       }},
      {"with a draft",
       [this] {
         view_->_draft_shape = Json{{"type", "trend"}};
         return strip_point(10.4);
       }},
      {"outside the strip",
       [this] {
         const QRectF axis = view_->_right_axis_scene_rect();
         // One pixel beyond the 112 px strip, at a height that would otherwise do.
         return QPointF(axis.right() - 113, *view_->_scene_y_for_price(10.4));
       }},
      {"right after a right press ended a path",
       [this] {
         view_->_tool_mode = "path";
         mouse(QEvent::MouseButtonPress, scene_px(150, 10.0), Qt::RightButton);
         mouse(QEvent::MouseButtonRelease, scene_px(150, 10.0), Qt::RightButton);
         // Back in pointer mode, the path mode can no longer be what stops the click. What remains
         // is the time since the right press, 239 ms, one short of the 240 that would let it
         // through.
         view_->_tool_mode = "pointer";
         now_ms_ += 239;
         return strip_point(10.4);
       }},
      {"without a symbol",
       [this] {
         // A symbol of blanks counts as no symbol. The field is written directly, past
         // set_context.
         view_->_ctx_symbol = "  ";
         return strip_point(10.4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases leave a tool mode, a draft or a blank symbol behind, so each one gets a new chart.
    // The spy has to come after this, because the bridge belongs to the new view.
    TearDown();
    SetUp();
    QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::price_alert_add_requested);
    const QPointF p = c.arrange();
    right_click(p);
    EXPECT_EQ(spy.size(), 0);
  }
  // The strip is 112 px wide from the axis's right edge.
  const QRectF axis = view_->_right_axis_scene_rect();
  // This is the last case's chart, with its blank symbol: the area check goes by place and does
  // not ask whether an alert could be added.
  EXPECT_TRUE(view_->_is_in_price_alert_trigger_area(QPointF(axis.right() - 111, 100)));
  EXPECT_FALSE(view_->_is_in_price_alert_trigger_area(QPointF(axis.right() - 113, 100)));
  view_->set_price_scale_visible(false);
  // `axis` was taken while the axis was still shown, so this asks about a point that lay in the
  // strip until the axis was hidden.
  EXPECT_FALSE(view_->_is_in_price_alert_trigger_area(QPointF(axis.center().x(), 100)));
}

// A button acts on release and only for the part that was pressed; a drag asks for an update only
// if it ends on another price. The gesture is worked out from the item after it has been laid out,
// and before the press, because a drag moves the layout.
TEST_F(PriceAlertLinesTest, ClicksAndDragsOnALine) {
  struct Case {
    const char* name;
    // Press point and the moves after it, from the line's layout.
    std::function<std::pair<QPointF, QList<QPointF>>(PriceAlertOverlayItem&)> gesture;
    int deletes;
    int edits;
    int updates;
  };
  // 200 px in from the line's left end, a spot the cases use to grab the line itself rather than a
  // button.
  const auto on_line = [](PriceAlertOverlayItem& a, double dy) { return QPointF(a.line_left() + 200, a.line_y() + dy); };
  const QList<Case> cases = {
      {"cross released in place", [](PriceAlertOverlayItem& a) { return std::pair{a.close_rect().center(), QList<QPointF>{}}; },
       1, 0, 0},
      {"cross released 8 px away on the pencil",
       [](PriceAlertOverlayItem& a) {
         // The press is 1 px inside the cross. The pencil ends 5 px left of the cross, so a
         // release 8 px away is already 2 px into the pencil. It still deletes, since within 8 px
         // the release counts for the pressed button.
         const QPointF p(a.close_rect().left() + 1, a.line_y());
         return std::pair{p, QList<QPointF>{p - QPointF(8, 0)}};
       },
       1, 0, 0},
      {"cross released 9 px away on the pencil",
       [](PriceAlertOverlayItem& a) {
         // One pixel further than the case before, and again over the pencil. Now the click is
         // dropped, and the pencil does not fire either because the press was not on it.
         const QPointF p(a.close_rect().left() + 1, a.line_y());
         return std::pair{p, QList<QPointF>{p - QPointF(9, 0)}};
       },
       0, 0, 0},
      {"pencil clicked", [](PriceAlertOverlayItem& a) { return std::pair{a.edit_rect().center(), QList<QPointF>{}}; }, 0,
       1, 0},
      {"a 1 px drag snaps back",
       [on_line](PriceAlertOverlayItem& a) { return std::pair{on_line(a, 0), QList<QPointF>{on_line(a, 1)}}; }, 0, 0,
       0},
      {"a drag back to the start price",
       [on_line](PriceAlertOverlayItem& a) {
         // The line really moves, by 30 px, before it returns. What counts is the price at
         // release, not whether there was movement.
         return std::pair{on_line(a, 0), QList<QPointF>{on_line(a, 30), on_line(a, 0)}};
       },
       0, 0, 0},
      {"a drag to a new price",
       [on_line](PriceAlertOverlayItem& a) { return std::pair{on_line(a, 0), QList<QPointF>{on_line(a, 37)}}; }, 0, 0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, so that a price dragged in one case does not become the start of
    // the next.
    view_->set_price_alerts(Json::array({alert(9, 10.2)}));
    settle();
    PriceAlertOverlayItem* a = item(9);
    ASSERT_NE(a, nullptr);
    QSignalSpy deletes(view_->chart_bridge(), &NativeChartBridge::price_alert_delete_requested);
    QSignalSpy edits(view_->chart_bridge(), &NativeChartBridge::price_alert_edit_requested);
    QSignalSpy updates(view_->chart_bridge(), &NativeChartBridge::price_alert_update_requested);
    const auto [from, path] = c.gesture(*a);
    drag(from, path);
    EXPECT_EQ(deletes.size(), c.deletes);
    EXPECT_EQ(edits.size(), c.edits);
    EXPECT_EQ(updates.size(), c.updates);
    for (const QSignalSpy* s : {&deletes, &edits}) {
      if (!s->isEmpty()) { EXPECT_EQ(s->at(0).at(0).toInt(), 9); }
    }
    if (c.updates > 0) {
      EXPECT_EQ(updates[0][0].toInt(), 9);
      // mouse() rounds positions to whole pixels, so the expected price has to be taken from the
      // rounded y as well, and only then put on the price grid.
      const double want = view_->_quantize_price(*view_->_price_for_scene_y(path.last().toPoint().y()));
      EXPECT_DOUBLE_EQ(updates[0][1].toDouble(), want);
      EXPECT_NEAR(want * 100, std::round(want * 100), 1e-9);
      EXPECT_DOUBLE_EQ(a->price(), want);  // stays until the next list
    } else {
      // This also holds after a delete request: the view only asks, and with no listener here to
      // send a new list the line stays, so `a` can still be read.
      EXPECT_DOUBLE_EQ(a->price(), 10.2);
    }
    EXPECT_FALSE(view_->_price_scale_drag_active);
  }
}

// The label lies on the price axis, where a press normally starts scaling. The alert has to take
// the press first, and the y range must come out exactly as it was.
TEST_F(PriceAlertLinesTest, TheAxisLabelDragsTheAlertNotThePriceScale) {
  view_->set_price_alerts(Json::array({alert(4, 10.2)}));
  settle();
  PriceAlertOverlayItem* a = item(4);
  ASSERT_NE(a, nullptr);
  const auto range_before = view_->_view_range();
  QSignalSpy updates(view_->chart_bridge(), &NativeChartBridge::price_alert_update_requested);
  const QPointF from = a->label_rect().center();
  mouse(QEvent::MouseButtonPress, from);
  EXPECT_FALSE(view_->_price_scale_drag_active);
  mouse(QEvent::MouseMove, from + QPointF(0, -40));
  EXPECT_FALSE(view_->_price_scale_drag_active);
  mouse(QEvent::MouseButtonRelease, from + QPointF(0, -40));
  ASSERT_EQ(updates.size(), 1);
  // Scene y grows downwards, so 40 px up means a higher price.
  EXPECT_GT(updates[0][1].toDouble(), 10.2);
  EXPECT_EQ(view_->_view_range()->y.lo, range_before->y.lo);
  EXPECT_EQ(view_->_view_range()->y.hi, range_before->y.hi);
  // Next to the label the axis still scales.
  mouse(QEvent::MouseButtonPress, strip_point(9.5));
  EXPECT_TRUE(view_->_price_scale_drag_active);
  mouse(QEvent::MouseButtonRelease, strip_point(9.5));
}

// The window answers a line's own signal with a fresh list: the line that
// emitted is replaced while its release handler still runs.
TEST_F(PriceAlertLinesTest, ListenersMayReplaceTheLinesFromInsideTheirSignals) {
  // Never changed below: the update listener ignores the price it is given, which is how the
  // refusal is played.
  double stored_price = 10.2;
  bool deleted = false;
  // Runs inside the signal, while the emitting line is still in its release handler. That line
  // must survive until the handler returns, even though its replacement is already in place.
  auto refresh = [&] {
    view_->set_price_alerts(deleted ? Json::array() : Json::array({alert(6, stored_price)}));
  };
  // The store refuses the move: the window still refreshes, so the line
  // goes back to the stored price.
  QObject::connect(view_->chart_bridge(), &NativeChartBridge::price_alert_update_requested, view_.get(),
                   [&](int, double) { refresh(); });
  QObject::connect(view_->chart_bridge(), &NativeChartBridge::price_alert_delete_requested, view_.get(), [&](int) {
    deleted = true;
    refresh();
  });
  refresh();
  settle();
  // A QPointer turns null when its object is destroyed, so the test can see the old line go
  // without touching freed memory.
  QPointer<PriceAlertOverlayItem> first = item(6);
  ASSERT_TRUE(first);
  drag(QPointF(first->line_left() + 200, first->line_y()), {QPointF(first->line_left() + 200, first->line_y() + 40)});
  // Deferred deletes wait for control to return to the event loop, so they are delivered by hand
  // here. Without this the old line could still be alive at the next check.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  QPointer<PriceAlertOverlayItem> second = item(6);
  ASSERT_TRUE(second);
  EXPECT_DOUBLE_EQ(second->price(), stored_price);
  EXPECT_DOUBLE_EQ(second->line_y(), *view_->_scene_y_for_price(stored_price));

  mouse(QEvent::MouseButtonPress, second->close_rect().center());
  mouse(QEvent::MouseButtonRelease, second->close_rect().center());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(view_->_price_alert_items.isEmpty());
}

TEST_F(PriceAlertLinesTest, FlashEndsOnTheSameLineAfter900ms) {
  view_->set_price_alerts(Json::array({alert(1, 10.2), alert(2, 10.4)}));
  view_->flash_price_alert(99);  // no such line: nothing
  view_->flash_price_alert(1);
  PriceAlertOverlayItem* a = item(1);
  ASSERT_TRUE(a->flash_active());
  EXPECT_EQ(a->_palette().line, QColor("#fda4af"));
  EXPECT_EQ(a->_palette().pill, QColor("#ef4444"));
  EXPECT_FALSE(item(2)->flash_active());
  // The loop polls for the end of the flash and gives up after 10 s. A slow machine does not fail
  // the test, and a flash that never ends does not hang it.
  QElapsedTimer clock;
  clock.start();
  while (a->flash_active() && clock.elapsed() < 10000) QTest::qWait(20);
  EXPECT_FALSE(a->flash_active());
  EXPECT_EQ(a->_palette().line, QColor("#ef4444"));

  // A line replaced while flashing: the new line of that id does not
  // flash, and the old one goes with its timer.
  view_->flash_price_alert(2);
  QPointer<PriceAlertOverlayItem> old = item(2);
  view_->set_price_alerts(Json::array({alert(2, 10.4)}));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  // The flash belongs to the item and not to the id, so a list that arrives in the middle of a
  // flash ends it.
  EXPECT_FALSE(item(2)->flash_active());
}

// The theme name is matched without regard to case or surrounding spaces, and a name that is not
// known, such as "sepia", gets the dark colours.
TEST_F(PriceAlertLinesTest, ThemesPickTheirPalettes) {
  view_->set_price_alerts(Json::array({alert(1, 10.2)}));
  struct Case {
    const char* theme;
    const char* line;
    const char* pill;
  };
  for (const Case& c : {Case{"light", "#dc2626", "#dc2626"}, Case{" LIGHT ", "#dc2626", "#dc2626"},
                        Case{"dark", "#ef4444", "#b91c1c"}, Case{"sepia", "#ef4444", "#b91c1c"}}) {
    SCOPED_TRACE(c.theme);
    view_->_theme = c.theme;
    // Writing _theme directly tells the lines nothing, so they are refreshed by hand before their
    // palettes are read.
    view_->_refresh_price_alert_items();
    EXPECT_EQ(item(1)->_palette().line, QColor(c.line));
    EXPECT_EQ(item(1)->_palette().pill, QColor(c.pill));
  }
}

}  // namespace
}  // namespace orvanta::test
