// Drawing templates on a real chart view and its database file: listing per
// kind and theme, the name suggestion, saving through the text input,
// applying, deleting, resetting, and the write-back of every restyle to the
// bound template or the kind's last settings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawings/drawing_shapes.h"
#include "charting/native/chart_factory.h"
#include "charting/view/native_chart_bridge.h"
#include "storage/drawing_template_store.h"
#include "support/fake_prompt.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

qint64 T(int bar) { return 1700000000 + 60LL * bar; }

Json trend(const char* id, Json style = Json{{"lineWidth", 2}, {"strokeColor", "#336699"}}) {
  return Json{{"id", id},     {"type", "trend"}, {"t1", T(110)},  {"p1", 9.5},
              {"t2", T(150)}, {"p2", 10.5},      {"style", style}};
}

// A style as the update path stores it: members given no value are dropped.
Json stored_style(Json style) {
  for (auto it = style.begin(); it != style.end();) it = it->is_null() ? style.erase(it) : std::next(it);
  return style;
}

class DrawingTemplatesTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
  }
  ChartDrawingTools& d() const { return *view_->drawing_tools(); }
  ToolThemeBridge& store() const { return *view_->tool_theme_bridge(); }
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    settle();
  }
  void select(const char* id) {
    ASSERT_TRUE(d()._focus_drawing_for_direct_interaction(id));
    settle();
  }
  const Json& style(const char* id) const { return (*d()._shape_by_id(id))["style"]; }
  int binding(const char* id) const { return view_->_drawing_template_selection_by_shape_id.value(id, -1); }
  qsizetype undo_steps() const { return view_->_drawings_history_undo.size(); }
  // Saves a template straight into the store and gives its id.
  int save(const char* kind, const char* mode, const char* name, const Json& settings) {
    const auto answer = json_parse(store().saveTemplate(kind, mode, name, QString::fromStdString(settings.dump())));
    EXPECT_TRUE(answer && answer->value("ok", false));
    return answer ? answer->value("id", 0) : 0;
  }
  Json template_settings(int id) const {
    for (const Json& t : d()._list_shape_templates(d()._shape_by_id("a"))) {
      if (t.value("id", 0) == id) return t["settings"];
    }
    return nullptr;
  }
  Json last_settings(const char* kind) const {
    return json_parse(store().getLastSettings(kind, d()._drawing_template_mode())).value_or(Json());
  }

  FakePrompt prompt_;
};

TEST_F(DrawingTemplatesTest, SuggestionSkipsNamesTakenInAnyLetterCase) {
  struct Case {
    const char* name;
    std::vector<const char*> dark_names;
    const char* expected;
  };
  const Case cases[] = {
      {"no templates", {}, "Trend Line Template 1"},
      {"one and two taken in two cases", {"Trend Line Template 1", "trend line template 2"}, "Trend Line Template 3"},
      {"a gap is reused", {"TREND LINE TEMPLATE 2", " Trend Line Template 1 "}, "Trend Line Template 3"},
      {"other names do not count", {"Trend Line Template 2", "Mine"}, "Trend Line Template 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Json& t : json_parse(store().listTemplates("trend", "dark")).value_or(Json::array())) {
      store().deleteTemplate(t.value("id", qint64{0}));
    }
    for (const char* n : c.dark_names) save("trend", "dark", n, Json::object());
    EXPECT_EQ(d()._suggest_new_template_name("trend"), c.expected);
  }
  // The light theme has its own names.
  view_->set_theme("light");
  EXPECT_EQ(d()._suggest_new_template_name("trend"), "Trend Line Template 1");
  EXPECT_EQ(d()._suggest_new_template_name("box"), "Rectangle Template 1");
}

TEST_F(DrawingTemplatesTest, SavingAsksForANameAndBindsTheDrawing) {
  set_shapes(Json::array({trend("a")}));
  select("a");
  const qsizetype steps = undo_steps();
  const Json payload = view_->_drawings_payload();

  // Cancelled and blank names save nothing.
  prompt_.answer_text_next(std::nullopt);
  d()._save_selected_drawing_template();
  prompt_.answer_text_next(QString("   "));
  d()._save_selected_drawing_template();
  EXPECT_TRUE(d()._list_shape_templates(d()._shape_by_id("a")).empty());

  prompt_.answer_text_next(QString("  Mine  "));
  d()._save_selected_drawing_template();
  const auto calls = prompt_.text_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls.back().title, "Save Template");
  EXPECT_EQ(calls.back().label, "Template name for Trend Line:");
  EXPECT_EQ(calls.back().text, "Trend Line Template 1");
  const Json listed = d()._list_shape_templates(d()._shape_by_id("a"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Mine");
  EXPECT_EQ(listed[0]["settings"], style("a"));
  EXPECT_EQ(binding("a"), listed[0]["id"].get<int>());
  // The bar is handed the list.
  EXPECT_EQ(d()._drawing_focus_templates(*d()._shape_by_id("a")), listed);
  // No undo step, no change of the drawing.
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_EQ(view_->_drawings_payload(), payload);

  // The same name again overwrites that template and binds to it; another
  // letter case makes a second one.
  d()._set_selected_drawing_line_width(5);
  prompt_.answer_text_next(QString("Mine"));
  d()._save_selected_drawing_template();
  prompt_.answer_text_next(QString("MINE"));
  d()._save_selected_drawing_template();
  const Json after = d()._list_shape_templates(d()._shape_by_id("a"));
  ASSERT_EQ(after.size(), 2u);
  for (const Json& t : after) EXPECT_EQ(t["settings"]["lineWidth"], 5);
}

TEST_F(DrawingTemplatesTest, RestylesWriteBackToTheBoundTemplateOrTheLastSettings) {
  set_shapes(Json::array({trend("a"), trend("b")}));
  const int mine = save("trend", "dark", "Mine", Json{{"lineWidth", 3}});
  ASSERT_GT(mine, 0);
  select("a");
  d()._apply_selected_template_to_drawing(mine);
  EXPECT_EQ(binding("a"), mine);
  EXPECT_EQ(style("a"), (Json{{"lineWidth", 3}}));

  // Bound: the template changes, the last settings do not.
  d()._set_selected_drawing_line_width(6);
  EXPECT_EQ(template_settings(mine), (Json{{"lineWidth", 6}}));
  EXPECT_EQ(last_settings("trend"), Json::object());

  // Unbound: the last settings change, and the next trend line starts there.
  select("b");
  d()._set_selected_drawing_line_width(7);
  EXPECT_EQ(template_settings(mine), (Json{{"lineWidth", 6}}));
  EXPECT_EQ(last_settings("trend")["lineWidth"], 7);
  EXPECT_EQ(d()._default_shape_style("trend")["lineWidth"], 7);
  EXPECT_EQ(d()._default_template_settings("trend")["lineWidth"], 7);

  // A binding to a template of the other theme still receives its restyles.
  view_->set_theme("light");
  select("a");
  d()._set_selected_drawing_line_width(4);
  view_->set_theme("dark");
  EXPECT_EQ(template_settings(mine), (Json{{"lineWidth", 4}}));
}

TEST_F(DrawingTemplatesTest, ApplyingReplacesTheStyleAndTheDefaultRowAlwaysBinds) {
  set_shapes(Json::array({trend("a", Json{{"lineWidth", 2}, {"text", "Peak"}}), trend("c")}));
  const int mine = save("trend", "dark", "Mine", Json{{"strokeColor", "#00ff00"}, {"text", "Peak"}});
  select("c");
  const qsizetype steps = undo_steps();
  d()._apply_selected_template_to_drawing(mine);
  // Replaced, not merged: the width goes, the template's text comes.
  EXPECT_EQ(style("c"), (Json{{"strokeColor", "#00ff00"}, {"text", "Peak"}}));
  EXPECT_EQ(view_->_drawings_history_undo.front()["op"], "template");
  EXPECT_EQ(undo_steps(), steps + 1);

  // An id not among the kind's templates does nothing.
  d()._apply_selected_template_to_drawing(mine + 100);
  EXPECT_EQ(binding("c"), mine);
  EXPECT_EQ(undo_steps(), steps + 1);

  // The default row with a style already equal to the default: bound to 0,
  // no undo step.
  const Json defaults = stored_style(d()._default_template_settings("trend"));
  ASSERT_TRUE(d()._apply_selected_shape_updates({.style_patch = defaults, .replace_style = true}));
  view_->_drawing_template_selection_by_shape_id.insert("c", mine);
  const qsizetype before_default = undo_steps();
  d()._apply_selected_template_to_drawing(0);
  EXPECT_EQ(binding("c"), 0);
  EXPECT_EQ(style("c"), defaults);
  EXPECT_EQ(undo_steps(), before_default);
  // A negative id is the default row too.
  d()._apply_selected_template_to_drawing(mine);
  d()._apply_selected_template_to_drawing(-5);
  EXPECT_EQ(binding("c"), 0);
  EXPECT_EQ(style("c"), defaults);
}

TEST_F(DrawingTemplatesTest, TemplatesAreKeptPerThemeAndSharedByViews) {
  set_shapes(Json::array({trend("a")}));
  select("a");
  prompt_.answer_text_next(QString("Dark one"));
  d()._save_selected_drawing_template();
  ASSERT_EQ(d()._list_shape_templates(d()._shape_by_id("a")).size(), 1u);
  // No drawing, no kind, or another kind: nothing listed.
  const Json no_type{{"id", "z"}};
  const Json box{{"id", "z"}, {"type", "box"}};
  EXPECT_TRUE(d()._list_shape_templates(nullptr).empty());
  EXPECT_TRUE(d()._list_shape_templates(&no_type).empty());
  EXPECT_TRUE(d()._list_shape_templates(&box).empty());

  // Another view on the same file and theme lists it at once.
  const auto other_owner = create_chart_view();
  NativeChartView& other = *other_owner;
  ASSERT_NE(other.drawing_tools(), nullptr);
  const Json a = *d()._shape_by_id("a");
  const Json listed = other.drawing_tools()->_list_shape_templates(&a);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Dark one");

  view_->set_theme("light");
  EXPECT_EQ(d()._drawing_template_mode(), "light");
  EXPECT_TRUE(d()._list_shape_templates(d()._shape_by_id("a")).empty());
  other.set_theme("light");
  EXPECT_TRUE(other.drawing_tools()->_list_shape_templates(&a).empty());
}

TEST_F(DrawingTemplatesTest, DeletingUnbindsOnlyTheSelectedDrawing) {
  set_shapes(Json::array({trend("a"), trend("b")}));
  const int mine = save("trend", "dark", "Mine", Json{{"lineWidth", 3}});
  select("b");
  d()._apply_selected_template_to_drawing(mine);
  select("a");
  d()._apply_selected_template_to_drawing(mine);
  d()._delete_selected_drawing_template(0);  // no id: nothing
  EXPECT_EQ(template_settings(mine), (Json{{"lineWidth", 3}}));

  d()._delete_selected_drawing_template(mine);
  EXPECT_TRUE(d()._list_shape_templates(d()._shape_by_id("a")).empty());
  EXPECT_EQ(binding("a"), 0);
  EXPECT_EQ(binding("b"), mine);
  EXPECT_EQ(style("a"), (Json{{"lineWidth", 3}}));

  // The other drawing's restyles go to no template and no last settings.
  select("b");
  d()._set_selected_drawing_line_width(8);
  EXPECT_EQ(style("b")["lineWidth"], 8);
  EXPECT_EQ(last_settings("trend"), Json::object());
  EXPECT_TRUE(d()._list_shape_templates(d()._shape_by_id("b")).empty());
}

TEST_F(DrawingTemplatesTest, ResetClearsTheLastSettingsAndAppliesTheBuiltInStyle) {
  DrawingContext ctx = d()._drawing_context();
  ctx.last_settings = nullptr;
  const Json builtin = stored_style(default_shape_style("trend", ctx));

  set_shapes(Json::array({trend("a")}));
  select("a");
  d()._set_selected_drawing_line_width(9);
  ASSERT_EQ(last_settings("trend")["lineWidth"], 9);
  const qsizetype steps = undo_steps();
  d()._reset_selected_shape_default_template();
  EXPECT_EQ(style("a"), builtin);
  EXPECT_EQ(binding("a"), 0);
  EXPECT_EQ(undo_steps(), steps + 1);
  EXPECT_EQ(view_->_drawings_history_undo.front()["op"], "template_reset");
  EXPECT_EQ(stored_style(d()._default_shape_style("trend")), builtin);

  // Reset again with nothing to change: the last settings stay cleared.
  d()._reset_selected_shape_default_template();
  EXPECT_EQ(last_settings("trend"), Json::object());
  EXPECT_EQ(undo_steps(), steps + 1);
}

}  // namespace
}  // namespace orvanta::test
