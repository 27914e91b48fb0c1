// Dragging a new stop or target out of a position's entry line or a placed
// order's line: where a drag may start, the preview, the written level and
// what is emitted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>

#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_bridge.h"
#include "support/qt_printers.h"
#include "trade_lines_fixture.h"

namespace orvanta::test {
namespace {

// Splits a bracket drag into drag(), which leaves the button down, and release(), so that a test
// can look at the preview in between. The remaining helpers turn mode signals and stored shapes
// into string lists.
class TradeBracketDragTest : public TradeLinesTest {
 protected:
  // Moves in two steps, through the middle price and then to the end: from 1.1 to 1.095 the
  // pointer passes 1.0975. The bar x stays the same, so the movement is purely vertical.
  void drag(double from_price, double to_price, double x = 130) {
    mouse(QEvent::MouseButtonPress, at_price(from_price, x));
    mouse(QEvent::MouseMove, at_price((from_price + to_price) / 2, x));
    mouse(QEvent::MouseMove, at_price(to_price, x));
  }
  void release(double price, double x = 130) {
    mouse(QEvent::MouseButtonRelease, at_price(price, x));
    settle();
  }
  // Keeps only the signals named trade_bracket_drag and writes their flag as "on" or "off".
  // Changes of other tool modes are left out, so they cannot disturb the comparison.
  static QStringList modes(const QSignalSpy& spy) {
    QStringList out;
    for (const auto& args : spy) {
      if (args.at(0).toString() == "trade_bracket_drag") out << (args.at(1).toBool() ? "on" : "off");
    }
    return out;
  }
  // Ids in the order in which the payload stores the shapes, so that a duplicate or a reordering
  // shows up.
  QStringList position_ids() const {
    QStringList out;
    for (const Json& s : view_->_trade_positions_payload["shapes"]) out << QString::fromStdString(s["id"]);
    return out;
  }
};

// Six pixels still start a drag, seven do not. Scene y grows downwards, so a positive offset
// presses above the line and the negative one below it.
TEST_F(TradeBracketDragTest, APressStartsWithinSixPixelsOfTheEntry) {
  for (const auto& [offset, starts] : {std::pair{6.0, true}, std::pair{7.0, false}, std::pair{-6.0, true}}) {
    SCOPED_TRACE(offset);
    set_positions(Json::array({position_line("entry", 1.1)}));
    QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
    mouse(QEvent::MouseButtonPress, at_price(1.1, 130) - QPointF(0, offset));
    EXPECT_EQ(view_->_trade_bracket_drag_active, starts);
    EXPECT_EQ(modes(mode), starts ? QStringList{"on"} : QStringList{});
    // While the button is down the drag also counts as an interaction that blocks others.
    if (starts) { EXPECT_TRUE(view_->has_blocking_chart_interaction()); }
    // Released even when nothing started, so that the next row begins with the button up.
    release(1.1);
    EXPECT_FALSE(view_->_trade_bracket_drag_active);
  }
}

// Each press lies exactly on the line, so distance cannot be the reason for a refusal; only the
// draft state, the absent ticket or the role can.
TEST_F(TradeBracketDragTest, LinesThatStartNothing) {
  Json draft = pending_line("order", 1.1, Json{{"state", "draft"}});
  Json ticketless = pending_line("order", 1.1, Json{{"order_ticket", 0}, {"ticket", 0}});
  Json no_ticket_entry = position_line("entry", 1.1, Json{{"ticket", 0}});
  struct Case {
    const char* name;
    Json positions;
    Json drawings;
  };
  const Case cases[] = {
      {"a draft order", Json::array(), Json::array({draft})},
      {"an order without a ticket", Json::array(), Json::array({ticketless})},
      {"a position without a ticket", Json::array({no_ticket_entry}), Json::array()},
      {"a stop line", Json::array({position_line("sl", 1.1)}), Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both payloads are replaced for each row, an empty array included, so no line of an earlier
    // row stays to be pressed.
    set_positions(c.positions);
    set_drawings(c.drawings);
    mouse(QEvent::MouseButtonPress, at_price(1.1, 130));
    EXPECT_FALSE(view_->_trade_bracket_drag_active);
    release(1.1);
  }
}

// Below a buy entry the new level is a stop. The red dotted preview shows during the drag; the
// level is written and emitted once, on release.
TEST_F(TradeBracketDragTest, ANewStopFromABuyEntry) {
  // The tick size is set on the entry to see that the new stop takes it over.
  set_positions(Json::array({position_line("entry", 1.1, Json{{"trade_tick_size", 0.00001}})}));
  QSignalSpy changed(view_.get(), &NativeChartView::trade_positions_changed);
  QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
  drag(1.1, 1.095);
  // Active is set by the press, started only by enough vertical movement.
  ASSERT_TRUE(view_->_trade_bracket_drag_started);
  EXPECT_EQ(view_->_trade_bracket_drag_mode, "sl");
  EXPECT_TRUE(view_->_trade_bracket_preview_line->isVisible());
  EXPECT_EQ(view_->_trade_bracket_preview_line->pen().color(), QColor("#FF3B30"));
  EXPECT_EQ(view_->_trade_bracket_preview_line->pen().dashPattern(), (QList<qreal>{2, 4}));
  release(1.095);

  EXPECT_EQ(modes(mode), (QStringList{"on", "off"}));
  EXPECT_FALSE(view_->_trade_bracket_preview_line->isVisible());
  ASSERT_EQ(changed.count(), 1);
  // The second argument of the signal is the whole positions payload as JSON text.
  const Json out = *json_parse(changed.at(0).at(1).toString());
  ASSERT_EQ(out["shapes"].size(), 2u);
  // The new stop is appended behind the entry. Its id comes from the entry's, with sl in place of
  // the last part, and uid and ticket are copied from it.
  const Json& sl = out["shapes"][1];
  EXPECT_EQ(sl["id"], "trade-p1-sl");
  // The price is read back from a pointer position, hence a tolerance and not an exact match.
  EXPECT_NEAR(sl["p"].get<double>(), 1.095, 0.00005);
  EXPECT_EQ(sl["locked"], false);
  EXPECT_EQ(sl["style"]["text"], "SL");
  EXPECT_EQ(sl["style"]["role"], "sl");
  EXPECT_EQ(sl["style"]["tag"], "trade_sltp");
  EXPECT_EQ(sl["style"]["uid"], "P1");
  EXPECT_EQ(sl["style"]["ticket"], 101);
  EXPECT_EQ(sl["style"]["strokeColor"], "#FF3B30");
  EXPECT_EQ(sl["style"]["fontSize"], 11);
  EXPECT_EQ(sl["style"]["textAlign"], "right");
  EXPECT_EQ(sl["style"]["trade_tick_size"], 0.00001);
  // Besides being stored, the stop must have been drawn as an item.
  EXPECT_NE(view_->_trade_position_items.value("trade-p1-sl"), nullptr);
}

TEST_F(TradeBracketDragTest, AnExistingTargetMovesAndKeepsItsId) {
  Json tp = position_line("tp", 1.102, Json{{"profitBadgeText", "P/L +20.00"}});
  // An id that does not follow the naming pattern shows that the target is found by its role.
  // Looking for the generated id would add a second target.
  tp["id"] = "custom-target";
  tp["locked"] = true;
  set_positions(Json::array({position_line("entry", 1.1), tp}));
  QSignalSpy changed(view_.get(), &NativeChartView::trade_positions_changed);
  drag(1.1, 1.104);
  release(1.104);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(position_ids(), (QStringList{"trade-p1-entry", "custom-target"}));
  const Json& moved = view_->_trade_positions_payload["shapes"][1];
  EXPECT_NEAR(moved["p"].get<double>(), 1.104, 0.00005);
  // The target was locked before; writing the level unlocks it.
  EXPECT_EQ(moved["locked"], false);
  EXPECT_EQ(moved["style"]["profitBadgeText"], "P/L +20.00");  // keys not written are kept
  EXPECT_EQ(moved["style"]["strokeColor"], "#34C759");
}

// Two pixels down are too little to choose a level, however far the pointer goes sideways. The
// mode still turns on and off, but no preview shows and the exported state stays the same text.
TEST_F(TradeBracketDragTest, SidewaysOnlyWritesNothing) {
  set_positions(Json::array({position_line("entry", 1.1)}));
  const QString before = view_->export_trade_positions_state();
  QSignalSpy changed(view_.get(), &NativeChartView::trade_positions_changed);
  QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
  const QPointF start = at_price(1.1, 130);
  mouse(QEvent::MouseButtonPress, start);
  mouse(QEvent::MouseMove, start + QPointF(60, 2));
  EXPECT_FALSE(view_->_trade_bracket_preview_line->isVisible());
  mouse(QEvent::MouseButtonRelease, start + QPointF(80, 2));
  settle();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(modes(mode), (QStringList{"on", "off"}));
  EXPECT_EQ(view_->export_trade_positions_state(), before);
}

// Near the entry the drag wins over grabbing a stop that lies under the
// pointer; Escape ends it without writing.
TEST_F(TradeBracketDragTest, TheEntryWinsOverAStopUnderThePointerAndEscapeEndsIt) {
  // The stop lies 0.00004 below the entry, so a press on it is still within the entry's reach.
  set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.09996)}));
  const QString before = view_->export_trade_positions_state();
  QSignalSpy changed(view_.get(), &NativeChartView::trade_positions_changed);
  QSignalSpy mode(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
  drag(1.09996, 1.097);
  EXPECT_TRUE(view_->_trade_bracket_drag_started);
  EXPECT_EQ(view_->_trade_bracket_drag_shape_id, QString("trade-p1-entry"));
  // No stop is being moved, so the press started one gesture and not two.
  EXPECT_FALSE(view_->_moving_trade_position_id);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view_->plot_widget()->viewport(), &escape);
  EXPECT_FALSE(view_->_trade_bracket_drag_active);
  EXPECT_FALSE(view_->_trade_bracket_preview_line->isVisible());
  // The button is let go after Escape has ended the drag. This must neither write a level nor send
  // a second "off".
  release(1.097);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(modes(mode), (QStringList{"on", "off"}));
  EXPECT_EQ(view_->export_trade_positions_state(), before);
}

// Sets side and entry price by hand, without a drag. For a sell, prices above the entry are stops;
// for a buy, prices below it. A price equal to the entry counts as a target on both sides.
TEST_F(TradeBracketDragTest, RolesFollowTheSideOfTheEntry) {
  struct Case {
    const char* side;
    double price;
    const char* role;
  };
  const Case cases[] = {{"sell", 1.101, "sl"}, {"sell", 1.099, "tp"}, {"sell", 1.1, "tp"},
                        {"buy", 1.099, "sl"},  {"buy", 1.101, "tp"},  {"buy", 1.1, "tp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.side) + " " + std::to_string(c.price));
    view_->_trade_bracket_drag_side = c.side;
    view_->_trade_bracket_entry_price = 1.1;
    EXPECT_EQ(t()._trade_bracket_role_for_price(c.price), c.role);
  }
  // The side can be read from the line's text alone, in either case, and "long" counts as buy.
  EXPECT_EQ(ChartTradingTools::_trade_bracket_drag_side_for_style(Json{{"text", "SELL 0.10"}}), "sell");
  EXPECT_EQ(ChartTradingTools::_trade_bracket_drag_side_for_style(Json{{"text", "long"}}), "buy");
}

TEST_F(TradeBracketDragTest, IdsForNewLevels) {
  struct Case {
    Json source;
    const char* id;
  };
  // An id ending in -entry keeps its stem. Otherwise a pending order uses its client tag, with
  // slashes and inner spaces turned into dashes: " a/b c " gives a-b-c, and a tag of slashes alone
  // falls back to "pending". Other lines use the uid, then the ticket, then the word position.
  const Case cases[] = {
      {Json{{"id", "trade-abc-entry"}}, "trade-abc-sl"},
      {Json{{"id", "x"}, {"style", {{"tag", "trade_pending_order"}, {"client_tag", " a/b c "}}}}, "pending-a-b-c-sl"},
      {Json{{"id", "x"}, {"style", {{"tag", "trade_pending_order"}, {"client_tag", "//"}}}}, "pending-pending-sl"},
      {Json{{"id", "x"}, {"style", {{"uid", "acc:42"}}}}, "trade-acc-42-sl"},
      {Json{{"id", "x"}, {"style", {{"ticket", 42}}}}, "trade-42-sl"},
      {Json{{"id", "x"}}, "trade-position-sl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ChartTradingTools::_trade_position_shape_id_for_role(c.source, "sl"), c.id);
  }
}

TEST_F(TradeBracketDragTest, APendingOrdersNewStopGoesIntoTheDrawings) {
  Json order = pending_line("order", 1.1);
  // An order without a state is treated as placed and may start a drag; only the draft above is
  // refused.
  order["style"].erase("state");
  set_drawings(Json::array({order}));
  // Counted before the drag, because the new stop must not add a step to the drawings' undo
  // history.
  const qsizetype undo_steps = view_->_drawings_history_undo.size();
  QSignalSpy drawings(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  QSignalSpy positions(view_.get(), &NativeChartView::trade_positions_changed);
  drag(1.1, 1.097);
  release(1.097);
  ASSERT_GE(drawings.count(), 1);
  // The source line decides where the level goes: for an order into the drawings, so the positions
  // signal stays silent.
  EXPECT_EQ(positions.count(), 0);
  EXPECT_EQ(view_->_drawings_history_undo.size(), undo_steps);
  const Json* sl = view_->drawing_tools()->_shape_by_id("pending-tag-1-sl");
  ASSERT_NE(sl, nullptr);
  EXPECT_NEAR((*sl)["p"].get<double>(), 1.097, 0.00005);
  // The stop is written as placed although the order had no state to copy; client tag and ticket
  // do come from the order.
  EXPECT_EQ((*sl)["style"]["state"], "placed");
  EXPECT_EQ((*sl)["style"]["client_tag"], "tag-1");
  EXPECT_EQ((*sl)["style"]["order_ticket"], 202);
  EXPECT_EQ((*sl)["style"]["tag"], "trade_pending_order");
  // The last signal must already carry the new stop, or a listener would save drawings without it.
  EXPECT_TRUE(json_parse(drawings.last().at(2).toString())->dump().find("pending-tag-1-sl") != std::string::npos);
}

}  // namespace
}  // namespace orvanta::test
