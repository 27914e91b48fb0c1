// The panel's Clear All button clears the chart's unlocked drawings through
// the view, as an undoable step that the window hears about.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"

namespace orvanta::test {
namespace {

TEST_F(ChartPanelTest, ClearAllIsAnUndoableChangeOfTheView) {
  ChartPanel& p = shown_panel_with_body();
  ASSERT_NE(p.view, nullptr);
  ChartDrawingTools& tools = *p.view->drawing_tools();
  tools.set_drawings_state(*json_parse(std::string_view(
      R"({"shapes":[{"id":"keep","type":"trend","locked":true},{"id":"go","type":"box"}]})")));
  p.view->_selected_drawing_id = QStringLiteral("go");
  QSignalSpy spy(p.view->chart_bridge(), &NativeChartBridge::drawings_changed);

  p._on_clear_all();

  const Json& shapes = p.view->_drawings_payload()["shapes"];
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0]["id"], "keep");
  EXPECT_FALSE(p.view->_selected_drawing_id.has_value());
  ASSERT_EQ(spy.size(), 1);
  ASSERT_TRUE(tools._undo_drawings_history());
  EXPECT_EQ(p.view->_drawings_payload()["shapes"].size(), 2u);
  EXPECT_EQ(p.view->_selected_drawing_id, QString("go"));
}

}  // namespace
}  // namespace orvanta::test
