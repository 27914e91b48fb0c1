// Copying and pasting drawings: the clipboard text, the paste shift, the
// view's own copy as a fallback and the drawings that never copy.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_tables.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// Being a multiple of 900 puts the bars on M15 boundaries. T(120), for instance, is 108000 seconds
// after the start.
constexpr qint64 kStart = 1700000100;  // a multiple of 900
qint64 T(int bar) { return kStart + 900LL * bar; }

// Sets up an M15 chart with a fixed view, because the price shift of a paste is checked against
// exact numbers. Shapes go in through set_shapes and results are read from the view's drawings
// payload.
class DrawingClipboardTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M15");
    view_->set_price_precision(5, 0.00001);
    view_->set_candles(make_bars(300, kStart, 900, 1.1));
    settle();
    view_->_manual_y_zoom_locked = true;
    set_view(100, 200, 1.09, 1.11);  // a visible range of 0.02
    settle();
    // A marker text: finding it unchanged later proves that a refused copy wrote nothing. It also
    // replaces whatever an earlier test left on the clipboard, which is shared by the whole
    // application.
    QGuiApplication::clipboard()->setText("before");
  }
  ChartDrawingTools& d() const { return *view_->drawing_tools(); }
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
  }
  // Relies on a pasted shape being appended, so the newest one is at the back.
  const Json& last() const { return view_->_drawings_payload()["shapes"].back(); }
  size_t count() const { return view_->_drawings_payload()["shapes"].size(); }
  static QString clipboard() { return QGuiApplication::clipboard()->text(); }

  // The src of 99 lets a test see that pasting replaces it, and the "é" shows whether text outside
  // ASCII survives the clipboard.
  Json trend = Json{{"id", "t"},   {"type", "trend"}, {"t1", T(120)},  {"p1", 1.095}, {"t2", T(140)},
                    {"p2", 1.1},   {"src", 99},       {"locked", false}, {"style", Json{{"text", "é"}}}};
};

TEST_F(DrawingClipboardTest, CopyThenPasteShiftsByOneBarAndTheOffset) {
  set_shapes(Json::array({trend}));
  view_->_selected_drawing_id = "t";
  ASSERT_TRUE(d()._copy_selected_shape_to_clipboard());
  // Taken by value, because the paste adds to the stored shapes and could leave a reference
  // dangling.
  const Json stored = *d()._shape_by_id("t");
  // The whole text is compared, so the prefix, the envelope with "v" 1 and the JSON spacing are
  // all fixed by this test.
  EXPECT_EQ(clipboard().toStdString(), std::string(DRAWING_CLIPBOARD_PREFIX) +
                                           json_ordinary(Json{{"v", 1}, {"shape", stored}}));
  EXPECT_TRUE(clipboard().contains(QString::fromUtf8("\"text\": \"é\"")));

  const qsizetype steps = view_->_drawings_history_undo.size();
  ASSERT_TRUE(d()._paste_shape_from_clipboard());
  ASSERT_EQ(count(), 2u);
  const Json& copy = last();
  // The copy gets its own id and the panel id of the view it is pasted into. Times move by one
  // bar, 120 to 121, and prices by 0.01, so 1.095 becomes 1.105.
  EXPECT_NE(copy["id"], stored["id"]);
  EXPECT_EQ(copy["src"], view_->_panel_id);
  EXPECT_EQ(copy["t1"].get<qint64>(), T(121));
  EXPECT_EQ(copy["t2"].get<qint64>(), T(141));
  EXPECT_NEAR(copy["p1"].get<double>(), 1.105, 1e-9);
  EXPECT_NEAR(copy["p2"].get<double>(), 1.11, 1e-9);
  EXPECT_EQ(view_->_selected_drawing_id, QString::fromStdString(copy["id"].get<std::string>()));
  // One paste is one undo step, even though it adds, shifts and selects a shape.
  EXPECT_EQ(view_->_drawings_history_undo.size(), steps + 1);
}

TEST_F(DrawingClipboardTest, ClipboardTextSourcesAndFallbacks) {
  set_shapes(Json::array({trend}));
  Json locked = trend;
  locked["locked"] = true;
  struct Case {
    const char* name;
    QString text;
    bool copied_first;  // the view holds its own copy of the trend
    bool pastes;
    bool locked;
  };
  const QString prefix = QString::fromLatin1(DRAWING_CLIPBOARD_PREFIX);
  // The version number is not a condition for pasting. Text without the prefix, broken JSON or a
  // shape that is no object makes the paste use the view's own copy, and with no such copy it
  // returns false. A trade line is refused even when its text is well formed.
  const Case cases[] = {
      {"v 7 still pastes", prefix + QString::fromStdString(json_ordinary(Json{{"v", 7}, {"shape", trend}})), false,
       true, false},
      {"a locked drawing pastes locked", prefix + QString::fromStdString(json_ordinary(Json{{"v", 1}, {"shape", locked}})),
       false, true, true},
      {"foreign text falls back to the view's copy", "hello", true, true, false},
      {"bad JSON falls back to the view's copy", prefix + "{\"v\": 1, \"shape\": {", true, true, false},
      {"a shape that is no object falls back", prefix + "{\"v\": 1, \"shape\": [1]}", true, true, false},
      {"deep nesting is refused", prefix + QString(200, '['), false, false, false},
      {"a fresh view with foreign text pastes nothing", "hello", false, false, false},
      {"a trade line in the text pastes nothing",
       prefix + "{\"v\": 1, \"shape\": {\"type\": \"hline\", \"p\": 1.1, \"style\": {\"tag\": \"trade_sltp\"}}}", false,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a copy kept from an earlier case would serve as the fallback and the cases
    // meant to fail would paste.
    view_->_drawing_clipboard_shape.reset();
    if (c.copied_first) {
      // Selected anew each time, since a successful paste moves the selection to the pasted shape.
      view_->_selected_drawing_id = "t";
      ASSERT_TRUE(d()._copy_selected_shape_to_clipboard());
    }
    // Must follow the copy, which writes to the clipboard itself and would overwrite the case's
    // text.
    QGuiApplication::clipboard()->setText(c.text);
    // Pasted shapes pile up from case to case, so the count is compared with the one just before.
    const size_t before = count();
    EXPECT_EQ(d()._paste_shape_from_clipboard(), c.pastes);
    EXPECT_EQ(count(), before + (c.pastes ? 1 : 0));
    if (c.pastes) {
      EXPECT_EQ(last()["locked"], c.locked);
      // Bar 121 in every case: the shift starts from the original trend, not from the last paste.
      EXPECT_EQ(last()["t1"].get<qint64>(), T(121));
    }
  }
}

TEST_F(DrawingClipboardTest, TradeLinesAndAutoBoxesNeverReachTheClipboard) {
  const Json shapes = Json::array(
      {Json{{"id", "sl"}, {"type", "hline"}, {"p", 1.1}, {"style", Json{{"tag", "trade_sltp"}}}},
       Json{{"id", "po"}, {"type", "hline"}, {"p", 1.1}, {"style", Json{{"tag", "trade_pending_order"}}}},
       Json{{"id", "auto"}, {"type", "rr"}, {"t1", T(120)}, {"p1", 1.1}, {"t2", T(130)}, {"p2", 1.095},
            {"style", Json{{"tag", "auto_rr_snapshot"}}}}});
  // Written straight into the payload, not through set_shapes.
  view_->_edit_drawings_payload()["shapes"] = shapes;
  for (const char* id : {"sl", "po", "auto"}) {
    SCOPED_TRACE(id);
    view_->_selected_drawing_id = id;
    EXPECT_FALSE(d()._copy_selected_shape_to_clipboard());
    EXPECT_EQ(clipboard(), "before");
    // The view's own copy must stay empty too, or a later paste could bring the drawing back
    // through the fallback.
    EXPECT_FALSE(view_->_drawing_clipboard_shape);
  }
  // With nothing selected there is nothing to copy, and the call answers false.
  view_->_selected_drawing_id.reset();
  EXPECT_FALSE(d()._copy_selected_shape_to_clipboard());
}

TEST_F(DrawingClipboardTest, CopiesOfEveryKindShiftTheirOwnFields) {
  // One M15 bar is 900 seconds, and 0.01 is half of the visible price range of 0.02.
  const auto [dt, dp] = d()._drawing_copy_offsets();
  EXPECT_EQ(dt, 900);
  EXPECT_DOUBLE_EQ(dp, 0.01);
  // The clone calls take explicit offsets, so these results do not depend on the view. Each point
  // of a pen shifts in both time and price: the second goes from bar 2 to bar 3 and from 1.2 to
  // 1.7.
  const Json pen = Json{{"type", "pen"}, {"points", Json::array({Json::array({T(1), 1.0}), Json::array({T(2), 1.2})})}};
  const Json pen_copy = d()._clone_shape_with_offsets(pen, 900, 0.5);
  EXPECT_DOUBLE_EQ(pen_copy["points"][1][0].get<double>(), static_cast<double>(T(3)));
  EXPECT_DOUBLE_EQ(pen_copy["points"][1][1].get<double>(), 1.7);
  // A vertical line has only a time to shift and a horizontal line only a price; the locked flag
  // is carried over as it is.
  const Json vline = d()._clone_shape_with_offsets(Json{{"type", "vline"}, {"t", T(5)}}, 900, 0.5);
  EXPECT_EQ(vline["t"].get<qint64>(), T(6));
  const Json hline = d()._clone_shape_with_offsets(Json{{"type", "hline"}, {"p", 1.0}, {"locked", true}}, 900, 0.5);
  EXPECT_DOUBLE_EQ(hline["p"].get<double>(), 1.5);
  EXPECT_EQ(hline["locked"], true);
}

}  // namespace
}  // namespace orvanta::test
