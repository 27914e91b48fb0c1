/*
 * Tests the guard that reloads a chart which stays nearly empty after a symbol change.
 * change_symbol sets the new selection and arms a delayed check; advancing timers_ runs the check,
 * which then reloads, tries again later or gives up, depending on the candle count, the panel's
 * reload guard and whether the check is still current. Results are read as load times from
 * guard_loads and as check times from fired_at. Tables of cases need a new window, an empty loads_
 * and a fresh clock for each row.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_loading_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"

namespace orvanta::test {
namespace {

// Adds the steps shared by the guard tests: one panel in slot 0 with a body, a symbol change, and
// the loads the guard caused.
class SymbolChangeGuardTest : public ChartLoadingTest {
 protected:
  // One panel with its chart body on EURUSD M1; the window's loads recorded
  // and its delayed timers on the virtual clock.
  ChartPanel* panel_with_body() {
    MainWindow& w = window();
    // Without an active loader the guard arms no timer at all. EXPECT is used because ASSERT
    // cannot appear in a function that returns a value.
    EXPECT_TRUE(w.feeds()._dp_loader_active());
    instrument(w);
    ChartPanel* panel = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}}).front();
    EXPECT_TRUE(panel->ensure_chart_body());
    return panel;
  }

  // What the window does on a symbol change: the new selection, then the
  // guard armed for it.
  void change_symbol(ChartPanel* panel, const QString& symbol) {
    panel->set_selection(symbol, QStringLiteral("M1"));
    window().chart_loading()._schedule_symbol_change_reload_guard(0, symbol, QStringLiteral("M1"));
  }

  // Filtered by reason, so loads from other causes do not count as reloads by the guard.
  std::vector<RecordedLoad> guard_loads() const {
    std::vector<RecordedLoad> out;
    for (const RecordedLoad& load : loads_)
      if (load.reason == QLatin1String("symbol-change-guard")) out.push_back(load);
    return out;
  }
};

TEST_F(SymbolChangeGuardTest, OneChangeTimeline) {
  struct Case {
    const char* name;
    int candles;
    bool busy;  // the panel's reload guard is held throughout
    std::vector<std::int64_t> checks_at;
    std::vector<std::int64_t> reloads_at;
    int delay_ms = 0;  // 0: the window's default
    int retry_ms = 0;
  };
  // With the window's defaults the first check comes after 1400 ms and the retries 650 ms apart,
  // so the fifth retry is at 1400 + 5 * 650 = 4650. In the last row the delays of 100 and 10 ms
  // are both raised to 250, which puts the six checks at 250 to 1500.
  const Case cases[] = {
      {"idle and nearly empty: reload at the first check", 20, false, {1400}, {1400}},
      {"busy: five more checks, the last reloads anyway", 0, true, {1400, 2050, 2700, 3350, 4000, 4650}, {4650}},
      {"300 candles: no reload", 300, false, {1400}, {}},
      {"busy with 300 candles: no retry, no reload", 300, true, {1400}, {}},
      {"59 candles still counts as empty", 59, false, {1400}, {1400}},
      {"60 candles is enough", 60, false, {1400}, {}},
      {"delays below 250 ms count as 250", 0, true, {250, 500, 750, 1000, 1250, 1500}, {1500}, 100, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartPanel* panel = panel_with_body();
    // Set on the new window before change_symbol arms the guard, because the first delay is fixed
    // at that moment.
    if (c.delay_ms > 0) window().chart_loading()._symbol_change_reload_delay_ms = c.delay_ms;
    if (c.retry_ms > 0) window().chart_loading()._symbol_change_reload_retry_ms = c.retry_ms;
    // The check goes by this count: up to 59 candles the chart counts as empty, from 60 on it is
    // left alone, even when busy.
    panel->view->set_candles(make_bars(c.candles));
    change_symbol(panel, QStringLiteral("XAUUSD"));
    panel->set_reload_in_progress(c.busy);

    // Stops 1 ms before the first check, at 1399 with the defaults.
    timers_.advance(c.checks_at.front() - 1);
    EXPECT_TRUE(guard_loads().empty());
    // Keep the panel in the state under test while the clock runs.
    for (int step = 0; step < 10000 && timers_.pending() > 0; ++step) {
      panel->set_reload_in_progress(c.busy);
      timers_.advance(1);
    }
    // More time than any retry needs, to show that nothing fires late.
    timers_.advance(10000);

    EXPECT_EQ(timers_.fired_at(), c.checks_at);
    std::vector<std::int64_t> reloads;
    for (const RecordedLoad& load : guard_loads()) {
      reloads.push_back(load.at_ms);
      EXPECT_EQ(load.idx, 0);
      EXPECT_TRUE(load.reset_view);
      EXPECT_TRUE(load.clear_existing);
    }
    EXPECT_EQ(reloads, c.reloads_at);

    destroy_window();
    loads_.clear();
    // The expected times are counted from 0, so each row needs a new clock. This comes after the
    // window is gone.
    timers_ = FakeTimers();
  }
}

TEST_F(SymbolChangeGuardTest, TwoChanges500msApartGiveOneReloadForTheSecondSymbol) {
  ChartPanel* panel = panel_with_body();
  change_symbol(panel, QStringLiteral("XAUUSD"));
  timers_.advance(500);
  change_symbol(panel, QStringLiteral("GBPUSD"));
  timers_.advance(10000);

  const std::vector<RecordedLoad> reloads = guard_loads();
  ASSERT_EQ(reloads.size(), 1u);
  // The second change at 500 plus 1400 gives 1900. The first check still comes due at 1400 but
  // belongs to an older change, so it does nothing.
  EXPECT_EQ(reloads[0].at_ms, 1900);
  EXPECT_EQ(panel->symbol(), QStringLiteral("GBPUSD"));
}

TEST_F(SymbolChangeGuardTest, ACheckForwhatThePanelNoLongerShowsDoesNothing) {
  struct Case {
    const char* name;
    const char* shown_symbol;
    const char* shown_tf;
  };
  const Case cases[] = {
      {"other symbol", "GBPUSD", "M1"},
      {"other timeframe", "XAUUSD", "M5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartPanel* panel = panel_with_body();
    // The guard is armed for XAUUSD M1; each row then changes just one of the two parts, and
    // either is enough to stop the reload.
    change_symbol(panel, QStringLiteral("XAUUSD"));
    // Changed without the window's handler, so no newer generation.
    panel->set_selection(QString::fromLatin1(c.shown_symbol), QString::fromLatin1(c.shown_tf));
    timers_.advance(10000);
    EXPECT_TRUE(guard_loads().empty());
    destroy_window();
    loads_.clear();
    timers_ = FakeTimers();
  }
}

TEST_F(SymbolChangeGuardTest, AnActivationForgetsThePendingGuard) {
  ChartPanel* panel = panel_with_body();
  change_symbol(panel, QStringLiteral("XAUUSD"));
  // FakeTimers cannot cancel a timer, so the check still fires at 1400 and has to find by itself
  // that it is no longer wanted.
  window().chart_loading().clear_symbol_change_memory();
  timers_.advance(10000);
  EXPECT_TRUE(guard_loads().empty());
}

}  // namespace
}  // namespace orvanta::test
