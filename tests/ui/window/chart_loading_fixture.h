#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QList>
#include <QString>
#include <QWidget>

#include "core/json_text.h"
#include "ui/window/main_window_fixture.h"

namespace orvanta {
class ChartPanel;
}

namespace orvanta::test {

// A virtual clock for single-shot timers: nothing runs until advanced.
class FakeTimers {
 public:
  void schedule(int delay_ms, std::function<void()> callback);
  // Runs every timer due up to now + ms in due order (timers started on the
  // way included) and leaves the clock there.
  void advance(std::int64_t ms);
  std::int64_t now() const { return _now; }
  std::size_t pending() const { return _timers.size(); }
  // Clock times at which timers fired, in order.
  const std::vector<std::int64_t>& fired_at() const { return _fired_at; }

 private:
  struct Timer {
    std::int64_t due;
    std::uint64_t seq;
    std::function<void()> callback;
  };
  std::vector<Timer> _timers;
  std::vector<std::int64_t> _fired_at;
  std::int64_t _now = 0;
  std::uint64_t _seq = 0;
};

// One load handed to the coordinator (or the fallback loader).
struct RecordedLoad {
  int idx;
  bool reset_view;
  bool clear_existing;
  QString reason;
  std::int64_t at_ms;  // FakeTimers clock when recorded
};

// A main window whose workspace holds panels the test makes itself, with the
// loads recorded and the delayed timers on a virtual clock.
class ChartLoadingTest : public MainWindowTest {
 protected:
  void TearDown() override;

  // Destroys the window and then the test's panels. Panels kept from one
  // table case to the next would be restyled with every later window, so
  // each case would cost more than the one before.
  void destroy_window();

  // Records every load of the window and puts its delayed timers on timers_.
  void instrument(MainWindow& w);
  // Panels with deferred chart bodies showing the pairs (symbol, timeframe),
  // made the workspace's panel list in this order.
  QList<ChartPanel*> open_panels(MainWindow& w, const QList<std::pair<QString, QString>>& pairs);
  // Waits until the window's chart body gate is open and the start-up
  // reset's attaches are done.
  void wait_for_gate(MainWindow& w);
  // Waits until the attach queue holds nothing queued, pending or active.
  void wait_for_attach_queue_idle(MainWindow& w);
  // Loads recorded for one slot.
  std::vector<RecordedLoad> loads_for(int idx) const;

  std::vector<RecordedLoad> loads_;
  FakeTimers timers_;
  std::unique_ptr<QWidget> host_;  // parent of the test's panels
};

// n ascending one-minute bars as the chart view takes them.
Json make_bars(int n);

}  // namespace orvanta::test
