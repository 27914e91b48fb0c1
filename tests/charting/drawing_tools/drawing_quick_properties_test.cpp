// Restyling the selected drawing from the style bar on a real chart view:
// what the bar offers per kind, the setters and their clamps, the one update
// path (undo step, binding, in-place or full render, emit), the box's extend
// side, the merge of a properties result, the bar's saved positions and the
// theme's icons.

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/native_chart_bridge.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// The extend test compares stored times with these: T(120) is 1700007200 and T(140) is 1700008400.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// A style that is passed in replaces the default as a whole: a drawing built with only a tag has
// no lineWidth at all.
Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2,
               Json style = Json{{"lineWidth", 2}}) {
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}
// Has one anchor instead of two and no lineWidth. The properties test overwrites the font size,
// removes the colour and expects the colour back after an undo.
Json text_shape(const char* id) {
  return Json{{"id", id},  {"type", "text"}, {"t", T(150)},
              {"p", 10.0}, {"text", "Note"}, {"style", {{"textColor", "#112233"}, {"fontSize", 12}}}};
}
// Markers and pens keep a list of time and price pairs in place of t1/p1 and t2/p2; two points are
// enough here, as the tests only restyle, select or delete them.
Json freehand(const char* id, const char* type) {
  return Json{{"id", id},
              {"type", type},
              {"points", Json::array({Json::array({T(110), 9.5}), Json::array({T(130), 9.8})})},
              {"style", {{"lineWidth", 2}}}};
}

// Gives the tests a real view plus three things to measure a request by: the stored shape, the
// number of undo steps and the number of drawings_changed emits.
class DrawingQuickPropertiesTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
    // Created after the window is shown, so signals from the set-up are not counted.
    spy_ = std::make_unique<QSignalSpy>(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  }
  void TearDown() override {
    // The spy goes first, so nothing the base teardown does can reach it.
    spy_.reset();
    ChartTest::TearDown();
  }
  ChartDrawingTools& d() const { return *view_->drawing_tools(); }
  // Replaces the whole set of drawings. settle() lets pending work finish before the spy is
  // cleared, otherwise a late emit from loading would count against the test's own request.
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    settle();
    spy_->clear();
  }
  // Goes through the focus call rather than setting the id, so it also covers what focusing does
  // to the bar. A failed ASSERT returns from this helper only, and the test itself runs on.
  void select(const char* id) {
    ASSERT_TRUE(d()._focus_drawing_for_direct_interaction(id));
    settle();
    spy_->clear();
  }
  // Dereferences the lookup without a check, so the id must exist. The reference points into the
  // live drawings; read it again after an undo or a reload instead of keeping it.
  const Json& shape(const char* id) const { return *d()._shape_by_id(id); }
  // Reading through a const Json cannot create a missing key, which is why tests check contains()
  // before they read a key that may be absent.
  const Json& style(const char* id) const { return shape(id)["style"]; }
  qsizetype undo_steps() const { return view_->_drawings_history_undo.size(); }
  // The newest step is at the front of the history. There must be at least one; a step without an
  // "op" gives an empty string.
  QString last_op() const {
    return QString::fromStdString(view_->_drawings_history_undo.front().value("op", std::string()));
  }

  // Counts the drawings_changed emits since the last clear; set_shapes and select both clear it.
  std::unique_ptr<QSignalSpy> spy_;
};

// ---- the capability map --------------------------------------------------------------

TEST_F(DrawingQuickPropertiesTest, CapabilityMapFollowsTheKind) {
  // One row per kind. " FIB " shows that case and outer spaces are ignored. The empty kind and
  // "spiral" show the fallback: a stroke colour key, but no width, dash, opacity or properties. An
  // empty key, as for rr, means there is no such colour to set.
  struct Case {
    const char* kind;
    const char* color_key;
    const char* secondary;
    bool width, dash, opacity;
    const char* opacity_key;
    bool extend, border, properties;
  };
  const Case cases[] = {
      {"hline", "strokeColor", "", true, true, true, "opacity", false, false, true},
      {"arrow", "strokeColor", "", true, true, true, "opacity", false, false, false},
      {"box", "fillColor", "strokeColor", true, true, true, "fillOpacity", true, true, true},
      {"circle", "fillColor", "strokeColor", true, true, true, "fillOpacity", false, true, true},
      {"text", "textColor", "", false, false, true, "opacity", false, false, true},
      {"rr", "", "", false, false, true, "opacity", false, false, true},
      {"marker", "markerColor", "", true, false, true, "opacity", false, false, false},
      {"pen", "penColor", "", true, false, true, "opacity", false, false, false},
      {"ruler", "strokeColor", "", true, true, true, "opacity", false, false, false},
      {" FIB ", "strokeColor", "", true, true, true, "opacity", false, false, true},
      {"", "strokeColor", "", false, false, false, "opacity", false, false, false},
      {"spiral", "strokeColor", "", false, false, false, "opacity", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Json caps = ChartDrawingTools::_shape_quick_capabilities(Json{{"type", c.kind}});
    EXPECT_EQ(caps["color_key"], c.color_key);
    EXPECT_EQ(caps["secondary_color_key"], c.secondary);
    EXPECT_EQ(caps["line_width"], c.width);
    EXPECT_EQ(caps["dash"], c.dash);
    EXPECT_EQ(caps["opacity"], c.opacity);
    EXPECT_EQ(caps["opacity_key"], c.opacity_key);
    EXPECT_EQ(caps["extend_side"], c.extend);
    EXPECT_EQ(caps["border_visibility"], c.border);
    EXPECT_EQ(caps["properties"], c.properties);
    EXPECT_EQ(caps["template"], true);
  }
  // The bar is handed the same map.
  const Json box = two_point("b", "box", 120, 9.6, 140, 10.2);
  EXPECT_EQ(d()._drawing_focus_capabilities(box), ChartDrawingTools::_shape_quick_capabilities(box));
}

// ---- the setters -------------------------------------------------------------------

TEST_F(DrawingQuickPropertiesTest, SettersWriteTheirKeyWithItsClamp) {
  // The trend starts with a dash so that "solid" has something to remove, and with width 2 so that
  // a request for 0, stored as 1, is a real change. The box has no fillOpacity, so even 0.0 is new
  // to it.
  const Json shapes =
      Json::array({two_point("t", "trend", 110, 9.5, 150, 10.5, {{"lineWidth", 2}, {"dash", {2.0, 2.0}}}),
                   two_point("b", "box", 120, 9.6, 140, 10.2), text_shape("x"), freehand("p", "pen")});
  // The fill may go down to 0.0 while a line stops at 0.05; both stop at 1.0. Colours are trimmed
  // first, so " " counts as empty and becomes white.
  struct Case {
    const char* name;
    const char* id;
    std::function<void(ChartDrawingTools&)> act;
    const char* key;
    Json expected;  // null: the key is gone
  };
  const Case cases[] = {
      {"Dash stores 4, 4", "t", [](auto& d) { d._set_selected_drawing_dash_style("dash"); }, "dash", {4.0, 4.0}},
      {"Solid removes dash", "t", [](auto& d) { d._set_selected_drawing_dash_style("solid"); }, "dash", nullptr},
      {"an unknown style is solid", "t", [](auto& d) { d._set_selected_drawing_dash_style("zigzag"); }, "dash",
       nullptr},
      {"fill opacity 0.0 stays", "b", [](auto& d) { d._set_selected_drawing_opacity(0.0); }, "fillOpacity", 0.0},
      {"fill opacity 1.4 is 1.0", "b", [](auto& d) { d._set_selected_drawing_opacity(1.4); }, "fillOpacity", 1.0},
      {"line opacity 0.0 is 0.05", "t", [](auto& d) { d._set_selected_drawing_opacity(0.0); }, "opacity", 0.05},
      {"line opacity 1.4 is 1.0", "t", [](auto& d) { d._set_selected_drawing_opacity(1.4); }, "opacity", 1.0},
      {"an empty colour is white", "t", [](auto& d) { d._set_selected_drawing_quick_color(" "); }, "strokeColor",
       "#ffffff"},
      {"a box's colour is its fill", "b", [](auto& d) { d._set_selected_drawing_quick_color(" #123456 "); },
       "fillColor", "#123456"},
      {"a box's border colour", "b", [](auto& d) { d._set_selected_drawing_secondary_color(""); }, "strokeColor",
       "#ffffff"},
      {"a text's colour", "x", [](auto& d) { d._set_selected_drawing_quick_color("#abcdef"); }, "textColor", "#abcdef"},
      {"a pen's colour", "p", [](auto& d) { d._set_selected_drawing_quick_color("#abcdef"); }, "penColor", "#abcdef"},
      {"width 0 is 1", "t", [](auto& d) { d._set_selected_drawing_line_width(0); }, "lineWidth", 1},
      {"width 6", "p", [](auto& d) { d._set_selected_drawing_line_width(6); }, "lineWidth", 6},
      {"border off", "b", [](auto& d) { d._set_selected_drawing_border_visibility(false); }, "showBorder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded afresh for each case, so no case sees the style another one left behind.
    set_shapes(shapes);
    select(c.id);
    const qsizetype steps = undo_steps();
    c.act(d());
    // A null expectation asks for the key to be gone, not for a stored null.
    if (c.expected.is_null()) {
      EXPECT_FALSE(style(c.id).contains(c.key)) << style(c.id);
    } else {
      ASSERT_TRUE(style(c.id).contains(c.key)) << style(c.id);
      EXPECT_EQ(style(c.id)[c.key], c.expected);
    }
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(last_op(), "style");
    // Some restyles emit at once and others from the event loop. Running the loop first makes the
    // count 1 either way, and a second emit would show as 2.
    QApplication::processEvents();
    EXPECT_EQ(spy_->count(), 1);
  }
}

// A refused request must leave no trace: the payload, the undo history and the signal count all
// stay as they were. The reasons differ: the kind lacks the property, nothing is selected, or the
// drawing is an automatic one.
TEST_F(DrawingQuickPropertiesTest, RequestsOutsideTheirKindsChangeNothing) {
  const Json shapes =
      Json::array({two_point("t", "trend", 110, 9.5, 150, 10.5), two_point("r", "rr", 160, 10.5, 180, 10.3),
                   two_point("auto", "rr", 160, 9.5, 180, 9.3, {{"tag", "auto_rr_snapshot"}})});
  struct Case {
    const char* name;
    const char* id;  // none: nothing selected
    std::function<void(ChartDrawingTools&)> act;
  };
  const Case cases[] = {
      {"a colour for rr", "r", [](auto& d) { d._set_selected_drawing_quick_color("#ff0000"); }},
      {"a border colour for a trend", "t", [](auto& d) { d._set_selected_drawing_secondary_color("#ff0000"); }},
      {"an extend side for a trend", "t", [](auto& d) { d._set_selected_drawing_extend_side("right"); }},
      {"a border toggle for a trend", "t", [](auto& d) { d._set_selected_drawing_border_visibility(false); }},
      {"a width without a selection", nullptr, [](auto& d) { d._set_selected_drawing_line_width(5); }},
      {"an automatic risk/reward box", "auto", [](auto& d) { d._set_selected_drawing_line_width(5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_shapes(shapes);
    // Drops the selection left by the previous case, which the case without an id depends on.
    d()._clear_selected_drawing(false);
    if (c.id) {
      // The automatic box cannot be focused; it is set as selected directly.
      if (!d()._focus_drawing_for_direct_interaction(c.id)) view_->_selected_drawing_id = c.id;
    }
    // Taken after the selection is made, so only the request itself can cause a difference.
    const Json before = view_->_drawings_payload();
    const qsizetype steps = undo_steps();
    c.act(d());
    QApplication::processEvents();
    EXPECT_EQ(view_->_drawings_payload(), before);
    EXPECT_EQ(undo_steps(), steps);
    // The spy was last cleared in set_shapes, so this zero also covers dropping the old selection
    // and making the new one.
    EXPECT_EQ(spy_->count(), 0);
  }
}

// Follows the return value of the update call: false when the style is the same and no template id
// is given, true as soon as an id is given, even if it is already bound. Undo steps and emits
// depend on the style alone.
TEST_F(DrawingQuickPropertiesTest, AnUnchangedRequestOnlyStoresADifferingBinding) {
  // Width 2 is what the first two requests ask for again, so neither has anything to change.
  set_shapes(Json::array({two_point("t", "trend", 110, 9.5, 150, 10.5, {{"lineWidth", 2}})}));
  select("t");
  const qsizetype steps = undo_steps();
  d()._set_selected_drawing_line_width(2);
  EXPECT_FALSE(d()._apply_selected_shape_updates({.style_patch = Json{{"lineWidth", 2}}}));
  QApplication::processEvents();
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_EQ(spy_->count(), 0);
  // A request without a template id must not leave an entry behind, not even a default one.
  EXPECT_FALSE(view_->_drawing_template_selection_by_shape_id.contains("t"));

  // Same style, another template: the binding moves, still no step or emit.
  EXPECT_TRUE(d()._apply_selected_shape_updates({.style_patch = Json{{"lineWidth", 2}}, .selected_template_id = 7}));
  EXPECT_EQ(view_->_drawing_template_selection_by_shape_id.value("t"), 7);
  // A given template id that is already bound still counts as applied.
  EXPECT_TRUE(d()._apply_selected_shape_updates({.selected_template_id = 7}));
  QApplication::processEvents();
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_EQ(spy_->count(), 0);

  // A quick setter keeps the binding.
  d()._set_selected_drawing_line_width(3);
  EXPECT_EQ(view_->_drawing_template_selection_by_shape_id.value("t"), 7);
  EXPECT_EQ(undo_steps(), steps + 1);
}

// Extending a box must not lose the edges it had before. The first extension stores them as base
// times, later changes of side leave those alone, and going back to none writes them into t1 and
// t2 again.
TEST_F(DrawingQuickPropertiesTest, ExtendSideRemembersAndRestoresTheBoxTimes) {
  set_shapes(Json::array({two_point("b", "box", 120, 9.6, 140, 10.2)}));
  select("b");
  // The side is trimmed and lower-cased before it is stored.
  d()._set_selected_drawing_extend_side(" Right ");
  EXPECT_EQ(style("b")["extendSide"], "right");
  EXPECT_EQ(shape("b")["_boxBaseT1"], T(120));
  EXPECT_EQ(shape("b")["_boxBaseT2"], T(140));

  // A move while extended writes the displayed edges into the times.
  (*d()._shape_by_id("b"))["t2"] = T(199);
  d()._set_selected_drawing_extend_side("both");
  EXPECT_EQ(style("b")["extendSide"], "both");
  // Were the base read again at each change of side, it would now be T(199) and the original right
  // edge T(140) would be gone.
  EXPECT_EQ(shape("b")["_boxBaseT2"], T(140));
  EXPECT_EQ(shape("b")["t2"], T(199));

  d()._set_selected_drawing_extend_side("sideways");  // counts as none
  EXPECT_EQ(style("b")["extendSide"], "none");
  EXPECT_EQ(shape("b")["t1"], T(120));
  EXPECT_EQ(shape("b")["t2"], T(140));
  // The base may be removed or set to null; both count as not extended.
  EXPECT_TRUE(!shape("b").contains("_boxBaseT1") || shape("b")["_boxBaseT1"].is_null());
  EXPECT_TRUE(!shape("b").contains("_boxBaseT2") || shape("b")["_boxBaseT2"].is_null());

  // One undo step per change: the last one brings the extended box back.
  ASSERT_TRUE(d()._undo_drawings_history());
  // The step holds the state just before "sideways", so the displayed edge T(199) comes back, not
  // the base T(140).
  EXPECT_EQ(shape("b")["t2"], T(199));
  EXPECT_EQ(shape("b")["style"]["extendSide"], "both");
}

// ---- in place or rendered -------------------------------------------------------------

TEST_F(DrawingQuickPropertiesTest, ABoxRestylesInPlaceUnlessADrawingMoves) {
  // The two paths are told apart by the item and by the moment of the emit: in place keeps the
  // item and emits later, a full render makes a new item and emits before the setter returns.
  const Json shapes =
      Json::array({two_point("b", "box", 120, 9.6, 140, 10.2), two_point("t", "trend", 110, 9.5, 150, 10.5)});
  struct Case {
    const char* name;
    const char* id;
    const char* moving;
    bool in_place;
  };
  const Case cases[] = {
      {"a box with nothing moving", "b", nullptr, true},
      {"a box while another drawing moves", "b", "t", false},
      {"a trend line", "t", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_shapes(shapes);
    select(c.id);
    // Kept only to compare addresses afterwards. It must not be dereferenced once the setter has
    // run, since a render replaces the item.
    QGraphicsItem* root = view_->_drawing_items.value(c.id).item;
    ASSERT_NE(root, nullptr);
    // Set by hand to stand for a drag in progress; the restyled box itself is not the one that
    // moves.
    if (c.moving) view_->_moving_drawing_id = c.moving;
    d()._set_selected_drawing_line_width(4);
    // The style is stored at once on both paths, also while the render has to wait.
    EXPECT_EQ(style(c.id)["lineWidth"], 4);
    // In place: the same item, and the emit waits for the event loop.
    EXPECT_EQ(spy_->count(), c.in_place ? 0 : 1);
    if (c.moving) {
      EXPECT_TRUE(view_->_drawings_render_deferred_while_moving);  // the render was asked for
      // Ends the move so that the deferred render can take place. The count below is still 1, so
      // ending the move adds no emit of its own.
      d()._end_drawing_move();
    } else {
      EXPECT_EQ(view_->_drawing_items.value(c.id).item == root, c.in_place);
    }
    if (c.in_place) {
      // The item's own opacity stays full after a width change done in place.
      EXPECT_EQ(static_cast<QGraphicsItem*>(view_->_drawing_items.value(c.id).item)->opacity(), 1.0);
    }
    QApplication::processEvents();
    EXPECT_EQ(spy_->count(), 1);
  }
}

// The three setters each add an undo step at once but share one pending emit. The count of 3 is
// absolute, so it also shows that loading and selecting add no step.
TEST_F(DrawingQuickPropertiesTest, SeveralInPlaceRestylesInOneTurnEmitOnce) {
  set_shapes(Json::array({two_point("b", "box", 120, 9.6, 140, 10.2)}));
  select("b");
  d()._set_selected_drawing_quick_color("#102030");
  d()._set_selected_drawing_opacity(0.4);
  d()._set_selected_drawing_border_visibility(false);
  EXPECT_EQ(spy_->count(), 0);
  QApplication::processEvents();
  EXPECT_EQ(spy_->count(), 1);
  EXPECT_EQ(undo_steps(), 3);
}

// ---- a properties result -------------------------------------------------------------

TEST_F(DrawingQuickPropertiesTest, APropertiesResultMergesAsOneStep) {
  // In the result's style a null removes the key, other values replace theirs, and "text" sits
  // beside the style at the top level. All of it is one undo step, so a single undo brings back
  // both the text and the colour.
  Json locked = text_shape("x");
  locked["locked"] = true;  // the lock does not keep a drawing from restyling
  set_shapes(Json::array({locked, two_point("auto", "rr", 160, 9.5, 180, 9.3, {{"tag", "auto_rr_snapshot"}})}));
  select("x");
  const qsizetype steps = undo_steps();
  // An array is no properties object, so it is refused before anything is stored.
  EXPECT_FALSE(d()._apply_selected_drawing_properties_result(Json::array()));
  ASSERT_TRUE(d()._apply_selected_drawing_properties_result(
      Json{{"style", {{"fontSize", 20}, {"textColor", nullptr}}}, {"text", "Hello"}}));
  EXPECT_EQ(shape("x")["text"], "Hello");
  // Compares the whole style, so a textColor left as null would fail here.
  EXPECT_EQ(style("x"), (Json{{"fontSize", 20}}));
  EXPECT_EQ(undo_steps(), steps + 1);
  EXPECT_EQ(last_op(), "properties");
  // No event loop runs before this check: the emit has already happened when the call returns.
  EXPECT_EQ(spy_->count(), 1);
  // The same result again changes nothing.
  EXPECT_FALSE(d()._apply_selected_drawing_properties_result(Json{{"style", {{"fontSize", 20}}}, {"text", "Hello"}}));
  EXPECT_EQ(undo_steps(), steps + 1);

  ASSERT_TRUE(d()._undo_drawings_history());
  EXPECT_EQ(shape("x")["text"], "Note");
  EXPECT_EQ(shape("x")["style"]["textColor"], "#112233");

  // Set directly, as the focus call refuses the automatic box. The properties path has to refuse
  // it too.
  view_->_selected_drawing_id = QStringLiteral("auto");
  const Json before = view_->_drawings_payload();
  EXPECT_FALSE(d()._apply_selected_drawing_properties_result(Json{{"style", {{"lineWidth", 5}}}}));
  EXPECT_EQ(view_->_drawings_payload(), before);
}

// ---- from the bar's signals ------------------------------------------------------------

TEST_F(DrawingQuickPropertiesTest, TheBarsRequestsRestyleABoxAndAFibOneStepEach) {
  // The drawings are loaded once and the cases build on each other. Each request asks for a value
  // the drawing does not have yet, such as width 4 for a box with 2, because an unchanged value
  // would add no undo step.
  const Json fib_levels = Json::array({Json{{"value", 0.0}}, Json{{"value", 0.5}}, Json{{"value", 1.0}}});
  set_shapes(Json::array({two_point("b", "box", 120, 9.6, 140, 10.2), two_point("f", "fib", 150, 9.4, 180, 10.6)}));
  // The panel has to exist before its signals can be emitted; emitting them stands in for the
  // user's clicks.
  DrawingPropertiesPanel* bar = view_->_ensure_drawing_properties_panel();
  ASSERT_NE(bar, nullptr);
  struct Case {
    const char* name;
    const char* id;
    std::function<void()> request;
    const char* key;
    Json expected;
  };
  const Case cases[] = {
      {"box colour", "b", [&] { emit bar->color_requested("#010203"); }, "fillColor", "#010203"},
      {"box border colour", "b", [&] { emit bar->secondary_color_requested("#040506"); }, "strokeColor", "#040506"},
      {"box width", "b", [&] { emit bar->width_requested(4); }, "lineWidth", 4},
      {"box line style", "b", [&] { emit bar->dash_requested("dotted"); }, "dash", {1.0, 3.0}},
      {"box opacity", "b", [&] { emit bar->opacity_requested(0.3); }, "fillOpacity", 0.3},
      {"box extend", "b", [&] { emit bar->extend_requested("left"); }, "extendSide", "left"},
      {"box border", "b", [&] { emit bar->border_visibility_requested(false); }, "showBorder", false},
      {"fib colour", "f", [&] { emit bar->color_requested("#0a0b0c"); }, "strokeColor", "#0a0b0c"},
      {"fib width", "f", [&] { emit bar->width_requested(3); }, "lineWidth", 3},
      {"fib opacity", "f", [&] { emit bar->opacity_requested(0.5); }, "opacity", 0.5},
      {"fib levels from the dialog", "f",
       [&] {
         d()._apply_selected_drawing_properties_result(Json{{"style", {{"fibLevels", fib_levels}}}});
       },
       "fibLevels", fib_levels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.id);
    const qsizetype steps = undo_steps();
    c.request();
    // Checked right after the emit, so the request must be handled within the call and not queued.
    EXPECT_EQ(style(c.id)[c.key], c.expected);
    EXPECT_EQ(undo_steps(), steps + 1);
  }
  // Each step undoes on its own: the last one takes the fib's levels away.
  ASSERT_TRUE(d()._undo_drawings_history());
  EXPECT_FALSE(style("f").contains("fibLevels"));
  // The opacity was set one step earlier and must survive the undo of the levels.
  EXPECT_EQ(style("f")["opacity"], 0.5);
}

// ---- the bar's saved positions -------------------------------------------------------

TEST_F(DrawingQuickPropertiesTest, PensAndMarkersShareOneBarPositionBoxesKeepTheirOwn) {
  // What is saved is the distance from the anchor, not the position: a bar dragged to (130, 40)
  // with its anchor at (100, 50) gives (30, -10). Boxes store it under their own id, pens and
  // markers under a common family entry.
  set_shapes(Json::array({two_point("b1", "box", 120, 9.6, 140, 10.2), two_point("b2", "box", 150, 9.6, 170, 10.2),
                          freehand("p", "pen"), freehand("m", "marker")}));
  // The anchor is set after select(), so that focusing cannot overwrite the value the offset is
  // measured from.
  auto drag_to = [&](const char* id, QPoint anchor, QPoint pos) {
    select(id);
    view_->_drawing_properties_panel_anchor = anchor;
    d()._on_drawing_properties_panel_position_changed(pos.x(), pos.y());
  };
  drag_to("b1", {100, 50}, {130, 40});
  drag_to("b2", {200, 50}, {190, 70});
  drag_to("p", {10, 10}, {15, 25});
  EXPECT_EQ(d()._saved_drawing_panel_offset("b1"), QPoint(30, -10));
  EXPECT_EQ(d()._saved_drawing_panel_offset("b2"), QPoint(-10, 20));
  // The marker was never dragged: (5, 15) comes from the pen, (15, 25) minus (10, 10).
  EXPECT_EQ(d()._saved_drawing_panel_offset("m"), QPoint(5, 15));
  EXPECT_EQ(view_->_drawing_properties_panel_offset, QPoint(5, 15));
  EXPECT_EQ(view_->_drawing_properties_panel_offset_shape_id, QString("p"));
  // The pen's offset must not be stored under its id as well, or there would be two places to keep
  // in step.
  EXPECT_FALSE(view_->_drawing_properties_panel_offsets_by_shape_id.contains("p"));

  // Focusing the marker picks up the shared offset.
  select("m");
  EXPECT_EQ(view_->_drawing_properties_panel_offset, QPoint(5, 15));

  // No selection: a drag stores nothing.
  d()._clear_selected_drawing(false);
  d()._on_drawing_properties_panel_position_changed(500, 500);
  EXPECT_EQ(d()._saved_drawing_panel_offset("b1"), QPoint(30, -10));
  // The one entry is the family of pens and markers; the boxes are not in this map.
  EXPECT_EQ(view_->_drawing_properties_panel_offsets_by_family.size(), 1);

  // The shared position lives while a pen or marker is left.
  select("p");
  d()._delete_selected_shape();
  EXPECT_TRUE(d()._marker_pen_shapes_present());
  // Called by hand while the marker is still there, to show that pruning spares an entry in use.
  d()._prune_shared_drawing_panel_offsets();
  EXPECT_TRUE(view_->_drawing_properties_panel_offsets_by_family.contains("marker_pen"));
  select("m");
  d()._delete_selected_shape();
  EXPECT_FALSE(d()._marker_pen_shapes_present());
  // No prune call comes before this one: deleting the last pen or marker removes the entry by
  // itself.
  EXPECT_FALSE(view_->_drawing_properties_panel_offsets_by_family.contains("marker_pen"));
  EXPECT_EQ(d()._saved_drawing_panel_offset("b2"), QPoint(-10, 20));
}

// ---- icons per theme ----------------------------------------------------------------------

TEST_F(DrawingQuickPropertiesTest, BadgeAndBarIconsFollowTheTheme) {
  struct Case {
    const char* theme;
    const char* background;
    const char* border;
    QStringList icons;
  };
  // The dark theme uses the _gold variant of each icon. The colours must match the style sheet's
  // text exactly, with no spaces after the commas.
  const Case cases[] = {
      {"light", "rgba(255,255,255,238)", "rgba(0,0,0,30)", {"lock.svg", "delete.svg", "properties.svg"}},
      {"dark",
       "rgba(16,19,22,234)",
       "rgba(255,255,255,28)",
       {"lock_gold.svg", "delete_gold.svg", "properties_gold.svg"}},
  };
  // The bar's icons are loaded by a switch only once the bar exists.
  ASSERT_NE(view_->_ensure_drawing_properties_panel(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    // Emptied before each switch, so an icon found afterwards was loaded by that switch and not
    // left over from the other theme.
    view_->_tool_icon_cache.clear();
    view_->set_theme(c.theme);
    QLabel* badge = view_->_drawing_lock_badge;
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->styleSheet().contains(QString("background:") + c.background))
        << badge->styleSheet().toStdString();
    EXPECT_TRUE(badge->styleSheet().contains(QString("border:1px solid ") + c.border));
    EXPECT_TRUE(badge->styleSheet().contains("border-radius:12px"));
    ASSERT_FALSE(badge->pixmap().isNull());
    EXPECT_EQ(badge->pixmap().size(), QSize(14, 14));
    for (const QString& icon : c.icons) {
      ASSERT_TRUE(view_->_tool_icon_cache.contains(icon)) << icon.toStdString();
      // An entry alone is not enough: an image that failed to load would be in the cache as a null
      // one.
      EXPECT_FALSE(view_->_tool_icon_cache.value(icon).isNull()) << icon.toStdString();
    }
  }
}

}  // namespace
}  // namespace orvanta::test
