/*
 * Follows chart colours and performance tuning from the store and the dialogs into the open
 * panels. Two sets of colours are kept apart: settings for all panels, with a dark and a light
 * block, under the state key chart_panel_settings, and overrides for single panels under the key
 * chart_panel_overrides, with the panel's index as text for a key. A ScopedModalRunner takes the
 * place of the user: it gets each dialog, edits it and returns the result code. Stored texts are
 * read when a window starts, so a test writes them before its first call to window(), or destroys
 * the window first.
 */
#include <map>
#include <optional>
#include <string>

#include <QColor>
#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/general_settings.h"
#include "core/json_text.h"
#include "ui/panel/chart_panel.h"
#include "ui/settings/chart_panel_settings.h"
#include "ui/settings/chart_panel_settings_dialog.h"
#include "ui/settings/chart_properties_dialog.h"
#include "ui/window/window_chart_panel_settings.h"
#include "ui/window/window_workspace.h"
#include "widgets/color_picker.h"
#include "widgets/modal_runner.h"
#include "workspace_fixture.h"

namespace orvanta::test {
namespace {

constexpr char PROFILE_ENV[] = "ORVANTA_RUNTIME_PROFILE_JSON";

class ChartPanelSettingsWindowTest : public WorkspaceTest {
 protected:
  void TearDown() override {
    // The variable belongs to the process, not to the window, so one left set would tune the
    // windows of later tests too.
    qunsetenv(PROFILE_ENV);
    WorkspaceTest::TearDown();
  }

  WindowChartPanelSettings& area() { return window().chart_panel_settings(); }

  // Keeps three outcomes apart: a null value when nothing was ever stored, the string "unparsable"
  // for text that is not JSON, and otherwise the stored value, which may be an empty object.
  Json stored_overrides() {
    const std::optional<QString> text = store_->get_kv(QStringLiteral("chart_panel_overrides"));
    if (!text) return Json();
    return json_parse(*text).value_or(Json("unparsable"));
  }

  // Accepts the properties dialog after picking, key by key, the given colours.
  static ModalRunner pick_and_accept(std::map<std::string, QString> picks) {
    // The picks are captured by copy because the runner is called long after this function has
    // returned.
    return [picks](QDialog& dialog) {
      auto* props = dynamic_cast<ChartPropertiesDialog*>(&dialog);
      if (props == nullptr) return int(QDialog::Rejected);
      for (const auto& [key, colour] : picks) {
        // The picker answers for one _pick_color call only and ends with the loop turn, so each
        // key gets its own colour.
        ScopedColorPicker picker([colour](const ColorPickRequest&) { return std::optional<QColor>(QColor(colour)); });
        props->_pick_color(QString::fromStdString(key));
      }
      return int(QDialog::Accepted);
    };
  }

  // A panel can exist without a view; ensure_chart_body makes one, which tests that read
  // panel->view depend on.
  void open_single() {
    window().workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("H1"));
    for (ChartPanel* p : panels(window())) p->ensure_chart_body();
  }
};

// Overrides are a difference against _base_panel_colors. A picked colour equal to the default
// removes its key, and a panel left without keys loses its entry: {"0": {"upColor", "downColor"}}
// with both set back to the default ends as {}. Keys that were not picked and entries of other
// panels stay as they were.
TEST_F(ChartPanelSettingsWindowTest, PropertiesStoreOnlyColoursThatDifferFromTheDefaults) {
  struct Case {
    const char* name;
    const char* before;  // stored overrides before the window starts
    std::map<std::string, QString> picks;  // "=" picks the default
    Json expected;
  };
  const Case cases[] = {
      {"default background and a red up colour", "", {{"backgroundColor", "="}, {"upColor", "#ff0000"}},
       Json{{"0", {{"upColor", "#ff0000"}}}}},
      {"three defaults leave nothing", R"({"0": {"upColor": "#ff0000", "downColor": "#0000ff"}})",
       {{"backgroundColor", "="}, {"upColor", "="}, {"downColor", "="}}, Json::object()},
      {"another panel's entry stays", R"({"0": {"upColor": "#ff0000"}, "1": {"downColor": "#00ff00"}})",
       {{"upColor", "="}}, Json{{"1", {{"downColor", "#00ff00"}}}}},
      {"an untouched override stays", R"({"0": {"downColor": "#0000ff"}})", {{"upColor", "#00ff00"}},
       Json{{"0", {{"downColor", "#0000ff"}, {"upColor", "#00ff00"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old window must go before the text is written, since only a new one loads it.
    destroy_window();
    store_->set_kv(QStringLiteral("chart_panel_overrides"), QString::fromLatin1(c.before));
    open_single();
    const Json defaults = area()._base_panel_colors();
    std::map<std::string, QString> picks;
    for (const auto& [key, colour] : c.picks) {
      // The default is asked of the running window, so the cases hold whatever the built-in
      // colours are.
      picks[key] = colour == QLatin1String("=") ? QString::fromStdString(defaults[key].get<std::string>()) : colour;
    }
    ScopedModalRunner runner(pick_and_accept(picks));
    area()._on_chart_properties(0);
    EXPECT_EQ(stored_overrides(), c.expected);
    // The stored text, the window's copy and the panel's copy must agree after the dialog closes.
    EXPECT_EQ(area()._chart_panel_overrides, c.expected);
    // A panel without an entry holds an empty object rather than null.
    const Json panel_entry = c.expected.contains("0") ? c.expected["0"] : Json::object();
    EXPECT_EQ(panels(window())[0]->_panel_overrides, panel_entry);
  }
}

// Colours are compared without regard to case: the default is stored as "#FFFFFF", the pick is
// "#ffffff", and the override still goes away.
TEST_F(ChartPanelSettingsWindowTest, DefaultInAnotherCaseRemovesTheOverride) {
  Json settings = normalize_settings(builtin_chart_panel_settings());
  settings["dark"]["backgroundColor"] = "#FFFFFF";
  store_->set_state(QStringLiteral("chart_panel_settings"), QString::fromStdString(json_ordinary(settings)));
  store_->set_kv(QStringLiteral("chart_panel_overrides"), QStringLiteral(R"({"0": {"backgroundColor": "#123456"}})"));
  open_single();
  ScopedModalRunner runner(pick_and_accept({{"backgroundColor", "#ffffff"}}));
  area()._on_chart_properties(0);
  EXPECT_EQ(stored_overrides(), Json::object());
}

TEST_F(ChartPanelSettingsWindowTest, PropertiesOutsideThePanelsOrCancelledChangeNothing) {
  open_single();
  int runs = 0;
  ScopedModalRunner runner([&](QDialog&) {
    ++runs;
    return int(QDialog::Rejected);
  });
  // A single chart has only panel 0, so 1 and -1 are both out of range and must not even open the
  // dialog.
  area()._on_chart_properties(1);
  area()._on_chart_properties(-1);
  EXPECT_EQ(runs, 0);
  area()._on_chart_properties(0);
  EXPECT_EQ(runs, 1);
  // Null, not an empty object: a cancelled dialog does not write the key.
  EXPECT_EQ(stored_overrides(), Json());
}

// Overrides belong to the panel's index and not to the layout, so the first of four panels and the
// single chart share the entry "0".
TEST_F(ChartPanelSettingsWindowTest, FirstPanelOverridesAlsoColourTheSingleChart) {
  const std::int64_t id = add_plan(QStringLiteral("Four"), QStringLiteral("GRID2X2"));
  MainWindow& w = window();
  w.workspace()._activate_plan(id);
  ASSERT_EQ(panels(w).size(), 4);
  {
    ScopedModalRunner runner(pick_and_accept({{"upColor", "#ff0000"}}));
    area()._on_chart_properties(0);
  }
  w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("H1"));
  ASSERT_EQ(panels(w).size(), 1);
  EXPECT_EQ(panels(w)[0]->_panel_overrides, (Json{{"upColor", "#ff0000"}}));
  // And after a restart, from the stored text.
  destroy_window();
  window().workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("H1"));
  EXPECT_EQ(panels(window())[0]->_panel_overrides, (Json{{"upColor", "#ff0000"}}));
}

// Stored text that is empty or not JSON leaves the defaults in force. A partial one is merged key
// by key, so a lone dark upColor changes that colour and keeps all the others.
TEST_F(ChartPanelSettingsWindowTest, StoredSettingsLoadOverTheDefaults) {
  const Json defaults = normalize_settings(load_defaults());
  Json merged = defaults;
  merged["dark"]["upColor"] = "#010203";
  struct Case {
    const char* stored;
    Json expected;
  };
  const Case cases[] = {
      {"", defaults},
      {"not json", defaults},
      {R"({"dark": {"upColor": "#010203"}})", normalize_settings(merged)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    destroy_window();
    store_->set_state(QStringLiteral("chart_panel_settings"), QString::fromLatin1(c.stored));
    EXPECT_EQ(area()._chart_panel_settings, c.expected);
    // The merge must work on a copy, as the defaults have to come through every case unchanged.
    EXPECT_EQ(area()._chart_panel_defaults, defaults);
  }
}

// A preview writes into the views at once, so cancelling has to push the former settings back into
// each of them.
TEST_F(ChartPanelSettingsWindowTest, CancelAfterPreviewsRestoresEveryPanelAndStoresNothing) {
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  MainWindow& w = window();
  w.workspace()._activate_plan(id);
  for (ChartPanel* p : panels(w)) ASSERT_TRUE(p->ensure_chart_body());
  // Brings the views to the current settings first, so the snapshot below is what a cancel should
  // lead back to.
  area()._apply_chart_panel_settings_to_all();
  std::vector<Json> before;
  for (ChartPanel* p : panels(w)) before.push_back(p->view->_chart_panel_settings);
  const Json settings_before = area()._chart_panel_settings;

  bool previewed_in_panels = false;
  ScopedModalRunner runner([&](QDialog& dialog) {
    auto* d = dynamic_cast<ChartPanelSettingsDialog*>(&dialog);
    if (d == nullptr) return int(QDialog::Rejected);
    // With two previews, going back one step would end at "#112233"; the check asks for the state
    // from before the dialog.
    for (const char* colour : {"#112233", "#445566"}) {
      Json s = settings_before;
      s["dark"]["upColor"] = colour;
      // Both blocks are changed so that the result does not depend on the theme in force.
      s["light"]["upColor"] = colour;
      d->_set_all(s);
      d->_preview();
    }
    // A view holds the colours of one theme without a dark or light level above them, so upColor
    // is looked up directly. Panel 1 shows that a preview reaches more than the first panel.
    previewed_in_panels = panels(w)[1]->view->_chart_panel_settings.value("upColor", Json()) == Json("#445566");
    return int(QDialog::Rejected);
  });
  area()._open_chart_panel_settings();
  EXPECT_TRUE(previewed_in_panels);
  EXPECT_EQ(area()._chart_panel_settings, settings_before);
  for (int i = 0; i < panels(w).size(); ++i) EXPECT_EQ(panels(w)[i]->view->_chart_panel_settings, before[i]);
  EXPECT_EQ(store_->get_state(QStringLiteral("chart_panel_settings")), QString());
}

TEST_F(ChartPanelSettingsWindowTest, SavedPanelSettingsAreStoredNormalisedAndApplied) {
  open_single();
  ScopedModalRunner runner([&](QDialog& dialog) {
    auto* d = dynamic_cast<ChartPanelSettingsDialog*>(&dialog);
    if (d == nullptr) return int(QDialog::Rejected);
    Json s = area()._chart_panel_settings;
    s["dark"]["upColor"] = "#ABCDEF";
    s["light"]["upColor"] = "#ABCDEF";
    d->_set_all(s);
    // No preview was run, so the colour found in the view below can only come from the save
    // itself.
    return int(QDialog::Accepted);
  });
  area()._open_chart_panel_settings();
  const std::optional<Json> stored = json_parse(store_->get_state(QStringLiteral("chart_panel_settings")));
  ASSERT_TRUE(stored.has_value());
  // Normalising the stored value again changes nothing, which shows that it was normalised before
  // it was written.
  EXPECT_EQ(*stored, normalize_settings(*stored));
  EXPECT_EQ((*stored)["dark"]["upColor"], "#ABCDEF");
  EXPECT_EQ(area()._chart_panel_settings, *stored);
  EXPECT_EQ(panels(window())[0]->view->_chart_panel_settings.value("upColor", Json()), "#ABCDEF");
}

// A profile that is not a JSON object counts as no profile. Within an object each field stands
// alone: a zero or a text where a number belongs falls back to the setting without spoiling the
// others.
TEST_F(ChartPanelSettingsWindowTest, TuningMergesTheProfileWithTheSettings) {
  struct Case {
    const char* profile;  // nullptr: no variable
    int flush, fps, overlay, cache;
    double viewstate;
    const char* name;
  };
  // The flush time is the longer of profile and setting: 800 beats 500, but 300 does not. The
  // overlay rate is held to 12 to 120, so 5 gives 12 and 200 gives 120, and the cache size to 128
  // to 8192, so 50 gives 128 and 9000 gives 8192.
  const Case cases[] = {
      {nullptr, 500, 20, 45, 768, 10.0, "balanced"},
      {"not json", 500, 20, 45, 768, 10.0, "balanced"},
      {"[800]", 500, 20, 45, 768, 10.0, "balanced"},
      {R"({"update_flush_ms": 800})", 800, 20, 45, 768, 10.0, "balanced"},
      {R"({"update_flush_ms": 300})", 500, 20, 45, 768, 10.0, "balanced"},
      {R"({"crosshair_sync_fps": 15})", 500, 15, 45, 768, 10.0, "balanced"},
      {R"({"crosshair_sync_fps": 0, "update_flush_ms": "x"})", 500, 20, 45, 768, 10.0, "balanced"},
      {R"({"overlay_redraw_fps": 200, "text_measure_cache_size": 50})", 500, 20, 120, 128, 10.0, "balanced"},
      {R"({"overlay_redraw_fps": 5, "text_measure_cache_size": 9000})", 500, 20, 12, 8192, 10.0, "balanced"},
      {R"({"overlay_redraw_fps": 0, "text_measure_cache_size": "many"})", 500, 20, 45, 768, 10.0, "balanced"},
      {R"({"viewstate_save_interval_s": 30.5, "name": "low-end"})", 500, 20, 45, 768, 30.5, "low-end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile ? c.profile : "no profile");
    if (c.profile) qputenv(PROFILE_ENV, c.profile);
    else qunsetenv(PROFILE_ENV);
    // The variable is read anew on each call, so the same window serves all cases.
    const PerfTuning t = area()._current_perf_tuning();
    EXPECT_EQ(t.update_flush_ms, c.flush);
    EXPECT_EQ(t.crosshair_sync_fps, c.fps);
    EXPECT_EQ(t.overlay_redraw_fps, c.overlay);
    EXPECT_EQ(t.text_measure_cache_size, c.cache);
    EXPECT_DOUBLE_EQ(t.viewstate_save_interval_s, c.viewstate);
    EXPECT_EQ(t.runtime_profile_name, QString::fromLatin1(c.name));
  }
}

TEST_F(ChartPanelSettingsWindowTest, TuningReachesPanelAndView) {
  open_single();
  ChartPanel* panel = panels(window())[0];
  NativeChartView* view = panel->view;
  ASSERT_NE(view, nullptr);
  struct Case {
    double seconds;
    int ms;
  };
  // Seconds become rounded milliseconds between 200 and 120000: 0.1 s would be 100 and is raised
  // to 200, 300 s is cut to 120000, and 2.3456 s gives 2346. Zero is not raised to the lower bound
  // but gives 2000.
  const Case cases[] = {{0.1, 200}, {300.0, 120000}, {0.0, 2000}, {2.3456, 2346}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    PerfTuning t;
    t.viewstate_save_interval_s = c.seconds;
    area()._apply_perf_tuning_to_panel(panel, t);
    EXPECT_EQ(view->_view_state_persist_ms, c.ms);
  }
  PerfTuning t;
  t.chart_right_margin_bars = 33;
  t.update_flush_ms = 700;
  t.crosshair_sync_fps = 15;
  t.pan_speed_x = 2.5;
  // The zone id is given in lower case and must reach the view as "UTC".
  t.time_zone = QStringLiteral("utc");
  area()._apply_perf_tuning_to_panel(panel, t);
  // The right margin is kept by the panel; the values after it are kept by the view.
  EXPECT_EQ(panel->right_margin_bars(), 33);
  EXPECT_EQ(view->_update_flush_ms, 700);
  EXPECT_EQ(view->_crosshair_sync_fps, 15);
  EXPECT_DOUBLE_EQ(view->_pan_speed_x, 2.5);
  EXPECT_EQ(view->_display_time_zone_id, QStringLiteral("UTC"));
}

TEST_F(ChartPanelSettingsWindowTest, PanelWithoutViewGetsThePanelStepOnly) {
  window().workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("H1"));
  // Built apart from the window and without ensure_chart_body, so it has no view yet.
  ChartPanel panel(QStringList{QStringLiteral("EURUSD")}, {}, nullptr, true);
  ASSERT_EQ(panel.view, nullptr);
  PerfTuning t;
  t.chart_right_margin_bars = 41;
  area()._apply_perf_tuning_to_panel(&panel, t);
  EXPECT_EQ(panel.right_margin_bars(), 41);
  // Applying the tuning must not create the view as a side effect.
  EXPECT_EQ(panel.view, nullptr);
  // A null panel is allowed and ignored; getting past the call is the whole check.
  area()._apply_perf_tuning_to_panel(nullptr, t);
}

TEST_F(ChartPanelSettingsWindowTest, TuningToAllUsesTheStoredSettings) {
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  MainWindow& w = window();
  w.workspace()._activate_plan(id);
  for (ChartPanel* p : panels(w)) ASSERT_TRUE(p->ensure_chart_body());
  // The settings change after the panels are open, so the new values can reach the views only
  // through _apply_perf_tuning_to_all, which must read the store again.
  set_time_zone(*store_, QStringLiteral("utc"));
  set_update_flush_ms(*store_, 900);
  area()._apply_perf_tuning_to_all();
  for (ChartPanel* p : panels(w)) {
    EXPECT_EQ(p->view->_display_time_zone_id, QStringLiteral("UTC"));
    EXPECT_EQ(p->view->_update_flush_ms, 900);
  }
}

}  // namespace
}  // namespace orvanta::test
