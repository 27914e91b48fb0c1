/*
 * Checks how choosing a trade account moves the window between data only, a local demo session and
 * a session with the simulator's proxy. A choice is written to the store, a connect may follow in
 * the background, and its outcome shows in the title, the status lights and the session members,
 * so the tests mostly wait on the end of the title. The main fixture fills the account caches from
 * the simulator and replaces the clock and the timers. Two table tests cover the static text
 * helpers, and further tests cover the account tree, the report context, the feed's copy of the
 * connection and the report dialog.
 */
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "support/qt_printers.h"
#include "trading/proxy/proxy_client.h"
#include "ui/symbols/favourite_symbols.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_trade_accounts.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

TEST(TradeProxyEndpoint, HostAndPortAsTable) {
  struct Case {
    const char* item;
    const char* host;
    int port;
  };
  // ip_address comes before proxy_host unless it is blank, and a port inside the address beats
  // proxy_port, as 9100 beats 8000. A port that is missing, 0 or out of range becomes 8900, so
  // "h:70000" gives host "h" and port 8900. A tail that is no number stays part of the host, as in
  // "h:abc", and an address with several colons is kept whole.
  const Case cases[] = {
      {R"({"ip_address": "proxy.local:9100", "proxy_port": 8000})", "proxy.local", 9100},
      {R"({"proxy_host": "10.0.0.5", "proxy_port": 0})", "10.0.0.5", 8900},
      {R"({"proxy_host": "10.0.0.5"})", "10.0.0.5", 8900},
      {R"({"proxy_host": "10.0.0.5", "proxy_port": "9200"})", "10.0.0.5", 9200},
      {R"({"ip_address": " ", "proxy_host": "h:abc", "proxy_port": 7000})", "h:abc", 7000},
      {R"({"ip_address": "h:70000"})", "h", 8900},
      {R"({"ip_address": "a:b:1"})", "a:b:1", 8900},
      {R"({})", "", 8900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const WindowTradeAccounts::ProxyEndpoint e = WindowTradeAccounts::_proxy_endpoint_of(J(c.item));
    EXPECT_EQ(e.host, QString::fromLatin1(c.host));
    EXPECT_EQ(e.port, c.port);
  }
}

TEST(TradeMonitorErrors, KindsAsTable) {
  struct Case {
    const char* text;
    const char* kind;
  };
  // Blank text counts as "other", and a known phrase is found inside a longer text, as in
  // "WinError 10054 x". The kinds matter further down, where "timed out" costs the session and
  // "Not connected" does not.
  const Case cases[] = {{"timed out", "proxy"},        {"Invalid session", "proxy"},
                        {"WinError 10054 x", "proxy"},  {"Not connected", "mt5"},
                        {"terminal is offline", "mt5"}, {"  ", "other"},
                        {"market closed", "other"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WindowTradeAccounts::_trade_monitor_error_kind(QString::fromLatin1(c.text)), QString::fromLatin1(c.kind));
  }
}

// A window whose account caches hold orvanta-sim's site accounts.
class TradeAccountSelectionTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    Json remote;
    sim_->run([&](sim::SimServer& s) { remote = sim::sim_remote_accounts(s); });
    // Both caches are filled before accounts() is first called below, since that call builds the
    // window, which then finds the accounts in place.
    ASSERT_GT(store_->replace_remote_accounts_cache(remote), 0);
    ASSERT_GT(store_->replace_demo_accounts_cache(
                  J(R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    // The time stands still until a test moves now_ms_, and a timer is only recorded with its
    // delay. A reconnect therefore runs when a test calls its fn and not by itself in the middle
    // of a check.
    accounts()._now_ms = [this] { return now_ms_; };
    accounts()._single_shot = [this](int ms, std::function<void()> fn) { timers_.push_back({ms, std::move(fn)}); };
  }
  void TearDown() override {
    // A connect still running finishes on its own objects.
    for (int i = 0; i < 200 && accounts()._mt5_connect_worker; ++i) QTest::qWait(10);
    // The window goes before the simulator, because its connections lead there.
    destroy_window();
    sim_.reset();
    MainWindowTest::TearDown();
  }
  WindowTradeAccounts& accounts() { return window().trade_accounts(); }
  QString stored_key() { return store_->get_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED)); }
  // Polls for about 500 x 10 ms = 5 s. QTest::qWait keeps the event loop running meanwhile,
  // without which a connect's result could not reach the window and change the title.
  bool wait_for_title_suffix(const QString& suffix) {
    for (int i = 0; i < 500; ++i) {
      if (window().windowTitle().endsWith(suffix)) return true;
      QTest::qWait(10);
    }
    return false;
  }

  struct Timer {
    int ms;
    std::function<void()> fn;
  };
  std::unique_ptr<sim::SimServerThread> sim_;
  std::int64_t now_ms_ = 1'800'000'000'000;
  std::vector<Timer> timers_;
};

TEST_F(TradeAccountSelectionTest, StoredValuesAreReadInNormalForm) {
  // A bare number is read as the local ID of a remote account. Reading also writes the normal form
  // back, so stored_key() is checked after the getter has run. In the same way "tarsel:x" is
  // replaced by the one tarsel value.
  store_->set_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), QStringLiteral("17"));
  EXPECT_EQ(accounts()._get_selected_trade_account_state(), "orvanta:remote:17");
  EXPECT_EQ(stored_key(), "orvanta:remote:17");
  EXPECT_EQ(accounts()._selected_trade_account_local_id(), 17);
  store_->set_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), QStringLiteral("tarsel:x"));
  EXPECT_EQ(accounts()._get_selected_trade_account_state(), "tarsel:not-implemented");
  EXPECT_EQ(stored_key(), "tarsel:not-implemented");
  EXPECT_EQ(accounts()._selected_trade_account_unavailable_message(),
            "Selected trading backend is not implemented yet.");
}

TEST_F(TradeAccountSelectionTest, ARemoteAccountConnectsThroughTheSimulatorsProxy) {
  accounts()._select_trade_account(1);
  EXPECT_EQ(stored_key(), "orvanta:remote:1");
  ASSERT_TRUE(wait_for_title_suffix(" -> Connected")) << window().windowTitle().toStdString();
  EXPECT_TRUE(accounts()._mt5_proxy_session.has_value());
  EXPECT_TRUE(accounts()._selected_trade_account_is_proxy_connected());
  EXPECT_EQ(window().status()._proxy_server_status, "connected");
  EXPECT_EQ(window().status()._mt_server_status, "connected");
  const WindowTradeAccounts::ProxyConnection c = accounts()._get_proxy_chart_connection();
  EXPECT_EQ(c.host, "127.0.0.1");
  // The test does not choose the simulator's port, so it only checks that there is one.
  EXPECT_GT(c.port, 0);
  // The session is never written anywhere.
  for (const char* key : {STATE_KEY_TRADE_ACCOUNT_SELECTED}) {
    EXPECT_FALSE(store_->get_state(QString::fromLatin1(key)).contains(*accounts()._mt5_proxy_session));
  }
  // The tradable-symbol cache fills in the background.
  QStringList cached;
  // The title can say Connected before the symbols are cached, so the cache is polled for about 3
  // s more.
  for (int i = 0; i < 300 && cached.isEmpty(); ++i) {
    QTest::qWait(10);
    cached = FavouriteSymbols::get_cached_symbols_for_account(*store_, 1);
  }
  EXPECT_TRUE(cached.contains(QStringLiteral("EURUSD")));
  EXPECT_EQ(accounts()._get_trade_monitor_account_key().value_or(QString()), "trade-account:orvanta:remote:1");
}

TEST_F(TradeAccountSelectionTest, ALateResultForAnAccountNoLongerSelectedInstallsNothing) {
  // Holding A's answer for 400 ms leaves time to choose B before it arrives. The later wait of 600
  // ms outlasts that delay, so a late answer that still had an effect would have shown it by then.
  sim_->run([](sim::SimServer& s) { s.state()["trading_proxy"]["delay_ms"] = 400; });
  accounts()._select_trade_account(1);
  EXPECT_TRUE(window().windowTitle().endsWith(" -> Connecting..."));
  accounts()._select_trade_account(2);  // B while A still connects
  sim_->run([](sim::SimServer& s) { s.state()["trading_proxy"]["delay_ms"] = 0; });
  ASSERT_TRUE(wait_for_title_suffix(" -> Connected"));
  EXPECT_EQ(accounts()._selected_trade_account_local_id(), 2);
  // A copy, so that the comparison below still holds B's session if a late answer were to replace
  // the member.
  const QString b_session = *accounts()._mt5_proxy_session;
  QTest::qWait(600);  // A's answer arrives now and must change nothing
  EXPECT_EQ(*accounts()._mt5_proxy_session, b_session);

  // The same race with data only as the second choice: the late answer must bring back neither a
  // session nor the account's title.
  sim_->run([](sim::SimServer& s) { s.state()["trading_proxy"]["delay_ms"] = 300; });
  accounts()._select_trade_account(1);
  accounts()._select_trade_account_orvanta();
  QTest::qWait(600);
  EXPECT_FALSE(accounts()._mt5_proxy_session.has_value());
  EXPECT_EQ(window().windowTitle(), "Orvanta");
  EXPECT_EQ(window().status()._proxy_server_status, "disconnected");
}

TEST_F(TradeAccountSelectionTest, MissingCredentialsConnectNothingAndTheOldSessionIsGone) {
  // Put in by hand, so that its absence afterwards proves that the selection cleared it and not
  // that there was never one.
  accounts()._mt5_proxy_session = QStringLiteral("old-session");
  // The item has no password, so the connect has to stop before any exchange with the proxy; the
  // unchanged exchange count shows that. It also becomes the only remote account in the cache,
  // which makes 99 further down an unknown one.
  Json item = J(R"({"id": 5, "display_name": "No Pass", "account_number": "1", "server_name": "S",
                    "proxy_host": "127.0.0.1", "proxy_port": 1})");
  ASSERT_GT(store_->replace_remote_accounts_cache(Json::array({item})), 0);
  const std::int64_t before = proxy_detail::exchange_count();
  accounts()._select_trade_account(5);
  EXPECT_EQ(window().windowTitle(), "No Pass -> missing login/password/server");
  EXPECT_FALSE(accounts()._mt5_proxy_session.has_value());
  EXPECT_EQ(proxy_detail::exchange_count(), before);

  accounts()._select_trade_account(99);
  EXPECT_EQ(stored_key(), "orvanta:data-only") << "an account not in the cache selects data only";
}

TEST_F(TradeAccountSelectionTest, ADemoAccountConnectsWithoutASocket) {
  const std::int64_t before = proxy_detail::exchange_count();
  // The blanks around the number are trimmed before the lookup. A demo account is connected when
  // the call returns, so nothing is waited for here. Its session is made from the number, and the
  // host and port are fixed values that no exchange uses, as the count shows.
  accounts()._select_trade_account_demo(QStringLiteral(" 77 "));
  EXPECT_EQ(stored_key(), "orvanta:demo:77");
  EXPECT_EQ(accounts()._mt5_proxy_session.value_or(QString()), "demo:77");
  EXPECT_EQ(accounts()._mt5_proxy_host.value_or(QString()), "demo-local");
  EXPECT_EQ(accounts()._mt5_proxy_port.value_or(0), 1);
  EXPECT_EQ(window().windowTitle(), "Desk 77 -> Connected");
  EXPECT_EQ(window().status()._mt_server_status, "connected");
  EXPECT_EQ(proxy_detail::exchange_count(), before);
  EXPECT_TRUE(accounts()._selected_trade_account_is_proxy_connected());

  // An unknown demo number falls back to data only, and the session of the demo account chosen
  // before must go with it.
  accounts()._select_trade_account_demo(QStringLiteral("404"));
  EXPECT_EQ(stored_key(), "orvanta:data-only");
  EXPECT_FALSE(accounts()._mt5_proxy_session.has_value());
}

TEST_F(TradeAccountSelectionTest, MonitorErrorsDropAndReconnectOrKeepTheSession) {
  accounts()._select_trade_account(1);
  ASSERT_TRUE(wait_for_title_suffix(" -> Connected"));
  // Drops whatever the connect itself recorded, so that the counts below come from the errors
  // alone.
  timers_.clear();

  accounts()._handle_trade_monitor_error(QStringLiteral("Not connected"));
  EXPECT_TRUE(accounts()._mt5_proxy_session.has_value()) << "a terminal error keeps the session";
  EXPECT_EQ(window().status()._proxy_server_status, "connected");
  EXPECT_EQ(window().status()._mt_server_status, "disconnected");
  EXPECT_TRUE(timers_.empty());

  accounts()._handle_trade_monitor_error(QStringLiteral("timed out"));
  EXPECT_FALSE(accounts()._mt5_proxy_session.has_value());
  EXPECT_EQ(window().status()._proxy_server_status, "disconnected");
  ASSERT_EQ(timers_.size(), 1u);
  EXPECT_EQ(timers_[0].ms, 2500);
  const std::int64_t noted = accounts()._last_trade_monitor_notice_ms;
  EXPECT_EQ(noted, now_ms_);

  // With the first error at T, its notice is at T and its reconnect due at T + 2500. The second
  // error at T + 5000 is too soon for another notice but moves the due time to T + 7500. An
  // attempt in 900 ms would be due at T + 5900, before the pending one, and is not added. At T +
  // 17000 the 12 s have passed and a new notice is given.
  now_ms_ += 5000;
  accounts()._handle_trade_monitor_error(QStringLiteral("timed out"));
  EXPECT_EQ(accounts()._last_trade_monitor_notice_ms, noted) << "no second notice within 12 s";
  EXPECT_EQ(accounts()._trade_proxy_reconnect_next_ms, now_ms_ + 2500) << "the later due time is the pending one";
  const size_t pending = timers_.size();
  accounts()._schedule_trade_proxy_reconnect(900);
  EXPECT_EQ(timers_.size(), pending) << "an attempt due earlier than the pending one adds nothing";
  now_ms_ += 12000;
  accounts()._handle_trade_monitor_error(QStringLiteral("timed out"));
  EXPECT_EQ(accounts()._last_trade_monitor_notice_ms, now_ms_);

  // Called by hand, since recorded timers do not fire. A successful connect also sets the pending
  // due time back to 0.
  timers_[0].fn();  // the reconnect attempt
  ASSERT_TRUE(wait_for_title_suffix(" -> Connected"));
  EXPECT_TRUE(accounts()._mt5_proxy_session.has_value());
  EXPECT_EQ(accounts()._trade_proxy_reconnect_next_ms, 0);
}

}  // namespace
}  // namespace orvanta::test

#include <QLabel>
#include <QTreeWidget>

namespace orvanta::test {
namespace {

// Group and row texts of the Accounts tree, indented by level.
QStringList tree_texts(QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = tree->topLevelItem(i);
    out << g->text(0);
    for (int j = 0; j < g->childCount(); ++j) out << QStringLiteral("  ") + g->child(j)->text(0);
  }
  return out;
}

// Searches groups and rows alike for the whole text, without the two blanks that tree_texts puts
// before a row. Gives nullptr when nothing matches and the first item when several do.
QTreeWidgetItem* row_named(QTreeWidget* tree, const QString& text) {
  const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// Starts without a simulator and with nothing put into the account caches. tree() builds the dock
// only if it is missing, then has its body made, and only after that reads the list.
class TradeAccountsDockTest : public MainWindowTest {
 protected:
  QTreeWidget* tree() {
    WindowTradeAccounts& a = window().trade_accounts();
    if (!a._trade_accounts_dock) a._build_trade_accounts_dock();
    a._make_trade_accounts_dock_body();
    return a._trade_accounts_dock_list;
  }
};

TEST_F(TradeAccountsDockTest, TheTreeWithEmptyCaches) {
  QTreeWidget* t = tree();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->objectName(), "tradeAccountsDockTree");
  EXPECT_EQ(tree_texts(t), (QStringList{"Orvanta Data", "  Only data from Orvanta servers", "Demo Accounts (0)",
                                        "  Manage demo accounts...", "  No demo accounts saved", "Remote Accounts (0)",
                                        "  Manage remote accounts...", "  No remote accounts synced yet",
                                        "Other Providers", "  TARSEL-Finance-Account"}));
  EXPECT_EQ(window().trade_accounts()._trade_accounts_dock_hint->text(),
            "0 demo account(s) cached | 0 remote account(s) synced.");
  ASSERT_NE(t->currentItem(), nullptr);
  EXPECT_EQ(t->currentItem()->text(0), "Only data from Orvanta servers");
  // Six rows hang under the four groups, but only four of them count as leaf items.
  EXPECT_EQ(window().trade_accounts()._trade_accounts_dock_leaf_items().size(), 4);
  EXPECT_TRUE(row_named(t, "  No demo accounts saved") == nullptr);
  EXPECT_TRUE(row_named(t, "No demo accounts saved")->font(0).italic());
  EXPECT_FALSE(row_named(t, "Demo Accounts (0)")->flags() & Qt::ItemIsSelectable);

  // The placeholder chosen in the tree: stored, titled, checked in the menu.
  t->setCurrentItem(row_named(t, "TARSEL-Finance-Account"));
  EXPECT_EQ(store_->get_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED)), "tarsel:not-implemented");
  EXPECT_EQ(window().windowTitle(), "TARSEL-Finance-Account");
  EXPECT_TRUE(window().menus()._act_trade_tarsel_placeholder->isChecked());
  EXPECT_FALSE(window().menus()._act_trade_only_orvanta->isChecked());
}

TEST_F(TradeAccountSelectionTest, FifteenRemoteAccountsListTenAndAStoredTwelfthStillConnects) {
  Json many;
  sim_->run([&](sim::SimServer& s) {
    // The count has to be set before the accounts are read in the same call. Fifteen is more than
    // the ten the dock lists, while the cache below takes them all.
    s.state()["options"]["remote_accounts_count"] = "15";
    many = sim::sim_remote_accounts(s);
  });
  ASSERT_EQ(store_->replace_remote_accounts_cache(many), 15);
  WindowTradeAccounts& a = accounts();
  if (!a._trade_accounts_dock) a._build_trade_accounts_dock();
  a._make_trade_accounts_dock_body();
  a._refresh_trade_accounts_menu(false);
  QTreeWidget* t = a._trade_accounts_dock_list;
  ASSERT_NE(row_named(t, "Remote Accounts (10)"), nullptr);
  EXPECT_EQ(window().menus()._trade_account_actions.size(), 1 + 10) << "the demo account and ten remote ones";

  store_->set_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), QStringLiteral("orvanta:remote:12"));
  // With true the refresh applies the stored selection again. Account 12 is looked up in the cache
  // and not in the tree, so it connects without having a row.
  a._refresh_trade_accounts_menu(true);
  ASSERT_TRUE(wait_for_title_suffix(" -> Connected")) << window().windowTitle().toStdString();
  EXPECT_EQ(a._selected_trade_account_local_id(), 12);
  EXPECT_EQ(t->currentItem(), nullptr) << "the twelfth has no row to highlight";

  // A refresh without re-applying selects nothing and connects nothing.
  const std::int64_t attempts = a._connect_attempt;
  const QString title = window().windowTitle();
  a._refresh_trade_accounts_menu(false);
  EXPECT_EQ(a._connect_attempt, attempts);
  EXPECT_EQ(window().windowTitle(), title);
}

TEST_F(TradeAccountSelectionTest, AStoredDemoAccountNoLongerCachedFallsBackToDataOnly) {
  // The fixture caches only demo account 77, so 55 is not found. The fallback also overwrites the
  // stored key, and the menu's check mark follows it.
  store_->set_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), QStringLiteral("orvanta:demo:55"));
  accounts()._refresh_trade_accounts_menu(true);
  EXPECT_EQ(stored_key(), "orvanta:data-only");
  EXPECT_TRUE(window().menus()._act_trade_only_orvanta->isChecked());
}

TEST_F(TradeAccountSelectionTest, ClickingTheSimulatorsAccountConnectsWithBothLightsGreen) {
  MainWindow& win = shown_window(1200, 800);
  WindowTradeAccounts& a = win.trade_accounts();
  if (!a._trade_accounts_dock) a._build_trade_accounts_dock();
  a._make_trade_accounts_dock_body();
  QTreeWidget* t = a._trade_accounts_dock_list;
  // With false the refresh connects nothing, so the connect below comes from the chosen row.
  a._refresh_trade_accounts_menu(false);
  // The same formatter gives the row its text, so the row can be found by it. Account 1 must be in
  // the cache, as the result is dereferenced unchecked.
  const QString label = WindowTradeAccounts::_format_trade_account_label(*store_->get_remote_account_cache(1));
  QTreeWidgetItem* row = row_named(t, label);
  ASSERT_NE(row, nullptr) << label.toStdString();
  // Making the row current is enough to choose the account; no mouse event is sent.
  t->setCurrentItem(row);
  ASSERT_TRUE(wait_for_title_suffix(" -> Connected"));
  EXPECT_EQ(win.windowTitle(), label + " -> Connected");
  QTest::qWait(50);
  ASSERT_TRUE(win.status()._make_extra_status_labels());
  for (QLabel* light : {win.status()._status_proxy_conn, win.status()._status_mt_conn}) {
    ASSERT_NE(light, nullptr);
    const QImage img = light->grab().toImage();
    int green = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // All three bounds are needed to tell green from its neighbours: (40, 200, 90) counts,
        // yellow such as (200, 200, 90) fails on red, and a light grey fails on red and blue. One
        // such pixel is enough for a light to pass.
        if (c.green() > 150 && c.red() < 80 && c.blue() < 150) ++green;
      }
    }
    EXPECT_GT(green, 0) << light->text().toStdString();
  }
  // A picture is saved only when the variable names a folder, and the test's result does not
  // depend on it.
  if (const QByteArray dir = qgetenv("ORVANTA_TEST_SHOT_DIR"); !dir.isEmpty()) {
    win.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/trade_accounts_connected.png"));
  }
}

}  // namespace
}  // namespace orvanta::test

#include "ui/window/window_feeds.h"
#include "ui/window/window_update_checks.h"

namespace orvanta::test {
namespace {

TEST_F(TradeAccountSelectionTest, TheReportContextAndTheStandbyFeedFollowTheSelection) {
  accounts()._select_trade_account_demo(QStringLiteral("77"));
  const Json context = window().update_checks()._trade_tools_report_context();
  EXPECT_EQ(context["selected_trade_account"]["key"], "orvanta:demo:77");
  EXPECT_EQ(context["selected_trade_account"]["kind"], "demo");
  EXPECT_EQ(context["trade_monitor_account_key"], "trade-account:orvanta:demo:77");
  // The report says only that there is a session, as a plain true, and does not carry its text.
  EXPECT_EQ(context["mt5_proxy_session"], true);

  // Fetched once and read again after the next selection, so the checks show that a holder handed
  // out earlier follows the change.
  const auto copy = window().feeds().proxy_connection_value();
  EXPECT_EQ(copy->get().session, "demo:77");
  EXPECT_EQ(copy->get().host, "demo-local");
  // No wait follows this call: the demo session must be gone from the copy before the new connect
  // has answered, or the feed could go on using it for the wrong account.
  accounts()._select_trade_account(1);
  EXPECT_TRUE(copy->get().session.isEmpty()) << "the old session leaves the copy at once";
  ASSERT_TRUE(wait_for_title_suffix(" -> Connected"));
  EXPECT_EQ(copy->get().session, *accounts()._mt5_proxy_session);
  EXPECT_EQ(copy->get().host, "127.0.0.1");
}

}  // namespace
}  // namespace orvanta::test

#include "ui/trading/trade_tools_report_dialog.h"
#include "widgets/modal_runner.h"

namespace orvanta::test {
namespace {

TEST_F(TradeAccountSelectionTest, HelpsReportActionRunsTheReportDialog) {
  int runs = 0;
  // Has to be in place before the action runs, because it answers the dialog with Rejected where a
  // user would otherwise have to close it. Other dialogs would get the same answer but are not
  // counted.
  ScopedModalRunner runner([&](QDialog& d) {
    if (dynamic_cast<TradeToolsReportDialog*>(&d) != nullptr) ++runs;
    return int(QDialog::Rejected);
  });
  window()._safe_call(QStringLiteral("_on_trade_tools_report"));
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace orvanta::test
