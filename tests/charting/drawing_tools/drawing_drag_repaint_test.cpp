// While a drawing is dragged the plot repaints only what the drag made
// dirty: what is on screen must still be what a full repaint would show,
// during the drag and after it.

#include <algorithm>
#include <cmath>
#include <functional>

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "charting/canvas/roi_item.h"
#include "charting/view/input_state_provider.h"
#include "charting/view/native_view_box.h"
#include "drawing_overlay_fixture.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

class DrawingDragRepaintTest : public DrawingOverlayTest {
 protected:
  void SetUp() override {
    DrawingOverlayTest::SetUp();
    InputStateProvider::install(&held_);
  }
  void TearDown() override {
    InputStateProvider::install(nullptr);
    DrawingOverlayTest::TearDown();
  }

  QWidget* port() const { return view_->plot_widget()->viewport(); }
  void mouse(QEvent::Type type, QPointF scene) {
    const QPointF pos = view_->plot_widget()->viewportTransform().map(scene);
    held_.buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent ev(type, pos, port()->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   held_.buttons, Qt::NoModifier);
    QApplication::sendEvent(port(), &ev);
  }
  // What the window shows now: the backing store, not a fresh render.
  QImage on_screen() const { return shown_on_screen(*port()); }
  void expect_as_full_repaint(const char* when) {
    SCOPED_TRACE(when);
    settle();
    const QImage shown = on_screen();
    port()->repaint();
    const QImage full = on_screen();
    ASSERT_FALSE(full.isNull());
    EXPECT_LE(max_channel_diff(shown, full), 2);
  }

  HeldInput held_;
};

TEST_F(DrawingDragRepaintTest, DragShowsWhatAFullRepaintWould) {
  // Overlapping drawings with labels, fills, wide outlines and a level band,
  // so a partial repaint meets neighbours above and below the dragged one.
  const Json shapes = Json::array(
      {two_point_shape("b", "box", 120, 9.6, 140, 10.2,
                       Json{{"lineWidth", 2}, {"fillOpacity", 0.3}, {"text", "box label"}}),
       two_point_shape("c", "circle", 132, 9.5, 150, 10.4, Json{{"lineWidth", 3}, {"fillOpacity", 0.3}}),
       two_point_shape("t", "trend", 105, 9.3, 160, 10.6, Json{{"lineWidth", 2}, {"text", "trend label"}}),
       two_point_shape("f", "fib", 125, 9.4, 145, 10.0), hline_shape("h", 9.8, Json{{"text", "level"}})});

  struct Case {
    const char* name;
    const char* id;
    // Where the press lands: a handle of the selected drawing or its body.
    std::function<QPointF(canvas::RoiItem*)> grip;
  };
  const Case cases[] = {
      {"box corner", "b", [](canvas::RoiItem* r) { return r->handles().back()->sceneBoundingRect().center(); }},
      {"trend end", "t", [](canvas::RoiItem* r) { return r->handles().back()->sceneBoundingRect().center(); }},
      {"box body", "b", [this](canvas::RoiItem*) { return scene_of(122, 10.1); }},
      {"fib body", "f", [this](canvas::RoiItem*) {
         // A point of its footprint clear of its handles and guide.
         const QRectF band = d()._drawing_scene_rect("f");
         for (int iy = 1; iy < 20; ++iy) {
           for (int ix = 1; ix < 20; ++ix) {
             const QPointF p(band.left() + band.width() * ix / 20.0, band.top() + band.height() * iy / 20.0);
             if (d()._should_begin_fib_rr_footprint_drag("f", p)) return p;
           }
         }
         return band.center();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_shapes(shapes);
    d()._focus_drawing_for_direct_interaction(c.id);
    settle();
    auto* roi = dynamic_cast<canvas::RoiItem*>(info(c.id).item);
    ASSERT_NE(roi, nullptr);
    ASSERT_FALSE(roi->handles().isEmpty());
    expect_as_full_repaint("before");

    const QPointF start = c.grip(roi);
    mouse(QEvent::MouseButtonPress, start);
    for (int i = 1; i <= 6; ++i) {
      mouse(QEvent::MouseMove, start + QPointF(9.0 * i, 4.5 * i));
      settle();
    }
    // Otherwise this case would not test the partial path at all.
    EXPECT_EQ(view_->plot_widget()->viewportUpdateMode(), QGraphicsView::BoundingRectViewportUpdate);
    expect_as_full_repaint("during the drag");
    mouse(QEvent::MouseMove, start + QPointF(-7.3, 3.1));
    expect_as_full_repaint("moved back across its old place");
    mouse(QEvent::MouseButtonRelease, start + QPointF(-7.3, 3.1));
    expect_as_full_repaint("after the release");
    EXPECT_EQ(view_->plot_widget()->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    // A pan after the drag repaints everything again.
    const canvas::ViewRange r = view_->view_box()->viewRange();
    view_->view_box()->setXRange(r.x.lo + 0.37, r.x.hi + 0.37, 0.0);
    expect_as_full_repaint("pan after the drag");
  }
}

}  // namespace
}  // namespace orvanta::test
