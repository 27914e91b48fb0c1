/*
 * Exercises the chart feed without a network by calling its reply and connection handlers directly
 * and watching the signals it emits. The reply tests first send a request, because the feed
 * remembers it under its id and reads the later reply in that light. The mailbox tests queue live
 * bars per symbol and timeframe and then run the flush by hand, one pass at a time. The last test
 * moves an injected clock to follow the connection state shown in the statistics.
 */
#include <memory>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include "feeds/dp_chart_feed.h"
#include "feeds/feed_fixture.h"

namespace orvanta {
namespace {

using test::FakeFeedStore;
using test::server_row;

// A feed without a server: its clients wait for an address that never comes.
struct FeedWithoutServer {
  // Must stay above the feed: members are initialized in the order they are declared, and the
  // feed's initializer uses the store.
  std::shared_ptr<FakeFeedStore> store = std::make_shared<FakeFeedStore>();
  DpChartFeed feed{store, [] { return QString(); }};
};

// A null mode leaves the key out of the payload altogether, which is how a reply without a mode is
// made. The bars lie 60 s apart, starting at first_broker.
Json batch_message(const QString& request_id, const char* mode, int bar_count, std::int64_t first_broker = 1000000) {
  Json payload = Json::object();
  if (mode) payload["mode"] = mode;
  payload["source"] = "sim";
  Json bars = Json::array();
  for (int i = 0; i < bar_count; ++i) bars.push_back(server_row(first_broker + 60LL * i, 1.0 + i));
  payload["bars"] = std::move(bars);
  payload["gap_count"] = 0;
  Json message = Json::object();
  message["type"] = "history_batch";
  message["request_id"] = request_id.toStdString();
  message["payload"] = std::move(payload);
  return message;
}

TEST(DpChartFeedReplies, PreloadReplyArrivesAsBatchSnapshotSyncedInOrder) {
  FeedWithoutServer f;
  const QString id = f.feed.send_chart_handshake(":EURUSD", "m1");
  ASSERT_EQ(id.size(), 32);

  QObject receiver;  // on the test thread: the signals cross threads queued
  std::vector<std::string> order;
  QString batch_mode;
  qsizetype snapshot_size = -1;
  // Naming the receiver as context makes the lambda run on the test thread, so the captured
  // variables are touched by one thread only and need no lock.
  QObject::connect(&f.feed, &DpChartFeed::history_batch, &receiver,
                   [&](const QString& s, const QString& tf, const HistoryBatchPayload& p) {
                     order.push_back("history_batch " + s.toStdString() + " " + tf.toStdString());
                     batch_mode = p.mode;
                   });
  QObject::connect(&f.feed, &DpChartFeed::bars_snapshot, &receiver,
                   [&](const QString&, const QString&, const BarList& bars) {
                     order.push_back("bars_snapshot");
                     snapshot_size = bars.size();
                   });
  QObject::connect(&f.feed, &DpChartFeed::history_synced, &receiver,
                   [&](const QString&, const QString&) { order.push_back("history_synced"); });

  // The reply arrives on a socket thread, as it would from the history client.
  std::unique_ptr<QThread> socket_thread(QThread::create([&] {
    f.feed._handle_history_batch(":EURUSD", "M1", batch_message(id, "preload", 3));
  }));
  socket_thread->start();
  // Waiting here does not run this thread's event loop, so the signals are still queued when it
  // returns; they are delivered during wait_until below.
  socket_thread->wait();
  ASSERT_TRUE(test::wait_until([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"history_batch :EURUSD M1", "bars_snapshot", "history_synced"}));
  EXPECT_EQ(batch_mode, "preload");
  EXPECT_EQ(snapshot_size, 3);
  // The reply settles the request, so its id must no longer be pending.
  EXPECT_FALSE(f.feed.has_pending_request(id));
}

TEST(DpChartFeedReplies, OlderPageHasMoreOnlyWhenFull) {
  struct Case {
    const char* name;
    const char* request_id;  // sent with count 2000
    const char* reply_id;
    int bars;
    bool has_more;
  };
  // A page as long as the requested 2000 bars suggests that older ones exist; 1999 means the
  // history has run out. A reply with an unknown id has no requested count to compare with, so it
  // reports no more even with 2000 bars, though its bars are still delivered.
  const Case cases[] = {
      {"full page", "older-a", "older-a", 2000, true},
      {"one short", "older-b", "older-b", 1999, false},
      {"reply to no pending request", "older-c", "someone-else", 2000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FeedWithoutServer f;
    f.feed.request_history_before_broker(":XAUUSD", "M1", 5000000, 2000, c.request_id);
    ASSERT_TRUE(f.feed.has_pending_request(c.request_id));
    // The handler is called on this thread, so the signals arrive before it returns and can be
    // counted at once.
    QSignalSpy older(&f.feed, &DpChartFeed::history_before);
    QSignalSpy batches(&f.feed, &DpChartFeed::history_batch);
    f.feed._handle_history_batch(":XAUUSD", "M1", batch_message(c.reply_id, "older", c.bars));
    ASSERT_EQ(older.count(), 1);
    // An older page goes out through history_before alone; a history_batch as well would deliver
    // the same bars twice.
    EXPECT_EQ(batches.count(), 0);
    const auto payload = older.at(0).at(2).value<HistoryBatchPayload>();
    EXPECT_EQ(payload.bars.size(), c.bars);
    EXPECT_EQ(payload.has_more, c.has_more);
  }
}

TEST(DpChartFeedReplies, RecoverReplyWithoutModeTakesThePendingAction) {
  FeedWithoutServer f;
  const QString id = f.feed.request_chart_sync_broker(":GBPUSD", "M5", 7000000);
  ASSERT_FALSE(id.isEmpty());
  QSignalSpy batches(&f.feed, &DpChartFeed::history_batch);
  QSignalSpy snapshots(&f.feed, &DpChartFeed::bars_snapshot);
  QSignalSpy synced(&f.feed, &DpChartFeed::history_synced);
  // The message has no mode, so the action stored with the pending request, found by id, has to
  // supply "recover_from". Unlike a preload, such a reply brings neither a snapshot nor the synced
  // signal.
  f.feed._handle_history_batch(":GBPUSD", "M5", batch_message(id, nullptr, 2, 7000000));
  ASSERT_EQ(batches.count(), 1);
  const auto payload = batches.at(0).at(2).value<HistoryBatchPayload>();
  EXPECT_EQ(payload.mode, "recover_from");
  EXPECT_EQ(payload.request_id, id);
  EXPECT_EQ(payload.bars.size(), 2);
  EXPECT_EQ(snapshots.count(), 0);
  EXPECT_EQ(synced.count(), 0);
}

// Six pairs A..F in sorted order.
DpPairKey pair_of(char letter) { return {QStringLiteral(":SYM") + QChar(letter), QStringLiteral("M1")}; }

BarList one_bar(std::int64_t t) { return _normalize_dp_bars(Json::array({server_row(t, 1.0)})); }

TEST(DpChartFeedMailbox, ServesFourPairsPerPassRoundRobin) {
  struct Case {
    const char* name;
    std::vector<std::string> queued_before_pass;  // letters handed in before each pass
    std::vector<std::string> emitted_per_pass;
  };
  // The first pass serves A to D and remembers D as the last pair served. If D is waiting again,
  // the next pass goes on after it and wraps around: E, F, A, B. If only A, E and F are waiting, D
  // is not found and the pass starts from the front: A, E, F.
  const Case cases[] = {
      {"all six waiting twice", {"ABCDEF", "ABCD"}, {"ABCD", "EFAB"}},
      {"cursor pair not waiting: sorted order", {"ABCDEF", "A"}, {"ABCD", "AEF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FeedWithoutServer f;
    std::string emitted;
    QObject::connect(&f.feed, &DpChartFeed::live_tail_batch,
                     [&](const QString& symbol, const QString&, const BarList&) {
                       emitted += symbol.back().toLatin1();
                     });
    std::int64_t t = 1000000;
    for (size_t pass = 0; pass < c.queued_before_pass.size(); ++pass) {
      // The time grows by 60 with each bar, so no two queued bars share one.
      for (char letter : c.queued_before_pass[pass]) f.feed._queue_live_tail_emit(pair_of(letter), one_bar(t += 60));
      emitted.clear();
      f.feed._flush_adaptive_mailbox();
      EXPECT_EQ(emitted, c.emitted_per_pass[pass]) << "pass " << pass;
    }
  }
}

TEST(DpChartFeedMailbox, EmptyMergeIsSilent) {
  FeedWithoutServer f;
  QSignalSpy tails(&f.feed, &DpChartFeed::live_tail_batch);
  Json no_time = one_bar(1000000).front();
  no_time["time"] = 0;
  // Neither entry survives the merge: one has time 0, the other is no object. The hand-in still
  // counts as produced, but nothing is consumed or flushed, and the pair does not stay pending for
  // another try.
  f.feed._queue_live_tail_emit(pair_of('A'), {no_time, Json("not a bar")});
  f.feed._flush_adaptive_mailbox();
  EXPECT_EQ(tails.count(), 0);
  const FeedStats stats = f.feed.get_stats();
  EXPECT_EQ(stats.adaptive_produced, 1.0);
  EXPECT_EQ(stats.adaptive_consumed, 0.0);
  EXPECT_EQ(stats.adaptive_flush_count, 0.0);
  EXPECT_EQ(stats.adaptive_pending_pairs, 0.0);
}

TEST(DpChartFeedStats, LiveLineStateFollowsConnectionsAndLiveDataAge) {
  FeedWithoutServer f;
  double now = 1'700'000'000.0;
  // The clock reads the local variable by reference, so a step lets time pass just by changing it.
  f.feed.set_wall_clock([&] { return now; });
  const DpPairKey pair{":EURUSD", "M1"};
  Json tick = Json::object();
  tick["type"] = "live_tick";
  tick["payload"] = {{"current_pack", true}, {"bars", Json::array({server_row(1700000000, 1.08)})}};

  struct Step {
    const char* name;
    std::function<void()> action;
    const char* state;
  };
  // The steps build on each other and must stay in this order. Green needs a live socket and live
  // data at most 6.0 s old: exactly 6.0 still passes, 6.01 does not. Yellow remains while at least
  // one socket is connected, and red returns once both are gone.
  const Step steps[] = {
      {"nothing connected", [] {}, "red"},
      {"history socket only", [&] { f.feed._note_pair_connection(pair, true); }, "yellow"},
      {"live socket, no live data yet", [&] { f.feed._note_live_connection(pair, true); }, "yellow"},
      {"current pack seen", [&] { f.feed._handle_live_tick(pair.first, pair.second, tick); }, "green"},
      {"6.0 s later", [&] { now += 6.0; }, "green"},
      {"just over 6.0 s", [&] { now += 0.01; }, "yellow"},
      {"live socket gone", [&] { f.feed._note_live_connection(pair, false); }, "yellow"},
      {"history socket gone", [&] { f.feed._note_pair_connection(pair, false); }, "red"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.action();
    EXPECT_EQ(f.feed.get_stats().live_line_state, step.state);
  }
}

}  // namespace
}  // namespace orvanta
