/*
 * Opens the main window on a stored four-panel plan against a local simulator and checks that the
 * chart bodies come up one by one, in slot order. The site override, the plan and the stored mode
 * have to be in place before the window is built, because the window restores its layout from
 * them. A hook around the body-attach callback records the progress. At the end the window goes
 * first and the simulator follows once its count of open sockets is zero.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"

namespace orvanta::test {
namespace {

using WorkspaceSimTest = WorkspaceTest;

// The stored layout comes back against the local simulator, and once the
// window is shown the chart bodies are attached one at a time, in slot order.
TEST_F(WorkspaceSimTest, StoredLayoutComesBackAndBodiesAttachOneAtATime) {
  sim::SimServerThread sim;
  ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
  config::reset_current_site_for_testing();

  // Slot 2 is left out of the saved pairs on purpose of the check below: it has to come back as
  // the first active symbol on M1.
  const std::int64_t id = add_plan(QStringLiteral("Desk"), QStringLiteral("GRID2X2"),
                                   {{0, {"EURUSD", "M5"}}, {1, {"XAUUSD", "H1"}}, {3, {"BTCUSD", "M15"}}});
  store_->set_state(QStringLiteral("mode"), QStringLiteral("plan"));
  store_->set_state(QStringLiteral("last_plan_id"), QString::number(id));

  MainWindow& w = window();
  const QString first = first_active_symbol(w);
  const std::vector<std::pair<QString, QString>> expected = {
      {"EURUSD", "M5"}, {"XAUUSD", "H1"}, {first, "M1"}, {"BTCUSD", "M15"}};
  ASSERT_EQ(panel_pairs(w), expected);
  for (ChartPanel* panel : panels(w)) EXPECT_FALSE(panel->has_chart_body());

  struct Attach {
    int slot;
    int bodies;  // panels with a body at that moment
  };
  std::vector<Attach> attaches;
  auto runtime = w.chart_loading()._apply_panel_runtime_after_body_attach;
  ASSERT_TRUE(runtime);
  // The count is taken before the real callback runs and already includes the slot's own body, so
  // slot 0 records 1 and slot 3 records 4. A higher number would mean that a later body came
  // early.
  w.chart_loading()._apply_panel_runtime_after_body_attach = [&](int slot, ChartPanel* panel) {
    int bodies = 0;
    for (ChartPanel* p : panels(w)) bodies += p->has_chart_body() ? 1 : 0;
    attaches.push_back({slot, bodies});
    runtime(slot, panel);
  };

  shown_window();
  ASSERT_TRUE(QTest::qWaitFor([&] { return attaches.size() >= 4; }, 30000));
  ASSERT_EQ(attaches.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(attaches[k].slot, k);
    EXPECT_EQ(attaches[k].bodies, k + 1);
  }
  for (ChartPanel* panel : panels(w)) EXPECT_TRUE(panel->_main_window_view_signals_wired);
  EXPECT_EQ(panel_pairs(w), expected);

  // The simulator goes only after it has seen the window's sockets close.
  destroy_window();
  auto open_control_sockets = [&sim] {
    std::int64_t open = 0;
    sim.run([&open](sim::SimServer& server) {
      const Json& state = server.state();
      // A state without a control object leaves the count at zero, the same as no open sockets.
      if (state.contains("control") && state["control"].is_object()) {
        open = state["control"].value("open_sockets", std::int64_t{0});
      }
    });
    return open;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return open_control_sockets() == 0; }, 10000));
  config::reset_current_site_for_testing();
}

}  // namespace
}  // namespace orvanta::test
