/*
 * Draws the same thing twice over a patterned background, once straight through the painter and
 * once through a picture cache, and requires the two images to agree to within 2 per colour
 * channel. The first test drives the cache object alone and also checks which paints reuse the
 * stored picture. The second drives a label item in a scene and gets its reference image by
 * switching the cache off through a static flag. In both, changes pile up from step to step, so a
 * step is judged on top of the ones before it.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "charting/canvas/kept_paint.h"
#include "charting/canvas/shape_image_paint.h"
#include "charting/native/annotation_label_item.h"
#include "support/image_diff.h"

namespace orvanta {
namespace {

using test::max_channel_diff;

// An uneven backdrop, so translucent drawing blended with the wrong pixels shows up as a
// difference. Red climbs by 3 per column, green flips in cells of 7 by 5, blue climbs by 2 per
// row: pixel (7, 0) is (21, 200, 0).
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
  p->drawRoundedRect(QRectF(10.5, 8.25, 60, 22), 5, 5);
  p->setPen(QPen(QColor(255, 255, 255, 160), 1.5));
  p->setBrush(Qt::NoBrush);
  p->drawEllipse(QRectF(20.3, 12.1, 30, 14));
}

TEST(KeptPaint, KeepsThePictureUntilTheGenerationOrThePainterChanges) {
  struct State {
    QPointF at{40.3, 30.6};
    double opacity = 1.0;
    quint64 generation = 1;
    QColor fill{56, 189, 248, 120};
  };
  // Both variants share one painter setup, so the cache is the sole difference between them; a
  // null `kept` gives the reference.
  auto paint = [](const State& st, canvas::KeptPaint* kept) {
    QImage img = background();
    QPainter p(&img);
    p.setClipRect(QRect(0, 0, 240, 160));
    p.setOpacity(st.opacity);
    p.translate(st.at);
    // In the badge's own coordinates, and large enough for all of it: the fill ends at 70.5 by
    // 30.25, these bounds at 72 by 32.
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
         // The cache is handed no colour, just bounds, generation and painter, so a new fill has
         // to come with a new generation to be noticed.
         s.fill = QColor(250, 60, 60, 150);
         ++s.generation;
       }},
  };
  State state;
  canvas::KeptPaint kept;
  auto check = [&](const char* name, bool reused) {
    SCOPED_TRACE(name);
    // The reference paint never touches `kept`, so lastPaintReused() below speaks of the second
    // paint.
    const QImage ref = paint(state, nullptr);
    const QImage got = paint(state, &kept);
    EXPECT_LE(max_channel_diff(got, ref), 2);
    EXPECT_EQ(kept.lastPaintReused(), reused);
  };
  // Painted directly the first time, kept from the second, blitted after.
  check("first", false);
  check("second", false);
  check("unchanged", true);
  for (const Step& s : steps) {
    // After a change the cycle starts over: one direct paint, one that keeps, one that reuses. A
    // whole-pixel move counts as a change too, although going from (40.6, 30.6) to (45.6, 28.6)
    // leaves the fractions alone.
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
  // The scene takes ownership in addItem, so nothing deletes the label here.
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
    // Taken first, while the cache is still on, so a stale picture left from the previous step
    // would be caught against the uncached reference.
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
  // The flag outlives this test, so it is left on for whatever runs next in the process.
  canvas::ShapeImagePaint::setEnabled(true);
}

}  // namespace
}  // namespace orvanta
