#pragma once

// The stage of the drawing-overlay tests: the scene items' common window
// (EURUSD M1, bars 100..200 over 9..11, tick 0.01) with drawings rendered
// through the real companion, and readers for a drawing's extras.

#include <QGraphicsScene>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/drawing_render_info.h"

namespace orvanta::test {

inline qint64 bar_time(int bar) { return 1700000000 + 60LL * bar; }

inline Json hline_shape(const char* id, double p, Json style = Json::object()) {
  return Json{{"id", id}, {"type", "hline"}, {"p", p}, {"style", style}};
}

inline Json two_point_shape(const char* id, const char* type, double b1, double p1, double b2, double p2,
                            Json style = Json::object()) {
  return Json{{"id", id},
              {"type", type},
              {"t1", 1700000000 + static_cast<qint64>(60 * b1)},
              {"p1", p1},
              {"t2", 1700000000 + static_cast<qint64>(60 * b2)},
              {"p2", p2},
              {"style", style}};
}

class DrawingOverlayTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
  }

  ChartDrawingTools& d() { return *view_->drawing_tools(); }
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    settle();  // the geometry syncs after the render
  }
  DrawingRenderInfo& info(const char* id) {
    EXPECT_TRUE(view_->_drawing_items.contains(id)) << id;
    return view_->_drawing_items[id];
  }
  template <class T>
  T* extra(const char* id) {
    const DrawingRenderInfo& i = info(id);
    for (int k = 1; k < i.items.size(); ++k) {
      if (auto* item = dynamic_cast<T*>(i.items[k])) return item;
    }
    return nullptr;
  }
  template <class T>
  int count_extras(const char* id) {
    const DrawingRenderInfo& i = info(id);
    int n = 0;
    for (int k = 1; k < i.items.size(); ++k) n += dynamic_cast<T*>(i.items[k]) != nullptr;
    return n;
  }
  QPointF scene_of(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  // Scene pixels per bar and per price unit of the current view.
  double px_per_bar() const { return scene_of(101, 10).x() - scene_of(100, 10).x(); }
  double px_per_price() const { return scene_of(100, 9).y() - scene_of(100, 10).y(); }
};

}  // namespace orvanta::test
