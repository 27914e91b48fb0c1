// A new data server re-targets the chart pipeline and reloads every panel.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/dp_chart_feed.h"
#include "feeds/dp_control_session.h"
#include "main_window_fixture.h"
#include "servers/server_panel.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

// One reload request as the trace hook saw it, together with the addresses that the feed and the
// control session had at that moment. Reading them later could not show that they were changed
// before the reload.
struct Reload {
  int idx;
  bool reset_view;
  bool clear_existing;
  QString reason;
  QString feed_base;
  QString control_base;
};

// Puts three panels of its own into the window's workspace and replaces the catalog sync and the
// chart load with recorders, so a server switch can be followed step by step.
class ServerSwitchTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The window's own panels are kept aside and put back in TearDown.
    saved_panels_ = window().workspace()._panels;
    window().workspace()._panels.clear();
    for (const char* symbol : {"EURUSD", "XAUUSD", "USDJPY"}) {
      auto panel = std::make_unique<ChartPanel>(QStringList{symbol}, ChartPanel::ChangeCallback{});
      panel->set_selection(symbol, "M5");
      panel->ensure_chart_body();
      // The workspace gets a raw pointer; the panel belongs to panels_, in the same order, so
      // index i means the same panel in both lists.
      window().workspace()._panels.append(panel.get());
      panels_.push_back(std::move(panel));
    }
    window().data_servers().request_catalog_sync = [this] { ++catalog_syncs_; };
    window().chart_loading()._load_trace = [this](int idx, bool reset_view, bool clear_existing,
                                                  const QString& reason) {
      WindowFeeds& feeds = window().feeds();
      // A missing feed or control session is recorded as an empty address, which then fails the
      // comparison instead of crashing.
      reloads_.push_back({idx, reset_view, clear_existing, reason,
                          feeds._vexapp_chart_feed ? feeds._vexapp_chart_feed->api_base() : QString(),
                          feeds._dp_control_session ? feeds._dp_control_session->api_base() : QString()});
    };
  }

  void TearDown() override {
    // The hook captures the fixture and must be gone before it is. The old panel list is put back
    // before panels_ is cleared, so the workspace holds no pointer to a deleted panel.
    window().chart_loading()._load_trace = nullptr;
    window().workspace()._panels = saved_panels_;
    panels_.clear();
    MainWindowTest::TearDown();
  }

  QList<ChartPanel*> saved_panels_;
  std::vector<std::unique_ptr<ChartPanel>> panels_;
  std::vector<Reload> reloads_;
  int catalog_syncs_ = 0;
};

TEST_F(ServerSwitchTest, NewServerReTargetsThenReloadsEveryPanel) {
  WindowDataServers& servers = window().data_servers();
  servers._on_server_selected(" http://127.0.0.1:9/ ", "manual");

  const QString api = QStringLiteral("http://127.0.0.1:9/backend/api");
  EXPECT_EQ(servers._api_base_url, api);
  // Remembers for which server the catalog was already requested; the "connected" report at the
  // end of this test must find it and not ask again.
  EXPECT_EQ(servers._symbol_catalog_auto_requested_api_base, api);
  EXPECT_EQ(servers._ws_url, QStringLiteral("ws://127.0.0.1:9/ws/market/"));
  EXPECT_EQ(catalog_syncs_, 1);
  EXPECT_EQ(servers.server_panel()->active_base_url(), QStringLiteral("http://127.0.0.1:9"));
  EXPECT_EQ(window().status()._data_server_status, QStringLiteral("connecting"));
  // The panels are reloaded at once, so no reload may be left waiting for the connection.
  EXPECT_FALSE(servers._pending_reload_on_connect);

  ASSERT_EQ(reloads_.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Reload& r = reloads_[static_cast<std::size_t>(i)];
    // Reloads come in slot order, one for each panel.
    EXPECT_EQ(r.idx, i);
    EXPECT_TRUE(r.reset_view);
    EXPECT_FALSE(r.clear_existing);
    EXPECT_EQ(r.reason, QStringLiteral("source-change"));
    // The feed and the control session were pointed at the server first.
    EXPECT_EQ(r.feed_base, api);
    EXPECT_EQ(r.control_base, api);
    EXPECT_EQ(panels_[static_cast<std::size_t>(i)]->_api_base_url, api);
  }

  // The "connected" report of this server starts no second catalog sync.
  servers._on_server_status("connected");
  EXPECT_EQ(catalog_syncs_, 1);
}

TEST_F(ServerSwitchTest, EmptyBaseChangesNothing) {
  WindowDataServers& servers = window().data_servers();
  const QString before = servers._api_base_url;
  // Nothing is left of " / " once blanks and the slash are removed, and an empty address must not
  // replace the current server.
  servers._on_server_selected(" / ", "auto");
  EXPECT_EQ(servers._api_base_url, before);
  EXPECT_TRUE(reloads_.empty());
  EXPECT_EQ(catalog_syncs_, 0);
}

}  // namespace
}  // namespace orvanta::test

namespace orvanta::test {
namespace {

TEST_F(ServerSwitchTest, ControlSnapshotMergesRecordByRecordAndFeedsTheCountdownClock) {
  WindowChartLoading& loading = window().chart_loading();
  // A reference, so the checks below see the snapshot as each call leaves it.
  const Json& kept = window().feeds()._dp_control_snapshot;
  // Counts the panels that hold a clock time above zero; forget_clocks() sets them back to zero,
  // so a later count shows a new delivery and not the old value.
  auto clocks_taken = [this] {
    int n = 0;
    for (auto& p : panels_) n += p->_candle_close_trusted_now_ms > 0 ? 1 : 0;
    return n;
  };
  auto forget_clocks = [this] {
    for (auto& p : panels_) p->_candle_close_trusted_now_ms = 0;
  };

  // No clock known yet: nothing reaches the panels.
  loading._on_dp_control_snapshot(Json{{"catalog", {{"symbols", 10}}}});
  EXPECT_EQ(clocks_taken(), 0);
  EXPECT_EQ(kept["catalog"], (Json{{"symbols", 10}}));

  const Json clock = {{"utc_time_msc", 1766300000000LL},
                      {"broker_time_text", "2025-12-21 09:33:20"},
                      {"utc_time", "2025-12-21T07:33:20Z"}};
  // This payload has no catalog, and the one from the first call must survive it: records are
  // replaced one by one, not the snapshot as a whole.
  loading._on_dp_control_snapshot(
      Json{{"storage_state", {{"phase", "live"}, {"control_mode", 2}}}, {"storage_time", clock}});
  EXPECT_EQ(kept["storage_time"], clock);
  EXPECT_EQ(kept["catalog"], (Json{{"symbols", 10}}));
  EXPECT_EQ(clocks_taken(), 3);
  const Json& diag = loading._chart_diag;
  EXPECT_EQ(diag["storage_phase"], "live");
  // The diagnostics hold text, so the number 2 is expected as "2".
  EXPECT_EQ(diag["storage_control_mode"], "2");
  EXPECT_EQ(diag["storage_now_broker"], "2025-12-21 09:33:20");
  EXPECT_EQ(diag["storage_now_utc"], "2025-12-21T07:33:20Z");

  // Only the catalog changes: the clock stays and still goes to the panels.
  forget_clocks();
  // The good and the bad entry are judged separately: the catalog goes from 10 to 11, while the
  // text in place of a clock is passed over and the earlier clock stays.
  loading._on_dp_control_snapshot(Json{{"catalog", {{"symbols", 11}}}, {"storage_time", "not a record"}});
  EXPECT_EQ(kept["storage_time"], clock);
  EXPECT_EQ(kept["catalog"], (Json{{"symbols", 11}}));
  EXPECT_EQ(clocks_taken(), 3);

  // A payload that is no record changes nothing.
  loading._on_dp_control_snapshot(Json::array({1, 2}));
  EXPECT_EQ(kept["storage_time"], clock);
  EXPECT_EQ(kept["storage_state"]["phase"], "live");
}

}  // namespace
}  // namespace orvanta::test
