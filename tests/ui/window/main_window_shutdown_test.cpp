/*
 * Checks what closing the main window waits for and for how long, and that the window's dispatch
 * by name survives failing handlers. The first two tests put something slow in the way, a blocked
 * drawings writer or a worker that ends only when stopped, then call close() and look at the time
 * taken, the stop counts and what is left in the queue or registry. Whatever was held is let go
 * before the window is destroyed. The last test needs no shown window and calls handlers it
 * registers itself.
 */
#include <atomic>
#include <memory>
#include <stdexcept>

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/window/main_window_fixture.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_workspace.h"
#include "ui/window/window_shutdown.h"
#include "ui/window/worker_registry.h"
#include "widgets/background_worker.h"
#include "widgets/safe_dispatch.h"

namespace orvanta::test {
namespace {

// A worker that runs until it is stopped, counting the stop requests in a
// counter that outlives it (the registry deletes finished workers).
class HeldWorker : public BackgroundWorker {
 public:
  explicit HeldWorker(std::shared_ptr<std::atomic<int>> stops) : _stops(std::move(stops)) {}
  // The count goes up before the release, because run() may return right after it and the finished
  // worker be deleted.
  void stop() override {
    ++*_stops;
    _release.release();
  }

 protected:
  // Blocks until stop() has released a permit. The semaphore keeps a permit given early, so a stop
  // that comes before this line still ends the worker.
  void run() override { _release.acquire(); }

 private:
  std::shared_ptr<std::atomic<int>> _stops;
  QSemaphore _release;
};

// Blocks the drawings writer until released.
struct WriterGate {
  // Starts without permits, so the first acquire blocks.
  QSemaphore open;
  // Counts the writer's calls; atomic because the writer adds to it while the test reads it from
  // another thread.
  std::atomic<int> entered{0};
};

using ShutdownTest = MainWindowTest;

TEST_F(ShutdownTest, DrawingsQueueWaitIsBoundedAt4s) {
  struct Case {
    const char* name;
    bool writer_stuck;
    // Limits for the whole close(). A stuck writer costs the full 4 s, with 100 ms of slack below;
    // above, 4 s and the 2 s stop leave 1.5 s to spare. A writer that drains leaves only the 2 s
    // stop and the same 1.5 s.
    qint64 min_ms;
    qint64 max_ms;
  };
  // The upper bound leaves room for the control session's own 2.0 s stop.
  const Case cases[] = {
      {"writer never catches up", true, 3900, 7500},
      {"writer drains at once", false, 0, 3500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& w = shown_window();
    WindowDrawings& drawings = w.drawings();
    // Without these three the close would have no drawings queue to wait for, and the times below
    // would prove nothing.
    ASSERT_TRUE(drawings._drawings_db_primary);
    ASSERT_TRUE(drawings._shadow_drawings_enabled);
    ASSERT_TRUE(drawings.writer_thread_started());

    auto gate = std::make_shared<WriterGate>();
    const bool stuck = c.writer_stuck;
    // The writer holds its own share of the gate and a copy of the flag, so neither depends on the
    // loop's locals.
    drawings.set_drawings_writer([gate, stuck](const DrawingsWriteItem& item) {
      ++gate->entered;
      if (stuck) gate->open.acquire();
    });
    // The open panel's own pair, which the close's flush of open charts
    // writes again: one entry in all.
    ASSERT_FALSE(w.workspace()._panels.isEmpty());
    const QString symbol = w.workspace()._panels[0]->symbol();
    drawings._shadow_queue_owned_drawings(0, symbol, QStringLiteral("{\"v\": 2, \"shapes\": []}"));
    // Kept so that the count can be read after the close.
    auto queue = drawings._shadow_drawings_queue;

    QElapsedTimer timer;
    timer.start();
    w.close();
    const qint64 elapsed = timer.elapsed();

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.shutdown().run_count(), 1);
    EXPECT_GE(elapsed, c.min_ms);
    EXPECT_LT(elapsed, c.max_ms);
    EXPECT_TRUE(drawings._shadow_drawings_pending.empty());
    EXPECT_EQ(gate->entered.load(), 1);
    // The stuck item was taken by the writer but not finished, so it still counts as 1: the close
    // gave up waiting without marking it done.
    EXPECT_EQ(queue->unfinished_tasks(), stuck ? 1u : 0u);

    // Lets the stuck writer finish before the window goes. In the draining case the permit is
    // simply not used.
    gate->open.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue->unfinished_tasks() == 0; }, 5000));
    destroy_window();
  }
}

TEST_F(ShutdownTest, EveryKnownWorkerIsWaitedForOnce) {
  struct Case {
    const char* name;
    const char* slot;  // nullptr: registered without a slot
    bool has_second;   // plus a second worker without a slot
  };
  const Case cases[] = {
      {"in a slot and in the registry", SLOT_LIVE_TRADES_WORKER, false},
      {"in the registry only", nullptr, false},
      {"two workers, one with a slot", SLOT_ORDER_WORKER, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& w = shown_window();
    WorkerRegistry& registry = w.workers();
    // The start-up catalog sync has its own worker; let it end first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry._bg_threads.isEmpty(); }, 10000));

    auto first_stops = std::make_shared<std::atomic<int>>(0);
    auto second_stops = std::make_shared<std::atomic<int>>(0);
    auto* first = new HeldWorker(first_stops);
    // An empty slot name registers the worker without a slot.
    const QString first_slot = c.slot ? QString::fromLatin1(c.slot) : QString();
    ASSERT_TRUE(registry.start_background_worker(first, first_slot));
    if (c.has_second) {
      ASSERT_TRUE(registry.start_background_worker(new HeldWorker(second_stops), QString()));
    }
    if (!first_slot.isEmpty()) {
      EXPECT_EQ(registry.slot(first_slot), first);
    }
    EXPECT_EQ(registry._bg_threads.size(), c.has_second ? 2 : 1);

    // A HeldWorker does not end by itself, so a worker the close overlooked would keep a stop
    // count of 0 and stay in the registry.
    w.close();

    // In the first case the worker is known both by its slot and by the registry list; exactly 1
    // shows that it is not stopped once for each.
    EXPECT_EQ(first_stops->load(), 1);
    EXPECT_EQ(second_stops->load(), c.has_second ? 1 : 0);
    // The finished notifications clear the slot and the registry.
    EXPECT_TRUE(QTest::qWaitFor([&] { return registry._bg_threads.isEmpty(); }, 5000));
    if (!first_slot.isEmpty()) {
      EXPECT_EQ(registry.slot(first_slot), nullptr);
    }
    destroy_window();
  }
}

TEST_F(ShutdownTest, SafeCallSwallowsFailuresAndFallsBackFromOpenToOn) {
  MainWindow& w = window();
  SafeDispatch& dispatch = w.dispatch();
  QStringList calls;
  dispatch.add(QStringLiteral("_test_throws_std"), [&](const QVariantList&) {
    calls << QStringLiteral("std");
    throw std::runtime_error("boom");
  });
  dispatch.add(QStringLiteral("_test_throws_other"), [&](const QVariantList&) {
    calls << QStringLiteral("other");
    // An int is no std::exception, so only a catch-all handler can stop it.
    throw 42;
  });
  dispatch.add(QStringLiteral("_on_test_dialog"),
               [&](const QVariantList& a) { calls << QStringLiteral("on:") + a.value(0).toString(); });
  dispatch.add(QStringLiteral("_open_test_both"), [&](const QVariantList&) { calls << QStringLiteral("open"); });
  dispatch.add(QStringLiteral("_on_test_both"), [&](const QVariantList&) { calls << QStringLiteral("on"); });
  dispatch.add(QStringLiteral("_on_test_failing"), [&](const QVariantList&) {
    calls << QStringLiteral("on-failing");
    throw std::logic_error("no");
  });

  struct Case {
    const char* name;
    const char* method;
    QVariantList args;
    QStringList expected_calls;
  };
  // The fallback swaps the prefix and keeps the rest: _open_test_dialog is not registered, so
  // _on_test_dialog runs with the same arguments and records on:x. _show_test_dialog has the same
  // ending but gets no fallback.
  const Case cases[] = {
      {"a std exception is swallowed", "_test_throws_std", {}, {"std"}},
      {"any other throw is swallowed", "_test_throws_other", {}, {"other"}},
      {"an unknown name does nothing", "_test_unknown", {}, {}},
      {"a missing _open_ name runs _on_", "_open_test_dialog", {QStringLiteral("x")}, {"on:x"}},
      {"an existing _open_ name wins", "_open_test_both", {}, {"open"}},
      {"a failing _on_ fallback is swallowed", "_open_test_failing", {}, {"on-failing"}},
      {"no fallback for other prefixes", "_show_test_dialog", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    EXPECT_NO_THROW(w._safe_call(QString::fromLatin1(c.method), c.args));
    // The list must match exactly, so a second handler run by mistake, such as _on_ after an
    // existing _open_, fails the case too.
    EXPECT_EQ(calls, c.expected_calls);
  }
}

}  // namespace
}  // namespace orvanta::test
