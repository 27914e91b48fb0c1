// The chart's drawings repaint from the plot's kept picture while they stay
// as they are: a kept frame is the very bytes of a direct paint, and every
// edit of a drawing or of the view shows at once.

#include <functional>

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "charting/canvas/plot_layer_effect.h"
#include "charting/view/native_view_box.h"
#include "drawing_overlay_fixture.h"
#include "support/image_diff.h"

namespace orvanta::test {
namespace {

class PlotLayerChartTest : public DrawingOverlayTest {
 protected:
  void TearDown() override {
    canvas::PlotLayerEffect::setKeepingEnabled(true);
    DrawingOverlayTest::TearDown();
  }
  canvas::PlotLayerEffect& layer() const { return *view_->view_box()->layerEffect(); }
  QImage frame() {
    settle();
    QWidget* port = view_->plot_widget()->viewport();
    // At the screen's ratio, as the window's backing store is.
    QImage image(port->size() * port->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(port->devicePixelRatio());
    port->render(&image);
    return image;
  }
  QImage direct() {
    canvas::PlotLayerEffect::setKeepingEnabled(false);
    QImage image = frame();
    canvas::PlotLayerEffect::setKeepingEnabled(true);
    return image;
  }
  void expect_kept_frames(const char* when) {
    SCOPED_TRACE(when);
    const QImage reference = direct();
    EXPECT_EQ(max_channel_diff(frame(), reference), 0) << "first paint after a change is direct";
    // The picture is made once a paint finds nothing changed since the one
    // before, and blitted from then on.
    // The chart's deferred work (geometry syncs, settles) may change items
    // for a few more frames after an edit.
    for (int i = 0; i < 10 && !layer().lastPaintReused(); ++i) {
      EXPECT_EQ(max_channel_diff(frame(), reference), 0) << "frame " << i + 2;
    }
    EXPECT_TRUE(layer().lastPaintReused());
  }
  void edit(const char* id, const char* key, Json value) {
    Json* shape = d()._shape_by_id(id);
    ASSERT_NE(shape, nullptr) << id;
    (*shape)[key] = std::move(value);
    d()._render_drawings();
  }
  void edit_style(const char* id, const char* key, Json value) {
    Json* shape = d()._shape_by_id(id);
    ASSERT_NE(shape, nullptr) << id;
    (*shape)["style"][key] = std::move(value);
    d()._render_drawings();
  }
};

TEST_F(PlotLayerChartTest, KeptFramesOfManyKindsLookLikeADirectPaintAndFollowEveryEdit) {
  // Overlaps, fills, translucency, labels, text, a level band and a path.
  Json shapes = Json::array(
      {two_point_shape("b", "box", 110, 9.5, 140, 10.3,
                       Json{{"lineWidth", 2}, {"fillOpacity", 0.3}, {"text", "box label"}}),
       two_point_shape("c", "circle", 125, 9.4, 150, 10.5, Json{{"lineWidth", 3}, {"fillOpacity", 0.4}}),
       two_point_shape("t", "trend", 100, 9.2, 165, 10.7, Json{{"lineWidth", 2}, {"text", "trend label"}}),
       two_point_shape("a", "arrow", 105, 10.4, 135, 9.6, Json{{"lineWidth", 2}, {"opacity", 0.6}}),
       two_point_shape("f", "fib", 120, 9.3, 150, 10.1),
       two_point_shape("r", "ray", 115, 9.9, 130, 10.0),
       Json{{"id", "x"}, {"type", "text"}, {"t", bar_time(128)}, {"p", 9.9}, {"text", "note over the box"}},
       Json{{"id", "p"},
            {"type", "path"},
            {"points", Json::array({Json::array({bar_time(112), 9.6}), Json::array({bar_time(126), 10.2}),
                                    Json::array({bar_time(142), 9.7})})}},
       hline_shape("h", 9.8, Json{{"text", "level"}})});
  set_shapes(shapes);

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"select (glow, raised)", [&] {
         view_->_selected_drawing_id = QStringLiteral("c");
         d()._render_drawings();
       }},
      {"select another", [&] {
         view_->_selected_drawing_id = QStringLiteral("b");
         d()._render_drawings();
       }},
      {"deselect", [&] {
         view_->_selected_drawing_id.reset();
         d()._render_drawings();
       }},
      {"move", [&] { edit("b", "p1", 9.1); }},
      {"colour", [&] { edit_style("c", "color", "#ff8800"); }},
      {"line width", [&] { edit_style("t", "lineWidth", 4); }},
      {"fill", [&] { edit_style("b", "fillOpacity", 0.7); }},
      {"text", [&] { edit("x", "text", "another note"); }},
      {"lock", [&] { edit("c", "locked", true); }},
      {"remove", [&] {
         Json kept = Json::array();
         for (const Json& s : shapes) {
           if (s.value("id", "") != "f") kept.push_back(s);
         }
         shapes = kept;
         set_shapes(shapes);
       }},
      {"add", [&] {
         shapes.push_back(two_point_shape("n", "box", 130, 9.0, 160, 9.6, Json{{"fillOpacity", 0.5}}));
         set_shapes(shapes);
       }},
      {"theme", [&] { view_->set_theme(QStringLiteral("light")); }},
      {"pan", [&] {
         const canvas::ViewRange r = view_->view_box()->viewRange();
         view_->view_box()->setXRange(r.x.lo - 3, r.x.hi - 3, 0.0);
       }},
      {"zoom", [&] {
         const canvas::ViewRange r = view_->view_box()->viewRange();
         view_->view_box()->setXRange(r.x.lo + 10, r.x.hi - 10, 0.0);
       }},
      {"resize", [&] { view_->resize(view_->width() - 40, view_->height() - 30); }},
  };
  expect_kept_frames("start");
  for (const Case& c : cases) {
    c.change();
    expect_kept_frames(c.name);
  }
}

// The window's own repaints (into its backing store) take the same path: the
// picture is kept and put back, and the window shows what a direct repaint
// shows, also after the crosshair moves over it.
TEST_F(PlotLayerChartTest, OnScreenRepaintsPutTheKeptPictureBack) {
  set_shapes(Json::array({two_point_shape("b", "box", 110, 9.5, 140, 10.3, Json{{"fillOpacity", 0.3}}),
                          two_point_shape("t", "trend", 100, 9.2, 165, 10.7, Json{{"text", "trend label"}}),
                          hline_shape("h", 9.8, Json{{"text", "level"}})}));
  QWidget* port = view_->plot_widget()->viewport();
  const auto on_screen = [&] { return shown_on_screen(*port); };
  const auto repaint_directly = [&] {
    canvas::PlotLayerEffect::setKeepingEnabled(false);
    port->repaint();
    canvas::PlotLayerEffect::setKeepingEnabled(true);
    return on_screen();
  };
  const auto repaint_until_kept = [&] {
    for (int i = 0; i < 10 && !layer().lastPaintReused(); ++i) {
      settle();
      port->repaint();
    }
    EXPECT_TRUE(layer().lastPaintReused());
    return on_screen();
  };
  settle();
  const QImage direct_start = repaint_directly();
  EXPECT_EQ(max_channel_diff(repaint_until_kept(), direct_start), 0);

  // A crosshair move clear of the drawings changes nothing of the data
  // items: the picture stays kept.
  view_->_apply_local_hover_guides(180, 10.8, bar_time(180), true);
  settle();
  const QImage direct_moved = repaint_directly();
  EXPECT_NE(max_channel_diff(direct_moved, direct_start), 0) << "the crosshair shows";
  port->repaint();
  EXPECT_TRUE(layer().lastPaintReused());
  EXPECT_EQ(max_channel_diff(on_screen(), direct_moved), 0);
}

}  // namespace
}  // namespace orvanta::test
