/*
 * Checks how records of closed trades, given as a JSON array, become sketches on the chart: level
 * lines with labels, a close marker, a link between two arrows, and change dots. A test builds
 * records, passes them to set_history_trade_overlays and reads the view's _history_overlay_items
 * back through two collectors that pick items by type and keep their order. Positions are in plot
 * coordinates, x as bar index and y as price. A new batch replaces the sketches of the one before,
 * so one test can pass several in turn.
 */
#include <gtest/gtest.h>

#include "charting/canvas/curve_item.h"
#include "charting/canvas/text_item.h"
#include "magic_tools_fixture.h"

namespace orvanta::test {
namespace {

using HistoryTest = MagicToolsTest;

constexpr qint64 kT0 = 1700000000;  // bar i at kT0 + 60 i

struct Label {
  QString text;
  QPointF pos;
  QColor color;
};

// Keeps the order of the overlay list, which the tests index by: stop, entry, targets, then the
// close marker. The values are copies and outlive a redraw.
QList<Label> labels(const NativeChartView& view) {
  QList<Label> out;
  for (QGraphicsItem* item : view._history_overlay_items) {
    auto* t = qobject_cast<canvas::TextItem*>(item->toGraphicsObject());
    if (t) out.append({t->text(), t->pos(), t->color()});
  }
  return out;
}

// These are the view's own items, not copies: a redraw replaces them, so fetch the list again
// after each new batch or rebuild.
QList<canvas::CurveItem*> curves(const NativeChartView& view) {
  QList<canvas::CurveItem*> out;
  for (QGraphicsItem* item : view._history_overlay_items) {
    if (auto* c = qobject_cast<canvas::CurveItem*>(item->toGraphicsObject())) out << c;
  }
  return out;
}

// The stop lies 0.005 on the losing side of the entry, and the targets are counted in that
// distance. tp_visible is Json so that a test can pass text in place of a number.
Json rr_record(const char* side, const Json& tp_visible) {
  return Json{{"kind", "RR"},          {"side", side},          {"open_time", kT0 + 120 * 60},
              {"close_time", kT0 + 125 * 60}, {"entry", 1.1},   {"stop", side == std::string("buy") ? 1.095 : 1.105},
              {"exit", 1.104},         {"tp_levels_visible", tp_visible}, {"rr_line_color", "#ff0000"},
              {"entry_color", "#00ff00"}, {"result_color", "#0000ff"}};
}

TEST_F(HistoryTest, RiskRewardLevelsForBothSides) {
  struct Case {
    const char* side;
    double tp_visible;
    QList<std::pair<QString, double>> levels;
  };
  // Target k sits k stop distances beyond the entry: 1.1 + 2 * 0.005 = 1.11 for a buy, 1.1 - 2 *
  // 0.005 = 1.09 for a sell. The count is held between 1 and 3, so 7 draws three targets and 0
  // still draws one.
  const QList<Case> cases = {
      {"buy", 2, {{"S", 1.095}, {"E", 1.1}, {"1", 1.105}, {"2", 1.11}}},
      {"sell", 2, {{"S", 1.105}, {"E", 1.1}, {"1", 1.095}, {"2", 1.09}}},
      {"buy", 7, {{"S", 1.095}, {"E", 1.1}, {"1", 1.105}, {"2", 1.11}, {"3", 1.115}}},
      {"buy", 0, {{"S", 1.095}, {"E", 1.1}, {"1", 1.105}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.side) + " " + std::to_string(c.tp_visible));
    tools().set_history_trade_overlays(Json::array({rr_record(c.side, c.tp_visible)}));
    const QList<Label> got = labels(*view_);
    ASSERT_EQ(got.size(), c.levels.size() + 1);  // and the close marker
    const QList<canvas::CurveItem*> lines = curves(*view_);
    ASSERT_EQ(lines.size(), c.levels.size());
    for (qsizetype i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(got.at(i).text, c.levels.at(i).first);
      EXPECT_NEAR(got.at(i).pos.y(), c.levels.at(i).second, 1e-9);
      EXPECT_EQ(got.at(i).color, QColor(c.levels.at(i).first == "E" ? "#00ff00" : "#ff0000"));
      // Three bars wide from the open bar; the labels start at the right end.
      const QPolygonF pts = lines.at(i)->points();
      EXPECT_DOUBLE_EQ(pts.first().x(), 120.0);
      EXPECT_DOUBLE_EQ(pts.last().x(), 123.0);
      EXPECT_NEAR(pts.first().y(), c.levels.at(i).second, 1e-9);
      EXPECT_EQ(lines.at(i)->pen().dashPattern(), (QList<qreal>{6, 3, 1, 3}));
      EXPECT_GE(got.at(i).pos.x(), 123.0);
    }
    const Label& close = got.last();
    EXPECT_EQ(close.text, "•");
    EXPECT_EQ(close.pos, QPointF(125.0, 1.104));
    EXPECT_EQ(close.color, QColor("#0000ff"));
  }
}

TEST_F(HistoryTest, CloseLabelsStackRightOneAfterAnother) {
  // Levels 0.00005 apart sit about 2 px apart at this zoom.
  Json r = rr_record("buy", 3);
  // Cuts the risk to 1.1 - 1.09995 = 0.00005, which puts the targets at 1.10005, 1.1001 and
  // 1.10015 and crowds all five labels together.
  r["stop"] = 1.09995;
  tools().set_history_trade_overlays(Json::array({r}));
  QList<Label> got = labels(*view_);
  ASSERT_EQ(got.size(), 6);
  // From the top: 3, 2, 1, E, S at stacks 0..4.
  const double shift = std::max(0.7 * view_->_plot_bar_step, 0.35);
  const QStringList top_down{"3", "2", "1", "E", "S"};
  for (int k = 0; k < top_down.size(); ++k) {
    const auto it = std::find_if(got.begin(), got.end(), [&](const Label& l) { return l.text == top_down.at(k); });
    ASSERT_NE(it, got.end());
    // One shift for each label higher up: with a bar step of 1 the shift is 0.7, giving x = 123,
    // 123.7, 124.4, 125.1 and 125.8. The 0.35 floor takes over below a bar step of 0.5.
    EXPECT_NEAR(it->pos.x(), 123.0 + k * shift, 1e-9) << top_down.at(k).toStdString();
  }
  // Far apart levels do not stack.
  tools().set_history_trade_overlays(Json::array({rr_record("buy", 3)}));
  for (const Label& l : labels(*view_)) {
    if (l.text != "•") { EXPECT_DOUBLE_EQ(l.pos.x(), 123.0) << l.text.toStdString(); }
  }
}

TEST_F(HistoryTest, SimpleFormDrawsLinkAndMarkers) {
  // The kind still matches with blanks around it, and this form needs neither a stop nor a side.
  Json r{{"kind", " no_sl "},   {"open_time", kT0 + 110 * 60}, {"close_time", kT0 + 130 * 60}, {"entry", 1.1},
         {"exit", 1.102},       {"neutral_color", "#ffd54a"},   {"result_color", "#4ade80"}};
  tools().set_history_trade_overlays(Json::array({r}));
  const QList<canvas::CurveItem*> lines = curves(*view_);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.at(0)->points(), (QPolygonF{{110.0, 1.1}, {130.0, 1.102}}));
  EXPECT_EQ(lines.at(0)->pen().style(), Qt::DashLine);
  EXPECT_EQ(lines.at(0)->pen().color(), QColor("#ffd54a"));
  const QList<Label> got = labels(*view_);
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got.at(0).text, "▲");
  EXPECT_EQ(got.at(0).pos, QPointF(110.0, 1.1));
  EXPECT_EQ(got.at(1).text, "▼");
  EXPECT_EQ(got.at(1).pos, QPointF(130.0, 1.102));
  EXPECT_EQ(got.at(1).color, QColor("#4ade80"));
}

// Text where a number belongs takes the field's default; the other records
// are drawn all the same.
TEST_F(HistoryTest, OddRecordsTakeDefaultsAndSpareTheOthers) {
  Json text_time = rr_record("buy", 2);
  text_time["open_time"] = std::to_string(kT0 + 120 * 60);  // default 0: nothing drawn
  Json text_candles = rr_record("buy", "2");                 // tp default 1
  text_candles["candles"] = "5";                             // default 3
  text_candles["exit"] = "1.104";                            // default: the close marker at the entry
  Json other{{"kind", "box"}, {"open_time", kT0}};
  Json no_kind{{"entry", 1.1}};
  // Six entries go in; 17 and "x" are not JSON objects and are dropped, which leaves four. Of
  // those, just text_candles has both a usable open time and a kind that is drawn.
  tools().set_history_trade_overlays(Json::array({text_time, 17, "x", other, no_kind, text_candles}));
  EXPECT_EQ(view_->_history_overlay_payloads.size(), 4);  // the mappings are kept
  const QList<Label> got = labels(*view_);
  ASSERT_EQ(got.size(), 4);  // S, E, 1 and the close marker of the last record
  EXPECT_EQ(got.at(2).text, "1");
  EXPECT_EQ(curves(*view_).at(0)->points().last().x(), 123.0);
  EXPECT_EQ(got.at(3).pos, QPointF(125.0, 1.1));
}

TEST_F(HistoryTest, ChangeDotsAndTheFirstBarClose) {
  Json r = rr_record("buy", 1);
  // This gives bar index 0, which must count as a real bar and not as a missing one, even though
  // it lies before the open at 120.
  r["close_time"] = kT0;  // closed on the first loaded bar
  r["highlighted"] = true;
  // The entries at bars 121 and 160 are usable; the bare 5 and the text time are skipped without
  // losing the point that follows them.
  r["sl_points"] = Json::array({Json{{"time", kT0 + 121 * 60}, {"value", 1.097}}, 5, Json{{"time", "x"}},
                                Json{{"time", kT0 + 160 * 60}, {"value", 1.105}}});
  r["tp_points"] = Json::array();
  tools().set_history_trade_overlays(Json::array({r}));
  const QList<Label> got = labels(*view_);
  EXPECT_EQ(got.last().pos, QPointF(0.0, 1.104));
  // Levels, labels, marker and one dots item for the one usable stop change.
  int others = 0;
  for (QGraphicsItem* item : view_->_history_overlay_items) {
    QGraphicsObject* o = item->toGraphicsObject();
    if (qobject_cast<canvas::TextItem*>(o) || qobject_cast<canvas::CurveItem*>(o)) continue;
    ++others;
    // Its bounds hold both dots, so neither is culled.
    for (const QPointF& p : {scene_at(121, 1.097), scene_at(160, 1.105)}) {
      EXPECT_TRUE(item->sceneBoundingRect().contains(p)) << p.x() << " " << p.y();
    }
  }
  EXPECT_EQ(others, 1);
}

TEST_F(HistoryTest, SketchesFollowTimeIndexRebuilds) {
  tools().refresh_history_trade_overlays();  // nothing held: nothing drawn
  EXPECT_TRUE(view_->_history_overlay_items.isEmpty());
  tools().set_history_trade_overlays(Json::array({rr_record("buy", 2)}));
  // Kept for the addresses: the contains() check further down compares pointers and does not touch
  // the old items.
  const QList<QGraphicsItem*> first = view_->_history_overlay_items;
  ASSERT_FALSE(first.isEmpty());
  // Older bars prepended: the same trade now lies 100 bars further right.
  view_->set_candles(make_bars(400, kT0 - 100 * 60));
  settle();
  ASSERT_EQ(view_->_history_overlay_items.size(), first.size());
  for (QGraphicsItem* item : first) EXPECT_FALSE(view_->_history_overlay_items.contains(item));
  EXPECT_DOUBLE_EQ(curves(*view_).at(0)->points().first().x(), 220.0);
  tools().clear_history_trade_overlays();
  EXPECT_TRUE(view_->_history_overlay_items.isEmpty());
  // New candles redraw whatever records are held, so this shows that clearing dropped the records
  // too and not just their items.
  view_->set_candles(make_bars(300));
  settle();
  EXPECT_TRUE(view_->_history_overlay_items.isEmpty());
}

}  // namespace
}  // namespace orvanta::test
