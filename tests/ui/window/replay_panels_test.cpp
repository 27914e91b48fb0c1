// Replay across panels: the master's choice, its events moving the other
// charts by time, and the start's messages.

#include <memory>
#include <optional>
#include <vector>

#include <QStatusBar>
#include <gtest/gtest.h>

#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/replay_controls.h"
#include "core/json_text.h"
#include "main_window_fixture.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

// Being a whole UTC day, it is also a multiple of an hour and of five minutes, so sums such as DAY
// + 10 * 3600 fall exactly on bar times.
constexpr qint64 DAY = 1'700'006'400;  // 2023-11-15 00:00 UTC

// Bar i opens at start + i * step seconds. Prices climb by 0.001 per bar, and the high and low
// enclose both open and close, so each candle is consistent.
Json bars_from(qint64 start, qint64 step, int n) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) {
    const double p = 1.1 + 0.001 * i;
    out.push_back({{"time", start + i * step}, {"open", p}, {"high", p + 0.002}, {"low", p - 0.002},
                   {"close", p + 0.001}, {"volume", 1.0}});
  }
  return out;
}

// Swaps the window's own panels for ones the test builds, so that indexes and timeframes are fully
// known. The window's list holds plain pointers while panels_ owns the objects; whoever empties
// both must clear the list first, or it would point at destroyed panels.
class ReplayPanelsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    saved_panels_ = window().workspace()._panels;
    window().workspace()._panels.clear();
    loading_ = &window().chart_loading();
    // An index of -1 means that no panel is the master yet. The tests either set one or let the
    // first event choose it.
    loading_->_replay_master_panel_idx = -1;
    loading_->_replay_active = false;
    window().chart_history()._last_interacted_panel_idx = 0;
  }

  // The order matters: the window gets its own list back before the test's panels are destroyed,
  // and the base class tears down the window last.
  void TearDown() override {
    window().workspace()._panels = saved_panels_;
    panels_.clear();
    MainWindowTest::TearDown();
  }

  // A panel with a chart view holding n bars from start, step seconds apart;
  // with_view false leaves it without a chart body.
  ChartPanel& add_panel(const QString& timeframe, qint64 start = DAY, qint64 step = 60, int n = 120,
                        bool with_view = true) {
    // A deferred view leaves the panel without a chart, which is how the tests get a panel that
    // cannot take part in replay.
    auto panel = std::make_unique<ChartPanel>(QStringList{"EURUSD"}, ChartPanel::ChangeCallback{}, nullptr,
                                              /*defer_view=*/!with_view);
    panel->set_selection("EURUSD", timeframe);
    panel->resize(700, 420);
    if (with_view) {
      panel->ensure_chart_body();
      // A fixed zone keeps the result independent of the machine's local time.
      panel->view->set_time_zone("UTC");
      panel->view->set_candles(bars_from(start, step, n));
    }
    window().workspace()._panels.append(panel.get());
    // Moving the unique_ptr does not move the panel, so the pointer already in the window's list
    // stays valid, also when the vector grows.
    panels_.push_back(std::move(panel));
    return *panels_.back();
  }

  // Calls the handler directly, as if panel idx had reported. Symbol and timeframe are always
  // EURUSD and M1, whatever the panel really shows, so only the index and the time can steer the
  // outcome.
  void event(int idx, const char* name, qint64 time) {
    loading_->_on_chart_replay_event(idx, "EURUSD", "M1", name, time);
  }

  // Time of the bar the replay stands on, or -1 when the index lies outside the loaded candles, as
  // with an empty chart.
  static qint64 replay_time(ChartPanel& p) {
    const int i = p.view->_replay.current_index;
    return i >= 0 && i < p.view->_all_candles.size() ? p.view->_all_candles[i].time : -1;
  }

  QString status() { return window().statusBar()->currentMessage(); }

  WindowChartLoading* loading_ = nullptr;
  QList<ChartPanel*> saved_panels_;
  std::vector<std::unique_ptr<ChartPanel>> panels_;
};

// The choice goes in steps: the preferred panel, then the last one used, then the smallest
// timeframe. A step is passed over when its index is out of range or its panel has no view, and -1
// comes out when nothing is left.
TEST_F(ReplayPanelsTest, MasterChoice) {
  struct Case {
    const char* name;
    std::vector<const char*> tfs;
    std::vector<bool> views;
    std::optional<int> preferred;
    int last_interacted;
    int want;
  };
  // In the fourth case the last used panel 0 has no view, so M5 at index 2 beats M15. In the
  // fifth, index 7 does not exist and the two M5 panels tie, so the lower index 1 wins.
  const std::vector<Case> cases = {
      {"preferred wins", {"H1", "M5", "M1"}, {true, true, true}, 1, 2, 1},
      {"last interacted without a preference", {"H1", "M5", "M1"}, {true, true, true}, std::nullopt, 2, 2},
      {"preferred out of range falls to last", {"H1", "M5"}, {true, true}, 9, 1, 1},
      {"last without a view: smallest timeframe", {"H1", "M15", "M5"}, {false, true, true}, std::nullopt, 0, 2},
      {"tie goes to the first", {"H1", "M5", "M5"}, {false, true, true}, std::nullopt, 7, 1},
      {"no view anywhere", {"H1", "M5"}, {false, false}, std::nullopt, 0, -1},
      {"no panels", {}, {}, std::nullopt, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window().workspace()._panels.clear();
    panels_.clear();
    for (std::size_t i = 0; i < c.tfs.size(); ++i) add_panel(c.tfs[i], DAY, 60, 10, c.views[i]);
    window().chart_history()._last_interacted_panel_idx = c.last_interacted;
    EXPECT_EQ(loading_->_resolve_replay_master_panel_idx(c.preferred), c.want);
  }
}

// Runs with the master first and last in the list, so that followers are reached on both sides of
// it.
TEST_F(ReplayPanelsTest, TicksOfTheMasterMoveEveryFollower) {
  for (int master : {0, 2}) {
    SCOPED_TRACE(master);
    window().workspace()._panels.clear();
    panels_.clear();
    for (int i = 0; i < 3; ++i) add_panel("M1");
    loading_->_replay_master_panel_idx = master;
    loading_->_replay_active = false;

    event(master, "tick", DAY + 60 * 30);  // before "started": nothing moves
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(panels_[i]->view->_replay.active) << i;

    // The blanks and the capital are deliberate: event names are trimmed and compared without
    // regard to case.
    event(master, " Started ", DAY + 60 * 40);
    EXPECT_TRUE(loading_->_replay_active);
    event(master, "tick", DAY + 60 * 41);
    for (int i = 0; i < 3; ++i) {
      // The master's own chart is left out because the events here are made up by the test; its
      // replay was never started.
      if (i == master) continue;
      EXPECT_TRUE(panels_[i]->view->_replay.active) << i;
      // Starting alone would leave the followers at minute 40; minute 41 shows that the tick moved
      // them too.
      EXPECT_EQ(replay_time(*panels_[i]), DAY + 60 * 41) << i;
      EXPECT_TRUE(panels_[i]->view->_replay_controls->isHidden()) << "followers show no controls";
    }
  }
}

// Followers are moved silently. Listening on all three bridges shows whether a chart driven by the
// master reports events of its own.
TEST_F(ReplayPanelsTest, FollowersSendNoEventsAndStopWithTheMaster) {
  for (int i = 0; i < 3; ++i) add_panel("M1");
  std::vector<int> emitted;
  for (int i = 0; i < 3; ++i) {
    // The index is captured by value, since each connection must remember its own panel; the panel
    // as context object ends the connection when it is destroyed.
    QObject::connect(panels_[i]->view->chart_bridge(), &NativeChartBridge::replay_event, panels_[i].get(),
                     [&emitted, i](const QString&, const QString&, const QString&, qint64) { emitted.push_back(i); });
  }
  loading_->_replay_master_panel_idx = 0;
  event(0, "started", DAY + 600);
  event(0, "tick", DAY + 660);
  EXPECT_TRUE(emitted.empty());

  // A non-master's event is ignored while a master exists.
  event(1, "stopped", 0);
  EXPECT_EQ(loading_->_replay_master_panel_idx, 0);
  EXPECT_TRUE(panels_[2]->view->_replay.active);

  // The master's stop clears the master, the active flag and both followers in one go, again
  // without any event from them.
  event(0, "stopped", DAY + 660);
  EXPECT_EQ(loading_->_replay_master_panel_idx, -1);
  EXPECT_FALSE(loading_->_replay_active);
  EXPECT_FALSE(panels_[1]->view->_replay.active);
  EXPECT_FALSE(panels_[2]->view->_replay.active);
  EXPECT_TRUE(emitted.empty());

  // After "stopped" the next panel to speak becomes the master.
  event(2, "started", DAY + 1200);
  EXPECT_EQ(loading_->_replay_master_panel_idx, 2);
  EXPECT_TRUE(panels_[0]->view->_replay.active);
  event(0, "tick", DAY + 1260);
  // Panel 1 still stands at DAY + 1200 from the start by panel 2; had the tick from panel 0
  // counted, it would be at 1260.
  EXPECT_EQ(replay_time(*panels_[1]), DAY + 1200) << "a tick of the old master is ignored";
}

// Followers have other timeframes than the master, so each must find its own bar from the time
// alone: the last one that opens at or before it.
TEST_F(ReplayPanelsTest, FollowersMatchByTimeAlone) {
  // 1440 one-minute bars cover the whole day, so both 10:37 and 11:05 exist on the master's chart.
  add_panel("M1", DAY, 60, 24 * 60);
  ChartPanel& hourly = add_panel("H1", DAY, 3600, 24);
  ChartPanel& later = add_panel("M5", DAY + 86400, 300, 50);  // every bar after the master's time
  loading_->_replay_master_panel_idx = 0;

  event(0, "started", DAY + 10 * 3600 + 37 * 60);  // 10:37
  EXPECT_EQ(replay_time(hourly), DAY + 10 * 3600) << "the 10:00 bar";
  // Bars 0 to 10 are visible, the 10:00 bar included, which makes 11.
  EXPECT_EQ(hourly.view->_current_candles.size(), 11);
  EXPECT_EQ(later.view->_replay.current_index, 0) << "starts at its first bar";

  event(0, "tick", DAY + 11 * 3600 + 5 * 60);
  EXPECT_EQ(replay_time(hourly), DAY + 11 * 3600);
}

// Walks through the start in its three states: no panels, a panel without a chart, and two usable
// charts. Each leaves its own message in the status bar.
TEST_F(ReplayPanelsTest, StartMessagesAndSelection) {
  loading_->_start_chart_replay(std::nullopt);
  EXPECT_EQ(status(), QStringLiteral("Open a chart first to use replay."));

  add_panel("H1", DAY, 60, 10, false);
  loading_->_on_reply_placeholder_clicked();
  EXPECT_EQ(status(), QStringLiteral("Chart replay could not find a valid chart."));

  window().workspace()._panels.clear();
  panels_.clear();
  ChartPanel& first = add_panel("H1", DAY, 3600, 40);
  ChartPanel& second = add_panel("M5", DAY, 300, 40);
  window().chart_history()._last_interacted_panel_idx = 5;  // gone: the smallest timeframe
  // Sets up a replay already running under panel 0, so that the new start has an old master to
  // replace.
  loading_->_replay_master_panel_idx = 0;
  loading_->_replay_active = true;
  first.view->start_chart_replay_at_time(DAY + 3600 * 5, {.show_controls = false, .emit_event = false});

  // Goes through the call by name, with the same method as the direct call above.
  window()._safe_call("_on_reply_placeholder_clicked");
  // M5 is smaller than H1, so panel 1 takes over. The active flag is false because a selection is
  // only pending until the user picks a bar.
  EXPECT_EQ(loading_->_replay_master_panel_idx, 1);
  EXPECT_FALSE(loading_->_replay_active);
  EXPECT_TRUE(second.view->_replay.selecting);
  EXPECT_TRUE(first.view->_replay.active) << "only the old master's followers stop";
  EXPECT_EQ(status(), QStringLiteral("Replay selection is ready on EURUSD M5. Move the vertical line and click to "
                                     "start."));

  // A chart without candles starts no selection; the message shows all the same.
  second.view->stop_chart_replay({.emit_event = false});
  second.view->set_candles(Json::array());
  window()._safe_call("_on_chart_panel_replay_requested", {1});
  EXPECT_FALSE(second.view->_replay.selecting);
  EXPECT_TRUE(status().startsWith(QStringLiteral("Replay selection is ready on EURUSD M5.")));
}

}  // namespace
}  // namespace orvanta::test
