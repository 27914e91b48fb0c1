// Chart panel look: both themes restyle the header, the selectors, the
// bottom bar, the badges and the trade bar; icons follow the theme; a grabbed
// panel with bars shows header, selectors, chart and bottom bar.
//
// Set ORVANTA_TEST_SHOT_DIR to keep the two grabbed images.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/live_feed_badge.h"
#include "ui/panel/trade_bar.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

using ChartPanelThemeTest = ChartPanelTest;

// Builds the settings and pixel checks that tell the light look from the dark one. Style tests
// drive one panel through theme names or stored modes and look for the expected colours in its
// style sheets. The icon test resolves file names against a temporary data folder. The grab test
// gives the view, the panel and these settings the same mode before taking an image, then counts
// pixels by colour. Both themes share the candle colours here, so one pair of colours finds the
// candles in either image.
Json chart_settings() {
  return Json{{"light",
               {{"chartType", "Candlestick"},
                {"upColor", "#26a69a"},
                {"downColor", "#ef5350"},
                {"backgroundColor", "#ffffff"},
                {"gridColor", "rgba(0,0,0,0.06)"}}},
              {"dark",
               {{"chartType", "Candlestick"},
                {"upColor", "#26a69a"},
                {"downColor", "#ef5350"},
                {"backgroundColor", "#0b0f14"},
                {"gridColor", "rgba(255,255,255,0.06)"}}},
              {"shared", {{"showPriceTimeBar", true}, {"showGrid", true}}}};
}

// Theme names are matched without regard to case or surrounding blanks, and a name other than
// light, even an empty one, gives the dark look. All cases run on one panel, so each theme must
// also replace what the case before it left.
TEST_F(ChartPanelThemeTest, ThemeNamesSelectTheLook) {
  struct Case {
    const char* theme;
    bool light;
  };
  ChartPanel& p = panel();
  for (const Case& c : {Case{" Light ", true}, Case{"blue", false}, Case{"", false}, Case{"LIGHT", true},
                        Case{"dark", false}}) {
    SCOPED_TRACE(c.theme);
    p.apply_theme(c.theme);
    EXPECT_EQ(p.is_light(), c.light);
    const QString header = p._header->styleSheet();
    EXPECT_TRUE(header.contains(c.light ? "#f2f2f2" : "#0a0d12")) << header.toStdString();
    EXPECT_TRUE(header.contains("QComboBox")) << "the selectors follow the header";
    const QString accent = c.light ? "#000000" : "#FFD54A";
    for (QToolButton* b : {p._btn_S, p._btn_D, p._btn_W}) {
      EXPECT_TRUE(b->styleSheet().contains("2px solid " + accent));
    }
    EXPECT_TRUE(p.sync_btn->styleSheet().contains("2px solid " + accent));
    EXPECT_TRUE(p.reset_view_btn->styleSheet().contains(c.light ? "rgba(0,0,0,31)" : "rgba(255,255,255,36)"));
    EXPECT_TRUE(p._trade_panel->styleSheet().contains(c.light ? "rgba(255,255,255,245)" : "rgba(10,13,18,245)"));
    // The toast is raised again in each case with an explicit error kind, so the colour checked is
    // the error colour of the theme just applied.
    p.show_status_toast(QStringLiteral("note"), 3000, QStringLiteral("error"));
    EXPECT_TRUE(p._status_toast->styleSheet().contains(c.light ? "#B91C1C" : "#FF6B6B"));
  }
}

TEST_F(ChartPanelThemeTest, BadgesFollowTheStoredThemeByKind) {
  struct Case {
    const char* stored;
    const char* kind;
    const char* text_color;
  };
  const QList<Case> cases = {
      {"light", "warning", "#9a6700"}, {"light", "pending", "#667085"}, {"dark", "error", "#ef5350"},
      {"dark", " LIVE ", "#cfd8e3"},   {"light", "", "#667085"},
  };
  // One panel serves all cases, so each badge call has to replace the style of the previous one.
  ChartPanel& p = panel();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + "/" + c.kind);
    store_theme_mode(c.stored);
    // The panel's own mode is the opposite; the badge still follows the file.
    p.apply_theme(QString::fromLatin1(c.stored) == "light" ? "dark" : "light");
    // The badge is restyled by a direct call after the stored mode is written. An empty kind is
    // accepted and in light gives the same grey as pending, #667085.
    p._apply_status_badge_theme(p._live_feed_status, c.kind, QStringLiteral("liveFeedStatus"));
    EXPECT_TRUE(p._live_feed_status->styleSheet().contains(QStringLiteral("color: ") + c.text_color))
        << p._live_feed_status->styleSheet().toStdString();
  }
}

TEST_F(ChartPanelThemeTest, HeaderIconsComeFromTheUserFolderByTheme) {
  const QString icons = QDir(home_.data_dir()).filePath("icons");
  ASSERT_TRUE(QDir().mkpath(icons));
  // A failed ASSERT inside the lambda leaves only the lambda, not the test. The file is closed
  // when f goes out of scope, so its bytes are on disk before the resolver looks for them.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(QDir(icons).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' "
                         "height='16' fill='#f00'/></svg>";
  write("only_png_gold.svg", QByteArray());  // empty files are skipped
  // These three bytes are no real image. The resolver is expected to accept the file because it is
  // there and not empty, without decoding it.
  write("only_png_gold.png", QByteArray("png"));
  write("reload_gold.svg", svg);
  // Candidates are tried in order: the empty svg is passed over and the png after it is returned.
  EXPECT_EQ(ChartPanel::_resolve_bundled_icon_path({"only_png_gold.svg", "only_png_gold.png"}),
            QDir(icons).filePath("only_png_gold.png"));
  // Blank names must give no path, rather than resolve to the icon folder itself.
  EXPECT_EQ(ChartPanel::_resolve_bundled_icon_path({" ", ""}), std::nullopt);
  EXPECT_EQ(ChartPanel::_resolve_bundled_icon_path({"no_such_icon.svg"}), std::nullopt);
  EXPECT_EQ(ChartPanel::_resolve_bundled_icon_path({"reload_gold.svg"}), QDir(icons).filePath("reload_gold.svg"));

  // The icons are written before the panel is asked for, so they are in place when the theme loads
  // its icons. The check shows that the button has an icon, not which file it came from.
  ChartPanel& p = panel();
  p.apply_theme("dark");
  EXPECT_FALSE(p.load_data_btn->icon().isNull());
}

// Counts pixels near a colour in a rectangle.
int count_near(const QImage& img, const QRect& area, const QColor& color, int tolerance = 40) {
  int n = 0;
  // Clipping keeps pixelColor inside the image. An area wholly outside gives an empty rectangle,
  // so the loops do not run and the count is 0.
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The distance is the sum of the three channel differences; alpha is ignored. White against
      // #f2f2f2 is 3 * 13 = 39, which counts as near at the default 40 but not at the 12 used for
      // the header.
      if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
              std::abs(c.blue() - color.blue()) <=
          tolerance) {
        ++n;
      }
    }
  }
  return n;
}

TEST_F(ChartPanelThemeTest, GrabbedPanelShowsHeaderSelectorsChartAndBottomBarInBothThemes) {
  // Lives until the test ends and then deletes its folder, so it must be declared outside the
  // fallback that uses its path.
  QTemporaryDir temp;
  QString shot_dir = qEnvironmentVariable("ORVANTA_TEST_SHOT_DIR");
  if (shot_dir.isEmpty()) shot_dir = temp.path();
  QDir().mkpath(shot_dir);

  ChartPanel& p = shown_panel_with_body(900, 560);
  p.set_precision(5, 0.00001);
  ASSERT_TRUE(p.set_bars(generated_bars(240)));
  p.reset_view_to_default();
  p.arm_live_feed();

  QMap<QString, QImage> shots;
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    store_theme_mode(mode);  // the badges follow the stored mode
    p.view->set_theme(mode);
    p.apply_theme(mode);
    p.apply_chart_panel_settings(chart_settings(), mode);
    // Lets pending layout and style events run, so that the grab shows the new theme.
    QApplication::processEvents();
    // The areas below are in widget coordinates but index image pixels, so they line up only at a
    // device pixel ratio of 1.
    const QImage img = p.grab().toImage();
    ASSERT_FALSE(img.isNull());
    const QString path = QDir(shot_dir).filePath(QStringLiteral("chart_panel_%1.png").arg(mode));
    ASSERT_TRUE(img.save(path)) << path.toStdString();
    shots[mode] = img;

    // Header: its background right of the last button.
    const QColor header_bg = mode == "light" ? QColor("#f2f2f2") : QColor("#0a0d12");
    // In an image 900 wide this area starts at x = 780 and holds 100 * 16 = 1600 pixels, of which
    // more than 1000 must be background.
    EXPECT_GT(count_near(img, QRect(img.width() - 120, 6, 100, 16), header_bg, 12), 1000);
    // Selectors are drawn on the header.
    const QRect combo = p.symbol_combo->geometry().translated(p._header->mapTo(&p, QPoint(0, 0)));
    // Fewer than half the pixels may match the header, so a selector that paints nothing of its
    // own fails.
    EXPECT_LT(count_near(img, combo, header_bg, 6), combo.width() * combo.height() / 2);
    // Chart: candles of both colours in the plot.
    const QRect plot(60, 40, img.width() - 140, img.height() - 90);
    EXPECT_GT(count_near(img, plot, QColor("#26a69a"), 30), 150);
    EXPECT_GT(count_near(img, plot, QColor("#ef5350"), 30), 150);
    // Bottom bar: its toggles are placed inside the panel.
    const QRect bar = p._bottom_bar->geometry().translated(p._overlay->mapTo(&p, QPoint(0, 0)));
    EXPECT_TRUE(img.rect().contains(bar));
    EXPECT_TRUE(p._bottom_bar->isVisible());
  }
  // Header and bottom bar differ between the themes.
  const QImage& light = shots["light"];
  const QImage& dark = shots["dark"];
  // The same coordinates are read from both images below, so their sizes must agree first.
  ASSERT_EQ(light.size(), dark.size());
  const QPoint header_px(light.width() - 40, 14);
  EXPECT_NE(light.pixelColor(header_px), dark.pixelColor(header_px));
  // The bar's place is read once, after the dark pass, and used for both images.
  const QRect bar = p._bottom_bar->geometry().translated(p._overlay->mapTo(&p, QPoint(0, 0)));
  int differing = 0;
  for (int y = bar.top(); y <= bar.bottom(); ++y) {
    for (int x = bar.left(); x <= bar.right(); ++x) {
      if (light.pixelColor(x, y) != dark.pixelColor(x, y)) ++differing;
    }
  }
  // More than a third of the pixels must change, so a switch that recolours only thin text or
  // outlines is not enough.
  EXPECT_GT(differing, bar.width() * bar.height() / 3);
}

}  // namespace
}  // namespace orvanta::test
