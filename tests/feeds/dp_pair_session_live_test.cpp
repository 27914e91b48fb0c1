#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "feeds/dp_load_coordinator_fixture.h"
#include "feeds/dp_stream_protocol.h"

namespace orvanta {
namespace {

using namespace test;

const QString EURUSD = QStringLiteral(":EURUSD");

BarRecord live_bar(std::int64_t open, double close, double volume, const char* broker_text) {
  BarRecord bar = make_bar(open, close, false);
  bar["volume"] = volume;
  bar["source"] = "dp-current-pack";
  bar["broker_open_time"] = broker_text;
  bar["time_msc"] = (open + 30) * 1000;
  return bar;
}

TEST(PairSessionLive, ARepeatedWindowIsCachedButCostsNoPanelWork) {
  CoordinatorRig r;
  r.seed_cache(EURUSD, "M1", make_series(CURRENT_OPEN, 300));
  FakePanel& panel = r.add_panel("EURUSD");
  r.coordinator().load_panel(0);
  const auto session = r.session_of(EURUSD);
  ASSERT_TRUE(session->live_ready);

  struct Step {
    const char* name;
    BarList batch;
    bool applied;  // panels get the window, the alerts are checked
    bool pushed;   // the demo broker gets a quote
  };
  const Step steps[] = {
      {"first pack", {live_bar(CURRENT_OPEN, 1.30, 10, "a")}, true, true},
      {"same window, other broker text", {live_bar(CURRENT_OPEN, 1.30, 10, "b")}, false, false},
      {"volume moves, quote does not", {live_bar(CURRENT_OPEN, 1.30, 11, "b")}, true, false},
      {"close moves", {live_bar(CURRENT_OPEN, 1.31, 11, "b")}, true, true},
      {"a new bar opens",
       {live_bar(CURRENT_OPEN, 1.31, 11, "b"), live_bar(CURRENT_OPEN + TF, 1.32, 1, "c")},
       true,
       true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const qsizetype applied_before = panel.live_tails.size();
    const std::size_t alerts_before = r.host.alert_checks.size();
    const std::size_t pushes_before = r.demo_pushes.size();
    r.coordinator().handle_live_tail(EURUSD, "M1", s.batch);
    EXPECT_EQ(panel.live_tails.size() - applied_before, s.applied ? 1 : 0);
    EXPECT_EQ(r.host.alert_checks.size() - alerts_before, s.applied ? 1u : 0u);
    EXPECT_EQ(r.demo_pushes.size() - pushes_before, s.pushed ? 1u : 0u);
    // What was written is read back, applied or not.
    const BarRecord cached = r.cached_bars(EURUSD).back();
    EXPECT_EQ(cached["broker_open_time"], s.batch.back()["broker_open_time"]);
    EXPECT_EQ(cached["volume"].get<double>(), s.batch.back()["volume"].get<double>());
    if (s.applied) {
      EXPECT_EQ(panel.live_tails.back().size(), PairSession::LIVE_WINDOW_LIMIT);
      EXPECT_EQ(panel.live_tails.back().back()["close"], s.batch.back()["close"]);
      EXPECT_EQ(r.host.alert_checks.back().symbol, QStringLiteral("EURUSD"));
      EXPECT_EQ(r.host.alert_checks.back().close, s.batch.back()["close"].get<double>());
    }
    if (s.pushed) {
      EXPECT_EQ(r.demo_pushes.back().first, DpPairKey(EURUSD, "M1"));
    }
  }
  EXPECT_EQ(session->base_snapshot.size(), 301);
  EXPECT_EQ(times_of(session->live_window).back(), CURRENT_OPEN + TF);
  EXPECT_EQ(panel.live_status_updates, 4);
  EXPECT_FALSE(panel.reload_busy);
}

TEST(PairSessionLive, ABatchBeforeLiveReadyIsDropped) {
  CoordinatorRig r;
  r.seed_cache(EURUSD, "M1", make_series(CURRENT_OPEN - TF, 300));
  FakePanel& panel = r.add_panel("EURUSD");
  r.coordinator().load_panel(0);
  const auto session = r.session_of(EURUSD);
  ASSERT_EQ(dp_session_state_name(session->state), "recovering");

  r.coordinator().handle_live_tail(EURUSD, "M1", {live_bar(CURRENT_OPEN, 1.30, 10, "a")});
  EXPECT_TRUE(panel.live_tails.isEmpty());
  EXPECT_TRUE(r.demo_pushes.empty());
  EXPECT_TRUE(r.host.alert_checks.empty());
  EXPECT_EQ(times_of(r.cached_bars(EURUSD)).back(), CURRENT_OPEN - TF);
}


// The plain merge of a live window and a batch: a map by time, the batch
// winning, times of 0 or less dropped, the newest kept.
BarList window_by_map(const BarList& before, const BarList& batch) {
  std::map<std::int64_t, BarRecord> by_time;
  for (const BarList* list : {&before, &batch})
    for (const BarRecord& bar : *list)
      if (dp_bar_time(bar) > 0) by_time[dp_bar_time(bar)] = bar;
  BarList out;
  for (const auto& [t, bar] : by_time) out.append(bar);
  const qsizetype limit = PairSession::LIVE_WINDOW_LIMIT;
  return out.size() > limit ? out.mid(out.size() - limit) : out;
}

TEST(PairSessionLive, TheWindowAfterEachBatchHoldsTheNewestTimesOfTheWindowAndTheBatch) {
  CoordinatorRig r;
  r.seed_cache(EURUSD, "M1", make_series(CURRENT_OPEN, 300));
  FakePanel& panel = r.add_panel("EURUSD");
  r.coordinator().load_panel(0);
  const auto session = r.session_of(EURUSD);
  ASSERT_TRUE(session->live_ready);

  const std::int64_t T = CURRENT_OPEN;
  const BarList steps[] = {
      {live_bar(T, 1.30, 10, "a")},
      {live_bar(T, 1.31, 11, "b"), live_bar(T + TF, 1.32, 1, "c")},
      {live_bar(T + 3 * TF, 1.37, 1, "h"), live_bar(T + 2 * TF, 1.38, 4, "i")},
      {live_bar(T + 3 * TF - TF / 2, 1.39, 1, "j")},
      {live_bar(T - 100 * TF, 1.40, 1, "k")},
      {live_bar(T + 3 * TF, 1.41, 2, "l")},
  };
  for (const BarList& batch : steps) {
    const BarList before = session->live_window;
    r.coordinator().handle_live_tail(EURUSD, "M1", batch);
    EXPECT_EQ(times_of(session->live_window), times_of(window_by_map(before, batch)));
    EXPECT_EQ(panel.live_tails.back(), session->live_window);
    // The newest bar is the batch's, tagged by the session.
    EXPECT_EQ(session->live_window.back()["close"], window_by_map(before, batch).back()["close"]);
  }
}

}  // namespace
}  // namespace orvanta
