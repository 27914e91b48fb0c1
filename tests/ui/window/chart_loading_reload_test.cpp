/*
 * Tests what surrounds a chart reload: symbol names and price precision, the pairs the live feed
 * keeps, and what happens to the visible range. Most tests walk a table of cases and call the
 * window's chart loading directly, then read the result from the view, the feed or the recorded
 * loads. The store outlives a window that is destroyed between rows, so saved views are taken out
 * of it again by hand. Timed resets run on the fixture's virtual clock and are found by watching
 * the view after each millisecond.
 */
#include <cmath>
#include <limits>
#include <set>

#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "charting/view/native_chart_view.h"
#include "feeds/dp_chart_feed.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_loading_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_load_host.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

using ChartReloadTest = ChartLoadingTest;

// Two bases that differ only in the port, which is enough to count as different servers. They
// serve as values to compare.
constexpr char SERVER_A[] = "http://127.0.0.1:9/backend/api";
constexpr char SERVER_B[] = "http://127.0.0.1:10/backend/api";

// Writes a metadata row as it is, bypassing the store's own checks, as an
// older or damaged database could hold it.
void put_raw_metadata_row(const QString& db_path, const char* symbol, int digits, double point) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.toUtf8().constData(), &db), SQLITE_OK);
  // The store works on the same database file, so a lock is waited for up to 5 seconds instead of
  // failing at once.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT OR REPLACE INTO chart_symbol_metadata (symbol, digits, point, point_value_usd)"
                               " VALUES (?1, ?2, ?3, 1.0)",
                               -1, &st, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(st, 1, symbol, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, digits);
  sqlite3_bind_double(st, 3, point);
  // An insert yields no rows, so a single step has to end with SQLITE_DONE.
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // an open statement.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(ChartReloadTest, FullSymbolPrecisionAndMetadataTrust) {
  MainWindow& w = window();
  WindowChartLoading& loading = w.chart_loading();
  store_->replace_chart_symbol_metadata(Json::array({
      {{"symbol", "BTCUSD"}, {"digits", 1}, {"point", 0.1}, {"point_value_usd", 1.0}},
      {{"symbol", "EURUSD"}, {"digits", 4}, {"point", 0.0001}, {"point_value_usd", 10.0}},
  }));
  // Written after the call above, so that replacing the metadata cannot remove them. One row has 0
  // digits and the other a point of 0; either makes the row unusable, and the price decides
  // instead.
  put_raw_metadata_row(store_->db_path, "NODIGITS", 0, 0.01);
  put_raw_metadata_row(store_->db_path, "NOPOINT", 3, 0.0);

  // Each row checks two steps: the input becomes a full symbol, trimmed, upper-cased and with a
  // leading colon unless an exchange is given, and that symbol with a close gives the digits and
  // the smallest move.
  struct Case {
    const char* name;
    const char* input;        // symbol as given
    const char* full;         // expected full symbol
    double close;
    const char* current_api;  // the window's data server
    const char* sync_base;    // where the metadata came from
    const char* sync_status;
    int digits;
    double min_move;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Without a usable row a close above 0 and below 5 gives 5 digits, below 50 gives 3, and
  // anything else 2; a named pair such as GBPUSD gets 5 even with no price. A stored row wins if
  // it was synced from the current server, compared without outer blanks and the closing slash, or
  // if the last status starts with "fallback" in any case. For BTCUSD at 60000 the row gives 1
  // digit and the price 2, so the result shows which way was taken.
  const Case cases[] = {
      {"price below 5", "xauusd", ":XAUUSD", 4.99, SERVER_A, SERVER_A, "ok", 5, 0.00001},
      {"price of 5", "XAUUSD", ":XAUUSD", 5.0, SERVER_A, SERVER_A, "ok", 3, 0.001},
      {"price below 50", "XAUUSD", ":XAUUSD", 49.99, SERVER_A, SERVER_A, "ok", 3, 0.001},
      {"price of 50", "XAUUSD", ":XAUUSD", 50.0, SERVER_A, SERVER_A, "ok", 2, 0.01},
      {"no bar yet", "XAUUSD", ":XAUUSD", 0.0, SERVER_A, SERVER_A, "ok", 2, 0.01},
      {"negative close", "XAUUSD", ":XAUUSD", -3.0, SERVER_A, SERVER_A, "ok", 2, 0.01},
      {"unreadable close", "XAUUSD", ":XAUUSD", nan, SERVER_A, SERVER_A, "ok", 2, 0.01},
      {"named pair at 0", " gbpusd ", ":GBPUSD", 0.0, SERVER_A, SERVER_A, "ok", 5, 0.00001},
      {"exchange kept, upper-cased", " fx:gbpusd ", "FX:GBPUSD", 0.0, SERVER_A, SERVER_A, "ok", 5, 0.00001},
      {"trusted row from this server", "btcusd", ":BTCUSD", 60000.0, SERVER_A, SERVER_A, "ok", 1, 0.1},
      {"row beats the named pair", " eurusd ", ":EURUSD", 1.1, SERVER_A, SERVER_A, "ok", 4, 0.0001},
      {"same server, blanks and slash", "BTCUSD", ":BTCUSD", 60000.0, SERVER_A, " http://127.0.0.1:9/backend/api/ ",
       "ok", 1, 0.1},
      {"synced from another server", "BTCUSD", ":BTCUSD", 60000.0, SERVER_A, SERVER_B, "ok", 2, 0.01},
      {"other server, failed sync kept rows", "BTCUSD", ":BTCUSD", 60000.0, SERVER_A, SERVER_B, " Fallback:Error",
       1, 0.1},
      {"never synced, failed status", "BTCUSD", ":BTCUSD", 60000.0, SERVER_A, "", "fallback:empty", 1, 0.1},
      {"never synced", "BTCUSD", ":BTCUSD", 4.0, SERVER_A, "", "", 5, 0.00001},
      {"no data server", "BTCUSD", ":BTCUSD", 60000.0, "", SERVER_A, "ok", 2, 0.01},
      {"row without digits", "NODIGITS", ":NODIGITS", 10.0, SERVER_A, SERVER_A, "ok", 3, 0.001},
      {"row without point", "NOPOINT", ":NOPOINT", 1.0, SERVER_A, SERVER_A, "ok", 5, 0.00001},
      {"no row", "USDJPY", ":USDJPY", 150.0, SERVER_A, SERVER_A, "ok", 2, 0.01},
      {"empty symbol", "  ", "", 1.0, SERVER_A, SERVER_A, "ok", 5, 0.00001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One window serves all rows, so the server and the sync state must be read afresh on each
    // call. A remembered answer for BTCUSD would fail the rows that follow.
    w.data_servers()._api_base_url = QString::fromLatin1(c.current_api);
    store_->set_state(QStringLiteral("chart_symbol_metadata_sync_last_api_base"), QString::fromLatin1(c.sync_base));
    store_->set_state(QStringLiteral("chart_symbol_metadata_sync_last_status"), QString::fromLatin1(c.sync_status));
    const QString full = WindowChartLoading::_full_symbol(QString::fromLatin1(c.input));
    EXPECT_EQ(full, QString::fromLatin1(c.full));
    const auto [digits, min_move] = loading._precision_for(full, c.close);
    EXPECT_EQ(digits, c.digits);
    EXPECT_DOUBLE_EQ(min_move, c.min_move);
  }
}

TEST_F(ChartReloadTest, StreamTargetsListEveryPanelAndTheFeedKeepsExactlyThosePairs) {
  MainWindow& w = window();
  WindowChartLoading& loading = w.chart_loading();
  DpChartFeed* feed = w.feeds()._vexapp_chart_feed.get();
  ASSERT_NE(feed, nullptr);
  const QList<ChartPanel*> panels = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")},
                                                    {QStringLiteral("EURUSD"), QStringLiteral("M1")},
                                                    {QStringLiteral("XAUUSD"), QStringLiteral("H1")}});
  // Compared as a set, because the order in which the feed lists its pairs is not part of the
  // rule.
  auto pairs = [feed] {
    const std::vector<DpPairKey> list = feed->client_pairs();
    return std::set<DpPairKey>(list.begin(), list.end());
  };
  // The keys hold the full symbol with its colon, although the panels were given the bare one.
  const DpPairKey eurusd{QStringLiteral(":EURUSD"), QStringLiteral("M1")};
  const DpPairKey xauusd{QStringLiteral(":XAUUSD"), QStringLiteral("H1")};
  const DpPairKey gbpusd{QStringLiteral(":GBPUSD"), QStringLiteral("M5")};

  loading._update_stream_targets();
  const QString id0 = WindowChartLoading::_vexapp_chart_id(panels[0]);
  const QString id1 = WindowChartLoading::_vexapp_chart_id(panels[1]);
  const QString id2 = WindowChartLoading::_vexapp_chart_id(panels[2]);
  for (const QString& id : {id0, id1, id2}) EXPECT_TRUE(id.startsWith(QStringLiteral("chart-"))) << id.toStdString();
  // Panels 0 and 1 show the same pair, so an id made from the pair alone would be equal here.
  EXPECT_NE(id0, id1);
  EXPECT_NE(id1, id2);
  // Two panels on one pair are two targets of one pair.
  EXPECT_EQ(loading._live_chart_targets(), (LiveChartTargets{{id0, eurusd}, {id1, eurusd}, {id2, xauusd}}));
  EXPECT_EQ(pairs(), (std::set<DpPairKey>{eurusd, xauusd}));

  // A panel moves to another pair: the feed drops the pair no panel shows.
  panels[2]->set_selection(QStringLiteral("GBPUSD"), QStringLiteral("M5"));
  // The test changes the selection directly on the panel, so it has to ask for the update itself.
  loading._update_stream_targets();
  EXPECT_EQ(pairs(), (std::set<DpPairKey>{eurusd, gbpusd}));
  EXPECT_EQ(WindowChartLoading::_vexapp_chart_id(panels[2]), id2);  // the id stays

  // One of the two EURUSD panels goes: the pair stays for the other.
  w.workspace()._panels = {panels[1], panels[2]};
  loading._update_stream_targets();
  EXPECT_EQ(pairs(), (std::set<DpPairKey>{eurusd, gbpusd}));
  // Now the last EURUSD panel has left the list too, and the pair goes with it.
  w.workspace()._panels = {panels[2]};
  loading._update_stream_targets();
  EXPECT_EQ(pairs(), (std::set<DpPairKey>{gbpusd}));
}

TEST_F(ChartReloadTest, OnlyAReloadWithAViewResetSuspendsOlderHistoryRequests) {
  struct Case {
    const char* name;
    bool reset_view;
    bool suspended;
  };
  // clear_existing is false in both rows, so the view reset is the only thing that can make the
  // difference.
  const Case cases[] = {
      {"reset view", true, true},
      {"keep view", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& w = window();
    instrument(w);
    ChartPanel* panel = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}}).front();
    ASSERT_TRUE(panel->ensure_chart_body());
    // Starts out clear, so a set flag further down can only come from the reload.
    ASSERT_FALSE(panel->view->_lazy_history_suspended);
    w.chart_loading().reload_chart_data(0, c.reset_view, false, QStringLiteral("source-change"));
    // Read straight after the call with no event loop pass in between, so the flag has to be set
    // within the request.
    EXPECT_EQ(panel->view->_lazy_history_suspended, c.suspended);
    ASSERT_EQ(loads_.size(), 1u);
    EXPECT_EQ(loads_[0].reason, QStringLiteral("source-change"));
    destroy_window();
    loads_.clear();
  }
}

TEST_F(ChartReloadTest, SavedViewIsStagedUnlessAOneShotResetIsMarked) {
  // Both one-shot marks have the same effect here: the saved view is passed over although it
  // exists.
  struct Case {
    const char* name;
    bool saved;
    bool force_reset_once;
    bool skip_saved_once;
    bool restored;
  };
  const Case cases[] = {
      {"saved view", true, false, false, true},
      {"nothing saved", false, false, false, false},
      {"forced reset marked", true, true, false, false},
      {"saved view skipped once", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& w = window();
    ChartPanel* panel = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M5")}}).front();
    ASSERT_TRUE(panel->ensure_chart_body());
    // The view needs bars before it has a range that can be compared.
    panel->view->set_candles(make_bars(300));
    if (c.saved)
      store_->set_kv(QStringLiteral("view_state:EURUSD:M5"),
                     QStringLiteral("{\"engine\":\"native\",\"x\":[20,60],\"y\":[1.1,1.12]}"));
    panel->_force_reset_view_once = c.force_reset_once;
    panel->_skip_saved_view_once = c.skip_saved_once;
    // The range from before the call is what must remain when nothing is restored.
    const auto before = panel->view->_view_range();
    ASSERT_TRUE(before.has_value());

    // Goes through the load host, as a load does, and not through the panel itself.
    w.feeds()._load_host->_apply_view_state_to_panel_obj(panel->load_panel());
    const auto after = panel->view->_view_range();
    ASSERT_TRUE(after.has_value());
    if (c.restored) {
      EXPECT_NEAR(after->x.lo, 20.0, 1e-6);
      EXPECT_NEAR(after->x.hi, 60.0, 1e-6);
    } else {
      EXPECT_EQ(after->x, before->x);
    }
    // Restored or not, no view state may be left waiting, as it could still move the chart later.
    EXPECT_FALSE(panel->view->_pending_view_state.has_value());

    destroy_window();
    // The store is shared by all rows. Without this the "nothing saved" row would find the view of
    // the row before it.
    store_->set_kv(QStringLiteral("view_state:EURUSD:M5"), QString());
  }
}

TEST_F(ChartReloadTest, ScheduledViewResetLatestOnlyAndSavedViewWins) {
  struct Case {
    const char* name;
    bool saved_view;
    bool force;
    std::vector<int> schedules_at;  // clock times of the schedules
    std::int64_t reset_at;          // -1: never
  };
  // A reset is due 180 ms after the latest schedule. With schedules at 0 and 100 the first timer
  // comes due at 180 and must do nothing, and the second resets at 100 + 180 = 280.
  const Case cases[] = {
      {"one schedule", false, false, {0}, 180},
      {"second schedule within 180 ms wins", false, false, {0, 100}, 280},
      {"saved view wins over a plain reset", true, false, {0}, -1},
      {"forced reset ignores the saved view", true, true, {0}, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& w = window();
    instrument(w);
    ChartPanel* panel = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}}).front();
    ASSERT_TRUE(panel->ensure_chart_body());
    panel->view->set_candles(make_bars(300));
    // The value holds no usable range: that a view is saved at all is enough to stop a plain
    // reset.
    if (c.saved_view) store_->set_kv(QStringLiteral("view_state:EURUSD:M1"), QStringLiteral("{\"x\":1}"));
    // A view far from the default one.
    panel->view->_set_view_window(10.0, 50.0);
    // The reset is recognised by x leaving this range, so the range must differ from the default
    // one.
    const auto moved = panel->view->_view_range();
    ASSERT_TRUE(moved.has_value());

    std::int64_t reset_at = -1;
    // A schedule at t is made before the clock moves on, so it counts from exactly t. The view is
    // then checked after every millisecond, and only the first change is kept: a schedule at 0
    // shows up in the pass with t = 179, when the clock reaches 180.
    for (std::int64_t t = 0; t <= 1000; ++t) {
      for (int at : c.schedules_at)
        if (at == t) w.chart_loading()._schedule_reset_view(panel, 180, c.force);
      timers_.advance(1);
      const auto now = panel->view->_view_range();
      if (reset_at < 0 && now && !(now->x == moved->x)) reset_at = timers_.now();
    }
    EXPECT_EQ(reset_at, c.reset_at);

    destroy_window();
    store_->set_kv(QStringLiteral("view_state:EURUSD:M1"), QString());
    loads_.clear();
    // The schedule times of the next row are counted from 0, so the clock has to start again.
    timers_ = FakeTimers();
  }
}

}  // namespace
}  // namespace orvanta::test
