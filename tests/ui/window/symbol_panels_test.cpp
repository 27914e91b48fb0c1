#include <tuple>
#include <vector>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_workspace.h"
#include "widgets/better_combo_box.h"
#include "widgets/safe_dispatch.h"

namespace orvanta::test {
namespace {

// The symbol lists against the chart panels the window opens itself.
class SymbolPanelsTest : public MainWindowTest {
 protected:
  // The window's first panel, showing symbol and tf.
  ChartPanel* first_panel(const QString& symbol, const QString& tf) {
    const QList<ChartPanel*>& panels = window().workspace()._panels;
    // Returns null when the window has no panel, so the caller can stop with its own assertion
    // instead of using a bad pointer.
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
  store_->replace_symbol_catalog(Json::array({Json{{"name", "EURUSD"}, {"broker_name", "B"}}, Json{{"name", "GBPUSD"}}}));
  WindowSymbols& s = window().symbols();
  // NZDJPY is not in the catalog, so the panel keeps it only if refreshing the lists adds it after
  // the active symbols.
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
  // Takes the place of a receiver for panel changes and records index, symbol and timeframe. It is
  // added before the panel is first set, so a report caused by that setup would be counted too.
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
  // Refreshing the dock makes the first panel's symbol the current row, so the move to BTCUSD
  // below is a real change of row.
  EXPECT_EQ(WindowSymbols::_symbol_item_symbol(list->currentItem()), QStringLiteral("EURUSD"));

  for (int i = 0; i < list->count(); ++i) {
    // Making the row current is the whole action under test; nothing else tells the panel to
    // switch.
    if (WindowSymbols::_symbol_item_symbol(list->item(i)) == QLatin1String("BTCUSD")) list->setCurrentItem(list->item(i));
  }
  EXPECT_EQ(first.symbol(), QStringLiteral("BTCUSD"));
  EXPECT_EQ(first.timeframe(), QStringLiteral("H1"));
  // Exactly one report, so neither setting up the panel nor refreshing the dock counts as a
  // change. The timeframe H1 is carried over unchanged.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_tuple(0, QStringLiteral("BTCUSD"), QStringLiteral("H1")));
}

TEST_F(SymbolPanelsTest, TheSelectedRemoteAccountComesFromTheSelectionKey) {
  WindowSymbols& s = window().symbols();
  struct Case {
    const char* key;
    std::int64_t account;
  };
  // A number counts either alone or after "orvanta:remote:". The 7 in "orvanta:demo:7" is not a
  // remote account, and 0 or text such as "x" gives 0, meaning none.
  const Case cases[] = {
      {"orvanta:remote:7", 7}, {"12", 12},         {"orvanta:remote:0", 0},  {"orvanta:remote:x", 0},
      {"orvanta:demo:7", 0},   {"orvanta:data-only", 0}, {"tarsel:not-implemented", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    window().trade_accounts()._set_selected_trade_account_state(QString::fromLatin1(c.key));
    EXPECT_EQ(s.hooks.selected_remote_mapping_account_id(), c.account);
    // The proxy is needed exactly when the account number is above 0, so the two hooks must agree
    // for every key.
    EXPECT_EQ(s.hooks.selected_account_requires_proxy(), c.account > 0);
  }

  // With a remote account selected the dock rows carry its stored mappings.
  store_->set_remote_account_symbol_mapping(7, QStringLiteral("EURUSD"), QStringLiteral("EURUSD.R"));
  // The loop ended on an empty key, so the remote account has to be selected again before the dock
  // is refreshed.
  window().trade_accounts()._set_selected_trade_account_state(QStringLiteral("orvanta:remote:7"));
  shown_window();
  ASSERT_NE(s._symbol_list_dialog, nullptr);
  s._symbol_list_dialog->show();
  s._refresh_symbol_dock();
  SymbolDockRowList* list = s._symbol_dock_fav_widget;
  ASSERT_NE(list, nullptr);
  int mapped = 0;
  for (int i = 0; i < list->count(); ++i) {
    // A row has its widget once it is scrolled into view.
    list->scrollToItem(list->item(i));
    // Must follow the scroll, since it creates the widget for the row now in view; row_widget() is
    // read straight after.
    list->sync_rows();
    QWidget* row = list->row_widget(list->item(i));
    ASSERT_NE(row, nullptr);
    auto* b = row->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton"));
    // With a remote account selected each row has a button, whether mapped or not; the "mapped"
    // property tells the two apart.
    ASSERT_NE(b, nullptr);
    if (b->property("mapped").toBool()) {
      ++mapped;
      EXPECT_EQ(b->text(), QStringLiteral("EURUSD.R"));
    }
  }
  // One mapping was stored, so one row may carry it. A count of 0 would mean the text check above
  // never ran.
  EXPECT_EQ(mapped, 1);
}

}  // namespace
}  // namespace orvanta::test
