// The manual history sync against the local simulator: pages into the cache,
// one sync at a time, and a wait for an answer that never comes.

#include <memory>

#include <QProgressDialog>
#include <QTest>
#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "sim/market_socket_sim.h"
#include "sim/sim_server_thread.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/sync_data_worker.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

// Runs the window with a single chart panel on EURUSD H1 and sends its market socket to the
// simulator. The window's own panels are taken out of the workspace list for the test, so slot 0
// in _on_sync_data(0) is panel_.
class SyncDataTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    saved_panels_ = window().workspace()._panels;
    window().workspace()._panels.clear();
    panel_ = std::make_unique<ChartPanel>(QStringList{"EURUSD"}, ChartPanel::ChangeCallback{}, nullptr, true);
    panel_->set_selection("EURUSD", "H1");
    window().workspace()._panels.append(panel_.get());
    window().data_servers()._ws_url = sim_->ws_base_url() + QStringLiteral("/ws/market/");
  }

  void TearDown() override {
    // The window's own panels go back first, so the workspace no longer points at panel_, which
    // the fixture owns. The window is then destroyed before the panel and the server it was using.
    window().workspace()._panels = saved_panels_;
    destroy_window();
    panel_.reset();
    sim_.reset();
    MainWindowTest::TearDown();
  }

  void sim_options(const std::function<void(sim::MarketSocketSim::Options&)>& set) {
    sim_->run([&](sim::SimServer& s) { set(sim::MarketSocketSim::of(s)->options()); });
  }

  // Waits until the sync has ended and its box was shown.
  bool wait_for_end(std::size_t boxes_before) {
    // The box must have been counted and the worker must be gone, so that a following sync is not
    // refused. A refusal box counts too, which is why the first test passes before + 1 here.
    return QTest::qWaitFor(
        [&] { return prompt_.count() > boxes_before && window().chart_loading()._sync_worker.isNull(); }, 30000);
  }

  std::unique_ptr<sim::SimServerThread> sim_;
  std::unique_ptr<ChartPanel> panel_;
  QList<ChartPanel*> saved_panels_;
};

TEST_F(SyncDataTest, PagesGoIntoTheCacheAndASecondStartIsRefused) {
  // At 2000 bars a request, 2500 bars take two requests, the second bringing the remaining 500.
  sim_options([](auto& o) { o.history_depth = 2500; });
  WindowChartLoading& loading = window().chart_loading();
  const std::size_t before = prompt_.count();
  loading._on_sync_data(0);
  ASSERT_FALSE(loading._sync_progress.isNull());
  EXPECT_EQ(loading._sync_progress->windowTitle(), QStringLiteral("Sync Data"));

  loading._on_sync_data(0);
  ASSERT_EQ(prompt_.count(), before + 1);
  EXPECT_EQ(prompt_.last().title, QStringLiteral("Sync in progress"));
  EXPECT_EQ(prompt_.last().text, QStringLiteral("A data sync is already running."));

  ASSERT_TRUE(wait_for_end(before + 1));
  EXPECT_EQ(prompt_.last().title, QStringLiteral("Sync completed"));
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Synced 2500 bars to local cache."));
  EXPECT_TRUE(loading._sync_progress.isNull());
  EXPECT_EQ(store_->get_bars(WindowChartLoading::_full_symbol("EURUSD"), "H1").size(), 2500u);

  std::vector<Json> asked;
  sim_->run([&](sim::SimServer& s) { asked = sim::MarketSocketSim::of(s)->frames_of_type("history_before"); });
  // Two frames in all also show that the refused second start sent no request of its own.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0]["symbol"], "EURUSD");
  EXPECT_EQ(asked[0]["timeframe"], "H1");
  EXPECT_EQ(asked[0]["count"], 2000);
  EXPECT_EQ(asked[0]["tag"], "sync_data");
  EXPECT_TRUE(QString::fromStdString(asked[1]["req_id"].get<std::string>()).endsWith("_2000"));
  // Paging runs backwards in time: the second page asks for bars older than the first request did.
  EXPECT_LT(asked[1]["before_t"].get<std::int64_t>(), asked[0]["before_t"].get<std::int64_t>());
}

TEST_F(SyncDataTest, NoAnswerFailsWithATimeout) {
  // The simulator takes the request but holds back the answer. Both cases end in the same box:
  // with a bound of 300 ms the wait runs out by itself, while a bound of 60 s is longer than the
  // 30 s of wait_for_end, so only the cancel can end that case in time.
  sim_options([](auto& o) { o.hold_history_before = true; });
  struct Case {
    const char* name;
    int bound_ms;
    bool cancel;
  };
  for (const Case& c : {Case{"silent socket", 300, false}, Case{"cancel during the wait", 60000, true}}) {
    SCOPED_TRACE(c.name);
    WindowChartLoading& loading = window().chart_loading();
    loading._sync_worker_setup = [&c](SyncDataWorker& worker) { worker.answer_timeout_ms = c.bound_ms; };
    const std::size_t before = prompt_.count();
    std::vector<Json> asked;
    sim_->run([&](sim::SimServer& s) { asked = sim::MarketSocketSim::of(s)->frames_of_type("history_before"); });
    // The request of the first case may still be on record in the second, so only a count above
    // this one shows that the new request went out.
    const std::size_t sent_before = asked.size();
    loading._on_sync_data(0);
    ASSERT_FALSE(loading._sync_progress.isNull());
    if (c.cancel) {
      // Once the request is out: a stop between pages would end as a success.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            sim_->run([&](sim::SimServer& s) { asked = sim::MarketSocketSim::of(s)->frames_of_type("history_before"); });
            return asked.size() > sent_before;
          },
          10000));
      emit loading._sync_progress->canceled();
      EXPECT_EQ(loading._sync_progress->labelText(), QStringLiteral("Cancelling..."));
    }
    ASSERT_TRUE(wait_for_end(before));
    EXPECT_EQ(prompt_.last().title, QStringLiteral("Sync failed"));
    EXPECT_EQ(prompt_.last().text, QStringLiteral("history_before timeout"));
  }
}

TEST(SyncDataBarTest, BarsAreReadFromEitherKeySet) {
  struct Case {
    Json in;
    std::optional<Json> out;
  };
  // The first row shows the order of the keys: bar_time_utc_sec 100 wins over open_time 50, high 2
  // wins over h 9, the text "x" reads as 0 and a missing volume is 0. In the second a time of 0 is
  // passed over for t 70, and an offset of 120 minutes gives 7200 seconds. In the third the 3600
  // seconds win over utc_offset 1 and give 60 minutes. A bar without a time gives no result.
  const Case cases[] = {
      {{{"bar_time_utc_sec", 100}, {"open_time", 50}, {"o", 1}, {"high", 2}, {"h", 9}, {"l", "x"}, {"c", 1.5}},
       Json{{"time", 100}, {"open", 1.0}, {"high", 2.0}, {"low", 0.0}, {"close", 1.5}, {"volume", 0.0}}},
      {{{"bar_time_utc_sec", 0}, {"t", 70}, {"volume", 3}, {"utc_offset", 120}},
       Json{{"time", 70}, {"open", 0.0}, {"high", 0.0}, {"low", 0.0}, {"close", 0.0}, {"volume", 3.0},
            {"utc_offset", 120}, {"utc_offset_sec", 7200}}},
      {{{"time", 5}, {"utcOffsetSec", 3600}, {"utc_offset", 1}},
       Json{{"time", 5}, {"open", 0.0}, {"high", 0.0}, {"low", 0.0}, {"close", 0.0}, {"volume", 0.0},
            {"utc_offset", 60}, {"utc_offset_sec", 3600}}},
      {{{"open", 1}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncDataWorker::convert_bar(c.in), c.out) << c.in.dump();
}

}  // namespace
}  // namespace orvanta::test
