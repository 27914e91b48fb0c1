/*
 * Gives the chart loading tests a virtual clock, panels of their own and a record of loads.
 * instrument sets hooks on one window's chart loading, so loads land in loads_ and delayed
 * callbacks in timers_, where they wait for advance. It has to be called again for each new
 * window. The workspace's panel list holds plain pointers to panels owned by host_, which fixes
 * the order of teardown: clear the list, let the window go, then delete the host.
 */
#include "ui/window/chart_loading_fixture.h"

#include <algorithm>

#include <QTest>

#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {

// A negative delay counts as 0. The rising seq keeps timers with the same due time in the order in
// which they were scheduled.
void FakeTimers::schedule(int delay_ms, std::function<void()> callback) {
  _timers.push_back({_now + std::max(0, delay_ms), ++_seq, std::move(callback)});
}

void FakeTimers::advance(std::int64_t ms) {
  const std::int64_t end = _now + ms;
  for (;;) {
    auto next = std::min_element(_timers.begin(), _timers.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    if (next == _timers.end() || next->due > end) break;
    // Taken out and erased before it runs, because the callback may schedule another timer, and
    // growing the vector would invalidate next.
    Timer timer = std::move(*next);
    _timers.erase(next);
    // The clock moves to the due time first, so a timer started by the callback counts from there.
    // A callback at 1400 that schedules 650 gives 2050, which still fires in this call if end
    // allows it.
    _now = timer.due;
    _fired_at.push_back(_now);
    timer.callback();
  }
  _now = end;
}

void ChartLoadingTest::TearDown() {
  if (window_) window_->workspace()._panels.clear();
  MainWindowTest::TearDown();
  host_.reset();
}

// Ends the window in the middle of a test. loads_ and timers_ are left as they are, so a test with
// several cases resets them itself.
void ChartLoadingTest::destroy_window() {
  if (window_) window_->workspace()._panels.clear();
  MainWindowTest::destroy_window();
  host_.reset();
}

void ChartLoadingTest::instrument(MainWindow& w) {
  WindowChartLoading& loading = w.chart_loading();
  loading._load_trace = [this](int idx, bool reset_view, bool clear_existing, const QString& reason) {
    loads_.push_back({idx, reset_view, clear_existing, reason, timers_.now()});
  };
  loading._single_shot = [this](int delay_ms, std::function<void()> callback) {
    timers_.schedule(delay_ms, std::move(callback));
  };
}

QList<ChartPanel*> ChartLoadingTest::open_panels(MainWindow& w, const QList<std::pair<QString, QString>>& pairs) {
  if (!host_) host_ = std::make_unique<QWidget>();
  QStringList symbols;
  for (const auto& [symbol, tf] : pairs)
    if (!symbols.contains(symbol)) symbols.append(symbol);
  QList<ChartPanel*> panels;
  for (const auto& [symbol, tf] : pairs) {
    auto* panel = new ChartPanel(symbols, {}, host_.get(), true);
    panel->set_selection(symbol, tf);
    panels.append(panel);
  }
  // The list is replaced, not extended. Panels from an earlier call stay alive under host_ until a
  // test deletes them or the host goes.
  w.workspace()._panels = panels;
  return panels;
}

void ChartLoadingTest::wait_for_gate(MainWindow& w) {
  // A failed ASSERT only leaves this helper; the calling test goes on.
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.chart_loading()._ui_ready_for_chart_body_attach; }, 5000));
  // The start-up reset's attaches of the window's own panels.
  wait_for_attach_queue_idle(w);
}

void ChartLoadingTest::wait_for_attach_queue_idle(MainWindow& w) {
  WindowChartLoading& loading = w.chart_loading();
  // All three are needed: a slot leaves the queue when it becomes active, so an empty queue alone
  // does not mean that its attach is done.
  ASSERT_TRUE(QTest::qWaitFor(
      [&loading] {
        return loading._panel_body_attach_queue.isEmpty() && loading._panel_body_attach_pending_by_panel.empty() &&
               loading._panel_body_attach_active_by_panel.empty();
      },
      10000));
  // The guard synchronisation after the last attach.
  run_deferred_steps();
}

std::vector<RecordedLoad> ChartLoadingTest::loads_for(int idx) const {
  std::vector<RecordedLoad> out;
  for (const RecordedLoad& load : loads_)
    if (load.idx == idx) out.push_back(load);
  return out;
}

Json make_bars(int n) {
  Json bars = Json::array();
  // Rounded down to a whole minute: the remainder is 20, so the first bar is at 1,699,999,980.
  const std::int64_t start = 1'700'000'000 - (1'700'000'000 % 60);
  for (int i = 0; i < n; ++i) {
    const double open = 1.1 + i * 0.0001;
    bars.push_back({{"time", start + i * 60},
                    {"open", open},
                    {"high", open + 0.0005},
                    {"low", open - 0.0005},
                    {"close", open + 0.0002},
                    {"volume", 10}});
  }
  return bars;
}

}  // namespace orvanta::test
