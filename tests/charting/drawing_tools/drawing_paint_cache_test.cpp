/*
 * Runs one chart through a chain of changes and after each compares the frame painted with kept
 * images to one painted without them. The steps add up: each starts from the view and drawings the
 * previous one left, with images warmed by the grabs at the end of the comparison. A picture kept
 * too long therefore shows as a difference between the two frames.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <QPen>
#include <gtest/gtest.h>

#include "charting/canvas/roi_item.h"
#include "charting/canvas/shape_image_paint.h"
#include "charting/view/native_view_box.h"
#include "drawing_overlay_fixture.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

class DrawingPaintCacheTest : public DrawingOverlayTest {
 protected:
  // The switch is static and so shared by every test in the process. It is turned on again here
  // even if a test ends while it is off.
  void TearDown() override {
    canvas::ShapeImagePaint::setEnabled(true);
    DrawingOverlayTest::TearDown();
  }

  // The chart as painted now, against the same chart painted with no kept
  // image at all.
  void expect_fresh(const char* what) {
    SCOPED_TRACE(what);
    // This grab has to come first, while the images kept from before the change are still there to
    // be wrongly reused.
    const QImage got = grab_plot();
    canvas::ShapeImagePaint::setEnabled(false);
    const QImage ref = grab_plot();
    canvas::ShapeImagePaint::setEnabled(true);
    EXPECT_LE(max_channel_diff(got, ref), 2);
    // Warm again, so the next change meets kept images.
    grab_plot();
    grab_plot();
  }

  Json shapes(const char* fill = "#f97316") {
    return Json::array({two_point_shape("b", "box", 120, 9.6, 140, 10.2, Json{{"lineWidth", 2}, {"fillOpacity", 0.3}}),
                        two_point_shape("c", "circle", 150, 9.4, 170, 10.4,
                                        Json{{"lineWidth", 3}, {"fillColor", fill}, {"fillOpacity", 0.3}}),
                        two_point_shape("t", "trend", 105, 9.3, 190, 10.6, Json{{"lineWidth", 2}})});
  }
};

// Every change that moves, recolours or removes a drawing, or moves the view,
// shows in the next frame: nothing kept from the frame before stays on screen.
TEST_F(DrawingPaintCacheTest, ChangesShowInTheNextFrame) {
  set_shapes(shapes());
  // The id is written straight into the view, so the render is asked for by hand.
  view_->_selected_drawing_id = QStringLiteral("b");  // the box glows
  d()._render_drawings();
  settle();
  grab_plot();
  expect_fresh("first frames");

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // Looked up on each call, because set_shapes() may replace the items and a pointer held across
  // steps could dangle.
  auto box = [&] { return dynamic_cast<canvas::RoiItem*>(info("b").item); };
  const Step steps[] = {
      {"pan by a fraction of a bar",
       [&] {
         const canvas::ViewRange r = view_->view_box()->viewRange();
         view_->view_box()->setXRange(r.x.lo + 0.37, r.x.hi + 0.37, 0.0);
       }},
      {"pan back from the fraction",
       [&] {
         const canvas::ViewRange r = view_->view_box()->viewRange();
         view_->view_box()->setXRange(r.x.lo - 0.37, r.x.hi - 0.37, 0.0);
       }},
      {"pan by whole pixels",
       [&] {
         const canvas::ViewRange r = view_->view_box()->viewRange();
         // m11 is the number of pixels per bar, so this is five pixels in bars: at 8 pixels per
         // bar, 0.625 bars.
         const double bars = 5.0 / view_->view_box()->viewTransform().value_or(QTransform()).m11();
         view_->view_box()->setXRange(r.x.lo + bars, r.x.hi + bars, 0.0);
       }},
      {"zoom", [&] {
         const canvas::ViewRange r = view_->view_box()->viewRange();
         view_->view_box()->setXRange(r.x.lo + 6.0, r.x.hi - 6.0, 0.0);
       }},
      {"box dragged in place", [&] {
         ASSERT_NE(box(), nullptr);
         box()->setPos(box()->pos() + QPointF(2.5, 0.05));
       }},
      {"box outline recoloured in place", [&] {
         QPen pen(QColor("#22c55e"), 2);
         // A cosmetic pen stays 2 pixels wide under any transform; otherwise the width would be
         // scaled with the plot's units.
         pen.setCosmetic(true);
         box()->setPen(pen);
         box()->setCurrentPen(pen);
       }},
      {"circle fill restyled", [&] { set_shapes(shapes("#a855f7")); }},
      {"box removed", [&] {
         Json rest = shapes();
         // Drops the first entry, the box. This step has to follow those that call box(), as
         // info() fails the test for an id that is not drawn.
         rest.erase(rest.begin());
         set_shapes(rest);
       }},
  };
  for (const Step& s : steps) {
    s.change();
    expect_fresh(s.name);
  }
}

}  // namespace
}  // namespace orvanta::test
