/*
 * Runs the trade accounts dialog against a real cache database in a temporary home and a simulated
 * server that plays both the website and the trading proxy. Free functions for parsing, signatures
 * and detail text are checked first, without a dialog. The dialog tests then prepare token, cache
 * and simulator options, call open(), and let the event loop run, because the remote refresh
 * starts on its first turn and finishes in a worker. Preparation has to precede open(), or that
 * refresh would run under the wrong conditions. Results are read from the widgets, the recorded
 * prompts and two signal spies.
 */
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/site_auth.h"
#include "storage/candle_store.h"
#include "support/fake_prompt.h"
#include "support/fake_url_opener.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "ui/trading/trade_accounts_dialog.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

TEST(TradeAccountsHostPort, Table) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  // One colon splits host from port, and a port that is not a number or is out of range (70000)
  // becomes 8900. With two colons nothing is split, so "a:b:9100" stays the host. ":9100" has no
  // host part: the port is used, yet the whole text is kept as host.
  const Case cases[] = {
      {"proxy.local:9100", "proxy.local", 9100}, {"proxy.local", "proxy.local", 8900},
      {"a:b:9100", "a:b:9100", 8900},            {"", "", 8900},
      {" h : 70000 ", "h", 8900},                {":9100", ":9100", 9100},
      {"h:abc", "h", 8900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ProxyHostPort hp = _parse_host_port(QString::fromLatin1(c.text));
    EXPECT_EQ(hp.host, QString::fromLatin1(c.host));
    EXPECT_EQ(hp.port, c.port);
  }
}

TEST(TradeAccountsSignature, SortedKeysAndNonAsciiKept) {
  const QString sig = _remote_signature(QStringLiteral(" h "), 9100, QStringLiteral(" 7 "), QStringLiteral(" p\u00e4ss "),
                                        QStringLiteral("S"));
  // Keys come out sorted, and host and login are trimmed while the password keeps its spaces. The
  // literal is put together around QChar because a raw string would not translate the escape for
  // the umlaut.
  EXPECT_EQ(sig, QStringLiteral(R"({"host": "h", "login": "7", "password": " p)") + QChar(0xe4) +
                     QStringLiteral(R"(ss ", "port": 9100, "server": "S"})"));
  // Differs only in the spaces around the password, which must be enough to change the signature.
  EXPECT_NE(sig, _remote_signature(QStringLiteral("h"), 9100, QStringLiteral("7"), QStringLiteral("p\u00e4ss"),
                                   QStringLiteral("S")));
}

// Unset values still get their line, shown as "-" or "Not resolved", so the layout is fixed. A
// failure ends with the error, the preview and one indented line per attempt.
TEST(TradeAccountsDetails, LinesFollowTheResult) {
  RemoteAccountsFetchResult r;
  r.ok = false;
  r.base_url = QStringLiteral("http://127.0.0.1:1");
  r.endpoint = QStringLiteral("api/desktop/remote-accounts/");
  r.status_code = 500;
  r.error = QStringLiteral("HTTP 500");
  r.response_preview = QStringLiteral("boom");
  r.attempts = {QStringLiteral("a 500"), QStringLiteral("b 404")};
  EXPECT_EQ(_build_remote_fetch_details(r),
            QStringLiteral("Connected Email: Not resolved\nAPI Base URL: http://127.0.0.1:1\n"
                           "Remote Endpoint: api/desktop/remote-accounts/\nRemote URL: -\nRemote HTTP Status: 500\n"
                           "Auth Endpoint: api/desktop/auth/me\nAuth URL: -\nAuth HTTP Status: -\n"
                           "Fetch Error: HTTP 500\nRemote Response Preview: boom\nAttempts:\n  a 500\n  b 404"));
  DemoAccountsFetchResult d;
  d.ok = true;
  d.status_code = 200;
  d.connected_email = QStringLiteral("t@x");
  d.api_count = 3;
  d.normalized_count = 2;
  d.response_preview = QStringLiteral("must not show");
  // On success the counts close the text and the preview is left out even though it is filled. The
  // cached count comes from the second argument, not from the result.
  const QString text = _build_demo_fetch_details(d, 2);
  EXPECT_TRUE(text.endsWith(QStringLiteral("API List Count: 3\nNormalized Count: 2\nCached Count: 2"))) << (text).toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Preview")));
}

// A store in a temporary home and orvanta-sim as the site and the trading
// proxy; the token is stored only when a test asks for it.
class TradeAccountsDialogTest : public ::testing::Test {
 protected:
  // The override needs the simulator's address, so sim_ must stay declared above override_:
  // members are initialised in declaration order, whatever the initialiser list says. The same
  // goes for home_, whose data directory the store is opened in.
  TradeAccountsDialogTest() : override_(config::SITE_BASE_OVERRIDE_ENV, sim_.base_url().toUtf8()) {
    store_ = std::make_unique<CandleStore>(QDir(home_.data_dir()).filePath(QStringLiteral("orvanta_cache.sqlite")));
  }
  ~TradeAccountsDialogTest() override {
    // The dialog works on a raw pointer to the store, so it has to go before the store is closed.
    // Left to the members' own destruction, it would go after close().
    dialog_.reset();
    store_->close();
  }
  void store_token() {
    QString token;
    // The token is filled in through a reference and used right after, which relies on run()
    // returning only once the callback is done.
    sim_.run([&](sim::SimServer& s) { token = sim::accepted_desktop_token(s); });
    set_desktop_token(*store_, token);
  }
  void cache_sim_remote_accounts() {
    Json remote;
    sim_.run([&](sim::SimServer& s) { remote = sim::sim_remote_accounts(s); });
    // A failed ASSERT leaves just this helper, not the calling test, which would carry on with
    // whatever the cache holds.
    ASSERT_EQ(store_->replace_remote_accounts_cache(remote), 2);
  }
  // Each call destroys the dialog of the call before, so references returned earlier must not be
  // used again. The spies are attached after construction and start at zero; they still catch the
  // first refresh because that waits for the event loop.
  TradeAccountsDialog& open(const QString& section = QStringLiteral("remote")) {
    dialog_ = std::make_unique<TradeAccountsDialog>(store_.get(), nullptr, section);
    changed_ = std::make_unique<QSignalSpy>(dialog_.get(), &TradeAccountsDialog::accounts_changed);
    picked_ = std::make_unique<QSignalSpy>(dialog_.get(), &TradeAccountsDialog::selection_requested);
    return *dialog_;
  }
  bool wait_idle() {
    // Waits by processing events, which lets worker results reach the dialog; a plain sleep would
    // not. Gives up after 20 seconds.
    return QTest::qWaitFor([&] { return !dialog_->has_running_workers(); }, 20000);
  }
  bool wait_status(const QString& prefix) {
    return QTest::qWaitFor([&] { return dialog_->remote_status->text().startsWith(prefix); }, 20000);
  }
  void set_sim(const char* group, const char* key, const Json& value) {
    sim_.run([&](sim::SimServer& s) { s.state()[group][key] = value; });
  }
  void test_and_wait() {
    dialog_->remote_test_button->click();
    // Relies on the click having created the worker before it returns; otherwise the pointer would
    // be null already and the wait would end at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->_remote_test_worker; }, 20000));
  }

  // Declaration order matters in both directions: the home and the simulator are set up first and,
  // as members are destroyed in reverse, go away last.
  TempHome home_;
  sim::SimServerThread sim_;
  ScopedEnv override_;
  std::unique_ptr<CandleStore> store_;
  FakePrompt prompt_;
  FakeUrlOpener urls_;
  std::unique_ptr<TradeAccountsDialog> dialog_;
  std::unique_ptr<QSignalSpy> changed_;
  std::unique_ptr<QSignalSpy> picked_;
};

TEST_F(TradeAccountsDialogTest, WithoutATokenTheCacheShowsAndFetchWarns) {
  cache_sim_remote_accounts();
  TradeAccountsDialog& d = open();
  // Gives the refresh its first turn. Without a token it ends there with a status text, and the
  // cached rows stay listed.
  QCoreApplication::processEvents();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Trade Accounts"));
  EXPECT_EQ(d.size(), QSize(920, 540));
  EXPECT_EQ(d.tabs->tabText(0), QStringLiteral("Orvanta \u2013 Demo Account"));
  EXPECT_EQ(d.tabs->currentIndex(), 1);
  EXPECT_EQ(d.tab_hint->text(), QStringLiteral("Orvanta \u2013 Remote Account"));
  EXPECT_EQ(d.remote_list->count(), 2);
  EXPECT_EQ(d.remote_status->text(), QStringLiteral("Desktop token is missing. Set your token first, then refresh again."));
  EXPECT_FALSE(d.has_running_workers());
  EXPECT_EQ(d.remote_login->text(), QStringLiteral("5100001"));
  EXPECT_EQ(d.remote_assigned->text(), QStringLiteral("sim-host-1 / slot #1"));
  EXPECT_EQ(d.remote_password->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(d.remote_password->isReadOnly());
  EXPECT_TRUE(d.remote_password->toolTip().isEmpty());

  d.tabs->setCurrentIndex(0);
  d.demo_fetch_button->click();
  ASSERT_EQ(prompt_.count(), 1u);
  EXPECT_EQ(prompt_.last().kind, PromptKind::Warning);
  EXPECT_EQ(prompt_.last().title, QStringLiteral("Demo Accounts"));
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Desktop token is missing. Please sign in first."));
  // The warning replaces the fetch; no worker may have been started behind it.
  EXPECT_FALSE(d.has_running_workers());
}

// Follows the Select button through one session. A passed Test enables it for the account on show,
// and changing the row or refilling the list takes that away again, even if the same account ends
// up selected.
TEST_F(TradeAccountsDialogTest, SelectNeedsASuccessfulTestOfTheValuesShown) {
  store_token();
  TradeAccountsDialog& d = open();
  ASSERT_TRUE(changed_->wait(20000));  // the refresh on the first turn
  // The signal says the accounts changed, not that the worker has ended, so idleness is waited for
  // separately before the buttons are checked.
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(d.remote_list->count(), 2);
  EXPECT_TRUE(d.remote_status->text().startsWith(QStringLiteral("Loaded 2 remote account(s)"))) << (d.remote_status->text()).toStdString();
  EXPECT_TRUE(d.remote_test_button->isEnabled());
  EXPECT_FALSE(d.remote_select_button->isEnabled());

  // A double-click before any Test.
  emit d.remote_list->itemDoubleClicked(d.remote_list->item(0));
  ASSERT_EQ(prompt_.count(), 1u);
  EXPECT_EQ(prompt_.last().title, QStringLiteral("Test Required"));
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Please test this remote account endpoint once before selecting it."));
  // Double-clicking goes through the same requirement as the button: it warns and requests no
  // selection.
  EXPECT_TRUE(picked_->isEmpty());

  test_and_wait();
  EXPECT_EQ(d.remote_status->text(), QStringLiteral("Proxy connection successful. This remote account is ready to select."));
  EXPECT_TRUE(d.remote_select_button->isEnabled());

  // Another row and back: the Test no longer counts.
  d.remote_list->setCurrentRow(1);
  d.remote_list->setCurrentRow(0);
  EXPECT_FALSE(d.remote_select_button->isEnabled());
  test_and_wait();
  ASSERT_TRUE(d.remote_select_button->isEnabled());

  // A refresh from the site refills the list: a new Test is needed.
  d.remote_refresh_button->click();
  ASSERT_TRUE(changed_->wait(20000));
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(d.remote_select_button->isEnabled());
  EXPECT_EQ(d._current_id, std::optional<std::int64_t>(1));
  // The account shown stays shown through a refresh.
  d.remote_list->setCurrentRow(1);
  d.remote_refresh_button->click();
  ASSERT_TRUE(changed_->wait(20000));
  ASSERT_TRUE(wait_idle());
  // The earlier refresh kept id 1, which is also the first row, so it alone could not tell keeping
  // from resetting. Repeating it with id 2 does.
  EXPECT_EQ(d._current_id, std::optional<std::int64_t>(2));
  d.remote_list->setCurrentRow(0);
  test_and_wait();

  d.remote_select_button->click();
  ASSERT_EQ(picked_->count(), 1);
  EXPECT_EQ(picked_->at(0).at(0).toString(), QStringLiteral("orvanta:remote:1"));
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // The one box counted is the warning from the double-click.
  EXPECT_EQ(prompt_.count(), 1u);  // no box on success
}

TEST_F(TradeAccountsDialogTest, FailedTestsReportTheProxysText) {
  struct Case {
    const char* knob;
    Json value;
    const char* error;
  };
  // The reason is taken from whatever the reply offers: the code of an error object, the plain
  // error string, or a message quoting text that is not JSON. No reply at all has a wording of its
  // own.
  const Case cases[] = {
      {"empty", 1, "empty response from proxy"},
      {"next_reply", R"({"ok": false, "error": {"code": "E_LOGIN"}})", "E_LOGIN"},
      {"next_reply", R"({"ok": false, "error": "bad password"})", "bad password"},
      {"next_reply", "not json", "invalid JSON response: not json"},
  };
  cache_sim_remote_accounts();
  TradeAccountsDialog& d = open();
  QCoreApplication::processEvents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    set_sim("trading_proxy", c.knob, c.value);
    // The recorder is shared by the whole loop, so each round checks for exactly one more box
    // instead of a fixed total.
    const size_t boxes = prompt_.count();
    test_and_wait();
    EXPECT_TRUE(d.remote_status->text().startsWith(QStringLiteral("Proxy test failed: ") + QString::fromLatin1(c.error) +
                                                   QStringLiteral("\nIf this is the first MT5 login")))
        << (d.remote_status->text()).toStdString();
    ASSERT_EQ(prompt_.count(), boxes + 1);
    EXPECT_EQ(prompt_.last().title, QStringLiteral("Remote Account Test"));
    EXPECT_TRUE(prompt_.last().text.startsWith(QStringLiteral("Connection test failed.\n\n") + QString::fromLatin1(c.error)))
        << (prompt_.last().text).toStdString();
    EXPECT_FALSE(d.remote_select_button->isEnabled());
    // A failure keeps Select off but must leave Test usable for another try.
    EXPECT_TRUE(d.remote_test_button->isEnabled());
  }
  // The request carried the Test's own timings.
  Json lines;
  sim_.run([&](sim::SimServer& s) { lines = s.state()["trading_proxy"]["lines"]; });
  // Has to stop the test here, since back() on an empty array is undefined.
  ASSERT_TRUE(lines.is_array() && !lines.empty());
  const Json last = json_parse(lines.back().get<std::string>()).value();
  EXPECT_EQ(last.value("cmd", ""), "mt5.connect");
  EXPECT_EQ(last.value("timeout_ms", 0), 30000);
  EXPECT_FALSE(last.contains("session"));
}

TEST_F(TradeAccountsDialogTest, FormRowsAndMissingValues) {
  struct Case {
    const char* item;
    const char* host;
    const char* port;
    const char* assigned;
    const char* missing;  // the Test's box, or "" for none
  };
  // The stored address is split for the form, with 8900 filled in when no port can be split off.
  // With no address at all the port stays empty too. A slot without a host name reads "slot #3".
  // The three later items each lack one required value, and the Test has to name that one.
  const Case cases[] = {
      {R"({"id": 1, "display_name": "A", "ip_address": "px.local:9100", "login": "7", "password": "p", "server_name": "S",
           "can_connect": true})",
       "px.local", "9100", "", ""},
      {R"({"id": 1, "display_name": "A", "ip_address": "px.local", "assigned_slot_no": 3, "can_connect": true,
           "password": "p", "server_name": "S"})",
       "px.local", "8900", "slot #3", "Account No is required."},
      {R"({"id": 1, "display_name": "A", "ip_address": "a:b:9100", "login": "7", "server_name": "S", "can_connect": true})",
       "a:b:9100", "8900", "", "Password is required."},
      {R"({"id": 1, "display_name": "A", "login": "7", "password": "p", "server_name": "S", "can_connect": true})", "",
       "", "", "Proxy IP / Domain is required."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(store_->replace_remote_accounts_cache(Json::array({J(c.item)})), 1);
    TradeAccountsDialog& d = open();
    EXPECT_EQ(d.remote_host->text(), QString::fromLatin1(c.host));
    EXPECT_EQ(d.remote_port->text(), QString::fromLatin1(c.port));
    EXPECT_EQ(d.remote_assigned->text(), QString::fromLatin1(c.assigned));
    // The complete item is skipped because its Test would really start; here just its form fields
    // matter.
    if (*c.missing) {
      const size_t boxes = prompt_.count();
      d._test_remote_account();
      ASSERT_EQ(prompt_.count(), boxes + 1);
      EXPECT_EQ(prompt_.last().title, QStringLiteral("Missing"));
      EXPECT_EQ(prompt_.last().text, QString::fromLatin1(c.missing));
      EXPECT_FALSE(d._remote_test_worker);
    }
  }
}

TEST_F(TradeAccountsDialogTest, DemoFetchShowsTheFirstListedAccount) {
  store_token();
  // The order tells two rules apart. The list is sorted by number, so 2 comes first (a text sort
  // would start with 12), while the row made current is 7, the first one the site listed.
  set_sim("options", "demo_accounts_numbers", "7,2,12");
  TradeAccountsDialog& d = open(QStringLiteral("demo"));
  EXPECT_EQ(d.tabs->currentIndex(), 0);
  ASSERT_TRUE(changed_->wait(20000));  // the remote refresh runs on any tab
  // The remote refresh has to be over before the button is clicked, or its signal could be taken
  // for that of the demo fetch.
  ASSERT_TRUE(wait_idle());
  d.demo_fetch_button->click();
  ASSERT_TRUE(changed_->wait(20000));
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(d.demo_list->count(), 3);
  EXPECT_EQ(d.demo_list->item(0)->data(Qt::UserRole).toString(), QStringLiteral("2"));
  EXPECT_EQ(d.demo_list->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("7"));
  EXPECT_EQ(d.demo_account_no->text(), QStringLiteral("7"));
  EXPECT_EQ(d.demo_leverage->text(), QStringLiteral("1:100"));
  EXPECT_EQ(d.demo_email->text(), QString::fromLatin1(sim::SIM_ACCOUNT_EMAIL));
  EXPECT_TRUE(d.demo_status->text().startsWith(QStringLiteral("Fetched 3 demo account(s) from the website. HTTP 200;")))
      << (d.demo_status->text()).toStdString();
  ASSERT_EQ(prompt_.count(), 1u);
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Demo accounts fetched successfully."));
  EXPECT_TRUE(prompt_.last().detailed_text.contains(QStringLiteral("Cached Count: 3")));

  d.demo_select_button->click();
  // Demo accounts can be selected without a Test, unlike remote ones.
  ASSERT_EQ(picked_->count(), 1);
  EXPECT_EQ(picked_->at(0).at(0).toString(), QStringLiteral("orvanta:demo:7"));
}

TEST_F(TradeAccountsDialogTest, FailedFetchesKeepTheCacheAndReport) {
  store_token();
  cache_sim_remote_accounts();
  // A sparse row on purpose: with no display name one is made from the number, "Ovt-Demo-77", and
  // a leverage of 0 is shown as "-".
  ASSERT_EQ(store_->replace_demo_accounts_cache(J(R"([{"account_no": "77", "leverage": 0}])")), 1);
  set_sim("options", "remote_accounts_status", "500,500,500");
  set_sim("options", "demo_accounts_status", "500,500,500");
  TradeAccountsDialog& d = open();
  // Waits for the box because accounts_changed is not emitted when a fetch fails; waiting for that
  // signal would run into the timeout.
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompt_.count() == 1; }, 20000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(d.remote_status->text(),
            QStringLiteral("Remote account sync failed. Existing cached items were kept if available."));
  EXPECT_EQ(prompt_.last().title, QStringLiteral("Remote Accounts Sync"));
  EXPECT_TRUE(prompt_.last().text.contains(QStringLiteral("Remote HTTP Status: 500"))) << prompt_.last().text.toStdString();
  EXPECT_EQ(d.remote_list->count(), 2);
  EXPECT_TRUE(changed_->isEmpty());

  EXPECT_EQ(d.demo_display_name->text(), QStringLiteral("Ovt-Demo-77"));
  EXPECT_EQ(d.demo_leverage->text(), QStringLiteral("-"));
  d.demo_fetch_button->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompt_.count() == 2; }, 20000));
  EXPECT_EQ(prompt_.last().title, QStringLiteral("Demo Accounts"));
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Failed to fetch demo accounts."));
  EXPECT_TRUE(prompt_.last().informative_text.startsWith(
      QStringLiteral("Connected Email: %1\nDemo HTTP Status: 500\nError: ").arg(QString::fromLatin1(sim::SIM_ACCOUNT_EMAIL))))
      << prompt_.last().informative_text.toStdString();
  EXPECT_TRUE(d.demo_status->text().startsWith(QStringLiteral("Fetch failed: "))) << d.demo_status->text().toStdString();
  EXPECT_TRUE(d.demo_fetch_button->isEnabled());
  ASSERT_EQ(d.demo_list->count(), 1);
  // Checked in the store as well as in the list, since a failed fetch must not replace the cached
  // rows with an empty result.
  EXPECT_EQ(store_->list_demo_accounts_cache(500).size(), 1u);
  EXPECT_TRUE(changed_->isEmpty());
}

TEST_F(TradeAccountsDialogTest, ASelectionKeyOpensItsTabAndRowAndThePlaceholderPicks) {
  set_sim("options", "remote_accounts_count", "3");
  Json remote;
  sim_.run([&](sim::SimServer& s) { remote = sim::sim_remote_accounts(s); });
  ASSERT_EQ(store_->replace_remote_accounts_cache(remote), 3);
  TradeAccountsDialog& d = open(QStringLiteral("demo"));
  // The key's prefix picks the tab and its last part is the account id: id 2 is found in the
  // second row, index 1, although the dialog was opened on the demo tab.
  d.set_current_selection_key(QStringLiteral("orvanta:remote:2"));
  EXPECT_EQ(d.tabs->currentIndex(), 1);
  EXPECT_EQ(d.remote_list->currentRow(), 1);
  EXPECT_EQ(d.remote_login->text(), QStringLiteral("5100002"));
  d.set_current_selection_key(QStringLiteral("tarsel:not-implemented"));
  EXPECT_EQ(d.tabs->currentIndex(), 2);
  EXPECT_EQ(d.tab_hint->text(), QStringLiteral("TARSEL-Finance-Account"));
  // No key at all goes back to the first tab.
  d.set_current_selection_key(std::nullopt);
  EXPECT_EQ(d.tabs->currentIndex(), 0);
  d.tarsel_select_button->click();
  ASSERT_EQ(picked_->count(), 1);
  // The third tab has no account behind it; its button sends this fixed key and accepts the
  // dialog.
  EXPECT_EQ(picked_->at(0).at(0).toString(), QStringLiteral("tarsel:not-implemented"));
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(TradeAccountsDialogTest, OnlyWebLinksOpen) {
  struct Case {
    const char* link;
    bool opens;
  };
  // One web address, then a local file, a custom scheme and an empty link. The last three are
  // treated alike, as if no link existed.
  const Case cases[] = {{"https://site.example/setup/1", true},
                        {"file:///usr/bin/xterm", false},
                        {"orvanta-run://x", false},
                        {"", false}};
  int opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    Json item = J(R"({"id": 1, "display_name": "A", "ip_address": "h:1", "login": "7", "password": "p", "server_name": "S"})");
    item["setup_url"] = c.link;
    ASSERT_EQ(store_->replace_remote_accounts_cache(Json::array({item})), 1);
    // A new dialog per round, because the cached item with the new link has to be loaded into the
    // form.
    TradeAccountsDialog& d = open();
    const size_t boxes = prompt_.count();
    d._open_remote_setup_url();
    if (c.opens) {
      ++opened;
      EXPECT_EQ(prompt_.count(), boxes);
    } else {
      ASSERT_EQ(prompt_.count(), boxes + 1);
      EXPECT_EQ(prompt_.last().title, QStringLiteral("Setup Link"));
      EXPECT_EQ(prompt_.last().text, QStringLiteral("No setup link is available for this remote account yet."));
    }
    // The opener keeps its list across rounds, so the running count also proves that a refused
    // link added nothing.
    ASSERT_EQ(urls_.opened().size(), opened);
  }
  EXPECT_EQ(urls_.opened().at(0), QUrl(QStringLiteral("https://site.example/setup/1")));
}

// Closing the dialog does not discard a running refresh: its accounts still reach the cache and
// the signal is still emitted once.
TEST_F(TradeAccountsDialogTest, ALateResultIsAppliedAfterTheDialogClosed) {
  store_token();
  set_sim("options", "remote_accounts_count", "3");
  // Allocated with new and not held by the fixture, because release_when_idle() leads to the
  // dialog deleting itself; a second owner would delete it twice.
  auto* d = new TradeAccountsDialog(store_.get(), nullptr);
  QSignalSpy changed(d, &TradeAccountsDialog::accounts_changed);
  QSignalSpy destroyed(d, &QObject::destroyed);
  QCoreApplication::processEvents();  // starts the refresh
  // Makes sure the refresh is still running, otherwise the result would not be a late one.
  ASSERT_TRUE(d->has_running_workers());
  d->reject();
  d->release_when_idle();
  // From here on d points to a destroyed object, so the remaining checks use just the spy and the
  // store.
  ASSERT_TRUE(destroyed.wait(20000));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(store_->list_remote_accounts_cache(50).size(), 3u);
}

}  // namespace
}  // namespace orvanta::test
