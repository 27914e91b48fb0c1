// A panel's symbol list stays closed through theme switches and is brought
// up to date when it opens: it must then look like the list of a panel made
// after the switches, and the panel itself must look as it did before.

#include <memory>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "support/combo_list_snapshot.h"
#include "theming/theme_apply.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

QStringList many_symbols() {
  QStringList out;
  for (int i = 0; i < 300; ++i) out << QStringLiteral("SYM%1").arg(i);
  out << QStringLiteral("EURUSD") << QStringLiteral("XAUUSD");
  return out;
}

void open_and_close(BetterComboBox* combo) {
  combo->showPopup();
  QApplication::processEvents();
  combo->hidePopup();
  QApplication::processEvents();
}

class SymbolListAfterThemeTest : public ChartPanelTest {
 protected:
  void SetUp() override {
    sheet_ = qApp->styleSheet();
    palette_ = QApplication::palette();
    theme_ = qApp->property("theme");
  }
  void TearDown() override {
    qApp->setStyleSheet(sheet_);
    QApplication::setPalette(palette_);
    qApp->setProperty("theme", theme_);
  }

  // The application look, then the panel's own, as the window switches.
  static void switch_to(ChartPanel& p, const QString& mode) {
    apply_theme(qApp, mode);
    p.apply_theme(mode);
    QApplication::processEvents();
  }

  static void show(ChartPanel& p) {
    p.resize(900, 400);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  }

  QString sheet_;
  QPalette palette_;
  QVariant theme_;
};

TEST_F(SymbolListAfterThemeTest, OpenedAfterSwitchesLikeThePanelMadeAfterThem) {
  struct Case {
    const char* name;
    QStringList modes;
  };
  const Case cases[] = {
      {"to light", {"light"}},
      {"light and back to dark", {"light", "dark"}},
      {"dark, light, dark, light", {"dark", "light", "dark", "light"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    switch_to(panel(many_symbols()), QStringLiteral("dark"));
    ChartPanel& lived = panel();
    show(lived);
    open_and_close(lived.symbol_combo);
    for (const QString& mode : c.modes) switch_to(lived, mode);
    const QImage lived_panel = lived.grab().toImage();

    ChartPanel fresh(many_symbols(), nullptr, nullptr, true);
    fresh.apply_theme(c.modes.last());
    show(fresh);
    QApplication::processEvents();
    open_and_close(fresh.symbol_combo);

    // The closed list costs the panel nothing it shows.
    EXPECT_TRUE(lived_panel == fresh.grab().toImage());
    EXPECT_EQ(lived.symbol_combo->size(), fresh.symbol_combo->size());

    const OpenList a = open_list(lived.symbol_combo);
    const OpenList b = open_list(fresh.symbol_combo);
    EXPECT_EQ(a.popup, b.popup);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_TRUE(a.image == b.image);
  }
}

}  // namespace
}  // namespace orvanta::test
