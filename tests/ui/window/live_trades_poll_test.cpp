/*
 * Checks when the live trades monitor polls and what it does with each result. The fixture
 * replaces the monitor's clock, one-shot timers and broker calls, and records its probe events
 * with the virtual time. Fetches still run on real worker threads, so tests settle a poll before
 * they read its outcome, while delays are crossed by moving the virtual clock. The fake broker is
 * shared with those workers and guarded by a mutex, and its gate lets a test keep a poll in flight
 * for as long as it needs.
 */
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QDateTime>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"

namespace orvanta::test {
namespace {

constexpr char KEY_77[] = "trade-account:orvanta:demo:77";

// The broker as the poll's three calls see it: rows per session, a gate that
// holds every call until opened, and counts of the calls made.
struct FakeBroker {
  std::mutex mutex;
  std::condition_variable opened;
  bool gate_open = true;
  std::map<QString, Json> positions;  // by session
  Json orders = Json::array();
  bool orders_fail = false;
  int account_info_calls = 0;

  // The predicate is tested under the lock, so a gate that is already open does not block and a
  // spurious wake-up does not let a call through.
  void wait_gate() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [this] { return gate_open; });
  }
  void set_gate(bool open) {
    {
      // The flag changes under the mutex and the lock is released before the notify, so woken
      // workers can take it at once.
      std::lock_guard lock(mutex);
      gate_open = open;
    }
    opened.notify_all();
  }
};

Json rows(std::initializer_list<std::int64_t> tickets) {
  Json out = Json::array();
  for (const std::int64_t t : tickets) {
    out.push_back(Json{{"ticket", t}, {"symbol", "EURUSD"}, {"type", 0}, {"price_open", 1.1}, {"volume", 0.1}});
  }
  return out;
}

// A demo-account window whose monitor runs on a virtual clock and virtual
// timers, with the poll's calls answered by a FakeBroker on real workers.
class LiveTradesPollTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    demo::_reset_repo_for_testing();
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100},
                      {"account_no": "78", "display_name": "Desk 78", "initial_margin": 10000, "leverage": 100}])")),
              0);
    broker_->positions[QStringLiteral("demo:77")] = rows({5, 6});
    broker_->positions[QStringLiteral("demo:78")] = rows({200});
    WindowTradeMonitor& m = monitor();
    m._now_ms = [this] { return now_; };
    // Nothing fires by itself: callbacks queue here until advance_to reaches their due time.
    // Negative delays count as 0, and the sequence number keeps timers with the same due time in
    // the order they were set.
    m._single_shot = [this](int ms, std::function<void()> fn) {
      timers_.push_back({now_ + std::max(0, ms), seq_++, std::move(fn)});
    };
    m._live_trades_probe = [this](const QString& event) { events_.push_back({now_, event}); };
    // The lambdas hold their own shared pointer, so the broker stays alive for a worker that is
    // still inside a call.
    std::shared_ptr<FakeBroker> b = broker_;
    // This is the call that waits at the gate, before it takes the lock for the lookup. The rows
    // are therefore those present when the gate opens, not when the poll began.
    m._live_trades_fetch_calls.positions = [b](const QString&, int, const QString& session, std::int64_t) {
      b->wait_gate();
      std::lock_guard lock(b->mutex);
      return ProxyCallResult::success(b->positions[session]);
    };
    m._live_trades_fetch_calls.pending_orders = [b](const QString&, int, const QString&, std::int64_t) {
      std::lock_guard lock(b->mutex);
      return b->orders_fail ? ProxyCallResult::failure(QStringLiteral("orders down"), Json::array())
                            : ProxyCallResult::success(b->orders);
    };
    m._live_trades_fetch_calls.account_info = [b](const QString&, int, const QString&) {
      std::lock_guard lock(b->mutex);
      ++b->account_info_calls;
      return ProxyCallResult::success(Json{{"balance", 10000.0}});
    };
  }
  void TearDown() override {
    // A worker held at the gate cannot finish until it opens, so this has to come before the
    // window is destroyed.
    broker_->set_gate(true);
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }

  WindowTradeMonitor& monitor() { return window().trade_monitor(); }

  // Selects the account; the monitor's real 500 ms timer is stopped so that
  // only the virtual timers ask for polls.
  void select(const char* account_no) {
    window().trade_accounts()._select_trade_account_demo(QString::fromLatin1(account_no));
    monitor()._live_trades_poll_timer->stop();
  }
  bool settle() {
    // Watches the current poll's flag. After an account switch that flag no longer speaks for the
    // older worker, which is why workers_done exists as well.
    return QTest::qWaitFor([this] { return !monitor()._live_trades_poll_inflight; }, 10000);
  }
  bool workers_done() {
    return QTest::qWaitFor([this] { return window().workers()._bg_threads.isEmpty(); }, 10000);
  }
  // Moves the virtual clock to `to`, firing due timers in order; each poll
  // they start is applied before the next timer fires.
  void advance_to(std::int64_t to) {
    for (;;) {
      // The earliest timer is searched anew on each round, because a callback may add timers that
      // fall due before the target time.
      auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
      });
      if (next == timers_.end() || next->due > to) break;
      now_ = next->due;
      // The callback is moved out and its entry erased before the call: it may push new timers,
      // which can reallocate the vector and invalidate the iterator.
      std::function<void()> fn = std::move(next->fn);
      timers_.erase(next);
      fn();
      ASSERT_TRUE(settle());
    }
    // Set even when no timer was due, so later delays count from the requested time.
    now_ = to;
  }
  std::vector<std::int64_t> times_of(const char* event) const {
    std::vector<std::int64_t> out;
    for (const auto& [at, e] : events_) {
      if (e == QLatin1String(event)) out.push_back(at);
    }
    return out;
  }
  std::vector<std::int64_t> held_tickets() {
    std::vector<std::int64_t> out;
    for (const Json& r : monitor()._live_trades_positions) out.push_back(r["ticket"].get<std::int64_t>());
    return out;
  }

  struct Timer {
    std::int64_t due;
    int seq;
    std::function<void()> fn;
  };
  std::shared_ptr<FakeBroker> broker_ = std::make_shared<FakeBroker>();
  std::int64_t now_ = 1'700'000'000'000;
  int seq_ = 0;
  std::vector<Timer> timers_;
  std::vector<std::pair<std::int64_t, QString>> events_;
};

// The poll for 77 is held at the gate while the window moves on to 78, so its rows 5 and 6 arrive
// for an account that is no longer selected.
TEST_F(LiveTradesPollTest, ResultAfterAnAccountSwitchChangesAndRefreshesNothing) {
  broker_->set_gate(false);
  select("77");
  ASSERT_TRUE(monitor()._live_trades_poll_inflight);
  select("78");  // stops (clearing the in-flight flag) and polls for 78
  // The second poll started although the first worker was still waiting.
  ASSERT_EQ(times_of("poll").size(), 2u);
  broker_->set_gate(true);
  // Both workers must have ended, and their queued results been delivered by the event loop,
  // before it can be said that 77's rows were ignored.
  ASSERT_TRUE(workers_done());
  QCoreApplication::processEvents();
  EXPECT_EQ(held_tickets(), std::vector<std::int64_t>{200});
  EXPECT_EQ(times_of("refresh_windows").size(), 1u);  // only 78's result

  // A stale result with a re-poll pending: dropped whole, the request stays
  // (78's first poll armed its history follow-ups; nothing is added).
  events_.clear();
  const std::size_t armed = timers_.size();
  // Sets up a pending re-poll by hand. A stale result that went through the normal path could
  // clear this flag or arm a timer, and the checks below would show it.
  monitor()._live_trades_poll_pending = true;
  LiveTradesResult stale;
  stale.account_key = QString::fromLatin1(KEY_77);
  stale.ok = true;
  stale.positions = rows({5});
  monitor()._apply_live_trades_result(stale);
  EXPECT_EQ(held_tickets(), std::vector<std::int64_t>{200});
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(timers_.size(), armed);
  EXPECT_TRUE(monitor()._live_trades_poll_pending);
}

TEST_F(LiveTradesPollTest, TicksDuringASlowPollLeaveOneRepoll35MsAfterIt) {
  broker_->set_gate(false);
  select("77");
  const std::int64_t t0 = now_;
  // Ticks at 500, 1000 and 1500 ms find a poll in flight. They start nothing and merge into one
  // pending request, which is not forced since none of them was.
  for (int i = 0; i < 3; ++i) {
    now_ += 500;
    monitor()._schedule_live_trades_poll(false);
  }
  EXPECT_EQ(times_of("poll"), std::vector<std::int64_t>{t0});
  EXPECT_TRUE(monitor()._live_trades_poll_pending);
  EXPECT_FALSE(monitor()._live_trades_poll_pending_force);
  broker_->set_gate(true);
  ASSERT_TRUE(settle());
  // Settling takes real time but leaves the virtual clock alone, so this is t0 + 1500. The polls
  // expected below are then at t0, t0 + 1535 and t0 + 1820.
  const std::int64_t applied = now_;
  EXPECT_FALSE(monitor()._live_trades_poll_pending);
  advance_to(applied + 1000);
  // The first poll of the account also fetched its history and follows up
  // 320 ms later.
  EXPECT_EQ(times_of("poll"), (std::vector<std::int64_t>{t0, applied + 35, applied + 320}));
}

TEST_F(LiveTradesPollTest, BurstsCancelTheStepsOfOlderOnes) {
  select("77");
  ASSERT_TRUE(settle());
  // Those follow-ups poll too and would otherwise mix with the burst's times.
  advance_to(now_ + 2000);  // past the first poll's history follow-ups
  events_.clear();
  const std::int64_t t0 = now_;
  monitor()._kick_trade_sync_burst();
  advance_to(t0 + 100);
  monitor()._kick_trade_sync_burst();
  advance_to(t0 + 3000);
  std::vector<std::int64_t> at;
  for (const std::int64_t t : times_of("poll")) at.push_back(t - t0);
  // The second burst starts at 100 and accounts for 100, 320, 1000 and 2300, that is 0, 220, 900
  // and 2200 ms after its start. The first burst leaves just its immediate poll at 0; had its
  // later steps survived, 220, 900 and 2200 would be listed too.
  EXPECT_EQ(at, (std::vector<std::int64_t>{0, 100, 320, 1000, 2300}));
}

TEST_F(LiveTradesPollTest, VanishedTicketLosesItsLinesAndRefreshesHistory) {
  select("77");
  ASSERT_TRUE(settle());
  TradeRaysManager* rays = window().chart_trading()._trade_rays;
  ASSERT_NE(rays, nullptr);
  const QString key = QString::fromLatin1(KEY_77);
  // Gives ticket 5 a line on chart 1, so there is something to remove once the broker stops
  // listing the position.
  rays->create_lines_for_position(1, QStringLiteral("EURUSD"), 5, 1.1, std::nullopt, std::nullopt,
                                  QStringLiteral("buy"), 0.1, key);
  ASSERT_EQ(rays->get_position_snapshot(5, key)["chart_ids"], Json::array({1}));
  advance_to(now_ + 2000);  // past the first poll's history follow-ups
  events_.clear();
  broker_->positions[QStringLiteral("demo:77")] = rows({6});
  const std::int64_t t0 = now_;
  // Ticket 5 was in the previous snapshot and is missing from this one, which the monitor takes as
  // a close.
  monitor()._schedule_live_trades_poll(true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(rays->get_position_snapshot(5, key)["chart_ids"], Json::array());
  EXPECT_EQ(held_tickets(), std::vector<std::int64_t>{6});
  advance_to(t0 + 2000);
  std::vector<std::int64_t> at;
  for (const std::int64_t t : times_of("history_refresh")) at.push_back(t - t0);
  // A close refreshes the history at once and again after 320 and 1100 ms.
  EXPECT_EQ(at, (std::vector<std::int64_t>{0, 320, 1100}));
  // The same poll again: nothing closed, no history refresh.
  events_.clear();
  // Ticket 5 is now missing from the previous snapshot as well, so the comparison finds no newly
  // closed position.
  monitor()._schedule_live_trades_poll(true);
  ASSERT_TRUE(settle());
  advance_to(now_ + 2000);
  EXPECT_TRUE(times_of("history_refresh").empty());
}

TEST_F(LiveTradesPollTest, CloseHoldKeepsATicketOutUntilItEnds) {
  select("77");
  ASSERT_TRUE(settle());
  // The broker still lists ticket 5, as it may for a moment after a close. The hold filters it out
  // of the applied rows, so the position does not reappear.
  monitor()._mark_recently_closed_position_hold(5);
  monitor()._schedule_live_trades_poll(true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(held_tickets(), std::vector<std::int64_t>{6});
  // The hold is measured on the monitor's clock, so 7 virtual seconds are enough to end it, and
  // ticket 5 returns because the broker still reports it.
  now_ += 7000;
  monitor()._schedule_live_trades_poll(true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(held_tickets(), (std::vector<std::int64_t>{5, 6}));
}

TEST_F(LiveTradesPollTest, FailedOrdersCallAloneKeepsTheOrdersAndSkipsTheSync) {
  broker_->orders = Json::array({Json{{"ticket", 90}, {"symbol", "EURUSD"}, {"type", 2}, {"price_open", 1.09}}});
  select("77");
  ASSERT_TRUE(settle());
  ASSERT_EQ(monitor()._live_pending_orders.size(), 1u);
  EXPECT_EQ(times_of("pending_sync").size(), 1u);
  {
    std::lock_guard lock(broker_->mutex);
    // The broker's own list is emptied as well and the failure carries an empty array, so the one
    // order still held afterwards can only be the one from the earlier poll.
    broker_->orders_fail = true;
    broker_->orders = Json::array();
    broker_->positions[QStringLiteral("demo:77")] = rows({6});
  }
  monitor()._schedule_live_trades_poll(true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(held_tickets(), std::vector<std::int64_t>{6});
  EXPECT_EQ(monitor()._live_pending_orders.size(), 1u);
  EXPECT_TRUE(monitor()._live_trades_last_error.isEmpty());
  // Still the count from the first poll: syncing against a list that was not fetched could treat a
  // living order as gone. The positions of the same poll are applied and no error is shown.
  EXPECT_EQ(times_of("pending_sync").size(), 1u);
}

TEST_F(LiveTradesPollTest, AccountFiguresOnlyForABuiltDockAndAtMostEvery900Ms) {
  select("77");
  ASSERT_TRUE(settle());
  // The poll already ran, but without a dock nobody would see the figures, so they were not
  // requested.
  EXPECT_EQ(broker_->account_info_calls, 0);
  monitor()._build_live_trades_dock();
  struct Step {
    std::int64_t after_ms;
    int calls;
  } steps[] = {{0, 1}, {500, 1}, {899, 1}, {900, 2}};
  const std::int64_t t0 = now_;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.after_ms);
    now_ = t0 + s.after_ms;
    monitor()._schedule_live_trades_poll(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(broker_->account_info_calls, s.calls);
  }
  EXPECT_EQ(monitor()._live_trades_account_info, (Json{{"balance", 10000.0}}));
}

TEST_F(LiveTradesPollTest, StopEmptiesTheSnapshotAndWithClearLinesTheStates) {
  select("77");
  ASSERT_TRUE(settle());
  // A hand-made state shows the difference between the two kinds of stop: passing false empties
  // the snapshot, its account key and its update time but leaves this entry, and passing true
  // removes it.
  window().chart_trading()._pending_order_states["t"] = Json{{"state", "placed"}};
  monitor()._stop_live_trades_monitor(false);
  EXPECT_TRUE(monitor()._live_trades_positions.empty());
  EXPECT_FALSE(monitor()._live_trades_snapshot_account_key.has_value());
  EXPECT_EQ(monitor()._live_trades_last_update_ms, 0);
  EXPECT_FALSE(window().chart_trading()._pending_order_states.empty());
  monitor()._stop_live_trades_monitor(true);
  EXPECT_TRUE(window().chart_trading()._pending_order_states.empty());
  EXPECT_FALSE(monitor()._live_trades_poll_timer->isActive());
}

TEST_F(LiveTradesPollTest, PendingOrderTicketFromStateListsOrABlockingFetch) {
  store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
  select("77");
  ASSERT_TRUE(settle());
  window().chart_trading()._pending_order_states["known"] = Json{{"order_ticket", 41}};
  // The polled list is replaced directly, without a poll. Orders are matched by the tag after the
  // prefix in their comment. The polled row names its ticket "ticket" and the given row names it
  // "order"; both spellings must be understood.
  monitor()._live_pending_orders =
      Json::array({Json{{"ticket", 43}, {"symbol", "EURUSD"}, {"comment", "orvanta-nexo:polled"}}});
  const Json given = Json::array({Json{{"order", 42}, {"symbol", "EURUSD"}, {"comment", "orvanta-nexo:given"}}});
  struct Case {
    const char* tag;
    const char* symbol;
    bool use_given;
    std::int64_t ticket;
  } cases[] = {
      {" known ", "GBPUSD", false, 41},   // the state's own ticket wins
      {"given", "eurusd", true, 42},
      {"given", "GBPUSD", true, 0},       // another symbol
      {"polled", "EURUSD", false, 43},    // the last polled orders
      {"polled", "EURUSD", true, 0},      // a given list is searched instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(monitor()._resolve_pending_order_ticket(QString::fromLatin1(c.tag), QString::fromLatin1(c.symbol),
                                                      c.use_given ? given : Json()),
              c.ticket);
  }

  // Only the broker knows it: found by a fetch when one is allowed.
  demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                           Json{{"time", QDateTime::currentSecsSinceEpoch() / 60 * 60}, {"close", 1.1}});
  WindowTradeAccounts& accounts = window().trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  // A buy limit at 1.05 with the price at 1.1 stays pending. It is placed straight through the
  // proxy call and no poll follows, so neither the states nor the polled orders know its tag.
  const ProxyCallResult placed = accounts._proxy_order_create_blocking(
      c.host, c.port, c.session, QStringLiteral("EURUSD"), QStringLiteral("buy_limit"), 0.1, 1.05, std::nullopt,
      std::nullopt, QStringLiteral("orvanta-nexo:fresh"));
  ASSERT_TRUE(placed.ok) << placed.error.toStdString();
  // 0 means not found. The same lookup succeeds below when the last argument allows a blocking
  // fetch.
  EXPECT_EQ(monitor()._resolve_pending_order_ticket(QStringLiteral("fresh"), QStringLiteral("EURUSD")), 0);
  EXPECT_GT(monitor()._resolve_pending_order_ticket(QStringLiteral("fresh"), QStringLiteral("EURUSD"), Json(), true),
            0);
}

}  // namespace
}  // namespace orvanta::test
