// Position lines in the chart view: the held payload (filtering, the
// unchanged-payload shortcut, renders held back by menus, buttons and drags),
// line drags, and the live labels of position and pending-order levels.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QSignalSpy>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_bridge.h"
#include "support/qt_printers.h"
#include "trade_lines_fixture.h"

namespace orvanta::test {
namespace {

using TradePositionLinesTest = TradeLinesTest;

// An item that is missing or of another type gives NAN, which equals nothing, so a comparison
// fails in the test instead of crashing on a null pointer.
double line_value(QGraphicsItem* item) {
  auto* line = dynamic_cast<GuideLineItem*>(item);
  return line ? line->value() : NAN;
}

// ---- payloads ----------------------------------------------------------------------------

TEST_F(TradePositionLinesTest, TheSamePayloadTwiceDrawsAndEmitsNothing) {
  QSignalSpy changed(view_.get(), &NativeChartView::trade_positions_changed);
  const Json shapes = Json::array({position_line("entry", 1.1), position_line("sl", 1.098)});
  set_positions(shapes, true);
  ASSERT_EQ(changed.count(), 1);
  QGraphicsItem* entry = line("trade-p1-entry");
  ASSERT_NE(entry, nullptr);
  // The change signal is asked for again here, so a count that stays at one shows that the
  // unchanged payload suppressed it, not the flag.
  set_positions(shapes, true);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(line("trade-p1-entry"), entry);  // not rebuilt
  // A changed price rebuilds every line.
  set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.097)}), true);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_NE(line("trade-p1-entry"), entry);
  EXPECT_DOUBLE_EQ(line_value(line("trade-p1-sl")), 1.097);
}

TEST_F(TradePositionLinesTest, DecodingKeepsOnlyTaggedHorizontalLines) {
  struct Case {
    const char* name;
    QString text;
    QStringList ids;
    qint64 v;
  };
  // Each variant below breaks one condition: the ray has the right tag but the wrong type, the
  // next has no type at all, and the third is a horizontal line with a foreign tag. The last one
  // differs from a valid stop only in case and surrounding blanks, so it has to be kept.
  Json ray = position_line("tp", 1.102);
  ray["type"] = "ray";
  Json untyped = position_line("tp", 1.103);
  untyped.erase("type");
  untyped["id"] = "untyped";
  Json other_tag = position_line("sl", 1.099);
  other_tag["id"] = "other";
  other_tag["style"]["tag"] = "alert";
  Json shouting = position_line("sl", 1.098);
  shouting["type"] = " HLINE ";
  shouting["style"]["tag"] = " Trade_SLTP ";
  const Json mixed = Json::array({position_line("entry", 1.1), pending_line("order", 1.1), ray, untyped, other_tag,
                                  shouting, "not an object"});
  const Case cases[] = {
      {"foreign shapes dropped, case and blanks ignored", payload(mixed), {"trade-p1-entry", "trade-p1-sl"}, 1},
      {"no v gives 1", json_compact_q(Json{{"shapes", Json::array({position_line("tp", 1.1)})}}), {"trade-p1-tp"}, 1},
      {"v kept", json_compact_q(Json{{"v", 3}, {"shapes", Json::array()}}), {}, 3},
      {"v 0 gives 1", json_compact_q(Json{{"v", 0}, {"shapes", Json::array()}}), {}, 1},
      {"text that does not parse is empty", "{\"v\":", {}, 1},
      {"an array is empty", "[1,2]", {}, 1},
      {"empty text is empty", "", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs before each case so that an empty result cannot be left over from the case before, and
    // so that a payload wrongly ignored would show the old entry line.
    set_positions(Json::array({position_line("entry", 1.2)}));  // something to replace
    view_->set_trade_positions_state(c.text);
    const Json held_payload = view_->_trade_positions_payload;
    EXPECT_EQ(held_payload["v"].get<qint64>(), c.v);
    EXPECT_EQ(held_payload["engine"], "native-trade");
    QStringList ids;
    for (const Json& s : held_payload["shapes"]) ids << QString::fromStdString(s["id"].get<std::string>());
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(view_->_trade_position_items.size(), c.ids.size());
    // The first case feeds in a pending-order line. It is horizontal too, but its tag belongs to
    // the drawing tools, so it must not come back out of the position export.
    EXPECT_FALSE(view_->export_trade_positions_state().contains("trade_pending_order"));
  }
}

TEST_F(TradePositionLinesTest, LinesAreLockedByRoleAndStackedByLock) {
  // Despite the variable's name this is the target line; the stop in this test stays unlocked so
  // that both outcomes are covered.
  Json locked_sl = position_line("tp", 1.102);
  locked_sl["locked"] = true;
  set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.098), locked_sl}));
  struct Case {
    const char* id;
    bool movable;
    double z;
  };
  // The entry's payload says locked is false, yet it cannot be moved: its role alone locks it.
  // Movable lines have the higher z value, so where lines overlap they lie on top and Qt offers
  // them the mouse first.
  for (const Case& c : {Case{"trade-p1-entry", false, 135}, Case{"trade-p1-sl", true, 140},
                        Case{"trade-p1-tp", false, 135}}) {
    SCOPED_TRACE(c.id);
    auto* item = dynamic_cast<GuideLineItem*>(line(c.id));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->isMovable(), c.movable);
    EXPECT_EQ(item->zValue(), c.z);
    // Equal pens mean that hovering does not change how the line looks.
    EXPECT_EQ(item->hoverPen(), item->pen());
    EXPECT_EQ(item->pen().style(), Qt::CustomDashLine);
  }
}

// A render asked for while an overlay is handled waits for it; the new
// payload is held and drawn when the interaction ends.
TEST_F(TradePositionLinesTest, ARenderDuringAnOverlayInteractionWaitsForItsEnd) {
  struct Case {
    const char* name;
    std::function<void(ChartTradingTools&, bool)> hold;
  };
  const Case cases[] = {
      {"open menu", [](ChartTradingTools& t, bool on) { t._set_managed_trade_menu_open("trade-p1-entry", on); }},
      {"held button", [](ChartTradingTools& t, bool on) { t._set_managed_trade_action_active("trade-p1-sl", on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.098)}));
    // The hold has to start before the new payload arrives, since it is the arrival that decides
    // between drawing and deferring.
    c.hold(t(), true);
    set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.095)}));
    EXPECT_TRUE(view_->_trade_positions_render_deferred_while_moving);
    EXPECT_DOUBLE_EQ(line_value(line("trade-p1-sl")), 1.098);
    // The payload is replaced at once even though the drawn line is still the old one, so readers
    // of the held shapes see 1.095 while the item shows 1.098.
    EXPECT_DOUBLE_EQ(held("trade-p1-sl")["p"].get<double>(), 1.095);
    // Nothing is set or settled after this call, so ending the hold must itself draw the waiting
    // payload before it returns.
    c.hold(t(), false);
    EXPECT_FALSE(view_->_trade_positions_render_deferred_while_moving);
    EXPECT_DOUBLE_EQ(line_value(line("trade-p1-sl")), 1.095);
  }
}

// An id left in the open-menu or held-button set after its line went away
// would hold back every later render.
TEST_F(TradePositionLinesTest, StaleOverlayIdsDoNotHoldBackRenders) {
  set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.098)}));
  // Written straight into the view's sets, past the setters, to imitate ids whose closing call
  // will never come. The next payload has to drop them by comparing the sets with the ids it
  // contains.
  view_->_managed_trade_open_menu_ids.insert("trade-gone-entry");
  view_->_managed_trade_action_active_ids.insert("trade-gone-sl");
  view_->_managed_trade_open_menu_ids.insert("trade-p1-entry");  // still there: keeps holding
  set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.096)}));
  EXPECT_FALSE(view_->_managed_trade_open_menu_ids.contains("trade-gone-entry"));
  EXPECT_FALSE(view_->_managed_trade_action_active_ids.contains("trade-gone-sl"));
  EXPECT_TRUE(view_->_trade_positions_render_deferred_while_moving);
  t()._set_managed_trade_menu_open("trade-p1-entry", false);
  EXPECT_DOUBLE_EQ(line_value(line("trade-p1-sl")), 1.096);

  // The line of the open menu itself leaves: the render runs at once.
  t()._set_managed_trade_menu_open("trade-p1-entry", true);
  // Without the entry line in the payload its menu id is dropped as well. Nothing is left to hold
  // the render back, so it is not deferred even though the menu was never closed.
  set_positions(Json::array({position_line("sl", 1.094)}));
  EXPECT_FALSE(view_->_trade_positions_render_deferred_while_moving);
  EXPECT_TRUE(view_->_managed_trade_open_menu_ids.isEmpty());
  EXPECT_EQ(line("trade-p1-entry"), nullptr);
  EXPECT_DOUBLE_EQ(line_value(line("trade-p1-sl")), 1.094);
}

TEST_F(TradePositionLinesTest, AWindowTransitionDrawsADeferredPayloadAtOnce) {
  set_positions(Json::array({position_line("entry", 1.1), position_line("sl", 1.098)}));
  t()._set_managed_trade_menu_open("trade-p1-entry", true);
  const QString newer = payload(Json::array({position_line("entry", 1.1), position_line("sl", 1.093)}));
  view_->set_trade_positions_state(newer);
  ASSERT_DOUBLE_EQ(line_value(line("trade-p1-sl")), 1.098);
  // The menu is still open at this point, so the reset has to draw the waiting payload by itself
  // and not wait for the menu to close.
  view_->drawing_tools()->_reset_transient_drawing_state_for_window_transition();
  EXPECT_DOUBLE_EQ(line_value(line("trade-p1-sl")), 1.093);
  EXPECT_FALSE(view_->_trade_positions_render_deferred_while_moving);
}

TEST_F(TradePositionLinesTest, DraggingAStopWritesTheLiveLabelAndEmitsOnTheDrop) {
  Json money = Json{{"trade_tick_size", 0.00001}, {"trade_tick_value", 1.0}};
  set_positions(Json::array({position_line("entry", 1.1, money), position_line("sl", 1.098, money)}));
  QSignalSpy changed(view_.get(), &NativeChartView::trade_positions_changed);
  QSignalSpy modes(view_->chart_bridge(), &NativeChartBridge::trade_tool_mode_changed);
  // Position 120 is a fifth of the way into the visible bars, which keeps the pointer on the bare
  // line and away from the labels at the right end.
  mouse(QEvent::MouseButtonPress, at_price(1.098, 120));
  mouse(QEvent::MouseMove, at_price(1.0985, 120));
  // The press alone does not have to start the drag; after the first move the view must know which
  // line is moving and report that it is busy.
  ASSERT_EQ(view_->_moving_trade_position_id, QString("trade-p1-sl"));
  EXPECT_TRUE(view_->has_blocking_chart_interaction());
  ASSERT_GE(modes.count(), 1);
  EXPECT_EQ(modes.at(0).at(0).toString(), "trade_line_drag");
  EXPECT_TRUE(modes.at(0).at(1).toBool());

  // A payload mid-drag is held but not drawn; the drop writes into it.
  Json newer_sl = position_line("sl", 1.098, money);
  // The text differs from the held one, so this payload is not taken as unchanged. It also makes
  // visible later that the drop overwrites the label in the newer payload.
  newer_sl["style"]["text"] = "SL from manager";
  set_positions(Json::array({position_line("entry", 1.1, money), newer_sl}));
  EXPECT_TRUE(view_->_trade_positions_render_deferred_while_moving);
  mouse(QEvent::MouseMove, at_price(1.0990, 120));
  mouse(QEvent::MouseButtonRelease, at_price(1.0990, 120));
  settle();

  EXPECT_FALSE(view_->_moving_trade_position_id);
  EXPECT_EQ(modes.last().at(0).toString(), "trade_line_drag");
  EXPECT_FALSE(modes.last().at(1).toBool());
  const double dropped = held("trade-p1-sl")["p"].get<double>();
  // The price comes from a pixel, so it is compared loosely: on a plot 400 pixels high the 0.02
  // range gives 0.00005 for each pixel.
  EXPECT_NEAR(dropped, 1.0990, 0.00005);
  EXPECT_DOUBLE_EQ(line_value(line("trade-p1-sl")), dropped);
  EXPECT_FALSE(view_->_trade_positions_render_deferred_while_moving);
  // One signal for the whole drag: neither the moves nor the payload that arrived in between,
  // which was set without emitting, may add another.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toString(), "EURUSD");
  const Json out = *json_parse(changed.at(0).at(1).toString());
  ASSERT_EQ(out["shapes"].size(), 2u);
  EXPECT_DOUBLE_EQ(out["shapes"][1]["p"].get<double>(), dropped);
  const QString label = QString::fromStdString(out["shapes"][1]["style"]["text"].get<std::string>());
  // At exactly 1.0990 the stop is 100 ticks from the entry, so volume 0.1 gives "sl-10.00". The
  // drop may land a few ticks off, so only the prefix is checked.
  EXPECT_TRUE(label.startsWith("sl-")) << label.toStdString();
}

TEST_F(TradePositionLinesTest, ThePressOnALockedLineDoesNotMoveIt) {
  Json locked = position_line("sl", 1.098);
  locked["locked"] = true;
  set_positions(Json::array({locked}));
  QSignalSpy changed(view_.get(), &NativeChartView::trade_positions_changed);
  // The same gesture as in the drag test, so the lock is what makes the difference: no signal is
  // emitted and the held price stays the same.
  mouse(QEvent::MouseButtonPress, at_price(1.098, 120));
  mouse(QEvent::MouseMove, at_price(1.0995, 120));
  mouse(QEvent::MouseButtonRelease, at_price(1.0995, 120));
  settle();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_DOUBLE_EQ(held("trade-p1-sl")["p"].get<double>(), 1.098);
}

// ---- labels ------------------------------------------------------------------------------

TEST_F(TradePositionLinesTest, PositionLevelLabels) {
  struct Case {
    const char* name;
    Json entry;  // null: no entry line
    Json level;
    double price;
    QString label;
  };
  // With these values 1.0998 is 20 ticks below an entry at 1.1, and 20 times 1.0 times volume 0.1
  // gives 2.00. The dash in "sl-2.00" is a separator and not a minus, as the target's "tp-5.00"
  // shows.
  const Json tick = Json{{"trade_tick_size", 0.00001}, {"trade_tick_value", 1.0}};
  Json no_uid_entry = position_line("entry", 1.1, tick);
  // Without a uid on either line the two are paired by ticket and account. Changing the account
  // alone breaks the pair, and the label falls back to the role and the plain price.
  no_uid_entry["style"].erase("uid");
  Json no_uid_sl = position_line("sl", 0, Json{{"volume", 0.1}});
  no_uid_sl["style"].erase("uid");
  no_uid_sl["style"].erase("trade_tick_size");
  Json other_account = no_uid_sl;
  other_account["style"]["account_key"] = "other";
  // Here the amount comes from the contract size: 0.0005 times 100000 times volume 1.0 is 50.00.
  // The volume is the level's own, since the entry's 0.1 would give 5.00, while the level's null
  // side is filled in from the entry.
  Json sell_entry = position_line("entry", 1.1, Json{{"side", "sell"}, {"trade_contract_size", 100000}});
  Json sell_tp = position_line("tp", 0, Json{{"side", nullptr}, {"volume", 1.0}});
  const Case cases[] = {
      {"buy stop 0.00020 below", position_line("entry", 1.1, tick), position_line("sl", 0, tick), 1.0998, "sl-2.00"},
      {"buy stop above the entry keeps no sign", position_line("entry", 1.1, tick), position_line("sl", 0, tick),
       1.1002, "sl-2.00"},
      {"money data from the entry", position_line("entry", 1.1, tick), position_line("tp", 0), 1.1005, "tp-5.00"},
      {"no entry line", Json(), position_line("sl", 0), 1.085, "SL 1.08500"},
      {"entry without a side", position_line("entry", 1.1, Json{{"side", "flat"}}),
       position_line("tp", 0, Json{{"side", ""}}), 1.2, "TP 1.20000"},
      {"ticket and account when no uid", no_uid_entry, no_uid_sl, 1.0998, "sl-2.00"},
      {"another account is another position", no_uid_entry, other_account, 1.0998, "SL 1.09980"},
      {"contract size, sell side from the entry", sell_entry, sell_tp, 1.0995, "tp-50.00"},
      {"no money data gives the distance", position_line("entry", 1.1), position_line("tp", 0), 1.1003,
       "tp-0.0003"},
      {"an entry keeps its text", Json(), position_line("entry", 1.1), 1.2, "BUY 0.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json shapes = Json::array();
    if (!c.entry.is_null()) shapes.push_back(c.entry);
    // Only the entry is held; the level is passed to the call directly. A case without an entry
    // sets an empty list, which also clears the entry of the case before. Most levels carry a
    // price of 0, so their label has to come from the price argument.
    set_positions(shapes);
    EXPECT_EQ(t()._trade_position_live_level_label(c.level, c.price), c.label);
  }
}

TEST_F(TradePositionLinesTest, AmountTexts) {
  // Amounts from 1 up have two decimals, while smaller ones keep the digits they need, so 0.5 is
  // not padded. The sign is dropped, a tiny amount rounds to "0", and NAN becomes "0.00".
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"}, {0.005, "0.005"}, {0.0000001, "0"}, {12.5, "12.50"}, {-3.0, "3.00"}, {0.125, "0.125"},
      {1.0, "1.00"}, {0.01, "0.01"},  {NAN, "0.00"},
  };
  for (const auto& [amount, text] : cases) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(ChartTradingTools::_trade_level_format_amount(amount), text);
  }
}

TEST_F(TradePositionLinesTest, PendingLevelsClampAndLabel) {
  struct Case {
    const char* name;
    Json order_style;
    const char* role;
    double price;
    double held;
    QString label;
  };
  // A level has to stay at least one point on its own side of the entry. A buy target asked for at
  // 1.0990 is moved to 1.1 plus 0.0001, and that one point times 10.0 times volume 0.5 gives 5.00.
  // For a sell the sides swap, so a target asked for at 1.1050 ends at 1.0999.
  const Case cases[] = {
      {"buy target held above the entry", Json::object(), "tp", 1.0990, 1.1001, "TP  P/L +5.00"},
      {"buy stop held below the entry", Json::object(), "sl", 1.1050, 1.0999, "SL  P/L -5.00"},
      {"buy stop 0.0020 below", Json::object(), "sl", 1.0980, 1.0980, "SL  P/L -100.00"},
      {"sell side from the kind", Json{{"side", ""}, {"order_kind", "sell_limit"}}, "tp", 1.1050, 1.0999,
       "TP  P/L +5.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_drawings(Json::array({pending_line("order", 1.1, c.order_style)}));
    Json level = pending_line(c.role, 0, c.order_style);
    // With these keys gone, the point, its value and the entry price have to be found on the drawn
    // order line that the level belongs to.
    level["style"].erase("point");
    level["style"].erase("point_value_usd");
    level["style"].erase("entry_price");
    const auto held_price = t()._pending_constrain_level_price(level, c.price);
    ASSERT_TRUE(held_price);
    EXPECT_NEAR(*held_price, c.held, 1e-12);
    EXPECT_EQ(t()._pending_level_live_label(level, *held_price), c.label);
  }
  // Without a point the step is the chart's minimum move.
  Json bare = pending_line("sl", 0, Json{{"client_tag", "tag-2"}, {"order_ticket", 203}});
  bare["style"].erase("point");
  EXPECT_NEAR(*t()._pending_constrain_level_price(bare, 1.2), 1.1 - 0.00001, 1e-12);
  // A price that is not a number has no nearest valid level, so the result is empty and not a
  // clamped price.
  EXPECT_FALSE(t()._pending_constrain_level_price(bare, NAN));
  const auto badge = t()._pending_level_badge(pending_line("sl", 0), 1.098);
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->fill, "rgba(255,69,58,0.14)");
  EXPECT_EQ(badge->stroke, "#FF453A");
}

TEST_F(TradePositionLinesTest, APendingStopDroppedGetsItsLabelAndLosesItsBadge) {
  Json sl = pending_line("sl", 1.099, Json{{"profitBadgeText", "P/L -50.00"}, {"profitBadgeFill", "x"},
                                          {"profitBadgeStroke", "y"}, {"profitBadgeTextColor", "z"}});
  set_drawings(Json::array({pending_line("order", 1.1), sl}));
  mouse(QEvent::MouseButtonPress, at_price(1.099, 120));
  mouse(QEvent::MouseMove, at_price(1.0985, 120));
  mouse(QEvent::MouseMove, at_price(1.0980, 120));
  mouse(QEvent::MouseButtonRelease, at_price(1.0980, 120));
  settle();
  const Json* shape = view_->drawing_tools()->_shape_by_id("pending-tag-1-sl");
  ASSERT_NE(shape, nullptr);
  const double p = (*shape)["p"].get<double>();
  EXPECT_NEAR(p, 1.098, 0.00005);
  const Json& style = (*shape)["style"];
  // The expected text is worked out from the price that was really held after the drop, so a pixel
  // of rounding does not matter. At exactly 1.098 it would be 20 points, or "SL  P/L -100.00".
  EXPECT_EQ(QString::fromStdString(style["text"].get<std::string>()),
            t()._pending_level_live_label(*shape, p));
  EXPECT_TRUE(QString::fromStdString(style["text"].get<std::string>()).startsWith("SL  P/L -"));
  // The result is now part of the line's text. A badge left behind would still show the loss of
  // 50.00 that belonged to the old price.
  for (const char* key : {"profitBadgeText", "profitBadgeFill", "profitBadgeStroke", "profitBadgeTextColor"}) {
    EXPECT_FALSE(style.contains(key)) << key;
  }
}

}  // namespace
}  // namespace orvanta::test
