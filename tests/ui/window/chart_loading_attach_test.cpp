/*
 * Tests when a chart panel gets its chart body and which load follows from it. Requests enter
 * through reload_chart_data, wait per slot in the attach queue, and are served by later event loop
 * passes, each attach handing on the latest options as one load. The tests turn the loop with
 * run_deferred_steps or wait_for_attach_queue_idle and then read loads_, which the hook set by
 * instrument fills. Where the start-up reset's own loads must stay out of the record, the window
 * is shown and wait_for_gate has returned before instrument is called.
 */
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/panel/chart_panel.h"
#include "ui/window/chart_loading_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

using ChartBodyAttachTest = ChartLoadingTest;

// open_panels makes panels with deferred bodies, so the count starts at 0 and grows by one with
// each attach.
int body_count(const QList<ChartPanel*>& panels) {
  int n = 0;
  for (ChartPanel* panel : panels) n += panel->has_chart_body() ? 1 : 0;
  return n;
}

TEST_F(ChartBodyAttachTest, NothingAttachesOrLoadsBeforeTheFirstShow) {
  MainWindow& w = window();
  // Instrumented before the first show, unlike the other tests here, so that the loads of the
  // start-up reset are recorded too.
  instrument(w);
  const QList<ChartPanel*> panels =
      open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}, {QStringLiteral("XAUUSD"), QStringLiteral("H1")}});
  WindowChartLoading& loading = w.chart_loading();

  // The options differ from those of the start-up reset in all three values, so the loads checked
  // further down show which request won.
  loading.reload_chart_data(0, false, false, QStringLiteral("context-change"));
  loading.reload_chart_data(1, false, false, QStringLiteral("context-change"));
  // Several passes are run so that an attach which only needed another turn of the event loop
  // would show up here.
  for (int pass = 0; pass < 4; ++pass) run_deferred_steps();

  EXPECT_EQ(body_count(panels), 0);
  EXPECT_TRUE(loads_.empty());
  // The requests are kept in slot order while the window is hidden, not dropped.
  EXPECT_EQ(loading._panel_body_attach_queue, (QList<int>{0, 1}));
  // The Reload Data buttons are held while the attach waits.
  for (ChartPanel* panel : panels) {
    EXPECT_TRUE(panel->is_reload_in_progress());
    EXPECT_EQ(panel->_full_loading->text(), QStringLiteral("Preparing chart..."));
  }

  shown_window();
  wait_for_gate(w);
  wait_for_attach_queue_idle(w);

  EXPECT_EQ(body_count(panels), 2);
  // ASSERT stops the test here on a wrong count, since the loop below indexes both entries.
  ASSERT_EQ(loads_.size(), 2u);
  // The start-up reset's requests replaced the earlier options.
  for (int idx = 0; idx < 2; ++idx) {
    SCOPED_TRACE(idx);
    EXPECT_EQ(loads_[idx].idx, idx);
    EXPECT_TRUE(loads_[idx].reset_view);
    EXPECT_TRUE(loads_[idx].clear_existing);
    EXPECT_EQ(loads_[idx].reason, QStringLiteral("reload"));
    EXPECT_FALSE(panels[idx]->is_reload_in_progress());
  }
  // Showing again does not repeat the start-up reset.
  w.hide();
  shown_window();
  run_deferred_steps();
  EXPECT_EQ(loading.startup_reset_count(), 1);
  EXPECT_EQ(loads_.size(), 2u);
}

TEST_F(ChartBodyAttachTest, OneBodyPerEventLoopPassInSlotOrderEachFollowedByItsLoad) {
  MainWindow& w = shown_window();
  wait_for_gate(w);
  instrument(w);
  const QList<ChartPanel*> panels = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")},
                                                    {QStringLiteral("XAUUSD"), QStringLiteral("M5")},
                                                    {QStringLiteral("GBPUSD"), QStringLiteral("H1")},
                                                    {QStringLiteral("EURUSD"), QStringLiteral("H4")}});
  WindowChartLoading& loading = w.chart_loading();

  // Both hooks below write to this one list, so the order of attaches and loads relative to each
  // other can be compared.
  QStringList events;
  int passes_seen = 0;
  int markers_fired = 0;
  // The hook runs once the slot's body exists and before the next slot gets one. For slot 2 the
  // bodies of slots 0, 1 and 2 exist, which makes slot + 1 = 3.
  loading._apply_panel_runtime_after_body_attach = [&](int slot, ChartPanel* panel) {
    EXPECT_EQ(panel, panels[slot]);
    // Bodies exist for the slots served so far and for this one only.
    EXPECT_EQ(body_count(panels), slot + 1) << "slot " << slot;
    // The event loop ran between two creations: the marker posted at the
    // previous creation has fired.
    EXPECT_EQ(markers_fired, passes_seen) << "slot " << slot;
    // Each attach posts one marker for the next turn of the event loop. At slot 2 two attaches
    // have gone before, so two markers must have fired; two bodies made in one pass would leave
    // markers_fired one behind.
    ++passes_seen;
    QTimer::singleShot(0, [&markers_fired] { ++markers_fired; });
    events << QStringLiteral("attach %1").arg(slot);
  };
  // This replaces the recorder that instrument installed, so loads_ stays empty in this test and
  // the events list is checked instead.
  loading._load_trace = [&](int idx, bool, bool, const QString& reason) {
    events << QStringLiteral("load %1 %2").arg(idx).arg(reason);
  };

  for (int idx = 0; idx < panels.size(); ++idx) loading.reload_chart_data(idx, true, true, QStringLiteral("load"));
  // Nothing is created inside the request itself.
  EXPECT_EQ(body_count(panels), 0);
  EXPECT_TRUE(events.isEmpty());

  wait_for_attach_queue_idle(w);
  // Each load directly follows its own attach, so slot 0 starts loading before slot 1 has a body.
  EXPECT_EQ(events, (QStringList{"attach 0", "load 0 load", "attach 1", "load 1 load", "attach 2", "load 2 load",
                                 "attach 3", "load 3 load"}));
  for (ChartPanel* panel : panels) EXPECT_FALSE(panel->is_reload_in_progress());
}

TEST_F(ChartBodyAttachTest, RequestsBeforeTheSlotsTurnGiveOneAttachWithTheLatestOptions) {
  MainWindow& w = shown_window();
  wait_for_gate(w);
  instrument(w);
  const QList<ChartPanel*> panels =
      open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}, {QStringLiteral("XAUUSD"), QStringLiteral("M1")}});
  WindowChartLoading& loading = w.chart_loading();
  std::vector<int> attaches;
  loading._apply_panel_runtime_after_body_attach = [&](int slot, ChartPanel*) { attaches.push_back(slot); };

  loading.reload_chart_data(0, true, true, QStringLiteral("load"));
  loading.reload_chart_data(1, true, true, QStringLiteral("load"));
  // Slot 1 is still waiting, so this request replaces the options of the one before: true, true,
  // "load" becomes false, false, "source-change". It does not add a second queue entry.
  loading.reload_chart_data(1, false, false, QStringLiteral("source-change"));
  EXPECT_EQ(loading._panel_body_attach_queue, (QList<int>{1}));  // slot 0 is already active

  wait_for_attach_queue_idle(w);
  EXPECT_EQ(attaches, (std::vector<int>{0, 1}));
  const std::vector<RecordedLoad> slot1 = loads_for(1);
  // Two requests were made for slot 1, but only one load comes out, and it carries the options of
  // the second.
  ASSERT_EQ(slot1.size(), 1u);
  EXPECT_FALSE(slot1[0].reset_view);
  EXPECT_FALSE(slot1[0].clear_existing);
  EXPECT_EQ(slot1[0].reason, QStringLiteral("source-change"));

  // A panel with a body is not queued again; its reload goes straight on.
  loading._queue_panel_body_attach(0);
  EXPECT_TRUE(loading._panel_body_attach_queue.isEmpty());
  EXPECT_TRUE(loading._panel_body_attach_pending_by_panel.empty());
  loading.reload_chart_data(0, true, true, QStringLiteral("context-change"));
  // Checked without waiting in between: with the body present the load is handed on inside the
  // call itself. It is the second for slot 0, after the one that followed its attach.
  ASSERT_EQ(loads_for(0).size(), 2u);
  EXPECT_EQ(loads_for(0).back().reason, QStringLiteral("context-change"));
  // Still the two attaches from above, so neither call for slot 0 attached again.
  EXPECT_EQ(attaches.size(), 2u);
}

TEST_F(ChartBodyAttachTest, SwitchingFromEightPanelsToOneDropsTheStaleSlots) {
  MainWindow& w = shown_window();
  wait_for_gate(w);
  instrument(w);
  QList<std::pair<QString, QString>> eight;
  for (int i = 0; i < 8; ++i) eight.append({i % 2 ? QStringLiteral("XAUUSD") : QStringLiteral("EURUSD"), QStringLiteral("M1")});
  const QList<ChartPanel*> old_panels = open_panels(w, eight);
  WindowChartLoading& loading = w.chart_loading();
  for (int idx = 0; idx < 8; ++idx) loading.reload_chart_data(idx, true, true, QStringLiteral("load"));

  // The new workspace replaces the panel list before any body exists.
  QList<QPointer<ChartPanel>> gone;
  // A QPointer turns null when its panel is deleted, so the check at the end can be made without
  // touching freed memory.
  for (ChartPanel* panel : old_panels) gone.append(panel);
  const QList<ChartPanel*> single = open_panels(w, {{QStringLiteral("GBPUSD"), QStringLiteral("M5")}});
  // Deleted only after open_panels has put the new list in place, so the workspace never lists a
  // deleted panel. Each deleted panel also leaves its parent host_, which therefore does not
  // delete it again.
  for (ChartPanel* panel : old_panels) delete panel;
  loading.reload_chart_data(0, true, true, QStringLiteral("load"));

  wait_for_attach_queue_idle(w);
  EXPECT_TRUE(single[0]->has_chart_body());
  // Nine requests were made, eight for the old panels and one for the new. Only slot 0 still has a
  // panel, and it loads once.
  ASSERT_EQ(loads_.size(), 1u);
  EXPECT_EQ(loads_[0].idx, 0);
  for (const auto& panel : gone) EXPECT_TRUE(panel.isNull());
  // Slots 1 to 7 no longer have a panel, so their dropped attaches must have released the guards
  // as well.
  for (int idx = 1; idx < 8; ++idx) EXPECT_FALSE(loading._panel_reload_guard_busy(idx)) << idx;
}

TEST_F(ChartBodyAttachTest, ReloadRoutingEdgeCases) {
  MainWindow& w = shown_window();
  wait_for_gate(w);
  instrument(w);
  const QList<ChartPanel*> panels = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}});
  WindowChartLoading& loading = w.chart_loading();

  // Outside the panel list nothing is queued or loaded.
  for (int idx : {-1, 1}) {
    SCOPED_TRACE(idx);
    loading.reload_chart_data(idx);
    loading._queue_panel_body_attach(idx);
    EXPECT_TRUE(loading._panel_body_attach_queue.isEmpty());
    EXPECT_TRUE(loading._panel_body_attach_pending_by_panel.empty());
    EXPECT_TRUE(loading._panel_body_attach_active_by_panel.empty());
  }
  wait_for_attach_queue_idle(w);
  EXPECT_TRUE(loads_.empty());

  // The Reload Data button: a slot that is not a number is slot 0.
  loading._on_load_data(QStringLiteral("not a slot"));
  wait_for_attach_queue_idle(w);
  ASSERT_EQ(loads_.size(), 1u);
  EXPECT_EQ(loads_[0].idx, 0);
  EXPECT_EQ(loads_[0].reason, QStringLiteral("reload"));
  EXPECT_TRUE(loads_[0].reset_view);
  EXPECT_TRUE(loads_[0].clear_existing);
  EXPECT_TRUE(panels[0]->has_chart_body());

  // A second start-up reset does nothing, even with more panels open.
  open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}, {QStringLiteral("XAUUSD"), QStringLiteral("M1")}});
  // The reset was already used up when the window was first shown, so slot 1, which has no body
  // yet, is not queued either.
  loading._startup_reset_open_charts();
  run_deferred_steps();
  EXPECT_EQ(loads_.size(), 1u);
  EXPECT_TRUE(loading._panel_body_attach_queue.isEmpty());
}

TEST_F(ChartBodyAttachTest, AFailedBodyShowsTheErrorAndReleasesTheGuard) {
  MainWindow& w = shown_window();
  wait_for_gate(w);
  instrument(w);
  const QList<ChartPanel*> panels = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}});
  WindowChartLoading& loading = w.chart_loading();
  // The hook runs after the body is created, so this stands for a failure in the step between the
  // body and its load.
  loading._apply_panel_runtime_after_body_attach = [](int, ChartPanel*) {
    throw std::runtime_error("runtime step failed");
  };

  loading.reload_chart_data(0);
  // The slot must leave the pending and active entries although the hook threw; otherwise this
  // wait would run into its timeout.
  wait_for_attach_queue_idle(w);
  EXPECT_TRUE(loads_.empty());
  EXPECT_EQ(panels[0]->_full_loading->text(), QStringLiteral("Chart engine failed to load"));
  EXPECT_FALSE(panels[0]->is_reload_in_progress());
  EXPECT_FALSE(loading._panel_reload_guard_busy(0));
}

}  // namespace
}  // namespace orvanta::test
