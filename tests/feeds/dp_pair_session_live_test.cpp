/*
 * Feeds live batches to a pair session through the coordinator and checks what comes out: the
 * window given to the panel, alert checks, demo broker quotes, the base snapshot and the cache.
 * Where a live session is needed, the cache is seeded up to the current bar, so that loading the
 * panel goes live without a request. The merge and change rules are checked against slow, plain
 * models built from maps by time and whole JSON arrays. State carries over from batch to batch, so
 * the order of steps matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "feeds/dp_load_coordinator_fixture.h"
#include "feeds/dp_pair_session_internal.h"
#include "feeds/dp_stream_protocol.h"
#include "feeds/dp_value_signature.h"

namespace orvanta {
namespace {

using namespace test;

const QString EURUSD = QStringLiteral(":EURUSD");

// Two bars built for the same minute carry the same time_msc, 30 s past the open, so their quotes
// differ only by the close. broker_text is a free marker: it reaches the cache, where it tells
// which batch was written last, but it does not count as a change of the window.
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
  // Volume counts for the window but not for the quote, hence the third step reaches the panel and
  // the alerts while the demo broker gets nothing.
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
    // In the second step this is the only trace of the batch: the text turns from a to b in the
    // cache although no panel was touched.
    EXPECT_EQ(cached["broker_open_time"], s.batch.back()["broker_open_time"]);
    EXPECT_EQ(cached["volume"].get<double>(), s.batch.back()["volume"].get<double>());
    if (s.applied) {
      // The panel is handed the whole window, not the batch: one bar comes in, and the rest are
      // bars loaded from the cache.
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
  // Ending the cache one bar back forces a recovery, and the session stays in it because nothing
  // here answers the request.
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
  // In turn: the current bar rewritten; a rewrite with a new bar; two new bars in reverse order; a
  // time off the minute grid, T + 150 s, that must sort between T + 120 and T + 180; a bar 100
  // minutes old, for which the size limit decides; and a rewrite of the newest bar.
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
    // This also holds after a batch that changes nothing, since the last window the panel got is
    // then still the current one.
    EXPECT_EQ(panel.live_tails.back(), session->live_window);
    // The newest bar is the batch's, tagged by the session.
    EXPECT_EQ(session->live_window.back()["close"], window_by_map(before, batch).back()["close"]);
  }
}

// The signatures a tick was compared by before: whole JSON arrays.
Json window_array(const BarList& window) {
  static const char* const keys[] = {"time", "broker_open_ts", "open", "high", "low", "close", "volume", "confirmed"};
  Json sig = Json::array();
  for (const BarRecord& bar : window) {
    Json row = Json::array();
    // An absent member and a null one both become null, so the comparison cannot tell them apart.
    // The object test comes first because a bar that is no object has no members to look up.
    for (const char* key : keys) row.push_back(bar.is_object() && bar.contains(key) ? bar[key] : Json());
    sig.push_back(std::move(row));
  }
  return sig;
}

Json quote_array(const QString& symbol, const QString& tf, const BarRecord& last) {
  const auto value = [&](const char* key) { return last.contains(key) ? last[key] : Json(); };
  Json sig = Json::array({symbol.toStdString(), tf.toStdString(), value("time")});
  // t_msc stands in when time_msc is null or absent: a bar with time_msc null and t_msc 5 gives
  // the same quote as one with time_msc 5.
  sig.push_back(value("time_msc").is_null() ? value("t_msc") : value("time_msc"));
  for (const char* key : {"bid", "ask", "last", "close"}) sig.push_back(value(key));
  return sig;
}

// Each step's window and quote against the last: the value by value
// comparison says "changed" exactly when the arrays differed, and what it
// keeps then answers the next step as the kept array would. Values of one
// number apart in kind, a null beside an absent key, NaN, a text for a
// number and numbers past a double's exact range make the cases.
TEST(PairSessionLive, SignaturesTakenValueByValueChangeWhenTheWholeArraysDiffer) {
  const std::int64_t T = CURRENT_OPEN;
  const auto bar = [&](std::int64_t open, Json close, Json volume) {
    BarRecord b = make_bar(open, 1.0, false);
    b["close"] = std::move(close);
    b["volume"] = std::move(volume);
    return b;
  };
  // 2^53 + 1 is the first integer a double cannot hold; converted, it becomes 2^53. The integer
  // and its double therefore compare equal, so that step is no change and the integer stays kept.
  // The following step, the integer 2^53, then differs from it. Had the double replaced the
  // integer, that step would have looked like a repeat.
  constexpr std::int64_t big = (std::int64_t{1} << 53) + 1;
  struct Step {
    const char* name;
    BarList window;
    QString symbol;
  };
  BarRecord with_null = bar(T, 1.5, 10);
  with_null["broker_open_ts"] = nullptr;
  BarRecord without = bar(T, 1.5, 10);
  without.erase("broker_open_ts");
  BarRecord quoted = bar(T, 1.5, 10);
  quoted["bid"] = 1.49;
  quoted["time_msc"] = nullptr;
  quoted["t_msc"] = 5;
  BarRecord quoted_msc = quoted;
  quoted_msc["time_msc"] = 5;
  // NaN equals nothing, itself included, so the second NaN step is a change again. The symbol
  // belongs to the quote alone: changing it leaves the window signature as it was.
  const Step steps[] = {
      {"first", {bar(T - TF, 1.4, 3), bar(T, 1.5, 10)}, EURUSD},
      {"same", {bar(T - TF, 1.4, 3), bar(T, 1.5, 10)}, EURUSD},
      {"an integer volume as a real", {bar(T - TF, 1.4, 3.0), bar(T, 1.5, 10.0)}, EURUSD},
      {"a close as a text", {bar(T - TF, 1.4, 3), bar(T, "1.5", 10)}, EURUSD},
      {"back to a number", {bar(T - TF, 1.4, 3), bar(T, 1.5, 10)}, EURUSD},
      {"a null member", {bar(T - TF, 1.4, 3), with_null}, EURUSD},
      {"the member absent", {bar(T - TF, 1.4, 3), without}, EURUSD},
      {"NaN", {bar(T - TF, 1.4, 3), bar(T, std::nan(""), 10)}, EURUSD},
      {"NaN again", {bar(T - TF, 1.4, 3), bar(T, std::nan(""), 10)}, EURUSD},
      {"a shorter window", {bar(T, 1.5, 10)}, EURUSD},
      {"a longer window", {bar(T - 2 * TF, 1.3, 1), bar(T - TF, 1.4, 3), bar(T, 1.5, 10)}, EURUSD},
      {"a bid and a null time_msc", {bar(T - TF, 1.4, 3), quoted}, EURUSD},
      {"time_msc equal to t_msc", {bar(T - TF, 1.4, 3), quoted_msc}, EURUSD},
      {"another symbol", {bar(T - TF, 1.4, 3), quoted_msc}, QStringLiteral(":GBPUSD")},
      {"a volume past exact doubles", {bar(T, 1.5, big)}, EURUSD},
      {"the nearest double", {bar(T, 1.5, static_cast<double>(big))}, EURUSD},
      {"the integer below it", {bar(T, 1.5, big - 1)}, EURUSD},
      {"empty", {}, EURUSD},
      {"empty again", {}, EURUSD},
  };
  DpValueSignature window_sig;
  DpValueSignature quote_sig;
  Json window_kept;
  Json quote_kept;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Json window_now = window_array(step.window);
    const bool window_changed = window_now != window_kept;
    // Replaced only on a change: when 3.0 follows 3, the integer stays, and later steps are
    // compared with it.
    if (window_changed) window_kept = window_now;
    EXPECT_EQ(window_sig.take([&](auto& sink) { dp_session_detail::live_window_values(step.window, sink); }),
              window_changed);
    if (step.window.isEmpty()) continue;
    const Json quote_now = quote_array(step.symbol, "M1", step.window.back());
    const bool quote_changed = quote_now != quote_kept;
    if (quote_changed) quote_kept = quote_now;
    EXPECT_EQ(quote_sig.take([&](auto& sink) {
      dp_session_detail::live_quote_values(step.symbol, "M1", step.window.back(), sink);
    }),
              quote_changed);
    // Compared as text because a NaN close would be unequal to itself, while dump writes it as
    // null on both sides. Text also tells 5 from 5.0, so the kept kinds must match too.
    EXPECT_EQ(Json(quote_sig.values()).dump(), quote_kept.dump());
  }
  // The last step left an empty window kept, against which another empty window is no change.
  // After clear it is one, so "nothing kept" must stay distinct from "an empty window kept".
  window_sig.clear();
  EXPECT_TRUE(window_sig.take([&](auto& sink) { dp_session_detail::live_window_values({}, sink); }))
      << "a cleared signature takes any window as a change";
}

// The plain merge of a batch into the base snapshot: the newest bars' times
// in a map, the last bar of a time winning, newer bars appended.
BarList snapshot_by_map(BarList snapshot, const BarList& batch) {
  const qsizetype reach = std::max<qsizetype>({15, batch.size() + 4, 32});
  std::map<std::int64_t, qsizetype> index;
  // For 300 bars and a reach of 32 the index covers positions 268 to 299, so T - 31 * TF is found
  // and T - 40 * TF is not. Walking upwards lets the later position win when a time occurs twice.
  for (qsizetype i = std::max<qsizetype>(0, snapshot.size() - reach); i < snapshot.size(); ++i)
    if (dp_bar_time(snapshot[i]) > 0) index[dp_bar_time(snapshot[i])] = i;
  // Taken from the last position, not from the largest time: after a snapshot ending at time 0,
  // any positive time that is not indexed is appended. The snapshot must not be empty.
  std::int64_t last_time = dp_bar_time(snapshot.back());
  for (const BarRecord& bar : batch) {
    const std::int64_t t = dp_bar_time(bar);
    if (t <= 0) continue;
    if (const auto it = index.find(t); it != index.end()) {
      snapshot[it->second] = bar;
    } else if (t > last_time) {
      // A bar that is both out of reach and older than the last one never gets here and is
      // dropped. Gaps are not filled: T + 3 * TF directly follows T.
      snapshot.append(bar);
      index[t] = snapshot.size() - 1;
      last_time = t;
    }
  }
  return snapshot;
}

TEST(PairSessionLive, TheBaseSnapshotAfterABatchIsTheMapMerge) {
  const std::int64_t T = CURRENT_OPEN;
  const BarList series = make_series(T, 300);
  // A snapshot holding one time twice inside the reach, and one out of order.
  BarList twice = series;
  // Position 290 now carries the time of 295, so a batch bar of that time must land on 295 and
  // leave 290 with its close of 2.0.
  twice[290] = make_bar(dp_bar_time(series[295]), 2.0);
  BarList unsorted = series;
  std::swap(unsorted[297], unsorted[298]);
  BarList zero_last = series;
  zero_last.append(make_bar(0, 3.0));
  struct Case {
    const char* name;
    BarList snapshot;
    BarList batch;
  };
  const Case cases[] = {
      {"the newest bar", series, {live_bar(T, 1.30, 10, "a")}},
      {"a new bar", series, {live_bar(T, 1.30, 10, "a"), live_bar(T + TF, 1.31, 1, "b")}},
      {"bars out of reach and older", series,
       {live_bar(T - 40 * TF, 1.32, 1, "c"), live_bar(T - 31 * TF, 1.33, 1, "d"), live_bar(T - 3 * TF, 1.34, 1, "e")}},
      {"a gap then bars", series, {live_bar(T + 3 * TF, 1.35, 1, "f"), live_bar(T + 5 * TF, 1.36, 1, "g")}},
      {"a time held twice", twice, {live_bar(dp_bar_time(series[295]), 1.37, 1, "h")}},
      {"an unsorted snapshot", unsorted,
       {live_bar(dp_bar_time(series[297]), 1.38, 1, "i"), live_bar(T + TF, 1.39, 1, "j")}},
      {"a snapshot ending at time 0", zero_last, {live_bar(T, 1.40, 1, "k"), live_bar(T + TF, 1.41, 1, "l")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoordinatorRig r;
    // The cache gets the regular series whatever the case, so the load goes live; the odd snapshot
    // is put in afterwards, because loading fills base_snapshot.
    r.seed_cache(EURUSD, "M1", series);
    r.add_panel("EURUSD");
    r.coordinator().load_panel(0);
    const auto session = r.session_of(EURUSD);
    ASSERT_TRUE(session->live_ready);
    session->base_snapshot = c.snapshot;
    r.coordinator().handle_live_tail(EURUSD, "M1", c.batch);
    // Times and closes only: the session tags the bars it merges.
    const BarList expected = snapshot_by_map(c.snapshot, c.batch);
    ASSERT_EQ(session->base_snapshot.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(dp_bar_time(session->base_snapshot[i]), dp_bar_time(expected[i]));
      EXPECT_EQ(session->base_snapshot[i]["close"], expected[i]["close"]);
    }
  }
}

}  // namespace
}  // namespace orvanta
