/*
 * Drives the chart's two trade-placing tools, Magic and Parallel, by direct calls, key presses and
 * mouse events on the viewport. An armed Magic tool turns a press and drag into one request with
 * the press price, the end price and the order type, then disarms itself. Arming Parallel puts a
 * movable draft line and an action overlay on the chart, whose buttons send or drop the draft.
 * Arming one tool ends the other. Results are read from the view's fields and from signal spies on
 * its bridge, so a spy has to exist before the step it watches.
 */
#include <gtest/gtest.h>

#include <QGraphicsPixmapItem>
#include <QKeyEvent>
#include <QSignalSpy>

#include "charting/canvas/curve_item.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/native/chart_factory.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/view/native_chart_bridge.h"
#include "magic_tools_fixture.h"

namespace orvanta::test {
namespace {

using MagicTest = MagicToolsTest;

// Hands the key press straight to the view's event filter, without focus or an event loop. True
// means that the filter consumed the key.
bool key(NativeChartView& view, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent ev(QEvent::KeyPress, k, mods);
  return view.eventFilter(&view, &ev);
}

// Flattens the mode notices into (tool, on) pairs, so that a whole sequence can be compared at
// once, order and count included.
QList<QPair<QString, bool>> modes(const QSignalSpy& spy) {
  QList<QPair<QString, bool>> out;
  for (const QList<QVariant>& args : spy) out.append({args.at(0).toString(), args.at(1).toBool()});
  return out;
}

// Press at 1.1000 and walk the pointer through the given points (plot x,
// price, pixel offsets), then release: what the drag asks for.
TEST_F(MagicTest, DragRequestsOnceOnlyAfterARealMove) {
  struct Step {
    double x;
    double price;
    QPointF offset;
  };
  struct Case {
    const char* name;
    QString order_type;
    QList<Step> moves;
    bool requests;
    double stop;
    QString sent_type;
  };
  // The order type is trimmed and lower-cased before it is sent, and "stop-limit" goes out as
  // "market". The last two cases ask for nothing for different reasons: (2, 2) px is about 2.8 px
  // of travel, too short to count as a drag, while the other goes as far as 1.095 but ends on the
  // press price, which leaves no distance between entry and stop.
  const QList<Case> cases = {
      {"limit drag down", " Limit ", {{150, 1.0975, {}}, {150, 1.095, {}}}, true, 1.095, "limit"},
      {"stop-limit counts as market", "stop-limit", {{152, 1.104, {}}}, true, 1.104, "market"},
      {"stop", "STOP", {{150, 1.102, {}}}, true, 1.102, "stop"},
      {"no move", "limit", {}, false, 0, ""},
      {"2 px move", "limit", {{150, 1.1, {2.0, 2.0}}}, false, 0, ""},
      {"back to the press price", "market", {{150, 1.095, {}}, {150, 1.1, {}}}, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QSignalSpy requested(view_->chart_bridge(), &NativeChartBridge::magic_trade_requested);
    tools().set_magic_trade_mode(true, c.order_type);
    // Created after arming, so the {"magic", true} notice is not in it and the checks below see
    // just what the drag caused.
    QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
    ASSERT_TRUE(tools()._start_magic_trade_drag(scene_at(150, 1.1)));
    for (const Step& s : c.moves) EXPECT_TRUE(tools()._update_magic_trade_drag(scene_at(s.x, s.price) + s.offset));
    tools()._finish_magic_trade_drag(false);
    EXPECT_FALSE(view_->_magic_trade_drag_active);
    EXPECT_FALSE(view_->_magic_trade_preview_line->isVisible());
    EXPECT_FALSE(view_->_magic_trade_preview_icon_item->isVisible());
    // A request disarms the tool and reports that once. Without a request the tool stays armed and
    // sends no notice, ready for another drag.
    if (c.requests) {
      ASSERT_EQ(requested.count(), 1);
      EXPECT_NEAR(requested.at(0).at(0).toDouble(), 1.1, 1e-9);
      EXPECT_NEAR(requested.at(0).at(1).toDouble(), c.stop, 1e-9);
      EXPECT_EQ(requested.at(0).at(2).toString(), c.sent_type);
      EXPECT_FALSE(view_->_magic_trade_enabled);
      EXPECT_EQ(modes(mode), (QList<QPair<QString, bool>>{{"magic", false}}));
    } else {
      EXPECT_EQ(requested.count(), 0);
      EXPECT_TRUE(view_->_magic_trade_enabled);
      EXPECT_TRUE(mode.isEmpty());
    }
    tools().set_magic_trade_mode(false);
  }
}

// The whole path through the view's event router: a press and drag on the
// viewport, the magnet on but not used.
TEST_F(MagicTest, ViewportDragGoesThroughTheRouterWithoutMagnet) {
  view_->_magnet_enabled = true;
  view_->_magnet_mode = "hard";
  QSignalSpy requested(view_->chart_bridge(), &NativeChartBridge::magic_trade_requested);
  tools().set_magic_trade_mode(true, "limit");
  // toPoint() rounds to whole pixels, so the expected prices are read back from the rounded
  // points. Comparing with 1.1 and 1.095 themselves at 1e-9 could fail on the rounding alone.
  const QPoint press = scene_at(150, 1.1).toPoint();
  const QPoint end = scene_at(150, 1.095).toPoint();
  const double press_price = view_->_scene_to_point(QPointF(press))->y();
  const double end_price = view_->_scene_to_point(QPointF(end))->y();
  mouse(QEvent::MouseButtonPress, press);
  EXPECT_TRUE(view_->_magic_trade_drag_active);
  EXPECT_TRUE(view_->_magic_trade_preview_icon_item->isVisible());
  EXPECT_NEAR(view_->_magic_trade_preview_icon_item->sceneBoundingRect().center().x(), press.x(), 1.0);
  mouse(QEvent::MouseMove, end);
  EXPECT_TRUE(view_->_magic_trade_drag_started);
  // The drag draws the drawing tools' measuring ruler in the Magic colour.
  EXPECT_TRUE(view_->_transient_ruler_active);
  EXPECT_EQ(view_->_transient_ruler_source, "magic");
  ASSERT_TRUE(view_->_transient_ruler_shape.has_value());
  EXPECT_EQ(view_->_transient_ruler_shape->value("style", Json::object()).value("strokeColor", std::string()), "#a855f7");
  mouse(QEvent::MouseButtonRelease, end);
  EXPECT_FALSE(view_->_transient_ruler_active);
  ASSERT_EQ(requested.count(), 1);
  // The tight tolerance also catches a price that the magnet, on in its "hard" mode, has snapped
  // to a nearby bar value.
  EXPECT_NEAR(requested.at(0).at(0).toDouble(), press_price, 1e-9);
  EXPECT_NEAR(requested.at(0).at(1).toDouble(), end_price, 1e-9);
  EXPECT_FALSE(view_->_magic_trade_enabled);
}

TEST_F(MagicTest, ShiftAndEscapeEndTheToolWithoutARequest) {
  for (const int k : {int(Qt::Key_Shift), int(Qt::Key_Escape)}) {
    SCOPED_TRACE(k);
    QSignalSpy requested(view_->chart_bridge(), &NativeChartBridge::magic_trade_requested);
    tools().set_magic_trade_mode(true, "market");
    QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
    ASSERT_TRUE(tools()._start_magic_trade_drag(scene_at(150, 1.1)));
    // Ten bars and 0.005 in price make a real drag, so the missing request below is due to the key
    // and not to a move too short to count.
    tools()._update_magic_trade_drag(scene_at(160, 1.095));
    EXPECT_TRUE(key(*view_, k, k == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier));
    EXPECT_FALSE(view_->_magic_trade_enabled);
    EXPECT_FALSE(view_->_magic_trade_drag_active);
    EXPECT_FALSE(view_->_magic_trade_preview_line->isVisible());
    // A release after the key asks for nothing.
    mouse(QEvent::MouseButtonRelease, scene_at(160, 1.095));
    EXPECT_EQ(requested.count(), 0);
    EXPECT_EQ(modes(mode), (QList<QPair<QString, bool>>{{"magic", false}}));
  }
}

TEST_F(MagicTest, ArmedPressOnAnActionOverlayStartsADragInstead) {
  ManagedTradeOverlayState st;
  st.visible = true;
  st.price = 1.1;
  st.role = "entry";
  st.line_color = "#22c55e";
  st.label = "BUY 0.10";
  st.actions = {{"trade_close", "X", false}};
  // Stored under the same id the overlay is built with, and ahead of sync_geometry(), so that the
  // layout has a state with a button to place.
  tools().states.insert("trade-a-entry", st);
  auto* overlay = new ManagedTradeActionOverlayItem(view_.get(), "trade-a-entry", "dark");
  view_->plot_widget()->scene()->addItem(overlay);
  // Routes button clicks into tools().actions, the log that must stay empty for the armed press
  // and gain one entry for the disarmed one.
  QObject::connect(overlay, &ManagedTradeActionOverlayItem::action_requested,
                   [this](const QString& id, const QString& action) {
                     tools()._on_managed_trade_action_requested(id, action);
                   });
  overlay->sync_geometry();
  const QPointF button = overlay->button_rect("trade_close").center();
  ASSERT_FALSE(button.isNull());

  tools().set_magic_trade_mode(true, "market");
  mouse(QEvent::MouseButtonPress, button);
  EXPECT_TRUE(view_->_magic_trade_drag_active);
  mouse(QEvent::MouseButtonRelease, button);
  EXPECT_TRUE(tools().actions.isEmpty());
  EXPECT_TRUE(view_->_magic_trade_enabled);  // a click without a move stays armed

  // Disarmed, the same press reaches the button.
  tools().set_magic_trade_mode(false);
  mouse(QEvent::MouseButtonPress, button);
  mouse(QEvent::MouseButtonRelease, button);
  EXPECT_EQ(tools().actions, QStringList{"trade-a-entry trade_close"});
}

TEST_F(MagicTest, CursorHotSpotAndViewportCursor) {
  struct Case {
    QSize size;
    QPoint hot;
  };
  // The cases fit a point 72 % across and 22 % down, cut to whole pixels: 100 x 50 gives (72, 11),
  // and 20 x 20 gives 14.4 and 4.4, so (14, 4). A 1 x 1 pixmap has to give (0, 0), the one pixel
  // it holds.
  for (const Case& c : QList<Case>{{{20, 20}, {14, 4}}, {{1, 1}, {0, 0}}, {{100, 50}, {72, 11}}, {{2, 2}, {1, 0}}}) {
    EXPECT_EQ(ChartTradingTools::_magic_trade_cursor_hot_spot(c.size), c.hot) << c.size.width();
  }
  tools().set_magic_trade_mode(true, "market");
  // WA_SetCursor tells a cursor set on the viewport itself from one inherited from its parent.
  // Disarming has to clear it, which the last check of this test confirms.
  EXPECT_TRUE(viewport()->testAttribute(Qt::WA_SetCursor));
  const QCursor armed = viewport()->cursor();
  EXPECT_EQ(armed.shape(), Qt::BitmapCursor);
  EXPECT_EQ(armed.hotSpot(), QPoint(14, 4));
  EXPECT_EQ(armed.pixmap().deviceIndependentSize().toSize(), QSize(20, 20));
  EXPECT_TRUE(view_->_magic_trade_cursor_cache.contains("trade_magic_cursor_gold.png"));
  EXPECT_FALSE(view_->_crosshair_visible);
  // The price scale wins while hovered.
  view_->_price_scale_hover = true;
  // The hover flag was set by hand, so the refresh has to be asked for. The tool is still armed at
  // this point.
  tools()._refresh_magic_trade_cursor();
  EXPECT_EQ(viewport()->cursor().shape(), Qt::SizeVerCursor);
  view_->_price_scale_hover = false;
  tools().set_magic_trade_mode(false);
  EXPECT_FALSE(viewport()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(MagicTest, ModeSwitchesExcludeEachOtherAndReport) {
  QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
  tools().set_magic_trade_mode(true, "limit");
  tools().set_parallel_trade_mode(true);  // disarms Magic without a "magic" notice
  EXPECT_FALSE(view_->_magic_trade_enabled);
  EXPECT_EQ(view_->_magic_trade_order_type, "limit");
  EXPECT_TRUE(view_->_parallel_trade_active);
  tools().set_magic_trade_mode(true, "limit");  // removes the draft without a "parallel" notice
  EXPECT_FALSE(view_->_parallel_trade_active);
  EXPECT_EQ(view_->_parallel_trade_line, nullptr);
  tools().set_magic_trade_mode(false, "stop");  // the type is kept while off
  EXPECT_EQ(view_->_magic_trade_order_type, "stop");
  tools().set_parallel_trade_mode(true);
  tools().set_parallel_trade_mode(false);
  // Six calls, six notices: each call reports its own tool, and the tool it switches off on the
  // way sends nothing. A listener therefore has to read {"parallel", true} as Magic being off too.
  EXPECT_EQ(modes(mode), (QList<QPair<QString, bool>>{{"magic", true},
                                                      {"parallel", true},
                                                      {"magic", true},
                                                      {"magic", false},
                                                      {"parallel", true},
                                                      {"parallel", false}}));
}

// ---- Parallel ---------------------------------------------------------------------

TEST_F(MagicTest, ParallelDraftPriceFollowsLineThenLastCloseThenOne) {
  const double last_close = view_->_all_candles.last().close;
  tools().set_parallel_trade_mode(true);
  canvas::InfiniteLineItem* line = view_->_parallel_trade_line;
  ASSERT_NE(line, nullptr);
  EXPECT_DOUBLE_EQ(line->value(), last_close);
  EXPECT_TRUE(line->movable());
  EXPECT_EQ(line->pen().color(), QColor("#a855f7"));
  EXPECT_EQ(line->pen().dashPattern(), (QList<qreal>{2.0, 4.0}));
  EXPECT_DOUBLE_EQ(line->hoverPen().widthF(), 1.3);
  line->setValue(1.1042);  // the user dragged it
  // Arming again while the draft is up must not reset it: the same line object stays, at the
  // dragged price.
  tools().set_parallel_trade_mode(true);
  EXPECT_EQ(view_->_parallel_trade_line, line);
  EXPECT_DOUBLE_EQ(view_->_parallel_trade_line->value(), 1.1042);
  tools().set_parallel_trade_mode(false);
  EXPECT_EQ(view_->_parallel_trade_line, nullptr);
  EXPECT_EQ(view_->_parallel_trade_action_item, nullptr);
  // Switching off forgot the dragged price, so the new line starts at the last close again and not
  // at 1.1042.
  tools().set_parallel_trade_mode(true);
  EXPECT_DOUBLE_EQ(view_->_parallel_trade_line->value(), last_close);
  tools().clear_parallel_trade_draft();

  // A fresh view has no candles, so there is neither a line nor a close to take the price from,
  // and the fallback of 1.0 applies.
  const auto empty_owner = create_chart_view();
  NativeChartView& empty = *empty_owner;
  empty.resize(600, 400);
  empty.trading_tools()->set_parallel_trade_mode(true);
  ASSERT_NE(empty._parallel_trade_line, nullptr);
  EXPECT_DOUBLE_EQ(empty._parallel_trade_line->value(), 1.0);
}

// The user drags the draft line; its overlay follows it.
TEST_F(MagicTest, ParallelLineDragsAndItsOverlayFollows) {
  tools().set_parallel_trade_mode(true);
  view_->_parallel_trade_line->setValue(1.1);
  auto* overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(view_->_parallel_trade_action_item);
  // The line was moved in code, so the overlay is laid out afresh before its starting height is
  // taken.
  overlay->sync_geometry();
  const double before = overlay->layout_union().center().y();
  const QPointF from = scene_at(150, 1.1);
  const QPointF to = scene_at(150, 1.095);
  mouse(QEvent::MouseButtonPress, from);
  mouse(QEvent::MouseMove, (from + to) / 2);
  mouse(QEvent::MouseMove, to);
  mouse(QEvent::MouseButtonRelease, to);
  EXPECT_NEAR(view_->_parallel_trade_line->value(), 1.095, 0.0002);
  // Compares the overlay's travel with the pointer's, so any fixed offset between overlay and line
  // drops out. No sync_geometry() call comes after the drag: the overlay has to follow by itself.
  EXPECT_NEAR(overlay->layout_union().center().y() - before, to.y() - from.y(), 1.5);
  EXPECT_DOUBLE_EQ(tools()._parallel_draft_overlay_state().price, view_->_parallel_trade_line->value());
}

TEST_F(MagicTest, ParallelOverlayStateAndClicks) {
  EXPECT_FALSE(tools()._parallel_draft_overlay_state().visible);
  tools().set_parallel_trade_mode(true);
  view_->_parallel_trade_line->setValue(1.0975);
  // The state is a snapshot: its price is the line's present value, 1.0975, and not the last close
  // the line started from.
  const ManagedTradeOverlayState st = tools()._parallel_draft_overlay_state();
  EXPECT_TRUE(st.visible);
  EXPECT_DOUBLE_EQ(st.price, 1.0975);
  EXPECT_EQ(st.line_color, "#a855f7");
  EXPECT_TRUE(st.role.isEmpty() && st.label.isEmpty() && st.menu_actions.isEmpty());
  ASSERT_EQ(st.actions.size(), 2);
  EXPECT_EQ(st.actions.at(0).id, "parallel_set");
  EXPECT_EQ(st.actions.at(0).label, "SET");
  EXPECT_TRUE(st.actions.at(0).accent);
  EXPECT_EQ(st.actions.at(1).id, "parallel_cancel");
  EXPECT_EQ(st.actions.at(1).label, "X");
  EXPECT_FALSE(st.actions.at(1).accent);

  struct Case {
    const char* name;
    QString action;
    int requests;
  };
  // SET sends the line's price and ends the draft; X ends it without a request. Both must report
  // {"parallel", false} exactly once and reset the line and overlay pointers, so each round has to
  // arm the tool again.
  for (const Case& c : QList<Case>{{"SET", "parallel_set", 1}, {"X", "parallel_cancel", 0}}) {
    SCOPED_TRACE(c.name);
    tools().set_parallel_trade_mode(true);
    view_->_parallel_trade_line->setValue(1.0975);
    auto* overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(view_->_parallel_trade_action_item);
    ASSERT_NE(overlay, nullptr);
    overlay->sync_geometry();
    ASSERT_TRUE(overlay->isVisible());
    QSignalSpy requested(view_->chart_bridge(), &NativeChartBridge::parallel_trade_requested);
    QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
    const QPointF button = overlay->button_rect(c.action).center();
    mouse(QEvent::MouseButtonPress, button);
    mouse(QEvent::MouseButtonRelease, button);
    ASSERT_EQ(requested.count(), c.requests);
    if (c.requests) { EXPECT_DOUBLE_EQ(requested.at(0).at(0).toDouble(), 1.0975); }
    EXPECT_EQ(modes(mode), (QList<QPair<QString, bool>>{{"parallel", false}}));
    EXPECT_FALSE(view_->_parallel_trade_active);
    EXPECT_EQ(view_->_parallel_trade_line, nullptr);
    EXPECT_EQ(view_->_parallel_trade_action_item, nullptr);
    settle();  // the removed items go
  }
}

TEST_F(MagicTest, EscapeRemovesTheParallelDraftAndDrawingsRendersKeepIt) {
  tools().set_parallel_trade_mode(true);
  // A drawings render purges stray items; the draft is not one of them.
  view_->drawing_tools()->_render_drawings();
  settle();
  ASSERT_NE(view_->_parallel_trade_line, nullptr);
  // Non-null pointers alone would not prove that the draft survived: an item can be taken out of
  // its scene while the view still points at it.
  EXPECT_NE(view_->_parallel_trade_line->scene(), nullptr);
  EXPECT_NE(view_->_parallel_trade_action_item->scene(), nullptr);
  QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
  EXPECT_TRUE(key(*view_, Qt::Key_Escape));
  EXPECT_FALSE(view_->_parallel_trade_active);
  EXPECT_EQ(modes(mode), (QList<QPair<QString, bool>>{{"parallel", false}}));
  // With no tool active the filter lets Escape through, which leaves the key to other handlers.
  EXPECT_FALSE(key(*view_, Qt::Key_Escape));  // nothing left to end
}

}  // namespace
}  // namespace orvanta::test
