#include <atomic>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "core/app_config.h"
#include "servers/symbol_catalog_sync.h"
#include "sim/sim_server_thread.h"
#include "support/qt_printers.h"
#include "symbols_fixture.h"
#include "ui/symbols/favourite_symbols.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/worker_registry.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

// Both states hold JSON text: the favourites are a list of symbols, the cache an object from
// account number to symbol list. The tests compare that text exactly, spaces included.
const QString FAV = QString::fromLatin1(STATE_KEY_CHART_SYMBOL_FAVORITES);
const QString CACHE = QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SYMBOL_CACHE);

// Reads the symbol stored with the item, not its text, because the text can carry a broker name,
// as in "XAUUSD | BrokerA".
QStringList list_symbols(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << WindowSymbols::_symbol_item_symbol(list->item(i));
  return out;
}

QStringList combo_entries(QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

class SymbolListsTest : public SymbolsTest {
 protected:
  // Replaces the earlier selection instead of adding to it. A symbol that is not in the list is
  // passed over silently, so the checks that follow have to show that the selection took effect.
  void select(QListWidget* list, const QStringList& symbols) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i) {
      if (symbols.contains(WindowSymbols::_symbol_item_symbol(list->item(i)))) list->item(i)->setSelected(true);
    }
  }
  // The check is non-fatal because a googletest ASSERT cannot be used in a function that returns a
  // value. The test goes on with the reference even if no dialog was created.
  WindowSymbols& opened_list_dialog() {
    WindowSymbols& s = symbols();
    s._open_symbol_list_dialog();
    EXPECT_NE(s._symbol_list_modal, nullptr);
    return s;
  }
};

TEST_F(SymbolListsTest, ActiveSymbolsFallBackToTheDefaults) {
  struct Case {
    const char* name;
    const char* favourites;  // stored text, nullptr for none
    Json catalog;
    QStringList expected;
  };
  // The sources are tried in order: favourites, catalog, defaults. Symbols come back in upper
  // case, so a stored "btcusd" gives BTCUSD. Broken JSON and an empty list both fall through to
  // the catalog.
  const Case cases[] = {
      {"favourites first", R"(["btcusd", "EURUSD"])", Json::array({row("XAUUSD")}), {"BTCUSD", "EURUSD"}},
      {"catalog without favourites", nullptr, Json::array({row("xauusd"), row("usdjpy")}), {"XAUUSD", "USDJPY"}},
      {"unreadable favourites count as none", "{broken", Json::array({row("XAUUSD")}), {"XAUUSD"}},
      {"an empty favourites list", "[]", Json::array({row("GBPUSD")}), {"GBPUSD"}},
      {"defaults with nothing stored", nullptr, Json::array(), config::default_symbols()},
  };
  WindowSymbols& s = symbols();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case without favourites stores a null string, which overwrites what the case before it
    // left.
    store_->set_state(FAV, c.favourites ? QString::fromLatin1(c.favourites) : QString());
    // Clears the symbols of the previous case. The last case follows one that stored GBPUSD and
    // fills no catalog, so it reaches the defaults only because of this call.
    store_->replace_symbols({});
    if (!c.catalog.empty()) fill_catalog(c.catalog);
    EXPECT_EQ(s._get_active_symbols_for_ui(), c.expected);
  }
}

TEST_F(SymbolListsTest, AChartKeepsASymbolThatIsNoLongerActive) {
  WindowSymbols& s = symbols();
  fill_catalog(Json::array({row("XAUUSD", "", "BrokerA"), row("EURUSD"), row("GBPUSD")}));
  // The favourites are saved in another order than the catalog's, so the checks below also prove
  // that the selectors follow the order of the favourites.
  s._save_chart_symbol_favorites({QStringLiteral("EURUSD"), QStringLiteral("XAUUSD")});
  // The three panels cover a symbol outside the active list, a missing timeframe and a missing
  // symbol.
  panels_ = {StandInPanel{QStringLiteral("NZDJPY"), QStringLiteral("H4")},
             StandInPanel{QStringLiteral("EURUSD"), QStringLiteral("")}, StandInPanel{QString(), QStringLiteral("M1")}};

  s._apply_active_symbols_to_ui();

  const QStringList active{"EURUSD", "XAUUSD"};
  // NZDJPY is not active, so it is added after the active symbols for this panel alone; panels_[1]
  // and panels_[2] get just the two active ones.
  EXPECT_EQ(panels_[0].symbols, (QStringList{"EURUSD", "XAUUSD", "NZDJPY"}));
  EXPECT_EQ(panels_[0].symbol, QStringLiteral("NZDJPY"));
  EXPECT_EQ(panels_[0].timeframe, QStringLiteral("H4"));
  EXPECT_EQ(panels_[0].set_selection_calls, 1);
  EXPECT_EQ(panels_[0].tooltips.value(QStringLiteral("XAUUSD")), QStringLiteral("XAUUSD\nBroker: BrokerA"));
  // NZDJPY has no catalog row and so no broker line; its tooltip is the bare symbol.
  EXPECT_EQ(panels_[0].tooltips.value(QStringLiteral("NZDJPY")), QStringLiteral("NZDJPY"));
  EXPECT_EQ(panels_[1].symbols, active);
  // An empty timeframe is replaced by M1 when the selection is set again.
  EXPECT_EQ(panels_[1].timeframe, QStringLiteral("M1"));
  // A panel without a symbol gets the list but no selection.
  EXPECT_EQ(panels_[2].symbols, active);
  EXPECT_EQ(panels_[2].set_selection_calls, 0);
  // Refreshing the lists sets selections again but must not be reported as a change made in a
  // panel.
  EXPECT_TRUE(panel_changes_.empty());

  // The single-symbol selector lists the active symbols and the first chart's.
  BetterComboBox* combo = window().menus().single_symbol_combo;
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo_entries(combo), (QStringList{"EURUSD", "XAUUSD", "NZDJPY"}));
  EXPECT_EQ(combo->currentText(), QStringLiteral("NZDJPY"));
  EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("XAUUSD\nBroker: BrokerA"));
  // Unlike the selector, the dock does not take on the chart's extra symbol.
  EXPECT_EQ(dock_symbols(), active);
}

TEST_F(SymbolListsTest, ListDialogFallsBackToDefaultsAndNamesItsSource) {
  struct Case {
    const char* name;
    const char* url;
    const char* status;
    const char* hint;
  };
  // The URL and the status are put into the hint separately. With neither, only the count remains;
  // the last case has both, and its hint names the source but not the "ok" status.
  const Case cases[] = {
      {"nothing stored", "", "", "10 Orvanta symbols loaded."},
      {"a status only", "", "fallback:error", "10 Orvanta symbols loaded. Sync status: fallback:error."},
      {"a source URL", "http://127.0.0.1:1/api/proxy/catalog/", "ok",
       "10 Orvanta symbols loaded. Source: http://127.0.0.1:1/api/proxy/catalog/"},
  };
  // Opened once for all cases, so each refresh has to read the new state from the store into the
  // existing dialog.
  WindowSymbols& s = opened_list_dialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->set_state(QString::fromLatin1(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_URL), QString::fromLatin1(c.url));
    store_->set_state(QString::fromLatin1(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS), QString::fromLatin1(c.status));
    s._refresh_symbol_list_dialog();
    EXPECT_EQ(list_symbols(s._symbol_list_widget), config::default_symbols());
    EXPECT_EQ(s._symbol_list_hint->text(), QString::fromLatin1(c.hint));
  }
  EXPECT_EQ(s._symbol_fav_hint->text(), QStringLiteral("No favorites yet. Select symbols on the left and click Add →"));
  // Nothing is selected in either list yet, so neither button has anything to act on.
  EXPECT_FALSE(s._symbol_list_btn_add->isEnabled());
  EXPECT_FALSE(s._symbol_list_btn_remove->isEnabled());
  // Built once: opening again keeps the same dialog.
  QDialog* first = s._symbol_list_modal;
  s._open_symbol_list_dialog();
  EXPECT_EQ(s._symbol_list_modal, first);
  EXPECT_TRUE(first->isVisible());
}

TEST_F(SymbolListsTest, AddAppendsOnlyNewFavouritesAndRemoveFallsBackToTheCatalog) {
  fill_catalog(Json::array({row("EURUSD"), row("GBPUSD"), row("XAUUSD", "", "BrokerA")}));
  // One catalog symbol is a favourite from the start, so the first click on Add meets both a
  // duplicate and a new symbol.
  store_->set_state(FAV, QStringLiteral(R"(["GBPUSD"])"));
  panels_ = {StandInPanel{QStringLiteral("EURUSD"), QStringLiteral("M15")}};
  WindowSymbols& s = opened_list_dialog();
  EXPECT_EQ(list_symbols(s._symbol_fav_widget), QStringList{"GBPUSD"});
  EXPECT_EQ(s._symbol_list_widget->item(2)->text(), QStringLiteral("XAUUSD | BrokerA"));

  // Selection enables the buttons.
  select(s._symbol_list_widget, {QStringLiteral("XAUUSD"), QStringLiteral("GBPUSD")});
  EXPECT_TRUE(s._symbol_list_btn_add->isEnabled());
  EXPECT_FALSE(s._symbol_list_btn_remove->isEnabled());
  s._symbol_list_btn_add->click();
  // GBPUSD was selected too but is already stored, so only XAUUSD is appended: one favourite plus
  // one new one gives two, with the old one first.
  EXPECT_EQ(store_->get_state(FAV), QStringLiteral(R"(["GBPUSD", "XAUUSD"])"));
  EXPECT_EQ(list_symbols(s._symbol_fav_widget), (QStringList{"GBPUSD", "XAUUSD"}));
  EXPECT_EQ(s._symbol_fav_hint->text(), QStringLiteral("2 favorite Orvanta symbols."));
  EXPECT_EQ(dock_symbols(), (QStringList{"GBPUSD", "XAUUSD"}));
  // The panel shows EURUSD, which is not a favourite, so it is added at the end and stays
  // selected.
  EXPECT_EQ(panels_[0].symbols, (QStringList{"GBPUSD", "XAUUSD", "EURUSD"}));
  EXPECT_EQ(panels_[0].symbol, QStringLiteral("EURUSD"));

  // Only favourites already: nothing changes.
  const int calls = panels_[0].set_symbols_calls;
  select(s._symbol_list_widget, {QStringLiteral("XAUUSD")});
  // Calls the handler directly, with a selection that holds nothing new.
  s._symbol_dialog_add_selected_to_favorites();
  EXPECT_EQ(store_->get_state(FAV), QStringLiteral(R"(["GBPUSD", "XAUUSD"])"));
  // An unchanged call count shows that the panels were not filled again for an add that had no
  // effect.
  EXPECT_EQ(panels_[0].set_symbols_calls, calls);

  // A double click on a favourite removes it.
  select(s._symbol_fav_widget, {QStringLiteral("GBPUSD")});
  EXPECT_TRUE(s._symbol_list_btn_remove->isEnabled());
  // Emits the signal itself, so no mouse position or visible row is needed. Item 0 is GBPUSD, the
  // first favourite stored.
  emit s._symbol_fav_widget->itemDoubleClicked(s._symbol_fav_widget->item(0));
  EXPECT_EQ(store_->get_state(FAV), QStringLiteral(R"(["XAUUSD"])"));

  // Removing the last one: every selector offers the catalog again.
  select(s._symbol_fav_widget, {QStringLiteral("XAUUSD")});
  s._symbol_list_btn_remove->click();
  // The store keeps an empty list here, not an empty text. It counts as no favourites, which is
  // why the selectors go back to the catalog.
  EXPECT_EQ(store_->get_state(FAV), QStringLiteral("[]"));
  const QStringList catalog{"EURUSD", "GBPUSD", "XAUUSD"};
  EXPECT_EQ(dock_symbols(), catalog);
  // EURUSD is now in the offered list itself, so the panel's own symbol is not added a second
  // time.
  EXPECT_EQ(panels_[0].symbols, catalog);
  EXPECT_EQ(combo_entries(window().menus().single_symbol_combo), catalog);
  EXPECT_EQ(s._symbol_fav_hint->text(), QStringLiteral("No favorites yet. Select symbols on the left and click Add →"));
  EXPECT_TRUE(panel_changes_.empty());
}

TEST_F(SymbolListsTest, FavouritesPersistIntoTheNextWindow) {
  fill_catalog(Json::array({row("EURUSD"), row("GBPUSD"), row("XAUUSD")}));
  WindowSymbols& s = opened_list_dialog();
  // XAUUSD is added before EURUSD, the reverse of the catalog, so the next window has to restore
  // the order of adding and not the catalog's.
  select(s._symbol_list_widget, {QStringLiteral("XAUUSD")});
  s._symbol_dialog_add_selected_to_favorites();
  select(s._symbol_list_widget, {QStringLiteral("EURUSD")});
  s._symbol_dialog_add_selected_to_favorites();
  // s refers into the window that ends here and must not be used afterwards. The checks below ask
  // for the symbols and the window again, and what they find can come only from the store.
  destroy_window();

  EXPECT_EQ(dock_symbols(), (QStringList{"XAUUSD", "EURUSD"}));
  EXPECT_EQ(symbols()._symbol_dock_hint->text(), QStringLiteral("2 favorite Orvanta symbols."));
  EXPECT_EQ(combo_entries(window().menus().single_symbol_combo), (QStringList{"XAUUSD", "EURUSD"}));
}

TEST_F(SymbolListsTest, ListDialogSearchFiltersTheLeftList) {
  fill_catalog(Json::array({row("EURUSD"), row("USDJPY"), row("XAUUSD", "", "BrokerA")}));
  WindowSymbols& s = opened_list_dialog();
  struct Case {
    const char* query;
    QStringList visible;
  };
  // The search ignores case and matches anywhere in the symbol, so "usd" finds both USDJPY and
  // EURUSD. "broker" finds XAUUSD through its broker name, and an empty query shows all rows
  // again.
  const Case cases[] = {{"usd", {"EURUSD", "USDJPY", "XAUUSD"}}, {"jpy", {"USDJPY"}}, {"xau", {"XAUUSD"}}, {"broker", {"XAUUSD"}}, {"", {"EURUSD", "USDJPY", "XAUUSD"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    s._symbol_list_search->setText(QString::fromLatin1(c.query));
    QStringList visible;
    for (int i = 0; i < s._symbol_list_widget->count(); ++i) {
      // Filtering hides items without removing them, so position i means the same row in the
      // widget and in list_symbols().
      if (!s._symbol_list_widget->item(i)->isHidden()) visible << list_symbols(s._symbol_list_widget).at(i);
    }
    EXPECT_EQ(visible, c.visible);
  }
}

TEST_F(SymbolListsTest, CatalogDialogShowsMetadataAndTheLastSync) {
  store_->replace_chart_symbol_metadata(Json::array({
      Json{{"symbol", "eurusd"}, {"digits", 5}, {"point", 0.00001}, {"point_value_usd", 1}},
      Json{{"symbol", "XAUUSD"}, {"digits", 2}, {"point", 0.01}, {"point_value_usd", 10.5}},
  }));
  WindowSymbols& s = symbols();
  // The window's own first sync has left its status; start from none.
  for (const char* key : {STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS, STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_URL,
                          STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE,
                          STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR}) {
    // This has to come after the window exists, because the window's first sync writes these same
    // keys and would overwrite the blanks.
    store_->set_state(QString::fromLatin1(key), QString());
  }
  s._open_symbol_catalog_dialog();
  ASSERT_NE(s._symbol_catalog_table, nullptr);
  struct Cell {
    int row, column;
    const char* text;
  };
  // The symbol is shown in upper case though it was stored as "eurusd". Numbers keep a
  // floating-point form: 0.00001 becomes "1e-05" and the whole number 1 becomes "1.0".
  for (const Cell& c : {Cell{0, 0, "EURUSD"}, Cell{0, 1, "5"}, Cell{0, 2, "1e-05"}, Cell{0, 3, "1.0"},
                        Cell{1, 0, "XAUUSD"}, Cell{1, 2, "0.01"}, Cell{1, 3, "10.5"}}) {
    SCOPED_TRACE(c.text);
    ASSERT_NE(s._symbol_catalog_table->item(c.row, c.column), nullptr);
    EXPECT_EQ(s._symbol_catalog_table->item(c.row, c.column)->text(), QString::fromLatin1(c.text));
  }
  // A blank status is shown as "unknown", and the blank URL, API base and error add nothing to the
  // text.
  EXPECT_EQ(s._symbol_catalog_info->text(), QStringLiteral("2 symbols in local chart catalog. Sync status: unknown."));

  store_->set_state(QString::fromLatin1(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS), QStringLiteral("fallback:error"));
  store_->set_state(QString::fromLatin1(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_URL), QStringLiteral("http://h/c/"));
  store_->set_state(QString::fromLatin1(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE), QStringLiteral("http://h/backend/api"));
  // Longer than the dialog shows: of these 400 characters the text below keeps the first 300.
  store_->set_state(QString::fromLatin1(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR), QString(400, QLatin1Char('e')));
  s._refresh_symbol_catalog_dialog();
  EXPECT_EQ(s._symbol_catalog_info->text(),
            QStringLiteral("2 symbols in local chart catalog. Sync status: fallback:error. Source URL: http://h/c/"
                           " Source: http://h/backend/api\nLast error: ") +
                QString(300, QLatin1Char('e')));
}

TEST_F(SymbolListsTest, QueuedForcedSyncsCollapseIntoOneRunAfterTheRegistryFinish) {
  sim::SimServerThread sim;
  WindowSymbols& s = symbols();
  // Both dialogs are opened before the sync, so that their buttons and hints exist to be checked
  // while it runs.
  s._open_symbol_list_dialog();
  s._open_symbol_catalog_dialog();
  // Points the window at the simulated server before the forced sync, so the request goes there.
  window().data_servers()._set_api_base_url(sim.base_url() + QStringLiteral("/backend/api"));
  SymbolCatalogSync* sync = s.catalog_sync();
  // The spies count from here on, so they see only the runs that this test causes.
  QSignalSpy started(sync, &SymbolCatalogSync::sync_started);
  QSignalSpy applied(sync, &SymbolCatalogSync::result_applied);

  s._sync_symbols_from_server(true);
  // The checks up to the wait run without returning to the event loop, so the first worker still
  // counts as running when the next calls arrive.
  ASSERT_NE(sync->worker(), nullptr);
  EXPECT_EQ(window().workers().slot(QString::fromLatin1(SLOT_SYMBOL_CATALOG_WORKER)), sync->worker());
  EXPECT_FALSE(s._symbol_list_btn_refresh->isEnabled());
  EXPECT_FALSE(s._symbol_catalog_fetch_btn->isEnabled());
  // Three forced calls during a run leave one pending run, not three: the total is 1 running + 1
  // queued = 2.
  for (int i = 0; i < 3; ++i) s._sync_symbols_from_server(true);
  s._sync_symbols_from_server(false);  // dropped while one runs
  EXPECT_TRUE(s._symbol_catalog_sync_pending());
  EXPECT_EQ(s._symbol_list_hint->text(), QString::fromLatin1(CATALOG_MSG_QUEUED));
  EXPECT_EQ(s._symbol_catalog_info->text(), QString::fromLatin1(CATALOG_MSG_QUEUED));

  // The registry's finish of the first worker starts exactly one more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() == 2 && applied.count() == 2; }, 20000));
  wait_catalog_idle();
  // Counted again once all is idle, because a wrongly queued third run would start only after the
  // second had finished, when the wait above had already ended.
  EXPECT_EQ(started.count(), 2);
  // An empty slot and an empty thread list show that the registry let go of both workers.
  EXPECT_EQ(window().workers().slot(QString::fromLatin1(SLOT_SYMBOL_CATALOG_WORKER)), nullptr);
  EXPECT_TRUE(window().workers()._bg_threads.isEmpty());
  EXPECT_TRUE(s._symbol_list_btn_refresh->isEnabled());
  EXPECT_TRUE(s._symbol_catalog_fetch_btn->isEnabled());
  // The applied result reached both dialogs.
  EXPECT_EQ(list_symbols(s._symbol_list_widget), config::default_symbols());
  // Only the start is compared, because the rest depends on the simulated server's address.
  EXPECT_TRUE(s._symbol_list_hint->text().startsWith(QStringLiteral("10 Orvanta symbols loaded. Source: ")));
  EXPECT_EQ(s._symbol_catalog_table->rowCount(), 10);
}

// Adds a selected remote account with proxy details and a way to wait for the background request,
// for the tests of the symbol lists cached per account.
class RemoteSymbolsCacheTest : public SymbolListsTest {
 protected:
  // Sets all that a refresh needs before it may ask the proxy. An id of 0 stands for no remote
  // account, and a test can reset the session afterwards to take that condition away alone.
  void connect_account(std::int64_t id) {
    remote_account_ = id;
    WindowTradeAccounts& t = window().trade_accounts();
    t._mt5_proxy_host = QStringLiteral("127.0.0.1");
    t._mt5_proxy_port = 8900;
    t._mt5_proxy_session = QStringLiteral("session-secret");
  }
  void refresh_and_settle() {
    symbols()._refresh_remote_symbols_cache_async();
    refresh_and_settle_only();
  }
  // Separate from refresh_and_settle() so that a test can change the account between starting a
  // request and handling its result.
  void refresh_and_settle_only() {
    WorkerRegistry& r = window().workers();
    // Waits up to 10 seconds with the event loop running, so finished workers can be removed. On a
    // timeout the assertion leaves only this helper: the deferred steps are skipped and the
    // calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&r] { return r._bg_threads.isEmpty(); }, 10000));
    run_deferred_steps();
  }
};

TEST_F(RemoteSymbolsCacheTest, ARefreshStoresTheAccountsListAndLeavesOthers) {
  WindowSymbols& s = symbols();
  // An entry for another account, which must still be there after account 7 gets its own.
  store_->set_state(CACHE, QStringLiteral(R"({"3": ["EURUSD"]})"));
  connect_account(7);
  // The hook runs on a worker thread while the test thread waits, so the counter is atomic.
  // seen_session is a plain string and is read only after the threads have ended.
  std::atomic<int> calls{0};
  QString seen_session;
  s.hooks.proxy_symbols_list = [&](const QString& host, int port, const QString& session) {
    ++calls;
    seen_session = session;
    EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, 8900);
    // The mixed case is deliberate input: "btcusd" has to be stored as BTCUSD.
    return ProxySymbolsResult{true, {QStringLiteral("btcusd"), QStringLiteral("EURUSD")}, QString()};
  };
  refresh_and_settle();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(seen_session, QStringLiteral("session-secret"));
  EXPECT_EQ(store_->get_state(CACHE), QStringLiteral(R"({"3": ["EURUSD"], "7": ["BTCUSD", "EURUSD"]})"));
  EXPECT_EQ(s._get_cached_symbols_for_account(7), (QStringList{"BTCUSD", "EURUSD"}));

  // The user switches accounts while the request runs: the list still goes
  // to the account that asked, and the selectors are left alone.
  s.hooks.proxy_symbols_list = [](const QString&, int, const QString&) {
    return ProxySymbolsResult{true, {QStringLiteral("USDJPY")}, QString()};
  };
  panels_ = {StandInPanel{QStringLiteral("EURUSD"), QStringLiteral("M1")}};
  s._refresh_remote_symbols_cache_async();
  // Changed after the request has started but before its result is handled. The result has to keep
  // the number it was asked for, 7, and not take the one selected now.
  remote_account_ = 8;
  refresh_and_settle_only();
  EXPECT_EQ(s._get_cached_symbols_for_account(7), QStringList{"USDJPY"});
  EXPECT_TRUE(s._get_cached_symbols_for_account(8).isEmpty());
  // The list belongs to an account that is no longer selected, so the panels must not be filled
  // from it.
  EXPECT_EQ(panels_[0].set_symbols_calls, 0);
}

TEST_F(RemoteSymbolsCacheTest, NothingIsWrittenOrAskedUnlessItShouldBe) {
  WindowSymbols& s = symbols();
  const QString before = QStringLiteral(R"({"7": ["EURUSD"]})");
  std::atomic<int> calls{0};
  struct Case {
    const char* name;
    std::int64_t account;
    bool session;
    bool fails;
    bool throws;
    // Tells the two kinds of case apart: a missing account or session stops the refresh before any
    // request (0), while a failing request is made once (1). The cache stays as it was in all
    // four.
    int expected_calls;
  };
  const Case cases[] = {
      {"no remote account", 0, true, false, false, 0},
      {"no proxy session", 7, false, false, false, 0},
      {"a failed request", 7, true, true, false, 1},
      {"a request that throws", 7, true, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->set_state(CACHE, before);
    calls = 0;
    connect_account(c.account);
    // Has to follow connect_account(), which sets the session again for each case.
    if (!c.session) window().trade_accounts()._mt5_proxy_session.reset();
    const bool fails = c.fails;
    const bool throws = c.throws;
    // The flags are copied into the hook, while the counter is shared by reference so that the
    // test can read it.
    s.hooks.proxy_symbols_list = [&calls, fails, throws](const QString&, int, const QString&) {
      ++calls;
      // An exception that left a thread's function would end the program, so reaching the checks
      // below shows that it was caught on the way.
      if (throws) throw std::runtime_error("socket closed");
      return fails ? ProxySymbolsResult{false, {}, QStringLiteral("symbols.list failed")}
                   : ProxySymbolsResult{true, {QStringLiteral("XAUUSD")}, QString()};
    };
    refresh_and_settle();
    EXPECT_EQ(calls.load(), c.expected_calls);
    // A successful answer would have stored XAUUSD, so unchanged text also shows that no such
    // answer was written.
    EXPECT_EQ(store_->get_state(CACHE), before);
  }
}

}  // namespace
}  // namespace orvanta::test
