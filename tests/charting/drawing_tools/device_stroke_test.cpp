/*
 * Paints each region item and, separately, the same shape with a plain cosmetic pen, both under
 * one plot transform, and compares the two pictures. paint_image makes both images, compare counts
 * the differing pixels, and each check allows a share of the reference's ink to differ. Pen,
 * antialiasing and origin must be the same on both sides, or the difference says nothing about the
 * item.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "charting/canvas/ellipse_roi.h"
#include "charting/canvas/line_segment_roi.h"
#include "charting/canvas/rect_roi.h"
#include "charting/drawing_tools/editable_path_roi.h"

namespace orvanta::canvas {
namespace {

// A plot-like world transform: bars across, prices up, a large y scale.
QTransform plot_transform() { return QTransform(11.0, 0, 0, -32000.0, -1080.0, 35258.4); }

// origin: the item's position in plot coordinates.
QImage paint_image(const std::function<void(QPainter&)>& draw, QPointF origin = {}) {
  QImage img(240, 160, QImage::Format_ARGB32_Premultiplied);
  // compare() tells ink from background by this very colour, so the two must change together.
  img.fill(QColor(18, 22, 30));
  QPainter p(&img);
  // The left matrix applies first: the origin is added in plot units, then mapped to pixels. The
  // box's corner (100.5, 1.0975) lands at 11 * 100.5 - 1080 = 25.5 and 35258.4 - 35120 = 138.4.
  p.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) * plot_transform());
  draw(p);
  p.end();
  return img;
}

struct Diff {
  int max_channel = 0;
  int pixels = 0;  // pixels that differ by more than a rounding step
  int inked = 0;   // pixels the reference draws on
};

// Both images must have the same size, since the loops follow `a` and read `ref` at the same
// places. Ink is counted from the reference alone; stray ink in `a` shows up as differing pixels.
Diff compare(const QImage& a, const QImage& ref) {
  Diff d;
  const QRgb bg = qRgb(18, 22, 30);
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb pa = a.pixel(x, y);
      const QRgb pr = ref.pixel(x, y);
      if (pr != bg) ++d.inked;
      const int m = std::max({std::abs(qRed(pa) - qRed(pr)), std::abs(qGreen(pa) - qGreen(pr)),
                              std::abs(qBlue(pa) - qBlue(pr))});
      d.max_channel = std::max(d.max_channel, m);
      if (m > 8) ++d.pixels;
    }
  }
  return d;
}

// Cosmetic keeps the width in device pixels. Otherwise the plot transform would stretch a width of
// 2 to 22 pixels across and 64000 down.
QPen cosmetic_pen(double width, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(QColor("#38bdf8"), width, style);
  pen.setCosmetic(true);
  return pen;
}

// The regions paint in device pixels; the picture must stay what a cosmetic
// pen under the plot transform draws.
TEST(DeviceStroke, RegionsPaintAsACosmeticPenUnderThePlotTransform) {
  struct Case {
    const char* name;
    double width;
    Qt::PenStyle style;
    bool antialias;
  };
  const Case cases[] = {
      {"hairline", 1, Qt::SolidLine, true},   {"two pixels", 2, Qt::SolidLine, true},
      {"three pixels", 3, Qt::SolidLine, true}, {"dashed", 2, Qt::DashLine, true},
      {"aliased", 2, Qt::SolidLine, false},
  };
  // Plot points: x in bars, y in price.
  const QPointF a(104.3, 1.1012), b(117.8, 1.0987);
  // On screen this is 9.25 * 11 = 101.75 pixels wide and 0.0030 * 32000 = 96 high, which fits the
  // 240 x 160 image.
  const QRectF box(100.5, 1.0975, 9.25, 0.0030);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPen pen = cosmetic_pen(c.width, c.style);
    // Draws the outline only: the brush is cleared so that no fill adds to the ink count.
    auto reference = [&](const std::function<void(QPainter&)>& shape, QPointF origin) {
      return paint_image(
          [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, c.antialias);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            shape(p);
          },
          origin);
    };
    {
      SCOPED_TRACE("segment");
      LineSegmentRoi seg(a, b);
      seg.setPen(pen);
      seg.setAntialias(c.antialias);
      // Option and widget are null, so paint() has to manage with the painter alone.
      const QImage got = paint_image([&](QPainter& p) { seg.paint(&p, nullptr, nullptr); });
      const Diff d = compare(got, reference([&](QPainter& p) { p.drawLine(a, b); }, {}));
      EXPECT_GT(d.inked, 20);
      // The limit is a whole-number twentieth: 200 inked pixels allow 10 to differ. The check
      // before it rules out a nearly empty reference and keeps the limit at 1 or more.
      EXPECT_LE(d.pixels, d.inked / 20) << "max channel difference " << d.max_channel;
    }
    {
      SCOPED_TRACE("rectangle");
      RectRoi rect(box.topLeft(), box.size());
      rect.setPen(pen);
      rect.setAntialias(c.antialias);
      // The item paints from its own (0, 0), so its position goes in as the origin, as a scene
      // would apply it. The reference rectangle starts at (0, 0) for the same reason.
      const QImage got = paint_image([&](QPainter& p) { rect.paint(&p, nullptr, nullptr); }, box.topLeft());
      const Diff d =
          compare(got, reference([&](QPainter& p) { p.drawRect(QRectF(QPointF(0, 0), box.size())); }, box.topLeft()));
      EXPECT_GT(d.inked, 20);
      EXPECT_LE(d.pixels, d.inked / 20) << "max channel difference " << d.max_channel;
    }
    {
      SCOPED_TRACE("ellipse");
      EllipseRoi ellipse(box.topLeft(), box.size());
      ellipse.setPen(pen);
      ellipse.setAntialias(c.antialias);
      const QImage got = paint_image([&](QPainter& p) { ellipse.paint(&p, nullptr, nullptr); }, box.topLeft());
      const Diff d = compare(
          got, reference([&](QPainter& p) { p.drawEllipse(QRectF(QPointF(0, 0), box.size())); }, box.topLeft()));
      EXPECT_GT(d.inked, 20);
      EXPECT_LE(d.pixels, d.inked / 20) << "max channel difference " << d.max_channel;
    }
    {
      SCOPED_TRACE("path");
      const QList<QPointF> pts{a, QPointF(109.0, 1.0980), b, QPointF(116.0, 1.1008)};
      EditablePathROI path(pts, false, Qt::ControlModifier, 12.0, QPointF(0, 0), EditablePathOptions{pen, true});
      path.setAntialias(c.antialias);
      const QImage got = paint_image([&](QPainter& p) { path.paint(&p, nullptr, nullptr); });
      const Diff d = compare(got, reference(
                                      [&](QPainter& p) {
                                        // Four points give three separate lines. Each drawLine
                                        // starts the dash pattern afresh, so in the dashed case
                                        // the path is measured against dashes that restart at
                                        // every point.
                                        for (int i = 0; i + 1 < pts.size(); ++i) p.drawLine(pts[i], pts[i + 1]);
                                      },
                                      {}));
      EXPECT_GT(d.inked, 20);
      EXPECT_LE(d.pixels, d.inked / 20) << "max channel difference " << d.max_channel;
    }
  }
}

}  // namespace
}  // namespace orvanta::canvas
