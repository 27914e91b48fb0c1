/*
 * Exercises the locked "rr" shapes that the trading tools add to the chart's drawings for a
 * position: their span in bars, their style, and when they are refused, replaced, undone or
 * removed. Most tests call the tools and then read the outcome back from the view's drawings
 * payload, filtered down to the tagged boxes. The last one calls the matching predicate directly
 * on hand-made shapes, because that rule decides which boxes a given set of metadata refers to.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_bridge.h"
#include "magic_tools_fixture.h"

namespace orvanta::test {
namespace {

using BoxesTest = MagicToolsTest;

// Returns copies, so a list taken earlier does not follow later edits; tests call this again after
// an undo or a removal.
QList<Json> auto_boxes(const NativeChartView& view) {
  QList<Json> out;
  for (const Json& s : view._drawings_payload()["shapes"]) {
    if (ChartTradingTools::_is_auto_rr_snapshot(s)) out << s;
  }
  return out;
}

// The symbol is lower case on purpose, as the style test expects "EURUSD" back. An open_time of 0
// means none is known, and an empty side leaves it to be worked out from the prices.
Json meta(const char* uid, qint64 ticket, qint64 open_time = 0, const char* side = "") {
  return Json{{"uid", uid}, {"ticket", ticket}, {"account_key", "trade-account:demo:1"}, {"symbol", "eurusd"},
              {"side", side}, {"open_time", open_time}};
}

// Creates a box and returns what the completion said; fails when the
// completion did not run before create_auto_rr returned.
bool create(ChartTradingTools& tools, double entry, double stop, int candles, const Json& m) {
  // Stays empty until the callback runs, which tells "never called" from "called with false". The
  // callback holds a reference to this local, so it must not run after the function has returned.
  std::optional<bool> answer;
  tools.create_auto_rr(entry, stop, candles, m, [&](bool ok) { answer = ok; });
  EXPECT_TRUE(answer.has_value());
  return answer.value_or(false);
}

TEST_F(BoxesTest, BoxSpansBarsNotSecondsAcrossAWeekend) {
  // H1 bars: ten on Friday, then Monday after a 49 h gap.
  const qint64 t0 = 1700805600;  // Fri 2023-11-24 06:00 UTC
  Json bars = make_bars(10, t0, 3600, 1.1);
  // The second run starts 49 hours after bar 9, so bar 10 lies at t0 + 58 h and list indexes no
  // longer follow the clock.
  for (const Json& b : make_bars(10, t0 + 9 * 3600 + 49 * 3600, 3600, 1.1, 9)) bars.push_back(b);
  view_->set_context("EURUSD", "H1");
  view_->set_candles(bars);
  settle();
  const auto t = [&](int i) { return bars.at(i).at("time").get<qint64>(); };

  struct Case {
    const char* name;
    qint64 open_time;
    int candles;
    qint64 end;
  };
  // The end is found by counting bars. From bar 8, three candles reach bar 11 at t0 + 59 h, where
  // plain hours would give t0 + 11 h. Past the last bar there is nothing to count, so each candle
  // adds 3600 seconds.
  const QList<Case> cases = {
      {"across the gap", t(8), 3, t(11)},
      {"from the last bar", t(19), 3, t(19) + 3 * 3600},
      {"zero bars count as one", t(2), 0, t(3)},
      {"no open time: the last bar", 0, 2, t(19) + 2 * 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same uid and ticket are used in every case, so each new box replaces the last and the
    // size check below stays at 1.
    ASSERT_TRUE(create(tools(), 1.1, 1.095, c.candles, meta("u1", 7, c.open_time)));
    const QList<Json> boxes = auto_boxes(*view_);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).at("t1").get<qint64>(), c.open_time > 0 ? c.open_time : t(19));
    EXPECT_EQ(boxes.at(0).at("t2").get<qint64>(), c.end);
    EXPECT_EQ(boxes.at(0).at("style").at("candles").get<int>(), std::max(1, c.candles));
  }
}

TEST_F(BoxesTest, BoxShapeAndStyle) {
  QSignalSpy drawings(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  // The padded uid is expected back trimmed, and three candles of 60 seconds put the end 180
  // seconds after the open time.
  ASSERT_TRUE(create(tools(), 1.1, 1.105, 3, meta(" u2 ", 42, 1700006000)));
  EXPECT_EQ(drawings.count(), 1);
  const QList<Json> boxes = auto_boxes(*view_);
  ASSERT_EQ(boxes.size(), 1);
  const Json& box = boxes.at(0);
  EXPECT_TRUE(QString::fromStdString(box.at("id").get<std::string>()).startsWith("native-0-"));
  EXPECT_EQ(box.at("type"), "rr");
  EXPECT_EQ(box.at("locked"), true);
  EXPECT_DOUBLE_EQ(box.at("p1").get<double>(), 1.1);
  EXPECT_DOUBLE_EQ(box.at("p2").get<double>(), 1.105);
  EXPECT_EQ(box.at("t2").get<qint64>(), 1700006000 + 180);
  const Json& style = box.at("style");
  EXPECT_EQ(style.at("tag"), "auto_rr_snapshot");
  EXPECT_EQ(style.at("uid"), "u2");
  EXPECT_EQ(style.at("ticket"), 42);
  EXPECT_EQ(style.at("account_key"), "trade-account:demo:1");
  EXPECT_EQ(style.at("symbol"), "EURUSD");
  EXPECT_EQ(style.at("side"), "sell");  // no side given and the stop above the entry
  EXPECT_EQ(style.at("dash"), (Json{6.0, 3.0, 1.0, 3.0}));
  EXPECT_EQ(style.at("lineWidth"), 1);
  EXPECT_DOUBLE_EQ(style.at("opacity").get<double>(), 1.0);
  EXPECT_EQ(style.at("tpLevels"), 3);  // the rr defaults stay under the box's keys
  // Creating a box must not select it.
  EXPECT_EQ(view_->_selected_drawing_id, std::nullopt);

  // A given side wins, lower-cased.
  ASSERT_TRUE(create(tools(), 1.1, 1.105, 3, meta("u3", 43, 1700006000, "BUY")));
  // The box for u2 is still there, as another uid does not replace it; the new one comes last.
  EXPECT_EQ(auto_boxes(*view_).last().at("style").at("side"), "buy");
}

TEST_F(BoxesTest, UnusablePricesAddNothing) {
  // Equal prices leave no distance between entry and stop, and the rest are zero, negative, NaN or
  // infinite. The completion still runs, with false, since create() fails the test if it does not.
  for (const auto& [entry, stop] : QList<std::pair<double, double>>{
           {1.1, 1.1}, {1.1, 0.0}, {0.0, 1.1}, {-1.1, 1.0}, {std::nan(""), 1.0}, {1.1, INFINITY}}) {
    SCOPED_TRACE(entry);
    EXPECT_FALSE(create(tools(), entry, stop, 3, meta("u", 1)));
    EXPECT_TRUE(auto_boxes(*view_).isEmpty());
  }
}

TEST_F(BoxesTest, OneBoxPerPositionAndUndoTakesItBack) {
  ASSERT_TRUE(create(tools(), 1.1, 1.095, 3, meta("u1", 7)));
  // Same uid and ticket, so this box takes the place of the one at 1.1 instead of joining it.
  ASSERT_TRUE(create(tools(), 1.2, 1.19, 4, meta("u1", 7)));
  QList<Json> boxes = auto_boxes(*view_);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_DOUBLE_EQ(boxes.at(0).at("p1").get<double>(), 1.2);

  // Undo right after a box appeared removes it.
  const qsizetype steps = view_->_drawings_history_undo.size();
  // One undo leaves no box at all: the replaced one at 1.1 does not come back.
  ASSERT_TRUE(view_->drawing_tools()->_undo_drawings_history());
  EXPECT_EQ(view_->_drawings_history_undo.size(), steps - 1);
  boxes = auto_boxes(*view_);
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(BoxesTest, RemovalSparesUserDrawingsAndRecordsNoStep) {
  // Shares the type "rr" with the boxes but has the default style, so removal has to go by more
  // than the type to spare it.
  Json user{{"type", "rr"}, {"t1", 1700006000}, {"p1", 1.1}, {"t2", 1700006600}, {"p2", 1.09},
            {"style", view_->drawing_tools()->_default_shape_style("rr")}};
  view_->drawing_tools()->_append_shape(user, false);
  ASSERT_TRUE(create(tools(), 1.1, 1.095, 3, meta("u1", 7)));
  ASSERT_TRUE(create(tools(), 1.1, 1.095, 3, meta("u2", 8)));
  ASSERT_EQ(auto_boxes(*view_).size(), 2);
  const qsizetype steps = view_->_drawings_history_undo.size();
  // Created after the setup calls, so it counts the removal's signals alone: two boxes gone, one
  // signal.
  QSignalSpy drawings(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  int called = 0;
  // Null metadata selects every box, and so does the empty object further down.
  tools().remove_auto_rr(Json(), [&] { ++called; });
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(auto_boxes(*view_).isEmpty());
  ASSERT_EQ(view_->_drawings_payload()["shapes"].size(), 1u);
  EXPECT_EQ(view_->_drawings_payload()["shapes"][0]["type"], "rr");
  // An unchanged undo stack means that a user's undo after this will not bring the boxes back.
  EXPECT_EQ(view_->_drawings_history_undo.size(), steps);
  EXPECT_EQ(drawings.count(), 1);
  // Nothing to remove: the callback still runs, nothing is emitted.
  tools().remove_auto_rr(Json::object(), [&] { ++called; });
  EXPECT_EQ(called, 2);
  EXPECT_EQ(drawings.count(), 1);
}

TEST_F(BoxesTest, MetaMatchingRules) {
  // Type and tag are written with odd case and spaces, so every match below also shows that these
  // are ignored.
  const auto box = [](const char* uid, qint64 ticket, const char* key, const char* symbol) {
    return Json{{"type", " RR "},
                {"style", {{"tag", "Auto_RR_Snapshot"}, {"uid", uid}, {"ticket", ticket}, {"account_key", key},
                           {"symbol", symbol}}}};
  };
  struct Case {
    const char* name;
    Json shape;
    Json meta;
    bool match;
  };
  // Keys that are given must all agree, and missing ones are not checked. A given uid settles
  // identity before the ticket: u2 with ticket 7 fails on a box of u1 with ticket 7, while ticket
  // 7 alone matches any uid. The final case shows that even null metadata does not match a shape
  // without the tag.
  const QList<Case> cases = {
      {"no meta", box("u1", 7, "a", "EURUSD"), Json(), true},
      {"empty meta", box("u1", 7, "a", "EURUSD"), Json::object(), true},
      {"same uid", box("u1", 7, "a", "EURUSD"), Json{{"uid", "u1"}}, true},
      {"other uid, same ticket", box("u1", 7, "a", "EURUSD"), Json{{"uid", "u2"}, {"ticket", 7}}, false},
      {"uid asked, shape has none", box("", 7, "a", "EURUSD"), Json{{"uid", "u1"}}, false},
      {"ticket only, any uid", box("u9", 7, "a", "EURUSD"), Json{{"ticket", 7}}, true},
      {"ticket as text", box("u9", 7, "a", "EURUSD"), Json{{"ticket", "7"}}, true},
      {"other ticket", box("u9", 7, "a", "EURUSD"), Json{{"ticket", 8}}, false},
      {"other account", box("u1", 7, "a", "EURUSD"), Json{{"uid", "u1"}, {"account_key", "b"}}, false},
      {"symbol any case", box("u1", 7, "a", "EURUSD"), Json{{"symbol", "eurusd"}}, true},
      {"other symbol", box("u1", 7, "a", "EURUSD"), Json{{"symbol", "GBPUSD"}}, false},
      {"account only", box("u1", 7, "a", "EURUSD"), Json{{"account_key", "a"}}, true},
      {"user rr", Json{{"type", "rr"}, {"style", Json::object()}}, Json(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChartTradingTools::_auto_rr_shape_matches_meta(c.shape, c.meta), c.match) << c.name;
  }
}

}  // namespace
}  // namespace orvanta::test
