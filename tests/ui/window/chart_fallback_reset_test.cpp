/*
 * Checks the chart timings shown in the status bar and the reset of the candle cache. The timing
 * test sets marks for reload start, snapshot arrival and live update, moves mono_s_ forward
 * between them and reads the label and its tooltip. The reset tests queue an answer for the
 * prompt, run the reset on a cache of nine records with two open panels, and then compare the
 * prompts, the store, the window's session state and the recorded loads. The failing case plants a
 * trigger in the database that refuses the deletion.
 */
#include <sqlite3.h>

#include <QLabel>
#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_fallback_fixture.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

using FallbackDiagnosticsTest = ChartFallbackTest;
using StorageResetTest = ChartFallbackTest;

const QString EURUSD = QStringLiteral(":EURUSD");
const QString M1 = QStringLiteral("M1");

TEST_F(FallbackDiagnosticsTest, SnapshotAndLiveTimingsOnTheLabels) {
  MainWindow& w = fallback_window();
  WindowChartLoading& loading = w.chart_loading();
  // The labels are made on request, so the pointer is read only after this call has succeeded.
  ASSERT_TRUE(w.status()._make_extra_status_labels());
  QLabel* label = w.status()._status_chart_diag;
  ASSERT_NE(label, nullptr);
  // Whole milliseconds, halves to even; "-" for 0 or less.
  const std::pair<double, const char*> texts[] = {{0.4, "0ms"}, {2.5, "2ms"}, {3.5, "4ms"}, {0.0, "-"}, {-3.0, "-"}};
  // 2.5 goes down to 2 and 3.5 up to 4, as halves go to the even neighbour. 0.4 is above zero, so
  // it reads "0ms" and not "-".
  for (const auto& [ms, text] : texts) {
    loading._chart_diag["last_snapshot_ms"] = ms;
    loading._refresh_chart_diag_labels();
    EXPECT_EQ(label->text(), QStringLiteral("snap:%1 | live:-").arg(text)) << ms;
  }
  // The elapsed time runs from the reload start; without one it is 0.
  loading._mark_chart_snapshot_arrived(EURUSD, "", BarList{});
  EXPECT_EQ(label->text(), "snap:- | live:-");
  // Start and arrival are spelled differently and still meet: the symbol loses its spaces, colon
  // and case, and an empty timeframe stands for M1. The 1.25 s between them give 1250ms.
  loading._mark_chart_reload_started(" :eurusd ", "");
  mono_s_ += 1.25;
  loading._mark_chart_snapshot_arrived(EURUSD, "m1", BarList{Json::object()});
  EXPECT_EQ(label->text(), "snap:1250ms | live:-");
  // The count is the number of list entries; a single empty object already counts as one bar.
  EXPECT_EQ(loading._chart_diag["last_snapshot_count"], 1);
  // A second arrival of the same load measures nothing.
  loading._mark_chart_snapshot_arrived(EURUSD, M1, BarList{});
  // The first arrival used up the start mark, so the elapsed time falls back to 0 and shows as
  // "-".
  EXPECT_EQ(label->text(), "snap:- | live:-");
  loading._mark_chart_reload_started(EURUSD, M1);
  mono_s_ += 1.2;
  loading._mark_chart_snapshot_arrived(EURUSD, M1, BarList{});
  EXPECT_EQ(loading._chart_diag["last_snapshot_tf"], "M1");
  EXPECT_EQ(label->toolTip(), "snapshot=1200ms | live_gap=- | symbol=EURUSD | tf=M1");

  // One live clock for all pairs: the gap is since the last update of any.
  loading._mark_chart_live_update(EURUSD, M1);
  // The first live update has none before it to measure from, so the gap stays "-" while the
  // snapshot time is kept.
  EXPECT_EQ(label->text(), "snap:1200ms | live:-");
  mono_s_ += 0.25;
  loading._mark_chart_live_update(":XAUUSD", "H1");
  EXPECT_EQ(label->text(), "snap:1200ms | live:250ms");
  // The tooltip names the pair of the latest event. The 1200ms still belong to EURUSD's snapshot,
  // although symbol and timeframe now read XAUUSD and H1.
  EXPECT_EQ(label->toolTip(), "snapshot=1200ms | live_gap=250ms | symbol=XAUUSD | tf=H1");

  // A start without a symbol leaves no mark. The empty map also shows that the arrivals above
  // removed theirs.
  loading._mark_chart_reload_started("", M1);
  EXPECT_TRUE(loading._chart_reload_started.empty());
  // The connection state is a number, and it must lie above one half: 0.5 is still not connected.
  feed_->connected = 0.5;
  EXPECT_FALSE(loading._chart_feed_connected());
  feed_->connected = 0.51;
  EXPECT_TRUE(loading._chart_feed_connected());
}

TEST_F(FallbackDiagnosticsTest, TheRouterAlwaysChoosesTheOwnDataServers) {
  MainWindow& w = fallback_window();
  const WindowChartLoading::ChartSourceDecision decision = w.chart_loading()._resolve_chart_source_decision();
  EXPECT_EQ(decision.key, "orvanta_server");
  EXPECT_EQ(decision.reason, "orvanta catalog/live pipeline");
  EXPECT_FALSE(w.chart_loading()._chart_feed_should_use_proxy());
}

TEST(StorageResetCount, GroupsOfThreeDigits) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}};
  // 999 is the last value without a comma, 1,234,567 needs two, and 1,000 and 100,000 show that
  // zeros inside a group are kept.
  for (const auto& [value, text] : cases) EXPECT_EQ(WindowChartLoading::_grouped_count(value), text) << value;
}

// Builds the state the reset tests start from. They compare loads_ with the reloads the reset asks
// for, one entry for each panel.
class StorageResetWindowTest : public ChartLoadingTest {
 protected:
  // A window with its coordinator, two panels and a cache of two pairs, one
  // of them shown by no panel.
  MainWindow& prepared() {
    MainWindow& w = window();
    instrument(w);
    open_panels(w, {{"EURUSD", M1}, {"XAUUSD", "H1"}});
    for (ChartPanel* panel : w.workspace()._panels) EXPECT_TRUE(panel->ensure_chart_body());
    store_->upsert_bars(EURUSD, M1, make_bars(5));
    store_->upsert_bars(":USDJPY", M1, make_bars(3));
    // The fourth bar is written as the pair's current bar, which is counted apart from the
    // candles: 5 + 3 + 1 makes the 9 records named in the prompts. It also gives the failing case
    // a row in bar_current to trip over.
    store_->upsert_current_bar(":USDJPY", M1, make_bars(4)[3]);
    return w;
  }
};

TEST_F(StorageResetWindowTest, AnsweringNoChangesNothing) {
  MainWindow& w = prepared();
  // The answer has to be queued before the reset runs, since the reset asks and acts within the
  // same call.
  prompt_.answer_next(PromptButton::No);
  w.chart_loading()._on_reset_storage_cache();
  ASSERT_EQ(prompt_.count(), 1u);
  const PromptRequest asked = prompt_.last();
  EXPECT_EQ(asked.title, "Reset Cache");
  // No is preselected, so confirming the prompt without choosing a button deletes nothing.
  EXPECT_EQ(asked.default_button, PromptButton::No);
  EXPECT_EQ(asked.text,
            "This will delete 9 candle cache record(s) from the local database.\n\n"
            "All charts will reload and rebuild candle data from scratch.\n\nDo you want to continue?");
  EXPECT_EQ(store_->count_candle_cache_records().total, 9);
  EXPECT_TRUE(loads_.empty());
}

TEST_F(StorageResetWindowTest, YesEmptiesTheCacheForgetsTheStateAndReloadsEveryPanel) {
  MainWindow& w = prepared();
  WindowChartLoading& loading = w.chart_loading();
  WindowChartHistory& history = w.chart_history();
  // Each of these entries is planted by hand, so finding the containers empty afterwards means the
  // reset cleared them.
  loading._panel_startup_repair_tokens[0] = 7;
  loading._startup_view_restore_tokens[1] = 3;
  loading._live_bar_state[{"EURUSD", M1}] = {};
  loading._vexapp_live_retry_by_panel[0] = {};
  history._vexapp_lazy_queue = QStringList({"lazy-1"});
  history._vexapp_lazy_active_req_id = "lazy-0";
  history._lazy_req_to_panel["lazy-0"] = 0;
  loading._panel_history_expand_tokens[0] = 4;  // stays

  prompt_.answer_next(PromptButton::Yes);
  loading._on_reset_storage_cache();
  // One prompt asks and the second reports the result.
  ASSERT_EQ(prompt_.count(), 2u);
  EXPECT_EQ(prompt_.last().text, "Deleted 9 candle cache record(s). Charts will reload now.");
  EXPECT_EQ(store_->count_candle_cache_records().total, 0);
  EXPECT_TRUE(loading._panel_startup_repair_tokens.empty());
  EXPECT_TRUE(loading._startup_view_restore_tokens.empty());
  EXPECT_TRUE(loading._live_bar_state.empty());
  EXPECT_TRUE(loading._vexapp_live_retry_by_panel.empty());
  EXPECT_TRUE(history._vexapp_lazy_queue.isEmpty());
  EXPECT_TRUE(history._vexapp_lazy_active_req_id.isEmpty());
  EXPECT_TRUE(history._lazy_req_to_panel.empty());
  EXPECT_EQ(loading._panel_history_expand_tokens.at(0), 4);
  // One load for each panel, in panel order. USDJPY was in the cache too, but no panel shows it,
  // so it is not loaded.
  ASSERT_EQ(loads_.size(), 2u);
  for (int idx = 0; idx < 2; ++idx) {
    EXPECT_EQ(loads_[idx].idx, idx);
    EXPECT_TRUE(loads_[idx].reset_view);
    EXPECT_TRUE(loads_[idx].clear_existing);
    EXPECT_EQ(loads_[idx].reason, "reset-cache");
  }
  // The token count starts again at 1.
  loading._schedule_panel_startup_repair(w.workspace()._panels[0], 300);
  // The planted token was 7; had it survived, the new one would not be 1.
  EXPECT_EQ(loading._panel_startup_repair_tokens.at(0), 1);
}

// The coordinator has dropped its sessions before the failed deletion, so
// the charts reload anyway, keeping their view.
TEST_F(StorageResetWindowTest, AFailedDeletionWarnsAndStillReloadsEveryPanel) {
  MainWindow& w = prepared();
  sqlite3* db = nullptr;
  // A second connection to the store's file is enough, because a trigger is part of the database
  // schema: it stays after this connection closes and acts on the store's own deletion. The busy
  // timeout waits up to 5 s should the file be locked.
  ASSERT_EQ(sqlite3_open(store_->db_path.toUtf8().constData(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  // The trigger runs once for each deleted row, so it needs the current bar written by prepared().
  // RAISE(ABORT) then fails the DELETE with the text that the warning must pass on.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER keep_current BEFORE DELETE ON bar_current "
                         "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  prompt_.answer_next(PromptButton::Yes);
  w.chart_loading()._on_reset_storage_cache();
  ASSERT_EQ(prompt_.count(), 2u);
  EXPECT_EQ(prompt_.last().kind, PromptKind::Warning);
  EXPECT_TRUE(prompt_.last().text.startsWith("Failed to reset cache:\n")) << prompt_.last().text.toStdString();
  EXPECT_TRUE(prompt_.last().text.contains("disk is full"));
  // Still all 9, although only bar_current refuses: the candles are kept as well, so the deletion
  // works wholly or not at all.
  EXPECT_EQ(store_->count_candle_cache_records().total, 9);
  ASSERT_EQ(loads_.size(), 2u);
  for (const RecordedLoad& load : loads_) {
    // The cache is still there, so the charts reload over what they show instead of being cleared,
    // and the reason differs from that of a completed reset.
    EXPECT_FALSE(load.reset_view);
    EXPECT_FALSE(load.clear_existing);
    EXPECT_EQ(load.reason, "reload");
  }
}

}  // namespace
}  // namespace orvanta::test
