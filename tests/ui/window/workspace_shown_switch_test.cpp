// Switching layouts in the corner bar's plan selector while the window is on
// screen: the new panels appear in the window, wearing the program's look.

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/panel/chart_panel.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

using WorkspaceShownSwitchTest = WorkspaceTest;

int entry_of_plan(BetterComboBox* combo, std::int64_t plan_id) {
  for (int i = 1; i < combo->count(); ++i) {
    if (combo->itemData(i).toLongLong() == plan_id) return i;
  }
  return -1;
}

// Each panel is on screen inside the container, which sits in the window's
// root right after the message bar and fills the room below it.
void expect_panels_on_screen(MainWindow& w, int count) {
  QWidget* container = w.workspace()._container.data();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->parentWidget(), w._root);
  EXPECT_EQ(w._root_layout->indexOf(container), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return container->isVisible(); }, 2000));
  EXPECT_GT(container->height(), 100);
  const QList<ChartPanel*> panels = w.workspace()._panels;
  ASSERT_EQ(panels.size(), count);
  for (ChartPanel* panel : panels) {
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(container->isAncestorOf(panel));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_WState_Polished));
  }
}

TEST_F(WorkspaceShownSwitchTest, PickingAPlanAndThenSingleChartShowsTheNewPanels) {
  const std::int64_t id = add_plan(QStringLiteral("Three"), QStringLiteral("HC3"));
  MainWindow& w = shown_window();
  w.plans()._reload_plan_combo();
  BetterComboBox* combo = w.menus().plan_combo;
  ASSERT_NE(combo, nullptr);
  const int plan_entry = entry_of_plan(combo, id);
  ASSERT_GT(plan_entry, 0);

  struct Step {
    const char* name;
    int entry;
    int panels;
  };
  const Step plan{"plan of three", plan_entry, 3};
  const Step single{"single chart", 0, 1};
  // Every step must change the entry, or no switch happens.
  const bool on_plan = combo->currentIndex() == plan_entry;
  const Step steps[] = {on_plan ? single : plan, on_plan ? plan : single, on_plan ? single : plan};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    QPointer<QWidget> old = w.workspace()._container.data();
    combo->setCurrentIndex(step.entry);
    expect_panels_on_screen(w, step.panels);
    run_deferred_deletes();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(w._root_layout->count(), 2);
  }
}

}  // namespace
}  // namespace orvanta::test
