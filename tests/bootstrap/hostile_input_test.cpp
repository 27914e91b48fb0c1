/*
 * Runs the whole program against a simulator that sends hostile replies, and against damaged files
 * on disk, then checks what it reports, shows and keeps. In the channel test a clean first run
 * sets the baseline of bars and catalog rows; each later run sets one attack, waits for the
 * refusal text, and compares the store with that baseline. A second simulator stands in as the
 * redirect target, and its request list must stay empty. The token test wires its own start-up
 * seams, because start_program treats a token dialog as a failure.
 */
#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "bootstrap/main_road_fixture.h"
#include "bootstrap/startup.h"
#include "core/app_config.h"
#include "core/settings_file.h"
#include "feeds/dp_chart_feed.h"
#include "feeds/dp_control_session.h"
#include "servers/symbol_catalog_sync.h"
#include "sim/sim_attacks.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_feeds.h"

namespace orvanta::test {
namespace {

// Where the program says that it refused something, per channel.
QString feed_error(MainWindow& w) {
  // Empty text covers a feed that does not exist, so a polling caller can ask early and simply try
  // again.
  DpChartFeed* feed = w.feeds()._vexapp_chart_feed.get();
  return feed ? feed->get_stats().last_error : QString();
}
QString control_error(MainWindow& w) {
  DpControlSession* session = w.feeds()._dp_control_session.get();
  return session ? session->last_error() : QString();
}
QString catalog_error(MainWindow& w) {
  return w._store.get_state(QString::fromLatin1(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR));
}

class HostileInput : public MainRoadTest {
 protected:
  // A first start without attacks, so the store holds a chart's bars and the
  // catalog.
  void warm_up() {
    // A failed ASSERT inside the lambda leaves only the lambda: the window is still closed and the
    // exit code can still be 0. The size checks after the run catch a store that was not filled.
    const int code = start_program([&](MainWindow& w) {
      ChartPanel* panel = wait_for_chart(w, 300);
      ASSERT_NE(panel, nullptr);
      symbol_ = panel->symbol();
      timeframe_ = panel->timeframe();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !w._store.get_symbol_catalog().empty(); }, 20000));
    });
    ASSERT_EQ(code, 0);
    cached_bars_ = stored_rows(symbol_, timeframe_).size();
    ASSERT_GE(cached_bars_, 300u);
    // Opened only after the program has ended, and closed again before the next start.
    CandleStore store(config::db_file());
    cached_catalog_ = store.get_symbol_catalog().size();
    store.close();
    ASSERT_GT(cached_catalog_, 0u);
  }

  void set_attack(const char* channel, const QString& text) {
    sim_->run([&](sim::SimServer& s) {
      // The whole object is replaced, so one channel at most is under attack at a time, and an
      // empty text clears whatever the previous case had set.
      s.state()["attacks"] = Json::object();
      if (!text.isEmpty()) s.state()["attacks"][channel] = text.toStdString();
    });
  }

  // The baseline from warm_up; the sizes are zero until it has run, which would make the later
  // comparison of bars pass for an empty store.
  QString symbol_, timeframe_;
  size_t cached_bars_ = 0;
  size_t cached_catalog_ = 0;
};

// Each attack on each channel, against the whole program: it lives on, the
// chart still shows its cached bars, the store keeps its rows, the refusal is
// reported, and a redirect reaches nobody.
TEST_F(HostileInput, TheProgramOutlivesHostileRepliesOnEveryChannel) {
  warm_up();
  // An ASSERT that fails in warm_up returns from warm_up only, so the test has to ask for the
  // failure itself.
  ASSERT_FALSE(HasFatalFailure());
  sim::SimServerThread other;  // another origin: the same address, another port
  const QString elsewhere = QStringLiteral("redirect:") + other.base_url();
  const QString ws_elsewhere = QStringLiteral("redirect:") + other.ws_base_url();

  struct Case {
    const char* channel;
    QString attack;
    std::function<QString(MainWindow&)> where;
    const char* reported;  // in the text `where` gives
  };
  // Each size lies just above the limit named in its message: 17000000 against 16777216, 1100000
  // against 1048576, 4200000 against 4194304 and 8400000 against 8388608. A limit that is raised
  // needs a larger attack here too, or the reply would no longer be refused for its size.
  const Case cases[] = {
      {"history", "deep", feed_error, "refused: nested deeper than 128 levels"},
      {"history", "huge:17000000", feed_error, "history websocket message over 16777216 bytes refused"},
      {"history", ws_elsewhere, feed_error, "dp history"},
      {"live", "deep", feed_error, "refused: nested deeper than 128 levels"},
      {"live", "huge:1100000", feed_error, "live websocket message over 1048576 bytes refused"},
      {"live", ws_elsewhere, feed_error, "dp live"},
      {"control", "deep", control_error, "control message of 200000 bytes refused: nested deeper than 128 levels"},
      {"control", "huge:1100000", control_error, "control websocket message over 1048576 bytes refused"},
      {"control", ws_elsewhere, control_error, "control websocket: "},
      {"report", "deep", control_error, "report of 200000 bytes refused: nested deeper than 128 levels"},
      {"report", "huge:4200000", control_error, "report refused: reply body over 4194304 bytes"},
      {"catalog", "deep", catalog_error, "invalid JSON in reply"},
      {"catalog", "huge:8400000", catalog_error, "reply body over 8388608 bytes"},
      {"catalog", elsewhere, catalog_error, "redirect to another origin not followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + c.attack.toStdString());
    // Requests left from an earlier case would otherwise be blamed on this one.
    other.clear_requests();
    set_attack(c.channel, c.attack);
    QString seen;
    const int code = start_program([&](MainWindow& w) {
      const bool reported = QTest::qWaitFor(
          [&] {
            // Kept outside the wait, so that after a timeout the failure message shows the last
            // text the channel gave.
            seen = c.where(w);
            return seen.contains(QString::fromLatin1(c.reported));
          },
          30000);
      EXPECT_TRUE(reported) << "last: " << seen.toStdString();
      ChartPanel* panel = wait_for_chart(w, 300);
      EXPECT_NE(panel, nullptr) << "the chart lost its bars";
    });
    EXPECT_EQ(code, 0);
    // Live bars may add rows during the run, so the bars may grow but not shrink; the catalog must
    // keep its exact size.
    EXPECT_GE(stored_rows(symbol_, timeframe_).size(), cached_bars_);
    CandleStore store(config::db_file());
    EXPECT_EQ(store.get_symbol_catalog().size(), cached_catalog_);
    store.close();
    EXPECT_TRUE(other.requests().empty()) << "a redirect reached another server";
    // Only a fatal failure ends the loop; a failed EXPECT lets the remaining channels run.
    if (HasFatalFailure()) return;
  }
  set_attack("", QString());
}

// Settings and cache files nested far too deep: the program starts and shows
// its chart as without them, and leaves them as they are.
TEST_F(HostileInput, DeepSettingsAndCacheFilesNeitherStopTheStartNorChange) {
  // The brackets balance, so depth is what sets this text apart: 100000 levels, and one more for
  // the object around it in each file.
  const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
  const QDir data(home_->data_dir());
  const QString settings = data.filePath(QString::fromLatin1(SETTINGS_FILE_NAME));
  const QString sessions = data.filePath(QString::fromLatin1(SESSION_TIMES_CACHE_FILE_NAME));
  // The exact bytes are kept for the comparison after the run, which would also notice a file
  // rewritten with the same meaning but other spacing.
  const QByteArray settings_bytes = "{\"theme\": \"light\", \"x\": " + deep + "}";
  const QByteArray sessions_bytes = "{\"times\": " + deep + ", \"expires_at\": \"2099-01-01T01:00:00+00:00\"}";
  write_test_file(settings, settings_bytes);
  write_test_file(sessions, sessions_bytes);
  const int code = start_program([&](MainWindow& w) { EXPECT_NE(wait_for_chart(w, 300), nullptr); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_test_file(settings), settings_bytes);
  EXPECT_EQ(read_test_file(sessions), sessions_bytes);
}

// The start-up token check redirected to another server: the token goes
// nowhere, the check fails as a non-answer, and the token dialog is shown.
TEST_F(HostileInput, TheStartupTokenCheckNeverFollowsARedirectAway) {
  sim::SimServerThread other;
  set_attack("verify", QStringLiteral("redirect:") + other.base_url());
  bootstrap::StartupSeams seams;
  seams.connected_pause_ms = 0;
  int dialogs = 0;
  seams.token_dialog_runner = [&dialogs](auth::TokenDialog&) {
    // The count shows that the dialog was reached exactly once; the runner returns at once, so no
    // real dialog waits for input.
    ++dialogs;
    return 0;
  };
  seams.on_main_window_shown = [](MainWindow& w) {
    // This must not be reached. If it is, the window is still closed, so the test fails instead of
    // staying in the event loop.
    ADD_FAILURE() << "a redirected check let the program in";
    QTimer::singleShot(0, &w, &QWidget::close);
  };
  char name[] = "orvanta";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(bootstrap::run_startup(1, argv, seams), 0);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(other.requests().empty()) << "the token went to another server";
  bool asked = false;
  // Without a verify request at the first simulator, the empty list at the other one would prove
  // nothing, since the check might never have been made.
  for (const auto& r : sim_->requests()) asked = asked || r.path == QStringLiteral("/api/desktop/auth/verify");
  EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace orvanta::test
