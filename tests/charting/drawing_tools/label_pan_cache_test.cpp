// A label panned back and forth keeps the pictures of both places, and every
// change of what it paints drops them: no frame shows a picture kept before.

#include <functional>
#include <vector>

#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "charting/canvas/kept_paint.h"
#include "charting/canvas/shape_image_paint.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/view/native_view_box.h"
#include "drawing_overlay_fixture.h"
#include "support/image_diff.h"

namespace orvanta {
namespace {

using test::max_channel_diff;

QImage backdrop(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 5) % 256, ((x / 9 + y / 4) % 2) ? 180 : 40, (y * 3) % 256));
  }
  return img;
}

// Two places a fraction of a pixel apart in both directions, as a pan by
// bars gives them.
constexpr QPointF kPlaceA(40.3, 30.6);
constexpr QPointF kPlaceB(43.9, 30.85);

TEST(KeptPaintPanBack, KeepsBothPlacesOfAPanBackAndForth) {
  struct Frame {
    QPointF at;
    bool reused;
  };
  // Direct at each new place, kept on the first way back, blitted after; a
  // third place is direct again, and the way back from it finds the kept one.
  const std::vector<Frame> frames = {
      {kPlaceA, false}, {kPlaceA, false}, {kPlaceA, true},   // steady at A
      {kPlaceB, false}, {kPlaceA, true},                     // A was kept
      {kPlaceB, false}, {kPlaceA, true},  {kPlaceB, true},   // B kept on the way back
      {kPlaceA, true},  {kPlaceB, true},
      {QPointF(50.2, 29.1), false}, {kPlaceB, true}, {kPlaceA, false},
  };
  canvas::KeptPaint kept;
  kept.setSingleBlendLayers(true);
  const QRectF bounds[] = {QRectF(0, 0, 60, 22), QRectF(6, 4, 40, 12)};
  auto draw = [](QPainter* p, int layer) {
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    if (layer == 0) {
      p->setBrush(QColor(56, 189, 248, 150));
      p->drawRoundedRect(QRectF(0.5, 0.25, 59, 21.5), 5, 5);
    } else {
      p->setBrush(QColor(250, 250, 250, 220));
      p->drawEllipse(QRectF(6.2, 4.4, 39.5, 11.3));
    }
  };
  auto paint = [&](QPointF at, bool through) {
    QImage img = backdrop(160, 90);
    QPainter p(&img);
    p.setClipRect(QRect(0, 0, 160, 90));
    p.translate(at);
    if (through) {
      kept.paintLayers(&p, bounds, 1, draw);
    } else {
      for (int i = 0; i < 2; ++i) draw(&p, i);
    }
    p.end();
    return img;
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    const QImage got = paint(frames[i].at, true);
    EXPECT_EQ(kept.lastPaintReused(), frames[i].reused);
    EXPECT_EQ(max_channel_diff(got, paint(frames[i].at, false)), 0);
  }
}

// Each change lands while the other place of a pan is kept: neither place
// may come back from a picture kept before it.
TEST(AnnotationLabelPanBack, EveryChangeDropsBothKeptPlaces) {
  QGraphicsScene scene(0, 0, 240, 160);
  scene.setBackgroundBrush(QBrush(backdrop(240, 160)));
  QGraphicsView view(&scene);
  view.setFrameShape(QFrame::NoFrame);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  view.resize(240, 160);
  auto* label = new AnnotationLabelItem;
  scene.addItem(label);
  AnnotationLabelState st;
  st.text = QStringLiteral("label 12");
  st.show_fill = true;
  st.fill_color = QColor(11, 18, 32, 200);
  st.text_color = QColor("#e2e8f0");
  const QPointF places[] = {QPointF(120.4, 80.7), QPointF(124.0, 80.95)};
  auto render = [&] {
    QImage img(240, 160, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    view.viewport()->render(&img);
    return img;
  };
  auto show_at = [&](int place) {
    st.scene_pos = places[place];
    label->set_state(st);
    return render();
  };
  // Frames first, references after: a reference paint drops what is kept.
  auto pan_and_check = [&](const char* name) {
    SCOPED_TRACE(name);
    std::vector<QImage> frames;
    std::vector<bool> reused;
    for (int i = 0; i < 6; ++i) {
      frames.push_back(show_at(i % 2));
      reused.push_back(label->last_paint_reused());
    }
    EXPECT_TRUE(reused[4] && reused[5]) << "both places kept";
    canvas::ShapeImagePaint::setEnabled(false);
    const QImage ref[2] = {show_at(0), show_at(1)};
    canvas::ShapeImagePaint::setEnabled(true);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(max_channel_diff(frames[i], ref[i % 2]), 0);
    }
    // Both places kept again, for the next change to meet.
    for (int i = 0; i < 6; ++i) show_at(i % 2);
  };
  QFont bigger;
  bigger.setPixelSize(17);
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"new text", [&] { st.text = QStringLiteral("label 12\n-3 pips"); }},
      {"another font", [&] { st.font = bigger; }},
      {"text recoloured", [&] { st.text_color = QColor(249, 115, 22, 200); }},
      {"fill recoloured", [&] { st.fill_color = QColor(250, 60, 60, 140); }},
      {"border on", [&] {
         st.show_border = true;
         st.border_color = QColor("#ffffff");
       }},
      {"fill off", [&] { st.show_fill = false; }},
      {"padded", [&] {
         st.show_fill = true;
         st.padding_x = 12.0;
       }},
      {"anchored left", [&] { st.anchor_x = 0.0; }},
      {"turned", [&] { st.rotation_deg = 30.0; }},
      {"faded", [&] { st.opacity = 0.5; }},
  };
  pan_and_check("first");
  for (const Step& s : steps) {
    s.change();
    label->set_state(st);  // at the place last shown, the other one kept
    pan_and_check(s.name);
  }
  canvas::ShapeImagePaint::setEnabled(true);
}

}  // namespace

namespace test {
namespace {

class LabelPanCacheChartTest : public DrawingOverlayTest {
 protected:
  void TearDown() override {
    canvas::ShapeImagePaint::setEnabled(true);
    DrawingOverlayTest::TearDown();
  }

  static Json labelled(Json shape, const char* text) {
    shape["style"]["text"] = text;
    return shape;
  }
  Json shapes(const char* text_color = "#f8fafc") const {
    Json style{{"lineWidth", 2}, {"textColor", text_color}};
    return Json::array({labelled(hline_shape("h", 10.2, style), "entry"),
                        labelled(two_point_shape("t", "trend", 110, 9.4, 170, 10.5, style), "trend up"),
                        labelled(two_point_shape("b", "box", 125, 9.6, 150, 10.1, style), "zone"),
                        labelled(two_point_shape("r", "ray", 140, 10.6, 141, 10.6, style), "ray")});
  }
  // A pan of three and a half bars from the range of the step and back:
  // both places fall between pixels.
  void pan_to(const canvas::Range& from, int place) {
    view_->view_box()->setXRange(from.lo + place * 3.5, from.hi + place * 3.5, 0.0);
  }
  // Both places panned to and fro until kept, then each grab compared with
  // the same place painted with nothing kept.
  void expect_pans_fresh(const char* what) {
    SCOPED_TRACE(what);
    const canvas::Range from = view_->view_box()->viewRange().x;
    std::vector<QImage> frames;
    for (int i = 0; i < 6; ++i) {
      pan_to(from, i % 2);
      frames.push_back(grab_plot());
    }
    canvas::ShapeImagePaint::setEnabled(false);
    QImage ref[2];
    for (int place = 0; place < 2; ++place) {
      pan_to(from, place);
      ref[place] = grab_plot();
    }
    canvas::ShapeImagePaint::setEnabled(true);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_LE(max_channel_diff(frames[i], ref[i % 2]), 2);
    }
    for (int i = 0; i < 6; ++i) {
      pan_to(from, i % 2);
      grab_plot();
    }
    pan_to(from, 0);
  }
};

TEST_F(LabelPanCacheChartTest, PansBackAndForthShowWhatAFreshPaintShows) {
  set_shapes(shapes());
  expect_pans_fresh("first");
  auto* label = extra<AnnotationLabelItem>("h");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->last_paint_reused()) << "the pan back and forth blits the kept label";

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"zoom", [&] { view_->view_box()->setXRange(104.0, 196.0, 0.0); }},
      {"label recoloured", [&] { set_shapes(shapes("#f97316")); }},
      {"selected", [&] {
         view_->_selected_drawing_id = QStringLiteral("t");
         d()._render_drawings();
         settle();
       }},
      {"theme", [&] {
         view_->set_theme(QStringLiteral("light"));
         settle();
       }},
      {"trend deleted", [&] {
         Json rest = shapes("#f97316");
         rest.erase(rest.begin() + 1);
         set_shapes(rest);
       }},
  };
  for (const Step& s : steps) {
    s.change();
    expect_pans_fresh(s.name);
  }
}

}  // namespace
}  // namespace test
}  // namespace orvanta
