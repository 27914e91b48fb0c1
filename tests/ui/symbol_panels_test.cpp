/*
 * Checks the window's symbol lists against a real chart panel, in both directions. One test pushes
 * the active symbols into the panel's combo box and expects its selection to survive; the other
 * picks a row in the symbol dock and expects the panel to follow and report the change. Both first
 * put the panel on a known symbol and timeframe through first_panel().
 */
#include <tuple>
#include <vector>

#include <QComboBox>
#include <QListWidget>

#include "support/qt_printers.h"
#include "ui/better_combo_box.h"
#include "ui/chart_panel.h"
#include "ui/main_window_fixture.h"
#include "ui/safe_dispatch.h"
#include "ui/window_symbols.h"
#include "ui/window_workspace.h"

namespace orvanta::test {
namespace {

// The symbol lists against the chart panels the window opens itself.
class SymbolPanelsTest : public MainWindowTest {
 protected:
  // The window's first panel, showing symbol and tf.
  ChartPanel* first_panel(const QString& symbol, const QString& tf) {
    const QList<ChartPanel*>& panels = window().workspace()._panels;
    // Returns null when the window opened no panel, so callers assert on the result before using
    // it.
    if (panels.isEmpty() || panels.first() == nullptr) return nullptr;
    panels.first()->set_selection(symbol, tf);
    return panels.first();
  }
  static QStringList entries(const ChartPanel& p) {
    QStringList out;
    for (int i = 0; i < p.symbol_combo->count(); ++i) out << p.symbol_combo->itemText(i);
    return out;
  }
};

TEST_F(SymbolPanelsTest, PanelsGetTheActiveSymbolsAndKeepTheirOwn) {
  // NZDJPY is not in this catalog, so the refresh has to append the panel's own symbol after the
  // two active ones or the selection would be lost.
  store_->replace_symbol_catalog(Json::array({Json{{"name", "EURUSD"}, {"broker_name", "B"}}, Json{{"name", "GBPUSD"}}}));
  WindowSymbols& s = window().symbols();
  ChartPanel* panel = first_panel(QStringLiteral("NZDJPY"), QStringLiteral("H4"));
  ASSERT_NE(panel, nullptr);
  ChartPanel& first = *panel;
  s._apply_active_symbols_to_ui();

  EXPECT_EQ(entries(first), (QStringList{"EURUSD", "GBPUSD", "NZDJPY"}));
  EXPECT_EQ(first.symbol(), QStringLiteral("NZDJPY"));
  EXPECT_EQ(first.timeframe(), QStringLiteral("H4"));
  EXPECT_EQ(s._primary_chart_symbol(), QStringLiteral("NZDJPY"));
}

TEST_F(SymbolPanelsTest, ADockSelectionSwitchesTheFirstPanelAndReportsItsChange) {
  std::vector<std::tuple<int, QString, QString>> changes;
  MainWindow& w = window();
  // Added before the panel's selection is set, so the count of 1 at the end also shows that
  // neither that step nor the dock refresh reported a change.
  w.dispatch().add(QStringLiteral("_on_panel_changed"), [&changes](const QVariantList& a) {
    changes.emplace_back(a.value(0).toInt(), a.value(1).toString(), a.value(2).toString());
  });
  WindowSymbols& s = w.symbols();
  ChartPanel* panel = first_panel(QStringLiteral("EURUSD"), QStringLiteral("H1"));
  ASSERT_NE(panel, nullptr);
  ChartPanel& first = *panel;
  s._refresh_symbol_dock();
  QListWidget* list = s._symbol_dock_fav_widget;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(WindowSymbols::_symbol_item_symbol(list->currentItem()), QStringLiteral("EURUSD"));

  for (int i = 0; i < list->count(); ++i) {
    // Rows are matched by the symbol they carry, not by their position. Without a BTCUSD row
    // nothing is selected and the checks below fail.
    if (WindowSymbols::_symbol_item_symbol(list->item(i)) == QLatin1String("BTCUSD")) list->setCurrentItem(list->item(i));
  }
  EXPECT_EQ(first.symbol(), QStringLiteral("BTCUSD"));
  EXPECT_EQ(first.timeframe(), QStringLiteral("H1"));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_tuple(0, QStringLiteral("BTCUSD"), QStringLiteral("H1")));
}

}  // namespace
}  // namespace orvanta::test
