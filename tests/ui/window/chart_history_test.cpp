// Older-history requests served by the window's own queue while the load
// coordinator is absent, and the crosshair mirrored between panels.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_view.h"
#include "feeds/chart_feed_interface.h"
#include "main_window_fixture.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

// The arguments of one request for older bars, kept in the order of sending. The id stands before
// the time and the count here, unlike in request_history_before.
struct SentRequest {
  QString full_symbol, timeframe, req_id;
  std::int64_t before_t = 0;
  int count = 0;
};

// Takes the place of a real feed and records requests for older history. It never answers, so a
// request ends only when a test completes it or fires its timer.
class RecordingFeed : public ChartFeedInterface {
 public:
  std::vector<SentRequest> sent;
  // While set, a request throws before it is recorded, so a failed one never shows up in sent.
  bool fail = false;

  void start() override {}
  void stop() override {}
  void set_push_coalesce_ms(int) override {}
  void set_ws_url(const QString&) override {}
  FeedStats get_stats() override { return {}; }
  void set_poll_targets(const FeedPairList&, int, int) override {}
  void set_stream_targets(const FeedPairList&, int) override {}
  void seed_chart_anchor(const QString&, const QString&, const BarRecord&) override {}
  QString send_chart_handshake(const QString&, const QString&, std::optional<int>) override { return {}; }
  void mark_stream_pending(const QString&) override {}
  void mark_stream_pending(const QString&, const QString&) override {}
  void mark_stream_ready(const QString&) override {}
  void mark_stream_ready(const QString&, const QString&) override {}
  void request_bars(const QString&, const QString&, int, const QString&) override {}
  void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t, int count,
                              const QString& req_id, const QString&) override {
    if (fail) throw std::runtime_error("socket gone");
    sent.push_back({full_symbol, timeframe, req_id, before_t, count});
  }
  QString request_sync(const QString&, const QString&, std::int64_t) override { return {}; }
};

// A timer that was asked for but runs only when a test fires it, so a 12 s time-out needs no
// waiting.
struct PendingTimer {
  int delay_ms;
  std::function<void()> fire;
};

// Tests a WindowChartHistory of its own, with clock and timers under the test's control, on top of
// the real window. Feed and panel list of that window are borrowed and must be given back.
class ChartHistoryTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    history_ = std::make_unique<WindowChartHistory>(window());
    history_->now_s = [this] { return now_; };
    history_->single_shot = [this](int delay_ms, std::function<void()> fire) {
      timers_.push_back({delay_ms, std::move(fire)});
    };
    // A feed of the test's own in place of the data-proxy feed: the load
    // coordinator is then not in charge.
    saved_feed_ = window().feeds().feed;
    window().feeds().feed = &feed_;
    // The panels of the test only; the window's own go back afterwards.
    saved_panels_ = window().workspace()._panels;
    window().workspace()._panels.clear();
  }

  // The order matters: the window gets its own feed and panels back before the test's panels are
  // deleted, so it holds no pointer to a deleted one. history_ was built on the window and goes
  // before the base class tears down.
  void TearDown() override {
    window().feeds().feed = saved_feed_;
    window().workspace()._panels = saved_panels_;
    panels_.clear();
    history_.reset();
    MainWindowTest::TearDown();
  }

  // The workspace list holds plain pointers while panels_ owns the panels. A panel's place in the
  // list is the index the handlers take. The returned reference stays valid as more are added,
  // because the vector moves only the owning pointers. The chart body is made at once since the
  // tests reach into view.
  ChartPanel& add_panel(const QString& symbol, const QString& timeframe) {
    auto panel = std::make_unique<ChartPanel>(QStringList{symbol}, ChartPanel::ChangeCallback{});
    panel->set_selection(symbol, timeframe);
    panel->ensure_chart_body();
    window().workspace()._panels.append(panel.get());
    panels_.push_back(std::move(panel));
    return *panels_.back();
  }

  // The callback is moved out before it runs, because it may send the next request and so add a
  // timer, which can move the vector's contents. The entry itself stays, so the indexes of later
  // timers do not shift.
  void fire_timer(std::size_t i) {
    auto fire = std::move(timers_.at(i).fire);
    fire();
  }

  double now_ = 1'700'000'000.0;
  RecordingFeed feed_;
  ChartFeedInterface* saved_feed_ = nullptr;
  QList<ChartPanel*> saved_panels_;
  std::vector<PendingTimer> timers_;
  std::vector<std::unique_ptr<ChartPanel>> panels_;
  std::unique_ptr<WindowChartHistory> history_;
};

TEST_F(ChartHistoryTest, QueueSendsOneRequestAtATimeOverAllPanels) {
  // The window's own queue is used only while the coordinator is not in charge; everything below
  // rests on this.
  ASSERT_FALSE(window().feeds()._dp_loader_active());
  add_panel("EURUSD", "M5");
  add_panel("GBPUSD", "H1");

  // Symbol and timeframe come in untidy, and a count of 0 means none was given; the request must
  // go out as :EURUSD, M5 and 300.
  history_->_on_lazy_load_requested(0, " eurusd ", "m5", 1'699'990'000, 0, "r0");
  history_->_on_lazy_load_requested(1, "GBPUSD", "h1", 1'699'980'000, 500, "r1");

  ASSERT_EQ(feed_.sent.size(), 1u);
  EXPECT_EQ(feed_.sent[0].full_symbol, QStringLiteral(":EURUSD"));
  EXPECT_EQ(feed_.sent[0].timeframe, QStringLiteral("M5"));
  EXPECT_EQ(feed_.sent[0].count, 300);  // none given
  EXPECT_EQ(history_->_vexapp_lazy_queue, QStringList{"r1"});
  // Two requests but one timer: the time-out starts when a request is sent, not while it waits in
  // the queue.
  ASSERT_EQ(timers_.size(), 1u);
  EXPECT_EQ(timers_[0].delay_ms, 12000);

  // The answer of the first lets the second go out.
  history_->_complete_vexapp_lazy_request("r0");
  ASSERT_EQ(feed_.sent.size(), 2u);
  EXPECT_EQ(feed_.sent[1].full_symbol, QStringLiteral(":GBPUSD"));
  EXPECT_EQ(feed_.sent[1].timeframe, QStringLiteral("H1"));
  EXPECT_EQ(feed_.sent[1].count, 500);

  // The first one's timer fires late: it has ended and changes nothing.
  fire_timer(0);
  EXPECT_EQ(history_->_vexapp_lazy_active_req_id, QStringLiteral("r1"));

  // The second one times out: the chart that still shows the pair is told.
  panels_[1]->view->_lazy_request_inflight = true;
  fire_timer(1);
  EXPECT_FALSE(panels_[1]->view->_lazy_request_inflight);
  EXPECT_TRUE(history_->_vexapp_lazy_active_req_id.isEmpty());
  EXPECT_TRUE(history_->_vexapp_lazy_request_meta.empty());
  // The pending mark goes too, so the throttle no longer holds panel 1 back.
  EXPECT_EQ(history_->_lazy_pending.count(1), 0u);
}

TEST_F(ChartHistoryTest, ThrottleIdsAndDroppedRequests) {
  add_panel("EURUSD", "M5");
  add_panel("XAUUSD", "H1");
  const std::int64_t before = 1'699'990'000;

  history_->_on_lazy_load_requested(0, "EURUSD", "M5", before, 300, QString());
  ASSERT_EQ(feed_.sent.size(), 1u);
  // Without an id from the caller one is made; its middle part is the test clock in milliseconds,
  // 1,700,000,000.0 s times 1000.
  EXPECT_EQ(feed_.sent[0].req_id, QStringLiteral("vexapp_lazy_1700000000000_0"));

  now_ += 1.0;  // unanswered and 1 s old: dropped without an answer
  history_->_on_lazy_load_requested(0, "EURUSD", "M5", before - 100, 300, "again");
  EXPECT_EQ(history_->_vexapp_lazy_request_meta.count("again"), 0u);

  now_ += 4.0;  // 5 s after the first: accepted and queued behind it
  // Exactly 5 s is enough, although the first request is still unanswered. Accepted does not mean
  // sent: "r0"-style ordering holds, and this one waits until the active request ends.
  history_->_on_lazy_load_requested(0, "EURUSD", "M5", before - 100, 300, "later");
  EXPECT_EQ(history_->_vexapp_lazy_queue, QStringList{"later"});

  struct Dropped {
    const char* name;
    int idx;
    const char* symbol;
    std::int64_t before_t;
  };
  // None of these goes to panel 0, whose pending request could make the throttle drop them
  // instead. Index 7 has no panel, and the blank symbol is empty once trimmed.
  for (const Dropped& d : {Dropped{"slot missing", 7, "EURUSD", before}, Dropped{"no symbol", 1, "  ", before},
                           Dropped{"no before time", 1, "XAUUSD", 0}}) {
    SCOPED_TRACE(d.name);
    history_->_on_lazy_load_requested(d.idx, d.symbol, "H1", d.before_t, 300, "dropped");
    EXPECT_EQ(history_->_vexapp_lazy_request_meta.count("dropped"), 0u);
  }
}

TEST_F(ChartHistoryTest, LateTimeOutDoesNotTellAChartShowingAnotherPair) {
  ChartPanel& panel = add_panel("EURUSD", "M5");
  history_->_on_lazy_load_requested(0, "EURUSD", "M5", 1'699'990'000, 300, "r0");
  ASSERT_EQ(feed_.sent.size(), 1u);
  // The chart changes its symbol while the request is still out; the same timeframe is not enough
  // to count as the same pair.
  panel.set_selection("GBPUSD", "M5");

  // The view's own in-flight mark would be ended by lazy_load_error; put one
  // there to see that it stays.
  panel.view->_lazy_request_inflight = true;
  fire_timer(0);
  EXPECT_TRUE(panel.view->_lazy_request_inflight);
  // The queue is freed even though no chart was told, so later requests can still go out.
  EXPECT_TRUE(history_->_vexapp_lazy_active_req_id.isEmpty());
}

TEST_F(ChartHistoryTest, FeedFailureCountsAsTimeOutAndTheQueueMovesOn) {
  add_panel("EURUSD", "M5");
  add_panel("GBPUSD", "M5");
  feed_.fail = true;
  // The exception must not leave this call. The active id and the pending mark are cleared at
  // once, without firing a timer.
  history_->_on_lazy_load_requested(0, "EURUSD", "M5", 1'699'990'000, 300, "r0");
  EXPECT_TRUE(history_->_vexapp_lazy_active_req_id.isEmpty());
  EXPECT_TRUE(history_->_lazy_pending.empty());
  feed_.fail = false;
  history_->_on_lazy_load_requested(1, "GBPUSD", "M5", 1'699'990'000, 300, "r1");
  // Only r1 is recorded, and it went out directly, so the failed request left nothing that blocks
  // the queue.
  ASSERT_EQ(feed_.sent.size(), 1u);
  EXPECT_EQ(feed_.sent[0].req_id, QStringLiteral("r1"));
}

TEST_F(ChartHistoryTest, CrosshairFollowsTheSymbolOnEveryTimeframe) {
  add_panel("EURUSD", "M5");
  ChartPanel& same = add_panel("EURUSD", "H1");
  ChartPanel& other = add_panel("GBPUSD", "M5");
  // Both lines have to be visible; a crosshair with only one of them does not count as shown.
  auto shown = [](ChartPanel& p) {
    return p.view->_external_crosshair_v->isVisible() && p.view->_external_crosshair_h->isVisible();
  };
  // These panels have no parent widget and stay hidden until shown.
  same.show();
  other.show();

  history_->_on_panel_crosshair(0, " eurusd ", "m5", 1'699'990'000, 1.0855, true);
  EXPECT_TRUE(shown(same));
  // The price passes unchanged from the M5 chart to the H1 chart, since the pair is matched by
  // symbol alone.
  EXPECT_DOUBLE_EQ(same.view->_external_crosshair_h->value(), 1.0855);
  EXPECT_FALSE(shown(other));
  EXPECT_EQ(history_->_last_interacted_panel_idx, 0);

  // With the last argument false, the mirrored lines are taken away again.
  history_->_on_panel_crosshair(0, "EURUSD", "M5", 1'699'990'000, 1.0855, false);
  EXPECT_FALSE(shown(same));
  EXPECT_FALSE(shown(other));

  // The chart views' signals reach the window's own handler by name.
  window()._safe_call("_on_panel_crosshair", {0, "EURUSD", "M5", qint64{1'699'990'000}, 1.0870, true});
  EXPECT_TRUE(shown(same));
  EXPECT_DOUBLE_EQ(same.view->_external_crosshair_h->value(), 1.0870);
}

}  // namespace
}  // namespace orvanta::test
