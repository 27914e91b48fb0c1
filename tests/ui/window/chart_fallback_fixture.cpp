/*
 * Implements the scripted feed and the window setup shared by the fallback tests. The feed answers
 * nothing by itself: it stores each request and returns an id, and a test delivers snapshots to
 * the loader by hand. SetUp turns the load coordinator off before fallback_window() first asks for
 * the window, which then gets the feed and both clocks.
 */
#include "ui/window/chart_fallback_fixture.h"

#include <stdexcept>

#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"

namespace orvanta::test {

FeedStats ScriptedFallbackFeed::get_stats() {
  FeedStats stats;
  stats.connected = connected;
  return stats;
}

QString ScriptedFallbackFeed::send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) {
  // Throws before recording, so a failed handshake leaves no entry and uses up no id.
  if (fail_handshake) throw std::runtime_error("socket gone");
  handshakes.push_back({full_symbol, timeframe, count});
  return QStringLiteral("req-%1").arg(handshakes.size());
}

void ScriptedFallbackFeed::request_history_before(const QString& full_symbol, const QString& timeframe,
                                                  std::int64_t before_t, int count, const QString& req_id,
                                                  const QString& tag) {
  befores.push_back({full_symbol, timeframe, before_t, count, req_id, tag});
}

QString ScriptedFallbackFeed::request_chart_sync(const QString& full_symbol, const QString& timeframe,
                                                 std::int64_t from_t, int limit, const QString& tag,
                                                 std::optional<std::int64_t> baseline_t) {
  syncs.push_back({full_symbol, timeframe, from_t, limit, tag, baseline_t});
  return QStringLiteral("sync-%1").arg(syncs.size());
}

void ChartFallbackTest::SetUp() {
  ChartLoadingTest::SetUp();
  // A static switch that outlives the test object. It must be set before the window is built, and
  // TearDown has to clear it or later tests would run without the coordinator too.
  WindowFeeds::build_without_coordinator_for_tests = true;
  // The next full hour after 1,700,000,000, which is 1,700,002,800. Offsets in whole minutes
  // therefore fall on M1 bar times.
  now_s_ = 1'700'000'000 - (1'700'000'000 % 3600) + 3600;
}

void ChartFallbackTest::TearDown() {
  WindowFeeds::build_without_coordinator_for_tests = false;
  ChartLoadingTest::TearDown();
}

MainWindow& ChartFallbackTest::fallback_window() {
  MainWindow& w = window();
  // The setup runs once per feed, so repeated calls keep the recorded requests. A test that
  // destroys the window must also reset feed_, or the new window is left without feed and clocks.
  if (!feed_) {
    instrument(w);
    feed_ = std::make_shared<ScriptedFallbackFeed>();
    WindowChartLoading& loading = w.chart_loading();
    loading._fallback_feed_override = feed_;
    // The clocks read the members at each call, so a test can change the time after the window
    // exists.
    loading._wall_clock_seconds = [this] { return now_s_; };
    loading._monotonic_seconds = [this] { return mono_s_; };
    loading._ui_ready_for_chart_init = true;
  }
  return w;
}

QList<ChartPanel*> ChartFallbackTest::body_panels(const QList<std::pair<QString, QString>>& pairs) {
  QList<ChartPanel*> panels = open_panels(fallback_window(), pairs);
  for (ChartPanel* panel : panels) EXPECT_TRUE(panel->ensure_chart_body());
  return panels;
}

QString ChartFallbackTest::status_of(ChartPanel* panel) { return panel->_live_feed_status_full_text; }

int ChartFallbackTest::candle_count(ChartPanel* panel) {
  // A panel without a view counts as having no candles.
  return panel->view != nullptr ? static_cast<int>(panel->view->_all_candles.size()) : 0;
}

Json bars_ending(std::int64_t last_t, int n, std::int64_t tf_s, std::optional<bool> confirmed) {
  Json bars = Json::array();
  for (int i = 0; i < n; ++i) {
    const double open = 1.1 + i * 0.0001;
    // Counts back from the end: with n = 3 and 60 s the times are last_t - 120, last_t - 60 and
    // last_t. With n = 0 the result is an empty array.
    Json bar{{"time", last_t - (n - 1 - i) * tf_s},
             {"open", open},
             {"high", open + 0.0005},
             {"low", open - 0.0005},
             {"close", open + 0.0002},
             {"volume", 10}};
    // With nullopt the key is left out, which differs from false for the checks on unconfirmed
    // bars.
    if (confirmed) bar["confirmed"] = *confirmed;
    bars.push_back(std::move(bar));
  }
  return bars;
}

BarList as_list(const Json& bars) {
  BarList out;
  for (const Json& bar : bars) out.append(bar);
  return out;
}

}  // namespace orvanta::test
