#include <algorithm>
#include <cmath>
#include <functional>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "charting/canvas/cached_drop_shadow_effect.h"
#include "charting/canvas/shape_image_paint.h"
#include "support/image_diff.h"

namespace orvanta::canvas {
namespace {

using test::max_channel_diff;

// A plot-like world transform: bars across, prices up, fractional offsets.
QTransform plot_transform(double dx = 0.0) { return QTransform(11.0, 0, 0, -32000.0, -1080.3 + dx, 35258.47); }

// Stripes and a ramp under the shape, so a wrong blend shows.
QImage background() {
  QImage img(240, 160, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      img.setPixel(x, y, qRgb((x * 3) % 256, ((x / 7 + y / 5) % 2) ? 200 : 30, (y * 2) % 256));
    }
  }
  return img;
}

struct PaintState {
  QTransform transform = plot_transform();
  QRect clip{12, 8, 210, 140};
  double opacity = 1.0;
  bool antialias = true;
};

QImage paint(const PaintState& st, const std::function<void(QPainter&)>& draw) {
  QImage img = background();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, st.antialias);
  p.setClipRect(st.clip);
  p.setOpacity(st.opacity);
  p.setWorldTransform(st.transform);
  draw(p);
  p.end();
  return img;
}

QPen cosmetic_pen(double width, QColor color = QColor("#38bdf8"), Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(color, width, style);
  pen.setCosmetic(true);
  return pen;
}

struct Shape {
  ShapeImagePaint::Shape kind = ShapeImagePaint::Shape::Rect;
  QRectF rect{100.5, 1.0975, 9.25, 0.0030};  // plot units; a line runs corner to corner
  QPen pen = Qt::NoPen;
  QBrush brush = QColor(56, 189, 248, 46);
};

void draw_direct(QPainter& p, const Shape& s) {
  p.setPen(s.pen);
  p.setBrush(s.brush);
  if (s.kind == ShapeImagePaint::Shape::Rect) {
    p.drawRect(s.rect);
  } else if (s.kind == ShapeImagePaint::Shape::Ellipse) {
    p.drawEllipse(s.rect);
  } else {
    p.drawLine(QLineF(s.rect.topLeft(), s.rect.bottomRight()));
  }
}

QImage paint_through(const PaintState& state, const Shape& shape, ShapeImagePaint& through) {
  return paint(state, [&](QPainter& p) { through.paint(&p, shape.kind, shape.rect, shape.pen, shape.brush); });
}

// One frame of a pan: the direct picture, a fresh kept paint's and the one
// through `through`, painted in that order.
struct PanFrame {
  QImage direct, fresh, kept;
};
PanFrame paint_pan_frame(const PaintState& state, const Shape& shape, ShapeImagePaint& through) {
  PanFrame f;
  f.direct = paint(state, [&](QPainter& p) { draw_direct(p, shape); });
  ShapeImagePaint fresh_paint;
  f.fresh = paint_through(state, shape, fresh_paint);
  f.kept = paint_through(state, shape, through);
  return f;
}

// The picture through the kept image is the direct paint's, first time and
// when blitted again.
TEST(ShapeImagePaint, PaintsWhatADirectPaintPaints) {
  using K = ShapeImagePaint::Shape;
  struct Case {
    const char* name;
    Shape shape;
    PaintState state;
    bool through;  // whether the image is used at all
  };
  const QRectF box(100.5, 1.0975, 9.25, 0.0030);
  const QRectF tall(101.2, 1.0961, 7.4, 0.0041);  // cut by the clip at the top
  const Case cases[] = {
      {"rect fill", {K::Rect, box, Qt::NoPen, QColor(56, 189, 248, 46)}, {}, true},
      {"ellipse fill", {K::Ellipse, tall, Qt::NoPen, QColor(250, 120, 40, 90)}, {}, true},
      {"opaque ellipse fill", {K::Ellipse, box, Qt::NoPen, QColor(250, 120, 40)}, {}, true},
      {"fill at opacity 0.6", {K::Ellipse, box, Qt::NoPen, QColor(250, 120, 40, 90)}, {.opacity = 0.6}, true},
      {"aliased fill", {K::Rect, tall, Qt::NoPen, QColor(56, 189, 248, 46)}, {.antialias = false}, true},
      {"rect outline 2 px", {K::Rect, box, cosmetic_pen(2), Qt::NoBrush}, {}, true},
      {"ellipse outline 3 px", {K::Ellipse, tall, cosmetic_pen(3), Qt::NoBrush}, {}, true},
      {"dashed ellipse 2 px", {K::Ellipse, box, cosmetic_pen(2, Qt::white, Qt::DashLine), Qt::NoBrush}, {}, true},
      {"line 2 px", {K::Line, tall, cosmetic_pen(2), Qt::NoBrush}, {}, true},
      {"dashed line 2 px, cut", {K::Line, tall, cosmetic_pen(2, Qt::white, Qt::DashDotLine), Qt::NoBrush}, {}, true},
      {"line 3 px translucent", {K::Line, box, cosmetic_pen(3, QColor(255, 255, 255, 120)), Qt::NoBrush}, {}, true},
      {"hairline stays direct", {K::Ellipse, box, cosmetic_pen(1), Qt::NoBrush}, {}, false},
      {"pen and brush stay direct", {K::Rect, box, cosmetic_pen(2), QColor(56, 189, 248, 46)}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage ref = paint(c.state, [&](QPainter& p) { draw_direct(p, c.shape); });
    ShapeImagePaint through;
    for (int round = 0; round < 2; ++round) {
      const QImage got = paint(c.state, [&](QPainter& p) {
        through.paint(&p, c.shape.kind, c.shape.rect, c.shape.pen, c.shape.brush);
      });
      EXPECT_LE(max_channel_diff(got, ref), 1) << "round " << round;
      EXPECT_EQ(through.lastPaintReused(), c.through && round == 1) << "round " << round;
    }
  }
}

// Whatever the picture depends on drops the kept image: the next paint shows
// the change, and an unchanged paint after it blits again.
TEST(ShapeImagePaint, AChangeShowsInTheNextPaint) {
  using K = ShapeImagePaint::Shape;
  struct Step {
    const char* name;
    std::function<void(Shape&, PaintState&)> change;
  };
  const Step steps[] = {
      {"moved", [](Shape& s, PaintState&) { s.rect.translate(0.6, 0.0002); }},
      {"resized", [](Shape& s, PaintState&) { s.rect.setWidth(4.0); }},
      {"recoloured", [](Shape& s, PaintState&) { s.brush = QColor(250, 60, 60, 120); }},
      {"outlined instead", [](Shape& s, PaintState&) {
         s.pen = cosmetic_pen(2);
         s.brush = Qt::NoBrush;
       }},
      {"wider pen", [](Shape& s, PaintState&) { s.pen = cosmetic_pen(3); }},
      {"an ellipse now", [](Shape& s, PaintState&) { s.kind = K::Ellipse; }},
      {"panned by 0.37 px", [](Shape&, PaintState& st) { st.transform = plot_transform(0.37); }},
      {"zoomed", [](Shape&, PaintState& st) { st.transform = st.transform * QTransform::fromScale(1.1, 1.0); }},
      {"faded", [](Shape&, PaintState& st) { st.opacity = 0.5; }},
      {"clipped elsewhere", [](Shape&, PaintState& st) { st.clip = QRect(40, 30, 120, 70); }},
  };
  Shape shape;
  PaintState state;
  ShapeImagePaint through;
  auto check = [&](const char* name, bool reused) {
    SCOPED_TRACE(name);
    const QImage ref = paint(state, [&](QPainter& p) { draw_direct(p, shape); });
    const QImage got = paint_through(state, shape, through);
    EXPECT_LE(max_channel_diff(got, ref), 1);
    EXPECT_EQ(through.lastPaintReused(), reused);
  };
  check("first", false);
  check("unchanged", true);
  for (const Step& s : steps) {
    s.change(shape, state);
    check(s.name, false);
    check(s.name, true);
  }
}

// A pan that moves a shape's picture by whole pixels blits the kept image at
// the new place, and a pan back to where a picture was painted before blits
// that one: the bytes are those of a fresh paint there. Anything else, a cut
// by the clip included, paints afresh.
TEST(ShapeImagePaint, APanBlitsOnlyWhereTheBytesAreTheSame) {
  using K = ShapeImagePaint::Shape;
  struct Step {
    const char* name;
    double dx, dy;  // device pan from the start
    bool reused;
    bool reused_cut;  // for a shape the clip cuts on both sides
    double zoom = 1.0;
  };
  const Step steps[] = {
      {"first", 0, 0, false, false},
      {"3 px left", -3, 0, true, false},
      {"and 2 px up", -3, -2, true, true},
      {"back", 0, 0, true, true},
      {"by a fraction", 0.37, 0, false, false},
      {"back from the fraction", 0, 0, true, true},
      {"the fraction again", 0.37, 0, true, true},
      {"back again", 0, 0, true, true},
      {"whole pixels from the fraction", 1.37, 0, true, false},
      {"whole pixels, off by rounding", 6.37 + 4e-12, 0, true, false},
      {"a third fraction", 0.71, 0, false, false},
      {"the picture two pans ago is gone", 0, 0, false, false},
      {"unmoved", 0, 0, true, true},
      {"an unmoved repaint drops the one before", 0.71, 0, false, false},
      {"into the clip's edge", -20, 0, false, false},
      {"whole pixels, cut elsewhere", -21, 0, false, false},
      {"out of the clip again", 0, 0, false, false},
      {"zoomed", 0, 0, false, false, 1.1},
      {"zoomed back: not a pan", 0, 0, false, false},
  };
  struct Case {
    const char* name;
    Shape shape;
    bool in_device;  // mapped to device pixels first, as outlines are
    bool cut = false;
  };
  const QRectF box(100.5, 1.0975, 9.25, 0.0030);
  const QRectF wide(90.0, 1.0975, 40.0, 0.0030);
  const Case cases[] = {
      {"rect fill", {K::Rect, box, Qt::NoPen, QColor(56, 189, 248, 46)}, false},
      {"ellipse fill", {K::Ellipse, box, Qt::NoPen, QColor(250, 120, 40, 90)}, false},
      {"ellipse outline in device", {K::Ellipse, box, cosmetic_pen(3), Qt::NoBrush}, true},
      {"rect outline in device", {K::Rect, box, cosmetic_pen(2), Qt::NoBrush}, true},
      {"dashed line in device", {K::Line, box, cosmetic_pen(2, Qt::white, Qt::DashDotLine), Qt::NoBrush}, true},
      {"rect fill wider than the clip", {K::Rect, wide, Qt::NoPen, QColor(56, 189, 248, 46)}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeImagePaint through;
    for (const Step& st : steps) {
      SCOPED_TRACE(st.name);
      // Zoomed about the box, which stays in view.
      const QTransform zoom = QTransform::fromTranslate(-105, 0) * QTransform::fromScale(st.zoom, 1.0) *
                              QTransform::fromTranslate(105, 0);
      const QTransform t = zoom * plot_transform(st.dx) * QTransform::fromTranslate(0, st.dy);
      Shape shape = c.shape;
      PaintState state;
      state.transform = t;
      if (c.in_device) {
        shape.rect = t.mapRect(shape.rect);
        state.transform = QTransform();
      }
      const PanFrame f = paint_pan_frame(state, shape, through);
      EXPECT_EQ(through.lastPaintReused(), c.cut ? st.reused_cut : st.reused);
      EXPECT_EQ(max_channel_diff(f.kept, f.fresh), 0);
      EXPECT_LE(max_channel_diff(f.kept, f.direct), 1);
    }
  }
}

// Edges on whole pixels: a whole-pixel pan off by rounding moves the kept
// area's edge a pixel further than the shape, and the picture still holds.
TEST(ShapeImagePaint, AWholePixelPanBlitsThoughRoundingMovesTheEdge) {
  using K = ShapeImagePaint::Shape;
  const double pans[] = {0, -3 - 1e-12, 2 + 1e-12, -7 + 1e-12, 0};
  for (const K kind : {K::Rect, K::Ellipse}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ShapeImagePaint through;
    bool first = true;
    for (const double dx : pans) {
      SCOPED_TRACE(dx);
      const Shape shape{kind, QRectF(60.0 + dx, 40.0, 80.0, 50.0), cosmetic_pen(2), Qt::NoBrush};
      const PaintState state{.transform = QTransform()};
      const PanFrame f = paint_pan_frame(state, shape, through);
      EXPECT_EQ(through.lastPaintReused(), !first);
      EXPECT_EQ(max_channel_diff(f.kept, f.fresh), 0);
      EXPECT_LE(max_channel_diff(f.kept, f.direct), 1);
      first = false;
    }
  }
}

// A picture blitted again is written from its packed spans: the bytes are a
// fresh paint's at every step of a pan back and forth, by fractions and by
// whole pixels. Where the clip's edge is too near, the spans are not used.
TEST(ShapeImagePaint, APackedPictureGivesTheBytesOfAFreshPaint) {
  using K = ShapeImagePaint::Shape;
  struct Case {
    const char* name;
    Shape shape;  // in device pixels unless `plot`
    PaintState state;
    bool plot = false;
    bool cut = false;  // by the clip: packed spans there are not used
  };
  const QRectF box(100.5, 1.0975, 9.25, 0.0030);
  const QRectF half(40.5, 30.5, 61.0, 41.0);     // edges on half pixels
  const QRectF thin(50.25, 20.0, 3.0, 90.0);     // rows shorter than a kept run
  const QRectF tails(60.0, 40.0, 9.0, 7.0);      // runs of 8 and 9 with tails
  const QRectF at_edge(5.0, 40.0, 60.0, 30.0);   // the clip starts at x = 12
  const QRectF cut(-30.0, 20.0, 120.0, 60.0);    // wider than the clip's left part
  const QPen dashed = cosmetic_pen(2, QColor(255, 255, 255, 200), Qt::DashLine);
  const Case cases[] = {
      {"translucent rect fill", {K::Rect, box, Qt::NoPen, QColor(56, 189, 248, 46)}, {}, true},
      {"opaque rect fill on half pixels", {K::Rect, half, Qt::NoPen, QColor(56, 189, 248)}, {.transform = {}}},
      {"ellipse fill at opacity 0.6", {K::Ellipse, box, Qt::NoPen, QColor(250, 120, 40, 90)}, {.opacity = 0.6}, true},
      {"aliased fill", {K::Rect, half, Qt::NoPen, QColor(56, 189, 248, 46)}, {.transform = {}, .antialias = false}},
      {"thin fill", {K::Rect, thin, Qt::NoPen, QColor(120, 200, 80, 64)}, {.transform = {}}},
      {"fill with tails", {K::Rect, tails, Qt::NoPen, QColor(200, 60, 90, 128)}, {.transform = {}}},
      {"dashed rect outline", {K::Rect, half, dashed, Qt::NoBrush}, {.transform = {}}},
      {"ellipse outline 3 px", {K::Ellipse, half, cosmetic_pen(3), Qt::NoBrush}, {.transform = {}}},
      {"line 2 px", {K::Line, QRectF(20.3, 25.7, 170.0, 100.4), cosmetic_pen(2), Qt::NoBrush}, {.transform = {}}},
      {"flat dashed line 3 px translucent",
       {K::Line, QRectF(20.5, 60.5, 190.0, 7.0), cosmetic_pen(3, QColor(255, 255, 255, 120), Qt::DashDotLine),
        Qt::NoBrush},
       {.transform = {}}},
      {"at the clip's edge", {K::Rect, at_edge, Qt::NoPen, QColor(56, 189, 248, 46)}, {.transform = {}}, false, true},
      {"cut by the clip", {K::Rect, cut, cosmetic_pen(2), Qt::NoBrush}, {.transform = {}}, false, true},
  };
  struct Step {
    double dx, dy;
    bool reused;
    bool reused_cut;  // a whole-pixel pan across the clip's edge cuts it elsewhere
  };
  const Step steps[] = {{0, 0, false, false},   {0.37, 0, false, false}, {0, 0, true, true},
                        {0.37, 0, true, true},  {3.37, 0, true, false},  {3.37, -2, true, true},
                        {0.5, 0.5, false, false}, {3.37, -2, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeImagePaint through;
    for (const Step& st : steps) {
      SCOPED_TRACE(testing::Message() << st.dx << ", " << st.dy);
      Shape shape = c.shape;
      PaintState state = c.state;
      if (c.plot) {
        state.transform = state.transform * QTransform::fromTranslate(st.dx, st.dy);
      } else {
        shape.rect.translate(st.dx, st.dy);
      }
      const PanFrame f = paint_pan_frame(state, shape, through);
      EXPECT_EQ(through.lastPaintReused(), c.cut ? st.reused_cut : st.reused);
      EXPECT_EQ(through.lastPaintPacked(), st.reused && !c.cut);
      EXPECT_EQ(max_channel_diff(f.kept, f.fresh), 0);
      EXPECT_TRUE(f.kept == f.fresh);
      EXPECT_LE(max_channel_diff(f.kept, f.direct), 1);
    }
  }
}

TEST(ShapeImagePaint, DisabledPaintsDirectly) {
  ShapeImagePaint::setEnabled(false);
  const Shape shape;
  const PaintState state;
  ShapeImagePaint through;
  const QImage ref = paint(state, [&](QPainter& p) { draw_direct(p, shape); });
  for (int round = 0; round < 2; ++round) {
    const QImage got = paint_through(state, shape, through);
    EXPECT_EQ(max_channel_diff(got, ref), 0);
    EXPECT_FALSE(through.lastPaintReused());
  }
  ShapeImagePaint::setEnabled(true);
}

// The kept glow is the plain effect's picture; a change of the item, of the
// glow's colour or of the scene's view shows at once.
TEST(CachedDropShadowEffect, GlowsAsThePlainEffectAndFollowsChanges) {
  QGraphicsScene scene(0, 0, 240, 160);
  auto* plain_item = new QGraphicsRectItem(60, 40, 90, 50);
  auto* kept_item = new QGraphicsRectItem(60, 40, 90, 50);
  for (QGraphicsRectItem* item : {plain_item, kept_item}) {
    item->setPen(cosmetic_pen(2));
    item->setBrush(Qt::NoBrush);
  }
  auto* plain = new QGraphicsDropShadowEffect;
  auto* kept = new CachedDropShadowEffect;
  for (QGraphicsDropShadowEffect* e : {plain, static_cast<QGraphicsDropShadowEffect*>(kept)}) {
    e->setColor(QColor(56, 189, 248, 110));
    e->setBlurRadius(16);
    e->setOffset(0, 0);
  }
  plain_item->setGraphicsEffect(plain);
  kept_item->setGraphicsEffect(kept);
  scene.addItem(plain_item);
  scene.addItem(kept_item);

  auto render = [&](QGraphicsItem* shown, QPointF at = {}) {
    plain_item->setVisible(shown == plain_item);
    kept_item->setVisible(shown == kept_item);
    QImage img = background();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(at);
    scene.render(&p, QRectF(0, 0, 240, 160), QRectF(0, 0, 240, 160));
    p.end();
    return img;
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"unchanged", [] {}},
      {"item moved", [&] {
         plain_item->setPos(7.5, 3.25);
         kept_item->setPos(7.5, 3.25);
       }},
      {"item recoloured", [&] {
         plain_item->setPen(cosmetic_pen(2, QColor(250, 60, 60)));
         kept_item->setPen(cosmetic_pen(2, QColor(250, 60, 60)));
       }},
      {"glow recoloured", [&] {
         plain->setColor(QColor(120, 250, 90, 140));
         kept->setColor(QColor(120, 250, 90, 140));
       }},
      {"glow widened", [&] {
         plain->setBlurRadius(24);
         kept->setBlurRadius(24);
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    const QImage ref = render(plain_item);
    const QImage first = render(kept_item);
    EXPECT_LE(max_channel_diff(first, ref), 2);
    const QImage again = render(kept_item);
    EXPECT_TRUE(kept->lastDrawReused());
    EXPECT_LE(max_channel_diff(again, ref), 2);
  }
  // A painter that moves by a fraction of a pixel makes a new source.
  const QImage ref = render(plain_item, QPointF(0.4, 0));
  const QImage moved = render(kept_item, QPointF(0.4, 0));
  EXPECT_LE(max_channel_diff(moved, ref), 2);

  // Pans: the kept glow is blitted where the source has the same pixels.
  struct Pan {
    QPointF at;
    bool reused;
  };
  const Pan pans[] = {
      {{3.4, -2.0}, true},   // whole pixels from the last
      {{0.0, 0.0}, true},    // back to the picture before the pan
      {{0.4, 0.0}, true},    // and forth
      {{0.7, 0.0}, false},   // another fraction
      {{0.0, 0.0}, false},   // two pans ago
      {{-5.0, 1.0}, true},
  };
  for (const Pan& pan : pans) {
    SCOPED_TRACE(testing::Message() << pan.at.x() << "," << pan.at.y());
    const QImage want = render(plain_item, pan.at);
    const QImage got = render(kept_item, pan.at);
    EXPECT_EQ(kept->lastDrawReused(), pan.reused);
    EXPECT_LE(max_channel_diff(got, want), 2);
  }
  // A change of the item at the same place is not one of the kept glows.
  plain_item->setPen(cosmetic_pen(3, QColor(250, 60, 60)));
  kept_item->setPen(cosmetic_pen(3, QColor(250, 60, 60)));
  const QImage want = render(plain_item, QPointF(-5.0, 1.0));
  const QImage got = render(kept_item, QPointF(-5.0, 1.0));
  EXPECT_FALSE(kept->lastDrawReused());
  EXPECT_LE(max_channel_diff(got, want), 2);
}

}  // namespace
}  // namespace orvanta::canvas
