// Ctrl+V of a drawing text over 1 MiB on a chart of the real window: the
// refusal reaches the user as an error toast on that chart's panel.

#include <map>
#include <string>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"
#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_workspace.h"
#include "workspace_fixture.h"

namespace orvanta::test {
namespace {

class PasteRefusedToastTest : public WorkspaceTest {
 protected:
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    WorkspaceTest::TearDown();
  }
};

TEST_F(PasteRefusedToastTest, AHugeDrawingTextIsRefusedWithAnErrorToastOnTheChartsPanel) {
  MainWindow& w = window();
  const std::map<int, std::pair<QString, QString>> saved = {{0, {"EURUSD", "M1"}}, {1, {"GBPUSD", "M1"}}};
  w.workspace()._activate_plan(add_plan(QStringLiteral("Desk"), QStringLiteral("HC2"), saved));
  QList<ChartPanel*>& open = panels(w);
  ASSERT_EQ(open.size(), 2);
  for (ChartPanel* p : open) ASSERT_TRUE(p->ensure_chart_body());
  shown_window();
  ChartPanel* target = open[1];
  NativeChartView* view = target->view;
  ASSERT_NE(view, nullptr);
  const size_t drawings_before = view->_drawings_payload()["shapes"].size();

  const Json trend = Json{{"id", "t"}, {"type", "trend"}, {"t1", 1700000000}, {"p1", 1.1},
                          {"t2", 1700000600}, {"p2", 1.2}, {"style", Json::object()}};
  std::string text = std::string(DRAWING_CLIPBOARD_PREFIX) +
                     json_ordinary(Json{{"v", 1}, {"pad", std::string(2'000'000, 'a')}, {"shape", trend}});
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));

  QWidget* viewport = view->plot_widget()->viewport();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  viewport->setFocus();
  // The focus lands on the viewport or its proxy, inside the panel.
  ASSERT_TRUE(QTest::qWaitFor([&] { return target->isAncestorOf(QApplication::focusWidget()); }, 3000));
  QTest::keyClick(viewport, Qt::Key_V, Qt::ControlModifier);
  run_deferred_steps();

  EXPECT_EQ(view->_drawings_payload()["shapes"].size(), drawings_before);
  ASSERT_NE(target->_status_toast_label, nullptr);
  EXPECT_EQ(target->_status_toast_label->text(),
            QString::fromLatin1(ChartDrawingTools::DRAWING_PASTE_TOO_LARGE_MESSAGE));
  EXPECT_EQ(target->_status_toast_kind, QStringLiteral("error"));
  // The other panel's toast is made by its first message: it has none here.
  EXPECT_TRUE(open[0]->_status_toast_label == nullptr ||
              open[0]->_status_toast_label->text() != target->_status_toast_label->text());
}

}  // namespace
}  // namespace orvanta::test
