/*
 * Covers the window's update checks and the Help menu actions around them. Most tests emit the
 * update manager's signals by hand or replace a callback on WindowUpdateChecks, so results,
 * balloons and dialogs stay under their control; two run a check against a local server. A result
 * sets the badge, may announce a version once and, if _pending_public_after_update is set, lets
 * the message check start on the next turn of the event loop. Tests of that last step therefore
 * have to run the loop before they judge the outcome.
 */
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/settings_file.h"
#include "support/temp_home.h"
#include "support/tls_site.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/notices_fixture.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_public_messages.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_update_checks.h"
#include "ui/window/window_workspace.h"
#include "ui/window/worker_registry.h"
#include "update/update_manager.h"

namespace orvanta::test {
namespace {

using update::UpdateInfo;

class UpdateChecksTest : public NoticesTest {
 protected:
  // The base SetUp comes first because checks() is reached through the window. Both tray callbacks
  // are replaced: availability follows tray_available_, and a balloon is stored in balloons_
  // instead of being shown.
  void SetUp() override {
    NoticesTest::SetUp();
    checks()._tray_available = [this] { return tray_available_; };
    checks()._show_tray_message = [this](QSystemTrayIcon&, const QString& title, const QString& text) {
      balloons_.push_back({title, text});
    };
  }

  WindowUpdateChecks& checks() { return w().update_checks(); }
  QString update_text() { return w().menus()._act_update->text(); }
  // The Help menu has an icon only while the badge is on, so a null icon means off.
  bool badge_on() { return !w().menus()._help_menu->icon().isNull(); }
  size_t message_requests() { return requests_to(QStringLiteral("/api/desktop/public-messages/")).size(); }

  static UpdateInfo info(bool available, const QString& latest, const QString& notes = QString()) {
    UpdateInfo i;
    i.available = available;
    i.latest_version = latest;
    i.notes = notes;
    return i;
  }

  struct Balloon {
    QString title;
    QString text;
  };
  // Read by the callback whenever it is asked, so a test can change it between steps.
  bool tray_available_ = true;
  std::vector<Balloon> balloons_;
};

TEST_F(UpdateChecksTest, BadgeBalloonAndAnnouncedVersion) {
  ASSERT_NE(checks()._update_mgr, nullptr);
  EXPECT_EQ(update_text(), "Update");
  EXPECT_FALSE(badge_on());

  // The starting point for the table: 9.0.5 in the first step counts as new against it.
  set_last_notified_update_version(QStringLiteral("9.0.0"));
  // The steps build on one another. Badge, stored version and tray carry over and balloons is a
  // running total, so the rows can't be reordered or run alone.
  struct Step {
    const char* name;
    bool tray;
    std::optional<UpdateInfo> checked;  // nullopt: the check failed
    bool badge;
    size_t balloons;  // in total so far
    const char* announced;
  };
  // Step one records 9.0.5 although no balloon could be shown, so step two stays silent even with
  // a tray; its padded version shows that the text is trimmed before comparing. The last step gets
  // a balloon while the tray is reported absent, because the one made for 9.1.0 is reused.
  const Step steps[] = {
      {"no tray: badge only, still recorded", false, info(true, QStringLiteral("9.0.5")), true, 0, "9.0.5"},
      {"already announced: badge, no balloon", true, info(true, QStringLiteral(" 9.0.5 ")), true, 0, "9.0.5"},
      {"not available: badge off", true, info(false, QStringLiteral("9.0.5")), false, 0, "9.0.5"},
      {"newer: one balloon, recorded", true, info(true, QStringLiteral("9.1.0"), QStringLiteral("Faster.")), true, 1,
       "9.1.0"},
      {"the same again: no second balloon", true, info(true, QStringLiteral("9.1.0")), true, 1, "9.1.0"},
      {"a failure leaves the badge on", true, std::nullopt, true, 1, "9.1.0"},
      {"off again", true, info(false, QStringLiteral("9.1.0")), false, 1, "9.1.0"},
      {"a failure leaves the badge off", true, std::nullopt, false, 1, "9.1.0"},
      {"the tray, once made, stays", false, info(true, QStringLiteral("9.2.0")), true, 2, "9.2.0"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    tray_available_ = s.tray;
    if (s.checked) {
      // Emitting the manager's signal runs the window's handlers before emit returns, so the
      // results can be checked right below without a request or a wait.
      emit checks()._update_mgr->checked(*s.checked);
    } else {
      emit checks()._update_mgr->failed(QStringLiteral("HTTP Error 500: Internal Server Error"));
    }
    EXPECT_EQ(badge_on(), s.badge);
    EXPECT_EQ(update_text(), s.badge ? "Update (NEW)" : "Update");
    EXPECT_EQ(balloons_.size(), s.balloons);
    EXPECT_EQ(get_last_notified_update_version(), s.announced);
  }
  ASSERT_EQ(balloons_.size(), 2u);
  // Without notes the balloon is a single line; notes follow the version on a line of their own.
  EXPECT_EQ(balloons_[1].text, "New update available: 9.2.0");
  EXPECT_EQ(balloons_[0].title, "Orvanta Update");
  EXPECT_EQ(balloons_[0].text, "New update available: 9.1.0\nFaster.");
  EXPECT_NE(checks()._tray, nullptr);
  EXPECT_EQ(env_.prompt.count(), 0u);  // silent checks never show a box
}

TEST_F(UpdateChecksTest, RedDotIcon) {
  // The dot is round: the corners of the 10 by 10 image stay transparent and the middle is pure
  // red.
  const QImage image = WindowUpdateChecks::_make_red_dot_icon().pixmap(10, 10).toImage();
  ASSERT_EQ(image.size(), QSize(10, 10));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(9, 9).alpha(), 0);
}

TEST_F(UpdateChecksTest, MessagesFollowAResultOnlyWhenAskedAndOnTheNextTurn) {
  struct Case {
    const char* name;
    bool pending;
    bool failed;
    size_t fetches;
  };
  const Case cases[] = {
      {"result with the flag", true, false, 1},
      {"failure with the flag", true, true, 1},
      {"result without the flag", false, false, 0},
      {"failure without the flag", false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.sim.clear_requests();
    // Set by hand here. In normal running _run_periodic_checks() sets it when it starts an update
    // check.
    checks()._pending_public_after_update = c.pending;
    if (c.failed) {
      emit checks()._update_mgr->failed(QStringLiteral("boom"));
    } else {
      emit checks()._update_mgr->checked(info(false, QStringLiteral("1.0.0")));
    }
    // The flag is cleared while the signal is handled, before any fetch begins, so one request for
    // messages is used up by one result, whether that was a success or a failure.
    EXPECT_FALSE(checks()._pending_public_after_update);
    // Not yet: the check waits for the next turn of the event loop.
    EXPECT_EQ(w().workers().slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD)), nullptr);
    run_next_turn();
    if (c.fetches > 0) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return message_requests() == c.fetches; }, 10000));
    }
    // The slot must be empty before the next case, or a late request from this one would be
    // counted there. The count is then taken again, which also catches a fetch too many.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w().workers().slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD)) == nullptr; }, 10000));
    EXPECT_EQ(message_requests(), c.fetches);
  }
}

TEST_F(UpdateChecksTest, AResultArrivingAsTheWindowClosesStartsNoFetch) {
  checks()._pending_public_after_update = true;
  // This queues a message check for the next turn. The window is closed before that turn comes,
  // and the queued check must then start no worker.
  emit checks()._update_mgr->checked(info(false, QStringLiteral("1.0.0")));
  w().show();
  w().close();  // the shutdown runs before the queued message check
  run_next_turn();
  EXPECT_EQ(w().workers().slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD)), nullptr);
  EXPECT_EQ(message_requests(), 0u);
}

TEST_F(UpdateChecksTest, TimerDuringARunningCheckChecksMessagesAtOnceAndNoSecondUpdate) {
  // A site that takes connections and never answers keeps the check running.
  QTcpServer silent;
  // Without a port argument the system picks a free one. Connections are taken but no TLS answer
  // ever follows, which keeps is_busy() true.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()).toUtf8());
  // The current site is remembered, so the new environment value counts only after this reset.
  config::reset_current_site_for_testing();

  checks()._run_periodic_checks();
  EXPECT_TRUE(checks()._pending_public_after_update);
  update::UpdateManager* mgr = checks()._update_mgr;
  ASSERT_TRUE(mgr->is_busy());
  EXPECT_EQ(mgr->manifest_url(), QStringLiteral("https://127.0.0.1:%1/updates/latest.json").arg(silent.serverPort()));
  // Kept for comparison: the same pointer after the second call shows that the running worker was
  // not replaced.
  const auto* first = mgr->worker();
  EXPECT_EQ(w().workers().slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD)), nullptr);

  // The first call left the messages until the update check ends. This one finds the manager busy
  // and fetches them straight away, yet the flag stays set for the check that is still running.
  checks()._run_periodic_checks();
  EXPECT_EQ(mgr->worker(), first);  // no second update check
  EXPECT_NE(w().workers().slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD)), nullptr);  // messages at once
  EXPECT_TRUE(checks()._pending_public_after_update);

  silent.close();
  // The check would get no answer from this server, so its worker is shut down before the test
  // returns.
  mgr->shutdown(0);
  config::reset_current_site_for_testing();
}

TEST_F(UpdateChecksTest, OneSilentCheckAgainstTheTlsSite) {
  TlsSite tls;
  tls.set_updates(Json{{"version", "9.3.0"}, {"notes", "Notes here."}});
  ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, tls.base_url().toUtf8());
  config::reset_current_site_for_testing();
  // With no tray a new version gives the badge and the stored version but no balloon, which is
  // checked after the loop.
  tray_available_ = false;

  struct Case {
    const char* name;
    QString token;
  };
  const Case cases[] = {{"with the token", token()}, {"without a token", QString()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_desktop_token(*store_, c.token);
    tls.sim().clear_requests();
    // The first case leaves the badge on. Without this reset the wait below would succeed at once
    // in the second case, before its own check had a result.
    checks()._set_update_badge(false);
    checks()._run_periodic_checks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return update_text() == "Update (NEW)"; }, 15000));
    EXPECT_TRUE(badge_on());
    EXPECT_EQ(get_last_notified_update_version(), "9.3.0");
    EXPECT_FALSE(checks()._pending_public_after_update);
    const auto requests = tls.sim().requests();
    ASSERT_FALSE(requests.empty());
    // The manifest is the first request because the messages wait for its result. The token
    // travels in X-User-Token and not in Authorization; with no token that header reads as empty.
    EXPECT_EQ(requests.front().path, "/updates/latest.json");
    EXPECT_EQ(requests.front().header("X-User-Token"), c.token.toUtf8());
    EXPECT_TRUE(requests.front().header("Authorization").isEmpty());
    // If the manager were still busy, the next case would take the messages-at-once path and start
    // no update check of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checks()._update_mgr->is_busy(); }, 10000));
  }
  EXPECT_TRUE(balloons_.empty());
  // Without a token the message check that followed hid the banner.
  EXPECT_FALSE(banner_shown());
  // Lets the message worker finish while the local site still exists, as tls is destroyed when the
  // test returns.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w().workers().slot(QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD)) == nullptr; }, 10000));
  config::reset_current_site_for_testing();
}

TEST_F(UpdateChecksTest, FailedUpdateNoticeOnce) {
  const QString marker = WindowUpdateChecks::_update_failure_marker_path();
  EXPECT_EQ(marker, QDir(config::data_dir()).filePath(QStringLiteral("updates/last_update_failed.txt")));
  const QString tip = QStringLiteral(
      "Tip: If the app is installed under Program Files, run as Administrator or reinstall to a per-user folder.");
  struct Case {
    const char* name;
    // nullopt writes no file, whereas an empty array writes a file of zero bytes, and that file
    // alone is enough for the notice.
    std::optional<QByteArray> marker;
    QString text;
  };
  // The marker's trimmed text becomes the Log line. Bytes that are not valid text, or nothing at
  // all, leave that line out but keep the message and the tip.
  const Case cases[] = {
      {"no marker", std::nullopt, QString()},
      {"a log path", QByteArray("  /data/updates/apply_update_9.0.0.log\n"),
       "Update failed to apply (most likely permissions).\nLog: /data/updates/apply_update_9.0.0.log\n" + tip},
      {"no readable text", QByteArray("\xff\xfe \n"), "Update failed to apply (most likely permissions).\n" + tip},
      {"empty", QByteArray(), "Update failed to apply (most likely permissions).\n" + tip},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = env_.prompt.count();
    if (c.marker) write_test_file(marker, *c.marker);
    checks()._show_update_failure_if_any();
    // The marker is deleted even if its content could not be read. This is what limits the notice
    // to one showing: the second call below finds no file.
    EXPECT_FALSE(QFile::exists(marker));
    if (!c.marker) {
      EXPECT_EQ(env_.prompt.count(), before);
      continue;
    }
    ASSERT_EQ(env_.prompt.count(), before + 1);
    EXPECT_EQ(env_.prompt.last().kind, PromptKind::Warning);
    EXPECT_EQ(env_.prompt.last().title, "Update");
    EXPECT_EQ(env_.prompt.last().text, c.text);
    checks()._show_update_failure_if_any();  // shown once
    EXPECT_EQ(env_.prompt.count(), before + 1);
  }
}

TEST_F(UpdateChecksTest, HelpActions) {
  // About.
  w().menus()._help_menu->actions().back()->trigger();
  ASSERT_EQ(env_.prompt.count(), 1u);
  EXPECT_EQ(env_.prompt.last().kind, PromptKind::Information);
  EXPECT_EQ(env_.prompt.last().title, "About");
  EXPECT_TRUE(env_.prompt.last().text.startsWith(QLatin1String("Orvanta\n\n")));
  EXPECT_TRUE(env_.prompt.last().text.contains(config::get_current_version()));

  // Update runs the update dialog over the window.
  QString title;
  QWidget* parent = nullptr;
  // Called in place of running the dialog, which would otherwise wait for a user. Title and parent
  // are copied inside the callback, as the dialog need not exist after it.
  checks()._update_dialog_runner = [&](QWidget& dialog) {
    title = dialog.windowTitle();
    parent = dialog.parentWidget();
  };
  w().menus()._act_update->trigger();
  EXPECT_EQ(title, "Update");
  EXPECT_EQ(parent, &w());

  // The diagnostics report gets the store's file and the context.
  QString db_path;
  Json context;
  checks()._run_trade_tools_report_dialog = [&](const QString& path, const Json& ctx, QWidget*) {
    db_path = path;
    context = ctx;
  };
  for (QAction* action : w().menus()._help_menu->actions()) {
    if (action->text() == QLatin1String("trade-tools-report")) action->trigger();
  }
  EXPECT_EQ(db_path, env_.store_path());
  EXPECT_TRUE(context.contains("panels"));

  // A failing report shows its box.
  checks()._run_trade_tools_report_dialog = [](const QString&, const Json&, QWidget*) {
    throw std::runtime_error("no report today");
  };
  checks()._on_trade_tools_report();
  EXPECT_EQ(env_.prompt.last().title, "trade-tools-report");
  EXPECT_EQ(env_.prompt.last().text, "no report today");
}

TEST_F(UpdateChecksTest, ReportContext) {
  WindowTradeAccounts& accounts = w().trade_accounts();
  accounts._mt5_proxy_host = QStringLiteral("127.0.0.1");
  accounts._mt5_proxy_port = 7001;
  accounts._mt5_proxy_session = QStringLiteral("SESSION-SECRET-77");
  Json positions = Json::array();
  // 40 objects and one string make 41 elements, and the count takes them all. The last 30 are
  // tickets 12 to 40 plus the string, so 29 rows are left in the sample.
  for (int i = 1; i <= 40; ++i) {
    positions.push_back(Json{{"ticket", i}, {"symbol", "EURUSD"}, {"volume", 0.1}, {"comment", "orvanta-classic"}});
  }
  positions.push_back("not an object");
  w().trade_monitor()._live_trades_positions = positions;
  Json orders = Json::array();
  // Tickets run from 1001 to 1033, so the last 30 start at 1004. Order rows are copied whole,
  // extra included, while position rows are cut down to a fixed set of fields.
  for (int i = 1; i <= 33; ++i) orders.push_back(Json{{"ticket", 1000 + i}, {"extra", "kept"}});
  w().trade_monitor()._live_pending_orders = orders;

  const Json context = checks()._trade_tools_report_context();
  std::vector<std::string> keys;
  // Json keeps its keys in insertion order, so this compares the order of the fields as well as
  // their names.
  for (const auto& [key, value] : context.items()) keys.push_back(key);
  const std::vector<std::string> expected_keys = {
      "selected_trade_account",    "mt5_proxy_host",       "mt5_proxy_port",
      "mt5_proxy_session",         "data_server_status",   "trade_monitor_account_key",
      "live_positions_count",      "live_positions_sample", "live_pending_orders_count",
      "live_pending_orders_sample", "panels"};
  EXPECT_EQ(keys, expected_keys);
  // The data-only selection's record, in its field order.
  EXPECT_EQ(context["selected_trade_account"],
            (Json{{"key", "orvanta:data-only"}, {"family", "orvanta"}, {"kind", "data"}, {"local_account_id", 0},
                  {"account_no", ""}, {"raw", "orvanta:data-only"}, {"legacy", false}}));
  EXPECT_EQ(context["mt5_proxy_host"], "127.0.0.1");
  EXPECT_EQ(context["mt5_proxy_port"], 7001);
  // The report says only whether a session is set. The search through the serialised context
  // further down checks that its value appears nowhere, not just not here.
  EXPECT_EQ(context["mt5_proxy_session"], true);
  EXPECT_TRUE(context["trade_monitor_account_key"].is_null());
  EXPECT_EQ(context["live_positions_count"], 41);
  const Json& sample = context["live_positions_sample"];
  ASSERT_EQ(sample.size(), 29u);  // the last 30 elements, the one that is no object skipped
  EXPECT_EQ(sample.front()["ticket"], 12);
  EXPECT_EQ(sample.back()["ticket"], 40);
  std::vector<std::string> sample_keys;
  for (const auto& [key, value] : sample.front().items()) sample_keys.push_back(key);
  EXPECT_EQ(sample_keys, (std::vector<std::string>{"ticket", "position", "symbol", "type", "volume", "price_open",
                                                   "sl", "tp", "profit", "time", "time_msc"}));
  // The position rows had no sl; the field is still there, as null, so each sample row has the
  // same shape.
  EXPECT_TRUE(sample.front()["sl"].is_null());
  EXPECT_EQ(context["live_pending_orders_count"], 33);
  ASSERT_EQ(context["live_pending_orders_sample"].size(), 30u);
  EXPECT_EQ(context["live_pending_orders_sample"].front(), (Json{{"ticket", 1004}, {"extra", "kept"}}));
  const Json& panels = context["panels"];
  // Compared before the loop, which takes its bound from the report and would otherwise pass over
  // a missing panel.
  ASSERT_EQ(panels.size(), static_cast<size_t>(w().workspace()._panels.size()));
  for (size_t i = 0; i < panels.size(); ++i) {
    ChartPanel* panel = w().workspace()._panels[static_cast<int>(i)];
    EXPECT_EQ(panels[i], (Json{{"chart_id", panel->chart_id},
                               {"symbol", panel->symbol().toStdString()},
                               {"timeframe", panel->timeframe().toStdString()}}));
  }
  EXPECT_EQ(QString::fromStdString(json_ordinary(context)).indexOf(QLatin1String("SESSION-SECRET")), -1);

  // Steps with a fallback keep their keys when their source fails.
  checks()._get_selected_trade_account_state = []() -> Json { throw std::runtime_error("x"); };
  checks()._get_trade_monitor_account_key = []() -> std::optional<QString> { throw std::runtime_error("y"); };
  accounts._mt5_proxy_session.reset();
  const Json fallback = checks()._trade_tools_report_context();
  EXPECT_EQ(fallback["selected_trade_account"], Json::object());
  EXPECT_TRUE(fallback["trade_monitor_account_key"].is_null());
  EXPECT_EQ(fallback["mt5_proxy_session"], false);

  // The callbacks are asked again for each context, so replacing them is enough to change the next
  // report.
  checks()._get_selected_trade_account_state = [] { return Json{{"key", "orvanta:demo:5"}, {"family", "orvanta"}}; };
  checks()._get_trade_monitor_account_key = [] { return std::optional<QString>(QStringLiteral("trade-account:x")); };
  const Json seamed = checks()._trade_tools_report_context();
  EXPECT_EQ(seamed["selected_trade_account"]["key"], "orvanta:demo:5");
  EXPECT_EQ(seamed["trade_monitor_account_key"], "trade-account:x");
}

}  // namespace
}  // namespace orvanta::test
