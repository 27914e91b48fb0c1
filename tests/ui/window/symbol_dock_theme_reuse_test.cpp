/*
 * Switches the window between its light and dark themes and checks what the symbol dock shows
 * afterwards. One test reduces the dock to a plain value after seven switches and compares it with
 * the value from a new window switched once; the other writes the catalog between switches and
 * reads the rows back. The store and the remote account number belong to the fixture and outlive
 * destroy_window, so a second window is built from the same data. The dock must be shown and
 * filled before a switch means anything to either test.
 */
#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "storage/candle_store.h"
#include "support/qt_printers.h"
#include "symbols_fixture.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_theme.h"

namespace orvanta::test {
namespace {

// What the dock shows: its rows' data and sizes, the row widgets' texts and
// button widths, and the pixels of the list.
struct DockPicture {
  // labels gets three entries for each list item, so two items give six strings. brokers gets one
  // entry for each shown row that has a mapping button, and stays empty when no row has one.
  QStringList symbols, labels, tooltips, brokers;
  std::vector<QSize> hints;
  QStringList row_texts;
  // Holds one entry per shown row, with -1 for a row that has no mapping button, so positions
  // still match row_texts.
  std::vector<int> button_widths;
  QImage pixels;
};

class SymbolDockThemeSwitchTest : public SymbolsTest {
 protected:
  // Sets the window's own theme field as well as applying the theme, so code that reads the field
  // later sees the mode that was applied.
  void switch_to(const char* mode) {
    window()._theme = QString::fromLatin1(mode);
    window().theme().apply_theme(window()._theme);
  }

  // Item data is read for the whole list, but widget data only for the rows that shown_rows()
  // returns, so the two groups of fields can differ in length.
  DockPicture picture() {
    DockPicture p;
    SymbolDockRowList* list = symbols()._symbol_dock_fav_widget;
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      p.symbols << item->data(Qt::UserRole).toString();
      // The filter text, the label and the broker symbol, as the dock keeps them.
      for (int role = ROLE_SYMBOL_DOCK_FILTER_TEXT; role <= ROLE_SYMBOL_DOCK_FILTER_TEXT + 2; ++role) {
        p.labels << item->data(role).toString();
      }
      p.tooltips << item->toolTip();
      p.hints.push_back(item->sizeHint());
    }
    // Brings the row widgets up to date with the list before shown_rows() is read; the texts and
    // widths below come from those widgets.
    list->sync_rows();
    for (SymbolDockRowWidget* row : list->shown_rows()) {
      auto* label = row->findChild<QLabel*>(QStringLiteral("symbolDockRowLabel"));
      p.row_texts << (label != nullptr ? label->text() : QString());
      auto* button = row->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton"));
      p.button_widths.push_back(button != nullptr ? button->width() : -1);
      if (button != nullptr) p.brokers << button->text();
    }
    // Lets pending layout and paint events run before the grab, so the pixels show the settled
    // list.
    QApplication::processEvents();
    p.pixels = list->grab().toImage();
    return p;
  }

  // Reports each differing field on its own, so a failure tells whether data, sizes or only the
  // drawing changed.
  static void expect_same(const DockPicture& a, const DockPicture& b) {
    EXPECT_EQ(a.symbols, b.symbols);
    EXPECT_EQ(a.labels, b.labels);
    EXPECT_EQ(a.tooltips, b.tooltips);
    // Must stop here on a mismatch, because the loop indexes b.hints with positions from a.hints.
    // The assertion leaves only this helper; the calling test goes on to its cleanup.
    ASSERT_EQ(a.hints.size(), b.hints.size());
    for (size_t i = 0; i < a.hints.size(); ++i) {
      // value() gives an empty string for a position out of range, so the message still works when
      // there are fewer symbols than hints.
      EXPECT_EQ(a.hints[i], b.hints[i]) << a.symbols.value(static_cast<int>(i)).toStdString();
    }
    EXPECT_EQ(a.row_texts, b.row_texts);
    EXPECT_EQ(a.brokers, b.brokers);
    EXPECT_EQ(a.button_widths, b.button_widths);
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    EXPECT_TRUE(a.pixels == b.pixels) << "the list draws differently";
  }

  // Labels of one width and of many, texts a widget sizes by more than
  // their extent, and mapped buttons of one width and of another.
  void fill_mixed() {
    // Qt widgets can read a single & as a shortcut mark and draw && as one ampersand, so the drawn
    // text is shorter than the string. WWWW and IIII have equal length but differ in width in a
    // proportional font.
    fill_catalog(Json::array({row("SYM1"), row("SYM2"), row("SYM7", "", "A&B"), row("SYM8", "", "A&&B"),
                              row("WWWW"), row("IIII"), row("SYM10", "", "Tab\there", "Pro"),
                              row("SYM11", "", "Broker", "Std")}));
    // Mappings are stored per account, so these three matter only while account 7 is the selected
    // one.
    store_->set_remote_account_symbol_mapping(7, QStringLiteral("SYM1"), QStringLiteral("s1.x"));
    store_->set_remote_account_symbol_mapping(7, QStringLiteral("SYM2"), QStringLiteral("s2.x"));
    store_->set_remote_account_symbol_mapping(7, QStringLiteral("WWWW"), QStringLiteral("&w"));
    remote_account_ = 7;
  }
};

// Sizes kept from earlier switches must be what this theme measures: the
// dock after many switches equals the dock of a window switched once.
TEST_F(SymbolDockThemeSwitchTest, AfterManySwitchesTheDockEqualsOneSwitchedOnce) {
  struct Case {
    const char* name;
    bool remote;
  };
  const Case cases[] = {{"without mapping buttons", false}, {"with mapping buttons", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill_mixed();
    // fill_mixed() selects account 7, so the case without buttons has to clear the account after
    // it. The stored mappings stay but must not show.
    if (!c.remote) remote_account_ = 0;
    show_dock();
    symbols()._refresh_symbol_dock();
    // Light is applied four times and dark three, ending on light to match the single switch of
    // the second window.
    for (const char* mode : {"light", "dark", "light", "dark", "light", "dark", "light"}) switch_to(mode);
    const DockPicture switched = picture();
    // Two empty docks would compare equal, so the first one must hold symbols for the comparison
    // to mean anything.
    ASSERT_FALSE(switched.symbols.isEmpty());
    // Confirms that the case has the setup its name promises: mapping buttons exist exactly when a
    // remote account is selected.
    EXPECT_EQ(switched.brokers.isEmpty(), !c.remote);

    destroy_window();
    show_dock();
    switch_to("light");
    expect_same(switched, picture());
    destroy_window();
  }
}

// The catalog read is kept between switches only while the store is
// unchanged; a change through this store or another connection shows.
TEST_F(SymbolDockThemeSwitchTest, ACatalogWrittenSinceTheLastReadShowsAfterASwitch) {
  fill_mixed();
  show_dock();
  symbols()._refresh_symbol_dock();
  // Makes the dock read the catalog once before the first write, so that a kept read which is out
  // of date would show in the first step.
  switch_to("light");
  // A second connection to the same database file. Its writes do not pass through store_, so
  // store_ has to notice them from the database itself.
  CandleStore other(store_->db_path);
  struct Step {
    const char* name;
    std::function<void()> write;
    QStringList symbols;
    QString first_label;
  };
  const Step steps[] = {
      {"another connection",
       [&] { other.replace_symbol_catalog(Json::array({Json{{"name", "BTCUSD"}, {"broker_name", "Other"}}})); },
       {QStringLiteral("BTCUSD")}, QStringLiteral("BTCUSD | Other")},
      {"this store",
       [&] {
         store_->replace_symbol_catalog(
             Json::array({Json{{"name", "ETHUSD"}, {"broker_name", "Here"}}, Json{{"name", "XAUUSD"}}}));
       },
       {QStringLiteral("ETHUSD"), QStringLiteral("XAUUSD")}, QStringLiteral("ETHUSD | Here")},
      {"the plain symbols",
       [&] {
         // The catalog is emptied first, so the dock has only the plain symbol list to take its
         // rows from.
         store_->replace_symbol_catalog(Json::array());
         store_->replace_symbols({{QStringLiteral("GBPUSD"), Json(1)}});
       },
       {QStringLiteral("GBPUSD")}, QStringLiteral("GBPUSD")},
  };
  // The window is light at this point, so the steps run dark, light, dark, and each one really
  // changes the theme.
  const char* mode = "dark";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.write();
    switch_to(mode);
    mode = mode[0] == 'd' ? "light" : "dark";
    EXPECT_EQ(dock_symbols(), step.symbols);
    QWidget* first = dock_row(step.symbols.first());
    ASSERT_NE(first, nullptr);
    auto* label = first->findChild<QLabel*>(QStringLiteral("symbolDockRowLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), step.first_label);
  }
}

}  // namespace
}  // namespace orvanta::test
