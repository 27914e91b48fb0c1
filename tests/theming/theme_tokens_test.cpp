/*
 * Checks how theme tokens are built and how they become a Qt palette. Most tests call tokens_for
 * with a mode text and then read the ordered token list by position or by name; the palette tests
 * pass such a list, or a hand-made one, to build_palette. Icon tokens depend on files on disk, so
 * the fixture gives each test temporary folders and overrides the packaged asset roots, which have
 * to be set before tokens_for runs and cleared afterwards. The colour tests need no folders and
 * call the parser and the blender directly.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/runtime_assets.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "theming/theme_palette.h"
#include "theming/theme_tokens.h"

namespace orvanta::test {
namespace {

// A home of its own and a packaged asset folder of its own, both empty
// until a test puts icons there.
class ThemeTokensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to look for
    // icons below a folder that could not be created.
    ASSERT_TRUE(packaged_.isValid());
    set_packaged_asset_roots_for_tests(QStringList{packaged_.path()});
  }
  // The override outlives the fixture object unless it is cleared. Without this reset a later test
  // would look in the folder that packaged_ deletes in its destructor, which runs after TearDown.
  void TearDown() override { set_packaged_asset_roots_for_tests(std::nullopt); }

  // Path a user's own copy of an icon would have. It only builds the text; the file exists once a
  // test writes it.
  QString user_icon(const QString& name) const {
    return QDir(home_.data_dir()).filePath(QStringLiteral("icons/") + name);
  }
  QString packaged_icon(const QString& name) const {
    return QDir(packaged_.path()).filePath(QStringLiteral("icons/") + name);
  }
  // canonicalFilePath resolves symbolic links and returns an empty string for a path that does not
  // exist. Write the file before calling this, or the expected value becomes empty and the
  // comparison means nothing.
  static QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

  // Both members are built before SetUp runs and destroyed after TearDown, so the folders exist
  // for as long as the override points at them.
  TempHome home_;
  QTemporaryDir packaged_;
};

// Pins name, value and position together. Adding, renaming or moving a token means editing this
// table at the same place, along with both counts below it.
TEST_F(ThemeTokensTest, TheDarkSetHoldsSeventyTokensInTableOrder) {
  // Icon tokens are checked by the file their path ends in.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"mode", "dark"},
      {"bg_window", "#0b0f14"},
      {"bg_panel", "#0a0d12"},
      {"bg_popup", "#000000"},
      {"fg", "#FFD54A"},
      {"fg_muted", "rgba(255,213,74,191)"},
      {"border", "rgba(255,255,255,31)"},
      {"border_hover", "rgba(255,213,74,140)"},
      {"accent", "#FFD54A"},
      {"focus", "#87CEEB"},
      {"btn_bg", "rgba(255,255,255,15)"},
      {"btn_bg_hover", "rgba(255,255,255,26)"},
      {"btn_bg_pressed", "rgba(255,255,255,20)"},
      {"btn_bg_disabled", "rgba(255,255,255,10)"},
      {"btn_fg", "#FFD54A"},
      {"btn_fg_disabled", "rgba(255,213,74,115)"},
      {"btn_border", "rgba(255,255,255,36)"},
      {"btn_border_hover", "rgba(255,213,74,140)"},
      {"btn_border_disabled", "rgba(255,255,255,26)"},
      {"input_bg", "#0a0d12"},
      {"input_border", "rgba(255,255,255,31)"},
      {"input_border_hover", "rgba(255,213,74,140)"},
      {"input_placeholder", "rgba(255,213,74,115)"},
      {"menu_bg", "#0a0d12"},
      {"menu_border", "rgba(255,255,255,31)"},
      {"menubar_bg", "#0a0d12"},
      {"status_bg", "#0a0d12"},
      {"radius_sm", "6"},
      {"radius_md", "8"},
      {"radius_lg", "10"},
      {"icon_combo_arrow", "/chevron_down_gold.svg"},
      {"icon_spin_up", "/chevron_up_gold.svg"},
      {"icon_spin_down", "/chevron_down_gold.svg"},
      {"selection_bg", "rgba(135,206,235,80)"},
      {"selection_fg", "#111827"},
      {"input_hover_border", "rgba(255,213,74,140)"},
      {"accent_border", "#87CEEB"},
      {"fg_disabled", "rgba(255,213,74,115)"},
      {"border_disabled", "rgba(255,255,255,26)"},
      {"input_disabled_bg", "rgba(255,255,255,10)"},
      {"popup_bg", "#000000"},
      {"popup_sel_bg", "rgba(135,206,235,60)"},
      {"btn_hover_bg", "rgba(255,255,255,26)"},
      {"btn_hover_border", "rgba(255,213,74,140)"},
      {"btn_pressed_bg", "rgba(255,255,255,20)"},
      {"btn_disabled_bg", "rgba(255,255,255,10)"},
      {"tab_bg", "#0a0d12"},
      {"dialog_bg", "#0b0f14"},
      {"danger", "#EF4444"},
      {"danger_hover_bg", "rgba(239,68,68,40)"},
      {"tool_bg", "rgba(255,255,255,15)"},
      {"tool_fg", "#FFD54A"},
      {"tool_border", "rgba(255,255,255,36)"},
      {"tool_hover_bg", "rgba(255,255,255,26)"},
      {"tool_hover_border", "rgba(255,213,74,140)"},
      {"tool_pressed_bg", "rgba(255,255,255,20)"},
      {"tool_disabled_bg", "rgba(255,255,255,10)"},
      {"chart_tool_bg", "rgba(255,255,255,15)"},
      {"chart_tool_border", "rgba(255,255,255,36)"},
      {"chart_tool_hover_bg", "rgba(255,255,255,26)"},
      {"chart_tool_hover_border", "rgba(255,213,74,140)"},
      {"chart_tool_pressed_bg", "rgba(255,255,255,20)"},
      {"chart_tool_radius", "0"},
      {"toggle_active_border", "#87CEEB"},
      {"text_toggle_hover_bg", "rgba(255,255,255,26)"},
      {"panel_bg", "#0a0d12"},
      {"panel_border", "rgba(255,255,255,31)"},
      {"loading_bg", "rgba(255,255,255,15)"},
      {"loading_fg", "#FFD54A"},
      {"font_size_sm", "12"},
  };
  // Guards the table itself: a row lost in an edit fails here instead of silently shortening the
  // loop below.
  ASSERT_EQ(expected.size(), 70u);
  const ThemeTokens tokens = tokens_for(QStringLiteral("dark"));
  // Has to stop the test on a mismatch, since the loop indexes entries() up to the length of the
  // expected table.
  ASSERT_EQ(tokens.size(), 70);
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, value] = expected[i];
    SCOPED_TRACE(name);
    const auto& [got_name, got_value] = tokens.entries()[i];
    EXPECT_EQ(got_name, QString::fromLatin1(name));
    if (QString::fromLatin1(name).startsWith(QLatin1String("icon_"))) {
      // No icon is written in this test, so the folder part of the path varies from run to run.
      // The leading slash in the expected text makes the whole file name count: a path ending in
      // "x_chevron_up_gold.svg" would not match "/chevron_up_gold.svg".
      EXPECT_TRUE(got_value.endsWith(QString::fromLatin1(value))) << got_value.toStdString();
    } else {
      EXPECT_EQ(got_value, QString::fromLatin1(value));
    }
  }
}

// Spot checks that derived tokens follow the light colours. For example fg is #111827, which is
// 17, 24, 39 in decimal, and fg_disabled is that same colour with alpha 115; the dark set has 255,
// 213, 74 there.
TEST_F(ThemeTokensTest, TheLightSetResolvesItsChainsFromItsOwnBaseTokens) {
  const ThemeTokens tokens = tokens_for(QStringLiteral("light"));
  ASSERT_EQ(tokens.size(), 70);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"mode", "light"},           {"fg", "#111827"},
      {"bg_panel", "#e3e3e3"},     {"selection_fg", "#111827"},
      {"fg_disabled", "rgba(17,24,39,115)"},
      {"input_disabled_bg", "rgba(0,0,0,8)"},
      {"popup_bg", "#ffffff"},     {"tab_bg", "#e3e3e3"},
      {"dialog_bg", "#ffffff"},    {"loading_bg", "rgba(0,0,0,15)"},
      {"panel_border", "rgba(0,0,0,46)"},
      {"font_size_sm", "12"},
  };
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(tokens.value(QString::fromLatin1(name)), std::optional<QString>(QString::fromLatin1(value)));
  }
  // Compares names and order, so a name that can be looked up in one look can be looked up in the
  // other.
  EXPECT_EQ(tokens.keys(), tokens_for(QStringLiteral("dark")).keys());
}

TEST_F(ThemeTokensTest, ADerivedTokenNeverReplacesABaseOne) {
  // Starts from three hand-set tokens instead of a full set, so that the fallback chains run out
  // of sources and have to end somewhere visible.
  ThemeTokens tokens;
  tokens.set(QStringLiteral("fg"), QStringLiteral("#010203"));
  tokens.set(QStringLiteral("danger"), QStringLiteral("#00ff00"));  // a base token under a derived name
  tokens.set(QStringLiteral("btn_bg"), QStringLiteral("rgba(1,2,3,4)"));
  add_derived_tokens(tokens);
  EXPECT_EQ(tokens.value(QStringLiteral("danger")), QStringLiteral("#00ff00"));
  // The position matters as well as the value: danger keeps the second place it was given, and is
  // not moved behind the other derived names.
  EXPECT_EQ(tokens.keys().indexOf(QStringLiteral("danger")), 1);
  // Chains fall through to the first token present, else their constant.
  EXPECT_EQ(tokens.value(QStringLiteral("fg_disabled")), QStringLiteral("#010203"));
  // No hover or chart tool token was set, so both of these end at the plain button background.
  EXPECT_EQ(tokens.value(QStringLiteral("btn_hover_bg")), QStringLiteral("rgba(1,2,3,4)"));
  EXPECT_EQ(tokens.value(QStringLiteral("chart_tool_bg")), QStringLiteral("rgba(1,2,3,4)"));
  // Nothing related to borders or window backgrounds is present, so these two show the constants
  // at the end of their chains.
  EXPECT_EQ(tokens.value(QStringLiteral("border_disabled")), QStringLiteral("#888"));
  EXPECT_EQ(tokens.value(QStringLiteral("dialog_bg")), QStringLiteral("#ffffff"));
  // There are 37 derived names. One of them, danger, was already set, so 36 are added and the
  // total is 39. In a full set the same 37 follow 33 base tokens, which gives the 70 checked
  // above.
  EXPECT_EQ(tokens.size(), 3 + 36);
}

TEST_F(ThemeTokensTest, EveryModeTextIsNormalisedAlike) {
  struct Case {
    const char* mode;
    const char* expected;
  };
  // Blanks around the word and its letter case do not matter, but the rest must be exactly
  // "light". Anything else, including an empty text, "system" and the longer "lightish", gives
  // dark.
  const Case cases[] = {{" LIGHT", "light"}, {"light ", "light"}, {"Light", "light"}, {"", "dark"},
                        {"Dark", "dark"},    {"system", "dark"},  {"lightish", "dark"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const QString mode = QString::fromLatin1(c.mode);
    EXPECT_EQ(normalize_theme_mode(mode), QString::fromLatin1(c.expected));
    const ThemeTokens tokens = tokens_for(mode);
    EXPECT_EQ(tokens.value(QStringLiteral("mode")), QString::fromLatin1(c.expected));
    // Wrapped in QLatin1String so that the characters are compared; comparing the two char
    // pointers would compare addresses.
    const bool light = QLatin1String(c.expected) == QLatin1String("light");
    // The mode token alone could be right while the colours came from the wrong set, so one colour
    // that differs between the looks is checked too.
    EXPECT_EQ(tokens.value(QStringLiteral("bg_window")), QString::fromLatin1(light ? "#ffffff" : "#0b0f14"));
  }
}

TEST_F(ThemeTokensTest, IconPathsTakeTheGoldVariantInDarkAndTheUserFolderFirst) {
  // The plain and the gold files are all present, so the light set has to choose the plain ones by
  // mode and not because the gold ones are missing.
  for (const char* name : {"chevron_down.svg", "chevron_up.svg", "chevron_down_gold.svg", "chevron_up_gold.svg"}) {
    write_test_file(packaged_icon(QString::fromLatin1(name)), "<svg/>");
  }
  const ThemeTokens light = tokens_for(QStringLiteral("light"));
  const ThemeTokens dark = tokens_for(QStringLiteral("dark"));
  EXPECT_EQ(light.value(QStringLiteral("icon_combo_arrow")), canonical(packaged_icon("chevron_down.svg")));
  EXPECT_EQ(light.value(QStringLiteral("icon_spin_down")), canonical(packaged_icon("chevron_down.svg")));
  EXPECT_EQ(light.value(QStringLiteral("icon_spin_up")), canonical(packaged_icon("chevron_up.svg")));
  EXPECT_EQ(dark.value(QStringLiteral("icon_combo_arrow")), canonical(packaged_icon("chevron_down_gold.svg")));
  EXPECT_EQ(dark.value(QStringLiteral("icon_spin_down")), canonical(packaged_icon("chevron_down_gold.svg")));

  // A user copy wins, and is absolute with forward slashes.
  write_test_file(user_icon(QStringLiteral("chevron_down_gold.svg")), "<svg/>");
  // Asks for the dark tokens again after the user's file was written. The earlier list holds the
  // packaged path, so this also shows that the icon lookup is repeated for a new call.
  const QString path = *tokens_for(QStringLiteral("dark")).value(QStringLiteral("icon_combo_arrow"));
  EXPECT_EQ(path, canonical(user_icon(QStringLiteral("chevron_down_gold.svg"))));
  EXPECT_TRUE(QFileInfo(path).isAbsolute());
  EXPECT_FALSE(path.contains(QLatin1Char('\\')));
  // The other icon tokens still point into the packaged folder.
  EXPECT_EQ(tokens_for(QStringLiteral("dark")).value(QStringLiteral("icon_spin_up")),
            canonical(packaged_icon("chevron_up_gold.svg")));
}

TEST_F(ThemeTokensTest, AMissingIconStillGetsTheUncheckedPackagedPath) {
  const QString path = *tokens_for(QStringLiteral("light")).value(QStringLiteral("icon_spin_up"));
  // The folder is made canonical and the file name appended afterwards, because canonical() on the
  // missing file itself would return an empty string.
  EXPECT_EQ(path, QDir(canonical(packaged_.path())).filePath(QStringLiteral("icons/chevron_up.svg")));
}

// The suffix goes before the last dot, so "a.b.png" keeps its first dot. This is a pure change of
// text and needs no icon on disk.
TEST_F(ThemeTokensTest, GoldVariantNames) {
  EXPECT_EQ(themed_icon_name(QStringLiteral("nexo.svg"), true), QStringLiteral("nexo_gold.svg"));
  EXPECT_EQ(themed_icon_name(QStringLiteral("a.b.png"), true), QStringLiteral("a.b_gold.png"));
  EXPECT_EQ(themed_icon_name(QStringLiteral("nexo.svg"), false), QStringLiteral("nexo.svg"));
}

// ---- palette ---------------------------------------------------------------

QString hex(const QColor& c) { return c.name(QColor::HexArgb); }

TEST(ThemePalette, BlendingOverABackground) {
  struct Case {
    const char* fore;
    const char* back;
    const char* expected;  // #aarrggbb
  };
  // Each channel is fore * a + back * (1 - a) with a = alpha / 255, and the result is opaque. For
  // alpha 15 over #0b0f14 the blue channel is 15 + 20 * 240 / 255 = 33.8, which gives 34 or 0x22,
  // so values are rounded and not cut off. Alpha 0 returns the background and alpha 255 the
  // foreground.
  const Case cases[] = {
      {"rgba(0,0,0,15)", "#ffffff", "#fff0f0f0"},
      {"rgba(255,255,255,15)", "#0b0f14", "#ff191d22"},
      {"rgba(10,20,30,0)", "#123456", "#ff123456"},
      {"#abcdef", "#000000", "#ffabcdef"},
      {"rgba(200,100,50,255)", "#ffffff", "#ffc86432"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fore);
    EXPECT_EQ(hex(blend_over(parse_theme_color(QString::fromLatin1(c.fore)), parse_theme_color(QString::fromLatin1(c.back)))),
              QString::fromLatin1(c.expected));
  }
}

TEST(ThemePalette, ColourTextsInBothNotations) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Alpha in rgba() runs from 0 to 255, so 80 becomes 0x50. Text that cannot be read gives opaque
  // black: unknown words, a component above 255, three components instead of four, or nothing at
  // all. "transparent" is a valid name and differs from that by its zero alpha.
  const Case cases[] = {
      {"#FFD54A", "#ffffd54a"},     {"rgba(135,206,235,80)", "#5087ceeb"}, {" rgba( 1 , 2 , 3 , 4 ) ", "#04010203"},
      {"#888", "#ff888888"},        {"transparent", "#00000000"},          {"nonsense", "#ff000000"},
      {"rgba(300,0,0,1)", "#ff000000"}, {"rgba(1,2,3)", "#ff000000"},      {"", "#ff000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex(parse_theme_color(QString::fromLatin1(c.text))), QString::fromLatin1(c.expected));
  }
}

TEST_F(ThemeTokensTest, PalettesOfBothLooks) {
  struct Case {
    const char* mode;
    const char* button;
    const char* mid;
    const char* window;
    const char* text;
    const char* disabled_text;
  };
  // Translucent tokens are flattened over the window colour. The dark mid is white with alpha 31
  // over #0b0f14: red is 31 + 11 * 224 / 255 = 40.7, so 41 or 0x29. The light one is black with
  // alpha 46 over white, 255 - 46 = 209 or 0xd1. Disabled text is not flattened and keeps its
  // alpha of 115, or 0x73.
  const Case cases[] = {
      {"dark", "#ff191d22", "#ff292c31", "#ff0b0f14", "#ffffd54a", "#73ffd54a"},
      {"light", "#fff0f0f0", "#ffd1d1d1", "#ffffffff", "#ff111827", "#73111827"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const QPalette p = build_palette(tokens_for(QString::fromLatin1(c.mode)));
    EXPECT_EQ(hex(p.color(QPalette::Active, QPalette::Button)), QString::fromLatin1(c.button));
    EXPECT_EQ(hex(p.color(QPalette::Active, QPalette::Mid)), QString::fromLatin1(c.mid));
    // Read from the inactive group on purpose, so a palette that fills in the active group alone
    // would fail here.
    EXPECT_EQ(hex(p.color(QPalette::Inactive, QPalette::Window)), QString::fromLatin1(c.window));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      EXPECT_EQ(hex(p.color(QPalette::Active, role)), QString::fromLatin1(c.text));
      EXPECT_EQ(hex(p.color(QPalette::Disabled, role)), QString::fromLatin1(c.disabled_text));
    }
    // Highlight colours are the same in both looks. The background is opaque although the dark
    // selection_bg is translucent, and the text is white although selection_fg is #111827.
    EXPECT_EQ(hex(p.color(QPalette::Active, QPalette::Highlight)), QStringLiteral("#ff87ceeb"));
    EXPECT_EQ(hex(p.color(QPalette::Active, QPalette::HighlightedText)), QStringLiteral("#ffffffff"));
  }
}

TEST(ThemePalette, MissingAndUnreadableTokensTakeTheFallbacks) {
  // With no tokens every role shows its built-in fallback. Roles asked for without a group are
  // read from the palette's current group, which is Active by default.
  const QPalette empty = build_palette(ThemeTokens{});
  EXPECT_EQ(hex(empty.color(QPalette::Window)), QStringLiteral("#ff000000"));
  EXPECT_EQ(hex(empty.color(QPalette::WindowText)), QStringLiteral("#ffffffff"));
  EXPECT_EQ(hex(empty.color(QPalette::Base)), QStringLiteral("#ff000000"));
  EXPECT_EQ(hex(empty.color(QPalette::PlaceholderText)), QStringLiteral("#b3808080"));
  EXPECT_EQ(hex(empty.color(QPalette::Button)), QStringLiteral("#ff000000"));
  EXPECT_EQ(hex(empty.color(QPalette::Highlight)), QStringLiteral("#ff3b82f6"));
  EXPECT_EQ(hex(empty.color(QPalette::Link)), QStringLiteral("#ff3b82f6"));
  EXPECT_EQ(hex(empty.color(QPalette::Mid)), QStringLiteral("#ff333333"));
  EXPECT_EQ(hex(empty.color(QPalette::Disabled, QPalette::Text)), QStringLiteral("#b3808080"));

  // The panel is blue and the window white, so a blue Base and Button prove that bg_panel is
  // preferred to bg_window when their own tokens are missing.
  ThemeTokens odd;
  odd.set(QStringLiteral("bg_window"), QStringLiteral("#ffffff"));
  odd.set(QStringLiteral("bg_panel"), QStringLiteral("rgba(0,0,255,255)"));  // Base and Button without their first sources
  odd.set(QStringLiteral("fg"), QStringLiteral("not a colour"));
  const QPalette p = build_palette(odd);
  EXPECT_EQ(hex(p.color(QPalette::Base)), QStringLiteral("#ff0000ff"));
  EXPECT_EQ(hex(p.color(QPalette::Button)), QStringLiteral("#ff0000ff"));
  // A missing fg gives white, as shown above, but a fg that is present and unreadable gives the
  // parser's opaque black. The fallback replaces absent tokens, not bad ones.
  EXPECT_EQ(hex(p.color(QPalette::Text)), QStringLiteral("#ff000000"));
}

}  // namespace
}  // namespace orvanta::test
