// The plot layer keeps a picture of the drawings between paints: after a
// zoom or a pan it must show the frame painted with nothing kept, and the
// frame a chart built fresh with the same drawings and view shows.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "charting/canvas/plot_layer_effect.h"
#include "charting/canvas/shape_image_paint.h"
#include "charting/native/chart_factory.h"
#include "charting/view/native_view_box.h"
#include "drawing_overlay_fixture.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

class KeptFrameAgreementTest : public DrawingOverlayTest {
 protected:
  void TearDown() override {
    canvas::ShapeImagePaint::setEnabled(true);
    canvas::PlotLayerEffect::setKeepingEnabled(true);
    DrawingOverlayTest::TearDown();
  }

  // The frame as it shows now: the second grab is the one a kept picture
  // is put back for.
  QImage grab_kept() {
    grab_plot();
    return grab_plot();
  }

  // The same frame with no picture, scratch or kept image at all.
  QImage grab_direct() {
    canvas::ShapeImagePaint::setEnabled(false);
    canvas::PlotLayerEffect::setKeepingEnabled(false);
    view_->plot_widget()->viewport()->update();
    const QImage image = grab_plot();
    canvas::ShapeImagePaint::setEnabled(true);
    canvas::PlotLayerEffect::setKeepingEnabled(true);
    view_->plot_widget()->viewport()->update();
    return image;
  }

  // A new chart loaded with the drawings this one holds, over its view range.
  QImage grab_fresh() {
    const QString state = d().export_drawings_state();
    const canvas::ViewRange range = view_->view_box()->viewRange();
    std::unique_ptr<NativeChartView> old = std::move(view_);
    view_ = create_chart_view();
    view_->resize(old->size());
    view_->show();
    settle();
    show_fixed_window();
    d().set_drawings_state(state);
    set_view(range.x.lo, range.x.hi, range.y.lo, range.y.hi);
    const QImage image = grab_kept();
    view_ = std::move(old);
    settle();
    return image;
  }

  void zoom_in(double bars) {
    const canvas::ViewRange r = view_->view_box()->viewRange();
    view_->view_box()->setXRange(r.x.lo + bars, r.x.hi - bars, 0.0);
  }
  void pan_by(double bars) {
    const canvas::ViewRange r = view_->view_box()->viewRange();
    view_->view_box()->setXRange(r.x.lo + bars, r.x.hi + bars, 0.0);
  }
};

// Fib and risk/reward guides cross the plot's right edge, where the engine
// cuts a line before stepping along it: the kept picture must cut it where
// the direct paint does, or pixels all along the guide round another way.
TEST_F(KeptFrameAgreementTest, GuidesLeavingThePlotShowTheDirectFrameAfterAZoomAndAPan) {
  struct Case {
    const char* name;
    Json shape;
  };
  const Case cases[] = {
      {"risk/reward",
       two_point_shape("r", "rr", 178, 9.119684049388178, 200, 10.254488480234386, Json{{"lineWidth", 1}})},
      {"fib", two_point_shape("f", "fib", 185, 10.6, 230, 9.2, Json{{"lineWidth", 1}})},
      {"wide fib", two_point_shape("f", "fib", 150, 9.3, 260, 10.9, Json{{"lineWidth", 2}})},
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"as set", [] {}},
      {"zoomed in", [&] { zoom_in(7.0); }},
      {"panned", [&] { pan_by(-0.37); }},
      {"zoomed out", [&] { zoom_in(-12.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_view(100, 200, 9.0, 11.0);
    set_shapes(Json::array({c.shape}));
    for (const Step& s : steps) {
      SCOPED_TRACE(s.name);
      s.change();
      const QImage kept = grab_kept();
      EXPECT_EQ(max_channel_diff(kept, grab_direct()), 0) << "against the direct paint";
      EXPECT_EQ(max_channel_diff(kept, grab_fresh()), 0) << "against a fresh chart";
    }
  }
}

}  // namespace
}  // namespace orvanta::test
