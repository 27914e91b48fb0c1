// Against the local simulator: a plan made in the plan manager shows in the
// combo and opens, and the Replay button replays its charts together.

#include <functional>

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "sim/sim_server_thread.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_loading_fixture.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_workspace.h"
#include "widgets/better_combo_box.h"
#include "widgets/modal_runner.h"
#include "widgets/text_input_prompt.h"

namespace orvanta::test {
namespace {

using PlansReplaySimTest = ChartLoadingTest;

qint64 shown_last_time(ChartPanel* panel) {
  const NativeChartView* view = panel->view;
  const auto& shown = view->_current_candles;
  return shown.size() > 0 ? shown[shown.size() - 1].time : 0;
}

// The panel's newest bars lie whole timeframes apart (the new timeframe's
// history has arrived).
bool bars_of_its_timeframe(ChartPanel* panel) {
  if (panel->view == nullptr) return false;
  const auto& all = panel->view->_all_candles;
  const qint64 step = panel->timeframe_minutes() * 60;
  if (all.size() < 10 || step <= 0) return false;
  for (qsizetype i = all.size() - 9; i < all.size(); ++i) {
    const qint64 gap = all[i].time - all[i - 1].time;
    if (gap <= 0 || gap % step != 0) return false;
  }
  return true;
}

TEST_F(PlansReplaySimTest, APlanFromTheManagerOpensAndReplaysItsChartsTogether) {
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

  MainWindow& w = shown_window();
  wait_for_gate(w);

  // The plan manager: "Add", name "Trio", layout HC3, then "Close".
  const TextInputHook saved_text = set_text_input_hook([](const TextInputRequest&) { return QString("Trio"); });
  {
    ScopedModalRunner runner([](QDialog& dialog) {
      if (dialog.windowTitle() == QLatin1String("Layout")) {
        auto* picker = dialog.findChild<QComboBox*>();
        picker->setCurrentIndex(picker->findData(QStringLiteral("HC3")));
        return int(QDialog::Accepted);
      }
      for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Add")) button->click();
      }
      return int(QDialog::Accepted);
    });
    w.plans()._open_plan_manager();
  }
  set_text_input_hook(saved_text);

  BetterComboBox* combo = w.menus().plan_combo;
  const int entry = combo->findText(QStringLiteral("Trio"));
  ASSERT_GE(entry, 1);
  combo->setCurrentIndex(entry);
  const QList<ChartPanel*> panels = w.workspace()._panels;
  ASSERT_EQ(panels.size(), 3);
  panels[1]->set_selection(panels[1]->symbol(), QStringLiteral("M5"));
  panels[2]->set_selection(panels[2]->symbol(), QStringLiteral("M15"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (ChartPanel* panel : panels) {
          if (WindowChartLoading::_panel_rendered_candle_count(panel) < 60 || !bars_of_its_timeframe(panel)) {
            return false;
          }
        }
        return true;
      },
      60000));

  // The Replay button puts the master (the last panel touched, 0) into selection.
  // The reloads above report view states, which count as touches too, so the
  // user's last touch of the first chart comes after them.
  w.chart_history()._last_interacted_panel_idx = 0;
  w.menus()._reply_action_btn->click();
  ASSERT_EQ(w.chart_loading()._replay_master_panel_idx, 0);
  ASSERT_TRUE(panels[0]->view->_replay.selecting);

  // The user's click starts it 40 bars back; the followers follow by time.
  const int start_index = static_cast<int>(panels[0]->view->_all_candles.size()) - 40;
  panels[0]->view->start_chart_replay_at_index(start_index, {.preserve_view = true});
  const qint64 master_time = panels[0]->view->_all_candles[start_index].time;
  EXPECT_TRUE(w.chart_loading()._replay_active);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    ChartPanel* follower = panels[i];
    EXPECT_TRUE(follower->view->_replay.active);
    const qint64 last = shown_last_time(follower);
    EXPECT_LE(last, master_time);
    EXPECT_GT(last + follower->timeframe_minutes() * 60, master_time) << "the bar that holds the master's time";
  }

  const QString dir = qEnvironmentVariable("ORVANTA_TEST_GRAB_DIR");
  if (!dir.isEmpty()) {
    QTest::qWait(300);
    w.grab().save(QDir(dir).filePath(QStringLiteral("issue-33-replay.png")));
  }
}

}  // namespace
}  // namespace orvanta::test
