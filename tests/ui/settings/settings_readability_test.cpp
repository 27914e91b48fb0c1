// The appearance dialog's colour buttons write their text so that it reads on
// the swatch, and the settings dialogs start every field in one column.

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/temp_home.h"
#include "theming/theme_apply.h"
#include "ui/settings/chart_panel_settings.h"
#include "ui/settings/chart_panel_settings_dialog.h"
#include "ui/settings/general_settings_dialog.h"
#include "widgets/better_combo_box.h"

namespace orvanta {
namespace {

// Weighted brightness from 0 to 255: black gives 0, white 255, pure yellow 226 and #FFD54A 210.
int luma(QColor c) { return static_cast<int>(std::lround(0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue())); }

// The largest luma step from the swatch's own fill to any pixel of the middle
// of the button, where its text is written.
int text_step(QPushButton* button) {
  const QImage image = button->grab().toImage();
  const QColor fill = image.pixelColor(6, image.height() / 2);
  // For a 100 by 24 button this covers x 20 to 79 and y 6 to 17, which leaves out the borders.
  // QRect's right() and bottom() are the last pixels inside, hence the inclusive loops.
  const QRect middle(image.width() / 5, image.height() / 4, image.width() * 3 / 5, image.height() / 2);
  int best = 0;
  for (int y = middle.top(); y <= middle.bottom(); ++y) {
    for (int x = middle.left(); x <= middle.right(); ++x) {
      // Smoothed glyph edges blend into the fill, so the strongest step stands for the text. A
      // plain button without visible text would give about 0.
      best = std::max(best, std::abs(luma(image.pixelColor(x, y)) - luma(fill)));
    }
  }
  return best;
}

// Runs its tests under the theme named by the parameter. The style sheet sits on the shared
// application object, so TearDown clears it to keep it from carrying over into later tests.
class SettingsReadabilityTest : public ::testing::TestWithParam<const char*> {
 protected:
  QString mode() const { return QString::fromLatin1(GetParam()); }
  void SetUp() override { apply_theme(qApp, mode()); }
  void TearDown() override { qApp->setStyleSheet(QString()); }

  // A member is constructed before SetUp runs, so the temporary home exists when the theme is
  // applied.
  test::TempHome home_;
};

TEST_P(SettingsReadabilityTest, ColourButtonTextReadsOnWhiteYellowAndBlack) {
  Json s = builtin_chart_panel_settings();
  // The theme selects both the part of the settings changed here and the tab read below. The two
  // must match, or the test would measure untouched colours.
  const char* part = mode() == QLatin1String("light") ? "light" : "dark";
  s[part]["upColor"] = "#ffffff";
  s[part]["downColor"] = "#ffff00";
  s[part]["backgroundColor"] = "#000000";
  s[part]["priceTimeTextColor"] = "#FFD54A";  // the dark default, gold on the gold accent before
  ChartPanelSettingsDialog dialog(mode(), s, builtin_chart_panel_settings());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const ChartPanelSettingsDialog::ThemeTab& tab =
      mode() == QLatin1String("light") ? dialog.light_tab() : dialog.dark_tab();
  struct Case {
    const char* name;
    QPushButton* button;
  };
  const Case cases[] = {{"white", tab.up},
                        {"yellow", tab.down},
                        {"black", tab.background},
                        {"Price/Time gold", tab.price_time_text}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit forces a direction: yellow at 226 leaves no room for text 120 steps brighter, so
    // its text must be at 106 or darker, while text on black must reach at least 120.
    EXPECT_GE(text_step(c.button), 120) << c.button->text().toStdString();
  }
}

// Every field's left edge, in the coordinates of `top`.
template <class Widgets>
QList<int> left_edges(QWidget* top, const Widgets& fields) {
  QList<int> out;
  // Fields may sit in different nested parents, so their own x values cannot be compared; mapTo
  // needs `top` to be an ancestor of the field.
  for (QWidget* f : fields) out << f->mapTo(top, QPoint(0, 0)).x();
  return out;
}

TEST_P(SettingsReadabilityTest, AppearanceFieldsStartInOneColumn) {
  ChartPanelSettingsDialog dialog(mode(), builtin_chart_panel_settings(), builtin_chart_panel_settings());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (const int page : {0, 1}) {
    SCOPED_TRACE(page == 0 ? "Day" : "Night");
    // A page's layout is settled once it is shown, so its tab is clicked before positions are
    // read. The index check below stops the test if the click missed.
    QTest::mouseClick(dialog.tabs()->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      dialog.tabs()->tabBar()->tabRect(page).center());
    QApplication::processEvents();
    ASSERT_EQ(dialog.tabs()->currentIndex(), page);
    const ChartPanelSettingsDialog::ThemeTab& tab = page == 0 ? dialog.light_tab() : dialog.dark_tab();
    const QList<QWidget*> fields = {tab.chart_type, tab.up,         tab.down,         tab.price_time_text,
                                    tab.background, tab.grid,       tab.grid_width,   tab.last_price_text};
    const QList<int> lefts = left_edges(&dialog, fields);
    for (int x : lefts) EXPECT_EQ(x, lefts.front());
  }
}

TEST_P(SettingsReadabilityTest, GeneralFieldsStartInOneColumn) {
  // The override is static and would outlive this test, so it is dropped as soon as the
  // constructor has run.
  GeneralSettingsDialog::set_zone_names_for_tests(QStringList{QStringLiteral("Asia/Tehran")});
  GeneralSettingsDialog dialog(mode(), 1000, 200, 20, 1.9, 1.35, 1.0, 500, 20, 10.0, QStringLiteral("system"), 1,
                               QStringLiteral("soft"), 8, 16);
  GeneralSettingsDialog::set_zone_names_for_tests(std::nullopt);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QList<QWidget*> fields = {dialog.combo_tz,         dialog.combo_alert_sound,  dialog.spin_candles,
                                  dialog.spin_chart_default_zoom, dialog.spin_chart_right_margin, dialog.spin_pan_x,
                                  dialog.spin_pan_y,       dialog.spin_wheel_zoom,    dialog.spin_crosshair_fps,
                                  dialog.spin_vs_interval, dialog.combo_mag_mode,     dialog.spin_mag_soft,
                                  dialog.spin_mag_hard};
  const QList<int> lefts = left_edges(&dialog, fields);
  for (int x : lefts) EXPECT_EQ(x, lefts.front());
  // The button shares a row with the alert sound combo, so it is left out of the column check and
  // must start further right.
  EXPECT_GT(dialog.btn_test_sound->mapTo(&dialog, QPoint(0, 0)).x(), lefts.front()) << "Test follows its combo";
}

// Three tests times two themes gives six runs.
INSTANTIATE_TEST_SUITE_P(BothLooks, SettingsReadabilityTest, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace orvanta
