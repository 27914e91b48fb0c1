// A drag pan moves every drawing by a fraction of a pixel each frame, so no
// kept picture fits and every outline, fill and label is painted afresh
// through its scratch images: each frame must be the direct paint's, and so
// must the frames after an edit, a selection, a zoom or a theme change met
// on the way.

#include <functional>
#include <string>

#include <QPen>
#include <gtest/gtest.h>

#include "charting/canvas/roi_item.h"
#include "charting/canvas/shape_image_paint.h"
#include "charting/view/native_view_box.h"
#include "drawing_overlay_fixture.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

class DrawingOneWayPanTest : public DrawingOverlayTest {
 protected:
  void TearDown() override {
    canvas::ShapeImagePaint::setEnabled(true);
    DrawingOverlayTest::TearDown();
  }

  // Every kind that paints through kept images, with labels and fills, and
  // an ellipse and a line reaching far past the plot.
  static Json shapes(const char* fill = "#f97316") {
    const Json label{{"lineWidth", 2}, {"text", "label"}};
    Json box = label;
    box["fillOpacity"] = 0.25;
    Json circle = box;
    circle["lineWidth"] = 3;
    circle["fillColor"] = fill;
    return Json::array({
        two_point_shape("b", "box", 112, 9.3, 131, 10.6, box),
        two_point_shape("c", "circle", 135, 9.2, 160, 10.7, circle),
        two_point_shape("big", "circle", 60, 7.0, 260, 13.0, circle),
        two_point_shape("t", "trend", 104, 9.1, 196, 10.8, label),
        two_point_shape("long", "trend", 20, 6.0, 280, 14.0, Json{{"lineWidth", 3}}),
        two_point_shape("a", "arrow", 150, 10.8, 185, 9.4, Json{{"lineWidth", 2}}),
        two_point_shape("r", "ray", 120, 10.2, 121, 10.2, label),
        hline_shape("h", 9.75, label),
    });
  }

  void pan_by(double bars) {
    const canvas::ViewRange r = view_->view_box()->viewRange();
    view_->view_box()->setXRange(r.x.lo + bars, r.x.hi + bars, 0.0);
  }

  // The plot rendered into an image, which the bands are written into
  // straight (a grab paints onto a pixmap, which they are blitted onto).
  QImage render_plot() const {
    settle();
    QImage image(view_->plot_widget()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    view_->plot_widget()->viewport()->render(&image);
    return image;
  }

  // The frame as painted now against the same chart painted with no kept
  // or scratch image at all, through either device.
  void expect_direct(const std::string& what, int tolerance) {
    SCOPED_TRACE(what);
    const QImage got = grab_plot();
    const QImage got_image = render_plot();
    canvas::ShapeImagePaint::setEnabled(false);
    const QImage ref = grab_plot();
    const QImage ref_image = render_plot();
    canvas::ShapeImagePaint::setEnabled(true);
    EXPECT_LE(max_channel_diff(got, ref), tolerance);
    EXPECT_LE(max_channel_diff(got_image, ref_image), tolerance);
  }
};

TEST_F(DrawingOneWayPanTest, EveryFrameOfADragPanIsTheDirectPaint) {
  set_shapes(shapes());
  grab_plot();
  grab_plot();
  struct Step {
    const char* name;
    std::function<void()> change;
    // A selected drawing's kept glow may round a step or two from the
    // plain effect's; everything else is exact.
    int tolerance = 0;
  };
  auto box = [&] { return dynamic_cast<canvas::RoiItem*>(info("b").item); };
  const Step steps[] = {
      {"nothing", [] {}},
      {"box outline recoloured", [&] {
         ASSERT_NE(box(), nullptr);
         QPen pen(QColor("#22c55e"), 2);
         pen.setCosmetic(true);
         box()->setPen(pen);
         box()->setCurrentPen(pen);
       }},
      {"circle fill restyled", [&] { set_shapes(shapes("#a855f7")); }},
      {"trend selected", [&] {
         ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("t"));
         settle();
       }, 2},
      {"zoomed in", [&] {
         const canvas::ViewRange r = view_->view_box()->viewRange();
         view_->view_box()->setXRange(r.x.lo + 7.0, r.x.hi - 7.0, 0.0);
       }, 2},
      {"light theme", [&] {
         view_->set_theme("light");
         settle();
       }, 2},
  };
  for (const Step& s : steps) {
    s.change();
    // Each frame a fraction of a bar on, never back to an earlier place.
    for (int frame = 0; frame < 5; ++frame) {
      pan_by(-0.37);
      expect_direct(std::string(s.name) + ", frame " + std::to_string(frame), s.tolerance);
    }
  }
}

}  // namespace
}  // namespace orvanta::test
