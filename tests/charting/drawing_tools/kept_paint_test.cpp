/*
 * Checks that a picture kept from an earlier paint looks like painting directly, first for
 * KeptPaint alone and then for AnnotationLabelItem in a bare scene and in a view. After a change
 * the first frame is painted directly, the second is kept and the third reuses it. The label tests
 * get their reference by switching ShapeImagePaint off for one render, which drops the kept
 * picture, so they render again before the next step. An input that the kept picture fails to
 * notice shows up as a stale frame.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "charting/canvas/kept_paint.h"
#include "charting/canvas/shape_image_paint.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "support/image_diff.h"

namespace orvanta {
namespace {

using test::max_channel_diff;

// A busy pattern, because a flat colour would hide a picture put back at the wrong place or
// blended with the wrong backdrop. Red and blue change with each pixel along x and y, and green
// flips between 30 and 200 in cells of 7 by 5 pixels.
QImage background() {
  QImage img(240, 160, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      img.setPixel(x, y, qRgb((x * 3) % 256, ((x / 7 + y / 5) % 2) ? 200 : 30, (y * 2) % 256));
    }
  }
  return img;
}

// Overlapping translucent blends, the case where the kept picture may round.
void draw_badge(QPainter* p, QColor fill) {
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setPen(Qt::NoPen);
  p->setBrush(fill);
  // Edges at fractions of a pixel are antialiased, so a picture reused after a move of 0.3 px
  // would differ visibly.
  p->drawRoundedRect(QRectF(10.5, 8.25, 60, 22), 5, 5);
  p->setPen(QPen(QColor(255, 255, 255, 160), 1.5));
  p->setBrush(Qt::NoBrush);
  p->drawEllipse(QRectF(20.3, 12.1, 30, 14));
}

// The kept picture holds for one generation, position and opacity of the painter. A change in one
// of these costs two full paints before reuse starts again, even for a move by whole pixels.
TEST(KeptPaint, KeepsThePictureUntilTheGenerationOrThePainterChanges) {
  struct State {
    QPointF at{40.3, 30.6};
    double opacity = 1.0;
    // KeptPaint cannot see what the drawing callback will paint, so whoever changes the content
    // must raise this number. The step that changes fill does both together.
    quint64 generation = 1;
    QColor fill{56, 189, 248, 120};
  };
  auto paint = [](const State& st, canvas::KeptPaint* kept) {
    QImage img = background();
    QPainter p(&img);
    p.setClipRect(QRect(0, 0, 240, 160));
    p.setOpacity(st.opacity);
    p.translate(st.at);
    // Has to enclose all that draw_badge paints: the badge spans 10.5 to 70.5 by 8.25 to 30.25,
    // inside 10 to 72 by 8 to 32.
    const QRectF bounds(10, 8, 62, 24);
    if (kept) {
      kept->paint(&p, bounds, st.generation, [&](QPainter* q) { draw_badge(q, st.fill); });
    } else {
      draw_badge(&p, st.fill);
    }
    p.end();
    return img;
  };
  struct Step {
    const char* name;
    std::function<void(State&)> change;
  };
  const Step steps[] = {
      {"moved by a fraction of a pixel", [](State& s) { s.at += QPointF(0.3, 0.0); }},
      {"moved by whole pixels", [](State& s) { s.at += QPointF(5.0, -2.0); }},
      {"faded", [](State& s) { s.opacity = 0.55; }},
      {"repainted by the item", [](State& s) {
         s.fill = QColor(250, 60, 60, 150);
         ++s.generation;
       }},
  };
  // The state and the kept picture live through all steps, so changes add up: the fade is checked
  // at the moved position.
  State state;
  canvas::KeptPaint kept;
  auto check = [&](const char* name, bool reused) {
    SCOPED_TRACE(name);
    const QImage ref = paint(state, nullptr);
    const QImage got = paint(state, &kept);
    // Blending into a picture and then onto the background rounds twice, so a channel may differ
    // by up to 2.
    EXPECT_LE(max_channel_diff(got, ref), 2);
    EXPECT_EQ(kept.lastPaintReused(), reused);
  };
  // Painted directly the first time, kept from the second, blitted after.
  check("first", false);
  check("second", false);
  check("unchanged", true);
  for (const Step& s : steps) {
    s.change(state);
    check(s.name, false);
    check(s.name, false);
    check(s.name, true);
  }
}

// The label keeps its picture through a pan's unchanged re-set and shows
// every change of text, colour, box or place in the next frame.
TEST(AnnotationLabelItemPaint, ShowsEveryChangeInTheNextFrame) {
  QGraphicsScene scene(0, 0, 240, 160);
  // Belongs to the scene once added, so it is not deleted here.
  auto* label = new AnnotationLabelItem;
  scene.addItem(label);
  AnnotationLabelState st;
  st.text = QStringLiteral("1.08450");
  st.scene_pos = QPointF(120.4, 80.7);
  st.show_fill = true;
  st.fill_color = QColor(56, 189, 248, 200);
  st.text_color = QColor("#0b1220");
  auto render = [&] {
    QImage img = background();
    QPainter p(&img);
    p.setClipRect(QRect(0, 0, 240, 160));  // as a view's paint has one
    scene.render(&p, QRectF(0, 0, 240, 160), QRectF(0, 0, 240, 160));
    p.end();
    return img;
  };
  auto expect_fresh = [&](const char* name) {
    SCOPED_TRACE(name);
    // Rendered before the reference, while the picture from the step before is still kept. Taking
    // the reference first would drop that picture and hide a missed change.
    const QImage got = render();
    canvas::ShapeImagePaint::setEnabled(false);
    const QImage ref = render();
    canvas::ShapeImagePaint::setEnabled(true);
    EXPECT_LE(max_channel_diff(got, ref), 2);
    render();  // kept again for the next step
    EXPECT_LE(max_channel_diff(render(), ref), 2);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"same state again", [] {}},
      {"new text", [&] { st.text = QStringLiteral("1.09\n-12 pips"); }},
      {"text recoloured", [&] { st.text_color = QColor("#f97316"); }},
      {"fill recoloured", [&] { st.fill_color = QColor(250, 60, 60, 200); }},
      {"border on", [&] {
         st.show_border = true;
         st.border_color = QColor("#ffffff");
       }},
      {"moved by a fraction", [&] { st.scene_pos += QPointF(0.35, 0.0); }},
      {"turned", [&] { st.rotation_deg = 90.0; }},
      {"turned upside down", [&] { st.rotation_deg = 180.0; }},
      {"upright again", [&] { st.rotation_deg = 0.0; }},
      {"anchored left", [&] { st.anchor_x = 0.0; }},
      {"faded", [&] { st.opacity = 0.5; }},
  };
  label->set_state(st);
  expect_fresh("first");
  for (const Step& s : steps) {
    s.change();
    label->set_state(st);
    expect_fresh(s.name);
  }
  // The switch is static and outlives this test, so it has to be on for whatever runs next.
  canvas::ShapeImagePaint::setEnabled(true);
}

// A view's own paint into an image has no clip (the chart's labels sit in
// the scene, outside the clipping view box): the kept picture is cut to the
// device and must give exactly the direct pixels, through every change.
TEST(AnnotationLabelItemPaint, KeptOnAViewWithoutClipIsTheDirectPicture) {
  QGraphicsScene scene(0, 0, 240, 160);
  scene.setBackgroundBrush(QBrush(background()));
  QGraphicsView view(&scene);
  // With no frame, no scroll bars and the scene held at the top left, one scene unit is one pixel
  // and the 240 by 160 image covers the scene exactly.
  view.setFrameShape(QFrame::NoFrame);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  view.resize(240, 160);
  // Lies beneath the tested label and overlaps it, with translucent colours in both. The kept
  // picture must therefore blend with another item and not just with the background.
  auto* under = new AnnotationLabelItem;
  auto* label = new AnnotationLabelItem;
  scene.addItem(under);
  scene.addItem(label);
  AnnotationLabelState below;
  below.text = QStringLiteral("Fib 61.8%");
  below.scene_pos = QPointF(110.2, 84.6);
  below.show_fill = true;
  below.fill_color = QColor(250, 204, 21, 150);
  below.text_color = QColor(20, 20, 20, 200);
  below.z_value = 1.0;
  under->set_state(below);
  AnnotationLabelState st;
  st.text = QStringLiteral("1.08450");
  st.scene_pos = QPointF(120.4, 80.7);
  st.show_fill = true;
  st.fill_color = QColor(11, 18, 32, 230);
  st.text_color = QColor("#e2e8f0");
  st.z_value = 2.0;
  auto render = [&] {
    QImage img(240, 160, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    view.viewport()->render(&img);
    return img;
  };
  // The frames after a change come from the kept state of the step before,
  // so an input the kept picture misses shows as a stale first frame.
  auto expect_direct = [&](const char* name, bool repaints = true) {
    SCOPED_TRACE(name);
    QImage frames[3];
    bool reused[3];
    // All three frames are taken before the reference, which would drop the kept picture. The
    // reuse flag tells of the last paint alone, so it is read after each render.
    for (int frame = 0; frame < 3; ++frame) {
      frames[frame] = render();
      reused[frame] = label->last_paint_reused();
    }
    canvas::ShapeImagePaint::setEnabled(false);
    const QImage ref = render();
    canvas::ShapeImagePaint::setEnabled(true);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      // No rounding is allowed here, unlike the limit of 2 in the test above.
      EXPECT_EQ(max_channel_diff(frames[frame], ref), 0);
      // Painted directly, then kept, then blitted.
      EXPECT_EQ(reused[frame], !repaints || frame == 2);
    }
    render();  // the reference dropped the kept picture: keep it again
    render();
  };
  QFont bigger;
  bigger.setPixelSize(19);
  bigger.setBold(true);
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // Changes add up from step to step. The move within the same pixels takes x from 120.75 to
  // 120.80 and y from 80.10 to 80.15: the whole pixel stays the same, yet the label must be
  // painted again.
  const Step steps[] = {
      {"new text", [&] { st.text = QStringLiteral("1.09\n-12 pips"); }},
      {"another font", [&] { st.font = bigger; }},
      {"text recoloured", [&] { st.text_color = QColor(249, 115, 22, 180); }},
      {"fill recoloured", [&] { st.fill_color = QColor(250, 60, 60, 120); }},
      {"border on", [&] {
         st.show_border = true;
         st.border_color = QColor("#ffffff");
       }},
      {"border recoloured", [&] { st.border_color = QColor(56, 189, 248, 200); }},
      {"fill off", [&] { st.show_fill = false; }},
      {"padded", [&] {
         // The step before turned the fill off. It is needed again so that the padding shows in
         // the size of the box.
         st.show_fill = true;
         st.padding_x = 14.0;
         st.padding_y = 1.5;
       }},
      {"turned upside down", [&] { st.rotation_deg = 180.0; }},
      {"upright again", [&] { st.rotation_deg = 0.0; }},
      {"anchored left", [&] { st.anchor_x = 0.0; }},
      {"moved by a fraction", [&] { st.scene_pos += QPointF(0.35, -0.6); }},
      {"moved within the same pixels", [&] { st.scene_pos += QPointF(0.05, 0.05); }},
      {"moved by whole pixels", [&] { st.scene_pos += QPointF(-7.0, 3.0); }},
      {"turned", [&] { st.rotation_deg = 90.0; }},
      {"turned by an odd angle", [&] { st.rotation_deg = 17.5; }},
      {"faded", [&] { st.opacity = 0.45; }},
      {"cut by the device edge", [&] {
         st.rotation_deg = 0.0;
         // The label is anchored left by now, so at x 236.3 it has less than 4 px before the edge
         // at 240 and the rest is cut off. The next step must bring back the full picture and not
         // the cut one.
         st.scene_pos = QPointF(236.3, 3.2);
       }},
      {"back inside", [&] { st.scene_pos = QPointF(60.5, 120.25); }},
  };
  label->set_state(st);
  expect_direct("first");
  label->set_state(st);
  // Setting an equal state must not count as a change, so even the first of the three frames is
  // expected to reuse the picture. That works because the call before ended with two renders that
  // kept it again.
  expect_direct("same state again", false);
  for (const Step& s : steps) {
    s.change();
    label->set_state(st);
    expect_direct(s.name);
  }
  canvas::ShapeImagePaint::setEnabled(true);
}

}  // namespace
}  // namespace orvanta
