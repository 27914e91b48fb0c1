/*
 * Drives the two chart colour dialogs through their real widgets and checks the JSON they hand
 * back. Tests of the panel dialog share a fixture that opens it with a callback appending to one
 * list, so live previews can be compared with get_settings() after a click. The properties dialog
 * is read through values() and defaults() instead. Where a test picks a colour, ScopedColorPicker
 * answers by a callback in place of the user. The grab tests sample pixels and first wait for the
 * window to be exposed.
 */
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "support/qt_printers.h"
#include "ui/settings/chart_panel_settings.h"
#include "ui/settings/chart_panel_settings_dialog.h"
#include "ui/settings/chart_properties_dialog.h"
#include "widgets/better_combo_box.h"
#include "widgets/color_picker.h"

namespace orvanta {
namespace {

// The literal must be valid JSON: the result is unwrapped at once, with no branch for a failed
// parse.
Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// Opened with a record that the dialog must rewrite on the way out.
Json opening_settings() {
  // Starting from the built-in record keeps the untouched keys predictable, such as the dark grid
  // colour that the save test expects.
  Json s = builtin_chart_panel_settings();
  s["light"]["chartType"] = "hollow";
  s["light"]["gridColor"] = "rgba(0, 0, 0, .5)";
  // Unlike "hollow", which is saved as "Hollow Candle", this text ends up as "Candlestick".
  s["dark"]["chartType"] = "bars";
  s["dark"]["upColor"] = "#abcdef";
  // A zoom of its own lets the reset test tell the opened value from the one in the defaults.
  s["shared"]["defaultZoom"] = 77;
  return s;
}

// Holds the preview list that the dialog's callback writes to, fresh for each test.
class AppearanceDialogTest : public ::testing::Test {
 protected:
  // The callback captures the fixture, so the dialog must not outlive it; tests keep the returned
  // pointer in a local for that reason. The third constructor argument is the record that Reset
  // goes back to.
  std::unique_ptr<ChartPanelSettingsDialog> open(const QString& mode, const Json& settings) {
    return std::make_unique<ChartPanelSettingsDialog>(mode, settings, builtin_chart_panel_settings(),
                                                      [this](const Json& s) { previews.push_back(s); });
  }
  // Snapshots in the order sent, the opening one first. Tests clear it to look at a single step.
  std::vector<Json> previews;
};

TEST_F(AppearanceDialogTest, OpensWithOnePreviewAndSavesTheDialogsReading) {
  auto dialog = open(QStringLiteral("dark"), opening_settings());
  // An assertion that stops the test, because previews.front() is read further down and needs an
  // element.
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(dialog->tabs()->currentIndex(), 1) << "Night first in the dark mode";
  EXPECT_EQ(dialog->tabs()->tabText(0), "Day");

  QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const Json saved = dialog->get_settings();
  EXPECT_EQ(saved["light"]["chartType"], "Hollow Candle");
  EXPECT_EQ(saved["dark"]["chartType"], "Candlestick");
  // Spaces are gone and ".5" has its leading zero: the text is rebuilt from the button and the
  // opacity field, not copied.
  EXPECT_EQ(saved["light"]["gridColor"], "rgba(0,0,0,0.5)");
  EXPECT_EQ(saved["dark"]["gridColor"], "rgba(255,255,255,0.06)");
  EXPECT_EQ(saved["dark"]["upColor"], "#ABCDEF");
  EXPECT_EQ(saved["light"]["upColor"], "#26A69A");
  EXPECT_EQ(saved["shared"]["defaultZoom"], 77);
  // The opening preview already carried the rewritten texts, so saving an untouched dialog changes
  // nothing on the chart.
  EXPECT_EQ(previews.front(), saved);
}

TEST_F(AppearanceDialogTest, GridTextsOpenAsButtonAndOpacity) {
  struct Case {
    const char* grid;
    const char* button;
    double opacity;
    const char* saved;
  };
  // Each short digit is doubled, so #abc is aa, bb, cc, or 170, 187, 204. Red 300 is held to 255
  // and alpha 2 to 1. An empty text opens as opaque black.
  const Case cases[] = {
      {"#abc", "#AABBCC", 1.0, "rgba(170,187,204,1.0)"},
      {"rgba(300,0,0,2)", "#FF0000", 1.0, "rgba(255,0,0,1.0)"},
      {"", "#000000", 1.0, "rgba(0,0,0,1.0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    Json s = builtin_chart_panel_settings();
    s["light"]["gridColor"] = c.grid;
    auto dialog = open(QStringLiteral("light"), s);
    EXPECT_EQ(dialog->tabs()->currentIndex(), 0);
    EXPECT_EQ(dialog->light_tab().grid->text(), c.button);
    EXPECT_DOUBLE_EQ(dialog->light_tab().grid_opacity->value(), c.opacity);
    EXPECT_EQ(dialog->get_settings()["light"]["gridColor"], c.saved);
  }
}

TEST_F(AppearanceDialogTest, ResetPreviewsTheDefaultsAndCancelRestoresTheOpening) {
  auto dialog = open(QStringLiteral("dark"), opening_settings());
  // Cancel is compared with the dialog's own reading, not with opening_settings(), since texts
  // such as "hollow" are rewritten on opening.
  const Json opened = dialog->get_settings();
  dialog->dark_tab().grid_width->setValue(5);
  dialog->show_grid_box()->setChecked(false);
  // Drops the previews of opening and of the two edits, leaving only what Reset sends.
  previews.clear();

  QTest::mouseClick(dialog->reset_button(), Qt::LeftButton);
  // Only a lower bound, because the count depends on how many widgets change their value.
  ASSERT_GE(previews.size(), 2u) << "each widget change previews, then one more";
  const Json after_reset = previews.back();
  EXPECT_EQ(after_reset["dark"]["upColor"], "#26A69A");
  EXPECT_EQ(after_reset["dark"]["gridLineWidth"], 1);
  EXPECT_EQ(after_reset["shared"]["showGrid"], true);
  EXPECT_EQ(after_reset["shared"]["defaultZoom"], 77) << "the opened zoom, not the defaults'";
  EXPECT_FALSE(dialog->isHidden() && dialog->result() == QDialog::Accepted);

  previews.clear();
  QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  ASSERT_FALSE(previews.empty());
  // Only the last preview counts: it must put the chart back to the opening state, whatever was
  // shown in between.
  EXPECT_EQ(previews.back(), opened);
}

TEST_F(AppearanceDialogTest, PickerConfirmsOrCancels) {
  // An empty optional stands for a cancelled pick. The picker captures it by reference, so
  // assigning it later changes the answer to the next click.
  std::optional<QColor> answer;
  std::vector<ColorPickRequest> asked;
  ScopedColorPicker picker([&](const ColorPickRequest& r) {
    asked.push_back(r);
    return answer;
  });
  auto dialog = open(QStringLiteral("light"), builtin_chart_panel_settings());
  previews.clear();

  dialog->light_tab().down->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Select color");
  EXPECT_FALSE(asked[0].alpha);
  // Compared as a colour, so letter case is of no matter here, while the button text below must be
  // in capitals.
  EXPECT_EQ(asked[0].initial, QColor("#ef5350"));
  EXPECT_EQ(dialog->light_tab().down->text(), "#EF5350") << "a cancelled pick changes nothing";
  // A cancelled pick may send no preview at all; if it does send one, the old colour must be in
  // it.
  for (const Json& p : previews) EXPECT_EQ(p["light"]["downColor"], "#EF5350");

  answer = QColor(0x12, 0x34, 0x56);
  dialog->light_tab().down->click();
  EXPECT_EQ(dialog->light_tab().down->text(), "#123456");
  EXPECT_EQ(previews.back()["light"]["downColor"], "#123456");
}

TEST_F(AppearanceDialogTest, GrabShowsTheColourButtonsInBothThemes) {
  for (const char* mode : {"light", "dark"}) {
    SCOPED_TRACE(mode);
    Json s = builtin_chart_panel_settings();
    // Pure red stands far from either theme's background, so loose limits on the channels are
    // enough.
    s[mode]["upColor"] = "#ff0000";
    auto dialog = open(QString::fromLatin1(mode), s);
    dialog->resize(520, 460);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const ChartPanelSettingsDialog::ThemeTab& tab =
        QString::fromLatin1(mode) == QLatin1String("light") ? dialog->light_tab() : dialog->dark_tab();
    const QImage image = tab.up->grab().toImage();
    // Six pixels in from the left edge at half height, where a centred text is unlikely to cover
    // the fill.
    const QColor centre_left = image.pixelColor(6, image.height() / 2);
    EXPECT_GT(centre_left.red(), 200);
    EXPECT_LT(centre_left.green(), 60);
    const QImage whole = dialog->grab().toImage();
    const QColor corner = whole.pixelColor(2, whole.height() - 3);
    // Lightness runs from 0 to 255, so the limits ask for nearly black or nearly white without
    // fixing the shade.
    if (QString::fromLatin1(mode) == QLatin1String("dark")) {
      EXPECT_LT(corner.lightness(), 40);
    } else {
      EXPECT_GT(corner.lightness(), 230);
    }
  }
}

TEST(PropertiesDialogTest, ValuesDefaultsAndTheme) {
  // downColor is left out on purpose: the #ef5350 expected below must come from the dialog itself.
  const Json defaults = J(R"({"backgroundColor": "#FFFFFF", "upColor": "#26A69A"})");
  // The j delimiter is needed because the rgba text ends in a bracket and a quote, which would
  // close a plain raw string. "#ABC" is expanded, "26A69A" gains its hash, and the rgba text, not
  // being hex, gives way to the default.
  const Json initial = J(R"j({"backgroundColor": "#ABC", "upColor": "26A69A", "downColor": "rgba(1,2,3,1)"})j");
  // Capital letter and trailing blank are deliberate: the theme must still be read as light.
  ChartPropertiesDialog dialog(QStringLiteral("Light "), initial, defaults);
  EXPECT_TRUE(dialog.light());
  EXPECT_EQ(dialog.defaults(), J(R"({"backgroundColor": "#ffffff", "upColor": "#26a69a", "downColor": "#ef5350"})"));
  EXPECT_EQ(dialog.values(), J(R"({"backgroundColor": "#aabbcc", "upColor": "#26a69a", "downColor": "#ef5350"})"));

  // Neither "system" nor an empty theme counts as light; both take the dark defaults.
  EXPECT_FALSE(ChartPropertiesDialog(QStringLiteral("system")).light());
  EXPECT_EQ(ChartPropertiesDialog(QStringLiteral("system")).defaults()["backgroundColor"], "#0b0f14");
  EXPECT_EQ(ChartPropertiesDialog(QString()).defaults()["backgroundColor"], "#0b0f14");
}

TEST(PropertiesDialogTest, ButtonTextColourByLuma) {
  ChartPropertiesDialog dialog(QStringLiteral("light"), J(R"({"backgroundColor": "#ffffff"})"));
  QPushButton* bg = dialog.button_for(QStringLiteral("backgroundColor"));
  QPushButton* up = dialog.button_for(QStringLiteral("upColor"));
  EXPECT_EQ(bg->text(), "#FFFFFF");
  // A white button needs dark text, while the default up colour is dark enough for white text.
  EXPECT_TRUE(bg->styleSheet().contains(QStringLiteral("color: #111827")));
  EXPECT_TRUE(up->styleSheet().contains(QStringLiteral("color: #ffffff")));
  EXPECT_GE(bg->minimumHeight(), 34);
}

TEST(PropertiesDialogTest, PickThenResetAndCancel) {
  std::optional<QColor> answer = QColor("#101010");
  ScopedColorPicker picker([&](const ColorPickRequest& r) {
    EXPECT_FALSE(r.alpha);
    return answer;
  });
  ChartPropertiesDialog dialog(QStringLiteral("dark"), J(R"({"upColor": "#00ff00"})"));
  QTest::mouseClick(dialog.button_for(QStringLiteral("upColor")), Qt::LeftButton);
  EXPECT_EQ(dialog.values()["upColor"], "#101010");
  // From here on the picker answers as cancelled.
  answer.reset();
  QTest::mouseClick(dialog.button_for(QStringLiteral("downColor")), Qt::LeftButton);
  EXPECT_EQ(dialog.values()["downColor"], "#ef5350") << "cancelled";

  QTest::mouseClick(dialog.reset_button(), Qt::LeftButton);
  // The dialog was opened with #00ff00 and then set to #101010, so equality shows that Reset goes
  // to the defaults and not to the opening values.
  EXPECT_EQ(dialog.values(), dialog.defaults());
  EXPECT_NE(dialog.result(), QDialog::Accepted) << "Reset leaves the dialog open";
  QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

TEST(PropertiesDialogTest, GrabShowsTheThemeAndTheColourButtons) {
  for (const char* mode : {"light", "dark"}) {
    SCOPED_TRACE(mode);
    ChartPropertiesDialog dialog(QString::fromLatin1(mode), J(R"({"upColor": "#0000ff"})"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage up = dialog.button_for(QStringLiteral("upColor"))->grab().toImage();
    // Sampled near the right edge, to keep clear of the text in the middle.
    const QColor fill = up.pixelColor(up.width() - 6, up.height() / 2);
    EXPECT_GT(fill.blue(), 200);
    EXPECT_LT(fill.red(), 60);
    const QImage whole = dialog.grab().toImage();
    const QColor corner = whole.pixelColor(2, 2);
    if (QString::fromLatin1(mode) == QLatin1String("dark")) {
      EXPECT_LT(corner.lightness(), 40);
    } else {
      EXPECT_GT(corner.lightness(), 230);
    }
  }
}

}  // namespace
}  // namespace orvanta
