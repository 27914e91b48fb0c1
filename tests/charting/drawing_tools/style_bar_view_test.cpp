// The style bar on a real chart view: its buttons reach the selected drawing
// through the view's wiring, and the refreshed bar shows the result.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "chart_fixture.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/drawing_tools/template_combo_box.h"

namespace orvanta::test {
namespace {

// Bars lie 60 seconds apart, so T(120) is 1700007200 and T(140) is 1700008400.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

class StyleBarViewTest : public ChartTest {
 protected:
  // The view spans bars 100 to 200 and prices 9 to 11, so the box of the test (bars 120 to 140,
  // 9.6 to 10.2) lies wholly in sight.
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
    set_view(100, 200, 9.0, 11.0);
    settle();
  }
  ChartDrawingTools& d() const { return *view_->drawing_tools(); }
  DrawingPropertiesPanel* bar() const { return view_->_ensure_drawing_properties_panel(); }
  // Gives nullptr once no shape has the id. The test looks the shape up again after each click
  // instead of holding the pointer across a change.
  const Json* shape(const char* id) { return d()._shape_by_id(id); }
};

TEST_F(StyleBarViewTest, LockAndDeleteFromTheBar) {
  d().set_drawings_state(Json{{"v", 2},
                              {"engine", "native"},
                              {"shapes", Json::array({Json{{"id", "b"},
                                                           {"type", "box"},
                                                           {"t1", T(120)},
                                                           {"p1", 9.6},
                                                           {"t2", T(140)},
                                                           {"p2", 10.2},
                                                           {"style", Json{{"lineWidth", 1}}}}})}});
  settle();
  // Focusing the shape selects it without a mouse press on the plot; the bar has to be up before
  // its buttons can be clicked.
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("b"));
  ASSERT_TRUE(bar()->isVisible());
  EXPECT_FALSE(bar()->lock_button()->isChecked());
  EXPECT_EQ(bar()->template_combo()->label_text(), "Default Template");

  QTest::mouseClick(bar()->lock_button(), Qt::LeftButton);
  settle();
  ASSERT_NE(shape("b"), nullptr);
  // The fallback is the opposite of the expected value, here and after the second click, so a
  // missing "locked" key fails as well as a wrong one.
  EXPECT_EQ(shape("b")->value("locked", false), true);
  d()._refresh_drawing_focus_ui();
  EXPECT_TRUE(bar()->lock_button()->isChecked());
  EXPECT_EQ(bar()->lock_button()->toolTip(), "Unlock drawing");

  QTest::mouseClick(bar()->lock_button(), Qt::LeftButton);
  settle();
  EXPECT_EQ(shape("b")->value("locked", true), false);

  QTest::mouseClick(bar()->delete_button(), Qt::LeftButton);
  settle();
  EXPECT_EQ(shape("b"), nullptr);
  EXPECT_FALSE(bar()->isVisible());
}

}  // namespace
}  // namespace orvanta::test
