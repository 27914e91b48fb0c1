/*
 * Checks the stored state of the drawings: accepting payloads, history, commits from moved items
 * and the reports sent to the bridge. Rendering is replaced by a counter and the items by a fake
 * reader, so a test states the geometry an item would have and calls the commit itself. Commits
 * change the payload at once but report it on a later event-loop turn, so tests wait for the
 * signal or run a few turns before counting. The second part covers managed trade lines, price
 * limits for pending levels and the line style list.
 */
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/line_style_combo.h"
#include "charting/drawings/drawing_shapes.h"
#include "charting/native/chart_factory.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_bridge.h"
#include "storage/drawing_template_store.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON; tests with broken
// text call the parser or the text entry themselves.
Json J(const char* text) { return *json_parse(std::string_view(text)); }

// Counts full renders; can be told that writing the payload fails.
class CountingTools : public ChartDrawingTools {
 public:
  using ChartDrawingTools::ChartDrawingTools;
  // Builds no items, which is why commits need the fake reader. The count shows whether a change
  // led to a render at all and whether several requests were merged into one.
  void _render_drawings() override { ++renders; }
  std::optional<QString> _write_drawings_payload(const Json& payload) const override {
    // An empty optional is how writing reports failure, as opposed to a payload without shapes.
    if (fail_writes) return std::nullopt;
    return ChartDrawingTools::_write_drawings_payload(payload);
  }
  int renders = 0;
  bool fail_writes = false;
};

// Items of the fake renderer: geometry per drawing id.
class FakeReader : public DrawingItemReader {
 public:
  // Failing ids count as rendered too. Otherwise the commit would stop before reading, and the
  // exception path would not be reached.
  bool has_render_info(const QString& id) const override { return geometry.contains(id) || failing.contains(id); }
  std::optional<DrawingItemGeometry> read_item_geometry(const QString& id, const QString&) const override {
    if (failing.contains(id)) throw std::runtime_error("item gone");
    return geometry.value(id);
  }
  void place_line_item(const QString& id, double price) override { placed[id] = price; }
  QHash<QString, DrawingItemGeometry> geometry;
  QSet<QString> failing;
  QHash<QString, double> placed;
};

// The view owns the tools and the tools own the reader; the plain pointers let a test count
// renders and set geometry. Symbol EURUSD, timeframe M1 and panel 1 are what reports, the src
// field and generated ids are compared with.
class DrawingsStateTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_panel_id(1);
    auto tools = std::make_unique<CountingTools>(*view_);
    tools_ = tools.get();
    auto reader = std::make_unique<FakeReader>();
    reader_ = reader.get();
    // The reader is handed over while the local pointer still holds the tools; after the install
    // below it is null.
    tools->_set_drawing_item_reader(std::move(reader));
    view_->_install_test_companion(std::move(tools));
    spy_ = std::make_unique<QSignalSpy>(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  }

  // Gives direct access to the stored shapes, past normalising, history and reports. Changes made
  // here stand for edits still in progress, such as a drag.
  Json& shapes() { return view_->_edit_drawings_payload()["shapes"]; }
  QStringList ids() {
    QStringList out;
    for (const Json& s : shapes()) out << QString::fromStdString(s["id"].get<std::string>());
    return out;
  }
  // The signal carries symbol, timeframe and payload text, so the text is argument 2. At least one
  // report must have been recorded, since last() needs a non-empty list.
  Json last_emitted() { return *json_parse(spy_->last().at(2).toString()); }
  // Waits for deferred flushes of the next event-loop turns.
  void flush() {
    // One deferred call may queue another, so several turns are run. A count that is unchanged
    // afterwards means nothing was still waiting.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  CountingTools* tools_ = nullptr;
  FakeReader* reader_ = nullptr;
  std::unique_ptr<QSignalSpy> spy_;
};

// The common start for the trade line tests: one drawing of the user, a position's stop and a
// pending order's target. The tag in the style, not the id, makes the difference between the two
// trade kinds.
const char* kTwoTradeLines = R"({"v":2,"shapes":[
  {"id":"plain","type":"hline","p":1.0},
  {"id":"trade-1-sl","type":"hline","p":1.05,"style":{"tag":"trade_sltp","role":"sl"}},
  {"id":"pending-7-tp","type":"hline","p":1.2,"style":{"tag":"trade_pending_order","role":"tp","state":"placed"}}]})";

TEST_F(DrawingsStateTest, EqualPayloadButForTsAndOrderChangesNothing) {
  tools_->set_drawings_state(J(R"({"v":2,"shapes":[{"id":"a","type":"hline","p":1},{"id":"b","type":"vline","t":60}]})"));
  tools_->_append_shape(J(R"({"id":"c","type":"hline","p":2})"));
  const int renders = tools_->renders;
  const auto undo = view_->_drawings_history_undo;
  ASSERT_EQ(undo.size(), 1);
  const Json now = view_->_drawings_payload();
  Json reordered = now;
  // Only the order and the ts field differ from what is stored. The comparison has to ignore both,
  // or each echo of the same state would render again and lose the selection and history.
  std::reverse(reordered["shapes"].begin(), reordered["shapes"].end());
  reordered["ts"] = 123456;
  view_->_replace_managed_trade_overlays_once = true;
  const qsizetype emitted = spy_->size();
  tools_->set_drawings_state(QString::fromStdString(json_compact(reordered)));
  EXPECT_EQ(tools_->renders, renders);
  EXPECT_EQ(view_->_selected_drawing_id, QString("c"));
  EXPECT_EQ(view_->_drawings_history_undo.size(), 1);
  // JSON arrays compare in order, so this also shows that the stored order is kept and the
  // reversed one is not taken over.
  EXPECT_EQ(view_->_drawings_payload(), now);
  // The flag is used up by the next accepted payload even if that changes nothing; left set, it
  // would drop trade lines on a later, unrelated payload.
  EXPECT_FALSE(view_->_replace_managed_trade_overlays_once);
  EXPECT_EQ(spy_->size(), emitted);
}

TEST_F(DrawingsStateTest, ManagedTradeLinesAndTheOneShotFlag) {
  struct Case {
    const char* name;
    bool flag;
    const char* payload;
    QStringList want_ids;
    bool want_flag;
  };
  // Three rules meet here. Incoming trade lines replace the stored ones; without any, the stored
  // ones are kept after the new shapes unless the flag is set; and a bad version refuses the
  // payload whole. Refusal comes before the flag is used up, so it stays set for the next good
  // payload.
  const Case cases[] = {
      {"plain drawings keep the trade lines after them", false, R"({"shapes":[{"id":"new","type":"box"}]})",
       {"new", "trade-1-sl", "pending-7-tp"}, false},
      {"with the flag the trade lines go", true, R"({"shapes":[{"id":"new","type":"box"}]})", {"new"}, false},
      {"incoming trade lines stand", false,
       R"({"shapes":[{"id":"trade-2-tp","type":"hline","style":{"tag":"trade_sltp","role":"tp"}}]})", {"trade-2-tp"},
       false},
      {"text that is no JSON keeps only the trade lines", false, "not json", {"trade-1-sl", "pending-7-tp"}, false},
      {"a v that is no whole number is refused", true, R"({"v":"x","shapes":[]})",
       {"plain", "trade-1-sl", "pending-7-tp"}, true},
      {"a fractional v is refused too", false, R"({"v":2.5,"shapes":[]})", {"plain", "trade-1-sl", "pending-7-tp"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the same three shapes back for each row. The payload brings its own trade lines, so
    // leftovers from the previous row do not survive it, and a flag left set by a refused row is
    // used up here.
    tools_->set_drawings_state(J(kTwoTradeLines));
    ASSERT_EQ(ids(), (QStringList{"plain", "trade-1-sl", "pending-7-tp"}));
    view_->_replace_managed_trade_overlays_once = c.flag;
    const auto text = json_parse(std::string_view(c.payload));
    if (text) {
      tools_->set_drawings_state(*text, true);
    } else {
      // Text that does not parse can only go in through the string entry, which then treats it as
      // a payload without shapes: the plain line goes and the trade lines stay.
      tools_->set_drawings_state(QString::fromLatin1(c.payload));
    }
    EXPECT_EQ(ids(), c.want_ids);
    EXPECT_EQ(view_->_replace_managed_trade_overlays_once, c.want_flag);
  }
  EXPECT_EQ(spy_->size(), 0) << "accepting never emits";
}

TEST_F(DrawingsStateTest, AcceptedPayloadIsNormalisedAndKeepsItsVersion) {
  // Covers several repairs at once. The text "3" becomes the number 3, engine is set to the native
  // one, and ts and unknown keys go. The ray's times are swapped to 1000 and 2000 and its second
  // price follows the first, 1.1. The number 7 is dropped, and the one-point pen gets a second
  // point.
  tools_->set_drawings_state(J(R"({"v":"3","engine":"other","ts":5,"extra":1,
      "shapes":[{"type":"ray","t1":2000,"p1":1.1,"t2":1000,"p2":1.3},7,{"type":"PEN","points":[[1,2]]}]})"));
  const Json& p = view_->_drawings_payload();
  EXPECT_EQ(p["v"], 3);
  EXPECT_EQ(p["engine"], "native");
  EXPECT_FALSE(p.contains("ts"));
  EXPECT_FALSE(p.contains("extra"));
  ASSERT_EQ(p["shapes"].size(), 2u);
  EXPECT_EQ(p["shapes"][0]["t1"], 1000);
  EXPECT_EQ(p["shapes"][0]["p2"], 1.1);
  EXPECT_EQ(p["shapes"][0]["src"], 1);
  EXPECT_EQ(p["shapes"][1]["points"].size(), 2u);
}

TEST_F(DrawingsStateTest, ApplyingClearsSelectionBindingsOffsetsAndHistory) {
  tools_->_append_shape(J(R"({"id":"a","type":"hline","p":1})"));
  tools_->_append_shape(J(R"({"id":"pen1","type":"pen","points":[[1,1]]})"));
  // State that hangs on a shape id or family is filled in by hand, including an entry for an id
  // that no longer exists, to see what a new payload leaves of it.
  view_->_drawing_template_selection_by_shape_id["a"] = 4;
  view_->_drawing_properties_panel_offsets_by_shape_id["a"] = QPoint(1, 1);
  view_->_drawing_properties_panel_offsets_by_shape_id["gone"] = QPoint(2, 2);
  view_->_drawing_properties_panel_offsets_by_family["freehand"] = QPoint(3, 3);
  view_->_drawings_history_redo = {Json::object()};
  const int renders = tools_->renders;
  // The price differs from the stored 1, so this is a real change and not the equal payload that
  // is ignored. Id a is still present, and so its panel offset is kept while the one for "gone"
  // goes.
  tools_->set_drawings_state(J(R"({"shapes":[{"id":"a","type":"hline","p":1.5}]})"));
  EXPECT_FALSE(view_->_selected_drawing_id.has_value());
  EXPECT_TRUE(view_->_drawing_template_selection_by_shape_id.isEmpty());
  EXPECT_EQ(view_->_drawing_properties_panel_offsets_by_shape_id.keys(), QList<QString>{"a"});
  EXPECT_TRUE(view_->_drawing_properties_panel_offsets_by_family.isEmpty());
  EXPECT_TRUE(view_->_drawings_history_undo.isEmpty());
  EXPECT_TRUE(view_->_drawings_history_redo.isEmpty());
  EXPECT_EQ(tools_->renders, renders + 1);
  // Commits are muted while a payload is applied. If this stayed set, later moves by the user
  // would be ignored.
  EXPECT_FALSE(view_->_drawings_muted);
}

TEST_F(DrawingsStateTest, DraggedPendingStopKeepsItsPlace) {
  tools_->set_drawings_state(J(kTwoTradeLines));
  // The payload below still says 1.2. The position under the user's pointer has to win, or the
  // line would jump back during the drag.
  shapes()[2]["p"] = 1.25;  // the user's drag so far
  view_->_moving_drawing_id = QStringLiteral("pending-7-tp");
  // The flag would normally drop stored trade lines, so this also checks that the dragged line is
  // exempt from it.
  view_->_replace_managed_trade_overlays_once = true;
  tools_->set_drawings_state(J(R"({"shapes":[{"id":"plain","type":"hline","p":1.0},
      {"id":"pending-7-tp","type":"hline","p":1.2,"style":{"tag":"trade_pending_order","role":"tp","state":"placed"}}]})"));
  ASSERT_EQ(ids(), (QStringList{"plain", "pending-7-tp"}));
  EXPECT_EQ(shapes()[1]["p"], 1.25);
  EXPECT_EQ(view_->_moving_drawing_id, QString("pending-7-tp"));

  // Missing from the payload, the dragged copy is appended.
  view_->_replace_managed_trade_overlays_once = true;
  tools_->set_drawings_state(
      J(R"({"shapes":[{"id":"trade-9","type":"hline","p":1.0,"style":{"tag":"trade_sltp","role":"sl"}}]})"));
  EXPECT_EQ(ids(), (QStringList{"trade-9", "pending-7-tp"}));
}

TEST_F(DrawingsStateTest, ClearAllKeepsLockedDrawingsAndAlwaysEmits) {
  tools_->set_drawings_state(J(R"({"shapes":[
      {"id":"trend","type":"trend","locked":true},
      {"id":"box","type":"box"},
      {"id":"auto","type":"rr","locked":true,"style":{"tag":"auto_rr_snapshot"}},
      {"id":"trade-1","type":"hline","style":{"tag":"trade_sltp"}}]})"));
  // The selected box is among the removed shapes. The lock alone decides what stays: the automatic
  // risk/reward box is kept because it is locked, and the unlocked trade line goes.
  view_->_selected_drawing_id = QStringLiteral("box");
  tools_->clear_all_drawings();
  EXPECT_EQ(ids(), (QStringList{"trend", "auto"}));
  ASSERT_EQ(view_->_drawings_history_undo.size(), 1);
  // The newest record is at the front of the undo list.
  EXPECT_EQ(view_->_drawings_history_undo.first()["op"], "clear");
  ASSERT_EQ(spy_->size(), 1);
  EXPECT_EQ(last_emitted(), view_->_drawings_payload());
  EXPECT_EQ(spy_->last().at(0).toString(), "EURUSD");
  EXPECT_EQ(spy_->last().at(1).toString(), "M1");

  const int renders = tools_->renders;
  tools_->clear_all_drawings();  // nothing left to clear: no record, still a render and an emit
  EXPECT_EQ(view_->_drawings_history_undo.size(), 1);
  EXPECT_EQ(spy_->size(), 2);
  EXPECT_EQ(tools_->renders, renders + 1);
}

TEST_F(DrawingsStateTest, UndoRedoOfCreateAndTheRedoList) {
  tools_->_append_shape(J(R"({"type":"trend","t1":60,"p1":1,"t2":120,"p2":2})"));
  // The shape came without an id, so the generated one is read back. Redo must restore the same
  // id, since selection and later records refer to it.
  const QString id = ids().first();
  EXPECT_EQ(view_->_selected_drawing_id, id);
  ASSERT_TRUE(tools_->_undo_drawings_history());
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_FALSE(view_->_selected_drawing_id.has_value());
  EXPECT_TRUE(last_emitted()["shapes"].empty());
  ASSERT_TRUE(tools_->_redo_drawings_history());
  EXPECT_EQ(ids(), QStringList{id});
  EXPECT_EQ(view_->_selected_drawing_id, id);
  EXPECT_FALSE(tools_->_redo_drawings_history());

  ASSERT_TRUE(tools_->_undo_drawings_history());
  ASSERT_EQ(view_->_drawings_history_redo.size(), 1);
  // A new change makes the undone one unreachable: replaying it on top of a different state would
  // not lead back to what the user saw.
  tools_->_append_shape(J(R"({"type":"hline","p":1})"));
  EXPECT_TRUE(view_->_drawings_history_redo.isEmpty());

  // Setting the context drops the history even though symbol and timeframe are the same as before.
  view_->set_context("EURUSD", "M1");
  EXPECT_TRUE(view_->_drawings_history_undo.isEmpty());
  EXPECT_FALSE(tools_->_undo_drawings_history());
}

TEST_F(DrawingsStateTest, HistoryKeepsTheLast120Changes) {
  // One more change than the history holds. The record for h0 is pushed out, so 120 undos remove
  // h120 down to h1, and h0 stays because nothing is left to undo it.
  for (int i = 0; i < 121; ++i) tools_->_append_shape(Json{{"id", "h" + std::to_string(i)}, {"type", "hline"}});
  EXPECT_EQ(view_->_drawings_history_undo.size(), 120);
  int undone = 0;
  while (tools_->_undo_drawings_history()) ++undone;
  EXPECT_EQ(undone, 120);
  EXPECT_EQ(ids(), QStringList{"h0"});
}

TEST_F(DrawingsStateTest, LockAndDelete) {
  tools_->_append_shape(J(R"({"id":"a","type":"hline","p":1})"));
  tools_->_append_shape(J(R"({"id":"b","type":"box","locked":true})"));
  tools_->_append_shape(J(R"({"id":"auto","type":"rr","style":{"tag":"auto_rr_snapshot"}})"));

  // An automatic risk/reward box is never deleted here.
  tools_->_delete_selected_shape();
  EXPECT_EQ(ids(), (QStringList{"a", "b", "auto"}));

  // Locked drawings are deleted too; undo restores it selected.
  view_->_selected_drawing_id = QStringLiteral("b");
  tools_->_delete_selected_shape();
  EXPECT_EQ(ids(), (QStringList{"a", "auto"}));
  EXPECT_FALSE(view_->_selected_drawing_id.has_value());
  EXPECT_EQ(view_->_drawings_history_undo.first()["op"], "delete");
  ASSERT_TRUE(tools_->_undo_drawings_history());
  // Undo puts the drawing back at its old index and not at the end. The order matters because of
  // two equally near drawings the later one is hit.
  EXPECT_EQ(ids(), (QStringList{"a", "b", "auto"}));
  EXPECT_EQ(view_->_selected_drawing_id, QString("b"));

  view_->_selected_drawing_id = QStringLiteral("a");
  tools_->_toggle_selected_shape_lock();
  // The id is given with blanks around it; the lookup trims them.
  EXPECT_EQ(tools_->_shape_by_id(" a ")->value("locked", false), true);
  EXPECT_EQ(view_->_drawings_history_undo.first()["op"], "lock");
  // Another drawing is selected first, so that the check below proves undo selects the drawing it
  // changed.
  view_->_selected_drawing_id = QStringLiteral("b");
  ASSERT_TRUE(tools_->_undo_drawings_history());
  // The default is the opposite of the expected value, so a missing key fails here: undo must
  // write false and not just remove the lock.
  EXPECT_EQ(tools_->_shape_by_id("a")->value("locked", true), false);
  EXPECT_EQ(view_->_selected_drawing_id, QString("a"));

  // Deleting the source of a duplicate session removes the clone first.
  tools_->_append_shape(J(R"({"id":"clone","type":"hline","p":1})"));
  // Stands for a copy being dragged, with a as the source. The selection names the clone, yet
  // deleting ends the session and removes both, leaving the two unrelated drawings.
  view_->_ctrl_drag_duplicate_state = Json{{"shape_id", "a"}, {"clone_id", "clone"}};
  view_->_selected_drawing_id = QStringLiteral("clone");
  tools_->_delete_selected_shape();
  EXPECT_EQ(ids(), (QStringList{"b", "auto"}));
  EXPECT_FALSE(view_->_ctrl_drag_duplicate_state.has_value());
}

TEST_F(DrawingsStateTest, AppendUnselectedKeepsTheSelection) {
  tools_->_append_shape(J(R"({"id":"a","type":"hline","p":1})"));
  // With false the new shape is stored and reported like the first one, but the selection stays
  // where it was.
  tools_->_append_shape(J(R"({"id":"b","type":"hline","p":2})"), false);
  EXPECT_EQ(view_->_selected_drawing_id, QString("a"));
  EXPECT_EQ(spy_->size(), 2);
}

TEST_F(DrawingsStateTest, CommitsReadTheItemBack) {
  // Bar 0 is at 6000 and bars are 60 apart, so an item's x converts to a time as 6000 + 60 * x.
  view_->set_candles(make_bars(50, 6000, 60));
  tools_->set_drawings_state(J(R"({"shapes":[
      {"id":"t","type":"trend","t1":6000,"p1":1.0,"t2":6060,"p2":1.1},
      {"id":"b","type":"box","t1":6000,"p1":1.0,"t2":6120,"p2":1.2},
      {"id":"r","type":"ray","t1":6000,"p1":1.0,"t2":6600,"p2":1.0}]})"));
  DrawingItemGeometry trend;
  trend.pos = QPointF(2, 1.0);
  // Handles are relative to the item's position. The ends are at x = 2 + 0 and 2 + 3, times 6120
  // and 6300, with prices 1.0 + 0.5 and 1.0 + 0.6.
  trend.handles = {QPointF(0, 0.5), QPointF(3, 0.6)};
  reader_->geometry["t"] = trend;

  const int renders = tools_->renders;
  tools_->_on_drawing_changed("t");
  const Json& t = *tools_->_shape_by_id("t");
  EXPECT_EQ(t["t1"], 6120);
  EXPECT_EQ(t["p1"], 1.5);
  EXPECT_EQ(t["t2"], 6300);
  EXPECT_EQ(t["p2"], 1.6);
  EXPECT_EQ(view_->_selected_drawing_id, QString("t"));
  EXPECT_EQ(view_->_drawings_history_undo.first()["op"], "update");
  // The payload is already changed but the report waits for a later turn, so that the item is not
  // replaced while its own change signal is being handled.
  EXPECT_EQ(spy_->size(), 0);
  // Two requests before the flush: one render, one emit.
  tools_->_schedule_deferred_drawings_refresh();
  ASSERT_TRUE(spy_->wait(2000));
  flush();
  EXPECT_EQ(tools_->renders, renders + 1);
  EXPECT_EQ(spy_->size(), 1);

  // The same geometry again: nothing recorded, still reported.
  const qsizetype recorded = view_->_drawings_history_undo.size();
  // Comparing with the stored shape keeps an empty step out of the history. The report is still
  // sent.
  tools_->_on_drawing_changed("t");
  ASSERT_TRUE(spy_->wait(2000));
  EXPECT_EQ(view_->_drawings_history_undo.size(), recorded);

  // A box keeps its item: an emit without a render (inside the visible
  // prices, 1.09 to 1.11 here, so that the commit keeps it where it is).
  DrawingItemGeometry box;
  box.pos = QPointF(1, 1.095);
  // The far corner is position plus size: x = 1 + 2 = 3 is the time 6180.
  box.size = QSizeF(2, 0.01);
  reader_->geometry["b"] = box;
  const int before_box = tools_->renders;
  tools_->_on_drawing_changed("b");
  ASSERT_TRUE(spy_->wait(2000));
  // Runs the remaining turns, so that a render queued behind the report would be counted before
  // the comparison.
  flush();
  EXPECT_EQ(tools_->renders, before_box);
  EXPECT_EQ(tools_->_shape_by_id("b")->value("t2", 0), 6180);
  EXPECT_DOUBLE_EQ(tools_->_shape_by_id("b")->value("p2", 0.0), 1.095 + 0.01);

  // A ray keeps at least one bar to the right of its moved start.
  DrawingItemGeometry ray;
  // Bar 20 is the time 7200, past the stored end at 6600. The end is therefore set one bar on, to
  // 7260, and takes the start's price.
  ray.pos = QPointF(20, 1.3);
  reader_->geometry["r"] = ray;
  tools_->_on_drawing_changed("r");
  EXPECT_EQ(tools_->_shape_by_id("r")->value("t1", 0), 7200);
  EXPECT_EQ(tools_->_shape_by_id("r")->value("t2", 0), 7260);
  EXPECT_EQ(tools_->_shape_by_id("r")->value("p2", 0.0), 1.3);
  flush();
}

TEST_F(DrawingsStateTest, CommitsThatCannotRun) {
  tools_->set_drawings_state(J(R"({"shapes":[{"id":"t","type":"trend"},{"id":"x","type":"trend"}]})"));
  // Makes the read throw. The commit has to catch that and leave the shape, the history and the
  // reports alone.
  reader_->failing.insert("x");
  tools_->_on_drawing_changed("x");  // the item cannot be read: abandoned
  tools_->_on_drawing_changed("nope");  // no such drawing
  tools_->_on_drawing_changed("t");     // no rendered items
  view_->_drawings_muted = true;
  // The item can now be read, so muting is the only thing left that stops this commit.
  reader_->geometry["t"] = DrawingItemGeometry{};
  tools_->_on_drawing_changed("t");
  view_->_drawings_muted = false;
  flush();
  EXPECT_EQ(spy_->size(), 0);
  EXPECT_TRUE(view_->_drawings_history_undo.isEmpty());
  EXPECT_EQ(view_->_selected_drawing_id, QString("t"));
}

TEST_F(DrawingsStateTest, RefreshWaitsWhileADrawingMoves) {
  view_->_moving_drawing_id = QStringLiteral("t");
  const int renders = tools_->renders;
  // The request is remembered and not dropped: the pending flag stays set over several turns, and
  // ending the move carries it out once.
  tools_->_schedule_deferred_drawings_refresh(true);
  flush();
  EXPECT_EQ(tools_->renders, renders);
  EXPECT_TRUE(view_->_drawings_refresh_pending);
  // The copy's session asks to be cleared after the next render. It must outlast the move and go
  // only once that render has happened.
  view_->_ctrl_drag_duplicate_state = Json{{"shape_id", "t"}, {"pending_cleanup_after_render", true}};
  tools_->_end_drawing_move();
  ASSERT_TRUE(spy_->wait(2000));
  EXPECT_EQ(tools_->renders, renders + 1);
  EXPECT_FALSE(view_->_drawings_refresh_pending);
  EXPECT_FALSE(view_->_ctrl_drag_duplicate_state.has_value());
}

TEST_F(DrawingsStateTest, PendingLineCommitIsHeldOnItsSide) {
  // The stop has no side, entry or point of its own. It finds them through client_tag c1 on the
  // line with role "order": a buy at 1.1 with a point of 0.001.
  tools_->set_drawings_state(J(R"({"shapes":[
      {"id":"pending-1","type":"hline","p":1.1,"style":{"tag":"trade_pending_order","role":"order","client_tag":"c1",
       "side":"buy","point":0.001}},
      {"id":"pending-1-sl","type":"hline","p":1.09,"style":{"tag":"trade_pending_order","role":"sl","client_tag":"c1",
       "profitBadgeText":"-5","profitBadgeFill":"#000"}}]})"));
  DrawingItemGeometry geometry;
  geometry.value = 1.2;  // a buy's stop dragged above the entry
  reader_->geometry["pending-1-sl"] = geometry;
  tools_->_on_drawing_changed("pending-1-sl");
  const Json& sl = *tools_->_shape_by_id("pending-1-sl");
  // A buy's stop may be at most one point below the entry, 1.1 - 0.001 = 1.099. The item is placed
  // there too, or it would stay at 1.2 while the payload says otherwise.
  EXPECT_NEAR(sl["p"].get<double>(), 1.099, 1e-12);
  EXPECT_NEAR(reader_->placed.value("pending-1-sl"), 1.099, 1e-12);
  EXPECT_EQ(sl["style"]["text"], "SL  P/L -0.001");  // no point value: the distance itself
  // The badge was worked out for the old price, so it is removed along with the move instead of
  // showing a stale amount.
  EXPECT_FALSE(sl["style"].contains("profitBadgeText"));
  EXPECT_FALSE(sl["style"].contains("profitBadgeFill"));
  flush();
}

TEST_F(DrawingsStateTest, UnwritablePayloadIsNotReported) {
  tools_->_append_shape(J(R"({"id":"a","type":"hline","p":1})"));
  ASSERT_EQ(spy_->size(), 1);
  const Json before = view_->_drawings_payload();
  tools_->fail_writes = true;
  // Both ways of reporting are tried, at once and deferred, because each of them writes the
  // payload.
  tools_->_emit_drawings_state();
  tools_->_schedule_deferred_drawings_emit();
  flush();
  EXPECT_EQ(spy_->size(), 1) << "the empty fallback would delete every stored drawing";
  // Exporting has to return some text, so it falls back to the empty payload. The stored shapes
  // are untouched, as the second export shows.
  EXPECT_EQ(tools_->export_drawings_state(), R"({"v":2,"engine":"native","shapes":[]})");
  tools_->fail_writes = false;
  const Json exported = *json_parse(tools_->export_drawings_state());
  EXPECT_EQ(exported, before);
}

TEST_F(DrawingsStateTest, StyleStepsCountWithAWholeUnitMinimumMove) {
  // With no decimals and a minimum move of 1, the tolerance for prices is large. If it also
  // covered style values, the opacity step of 0.05 would vanish and the change would not be
  // recorded, whereas 0.04 in a price is no change.
  view_->set_price_precision(0, 1);
  const Json a = J(R"({"id":"a","type":"box","p1":100.0,"style":{"opacity":0.5}})");
  Json b = a;
  b["style"]["opacity"] = 0.55;
  EXPECT_FALSE(tools_->_values_equivalent(a, b));
  b = a;
  b["p1"] = 100.04;
  EXPECT_TRUE(tools_->_values_equivalent(a, b));
}

TEST_F(DrawingsStateTest, FourteenKindsRoundTripThroughAppendClearAndUndo) {
  Json shapes = Json::array();
  for (const QString& kind : DRAWING_KINDS) {
    // Each kind gets the same mix of fields and uses those it needs. The values are awkward on
    // purpose: fractional times, an end before the start, a price as text and a single point.
    shapes.push_back({{"type", kind.toStdString()}, {"t1", 60.4}, {"p1", 1}, {"t2", 30}, {"p2", 2}, {"t", 90.5},
                      {"p", "1.5"}, {"points", {{1, 2}}}});
  }
  tools_->set_drawings_state(Json{{"v", 2}, {"shapes", shapes}});
  ASSERT_EQ(view_->_drawings_payload()["shapes"].size(), 14u);
  tools_->_append_shape(J(R"({"id":"extra","type":"hline","p":3})"));
  const QString appended = spy_->last().at(2).toString();
  // Checks the text and not just the parsed value, because key order and compact separators are
  // lost in parsing.
  EXPECT_TRUE(appended.startsWith(R"({"v":2,"engine":"native","shapes":[{"type":"hline")")) << appended.left(80).toStdString();
  EXPECT_FALSE(appended.contains(QLatin1String(", ")));
  const Json round = *json_parse(appended);
  ASSERT_EQ(round["shapes"].size(), 15u);
  for (const Json& s : round["shapes"]) {
    SCOPED_TRACE(s.dump());
    EXPECT_EQ(s["src"], 1);
    EXPECT_TRUE(s["id"].is_string());
    const QString kind = shape_kind(s);
    // Only the ray has its times put in order and its second price set to the first. The kinds in
    // the last branch keep t1 = 60 even though t2 is 30.
    if (kind == "ray") {
      EXPECT_EQ(s["t1"], 30);
      EXPECT_EQ(s["t2"], 60);
      EXPECT_EQ(s["p2"], 1.0);
    } else if (kind == "vline" || kind == "text") {
      EXPECT_EQ(s["t"], 90);
    } else if (kind == "pen" || kind == "marker" || kind == "path") {
      EXPECT_EQ(s["points"].size(), 2u);
    } else if (kind == "hline") {
      EXPECT_TRUE(s["p"].is_number());
    } else {
      EXPECT_EQ(s["t1"], 60);
    }
  }
  tools_->clear_all_drawings();
  EXPECT_EQ(spy_->last().at(2).toString(), R"({"v":2,"engine":"native","shapes":[]})");
  ASSERT_TRUE(tools_->_undo_drawings_history());
  // Comparing with the report sent before the clear shows that undo restores each shape, its id
  // and its place.
  EXPECT_EQ(*json_parse(spy_->last().at(2).toString()), round);
}

TEST_F(DrawingsStateTest, TimeIndexReadiness) {
  // A new context makes the index unusable until candles for it arrive, even if an index for the
  // old one exists. The timeframe is written in lower case here, and the 900-second bars still
  // make it ready.
  view_->set_context("GBPUSD", "m15");
  EXPECT_FALSE(tools_->_drawings_time_index_ready());
  view_->set_candles(make_bars(20, 9000, 900));
  EXPECT_TRUE(tools_->_drawings_time_index_ready());
  view_->set_context("GBPUSD", "H1");
  EXPECT_FALSE(tools_->_drawings_time_index_ready());
}

TEST_F(DrawingsStateTest, ViewStylesFollowThemeAndRememberedSettings) {
  view_->set_theme("light");
  EXPECT_EQ(tools_->_default_tool_stroke_color(), "#667085");
  ASSERT_NE(view_->tool_theme_bridge(), nullptr);
  // The remembered width is used, but the text is not carried over to new drawings. No colour is
  // remembered, so that still comes from the light theme.
  view_->tool_theme_bridge()->setLastSettings("trend", "light", R"({"lineWidth":4,"text":"no"})");
  const Json style = tools_->_default_shape_style("trend");
  EXPECT_EQ(style["lineWidth"], 4);
  EXPECT_EQ(style["text"], "");
  EXPECT_EQ(tools_->_default_shape_style("trend")["strokeColor"], "#667085");
  // The 1 is the panel id, which the 32 hex digits follow.
  const QRegularExpression re(QStringLiteral("^native-1-[0-9a-f]{32}$"));
  EXPECT_TRUE(re.match(tools_->_generate_shape_id()).hasMatch());
}

TEST(ChartTradingShapes, ManagedShapeTestsAndPendingLevels) {
  // Has to exist before the view, which may read its settings while it is being built.
  TempHome home;
  const auto view_owner = create_chart_view();
  NativeChartView& view = *view_owner;
  ChartTradingTools& trading = *view.trading_tools();
  // Type and tag are compared without regard to case or surrounding blanks. Both must match, so a
  // box with the same tag is refused, and so is a null value.
  EXPECT_TRUE(ChartTradingTools::_is_auto_rr_snapshot(J(R"({"type":" RR ","style":{"tag":" Auto_RR_Snapshot "}})")));
  EXPECT_FALSE(ChartTradingTools::_is_auto_rr_snapshot(J(R"({"type":"box","style":{"tag":"auto_rr_snapshot"}})")));
  EXPECT_FALSE(ChartTradingTools::_is_auto_rr_snapshot(Json()));

  // A managed line can be known from two places: its tag in the drawings payload, or the separate
  // payload of trade positions. One id is put in each, and d2 is an ordinary drawing for contrast.
  view._edit_drawings_payload()["shapes"] = J(R"([{"id":"d1","type":"hline","style":{"tag":"trade_pending_order"}},
                                           {"id":"d2","type":"hline"}])");
  view._trade_positions_payload["shapes"] = J(R"([{"id":"trade-5","type":"hline","style":{"tag":"trade_sltp"}}])");
  EXPECT_TRUE(trading._is_managed_trade_overlay_id("trade-5"));
  EXPECT_TRUE(trading._is_managed_trade_overlay_id(" d1 "));
  EXPECT_FALSE(trading._is_managed_trade_overlay_id("d2"));
  EXPECT_FALSE(trading._is_managed_trade_overlay_id(""));

  struct Case {
    const char* name;
    const char* style;
    double price;
    std::optional<double> want;
  };
  // The level must stay at least one point on its side of the entry. A buy target at 1.4 is raised
  // to 1.5 + 0.01 = 1.51, and a sell stop at 1.0 with a point of 0.1 becomes 1.6. The buy stop
  // names no point and still ends at 1.49. Without an entry or a side there is nothing to measure
  // from, so the price is returned unchanged.
  const Case cases[] = {
      {"buy target kept above the entry", R"({"role":"tp","side":"buy","entry_price":1.5,"point":0.01})", 1.4, 1.51},
      {"buy target beyond it stays", R"({"role":"tp","side":"buy","entry_price":1.5,"point":0.01})", 1.7, 1.7},
      {"sell target kept below", R"({"role":"tp","side":"sell","entry_price":1.5,"point":0.01})", 1.6, 1.49},
      {"buy stop kept below", R"({"role":"sl","side":"BUY","entry_price":1.5})", 1.6, 1.49},
      {"sell stop kept above", R"({"role":"sl","side":"sell","entry_price":1.5,"point":0.1})", 1.0, 1.6},
      {"no entry: as given", R"({"role":"sl","side":"sell"})", 1.0, 1.0},
      {"no side: as given", R"({"role":"sl","entry_price":1.5})", 1.6, 1.6},
      {"order line: as given", R"({"role":"order","side":"buy","entry_price":1.5})", 1.0, 1.0},
      {"not finite", R"({"role":"sl"})", std::nan(""), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json shape = Json{{"type", "hline"}, {"style", J(c.style)}};
    const auto got = trading._pending_constrain_level_price(shape, c.price);
    // Must hold before the values are compared, since dereferencing an empty optional is
    // undefined.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) { EXPECT_NEAR(*got, *c.want, 1e-12); }
  }
  // Without an entry price there is no distance to show, so only the role is left. An order line
  // shows its own text, trimmed.
  EXPECT_EQ(trading._pending_level_live_label(J(R"({"style":{"role":"tp"}})"), 1.0), "TP");
  EXPECT_EQ(trading._pending_level_live_label(J(R"({"style":{"role":"order","text":" Buy Limit "}})"), 1.0),
            "Buy Limit");
}

TEST(LineStyleCombo, HoldsExactlyTheTenPresets) {
  QComboBox combo;
  // Old entries are put in first, so that the count of 10 shows the list is replaced and not
  // extended to 12.
  combo.addItem("old");
  combo.addItem("older");
  populate_line_style_combo(&combo);
  ASSERT_EQ(combo.count(), 10);
  EXPECT_EQ(combo.itemText(0), "Solid");
  EXPECT_EQ(combo.itemData(0).toString(), "solid");
  EXPECT_EQ(combo.itemText(9), "Dash Dot Dot");
  EXPECT_EQ(combo.itemData(2).toString(), "dash");
  EXPECT_TRUE(combo.itemIcon(0).isNull());
}

}  // namespace
}  // namespace orvanta::test
