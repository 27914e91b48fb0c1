/*
 * Drives the drawings path end to end through a real window and real chart panels, where the
 * fixture's fakes would otherwise stand in. A shape enters through the first view's drawing tools,
 * and results are read back from the stored row and from each view's own export. Loading, writing
 * and broadcasting finish later, so each stage is polled with a timeout before the next one relies
 * on it.
 */
#include <functional>

#include <QTest>
#include <gtest/gtest.h>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "sim/sim_server_thread.h"
#include "storage/candle_store.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/drawings_fixture.h"
#include "ui/window/window_chart_loading.h"

namespace orvanta::test {
namespace {

using DrawingsSimTest = DrawingsTest;

// Demanding exactly two panels keeps the later [0] and [1] lookups in range.
bool charts_shown(const QList<ChartPanel*>& open) {
  if (open.size() != 2) return false;
  for (ChartPanel* panel : open)
    if (!panel->has_chart_body() || WindowChartLoading::_panel_rendered_candle_count(panel) == 0) return false;
  return true;
}

// A missing view or tool set counts as not holding the shape, so polling simply continues.
bool view_holds(ChartPanel* panel, const QString& id) {
  return panel->view != nullptr && panel->view->drawing_tools() != nullptr &&
         DrawingsTest::ids_of(panel->view->drawing_tools()->export_drawings_state()).contains(id);
}

// Against the local simulator: a line drawn on one of two synced EURUSD
// panels becomes a row, shows on the other panel, and comes back to both
// after a restart.
TEST_F(DrawingsSimTest, DrawnLineIsStoredSyncedAndRestored) {
  sim::SimServerThread sim;
  ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
  config::reset_current_site_for_testing();
  struct ScopeExit {
    std::function<void()> run;
    ~ScopeExit() { run(); }
  } window_first{[this] {
    destroy_window();
    config::reset_current_site_for_testing();
  }};

  const std::int64_t plan = add_plan(QStringLiteral("Pair"), QStringLiteral("HC2"),
                                     {{0, {"EURUSD", "M5"}}, {1, {"EURUSD", "H1"}}});
  // Stored before the window is first built, so that it starts with this plan.
  store_->set_state(QStringLiteral("mode"), QStringLiteral("plan"));
  store_->set_state(QStringLiteral("last_plan_id"), QString::number(plan));

  MainWindow& w = shown_window();
  ASSERT_TRUE(QTest::qWaitFor([&] { return charts_shown(panels(w)); }, 60000));
  ChartPanel* first = panels(w)[0];
  ChartPanel* second = panels(w)[1];
  ASSERT_TRUE(first->sync_tools_enabled() && second->sync_tools_enabled());

  const Json drawn{{"id", "sim-line"}, {"type", "trend"},  {"t1", 1700000000},
                   {"p1", 1.085},      {"t2", 1700003600}, {"p2", 1.09}};
  first->view->drawing_tools()->_append_shape(drawn);
  // The writer thread stores the row only after the coalescing timer fires.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto row = stored(QStringLiteral("sim-line"));
        return row && !row->deleted_at;
      },
      5000));
  const auto row = stored(QStringLiteral("sim-line"));
  EXPECT_EQ(row->symbol, "EURUSD");
  EXPECT_EQ(row->type, "trend");
  // Chart ids are the panel index plus one, so index 0 gives 1.
  EXPECT_EQ(row->owner_chart_id, 1);
  const std::optional<Json> points = json_parse(row->points_json);
  ASSERT_TRUE(points && points->is_object());
  EXPECT_TRUE(points->contains("t1") && points->contains("p2"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_holds(second, QStringLiteral("sim-line")); }, 5000));

  // Leaves first and second dangling.
  destroy_window();
  MainWindow& again = shown_window();
  ASSERT_TRUE(QTest::qWaitFor([&] { return charts_shown(panels(again)); }, 60000));
  for (ChartPanel* panel : panels(again)) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return view_holds(panel, QStringLiteral("sim-line")); }, 10000))
        << panel->timeframe().toStdString();
  }
}

}  // namespace
}  // namespace orvanta::test
