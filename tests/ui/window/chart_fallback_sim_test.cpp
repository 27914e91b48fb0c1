/*
 * Runs a window with three chart panels against a simulator server started for each test. SetUp
 * points the site address at the simulator and stores a plan as the last one used before a window
 * exists, so that shown_window opens it. Bars arrive while Qt's event loop runs, so the tests wait
 * for conditions with time limits rather than checking at once. One test works without the load
 * coordinator and follows a live candle to the screen; the other resets the cache with the
 * coordinator in charge and waits for it to fill again.
 */
#include <functional>

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "sim/data_server_ws.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"
#include "storage/candle_store.h"
#include "support/temp_home.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/sim_market_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"

namespace orvanta::test {
namespace {

// A three-panel plan against the local simulator, whose market never closes.
class FallbackSimTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    // The first chart waits for EURUSD's forming candle to move on screen.
    use_lively_market(*sim_, QStringLiteral("EURUSD"));
    site_ = std::make_unique<ScopedEnv>(config::SITE_BASE_OVERRIDE_ENV, sim_->base_url().toUtf8());
    // The reset has to follow the change of the environment variable, so that the site is worked
    // out anew from the simulator's address. TearDown keeps the same order when it takes the
    // override away.
    config::reset_current_site_for_testing();
    const std::int64_t id = add_plan(QStringLiteral("Desk"), QStringLiteral("HC3"),
                                     {{0, {"EURUSD", "M1"}}, {1, {"XAUUSD", "M1"}}, {2, {"BTCUSD", "M5"}}});
    store_->set_state(QStringLiteral("mode"), QStringLiteral("plan"));
    store_->set_state(QStringLiteral("last_plan_id"), QString::number(id));
  }
  void TearDown() override {
    // The window goes before the simulator.
    destroy_window();
    // The flag is static and would carry over into later tests. It is cleared here because a
    // failed ASSERT leaves the test body early.
    WindowFeeds::build_without_coordinator_for_tests = false;
    site_.reset();
    config::reset_current_site_for_testing();
    sim_.reset();
    WorkspaceTest::TearDown();
  }

  // Keeps the event loop running until each panel has drawn at least the given number of candles.
  // A window without panels counts as not ready; otherwise the loop would pass with nothing
  // checked.
  bool every_panel_shows(MainWindow& w, int at_least, int timeout_ms) {
    return QTest::qWaitFor(
        [&] {
          for (ChartPanel* panel : panels(w))
            if (WindowChartLoading::_panel_rendered_candle_count(panel) < at_least) return false;
          return !panels(w).isEmpty();
        },
        timeout_ms);
  }

  std::unique_ptr<sim::SimServerThread> sim_;
  std::unique_ptr<ScopedEnv> site_;
};

TEST_F(FallbackSimTest, WithoutTheCoordinatorEveryChartLoadsAndGoesLive) {
  // A fresh cache: every chart comes as a 300-bar snapshot.
  WindowFeeds::build_without_coordinator_for_tests = true;
  // The flag has to be set before this line, since the feeds are built together with the window.
  MainWindow& w = shown_window();
  ASSERT_EQ(w.feeds()._dp_load_coordinator, nullptr);
  ASSERT_EQ(panels(w).size(), 3);
  ASSERT_TRUE(every_panel_shows(w, 300, 60000));
  for (ChartPanel* panel : panels(w)) {
    SCOPED_TRACE(panel->symbol().toStdString());
    // A live bar of a new minute may have joined the snapshot meanwhile.
    EXPECT_LE(WindowChartLoading::_panel_rendered_candle_count(panel), 302);
    const std::size_t stored =
        store_->get_bars(WindowChartLoading::_full_symbol(panel->symbol()), panel->timeframe()).size();
    EXPECT_GE(stored, 300u);
    EXPECT_LE(stored, 302u);
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (ChartPanel* panel : panels(w))
          if (!panel->accepts_live_feed_packets() || !panel->_live_feed_status_full_text.contains("O ")) return false;
        return true;
      },
      30000))
      << panels(w).front()->_live_feed_status_full_text.toStdString();

  ChartPanel* first = panels(w).front();
  // The lambda returns the candle by value, so the copy in before stays as it was while the view
  // goes on changing its list.
  auto last_candle = [first] { return first->view->_all_candles.back(); };
  const Candle before = last_candle();
  const QImage grab_before = first->view->grab().toImage();
  // The candle's data is awaited first and the picture only afterwards, so a failure tells whether
  // the feed or the drawing stood still.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(last_candle() == before); }, 10000));
  // A tick can move the price by less than a pixel; within seconds the
  // forming candle shows the move.
  QTest::qWait(1000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return first->view->grab().toImage() != grab_before; }, 30000));

  // A second window over the same store shows the cache at once.
  destroy_window();
  // The store belongs to the fixture and survives the first window, so the bars saved above are
  // there for this one.
  MainWindow& again = shown_window();
  ASSERT_TRUE(every_panel_shows(again, 1, 60000));
  // No panel is left with an initial load under way once the cached candles are on screen.
  EXPECT_TRUE(again.chart_loading()._vexapp_init_active_by_panel.empty());
}

TEST_F(FallbackSimTest, ResettingTheCacheEmptiesItAndEveryPanelPreloadsAgain) {
  MainWindow& w = shown_window();
  ASSERT_TRUE(w.feeds()._dp_loader_active());
  ASSERT_TRUE(every_panel_shows(w, 300, 60000));
  // Three panels of 300 bars make 900. The store is awaited on its own because drawn candles need
  // not be written yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return store_->count_candle_cache_records().candles >= 900; }, 30000));

  // -1 cannot be a real count, so the checks for 0 fail if the information prompt never appears.
  CandleCacheCounts at_information{-1, -1, -1};
  // The responder counts while the prompt is being answered, after the deletion and before the
  // reloads can fill the cache again. Counting after the call could already include new bars.
  prompt_.set_responder([&](const PromptRequest& request) {
    if (request.kind == PromptKind::Information) at_information = store_->count_candle_cache_records();
    return request.kind == PromptKind::Question ? PromptButton::Yes : PromptButton::Ok;
  });
  w._safe_call(QStringLiteral("_on_reset_storage_cache"));
  EXPECT_EQ(at_information.candles, 0);
  EXPECT_EQ(at_information.bar_current, 0);
  // Nothing has waited on the event loop since the call, so the panels must have been cleared
  // within it. This also keeps the next wait from passing on the old candles.
  for (ChartPanel* panel : panels(w)) EXPECT_EQ(WindowChartLoading::_panel_rendered_candle_count(panel), 0);

  ASSERT_TRUE(every_panel_shows(w, 300, 60000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return store_->count_candle_cache_records().candles >= 900; }, 30000));
}

}  // namespace
}  // namespace orvanta::test
