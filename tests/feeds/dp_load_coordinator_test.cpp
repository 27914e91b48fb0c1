#include <gtest/gtest.h>

#include "feeds/dp_load_coordinator_fixture.h"

namespace orvanta {
namespace {

using namespace test;

const QString EURUSD = QStringLiteral(":EURUSD");
const QString GBPUSD = QStringLiteral(":GBPUSD");
const QString USDJPY = QStringLiteral(":USDJPY");
const QString FRESH = QStringLiteral("Loading fresh 300 bars from server...");

TEST(LoadCoordinatorSlots, TwoPairsLoadAtOnceAndATimeOutRequeuesAtTheFront) {
  CoordinatorRig r;
  FakePanel& eur = r.add_panel("EURUSD");
  FakePanel& gbp = r.add_panel("GBPUSD");
  FakePanel& jpy = r.add_panel("USDJPY");
  for (int idx = 0; idx < 3; ++idx) ASSERT_TRUE(r.coordinator().load_panel(idx));

  EXPECT_EQ(eur.status.message, FRESH + " Queued 1...");
  EXPECT_EQ(gbp.status.message, FRESH + " Queued 2...");
  EXPECT_EQ(jpy.status.message, FRESH);
  EXPECT_EQ(dp_session_state_name(r.session_of(USDJPY)->state), "preload_needed");
  ASSERT_EQ(r.feed.requests.size(), 2u);
  EXPECT_EQ(r.feed.requests[0].symbol, EURUSD);
  EXPECT_EQ(r.feed.requests[1].symbol, GBPUSD);
  EXPECT_EQ(r.coordinator().bootstrap_queue(), (std::deque<DpPairKey>{{USDJPY, "M1"}}));

  // EURUSD times out with an attempt left: it goes back in front of USDJPY.
  r.timers->fire(0);
  ASSERT_EQ(r.feed.requests.size(), 3u);
  EXPECT_EQ(r.feed.requests[2].symbol, EURUSD);
  EXPECT_EQ(r.coordinator().bootstrap_queue(), (std::deque<DpPairKey>{{USDJPY, "M1"}}));

  // GBPUSD answers: its slot goes to USDJPY.
  r.coordinator().handle_history_batch(GBPUSD, "M1",
                                       reply(r.feed.requests[1].req_id, "preload", make_series(CURRENT_OPEN, 300)));
  EXPECT_EQ(dp_session_state_name(r.session_of(GBPUSD)->state), "live");
  ASSERT_EQ(r.feed.requests.size(), 4u);
  EXPECT_EQ(r.feed.requests[3].symbol, USDJPY);
  EXPECT_EQ(jpy.status.message, FRESH + " Queued 2...");
  EXPECT_TRUE(r.coordinator().bootstrap_queue().empty());
  EXPECT_EQ(r.coordinator().bootstrap_active().size(), 2u);
}

// A session outlives its panels and its place in the coordinator: a dropped
// session's time-out finds no session of its key, and a destroyed panel is
// skipped by every later render.
TEST(LoadCoordinatorSlots, DroppedSessionsAndDestroyedPanelsAreSkipped) {
  CoordinatorRig r;
  FakePanel& panel = r.add_panel("EURUSD");
  r.coordinator().load_panel(0);
  const QString eur_id = r.last_request().req_id;

  panel.sym = "GBPUSD";
  r.coordinator().load_panel(0);
  EXPECT_FALSE(r.session_of(EURUSD));
  ASSERT_EQ(r.feed.requests.size(), 2u);
  EXPECT_EQ(r.last_request().symbol, GBPUSD);

  // The old pair's late reply and time-out change nothing.
  r.coordinator().handle_history_batch(EURUSD, "M1", reply(eur_id, "preload", make_series(CURRENT_OPEN, 300)));
  EXPECT_EQ(panel.set_bars_calls, 0);
  r.timers->fire(0);
  EXPECT_EQ(r.feed.requests.size(), 2u);

  // The panel goes away with the layout; the reply reaches no panel.
  const auto session = r.session_of(GBPUSD);
  r.host.panels.clear();
  r.owned_panels.clear();
  r.coordinator().handle_history_batch(GBPUSD, "M1",
                                       reply(r.last_request().req_id, "preload", make_series(CURRENT_OPEN, 300)));
  EXPECT_EQ(dp_session_state_name(session->state), "preload_render_failed");
  r.coordinator().handle_live_tail(GBPUSD, "M1", {make_bar(CURRENT_OPEN, 1.5, false)});
  r.timers->fire(1);
}

}  // namespace
}  // namespace orvanta
