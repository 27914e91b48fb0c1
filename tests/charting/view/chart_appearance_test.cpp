/*
 * Applies themes, panel settings, performance values and time zones to the chart view, then reads
 * the outcome back from stored fields, pens, style sheets and, for the background, drawn pixels.
 * Nearly all tests walk a table over one view, so a row meets the state the row before left
 * behind. Some tests depend on that to tell a kept value from a default, while others reset the
 * fields first. The recurring question is what missing, null, malformed and out-of-range input
 * does, and the answer differs from setting to setting.
 */
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>

#include "chart_fixture.h"
#include "charting/canvas/axis_item.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/rate_limited_relay.h"
#include "charting/canvas/region_item.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

class ChartAppearanceTest : public ChartTest {
 protected:
  canvas::AxisItem* price_axis() const { return view_->plot_widget()->axis(canvas::AxisItem::Right); }
  canvas::AxisItem* time_axis() const { return view_->plot_widget()->axis(canvas::AxisItem::Bottom); }
  // A pixel of the plot's empty top-left area, clear of candles and grid.
  QColor background_pixel() const {
    const QImage image = grab_plot();
    return image.pixelColor(3, 3);
  }
};

// The name is trimmed and compared without regard to case, and only an exact match with light
// gives the light palette. Anything else, such as blue or lightish, ends up dark.
TEST_F(ChartAppearanceTest, ThemeNamesPickAPalette) {
  struct Case {
    const char* name;
    QString theme;
    const char* expected;
  };
  const Case cases[] = {
      {"Light followed by a blank", "Light ", "light"},
      {"upper case", "LIGHT", "light"},
      {"leading blanks", "  light", "light"},
      {"blue", "blue", "dark"},
      {"empty", "", "dark"},
      {"dark", "dark", "dark"},
      {"light inside a longer word", "lightish", "dark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_theme(c.theme);
    EXPECT_EQ(view_->_theme, c.expected);
    const ChartPalette& p = THEMES.value(c.expected);
    const bool light = QLatin1String(c.expected) == QLatin1String("light");

    // Colours the settings leave open come from the palette.
    EXPECT_EQ(view_->_chart_background_color(), p.background.name());
    EXPECT_EQ(view_->plot_widget()->background(), p.background);
    // Reads a drawn pixel as well as the property, so a background that is stored but not painted
    // would be noticed.
    EXPECT_EQ(background_pixel().name(), p.background.name());
    EXPECT_EQ(price_axis()->textPen().color(), p.text);
    EXPECT_EQ(time_axis()->pen().color(), p.text);
    EXPECT_EQ(view_->_line_item->pen().color(), p.bull);

    // Crosshairs, replay selection and mask.
    for (GuideLineItem* g : {view_->_crosshair_v, view_->_crosshair_h, view_->_external_crosshair_v,
                             view_->_external_crosshair_h}) {
      EXPECT_EQ(g->pen().color(), p.line);
    }
    EXPECT_EQ(view_->_selection_line->pen().color(), p.selection);
    EXPECT_EQ(view_->_replay_mask->brush().color(), p.mask);

    // Floating widgets follow the theme.
    const QString tools = view_->_tools_panel->styleSheet();
    EXPECT_TRUE(tools.contains(light ? "rgba(255,255,255,236)" : "rgba(16,19,22,214)")) << tools.toStdString();
    EXPECT_TRUE(tools.contains(light ? "rgba(37,99,235,220)" : "rgba(255,213,74,220)")) << tools.toStdString();
    // The panel also carries the theme name as a dynamic property, which has to change together
    // with its style sheet.
    EXPECT_EQ(view_->_tools_panel->property("toolsTheme").toString(), light ? "light" : "dark");
    const QString zoom = view_->_zoom_box_band->styleSheet();
    EXPECT_TRUE(zoom.contains(light ? "1px solid #6b7280" : "1px solid #d4af37")) << zoom.toStdString();
    EXPECT_TRUE(zoom.contains("QFrame#nativeZoomBox")) << zoom.toStdString();
    const QString quick = view_->_tf_quick_panel->styleSheet();
    EXPECT_TRUE(quick.contains(light ? "rgba(255,255,255,246)" : "rgba(16,19,22,244)")) << quick.toStdString();
    EXPECT_TRUE(view_->_tf_quick_input->styleSheet().contains(light ? "#111827" : "#f8fafc"));
    const QString badge = view_->_crosshair_price_badge->styleSheet();
    EXPECT_TRUE(badge.contains(light ? "rgba(255,255,255,238)" : "rgba(16,19,22,232)")) << badge.toStdString();
    // Both badges use the same sheet, so checking the price badge's colours covers the time badge
    // too.
    EXPECT_EQ(view_->_crosshair_time_badge->styleSheet(), badge);
  }
}

TEST_F(ChartAppearanceTest, ThemeKeepsTheViewAndTheSettingsColours) {
  view_->set_candles(make_bars(300));
  set_view(40, 180, 1.09, 1.11);
  // Set before the theme changes, so the theme switch has a user's colour it could wrongly
  // overwrite.
  view_->apply_chart_panel_settings(Json{{"backgroundColor", "#123456"}});
  const auto before = view_->_view_range();
  view_->set_theme("light");
  const auto after = view_->_view_range();
  // Both ranges are optional and are dereferenced below, so the test has to stop here if either is
  // missing.
  ASSERT_TRUE(before && after);
  EXPECT_DOUBLE_EQ(after->x.lo, before->x.lo);
  EXPECT_DOUBLE_EQ(after->x.hi, before->x.hi);
  // The background the settings give wins over both palettes.
  EXPECT_EQ(view_->plot_widget()->background(), QColor("#123456"));
}

// Text containing line in any case gives a line chart, even when it also contains hollow. Unknown
// text, null and numbers give candlesticks; they do not keep the type set before.
TEST_F(ChartAppearanceTest, ChartTypeNames) {
  struct Case {
    const char* name;
    Json value;
    const char* expected;
  };
  const Case cases[] = {
      {"Hollow Candle", "Hollow Candle", "hollow"},
      {"Candlestick", "Candlestick", "candlestick"},
      {"Line", "Line", "line"},
      {"any text with line", "  my LINE chart ", "line"},
      {"line wins over hollow", "hollow line", "line"},
      {"empty text", "", "candlestick"},
      {"unknown", "bars", "candlestick"},
      {"none", nullptr, "candlestick"},
      {"a number", 3, "candlestick"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->apply_chart_panel_settings(Json{{"chartType", c.value}});
    // The value worked out from the settings and the field stored on the view must agree.
    EXPECT_EQ(view_->_chart_type_value(), c.expected);
    EXPECT_EQ(view_->_chart_type, c.expected);
  }
}

// Numbers and numeric text are held to 0.5..2.0, so 6 gives 2.0 and 0 gives 0.5. Whatever is not a
// number gives 1.0, including true, which must not be read as 1 by way of a number conversion.
TEST_F(ChartAppearanceTest, GridLineWidthIsHeldToHalfAPixelAndTwo) {
  struct Case {
    const char* name;
    Json settings;
    double expected;
  };
  const Case cases[] = {
      {"6 draws 2.0", {{"gridLineWidth", 6}}, 2.0},
      {"0 draws 0.5", {{"gridLineWidth", 0}}, 0.5},
      {"1.5 kept", {{"gridLineWidth", 1.5}}, 1.5},
      {"numeric text", {{"gridLineWidth", " 1.25 "}}, 1.25},
      {"no number", {{"gridLineWidth", "wide"}}, 1.0},
      {"a truth value is no number", {{"gridLineWidth", true}}, 1.0},
      {"none", {{"gridLineWidth", nullptr}}, 1.0},
      {"missing", Json::object(), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->apply_chart_panel_settings(c.settings);
    EXPECT_DOUBLE_EQ(view_->_chart_grid_line_width(), c.expected);
    const QPen pen = view_->_chart_grid_pen();
    EXPECT_DOUBLE_EQ(pen.widthF(), c.expected);
    // A cosmetic pen keeps its width in pixels at any zoom; otherwise the grid lines would grow
    // with the plot's scale.
    EXPECT_TRUE(pen.isCosmetic());
    // Qt measures dash patterns in pen widths. At width 2.0 this pattern draws 2 pixels and leaves
    // 7 free, at width 1.0 it is 1 and 3.5.
    EXPECT_EQ(pen.dashPattern(), (QList<qreal>{1.0, 3.5}));
  }
}

// An opaque colour is drawn at alpha 88 on dark and 84 on light. A translucent one keeps its alpha
// but is raised to at least 52 on dark and 46 on light. Text that is not a valid colour gives the
// palette's grid colour.
TEST_F(ChartAppearanceTest, GridAlphaRules) {
  struct Case {
    const char* name;
    const char* theme;
    Json grid_color;  // null: not set
    QColor expected_rgb;
    int expected_alpha;
  };
  const QColor dark_grid = THEMES.value("dark").grid;
  const QColor light_grid = THEMES.value("light").grid;
  // Eight-digit colours put alpha first, so #10ffffff has alpha 16 and #32ffffff has 50, which
  // light keeps and dark would raise to 52. In rgba() the alpha runs from 0 to 1: 0.3 * 255 is
  // 76.5 and becomes 76, while 0.5 * 255 is 127.5 and becomes 128. The 0.1 row comes to about 26
  // and is raised to 52.
  const Case cases[] = {
      {"opaque, dark", "dark", "#ffffff", QColor("#ffffff"), 88},
      {"opaque, light", "light", "#ffffff", QColor("#ffffff"), 84},
      {"alpha 16 raised, dark", "dark", "#10ffffff", QColor("#ffffff"), 52},
      {"alpha 16 raised, light", "light", "#10ffffff", QColor("#ffffff"), 46},
      {"alpha 128 kept, dark", "dark", "#80ffffff", QColor("#ffffff"), 128},
      {"alpha 128 kept, light", "light", "#80ffffff", QColor("#ffffff"), 128},
      {"alpha 50 between the light floor and the dark floor", "light", "#32ffffff", QColor("#ffffff"), 50},
      {"palette grid, dark", "dark", nullptr, dark_grid, 88},
      {"palette grid, light", "light", nullptr, light_grid, 84},
      {"rgba half alpha kept", "dark", "rgba(255,0,0,0.5)", QColor(255, 0, 0), 128},
      {"rgba 0.3 rounds half to even", "dark", "rgba(10,20,30,0.3)", QColor(10, 20, 30), 76},
      {"rgba 0.7 rounds half to even", "light", "rgba(10,20,30,0.7)", QColor(10, 20, 30), 178},
      {"rgba low alpha raised", "dark", "rgba(255,0,0,0.1)", QColor(255, 0, 0), 52},
      {"rgba full alpha is opaque", "light", "rgba(0, 128, 0, 1)", QColor(0, 128, 0), 84},
      {"rgba with blanks and upper case", "dark", " RGBA( 1 , 2 , 3 , 0.25 ) ", QColor(1, 2, 3), 64},
      {"rgb without alpha is opaque", "dark", "rgb(9,8,7)", QColor(9, 8, 7), 88},
      {"rgba alpha above 1 is no colour", "dark", "rgba(255,0,0,128)", dark_grid, 88},
      {"rgba with three parts is no colour", "dark", "rgba(255,0,0)", dark_grid, 88},
      {"component out of range is no colour", "light", "rgba(300,0,0,0.5)", light_grid, 84},
      {"not a colour", "dark", "greenish", dark_grid, 88},
      {"empty text", "light", "", light_grid, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_theme(c.theme);
    Json settings = Json::object();
    // A null in the table leaves the key out of the map, so these rows test a missing key and not
    // a null value.
    if (!c.grid_color.is_null()) settings["gridColor"] = c.grid_color;
    view_->apply_chart_panel_settings(settings);
    const QColor color = view_->_chart_grid_pen().color();
    // HexRgb leaves alpha out, so colour and alpha are checked separately and a failure shows
    // which of them is wrong.
    EXPECT_EQ(color.name(QColor::HexRgb), c.expected_rgb.name(QColor::HexRgb));
    EXPECT_EQ(color.alpha(), c.expected_alpha);
  }
}

TEST_F(ChartAppearanceTest, SettingsColoursWithFallbacks) {
  const ChartPalette& dark = THEMES.value("dark");
  struct Case {
    const char* name;
    Json settings;
    QColor up_line;        // the line chart's pen
    QColor axis_text;      // both axes
    const char* badge_text;  // six-digit text colour of the badges
  };
  // Missing and invalid differ for upColor: a missing or empty text gives the palette's bull
  // colour, an invalid one the selection colour. For the text colour both give the palette's text
  // colour. Pens keep the alpha of an rgba colour, while the badges get six digits, so
  // half-transparent blue becomes #0000ff there.
  const Case cases[] = {
      {"palette", Json::object(), dark.bull, dark.text, "#d9dde3"},
      {"given colours", {{"upColor", "#ff8800"}, {"priceTimeTextColor", "#00ff00"}}, QColor("#ff8800"),
       QColor("#00ff00"), "#00ff00"},
      {"rgba colours", {{"upColor", "rgba(255,136,0,0.5)"}, {"priceTimeTextColor", "rgba(0,0,255,0.5)"}},
       QColor(255, 136, 0, 128), QColor(0, 0, 255, 128), "#0000ff"},
      {"invalid colours", {{"upColor", "sunny"}, {"priceTimeTextColor", "#12"}}, dark.selection, dark.text,
       "#d9dde3"},
      {"empty texts count as missing", {{"upColor", ""}, {"priceTimeTextColor", ""}}, dark.bull, dark.text,
       "#d9dde3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->apply_chart_panel_settings(c.settings);
    const QPen line = view_->_line_item->pen();
    EXPECT_EQ(line.color(), c.up_line);
    // The line chart's pen changes only its colour; width and cosmetic flag have to survive each
    // new set of settings.
    EXPECT_DOUBLE_EQ(line.widthF(), 1.4);
    EXPECT_TRUE(line.isCosmetic());
    for (canvas::AxisItem* axis : {price_axis(), time_axis()}) {
      EXPECT_EQ(axis->pen().color(), c.axis_text);
      EXPECT_EQ(axis->textPen().color(), c.axis_text);
    }
    const QString badge = view_->_crosshair_time_badge->styleSheet();
    EXPECT_TRUE(badge.contains(QStringLiteral("color:%1;").arg(c.badge_text))) << badge.toStdString();
  }
  // An empty map drops the colours given before, so the last price text is back at its white
  // default before the next call sets it.
  view_->apply_chart_panel_settings(Json::object());
  EXPECT_EQ(view_->_chart_last_price_text_color(), "#ffffff");
  view_->apply_chart_panel_settings(Json{{"lastPriceBoxTextColor", "#010203"}, {"downColor", "#040506"}});
  EXPECT_EQ(view_->_chart_last_price_text_color(), "#010203");
  EXPECT_EQ(view_->_chart_down_color(), "#040506");
}

// Unlike the colours above, an invalid background does not fall back to the palette. The colour on
// screen stays, both in the property and in the painted pixels.
TEST_F(ChartAppearanceTest, AnInvalidBackgroundKeepsTheOneShown) {
  view_->apply_chart_panel_settings(Json{{"backgroundColor", "#123456"}});
  EXPECT_EQ(background_pixel().name(), "#123456");
  view_->apply_chart_panel_settings(Json{{"backgroundColor", "no colour"}});
  EXPECT_EQ(view_->plot_widget()->background(), QColor("#123456"));
  EXPECT_EQ(background_pixel().name(), "#123456");
  // The remaining steps still ran: the chart type of the same map arrived.
  view_->apply_chart_panel_settings(Json{{"backgroundColor", "no colour"}, {"chartType", "Line"}});
  EXPECT_EQ(view_->_chart_type, "line");
}

TEST_F(ChartAppearanceTest, ToolsPanelAndGridSwitches) {
  struct Case {
    const char* name;
    Json settings;
    bool tools_shown;
    bool grid_shown;
  };
  // A missing key or a null means shown. The row with nulls follows the one that hides both parts,
  // so it proves that they come back and are not left as they were.
  const Case cases[] = {
      {"defaults", Json::object(), true, true},
      {"tools closed", {{"toolsOpen", false}}, false, true},
      {"grid off", {{"showGrid", false}}, true, false},
      {"both off", {{"toolsOpen", false}, {"showGrid", false}}, false, false},
      {"none counts as missing", {{"toolsOpen", nullptr}, {"showGrid", nullptr}}, true, true},
      {"both on", {{"toolsOpen", true}, {"showGrid", true}}, true, true},
  };
  view_->set_candles(make_bars(200));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->apply_chart_panel_settings(c.settings);
    // isVisible() is true only if the parents are shown as well, so this check needs the fixture's
    // view on screen.
    EXPECT_EQ(view_->_tools_panel->isVisible(), c.tools_shown);
    EXPECT_EQ(view_->_chart_grid_visible(), c.grid_shown);
    EXPECT_EQ(view_->_grid_overlay->isVisible(), c.grid_shown);
  }
}

// This switch differs from toolsOpen and showGrid: without its key the axis keeps its present
// state and does not return to shown.
TEST_F(ChartAppearanceTest, PriceAxisFollowsShowPriceTimeBarOnlyWhenPresent) {
  struct Step {
    const char* name;
    Json settings;
    bool axis_shown;
  };
  // Walked in order: a map without the key leaves the axis as it is.
  const Step steps[] = {
      {"hidden", {{"showPriceTimeBar", false}}, false},
      {"no key keeps it hidden", {{"chartType", "Line"}}, false},
      {"shown", {{"showPriceTimeBar", true}}, true},
      {"no key keeps it shown", Json::object(), true},
      {"not a map keeps it shown", Json::array(), true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    view_->apply_chart_panel_settings(s.settings);
    EXPECT_EQ(price_axis()->isVisible(), s.axis_shown);
  }
  // The last step passed a list. It is stored as an empty map, so later lookups by key still work
  // on an object.
  EXPECT_TRUE(view_->_chart_panel_settings.is_object());
  EXPECT_TRUE(view_->_chart_panel_settings.empty());
}

TEST_F(ChartAppearanceTest, HidingThePriceAxisEndsADragAndLocksVerticalPan) {
  view_->_set_vertical_pan_enabled(true);
  // Sets up a drag in progress by hand. The start range only has to be present; its numbers are
  // not used by the checks.
  view_->_price_scale_drag_active = true;
  view_->_price_scale_drag_start_range = std::make_pair(1.0, 2.0);
  view_->set_price_scale_visible(false);
  EXPECT_FALSE(price_axis()->isVisible());
  EXPECT_FALSE(view_->_price_scale_drag_active);
  // A start range left behind would belong to a drag that can no longer be finished on the hidden
  // axis.
  EXPECT_FALSE(view_->_price_scale_drag_start_range.has_value());
  EXPECT_FALSE(view_->_vertical_pan_unlocked);
  EXPECT_FALSE(view_->view_box()->mouseEnabledY());

  view_->set_price_scale_visible(true);
  EXPECT_TRUE(price_axis()->isVisible());
  // Showing the axis again does not bring vertical panning back; it has to be enabled anew.
  // Horizontal panning is untouched throughout.
  EXPECT_FALSE(view_->_vertical_pan_unlocked);
  EXPECT_FALSE(view_->view_box()->mouseEnabledY());
  EXPECT_TRUE(view_->view_box()->mouseEnabledX());
}

TEST_F(ChartAppearanceTest, PerfConfigClamps) {
  // The defaults equal the values the loop writes before each case, so an empty initialiser means
  // that nothing changed and a row names only the fields it expects to move.
  struct Expect {
    double pan_x = 1.9, pan_y = 1.35, wheel = 1.0;
    const char* mode = "soft";
    double soft = 14.0, hard = 30.0;
  };
  struct Case {
    const char* name;
    Json cfg;
    Expect want;
    // Mode in force before the call. Starting from hard tells a mode that is kept from one that
    // falls back to soft.
    const char* start_mode = "soft";
  };
  // The hard threshold is never stored below the soft one. With soft at 14 a hard of 5 becomes 14,
  // and a soft of 40 lifts the stored hard from 30 to 40 although its key is missing. An unknown
  // magnet mode such as medium sets soft, but a missing or null mode keeps the present one.
  const Case cases[] = {
      {"wheel 10 stores 4.0", {{"wheelZoomSpeed", 10}}, {.wheel = 4.0}},
      {"wheel 0.05 stores 0.2", {{"wheelZoomSpeed", 0.05}}, {.wheel = 0.2}},
      {"wheel as numeric text", {{"wheelZoomSpeed", "2.5"}}, {.wheel = 2.5}},
      {"wheel no number keeps", {{"wheelZoomSpeed", "fast"}}, {}},
      {"wheel truth value keeps", {{"wheelZoomSpeed", true}}, {}},
      {"pan x 0 stores 0.1", {{"panSpeedX", 0}}, {.pan_x = 0.1}},
      {"pan y negative stores 0.1", {{"panSpeedY", -3}}, {.pan_y = 0.1}},
      {"pan speeds kept above the floor", {{"panSpeedX", 2.2}, {"panSpeedY", 0.7}}, {.pan_x = 2.2, .pan_y = 0.7}},
      {"soft 1 stores 2.0", {{"magnetSoftPx", 1}}, {.soft = 2.0}},
      {"hard 5 under soft 14 stores 14", {{"magnetHardPx", 5}}, {.hard = 14.0}},
      {"hard under a new soft", {{"magnetSoftPx", 20}, {"magnetHardPx", 18}}, {.soft = 20.0, .hard = 20.0}},
      {"soft above the hard raises it without the key", {{"magnetSoftPx", 40}}, {.soft = 40.0, .hard = 40.0}},
      {"hard no number keeps", {{"magnetHardPx", "far"}}, {}},
      {"HARD", {{"magnetMode", "HARD"}}, {.mode = "hard"}},
      {"hard with blanks", {{"magnetMode", " Hard "}}, {.mode = "hard"}},
      {"medium", {{"magnetMode", "medium"}}, {.mode = "soft"}, "hard"},
      {"mode missing keeps hard", Json::object(), {.mode = "hard"}, "hard"},
      {"mode none keeps hard", {{"magnetMode", nullptr}}, {.mode = "hard"}, "hard"},
      {"other keys ignored", {{"overlayRedrawFps", 5}, {"textMeasureCacheSize", 1}}, {}},
      {"not a map", Json::array({1, 2}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call leaves fields without a usable value alone, so each case needs the same starting
    // point; otherwise the wheel speed of 4.0 from the first row would carry over.
    view_->_pan_speed_x = 1.9;
    view_->_pan_speed_y = 1.35;
    view_->_wheel_zoom_speed = 1.0;
    view_->_magnet_mode = c.start_mode;
    view_->_magnet_snap_threshold_px = 14.0;
    view_->_magnet_hard_threshold_px = 30.0;
    view_->apply_perf_config(c.cfg);
    EXPECT_DOUBLE_EQ(view_->_pan_speed_x, c.want.pan_x);
    EXPECT_DOUBLE_EQ(view_->_pan_speed_y, c.want.pan_y);
    EXPECT_DOUBLE_EQ(view_->_wheel_zoom_speed, c.want.wheel);
    EXPECT_EQ(view_->_magnet_mode, c.want.mode);
    EXPECT_DOUBLE_EQ(view_->_magnet_snap_threshold_px, c.want.soft);
    EXPECT_DOUBLE_EQ(view_->_magnet_hard_threshold_px, c.want.hard);
  }
}

TEST_F(ChartAppearanceTest, ViewStateDebounce) {
  struct Case {
    const char* name;
    QVariant ms;
    int expected;
  };
  // Reals are cut, not rounded, so 75.9 gives 75. Values under 50 are raised to 50, negative ones
  // included, and input that gives no whole number stores 500.
  const Case cases[] = {
      {"10 stores 50", 10, 50},
      {"1200 kept", 1200, 1200},
      {"integral text", QStringLiteral(" 300 "), 300},
      {"a real is cut", 75.9, 75},
      {"no whole number", QStringLiteral("soon"), 500},
      {"nothing", QVariant(), 500},
      {"negative", -5, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value no row expects. If the setter ignored bad input, the 1 would remain and the rows
    // expecting 500 would fail.
    view_->_view_state_persist_ms = 1;
    view_->set_view_state_persist_ms(c.ms);
    EXPECT_EQ(view_->_view_state_persist_ms, c.expected);
  }
}

TEST_F(ChartAppearanceTest, PerfTuningClamps) {
  struct Case {
    const char* name;
    QVariant flush;
    QVariant fps;
    int want_flush;
    int want_fps;
  };
  // The flush time has a floor of 16 and the rate is held to 5..120. Unusable input gives 500 and
  // 20. The value 1e12 does not fit an int, so it has to be limited before the conversion: the
  // flush time ends at the largest int and the rate at 120.
  const Case cases[] = {
      {"defaults", 500, 20, 500, 20},
      {"rate 500 uses 120", 500, 500, 500, 120},
      {"rate 1 uses 5", 500, 1, 500, 5},
      {"flush under 16", 5, 30, 16, 30},
      {"no whole numbers", QStringLiteral("later"), QStringLiteral("often"), 500, 20},
      {"nothing", QVariant(), QVariant(), 500, 20},
      {"reals are cut", 700.9, 33.7, 700, 33},
      {"huge values are held", 1e12, 1e12, std::numeric_limits<int>::max(), 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_perf_tuning(c.flush, c.fps);
    EXPECT_EQ(view_->_update_flush_ms, c.want_flush);
    EXPECT_EQ(view_->_crosshair_sync_fps, c.want_fps);
    // One rate lands in three places: the crosshair sync field, the stored relay limit and the
    // relay itself. They must agree, or the relay would run at a rate the view does not know of.
    EXPECT_EQ(view_->_mouse_proxy_rate_limit, c.want_fps);
    ASSERT_NE(view_->_mouse_proxy, nullptr);
    EXPECT_EQ(view_->_mouse_proxy->rateLimit(), c.want_fps);
  }
}

TEST_F(ChartAppearanceTest, TheSameRateTwiceRebuildsTheRelayAtMostOnce) {
  ASSERT_EQ(view_->_mouse_proxy_rate_limit, 60);
  // A QPointer turns null when its object is deleted, which lets the test watch the relay's
  // release without touching freed memory.
  QPointer<canvas::RateLimitedRelay> initial = view_->_mouse_proxy;
  ASSERT_TRUE(initial);

  struct Step {
    const char* name;
    int fps;
    bool rebuilt;
  };
  // Rates are compared after clamping. The step from 20 to 3 stores 5 and rebuilds the relay; 1 is
  // also held to 5, so the relay stays.
  const Step steps[] = {
      {"the first default rate replaces the initial 60", 20, true},
      {"the same rate again", 20, false},
      {"a rate held to the same value", 3, true},
      {"another value held to 5", 1, false},
      {"back to 60", 60, true},
      {"60 again", 60, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    QPointer<canvas::RateLimitedRelay> before = view_->_mouse_proxy;
    view_->set_perf_tuning(500, s.fps);
    // Compares addresses while the replaced relay still exists. Were it deleted at once, a new one
    // could get the same address and look unchanged.
    EXPECT_EQ(view_->_mouse_proxy != before.data(), s.rebuilt);
    if (s.rebuilt) {
      // The old relay hears no more scene moves and is released.
      QSignalSpy old_out(before.data(), &canvas::RateLimitedRelay::delivered);
      QSignalSpy new_out(view_->_mouse_proxy, &canvas::RateLimitedRelay::delivered);
      // Emits the scene's own signal, so the check covers the new relay's connection and the loss
      // of the old one, not just the swapped pointer.
      emit view_->plot_widget()->canvasScene()->sigMouseMoved(QPointF(10, 10));
      EXPECT_EQ(old_out.count(), 0);
      EXPECT_EQ(new_out.count(), 1);
      // Deferred deletions normally wait for the event loop, which this test does not return to
      // between steps, so they are delivered here by hand.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(before.isNull());
    }
  }
  EXPECT_TRUE(initial.isNull());
  // After all steps a single relay is left below the view, so no replaced one has stayed behind as
  // a child.
  EXPECT_EQ(view_->findChildren<canvas::RateLimitedRelay*>().size(), 1);
}

// The sample time is late in the evening in UTC, so the offsets also change the date: 21:05 plus 3
// hours is 00:05 on the next day, and Tehran at 3:30 ahead gives 00:35.
TEST_F(ChartAppearanceTest, DisplayTimeZone) {
  const double t = 1709931900.0;  // 2024-03-08 21:05 UTC
  struct Case {
    const char* name;
    QString tz;
    const char* expected_id;
    const char* crosshair_text;  // empty: the system zone's text
  };
  const Case cases[] = {
      {"UTC", "UTC", "UTC", "2024-03-08 21:05"},
      {"a fixed offset", "utc+3", "fixed:+03:00", "2024-03-09 00:05"},
      {"an IANA zone", "Asia/Tehran", "Asia/Tehran", "2024-03-09 00:35"},
      {"empty is the system zone", "", "system", ""},
      {"unknown gives the system zone", "Mars/Olympus", "system", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from UTC, so the rows expecting the system zone show that the zone was
    // really switched and not left from the row before.
    view_->set_time_zone("UTC");
    view_->set_time_zone(c.tz);
    EXPECT_EQ(view_->_display_time_zone_id, c.expected_id);
    const QString text = view_->_format_crosshair_time_value(t);
    if (*c.crosshair_text) {
      EXPECT_EQ(text, c.crosshair_text);
    } else {
      // The system zone depends on the machine running the test, so the expected text is worked
      // out with Qt's local time and not written into the table.
      EXPECT_EQ(text, QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t)).toString("yyyy-MM-dd HH:mm"));
    }
  }
}

}  // namespace
}  // namespace orvanta::test
