#include "charting/drawing_tools/drawing_properties_dialog.h"

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "charting/drawing_tools/color_swatch_button.h"
#include "charting/drawing_tools/fib_level_row.h"
#include "charting/drawing_tools/fib_levels_editor.h"
#include "charting/drawing_tools/rr_tp_level_row.h"
#include "charting/drawing_tools/rr_tp_levels_editor.h"
#include "charting/drawings/drawing_properties.h"
#include "widgets/color_picker.h"

namespace orvanta {
namespace {

// Members of extra go beside the style, not into it, and replace members of the same name. The
// text kind needs this because it keeps its text at the top level, while lines and boxes keep
// theirs in the style.
Json shape_of(const char* kind, Json style, Json extra = Json::object()) {
  Json shape{{"id", "s"}, {"type", kind}, {"style", std::move(style)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) shape[it.key()] = it.value();
  return shape;
}

// Gives null both when the dialog has no row for the key and when the row's control is of another
// class.
template <class W>
W* control(const DrawingPropertiesDialog& dialog, const char* key) {
  return qobject_cast<W*>(dialog.control(QString::fromLatin1(key)));
}

std::vector<double> values_of(const Json& levels) {
  std::vector<double> out;
  for (const Json& l : levels) out.push_back(l["value"].get<double>());
  return out;
}

// Fixed family lists for the samples used below, so that results do not
// depend on the fonts of the machine.
void seed_families(const QString& sample, const QStringList& families) {
  // The key is derived from the sample's characters, so a dialog whose text has the same
  // characters finds this list and asks no fonts. The entry outlives the test.
  _FONT_FAMILY_FILTER_CACHE.insert(_font_filter_cache_key(sample), families);
}

TEST(DrawingPropertiesDialog, RowsPerKindWithTitleAndSize) {
  struct Case {
    const char* kind;
    const char* title;
    std::vector<const char*> keys;
    std::vector<const char*> absent;
    bool reset;
  };
  // The padded capitals of " BOX " show that the kind is trimmed and lower-cased before the rows
  // and the title are chosen.
  const Case cases[] = {
      {"trend", "Trend Line Properties",
       {"text", "textColor", "fontSize", "fontFamily", "textAlign", "textVAlign"}, {"textPlacement", "dash"}, false},
      {" BOX ", "Rectangle Properties",
       {"text", "textColor", "fontSize", "fontFamily", "textAlign", "textVAlign", "textPlacement"}, {}, false},
      {"text", "Text Properties", {"text", "fontSize", "fontFamily", "textAlign", "textVAlign", "textDirection"},
       {"textColor", "textPlacement"}, false},
      {"fib", "Fibonacci Properties",
       {"strokeColor", "lineWidth", "dash", "fibGuideVisible", "fibShowText", "fibTextSize", "fibLevels"},
       {"rrGuideVisible", "text"}, true},
      {"rr", "Risk / Reward Properties",
       {"strokeColor", "lineWidth", "dash", "rrGuideVisible", "entryColor", "slColor", "tpColor", "rrTextSize",
        "rrTpLevels"},
       {"fibShowText", "text"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DrawingPropertiesDialog dialog(c.kind, shape_of(c.kind, Json::object()), "dark");
    EXPECT_EQ(dialog.windowTitle(), c.title);
    EXPECT_TRUE(dialog.isModal());
    for (const char* key : c.keys) EXPECT_NE(dialog.control(key), nullptr) << key;
    for (const char* key : c.absent) EXPECT_EQ(dialog.control(key), nullptr) << key;
    EXPECT_EQ(dialog.reset_button() != nullptr, c.reset);
    // The width is the same for every kind, while the height is at least 430 and never less than
    // the rows ask for.
    EXPECT_EQ(dialog.width(), 520);
    EXPECT_GE(dialog.height(), 430);
    EXPECT_GE(dialog.height(), dialog.sizeHint().height());
  }
  const DrawingPropertiesDialog text("text", shape_of("text", Json::object()), "dark");
  auto* area = control<QPlainTextEdit>(text, "text");
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->tabChangesFocus());
  // Room for five lines of at least 16 pixels each, plus 22. A line spacing of 15 gives 16 * 5 +
  // 22 = 102, and one of 20 gives 122.
  EXPECT_EQ(area->height(), std::max(QFontMetrics(text.font()).lineSpacing(), 16) * 5 + 22);
}

TEST(DrawingPropertiesDialog, InitialValuesFallBackAndClamp) {
  struct Case {
    const char* name;
    const char* kind;
    Json style;
    const char* key;
    QVariant shown;  // int for boxes, colour text for swatches, option value for lists
  };
  // Values out of range are clamped, while missing ones take a default: a line width of 11 becomes
  // 8, but none at all becomes 1. A font size of 0 is on the missing side, so it shows 12, where 3
  // is raised to 6. Colours of the rr kind first fall back to an older key such as labelColor or
  // sellColor. A dash pattern that matches no preset, like {2, 4}, is shown under the plain dash
  // option.
  const Case cases[] = {
      {"line width above 8", "fib", {{"lineWidth", 11}}, "lineWidth", 8},
      {"line width missing", "rr", Json::object(), "lineWidth", 1},
      {"font size below 6", "text", {{"fontSize", 3}}, "fontSize", 6},
      {"font size zero counts as missing", "trend", {{"fontSize", 0}}, "fontSize", 12},
      {"label size missing", "fib", Json::object(), "fibTextSize", 8},
      {"rr label size huge", "rr", {{"rrTextSize", 99}}, "rrTextSize", 40},
      {"text colour default", "hline", Json::object(), "textColor", "#d9dde3"},
      {"capital colour", "box", {{"textColor", "#AABBCC"}}, "textColor", "#aabbcc"},
      {"entry from the label colour", "rr", {{"labelColor", "#123456"}}, "entryColor", "#123456"},
      {"sl from the sell colour", "rr", {{"sellColor", "#654321"}}, "slColor", "#654321"},
      {"tp default", "rr", Json::object(), "tpColor", "#22c55e"},
      {"guide default", "fib", Json::object(), "strokeColor", "#d4af37"},
      {"align default of lines", "ray", Json::object(), "textAlign", "right"},
      {"align default of text", "text", Json::object(), "textAlign", "left"},
      {"vertical align of text", "text", Json::object(), "textVAlign", "top"},
      {"align read trimmed and lower-cased", "vline", {{"textAlign", " CENTER "}}, "textAlign", "center"},
      {"unknown option takes the first", "circle", {{"textPlacement", "above"}}, "textPlacement", "inside"},
      {"direction", "text", {{"textDirection", "rtl"}}, "textDirection", "rtl"},
      {"custom dash shows Dash", "fib", {{"dash", {2, 4}}}, "dash", "dash"},
      {"dash pattern to its preset", "rr", {{"dash", {3, 2}}}, "dash", "short_dash"},
      {"no dash is solid", "fib", Json::object(), "dash", "solid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingPropertiesDialog dialog(c.kind, shape_of(c.kind, c.style), "dark");
    QWidget* w = dialog.control(c.key);
    ASSERT_NE(w, nullptr);
    if (auto* box = qobject_cast<QSpinBox*>(w)) {
      EXPECT_EQ(box->value(), c.shown.toInt());
    } else if (auto* swatch = qobject_cast<ColorSwatchButton*>(w)) {
      EXPECT_EQ(swatch->colorName(), c.shown.toString());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // Lists are compared by the option value stored with the entry, so the wording shown to the
      // user can change freely.
      EXPECT_EQ(combo->currentData().toString(), c.shown.toString());
    } else {
      // Keeps a case from passing unchecked when its key leads to a class of control not handled
      // above.
      ADD_FAILURE() << "unexpected control";
    }
  }
  // A stored false has to survive, while a missing flag shows as checked.
  DrawingPropertiesDialog off("fib", shape_of("fib", {{"fibGuideVisible", false}}), "dark");
  EXPECT_FALSE(control<QCheckBox>(off, "fibGuideVisible")->isChecked());
  EXPECT_TRUE(control<QCheckBox>(off, "fibShowText")->isChecked());
}

TEST(DrawingPropertiesDialog, ResultWritesEveryControlOverTheStyle) {
  // Untouched: every row's value lands in the style, other keys pass through.
  DrawingPropertiesDialog rr("rr", shape_of("rr", {{"lineWidth", 11}, {"slColor", "#EF0000"}, {"tag", "keep"},
                                                   {"dash", {1, 3}}}),
                             "dark");
  // Nothing has been touched, yet the result is not a plain copy of the input. The width of 11
  // comes back as the clamped 8, the colour in lower case, and rows without a stored value write
  // their defaults. The unknown key "tag" passes through, and the dash pattern returns with the
  // numbers it had.
  const Json style = rr.result_payload()["style"];
  EXPECT_EQ(style["lineWidth"], 8);
  EXPECT_EQ(style["slColor"], "#ef0000");
  EXPECT_EQ(style["entryColor"], "#d4af37");
  EXPECT_EQ(style["tag"], "keep");
  EXPECT_EQ(style["dash"], Json::array({1.0, 3.0}));
  EXPECT_EQ(style["rrGuideVisible"], true);
  EXPECT_EQ(style["rrTextSize"], 8);
  EXPECT_FALSE(rr.result_payload().contains("text"));
  // Read-only: asking twice gives the same.
  EXPECT_EQ(rr.result_payload(), rr.result_payload());

  // Solid leaves no pattern: the value is null, so applying drops the key.
  auto* dash = control<QComboBox>(rr, "dash");
  // The entry is found by its option value, so the test does not depend on the order of the list.
  dash->setCurrentIndex(dash->findData("solid"));
  EXPECT_TRUE(rr.result_payload()["style"]["dash"].is_null());
  dash->setCurrentIndex(dash->findData("dash_dot"));
  EXPECT_EQ(rr.result_payload()["style"]["dash"], Json::array({6.0, 3.0, 1.0, 3.0}));

  // The text kind's text is a member of the result, "Text" when emptied.
  DrawingPropertiesDialog text("text", shape_of("text", {{"fontSize", 14}}, {{"text", "Note"}}), "dark");
  EXPECT_EQ(control<QPlainTextEdit>(text, "text")->toPlainText(), "Note");
  control<QPlainTextEdit>(text, "text")->clear();
  const Json text_result = text.result_payload();
  EXPECT_EQ(text_result["text"], "Text");
  EXPECT_FALSE(text_result["style"].contains("text"));
  EXPECT_EQ(text_result["style"]["fontSize"], 14);
  // With no text member at all the editor starts from the same "Text" that an emptied one falls
  // back to.
  DrawingPropertiesDialog untitled("text", shape_of("text", Json::object()), "dark");
  EXPECT_EQ(control<QPlainTextEdit>(untitled, "text")->toPlainText(), "Text");

  // A line's annotation text stays in the style, empty when cleared.
  DrawingPropertiesDialog trend("trend", shape_of("trend", {{"text", "Breakout"}}), "dark");
  control<QPlainTextEdit>(trend, "text")->clear();
  const Json trend_result = trend.result_payload();
  EXPECT_EQ(trend_result["style"]["text"], "");
  EXPECT_FALSE(trend_result.contains("text"));
}

TEST(DrawingPropertiesDialog, FibLevelsReadLooselyAndStayWhenAllAreRemoved) {
  // Five entries, of which three can be read: the two plain numbers and the object that uses
  // "level" in place of "value". The string and the object with an unreadable value get no row.
  // Entries without a colour take the guide colour, in lower case.
  const Json stored = Json::array({0, 1, "x", Json{{"level", 0.5}, {"visible", false}}, Json{{"value", "y"}}});
  DrawingPropertiesDialog dialog("fib", shape_of("fib", {{"strokeColor", "#0000FF"}, {"fibLevels", stored}}), "dark");
  auto* editor = control<FibLevelsEditor>(dialog, "fibLevels");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->levels(), Json::parse(R"([{"value":0.0,"visible":true,"color":"#0000ff"},
    {"value":1.0,"visible":true,"color":"#0000ff"},{"value":0.5,"visible":false,"color":"#0000ff"}])"));

  while (!editor->rows().isEmpty()) QTest::mouseClick(editor->rows().front()->remove_btn, Qt::LeftButton);
  // An emptied editor hands back the stored list as it was, including the entries it could not
  // show. Take-profit levels behave differently: there an emptied editor writes an empty list.
  EXPECT_EQ(dialog.result_payload()["style"]["fibLevels"], stored);

  // Without levels the defaults show, in the guide colour.
  DrawingPropertiesDialog fresh("fib", shape_of("fib", {{"strokeColor", "#00ff00"}}), "dark");
  const Json levels = control<FibLevelsEditor>(fresh, "fibLevels")->levels();
  EXPECT_EQ(values_of(levels), (std::vector<double>{0.0, 0.236, 0.382, 0.5, 0.618, 1.0}));
  EXPECT_EQ(levels[3]["color"], "#00ff00");
  // Unlike the emptied editor above, defaults that were only shown are written into the result.
  EXPECT_EQ(fresh.result_payload()["style"]["fibLevels"], levels);
}

TEST(DrawingPropertiesDialog, ResetDefaultTakesTheGuideColourShownNow) {
  // Every request is answered with red for as long as this object lives, so no real chooser opens
  // and blocks the test.
  ScopedColorPicker picker([](const ColorPickRequest&) { return std::optional<QColor>(QColor(255, 0, 0)); });
  DrawingPropertiesDialog dialog(
      "fib", shape_of("fib", {{"fibLevels", {0.5}}, {"fibTextSize", 12}, {"lineWidth", 3}}), "dark");
  // The guide colour has no stored value and is changed to red only in the dialog. Red levels
  // after the reset thus prove that it reads the swatch and not the stored style or the default.
  QTest::mouseClick(control<ColorSwatchButton>(dialog, "strokeColor"), Qt::LeftButton);
  control<QSpinBox>(dialog, "fibTextSize")->setValue(20);
  // Only the levels are reset: the single stored 0.5 gives way to the six defaults, while the text
  // size of 20 set just before and the line width of 3 stay.
  QTest::mouseClick(dialog.reset_button(), Qt::LeftButton);
  const Json style = dialog.result_payload()["style"];
  ASSERT_EQ(style["fibLevels"].size(), 6u);
  for (const Json& level : style["fibLevels"]) {
    EXPECT_EQ(level["color"], "#ff0000");
    EXPECT_EQ(level["visible"], true);
  }
  EXPECT_EQ(style["strokeColor"], "#ff0000");
  EXPECT_EQ(style["fibTextSize"], 20);
  EXPECT_EQ(style["lineWidth"], 3);
}

TEST(DrawingPropertiesDialog, TakeProfitLevelsFromTheCountAndEmptiedToZero) {
  struct Case {
    const char* name;
    Json style;
    std::vector<double> values;
  };
  // A usable count n stands for the levels 1 to n. Zero, a missing count and one that is not a
  // number all give three levels, whereas a negative count is raised to one. An empty list is
  // treated like no list, so the count decides; a list with entries beats the count, and its
  // entries may be plain numbers or objects.
  const Case cases[] = {
      {"count of two", {{"tpLevels", 2}}, {1, 2}},
      {"count missing", Json::object(), {1, 2, 3}},
      {"count zero", {{"tpLevels", 0}}, {1, 2, 3}},
      {"count unreadable", {{"tpLevels", "many"}}, {1, 2, 3}},
      {"count negative", {{"tpLevels", -4}}, {1}},
      {"empty list falls back to the count", {{"rrTpLevels", Json::array()}, {"tpLevels", 1}}, {1}},
      {"stored list wins", {{"rrTpLevels", {1.5, Json{{"value", 4}}}}, {"tpLevels", 5}}, {1.5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingPropertiesDialog dialog("rr", shape_of("rr", c.style), "dark");
    EXPECT_EQ(values_of(control<RrTpLevelsEditor>(dialog, "rrTpLevels")->levels()), c.values);
  }

  DrawingPropertiesDialog dialog("rr", shape_of("rr", {{"tpLevels", 2}}), "dark");
  auto* editor = control<RrTpLevelsEditor>(dialog, "rrTpLevels");
  while (!editor->rows().isEmpty()) QTest::mouseClick(editor->rows().front()->remove_btn, Qt::LeftButton);
  const Json style = dialog.result_payload()["style"];
  // Both keys are written, so the count cannot contradict the list: no rows means an empty list
  // and a count of 0.
  EXPECT_EQ(style["rrTpLevels"], Json::array());
  EXPECT_EQ(style["tpLevels"], 0);
}

TEST(DrawingPropertiesDialog, ACorruptLevelCountBuildsNoMoreRowsThanValuesCanHold) {
  // Taken at its word, this count would ask for a billion row widgets. Level n has the value n, so
  // the cap shows both in the number of rows and in the last value, 100.
  DrawingPropertiesDialog dialog("rr", shape_of("rr", {{"tpLevels", 1e9}}), "dark");
  const Json levels = control<RrTpLevelsEditor>(dialog, "rrTpLevels")->levels();
  ASSERT_EQ(levels.size(), 100u);
  EXPECT_EQ(levels.back()["value"], 100.0);
}

TEST(DrawingPropertiesDialog, SwatchesOpenTheColourChooser) {
  std::vector<ColorPickRequest> asked;
  // The lambda below captures this by reference, so a later assignment changes what the next click
  // gets. The alpha of 40 is there to be dropped: the request says that no alpha is wanted, and
  // the result holds only "#12abcd".
  std::optional<QColor> answer = QColor(0x12, 0xAB, 0xCD, 40);
  ScopedColorPicker picker([&](const ColorPickRequest& r) {
    asked.push_back(r);
    return answer;
  });
  DrawingPropertiesDialog dialog("rr", shape_of("rr", {{"tpColor", "#00ff00"}}), "dark");
  auto* tp = control<ColorSwatchButton>(dialog, "tpColor");
  QTest::mouseClick(tp, Qt::LeftButton);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Choose Color");
  EXPECT_FALSE(asked[0].alpha);
  // The chooser opens on the colour the swatch shows.
  EXPECT_EQ(asked[0].initial, QColor("#00ff00"));
  EXPECT_EQ(dialog.result_payload()["style"]["tpColor"], "#12abcd");

  // Two ways of choosing nothing: no colour at all, and a colour object that is not valid. Either
  // must leave the last good colour in place.
  for (std::optional<QColor> refused : {std::optional<QColor>(), std::optional<QColor>(QColor())}) {
    answer = refused;
    QTest::mouseClick(tp, Qt::LeftButton);
    EXPECT_EQ(dialog.result_payload()["style"]["tpColor"], "#12abcd");
  }
  // One accepted and two refused answers, so the refusals did go through the chooser and were not
  // skipped.
  EXPECT_EQ(asked.size(), 3u);
}

TEST(DrawingPropertiesDialog, FontFamilyIsKeptUnlessTheUserPicksOne) {
  // The dialogs below use the same text "Note", so their lists hold exactly these two families on
  // any machine.
  seed_families("Note", {"Alpha Sans", "Beta Serif"});
  // A null value marks a missing fontFamily key in the table, which keeps that case apart from a
  // key that holds an empty string.
  const Json absent;
  struct Case {
    const char* name;
    Json stored;  // null: no fontFamily key
    std::function<void(QComboBox*)> user;
    Json expected;  // null: no fontFamily key in the result
    const char* edit_text;
  };
  // The box's text and the result may differ. A typed name that matches a listed one in any case
  // yields the listed spelling, even before editing is finished: "ALPHA sans" stays in the field
  // while the result says "Alpha Sans". A name that matches nothing leaves the stored family, so
  // typing "Delta" still gives "Gamma Mono".
  const Case cases[] = {
      {"absent stays absent", absent, nullptr, absent, ""},
      {"empty stays empty", "", nullptr, "", ""},
      {"unlisted name stays", "Gamma Mono", nullptr, "Gamma Mono", "Gamma Mono"},
      {"listed name stays", "Beta Serif", nullptr, "Beta Serif", "Beta Serif"},
      {"picked from the list", "Gamma Mono",
       [](QComboBox* c) {
         c->setCurrentIndex(0);
         // Qt sends activated only when the user picks an entry, not when the index is set from
         // code, so it is emitted by hand.
         emit c->activated(0);
       },
       "Alpha Sans", "Alpha Sans"},
      {"typed in any case and finished", "",
       [](QComboBox* c) {
         c->lineEdit()->clear();
         QTest::keyClicks(c->lineEdit(), "beta serif");
         // Typing alone does not finish the edit; that takes Return or a loss of focus, which this
         // signal stands for.
         emit c->lineEdit()->editingFinished();
       },
       "Beta Serif", "Beta Serif"},
      {"typed but not finished", absent,
       [](QComboBox* c) { QTest::keyClicks(c->lineEdit(), "ALPHA sans"); }, "Alpha Sans", "ALPHA sans"},
      {"typed something unlisted", "Gamma Mono",
       [](QComboBox* c) {
         c->lineEdit()->clear();
         QTest::keyClicks(c->lineEdit(), "Delta");
         emit c->lineEdit()->editingFinished();
       },
       "Gamma Mono", "Delta"},
      {"focus leaving an untouched field", "Gamma Mono",
       [](QComboBox* c) { emit c->lineEdit()->editingFinished(); }, "Gamma Mono", "Gamma Mono"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json style{{"text", "Note"}};
    if (!c.stored.is_null()) style["fontFamily"] = c.stored;
    DrawingPropertiesDialog dialog("trend", shape_of("trend", style), "dark");
    auto* combo = control<QComboBox>(dialog, "fontFamily");
    ASSERT_NE(combo, nullptr);
    // Exactly the two seeded families: a stored name outside the list is shown in the field
    // without being added to it.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->maxVisibleItems(), 18);
    // Cases without a user action hold an empty function, and calling that would throw.
    if (c.user) c.user(combo);
    EXPECT_EQ(combo->lineEdit()->text(), c.edit_text);
    const Json result = dialog.result_payload()["style"];
    if (c.expected.is_null()) {
      EXPECT_FALSE(result.contains("fontFamily"));
    } else {
      EXPECT_EQ(result["fontFamily"], c.expected);
    }
  }

  // With nothing to list, the typed text is the family.
  seed_families("\u05D0", {});
  // The seeded list for this character is empty and is used as it stands, so there is no family
  // the typed text could be matched against.
  DrawingPropertiesDialog bare("text", shape_of("text", {{"fontFamily", "Kept"}}, {{"text", "\u05D0"}}), "dark");
  auto* combo = control<QComboBox>(bare, "fontFamily");
  ASSERT_EQ(combo->count(), 0);
  EXPECT_EQ(bare.result_payload()["style"]["fontFamily"], "Kept");
  combo->lineEdit()->clear();
  QTest::keyClicks(combo->lineEdit(), " My Font ");
  // The surrounding blanks are trimmed, while the case stays as typed.
  EXPECT_EQ(bare.result_payload()["style"]["fontFamily"], "My Font");
}

TEST(DrawingPropertiesDialog, FamilyListsAreBuiltOncePerCharacterSet) {
  const QStringList all = _cached_font_families();
  // A sample nobody has used: the list is built from the fonts and kept.
  const QString sample = QStringLiteral("\u00C6q\u00DF");
  const QString key = _font_filter_cache_key(sample);
  // Holds only while no other test in this process uses these three characters, because the cache
  // is shared.
  ASSERT_FALSE(_FONT_FAMILY_FILTER_CACHE.contains(key));
  {
    DrawingPropertiesDialog dialog("text", shape_of("text", Json::object(), {{"text", sample.toStdString()}}), "dark");
    ASSERT_TRUE(_FONT_FAMILY_FILTER_CACHE.contains(key));
    const QStringList kept = _FONT_FAMILY_FILTER_CACHE.value(key);
    EXPECT_EQ(control<QComboBox>(dialog, "fontFamily")->count(), kept.size());
    for (const QString& family : kept) EXPECT_TRUE(all.contains(family)) << family.toStdString();
    // Each kept family was asked about every character, and the answers stay.
    for (const QString& family : kept) {
      // The fallback of false makes a question that was never asked fail here just like a negative
      // answer.
      for (char32_t cp : sample.toUcs4()) EXPECT_TRUE(_FONT_CHAR_SUPPORT_CACHE.value({family, uint(cp)}, false));
    }
  }
  // The same characters in another order reuse the kept list untested.
  _FONT_FAMILY_FILTER_CACHE.insert(key, {"Only This"});
  DrawingPropertiesDialog again("trend", shape_of("trend", {{"text", QStringLiteral(" \u00DF q \u00C6 ").toStdString()}}), "dark");
  auto* combo = control<QComboBox>(again, "fontFamily");
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemText(0), "Only This");

  // A cached answer is never asked again.
  _FONT_CHAR_SUPPORT_CACHE.insert({QStringLiteral("Cached Family"), uint('k')}, false);
  _FONT_CHAR_SUPPORT_CACHE.insert({QStringLiteral("Cached Family"), uint('m')}, true);
  // Every character has to be supported, so the "no" for k outweighs the "yes" for m. Blanks are
  // skipped, which makes " m m " a question about m alone and leaves nothing to refuse in a blank
  // sample.
  EXPECT_FALSE(_font_supports_sample_text("Cached Family", "mk"));
  EXPECT_TRUE(_font_supports_sample_text("Cached Family", " m m "));
  EXPECT_TRUE(_font_supports_sample_text("Cached Family", "   "));
}

// Grabs the dialog in both themes and checks the themed background; the images
// land in the build tree (or ORVANTA_GRAB_DIR) for a look by eye.
TEST(DrawingPropertiesDialog, GrabbedInBothThemes) {
  QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR");
  if (dir.isEmpty()) dir = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
  // Creates missing parent folders too and is content with a folder that already exists; without
  // it the first save could fail.
  QDir().mkpath(dir);
  for (const char* theme : {"dark", "light"}) {
    for (const char* kind : {"fib", "box"}) {
      SCOPED_TRACE(std::string(theme) + " " + kind);
      DrawingPropertiesDialog dialog(kind, shape_of(kind, {{"text", "Zone"}, {"fillColor", "#22c55e"}}), theme);
      EXPECT_EQ(dialog.theme(), theme);
      dialog.show();
      // Lets the pending show and layout events run before the dialog is grabbed.
      QCoreApplication::processEvents();
      const QImage img = dialog.grab().toImage();
      const QString path = QDir(dir).filePath(QStringLiteral("properties_dialog_%1_%2.png").arg(kind, theme));
      ASSERT_TRUE(img.save(path));
      std::printf("properties dialog image: %s\n", qPrintable(path));
      // Four pixels in from the lower left corner, in the margin around the controls, so the pixel
      // shows the dialog's own background.
      const QColor bg = img.pixelColor(4, img.height() - 4);
      if (QLatin1String(theme) == QLatin1String("dark")) {
        EXPECT_EQ(bg, QColor("#0f141b"));
      } else {
        EXPECT_EQ(bg, QColor("#ffffff"));
      }
      dialog.hide();
    }
  }
  // The theme name is trimmed and lower-cased, and an unknown one falls back to dark. The shape
  // here has no style member, which the dialog has to accept as well.
  EXPECT_EQ(DrawingPropertiesDialog("fib", Json::object(), " LIGHT ").theme(), "light");
  EXPECT_EQ(DrawingPropertiesDialog("fib", Json::object(), "blue").theme(), "dark");
}

}  // namespace
}  // namespace orvanta
