#include <functional>

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "feeds/dp_chart_feed.h"
#include "feeds/dp_control_session.h"
#include "feeds/dp_load_coordinator.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_loading_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"

namespace orvanta::test {
namespace {

using ChartLoadingServicesTest = ChartLoadingTest;

const QString EURUSD = QStringLiteral(":EURUSD");
const QString M1 = QStringLiteral("M1");

// Every feed handler and every load hands over to the coordinator while it
// exists; without it the fallback path reports that it is missing.
TEST_F(ChartLoadingServicesTest, WithoutTheCoordinatorEveryPathReportsItMissing) {
  struct Case {
    const char* name;
    std::function<void(WindowChartLoading&)> call;
    const char* report;  // start of the report without a coordinator
  };
  const Case cases[] = {
      {"older-history page", [](WindowChartLoading& l) { l.on_history_before(EURUSD, M1, {}); },
       "older history dropped"},
      {"history batch", [](WindowChartLoading& l) { l.on_vexapp_history_batch(EURUSD, M1, {}); },
       "history batch dropped"},
      {"reset demand", [](WindowChartLoading& l) { l.on_vexapp_history_reset_required(EURUSD, M1, {}); },
       "history reset dropped"},
      {"live tail", [](WindowChartLoading& l) { l.on_live_tail_batch(EURUSD, M1, {}); }, "live bars dropped"},
      {"snapshot", [](WindowChartLoading& l) { l.on_bars_snapshot(EURUSD, M1, {}); }, "snapshot dropped"},
      {"Reload Data button", [](WindowChartLoading& l) { l._on_load_data(0); }, "chart 1 not loaded"},
      {"reload", [](WindowChartLoading& l) { l.reload_chart_data(0); }, "chart 1 not loaded"},
  };
  for (bool with_coordinator : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_coordinator ? " with coordinator" : " without coordinator"));
      MainWindow& w = window();
      instrument(w);
      if (!with_coordinator) w.feeds()._dp_load_coordinator.reset();
      ASSERT_EQ(w.feeds()._dp_loader_active(), with_coordinator);
      ChartPanel* panel = open_panels(w, {{QStringLiteral("EURUSD"), M1}}).front();
      ASSERT_TRUE(panel->ensure_chart_body());
      panel->set_loading(true);

      WindowChartLoading& loading = w.chart_loading();
      c.call(loading);
      if (with_coordinator) {
        EXPECT_TRUE(loading._last_fallback_report.isEmpty()) << loading._last_fallback_report.toStdString();
      } else {
        EXPECT_TRUE(loading._last_fallback_report.startsWith(QString::fromLatin1(c.report)))
            << loading._last_fallback_report.toStdString();
        EXPECT_TRUE(loading._last_fallback_report.endsWith(QStringLiteral("the chart load coordinator is missing")));
        // A load that could not start leaves no loading overlay behind.
        if (!loads_.empty()) EXPECT_TRUE(panel->_full_loading_overlay->isHidden());
      }
      destroy_window();
      loads_.clear();
    }
  }
}

TEST_F(ChartLoadingServicesTest, SymbolChangeGuardSleepsWithoutTheCoordinator) {
  MainWindow& w = window();
  instrument(w);
  w.feeds()._dp_load_coordinator.reset();
  open_panels(w, {{QStringLiteral("EURUSD"), M1}});
  w.chart_loading()._schedule_symbol_change_reload_guard(0, QStringLiteral("EURUSD"), M1);
  EXPECT_EQ(timers_.pending(), 0u);
  EXPECT_TRUE(w.chart_loading()._symbol_change_reload_generation.empty());
}

TEST_F(ChartLoadingServicesTest, ClosingTheWindowStopsTheFeedAndTheControlSession) {
  MainWindow& w = shown_window();
  wait_for_gate(w);
  instrument(w);
  open_panels(w, {{QStringLiteral("EURUSD"), M1}, {QStringLiteral("XAUUSD"), QStringLiteral("H1")}});
  w.chart_loading().reload_chart_data(0);
  w.chart_loading().reload_chart_data(1);
  DpChartFeed* feed = w.feeds()._vexapp_chart_feed.get();
  ASSERT_TRUE(QTest::qWaitFor([feed] { return feed->client_pairs().size() == 2; }, 10000));
  ASSERT_TRUE(w.feeds()._dp_control_session->is_running());

  w.close();
  EXPECT_TRUE(feed->client_pairs().empty());
  EXPECT_FALSE(w.feeds()._dp_control_session->is_running());
}

}  // namespace
}  // namespace orvanta::test
