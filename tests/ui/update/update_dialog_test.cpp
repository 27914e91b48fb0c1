/*
 * Drives the update dialog against a local TLS site and checks what it shows, unlocks and requests
 * through check, download, history, closing and the final apply step. The check begins as the
 * dialog is built, so `open` sets the site's answers first, and most tests then call
 * `wait_checked` before they use the buttons. Prompts, quits and the details window end up in
 * fixture fields that the tests compare. Tests that stage a package replace the process hooks on
 * the dialog's manager before they click update, and the last one passes the recorded start
 * arguments on to `run_from_cli`.
 */
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/state_store.h"
#include "support/fake_prompt.h"
#include "support/tls_site.h"
#include "ui/update/update_dialog.h"
#include "update/update_apply.h"
#include "update/update_manager.h"
#include "update/update_worker.h"

namespace orvanta {
namespace {

using test::FakePrompt;
using test::TlsSite;
using update::UpdateManager;

// A key that was never set gives the caller's fallback, while a stored empty string counts as a
// value and is returned as it is.
class MemoryState : public StateStore {
 public:
  QString get_state(const QString& key, const QString& fallback) override { return values.value(key, fallback); }
  void set_state(const QString& key, const QString& value) override { values[key] = value; }
  QMap<QString, QString> values;
};

// A dialog against the TLS site, with a stored token, a fake prompt, and
// quits and history windows that only record.
class UpdateDialogTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so `site_` already has its address when `override_`
  // puts it into the environment. Moving `override_` above `site_` would read an object that does
  // not exist yet. The token is stored here so that it is there before a test opens a dialog.
  UpdateDialogTest() : override_(config::SITE_BASE_OVERRIDE_ENV, site_.base_url().toUtf8()) {
    store_.set_state(QString::fromLatin1(STATE_KEY_DESKTOP_TOKEN), QStringLiteral("tok-7"));
  }

  // The hooks write to the fixture through `this`, so the dialog must be gone before the fixture
  // is. Tests keep it in a local variable, which ensures that.
  std::unique_ptr<UpdateDialog> open(const Json& knobs) {
    site_.set_updates(knobs);
    auto dialog = std::make_unique<UpdateDialog>(&store_);
    dialog->set_quit_hook([this] { ++quits_; });
    dialog->set_details_runner([this](QDialog& d) {
      details_title_ = d.windowTitle();
      // The texts are copied during the call because the details window is only borrowed here. The
      // marker text turns a missing label into a failed comparison instead of a null access.
      auto* label = d.findChild<QLabel*>(QStringLiteral("update_details_text"));
      details_text_ = label ? label->text() : QStringLiteral("<no label>");
      details_format_ = label ? label->textFormat() : Qt::AutoText;
    });
    return dialog;
  }

  // Waits for the check that every dialog starts when it opens.
  static bool wait_checked(UpdateDialog& d) {
    // The spies only see signals emitted after this point, so call this soon after `open`, before
    // anything else turns the event loop; otherwise the wait can run its full 10 seconds and
    // return false. A failed check also ends the wait with true, so the result says that the check
    // is over, not that it succeeded.
    QSignalSpy spy(d.manager(), &UpdateManager::checked);
    QSignalSpy failed(d.manager(), &UpdateManager::failed);
    return QTest::qWaitFor([&] { return !spy.isEmpty() || !failed.isEmpty(); }, 10000);
  }

  TlsSite site_;
  test::ScopedEnv override_;
  MemoryState store_;
  FakePrompt prompt_;
  int quits_ = 0;
  QString details_title_;
  QString details_text_;
  Qt::TextFormat details_format_ = Qt::AutoText;
};

TEST_F(UpdateDialogTest, OpensBusyCheckingThenShowsWhatTheCheckFound) {
  // The test does not turn the event loop before `wait_checked`, so the first group of
  // expectations describes the dialog while its check is still open.
  auto d = open(Json{{"version", "9.0.0"}, {"notes", "Faster.\n<b>Bold?</b>"}});
  EXPECT_EQ(d->windowTitle(), "Update");
  EXPECT_TRUE(d->isModal());
  EXPECT_EQ(d->current_label()->text(), "Current version: " + config::get_current_version());
  EXPECT_EQ(d->latest_label()->text(), "Latest version: -");
  EXPECT_EQ(d->status_label()->text(), "Status: idle");
  for (QPushButton* b : {d->check_button(), d->close_button(), d->update_button(), d->detail_button()}) {
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  }
  EXPECT_EQ(d->progress_bar()->maximum(), 100);  // at 0 during a check, not the busy indicator
  EXPECT_EQ(d->progress_bar()->value(), 0);

  ASSERT_TRUE(wait_checked(*d));
  EXPECT_EQ(prompt_.count(), 0u);
  EXPECT_EQ(d->latest_label()->text(), "Latest version: 9.0.0");
  EXPECT_EQ(d->status_label()->text(), "Status: new update available (zip)");
  // The dialog is not shown in this test, so `isVisible` would be false whatever the check found.
  // `isVisibleTo` tells whether the area would appear along with the dialog.
  EXPECT_TRUE(d->notes_area()->isVisibleTo(d.get()));
  EXPECT_EQ(d->notes_label()->text(), "Notes:\nFaster.\n<b>Bold?</b>");
  // The notes come from the site. Plain text keeps `<b>` as typed characters, where Qt's automatic
  // format could turn it into markup.
  EXPECT_EQ(d->notes_label()->textFormat(), Qt::PlainText);
  EXPECT_EQ(d->notes_area()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_GE(d->notes_area()->maximumHeight(), 140);
  EXPECT_LE(d->notes_area()->maximumHeight(), 260);
  for (QPushButton* b : {d->check_button(), d->close_button(), d->update_button(), d->detail_button()}) {
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
  }
  // The dialog's manager asked the current site, with the stored token.
  const auto requests = site_.sim().requests();
  // This has to stop the test, since `back()` on an empty list is undefined.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/updates/latest.json");
  EXPECT_EQ(requests.back().header("X-User-Token"), "tok-7");
}

TEST_F(UpdateDialogTest, WhatEachCheckLeavesEnabled) {
  const QString current = config::get_current_version();
  struct Case {
    const char* name;
    Json knobs;
    QString status;
    bool update;
    bool detail;
    bool notes;
  };
  // The first case takes its version from the running program, so it stays "up to date" when the
  // version changes. The last one shows that a newer version without a download address is
  // reported as up to date and leaves the update button locked, while the history can still be
  // opened.
  const Case cases[] = {
      {"up to date, no notes", Json{{"version", current.toStdString()}, {"notes", ""}}, "Status: up to date", false,
       true, false},
      {"newer without history", Json{{"version", "9.0.0"}, {"omit_history", true}},
       "Status: new update available (zip)", true, false, true},
      {"newer without url", Json{{"version", "9.0.0"}, {"omit_url", true}, {"notes", ""}}, "Status: up to date",
       false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = open(c.knobs);
    ASSERT_TRUE(wait_checked(*d));
    EXPECT_EQ(d->status_label()->text(), c.status);
    EXPECT_EQ(d->update_button()->isEnabled(), c.update);
    EXPECT_EQ(d->detail_button()->isEnabled(), c.detail);
    EXPECT_EQ(d->notes_area()->isVisibleTo(d.get()), c.notes);
    if (!c.notes) {
      EXPECT_TRUE(d->notes_label()->text().isEmpty());
    }
  }
}

TEST_F(UpdateDialogTest, AFailedCheckWarnsAndUnlocks) {
  // Replaces the fixture's address with a plain HTTP one before the dialog starts its check. It is
  // declared ahead of the dialog and therefore outlives it.
  test::ScopedEnv plain(config::SITE_BASE_OVERRIDE_ENV, site_.plain_url("").toUtf8());
  auto d = open(Json{{"version", "9.0.0"}});
  ASSERT_TRUE(wait_checked(*d));
  // The spy may see the failure before the dialog has raised its warning, so the prompt is polled
  // for rather than read at once.
  QTRY_COMPARE_WITH_TIMEOUT(prompt_.count(), size_t{1}, 5000);
  EXPECT_EQ(prompt_.last().kind, PromptKind::Warning);
  EXPECT_EQ(prompt_.last().title, "Update");
  EXPECT_EQ(prompt_.last().text, "HTTPS is required by settings");
  EXPECT_TRUE(d->check_button()->isEnabled());
  EXPECT_FALSE(d->update_button()->isEnabled());
  EXPECT_EQ(d->progress_bar()->maximum(), 100);
  EXPECT_EQ(d->progress_bar()->value(), 0);
  // The address is refused before anything is sent: the site has no manifest request on record.
  for (const auto& r : site_.sim().requests()) EXPECT_NE(r.path, "/updates/latest.json");
}

TEST_F(UpdateDialogTest, ALongNoteScrollsInsideItsArea) {
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QStringLiteral("Change number %1 of this release.").arg(i);
  auto d = open(Json{{"version", "9.0.0"}, {"notes", lines.join('\n').toStdString()}});
  ASSERT_TRUE(wait_checked(*d));
  // The area's height and scroll range come from the layout, which is settled only once the dialog
  // is shown and its events have been handled.
  d->show();
  QCoreApplication::processEvents();
  EXPECT_LE(d->notes_area()->height(), d->notes_area()->maximumHeight());
  // A range above 0 means that the text is taller than the visible part. The next check shows that
  // the 200 lines did not stretch the dialog to their full height.
  EXPECT_GT(d->notes_area()->verticalScrollBar()->maximum(), 0);
  EXPECT_LT(d->height(), d->notes_label()->sizeHint().height());
}

TEST_F(UpdateDialogTest, ProgressWithAndWithoutATotal) {
  auto d = open(Json{{"version", "9.0.0"}});
  ASSERT_TRUE(wait_checked(*d));
  // The slot is called directly, so no download is needed. A total of 0 stands for an unknown
  // size, and a maximum of 0 is what makes Qt draw the busy indicator.
  d->_on_progress(262144, 0);
  EXPECT_EQ(d->progress_bar()->maximum(), 0);  // busy indicator
  // 2 of 3 is 66.67 percent and the bar shows 66, so the fraction is dropped and not rounded. The
  // maximum must also return from 0 to 100.
  d->_on_progress(2, 3);
  EXPECT_EQ(d->progress_bar()->maximum(), 100);
  EXPECT_EQ(d->progress_bar()->value(), 66);
}

TEST_F(UpdateDialogTest, TheHistoryWindow) {
  struct Case {
    const char* name;
    Json history;
    QString text;
  };
  // In the second case `items` is null and is passed over, `updates` supplies the entries, and
  // `results` is ignored. Version 1.1.0 appears first although the site lists it last. Its empty
  // `notes` give way to `text`, and 1.0.0 shows a blank debug count and no kind or URL because it
  // has none. A bare list and an object under `items` both read as no updates.
  const Case cases[] = {
      {"bare list", Json::array({Json{{"version", "1.0.0"}}}), "No updates"},
      {"first present key wins",
       Json{{"items", nullptr},
            {"updates", Json::array({Json{{"version", "1.0.0"}, {"update_time", "2025-01-01"}, {"text", "t"}},
                                     Json{{"version", "1.1.0"}, {"update_time", "2025-02-01"}, {"notes", ""},
                                          {"text", "<i>x</i>"}, {"debug_count", 4}, {"kind", "zip"},
                                          {"url", "https://u/1.1.zip"}}})},
            {"results", Json::array({Json{{"version", "never"}}})}},
       "Version: 1.1.0   Time: 2025-02-01   Debug: 4   Kind: zip\nURL: https://u/1.1.zip\n<i>x</i>\n\n"
       "Version: 1.0.0   Time: 2025-01-01   Debug: \nt"},
      {"not a list", Json{{"items", Json{{"version", "1"}}}}, "No updates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a case whose window did not open would be compared with the text of the case
    // before it.
    details_text_.clear();
    auto d = open(Json{{"version", "9.0.0"}, {"history", c.history}});
    ASSERT_TRUE(wait_checked(*d));
    // The history is fetched and handed to the runner before the click returns, so the results are
    // read without a wait.
    QTest::mouseClick(d->detail_button(), Qt::LeftButton);
    EXPECT_EQ(details_title_, "Update Details");
    EXPECT_EQ(details_text_, c.text);
    EXPECT_EQ(details_format_, Qt::PlainText);
    EXPECT_EQ(site_.sim().requests().back().path, "/updates/history.json");
    EXPECT_EQ(site_.sim().requests().back().header("X-User-Token"), "tok-7");
  }
  EXPECT_EQ(prompt_.count(), 0u);
}

TEST_F(UpdateDialogTest, AHistoryAddressThatIsNotHttpsWarns) {
  auto d = open(Json{{"manifest", Json{{"version", "9.0.0"},
                                       {"url", "files/a.zip"},
                                       {"history_url", site_.plain_url("/updates/history.json").toStdString()}}}});
  ASSERT_TRUE(wait_checked(*d));
  // Drops the manifest request made by the check, so that the empty list below proves that the
  // click sent nothing.
  site_.sim().clear_requests();
  QTest::mouseClick(d->detail_button(), Qt::LeftButton);
  ASSERT_EQ(prompt_.count(), 1u);
  EXPECT_EQ(prompt_.last().title, "Update Detail");
  EXPECT_EQ(prompt_.last().text, "HTTPS is required by settings");
  EXPECT_TRUE(site_.sim().requests().empty());
  EXPECT_TRUE(details_title_.isEmpty());
}

TEST_F(UpdateDialogTest, AnUpdaterThatCannotStartIsReportedAndNothingQuits) {
  auto d = open(Json{{"version", "9.0.0"}});
  update::UpdateProcessHooks hooks;
  hooks.executable_path = [this] { return QDir(site_.home().home()).filePath("install/orvanta"); };
  // Reports that the updater process could not be started, although download and staging go
  // through as usual.
  hooks.start_detached = [](const update::ProcessStart&) { return false; };
  d->manager()->set_process_hooks(hooks);
  ASSERT_TRUE(wait_checked(*d));
  // Attached before the click so that the signal cannot be missed.
  QSignalSpy staged(d->manager(), &UpdateManager::staged);
  QTest::mouseClick(d->update_button(), Qt::LeftButton);
  EXPECT_FALSE(d->check_button()->isEnabled());
  ASSERT_TRUE(staged.wait(10000));
  // The order matters: the notice about closing comes first, then the failed start raises the
  // warning. The quit hook must stay untouched, and the bar keeps its 100 because the download
  // itself was complete.
  QTRY_COMPARE_WITH_TIMEOUT(prompt_.count(), size_t{2}, 5000);
  const auto calls = prompt_.calls();
  EXPECT_EQ(calls[0].kind, PromptKind::Information);
  EXPECT_EQ(calls[0].text, "Update downloaded. The app will close now and restart after a moment.");
  EXPECT_EQ(calls[1].kind, PromptKind::Warning);
  EXPECT_EQ(calls[1].title, "Update");
  EXPECT_EQ(calls[1].text, "Could not start the updater process. Please check permissions and try again.");
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(d->check_button()->isEnabled());
  EXPECT_EQ(d->progress_bar()->value(), 100);
}

TEST_F(UpdateDialogTest, EveryWayOfClosingStopsTheManager) {
  // The site holds each manifest back, so the check is surely still running
  // when the dialog closes; a quick answer could end it first.
  site_.sim().run([](sim::SimServer& s) {
    // The hook only delays each request by 400 ms; the empty optional carries no answer of its
    // own.
    s.set_http_hook([](const sim::SimRequest&) -> std::optional<sim::SimResponse> {
      QThread::msleep(400);
      return std::nullopt;
    });
  });
  for (const char* way : {"reject", "accept", "close"}) {
    SCOPED_TRACE(way);
    auto d = open(Json{{"version", "9.0.0"}});
    d->show();
    // If the check were already over, the expectations after closing would hold without proving
    // anything. Showing the dialog first does the same for the visibility check.
    ASSERT_TRUE(d->manager()->is_busy());
    if (std::string(way) == "reject") d->reject();
    if (std::string(way) == "accept") d->accept();
    if (std::string(way) == "close") d->close();
    // No events are processed after the closing call, so the manager has to be stopped and its
    // worker released within that call.
    EXPECT_FALSE(d->manager()->is_busy());
    EXPECT_EQ(d->manager()->worker(), nullptr);
    EXPECT_FALSE(d->isVisible());
  }
}

// Download from the TLS site through the dialog, stage, hand over to the
// apply mode, and run it on a temporary install folder.
TEST_F(UpdateDialogTest, EndToEndFromTheSiteToTheInstallFolder) {
  const QString install = QDir(site_.home().home()).filePath("install");
  test::write_test_file(install + "/orvanta", "old program");
  test::write_test_file(install + "/assets/stale.txt", "stale");
  std::vector<update::ProcessStart> starts;
  // The same hooks serve the manager and later `run_from_cli`, so `starts` collects both the
  // updater's launch and the restart of the program. The sleep does nothing, which keeps the apply
  // step from waiting.
  update::UpdateProcessHooks hooks;
  hooks.executable_path = [&] { return install + "/orvanta"; };
  hooks.start_detached = [&](const update::ProcessStart& s) {
    starts.push_back(s);
    return true;
  };
  hooks.sleep_ms = [](int) {};

  auto d = open(Json{{"version", "9.0.0"}, {"wrap", "Orvanta-9.0.0"}, {"package_size", 600000},
                     {"no_content_length", true}});
  d->manager()->set_process_hooks(hooks);
  ASSERT_TRUE(wait_checked(*d));
  // Without a size the bar is the busy indicator after every chunk.
  std::vector<int> bar_maximum;
  // Qt runs slots in the order they were connected, so this one reads the bar after the slots
  // connected earlier have set it. Three reports, each with a maximum of 0, give the expected `{0,
  // 0, 0}`.
  QObject::connect(d->manager(), &UpdateManager::progress, d.get(),
                   [&](qint64, qint64) { bar_maximum.push_back(d->progress_bar()->maximum()); });
  ASSERT_TRUE(d->update_button()->isEnabled());
  QTest::mouseClick(d->update_button(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(quits_, 1, 15000);
  EXPECT_EQ(prompt_.count(), 1u);
  EXPECT_EQ(bar_maximum, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(d->progress_bar()->maximum(), 100);
  EXPECT_EQ(d->progress_bar()->value(), 100);

  ASSERT_EQ(starts.size(), 1u);
  const QStringList args = starts[0].arguments;
  ASSERT_EQ(args.size(), 4);
  EXPECT_EQ(args[0], "--apply-update");
  // The package was wrapped in a folder, and the updater is given that inner folder, not the stage
  // folder around it.
  EXPECT_EQ(args[1], QDir(update::stage_dir_for("9.0.0")).filePath("Orvanta-9.0.0"));
  EXPECT_EQ(args[3], "9.0.0");

  // Applies the update in this process, using just the arguments that the dialog handed over.
  EXPECT_EQ(update::run_from_cli(args, hooks), 0);
  EXPECT_EQ(test::read_test_file(install + "/orvanta"), "#!/bin/sh\necho orvanta 9.0.0\n");
  EXPECT_EQ(test::read_test_file(install + "/assets/readme.txt"), "Orvanta 9.0.0\n");
  // The old file under `assets` must be gone, so the folder is replaced and not merged with the
  // new one.
  EXPECT_FALSE(QFileInfo::exists(install + "/assets/stale.txt"));
  EXPECT_EQ(QFileInfo(install + "/padding.bin").size() > 0, true);
  EXPECT_TRUE(QFileInfo(install + "/orvanta").isExecutable());
  EXPECT_EQ(test::read_test_file(config::installed_version_file()), "9.0.0");
  EXPECT_FALSE(QFileInfo::exists(args[1]));
  ASSERT_EQ(starts.size(), 2u);  // the restart
  EXPECT_EQ(starts[1].program, install + "/orvanta");
  EXPECT_TRUE(starts[1].arguments.isEmpty());
}

}  // namespace
}  // namespace orvanta
