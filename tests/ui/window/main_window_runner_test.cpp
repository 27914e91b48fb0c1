/*
 * Runs the application's own window runner against a local simulator and checks how the window
 * opens, what it shows and how it ends. A timer inside the window watches the simulator's request
 * log; once the control session's request is there, it records the window's state in a Seen,
 * closes the window and so lets the runner return. The site override has to be in force for the
 * whole run, since it is what points the window at the simulator.
 */
#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/secret_sealer.h"
#include "sim/sim_server_thread.h"
#include "storage/candle_store.h"
#include "support/fake_prompt.h"
#include "support/temp_home.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_runner.h"

namespace orvanta::test {
namespace {

QStringList visible_menu_titles(QMenuBar* bar) {
  QStringList titles;
  for (QAction* action : bar->actions()) {
    if (action->isVisible() && !action->isSeparator()) titles << action->text();
  }
  return titles;
}

bool saw_path(sim::SimServerThread& sim, const QString& path) {
  const auto paths = sim.request_paths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The defaults are those of a run that never got as far as closing; a close_ms of -1 then fails
// the check for at least 0.
struct Seen {
  bool maximized = false;
  QString title;
  QStringList menus;
  bool control_reached_sim = false;
  qint64 close_ms = -1;
};

// The window as the start-up sequence runs it, against the local simulator:
// closed once its control session has reached the simulator (or after 10 s).
Seen run_against(sim::SimServerThread& sim, const QString& db_path, int* result) {
  Seen seen;
  CandleStore store(db_path);
  *result = run_main_window(store, QIcon(), [&seen, &sim](MainWindow& w) {
    // The timer is a child of the window and cannot fire after it is gone.
    auto* poll = new QTimer(&w);
    auto* deadline = new QElapsedTimer();
    deadline->start();
    QObject::connect(poll, &QTimer::timeout, &w, [&seen, &sim, &w, poll, deadline] {
      seen.control_reached_sim = saw_path(sim, QStringLiteral("/backend/api/report/"));
      // After 10 s the window is closed all the same, so a missing request fails the test through
      // the flag and does not leave it hanging in the event loop.
      if (!seen.control_reached_sim && deadline->elapsed() < 10000) return;
      poll->stop();
      delete deadline;
      // State is read before the close, which would change it.
      seen.maximized = w.isMaximized();
      seen.title = w.windowTitle();
      seen.menus = visible_menu_titles(w.menuBar());
      QElapsedTimer timer;
      timer.start();
      w.close();
      seen.close_ms = timer.elapsed();
    });
    poll->start(50);
  });
  store.close();
  return seen;
}

TEST(MainWindowRunnerTest, OpensMaximisedAgainstTheSimulatorAndClosesWithZero) {
  TempHome home;
  FakePrompt prompt;
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  sim::SimServerThread sim;
  int result = -1;
  Seen seen;
  {
    ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
    // The reset comes after the override is set, and again after it has gone out of scope, so that
    // neither this run nor a later test works with a site chosen under the other environment.
    config::reset_current_site_for_testing();
    seen = run_against(sim, QDir(home.data_dir()).filePath(QStringLiteral("orvanta_cache.sqlite")), &result);
  }
  config::reset_current_site_for_testing();
  SecretSealer::set_instance_for_tests(nullptr);

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(seen.control_reached_sim);
  EXPECT_TRUE(seen.maximized);
  EXPECT_EQ(seen.title, QStringLiteral("Orvanta"));
  EXPECT_EQ(seen.menus, (QStringList{"File", "Storage", "Help", "Setting"}));
  // Nothing to drain and no worker running: only the services' own stops,
  // well inside the bounds of the shutdown.
  EXPECT_GE(seen.close_ms, 0);
  EXPECT_LT(seen.close_ms, 6500);
  // A window that was merely hidden would still be listed here, so this asks for its destruction.
  const QWidgetList left = QApplication::topLevelWidgets();
  EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                           [](QWidget* widget) { return qobject_cast<MainWindow*>(widget) != nullptr; }));
}

}  // namespace
}  // namespace orvanta::test
