#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>

#include "core/app_config.h"
#include "core/secret_sealer.h"
#include "servers/server_manager.h"
#include "servers/symbol_catalog_sync.h"
#include "sim/sim_server_thread.h"
#include "sim_window_fixture.h"
#include "support/qt_printers.h"
#include "symbols_fixture.h"
#include "ui/symbols/symbol_catalog_labels.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_symbols.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

// Sets just the four texts that make up a label; the remaining fields keep their defaults, and a
// test that needs them fills them in afterwards.
SymbolCatalogRow catalog_row(const char* name, const char* display = "", const char* broker = "",
                             const char* account = "") {
  SymbolCatalogRow r;
  r.name = QString::fromLatin1(name);
  r.display_name = QString::fromLatin1(display);
  r.broker_name = QString::fromLatin1(broker);
  r.account_type = QString::fromLatin1(account);
  return r;
}

// A label joins display name, broker and account with " | " and leaves out empty parts; a symbol
// with no row comes back as its own label and tooltip.
TEST(SymbolLabelsTest, LabelsAndTooltipsComeFromTheCatalog) {
  SymbolCatalogRow gold = catalog_row("XAUUSD", "GOLD", "BrokerA", "Pro");
  SymbolCatalogRow full = catalog_row("EURUSD", "", "BrokerB", "Std");
  full.broker_server_name = QStringLiteral("B-Live");
  full.provider_symbol = QStringLiteral("EURUSD.b");
  full.canonical_symbol = QStringLiteral("EURUSD");
  full.provider_code = QStringLiteral("pc1");
  const SymbolCatalogLabels labels({gold, full}, {});
  struct Case {
    const char* symbol;
    const char* label;
    const char* tooltip;
  };
  // Lookup trims and ignores case, so " xauusd" finds the XAUUSD row. That row also answers to its
  // display name GOLD, and the tooltip's first line is then the name that was asked for. EURUSD
  // has a canonical symbol equal to itself, so its tooltip has no Canonical line, while the
  // differing provider symbol EURUSD.b is listed.
  const Case cases[] = {
      {"XAUUSD", "GOLD | BrokerA | Pro", "XAUUSD\nBroker: BrokerA\nAccount: Pro"},
      {" xauusd", "GOLD | BrokerA | Pro", "XAUUSD\nBroker: BrokerA\nAccount: Pro"},
      {"GOLD", "GOLD | BrokerA | Pro", "GOLD\nBroker: BrokerA\nAccount: Pro"},
      {"EURUSD", "EURUSD | BrokerB | Std",
       "EURUSD\nBroker: BrokerB\nServer: B-Live\nAccount: Std\nProvider Symbol: EURUSD.b\nProvider Code: pc1"},
      {"NZDJPY", "NZDJPY", "NZDJPY"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(labels.display_label(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.label));
    EXPECT_EQ(labels.tooltip_text(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.tooltip));
  }
}

TEST(SymbolLabelsTest, FirstRowClaimsAKeyAndPlainSymbolsStandInForAnEmptyCatalog) {
  // GOLD names the second row's display symbol and the first row's name.
  const SymbolCatalogLabels labels({catalog_row("GOLD", "", "First"), catalog_row("XAUUSD", "GOLD", "Second"),
                                    catalog_row("gold", "", "Third")},
                                   {QStringLiteral("IGNORED")});
  EXPECT_EQ(labels.display_label(QStringLiteral("GOLD")), QStringLiteral("GOLD | First"));
  // The third row's "gold" folds to the key GOLD, which the first row already holds, so it adds no
  // entry. IGNORED is absent because the plain symbols count only when the catalog has no rows.
  EXPECT_EQ(labels.catalog_symbols(), (QStringList{"GOLD", "XAUUSD"}));

  // Plain symbols are upper-cased, blanks dropped and repeats removed in order of first
  // appearance: "eurusd", " ", "EURUSD", "btcusd" gives EURUSD, BTCUSD.
  const SymbolCatalogLabels plain({}, {QStringLiteral("eurusd"), QStringLiteral(" "), QStringLiteral("EURUSD"),
                                       QStringLiteral("btcusd")});
  EXPECT_EQ(plain.catalog_symbols(), (QStringList{"EURUSD", "BTCUSD"}));
  EXPECT_TRUE(SymbolCatalogLabels({}, {}).catalog_symbols().isEmpty());
}

TEST(SymbolLabelsTest, TooltipsShowCatalogTextAsWritten) {
  // What a tooltip shows: markup when the toolkit takes the text for it.
  auto shown = [](const QString& tip) {
    // Qt tooltips make the same guess: text that looks like markup is rendered as rich text,
    // anything else is shown literally.
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    // Separators are turned into plain newlines so that the rendered text can be compared with the
    // input character by character.
    return doc.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  };
  const char* cases[] = {
      "XAUUSD\nBroker: BrokerA\nAccount: Pro",
      "<B>GOLD</B>\nBroker: x",
      "GOLD\nBroker: <i>Evil</i> & Co",
      "<qt>EURUSD</qt>",
      "A < B && C > D",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    const QString text = QString::fromLatin1(c);
    // Whichever form shown_tooltip() picks, the user must read the original text: "<B>GOLD</B>"
    // appears with its tags visible, not as a bold GOLD.
    EXPECT_EQ(shown(SymbolCatalogLabels::shown_tooltip(text)), text);
  }
  // Compares the returned string itself, since the loop above would also pass if harmless text
  // were converted to markup needlessly.
  EXPECT_EQ(SymbolCatalogLabels::shown_tooltip(QStringLiteral("EURUSD\nBroker: B")), QStringLiteral("EURUSD\nBroker: B"));
}

// Adds lookups by symbol to the shared fixture. They go through the row widget's children by
// object name, so renaming those objects in the dock makes them return null.
class SymbolDockTest : public SymbolsTest {
 protected:
  // Only XAUUSD carries a broker and account, which gives the tests one row with a composed label
  // and two with the bare symbol.
  void fill_three() {
    fill_catalog(Json::array({row("XAUUSD", "", "BrokerA", "Pro"), row("EURUSD"), row("GBPUSD")}));
  }
  // Null when the symbol has no row widget or the row has no such label, so assert on the result
  // before using it.
  QLabel* row_label(const QString& symbol) {
    QWidget* r = dock_row(symbol);
    return r ? r->findChild<QLabel*>(QStringLiteral("symbolDockRowLabel")) : nullptr;
  }
  // Null is also the expected answer for a row that is shown without a mapping button, as when no
  // remote account is active.
  QPushButton* map_button(const QString& symbol) {
    QWidget* r = dock_row(symbol);
    return r ? r->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton")) : nullptr;
  }
  QString current_dock_symbol() {
    return WindowSymbols::_symbol_item_symbol(symbols()._symbol_dock_fav_widget->currentItem());
  }
};

TEST_F(SymbolDockTest, ListsTheCatalogWithLabelsTooltipsAndHint) {
  WindowSymbols& s = symbols();
  ASSERT_NE(s._symbol_dock_fav_widget, nullptr);
  // Nothing in the catalog or the symbols table: the default symbols.
  EXPECT_EQ(dock_symbols(), config::default_symbols());
  EXPECT_EQ(s._symbol_dock_hint->text(), QStringLiteral("10 Orvanta symbols available. Favorites are empty."));

  fill_three();
  s._refresh_symbol_dock();
  EXPECT_EQ(dock_symbols(), (QStringList{"XAUUSD", "EURUSD", "GBPUSD"}));
  ASSERT_NE(row_label(QStringLiteral("XAUUSD")), nullptr);
  EXPECT_EQ(row_label(QStringLiteral("XAUUSD"))->text(), QStringLiteral("XAUUSD | BrokerA | Pro"));
  EXPECT_EQ(row_label(QStringLiteral("EURUSD"))->text(), QStringLiteral("EURUSD"));
  EXPECT_EQ(dock_item(QStringLiteral("XAUUSD"))->toolTip(), QStringLiteral("XAUUSD\nBroker: BrokerA\nAccount: Pro"));
  // The row widget draws the label. Text on the item as well would be painted by the list
  // underneath that widget.
  EXPECT_TRUE(dock_item(QStringLiteral("XAUUSD"))->text().isEmpty());
  EXPECT_EQ(s._symbol_dock_hint->text(), QStringLiteral("3 Orvanta symbols available. Favorites are empty."));

  // Favorites replace the full list, keep the order they were given in rather than catalog order,
  // and are upper-cased. No refresh call follows, so the setter itself has to rebuild the dock and
  // its hint.
  s._set_chart_symbol_favorites({QStringLiteral("gbpusd"), QStringLiteral("XAUUSD")});
  EXPECT_EQ(dock_symbols(), (QStringList{"GBPUSD", "XAUUSD"}));
  EXPECT_EQ(s._symbol_dock_hint->text(), QStringLiteral("2 favorite Orvanta symbols."));
}

TEST_F(SymbolDockTest, ADisplayNameFromTheServerBecomesTheListedSymbol) {
  WindowSymbols& s = symbols();
  fill_catalog(Json::array({row("xauusd", "gold", "BrokerA")}));
  s._refresh_symbol_dock();
  EXPECT_EQ(dock_symbols(), QStringList{"GOLD"});
  EXPECT_EQ(row_label(QStringLiteral("GOLD"))->text(), QStringLiteral("GOLD | BrokerA"));
  // Once GOLD is the listed symbol, the server's XAUUSD differs from it, so the Provider Symbol
  // and Canonical lines both appear.
  EXPECT_EQ(dock_item(QStringLiteral("GOLD"))->toolTip(),
            QStringLiteral("GOLD\nBroker: BrokerA\nProvider Symbol: XAUUSD\nCanonical: XAUUSD"));
  // The server's symbol still finds its row.
  EXPECT_EQ(s._symbol_display_label(QStringLiteral("XAUUSD")), QStringLiteral("GOLD | BrokerA"));
}

TEST_F(SymbolDockTest, SearchShowsRowsWhoseLabelOrSymbolMatches) {
  WindowSymbols& s = symbols();
  fill_catalog(Json::array({row("XAUUSD", "", "BrokerA"), row("EURUSD"), row("USDJPY"), row("BTCEUR")}));
  s._refresh_symbol_dock();
  struct Case {
    const char* query;
    QStringList visible;
  };
  // The query is trimmed and matched without regard to case anywhere in the text: "eur" finds
  // BTCEUR as well as EURUSD. "| broker" matches across the separator in "XAUUSD | BrokerA", so
  // the search runs over the composed label, not over its separate parts. An empty query shows
  // every row.
  const Case cases[] = {
      {"usd", {"XAUUSD", "EURUSD", "USDJPY"}},
      {"  USD ", {"XAUUSD", "EURUSD", "USDJPY"}},
      {"xau", {"XAUUSD"}},
      {"brokera", {"XAUUSD"}},
      {"| broker", {"XAUUSD"}},
      {"eur", {"EURUSD", "BTCEUR"}},
      {"zzz", {}},
      {"", {"XAUUSD", "EURUSD", "USDJPY", "BTCEUR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    s._symbol_dock_search->setText(QString::fromLatin1(c.query));
    EXPECT_EQ(visible_dock_symbols(), c.visible);
  }
  // A rebuild keeps the query in force.
  s._symbol_dock_search->setText(QStringLiteral("brokera"));
  // The filter has to be applied again to the new rows, otherwise a rebuild would show all four
  // while the search box still says "brokera".
  s._refresh_symbol_dock();
  EXPECT_EQ(visible_dock_symbols(), QStringList{"XAUUSD"});
}

TEST_F(SymbolDockTest, SelectingARowSwitchesTheFirstChartOnlyForAnotherSymbol) {
  WindowSymbols& s = symbols();
  fill_three();
  // The panels are in place before the rebuild, because the rebuild selects the row of the first
  // chart's symbol, here EURUSD, and must do so without reporting a chart change.
  panels_ = {StandInPanel{QStringLiteral("EURUSD"), QStringLiteral("H1")},
             StandInPanel{QStringLiteral("GBPUSD"), QStringLiteral("M5")}};
  s._refresh_symbol_dock();
  EXPECT_EQ(current_dock_symbol(), QStringLiteral("EURUSD"));
  EXPECT_TRUE(panel_changes_.empty());

  // The row of the symbol the first chart shows: nothing happens.
  click_dock_row(QStringLiteral("EURUSD"));
  EXPECT_TRUE(panel_changes_.empty());
  EXPECT_EQ(panels_[0].set_selection_calls, 0);

  click_dock_row(QStringLiteral("XAUUSD"));
  ASSERT_EQ(panel_changes_.size(), 1u);
  // Only the symbol changes: chart 0 keeps its H1 timeframe, and the second chart is left alone.
  EXPECT_EQ(panel_changes_[0], std::make_tuple(0, QStringLiteral("XAUUSD"), QStringLiteral("H1")));
  EXPECT_EQ(panels_[0].symbol, QStringLiteral("XAUUSD"));
  EXPECT_EQ(panels_[0].timeframe, QStringLiteral("H1"));
  EXPECT_EQ(panels_[1].symbol, QStringLiteral("GBPUSD"));
  EXPECT_TRUE(dock_item(QStringLiteral("XAUUSD"))->isSelected());
  // The row widget carries its own selected flag beside the list's selection, and the two must
  // move together, because the row is styled separately from the item.
  EXPECT_TRUE(dock_row(QStringLiteral("XAUUSD"))->property("symbolDockSelected").toBool());
  EXPECT_FALSE(dock_row(QStringLiteral("EURUSD"))->property("symbolDockSelected").toBool());

  // The first chart changes from its own selector: the dock follows quietly.
  panels_[0].symbol = QStringLiteral("GBPUSD");
  s._sync_symbol_dock_selection(QStringLiteral("gbpusd"));
  EXPECT_EQ(current_dock_symbol(), QStringLiteral("GBPUSD"));
  // Another chart's change moves the dock's selection but not the first chart.
  s._sync_symbol_dock_selection(QStringLiteral("XAUUSD"));
  EXPECT_EQ(current_dock_symbol(), QStringLiteral("XAUUSD"));
  EXPECT_EQ(panels_[0].symbol, QStringLiteral("GBPUSD"));
  // A symbol without a row clears both the current item and the selection, so that no row stays
  // marked for a chart showing something else.
  s._sync_symbol_dock_selection(QStringLiteral("NZDJPY"));
  EXPECT_EQ(s._symbol_dock_fav_widget->currentItem(), nullptr);
  EXPECT_TRUE(s._symbol_dock_fav_widget->selectedItems().isEmpty());
  // Still the single change from the click on XAUUSD: none of the three syncs was taken for a
  // user's choice.
  EXPECT_EQ(panel_changes_.size(), 1u);
  // The guard flag must be down again even after the sync that found no row.
  EXPECT_FALSE(s._symbol_dock_syncing);
}

TEST_F(SymbolDockTest, WithoutAChartASelectionOnlySetsTheSingleSymbolText) {
  WindowSymbols& s = symbols();
  fill_three();
  s._refresh_symbol_dock();
  BetterComboBox* combo = window().menus().single_symbol_combo;
  ASSERT_NE(combo, nullptr);
  // Watches the index rather than the text. Code listening for an index change would take it for a
  // choice made in the combo box, so the dock has to set the text without triggering it.
  QSignalSpy index_changes(combo, &QComboBox::currentIndexChanged);
  s._symbol_dock_fav_widget->setCurrentItem(dock_item(QStringLiteral("GBPUSD")));
  EXPECT_EQ(combo->currentText(), QStringLiteral("GBPUSD"));
  EXPECT_EQ(index_changes.count(), 0);
  EXPECT_TRUE(panel_changes_.empty());
}

TEST_F(SymbolDockTest, MappingButtonsOnlyForARemoteAccountAndColouredWhereMapped) {
  WindowSymbols& s = symbols();
  fill_three();
  s._refresh_symbol_dock();
  // With no remote account there is no broker symbol to map to, so the rows come without buttons.
  for (const QString& sym : dock_symbols()) EXPECT_EQ(map_button(sym), nullptr) << sym.toStdString();

  store_->set_remote_account_symbol_mapping(7, QStringLiteral("XAUUSD"), QStringLiteral("gold.x"));
  // This mapping belongs to account 8. EURUSD must still show as unmapped below, which proves that
  // mappings are looked up for the active account only.
  store_->set_remote_account_symbol_mapping(8, QStringLiteral("EURUSD"), QStringLiteral("EURUSD.OTHER"));
  remote_account_ = 7;
  s._refresh_symbol_dock();
  struct Case {
    const char* symbol;
    const char* text;
    bool mapped;
    const char* colour;
  };
  // A mapped button shows the broker symbol in upper case, "gold.x" as GOLD.X; an unmapped one
  // falls back to the symbol itself, and its colour tells the two apart.
  const Case cases[] = {
      {"XAUUSD", "GOLD.X", true, "#4ADE80"},
      {"EURUSD", "EURUSD", false, "#FFD54A"},
      {"GBPUSD", "GBPUSD", false, "#FFD54A"},
  };
  int width = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    QPushButton* b = map_button(QString::fromLatin1(c.symbol));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(b->property("mapped").toBool(), c.mapped);
    EXPECT_EQ(b->property("systemSymbol").toString(), QString::fromLatin1(c.symbol));
    EXPECT_EQ(b->property("brokerSymbol").toString(), QString::fromLatin1(c.text));
    EXPECT_TRUE(b->styleSheet().contains(QStringLiteral("color: %1;").arg(QString::fromLatin1(c.colour))))
        << b->styleSheet().toStdString();
    EXPECT_EQ(b->minimumHeight(), 18);
    EXPECT_EQ(b->maximumHeight(), 18);
    EXPECT_EQ(b->toolTip(), QStringLiteral("Broker symbol for %1: %2\nClick to edit. Leave the value empty to use the "
                                           "Orvanta symbol name.")
                                .arg(QString::fromLatin1(c.symbol), QString::fromLatin1(c.text)));
    // The first button sets the reference width. The buttons have texts of different lengths, so
    // equal minimum and maximum widths on all three show that the widths were evened out.
    if (width < 0) width = b->width();
    EXPECT_EQ(b->minimumWidth(), width);
    EXPECT_EQ(b->maximumWidth(), width);
  }
  // The exact width depends on font and style, so only the limits are checked here; the exact
  // arithmetic is tested with SizedButton.
  EXPECT_GE(width, 46);
  EXPECT_LE(width, 132);

  // A theme change recolours the buttons from their own properties.
  window()._theme = QStringLiteral("light");
  // Only the styles are refreshed, with no rebuild, so the colours have to follow from the state
  // kept on each button: green for mapped, grey for unmapped in the light theme.
  s._refresh_symbol_dock_row_styles();
  EXPECT_TRUE(map_button(QStringLiteral("XAUUSD"))->styleSheet().contains(QStringLiteral("color: #16A34A;")));
  EXPECT_TRUE(map_button(QStringLiteral("EURUSD"))->styleSheet().contains(QStringLiteral("color: #6B7280;")));
}

TEST_F(SymbolDockTest, ThemeColoursTheListHintAndRows) {
  WindowSymbols& s = symbols();
  fill_three();
  // Makes EURUSD the selected row, leaving GBPUSD as the plain row to compare it with.
  panels_ = {StandInPanel{QStringLiteral("EURUSD"), QStringLiteral("M1")}};
  struct Case {
    const char* theme;
    const char* list_border;
    const char* text;
    const char* hint;
    const char* row_text;
    const char* selected_bg;
    const char* selected_border;
  };
  // Any theme name other than "light" is expected to give the dark colours, as the third case
  // shows with a name that means nothing.
  const Case cases[] = {
      {"light", "rgba(0,0,0,42)", "#111111", "#5F6368", "#111111", "rgba(37,99,235,24)", "#2563EB"},
      {"dark", "rgba(255,213,74,120)", "#F5F5F5", "#C9C9C9", "#FFD54A", "rgba(255,213,74,18)", "#FFD54A"},
      {"anything else", "rgba(255,213,74,120)", "#F5F5F5", "#C9C9C9", "#FFD54A", "rgba(255,213,74,18)", "#FFD54A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    window()._theme = QString::fromLatin1(c.theme);
    s._apply_symbol_dock_theme();
    s._refresh_symbol_dock();
    EXPECT_TRUE(s._symbol_dock_fav_widget->styleSheet().contains(
        QStringLiteral("border: 1px solid %1;").arg(QString::fromLatin1(c.list_border))));
    EXPECT_EQ(s._symbol_dock_fav_widget->property("symbolDockTextColor").toString(), QString::fromLatin1(c.text));
    EXPECT_EQ(s._symbol_dock_hint->styleSheet(), QStringLiteral("color: %1;").arg(QString::fromLatin1(c.hint)));
    const QString selected = dock_row(QStringLiteral("EURUSD"))->styleSheet();
    const QString plain = dock_row(QStringLiteral("GBPUSD"))->styleSheet();
    EXPECT_TRUE(selected.contains(QStringLiteral("background: %1; border: 1px solid %2;")
                                      .arg(QString::fromLatin1(c.selected_bg), QString::fromLatin1(c.selected_border))))
        << selected.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("background: transparent; border: 1px solid transparent;")));
    EXPECT_TRUE(plain.contains(QStringLiteral("color: %1;").arg(QString::fromLatin1(c.row_text))));
  }
}

// A mapping button whose preferred width is fixed.
class SizedButton : public QPushButton {
 public:
  SizedButton(int width, QWidget* parent) : QPushButton(parent), width_(width) {
    // The object name that map_button() looks for on the dock's own rows, so these buttons can
    // stand in for real ones.
    setObjectName(QStringLiteral("symbolDockMapButton"));
  }
  // Makes the preferred width independent of the platform's font and style, so the expected widths
  // can be exact numbers.
  QSize sizeHint() const override { return {width_, 18}; }

 private:
  int width_;
};

TEST_F(SymbolDockTest, ButtonWidthsEvenOutWithinLimits) {
  WindowSymbols& s = symbols();
  struct Case {
    const char* name;
    std::vector<int> preferred;
    int expected;
  };
  // The results agree with the widest preferred width plus 2, held between 46 and 132: 100 gives
  // 102, 30 gives 32 and is raised to 46, 150 gives 152 and is cut to 132. Each button in the list
  // gets the same width, narrow ones included.
  const Case cases[] = {
      {"six, widest 150", {150, 60, 70, 80, 90, 100}, 132},
      {"one of 30", {30}, 46},
      {"widest 100", {60, 100}, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list owns its items and the row widgets set on them, so each case cleans up after
    // itself. The pointers in buttons are valid only while this list lives.
    QListWidget list;
    std::vector<QPushButton*> buttons;
    for (int pw : c.preferred) {
      auto* item = new QListWidgetItem(&list);
      auto* row = new QWidget();
      buttons.push_back(new SizedButton(pw, row));
      list.setItemWidget(item, row);
    }
    s._normalize_symbol_dock_button_widths(&list);
    for (QPushButton* b : buttons) {
      EXPECT_EQ(b->minimumWidth(), c.expected);
      EXPECT_EQ(b->maximumWidth(), c.expected);
    }
  }
}

TEST_F(SymbolDockTest, MappingEditorStoresClearsAndReports) {
  WindowSymbols& s = symbols();
  fill_three();
  remote_account_ = 7;
  store_->set_remote_account_symbol_mapping(7, QStringLiteral("XAUUSD"), QStringLiteral("GOLD.X"));
  s._refresh_symbol_dock();
  QSignalSpy messages(window().statusBar(), &QStatusBar::messageChanged);

  struct Case {
    const char* name;
    // No value means the prompt was cancelled and the mapping stays; an empty string is a real
    // answer and clears it.
    std::optional<QString> answer;
    const char* initial;
    const char* stored;  // the mapping afterwards, "" for none
    const char* message;
  };
  // The cases run in order on one store, and each prompt opens with what the previous case left.
  // Cancelling keeps GOLD.X, the second case stores XAU.PRO, the third opens with XAU.PRO and
  // clears it, and the fourth therefore opens with XAUUSD, the symbol itself. Reordering them
  // breaks the expected initial texts.
  const Case cases[] = {
      {"cancel keeps the mapping", std::nullopt, "GOLD.X", "GOLD.X", ""},
      {"a new broker symbol", QStringLiteral(" xau.pro "), "GOLD.X", "XAU.PRO", "Mapped XAUUSD to broker symbol XAU.PRO."},
      {"the symbol itself clears", QStringLiteral("xauusd"), "XAU.PRO", "", "Cleared broker symbol mapping for XAUUSD."},
      {"empty clears", QString(), "XAUUSD", "", "Cleared broker symbol mapping for XAUUSD."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the status bar can itself emit messageChanged, so it comes before the spy is
    // emptied; the other way round, that signal would be counted as a message from the edit.
    window().statusBar()->clearMessage();
    messages.clear();
    prompt_initials_.clear();
    prompt_answer_ = c.answer;
    // Looked up anew in each round, because a completed edit rebuilds the dock and the earlier
    // button may be gone.
    QPushButton* b = map_button(QStringLiteral("XAUUSD"));
    ASSERT_NE(b, nullptr);
    b->click();
    ASSERT_EQ(prompt_initials_.size(), 1u);
    EXPECT_EQ(prompt_initials_[0], QString::fromLatin1(c.initial));
    const auto mappings = store_->list_remote_account_symbol_mappings(7);
    const auto it = mappings.find(QStringLiteral("XAUUSD"));
    // A missing entry reads as a null string, which compares equal to the empty text that stands
    // for no mapping.
    EXPECT_EQ(it == mappings.end() ? QString() : it->second, QString::fromLatin1(c.stored));
    if (*c.message) {
      ASSERT_GE(messages.count(), 1);
      // Looks at the first message since the reset, because later ones, such as the message being
      // cleared again, may follow it.
      EXPECT_EQ(messages.first().at(0).toString(), QString::fromLatin1(c.message));
      // The dock was rebuilt with the new state.
      QPushButton* rebuilt = map_button(QStringLiteral("XAUUSD"));
      ASSERT_NE(rebuilt, nullptr);
      EXPECT_EQ(rebuilt->property("mapped").toBool(), *c.stored != '\0');
    } else {
      EXPECT_EQ(messages.count(), 0);
    }
  }

  // Without a remote account nothing is asked.
  remote_account_ = 0;
  prompt_initials_.clear();
  // Calls the editor directly, as there is no button to click without an account, so the editor's
  // own check has to stop before the prompt.
  s._edit_remote_symbol_mapping_for_symbol(QStringLiteral("XAUUSD"));
  EXPECT_TRUE(prompt_initials_.empty());
}

TEST_F(SymbolDockTest, FailedMappingStoreReadsAsCleared) {
  WindowSymbols& s = symbols();
  remote_account_ = 7;
  // The exception has to be caught inside the edit. If it escaped, the test would end before the
  // status bar is read.
  s.hooks.set_broker_symbol = [](std::int64_t, const QString&, const QString&) -> QString {
    throw std::runtime_error("disk full");
  };
  prompt_answer_ = QStringLiteral("GOLD");
  QSignalSpy messages(window().statusBar(), &QStatusBar::messageChanged);
  s._edit_remote_symbol_mapping_for_symbol(QStringLiteral("xauusd"));
  ASSERT_GE(messages.count(), 1);
  EXPECT_EQ(messages.first().at(0).toString(), QStringLiteral("Cleared broker symbol mapping for XAUUSD."));
}

TEST_F(SymbolDockTest, ListsTheSimulatorsSymbolsAfterACatalogSync) {
  sim::SimServerThread sim;
  WindowSymbols& s = symbols();
  // Has to be set before the sync starts, so that the request goes to the simulator.
  window().data_servers()._set_api_base_url(sim.base_url() + QStringLiteral("/backend/api"));
  // The spy exists before the sync is started, so a result that arrives quickly is not missed.
  // wait() runs the event loop and returns false after 15 seconds without the signal.
  QSignalSpy applied(s.catalog_sync(), &SymbolCatalogSync::result_applied);
  s._sync_symbols_from_server(true);
  ASSERT_TRUE(applied.wait(15000));
  wait_catalog_idle();

  // The simulator offers the same symbols as the defaults, so this list alone would not show that
  // the sync arrived. The broker and account in the label and the server in the tooltip do.
  EXPECT_EQ(dock_symbols(), config::default_symbols());
  ASSERT_NE(row_label(QStringLiteral("EURUSD")), nullptr);
  EXPECT_TRUE(row_label(QStringLiteral("EURUSD"))->text().endsWith(QStringLiteral(" | Orvanta Sim Broker | demo")))
      << row_label(QStringLiteral("EURUSD"))->text().toStdString();
  EXPECT_TRUE(dock_item(QStringLiteral("EURUSD"))->toolTip().contains(QStringLiteral("Server: OrvantaSim-Demo")));
  EXPECT_EQ(s._symbol_dock_hint->text(), QStringLiteral("10 Orvanta symbols available. Favorites are empty."));
}

// The whole window against the simulator: the data server it picks on its
// own syncs the catalog, and the dock lists the simulator's symbols.
TEST(SymbolDockSimTest, TheDockListsTheSimulatorsSymbolsOnItsOwn) {
  // Declared first and so destroyed last: the window goes first, then the store is closed, and the
  // environment that supplies the store's path outlives both.
  SimWindowEnv env;
  {
    CandleStore store(env.store_path());
    {
      MainWindow w(store);
      WindowSymbols& s = w.symbols();
      // Rows get their widget on screen.
      w.show();
      ASSERT_NE(s._symbol_list_dialog, nullptr);
      s._symbol_list_dialog->show();
      auto labels = [&s] {
        QStringList out;
        SymbolDockRowList* list = s._symbol_dock_fav_widget;
        for (int i = 0; list != nullptr && i < list->count(); ++i) {
          // Row widgets are made for rows on screen, so each item is scrolled into view and the
          // rows are synced before its label is read. A row still without a widget adds an empty
          // string, which keeps the result as long as the list.
          list->scrollToItem(list->item(i));
          list->sync_rows();
          QWidget* row = list->row_widget(list->item(i));
          auto* label = row ? row->findChild<QLabel*>(QStringLiteral("symbolDockRowLabel")) : nullptr;
          out << (label ? label->text() : QString());
        }
        return out;
      };
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            const QStringList l = labels();
            // Ten rows could also be the default symbols listed before the sync, so the broker and
            // account suffix is what shows that the server's catalog has arrived. The size is
            // tested first because first() needs a list that is not empty.
            return l.size() == 10 && l.first().endsWith(QStringLiteral(" | Orvanta Sim Broker | demo"));
          },
          20000))
          << labels().join(QLatin1Char(',')).toStdString();
      QStringList listed;
      for (int i = 0; i < s._symbol_dock_fav_widget->count(); ++i) {
        listed << WindowSymbols::_symbol_item_symbol(s._symbol_dock_fav_widget->item(i));
      }
      EXPECT_EQ(listed, config::default_symbols());
      w.close();
    }
    // Closed only after the inner block has destroyed the window, which was built on this store.
    store.close();
  }
}

}  // namespace
}  // namespace orvanta::test
