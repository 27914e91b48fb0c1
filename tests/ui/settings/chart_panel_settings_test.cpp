/*
 * Checks, without opening a dialog, how settings records are normalised, loaded and merged, and
 * how colour texts are read. Most tests run a table of inputs, with SCOPED_TRACE naming the
 * failing row. What load_defaults() returns is passed through normalize_settings() before it is
 * compared, since a file may hold only some of the keys. Several comparisons use dump(), which
 * makes key order and number form count as well as the values.
 */
#include <QDir>
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "ui/settings/chart_panel_settings.h"
#include "ui/settings/chart_properties_dialog.h"
#include "ui/settings/color_text.h"

namespace orvanta {
namespace {

// Also parses the bare values in the tables, such as 1 or a quoted string, so that a number and
// its text form stay different.
Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

TEST(ChartPanelSettingsNormalize, KeysFallbacksAndClampsAsTable) {
  struct Case {
    const char* name;
    const char* input;
    const char* part;
    const char* key;
    const char* expected;  // JSON of the normalised value
  };
  // Width runs from 1 to 6 and zoom from 2 to 200, but 0 counts as missing: zoom 0 gives the
  // fallback 200, while zoom 1 is raised to 2. Width 2.7 is cut to 2, not rounded to 3. A present
  // null is false where an absent showGrid is true, and the text "no" is true because it is not
  // empty. Only the texts for white, trimmed and in either case, bring a black grid; #fefefe does
  // not. A blank grid or last price colour takes its fallback, but a blank up colour is kept.
  const Case cases[] = {
      {"width 0 is missing", R"({"light": {"gridLineWidth": 0}})", "light", "gridLineWidth", "1"},
      {"width 9 clamps", R"({"light": {"gridLineWidth": 9}})", "light", "gridLineWidth", "6"},
      {"width 2.7 cuts", R"({"light": {"gridLineWidth": 2.7}})", "light", "gridLineWidth", "2"},
      {"width numeric text", R"({"light": {"gridLineWidth": "4"}})", "light", "gridLineWidth", "4"},
      {"width junk text", R"({"light": {"gridLineWidth": "abc"}})", "light", "gridLineWidth", "1"},
      {"zoom 0 is missing", R"({"shared": {"defaultZoom": 0}})", "shared", "defaultZoom", "200"},
      {"zoom 1 clamps up", R"({"shared": {"defaultZoom": 1}})", "shared", "defaultZoom", "2"},
      {"zoom 500 clamps down", R"({"shared": {"defaultZoom": 500}})", "shared", "defaultZoom", "200"},
      {"showGrid null is false", R"({"shared": {"showGrid": null}})", "shared", "showGrid", "false"},
      {"showGrid absent is true", R"({"shared": {}})", "shared", "showGrid", "true"},
      {"toolsOpen text is true", R"({"shared": {"toolsOpen": "no"}})", "shared", "toolsOpen", "true"},
      {"White background gets black grid", R"({"dark": {"backgroundColor": "White"}})", "dark", "gridColor",
       "\"rgba(0,0,0,0.06)\""},
      {"#FFFFFF background gets black grid", R"({"dark": {"backgroundColor": " #FFFFFF "}})", "dark", "gridColor",
       "\"rgba(0,0,0,0.06)\""},
      {"light grey background gets white grid", R"({"light": {"backgroundColor": "#fefefe"}})", "light",
       "gridColor", "\"rgba(255,255,255,0.06)\""},
      {"blank grid takes the fallback", R"({"light": {"gridColor": "   "}})", "light", "gridColor",
       "\"rgba(0,0,0,0.06)\""},
      {"blank last price text", R"({"light": {"lastPriceBoxTextColor": "  "}})", "light",
       "lastPriceBoxTextColor", R"("#ffffff")"},
      {"blank up colour stays", R"({"light": {"upColor": "  "}})", "light", "upColor", R"("  ")"},
      {"dark without background gets white", R"({"dark": {}})", "dark", "backgroundColor", R"("#ffffff")"},
      {"dark without axis text gets the light one", R"({"dark": {}})", "dark", "priceTimeTextColor",
       R"("#111827")"},
      {"number colour in text form", R"({"light": {"upColor": 12}})", "light", "upColor", R"("12")"},
      {"any chart type text passes", R"({"light": {"chartType": "bars"}})", "light", "chartType", R"("bars")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json out = normalize_settings(J(c.input));
    EXPECT_EQ(out[c.part][c.key], J(c.expected));
  }
}

TEST(ChartPanelSettingsNormalize, ResultHasExactlyThePartsAndKeysInOrder) {
  // Has an unknown part, an unknown key, a part of the wrong type and no dark part, all in one
  // input.
  Json in = J(R"({"extra": 1, "shared": {"showGrid": false, "zzz": 2}, "light": "not an object"})");
  const Json out = normalize_settings(in);
  std::vector<std::string> parts;
  for (auto it = out.begin(); it != out.end(); ++it) parts.push_back(it.key());
  // This order is not alphabetical, so it holds only while the JSON type keeps keys in the order
  // of insertion.
  EXPECT_EQ(parts, (std::vector<std::string>{"light", "dark", "shared"}));
  std::vector<std::string> keys;
  for (auto it = out["light"].begin(); it != out["light"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"chartType", "upColor", "downColor", "priceTimeTextColor",
                                            "backgroundColor", "gridColor", "gridLineWidth",
                                            "lastPriceBoxTextColor"}));
  EXPECT_FALSE(out["shared"].contains("zzz"));
  // The built-in record must pass through unchanged, down to key order. The dialog tests and the
  // defaults tests below lean on this.
  EXPECT_EQ(normalize_settings(builtin_chart_panel_settings()).dump(), builtin_chart_panel_settings().dump());
}

// Builds on the temporary home because these tests put a real file at the path that
// load_defaults() reads.
class ChartPanelDefaultsTest : public test::TempHomeTest {
 protected:
  // Takes raw bytes rather than JSON, so that empty and broken files can be written too.
  void write_defaults(const QByteArray& bytes) { test::write_test_file(chart_panel_defaults_path(), bytes); }
};

TEST_F(ChartPanelDefaultsTest, DefaultsFileShapes) {
  // Has to come before the first write_defaults(), as it covers the case of no file.
  EXPECT_EQ(normalize_settings(load_defaults()).dump(), builtin_chart_panel_settings().dump()) << "no file";

  // An empty object gets the light fallbacks in both themes, so its dark part differs from the
  // built-in dark one.
  const Json light_fallbacks = normalize_settings(Json::object());
  struct Case {
    const char* name;
    QByteArray bytes;
    Json expected;
  };
  // Two kinds of fallback are told apart: a file that does not parse gives the built-in record,
  // while an empty file or an array acts like an empty object.
  const Case cases[] = {
      {"empty object", "{}", light_fallbacks},
      {"empty text", "", light_fallbacks},
      {"array", "[1, 2]", light_fallbacks},
      {"broken JSON", "{\"light\": ", builtin_chart_panel_settings()},
      {"own file", R"({"dark": {"upColor": "#010203"}})", normalize_settings(J(R"({"dark": {"upColor": "#010203"}})"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_defaults(c.bytes);
    EXPECT_EQ(normalize_settings(load_defaults()).dump(), c.expected.dump());
  }
  // The loop ended with a file that sets a dark colour, so the plain object is written again.
  write_defaults("{}");
  const Json dark = normalize_settings(load_defaults())["dark"];
  EXPECT_EQ(dark["backgroundColor"], "#ffffff");
  EXPECT_EQ(dark["priceTimeTextColor"], "#111827");
  EXPECT_EQ(dark["gridColor"], "rgba(0,0,0,0.06)");
}

TEST(ChartPanelSettingsMerge, PartsLaidOverKeyByKey) {
  const Json defaults = builtin_chart_panel_settings();
  // Only one light key is given: the other light keys and both other parts must stay as in the
  // defaults.
  const Json without_shared = merge_settings(defaults, J(R"({"light": {"upColor": "#000001"}})"));
  EXPECT_EQ(without_shared["shared"], defaults["shared"]);
  EXPECT_EQ(without_shared["light"]["upColor"], "#000001");
  Json expected_light = defaults["light"];
  expected_light["upColor"] = "#000001";
  EXPECT_EQ(without_shared["light"], expected_light);
  EXPECT_EQ(without_shared["dark"], defaults["dark"]);

  // Parts that are not objects count for nothing: light 3 gives way to the override and dark 7
  // leaves an empty part. The shared part is in neither input yet still appears, and "other" is
  // kept, where normalize_settings() would drop an unknown part.
  const Json kept = merge_settings(J(R"({"other": 5, "light": 3})"), J(R"({"light": {"a": 1}, "dark": 7})"));
  EXPECT_EQ(kept, J(R"({"other": 5, "light": {"a": 1}, "dark": {}, "shared": {}})"));
  EXPECT_EQ(merge_settings(defaults, J("[1]")), defaults) << "an override that is not an object";
}

TEST(ChartColorText, ParseAsTable) {
  struct Case {
    const char* text;
    const char* base;
    double alpha;
  };
  // Three digits above 255 are held, so 300 becomes 255, but 1000 makes the whole text unreadable
  // and gives black. A malformed alpha such as 1.2.3 costs only the alpha, which becomes 1. The
  // leading 80 of an eight-digit hex text is not reported as opacity.
  const Case cases[] = {
      {"", "#000000", 1.0},
      {"#abc", "#AABBCC", 1.0},
      {"#26a69a", "#26A69A", 1.0},
      {"rgba(300,0,0,2)", "#FF0000", 1.0},
      {" RGBA ( 1 , 2 , 3 , .5 ) ", "#010203", 0.5},
      {"rgb(10,20,30,0.25)", "#0A141E", 0.25},
      {"rgba(10,20,30)", "#0A141E", 1.0},
      {"rgba(1,2,3,1.2.3)", "#010203", 1.0},
      {"rgb(1000,0,0)", "#000000", 1.0},
      {"white", "#FFFFFF", 1.0},
      {"#80FF0000", "#FF0000", 1.0},
      {"junk", "#000000", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [base, alpha] = _parse_css_color_and_alpha(QString::fromLatin1(c.text));
    EXPECT_EQ(base, QString::fromLatin1(c.base));
    EXPECT_DOUBLE_EQ(alpha, c.alpha);
  }
}

TEST(ChartColorText, RgbaAlphasAndNormHex) {
  EXPECT_EQ(_to_rgba("#000000", 1.0), "rgba(0,0,0,1.0)");
  EXPECT_EQ(_to_rgba("#000000", 0.35), "rgba(0,0,0,0.35)");
  // The alpha argument replaces the one in the text: .5 is dropped for 0.06.
  EXPECT_EQ(_to_rgba("rgba(0, 0, 0, .5)", 0.06), "rgba(0,0,0,0.06)");
  EXPECT_EQ(_to_rgba("#abc", 0.0), "rgba(170,187,204,0.0)");
  // Alpha 7 is held to 1, and a whole number keeps its ".0" in the text.
  EXPECT_EQ(_to_rgba("#abc", 7.0), "rgba(170,187,204,1.0)");

  struct Case {
    const char* color;
    const char* fallback;
    const char* expected;
  };
  // Hex texts come back in lower case with a hash, but a fallback is returned just as given,
  // capitals included. The digits themselves are not checked, so #zzzzzz passes.
  const Case cases[] = {
      {"#ABC", "#000000", "#aabbcc"},
      {"26A69A", "#000000", "#26a69a"},
      {"rgba(1,2,3,0.5)", "#26A69A", "#26A69A"},
      {"  ", "#123456", "#123456"},
      {"#zzzzzz", "#000000", "#zzzzzz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(_norm_hex(QString::fromLatin1(c.color), QString::fromLatin1(c.fallback)), QString::fromLatin1(c.expected));
  }
}

}  // namespace
}  // namespace orvanta
