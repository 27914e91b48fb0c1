/*
 * Checks how a coordinator answers a chart view that asks for bars older than those it shows. Both
 * tests seed a cache, load panels and call handle_lazy_request with T as the boundary, then read
 * the outcome from the panel's prepends, the recorded feed requests and the lazy active and queued
 * state. Server replies are played in by hand through handle_history_before under the id of the
 * request, so the order is load, ask, reply. The first test walks a table of cache and reply
 * shapes for one pair; the second lets two pairs compete for the single request slot.
 */
#include <gtest/gtest.h>

#include "feeds/dp_load_coordinator_fixture.h"

namespace orvanta {
namespace {

using namespace test;

const QString EURUSD = QStringLiteral(":EURUSD");
const QString GBPUSD = QStringLiteral(":GBPUSD");

// The chart shows the 300 newest bars; its oldest bar opens at T.
constexpr std::int64_t T = CURRENT_OPEN - 299 * TF;

// The table states boundaries in UTC while the request's from field is in broker time, so they are
// shifted here before the comparison.
std::int64_t broker(std::int64_t utc) { return utc + BROKER_OFFSET; }

TEST(PairSessionOlderPages, LocalPageFirstServerForTheRest) {
  // These 120 bars join T without a hole, so the unconfirmed bar 60 is the sole reason the page is
  // held back.
  BarList dirty = make_series(T - TF, 120);
  dirty[60]["confirmed"] = false;

  struct Case {
    const char* name;
    BarList older;             // cached bars before T
    int at_once;               // bars shown at once; -1: nothing shown
    bool at_once_more;
    std::int64_t ask_before;   // UTC boundary of the server request; 0: none
    int ask_count;
    BarList reply;
    bool reply_more;
    int shown;                 // bars shown with the reply
    bool shown_more;
    std::int64_t shown_newest;
  };
  // The sizes follow from a page of 300. 120 cached bars ending at T - TF start at T - 120 * TF,
  // so 180 are asked for before that time. With a hole at T - TF, 200 cached bars run from T - 2 *
  // TF to T - 201 * TF; a reply of 50 ending at T - TF adds one new time, which makes 201. A reply
  // ending at T - 300 * TF does not reach them, so no bars are shown but has_more stays true.
  const Case cases[] = {
      {"a joining local page with more cached", make_series(T - TF, 1000), 300, true, 0, 0, {}, false, 0, false, 0},
      {"a short joining local page, the rest from the server", make_series(T - TF, 120), 120, true, T - 120 * TF, 180,
       make_series(T - 121 * TF, 180), false, 180, false, T - 121 * TF},
      {"a hole, the server page reaches the cached page", make_series(T - 2 * TF, 200), -1, false, T, 300,
       make_series(T - TF, 50), false, 201, true, T - TF},
      {"a hole, the server returns nothing", make_series(T - 2 * TF, 200), -1, false, T, 300, {}, false, 200, true,
       T - 2 * TF},
      {"a hole, the server page is older than the cached page", make_series(T - 2 * TF, 200), -1, false, T, 300,
       make_series(T - 300 * TF, 50), true, 0, true, 0},
      {"a cached page with an old provisional bar", dirty, -1, false, T, 300, {}, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoordinatorRig r;
    r.seed_cache(EURUSD, "M1", c.older);
    r.seed_cache(EURUSD, "M1", make_series(CURRENT_OPEN, 300));
    FakePanel& panel = r.add_panel("EURUSD");
    r.coordinator().load_panel(0);
    ASSERT_TRUE(r.session_of(EURUSD)->live_ready);
    ASSERT_EQ(panel.bars.front()["time"].get<std::int64_t>(), T);
    const std::size_t requests_before = r.feed.requests.size();

    ASSERT_TRUE(r.coordinator().handle_lazy_request(0, "EURUSD", "M1", T, 300, "native_lazy_0_1"));
    std::vector<Prepend>& prepends = panel.view.prepends;
    if (c.at_once >= 0) {
      ASSERT_EQ(prepends.size(), 1u);
      EXPECT_EQ(prepends[0].bars.size(), c.at_once);
      EXPECT_EQ(prepends[0].has_more, c.at_once_more);
      EXPECT_EQ(times_of(prepends[0].bars).back(), T - TF);
    } else {
      EXPECT_TRUE(prepends.empty());
    }
    // A full local page leaves neither a request nor an active entry, so the reply steps below do
    // not apply.
    if (c.ask_before == 0) {
      EXPECT_EQ(r.feed.requests.size(), requests_before);
      EXPECT_TRUE(r.coordinator().lazy_active().empty());
      continue;
    }
    ASSERT_EQ(r.feed.requests.size(), requests_before + 1);
    EXPECT_EQ(r.last_request().kind, QStringLiteral("older_broker"));
    EXPECT_EQ(r.last_request().from, broker(c.ask_before));
    EXPECT_EQ(r.last_request().count, c.ask_count);
    EXPECT_EQ(r.last_request().req_id, QStringLiteral("native_lazy_0_1"));

    // The reply is the second prepend after a short local page and the first after a hole, so it
    // is counted from here.
    const std::size_t shown_at = prepends.size();
    r.coordinator().handle_history_before(EURUSD, "M1", reply("native_lazy_0_1", "older", c.reply, c.reply_more));
    ASSERT_EQ(prepends.size(), shown_at + 1);
    EXPECT_EQ(prepends.back().req_id, QStringLiteral("native_lazy_0_1"));
    EXPECT_EQ(prepends.back().bars.size(), c.shown);
    EXPECT_EQ(prepends.back().has_more, c.shown_more);
    if (c.shown > 0) {
      EXPECT_EQ(times_of(prepends.back().bars).back(), c.shown_newest);
      EXPECT_EQ(prepends.back().bars.front()["confirmed"], true);
    }
    EXPECT_TRUE(r.coordinator().lazy_active().empty());
    // Server bars are cached even when the view does not take them.
    if (!c.reply.isEmpty()) {
      EXPECT_TRUE(times_of(r.cached_bars(EURUSD)).contains(c.reply.front()["time"].get<std::int64_t>()));
    }
    // A late duplicate of the reply is dropped.
    r.coordinator().handle_history_before(EURUSD, "M1", reply("native_lazy_0_1", "older", c.reply, c.reply_more));
    EXPECT_EQ(prepends.size(), shown_at + 1);
  }
}

TEST(PairSessionOlderPages, OnePageInFlightForTheWholeWindow) {
  CoordinatorRig r;
  r.seed_cache(EURUSD, "M1", make_series(CURRENT_OPEN, 300));
  r.seed_cache(GBPUSD, "M1", make_series(CURRENT_OPEN, 300));
  FakePanel& eur = r.add_panel("EURUSD");
  FakePanel& gbp = r.add_panel("GBPUSD");
  r.coordinator().load_panel(0);
  r.coordinator().load_panel(1);
  // 300 cached bars fill a panel, so loading asks the server for nothing and the next request seen
  // is a lazy one.
  ASSERT_TRUE(r.feed.requests.empty());

  ASSERT_TRUE(r.coordinator().handle_lazy_request(0, "EURUSD", "M1", T, 300, "native_lazy_0_1"));
  // This call returns true as well, although its page has to wait in the queue until the first one
  // ends.
  ASSERT_TRUE(r.coordinator().handle_lazy_request(1, "GBPUSD", "M1", T, 300, "native_lazy_1_1"));
  ASSERT_EQ(r.feed.requests.size(), 1u);
  EXPECT_EQ(r.last_request().symbol, EURUSD);
  EXPECT_EQ(r.coordinator().lazy_queue(), (std::deque<DpPairKey>{{GBPUSD, "M1"}}));
  EXPECT_TRUE(eur.reload_busy);  // the lazy binding marks a reload in progress

  // The first page times out: its view may ask again, the second page starts.
  r.fire_only_timer();
  EXPECT_EQ(r.timers->timers[0].delay_ms, 12000);
  EXPECT_EQ(eur.view.lazy_errors, QStringList{"native_lazy_0_1"});
  ASSERT_EQ(r.feed.requests.size(), 2u);
  EXPECT_EQ(r.last_request().symbol, GBPUSD);

  r.coordinator().handle_history_before(GBPUSD, "M1",
                                        reply("native_lazy_1_1", "older", make_series(T - TF, 300), true));
  ASSERT_EQ(gbp.view.prepends.size(), 1u);
  EXPECT_EQ(gbp.view.prepends[0].bars.size(), 300);
  EXPECT_TRUE(gbp.view.prepends[0].has_more);
  // 300 loaded bars plus the 300 of the older page.
  EXPECT_EQ(r.session_of(GBPUSD)->base_snapshot.size(), 600);
  EXPECT_TRUE(r.coordinator().lazy_active().empty());
  EXPECT_TRUE(r.coordinator().lazy_queue().empty());
}

}  // namespace
}  // namespace orvanta
