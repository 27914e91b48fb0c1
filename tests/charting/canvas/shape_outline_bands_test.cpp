// An outline's kept image is cleared and blitted only in its bands: they
// must hold every pixel the stroke touches, or the shape loses pixels.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include "charting/canvas/shape_image_paint.h"
#include "support/image_diff.h"

namespace orvanta::canvas {
namespace {

using K = ShapeImagePaint::Shape;
using test::max_channel_diff;

constexpr QSize kDevice(420, 300);

QPen cosmetic_pen(double width, Qt::PenStyle style = Qt::SolidLine, Qt::PenCapStyle cap = Qt::SquareCap,
                  Qt::PenJoinStyle join = Qt::BevelJoin) {
  QPen pen(QColor(250, 250, 250, 210), width, style, cap, join);
  pen.setCosmetic(true);
  return pen;
}

void draw_direct(QPainter& p, K kind, const QRectF& r) {
  if (kind == K::Rect) {
    p.drawRect(r);
  } else if (kind == K::Ellipse) {
    p.drawEllipse(r);
  } else {
    p.drawLine(QLineF(r.topLeft(), r.bottomRight()));
  }
}

// Stripes and a ramp under the shape, so a wrong blend shows.
template <class Device>
void paint_background(Device& d) {
  QPainter p(&d);
  for (int y = 0; y < kDevice.height(); y += 5) {
    for (int x = 0; x < kDevice.width(); x += 7) {
      p.fillRect(QRect(x, y, 7, 5), QColor((x * 3) % 256, ((x / 7 + y / 5) % 2) ? 200 : 30, (y * 2) % 256));
    }
  }
}

struct Outline {
  std::string name;
  K kind;
  QRectF rect;  // in the painter's coordinates; a line runs corner to corner
  QPen pen;
  QTransform transform;
};

// Long, slanted, huge and clipped outlines of every kind, at fractional
// places, under no transform and under a plot-like one.
std::vector<Outline> random_outlines() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const K kinds[] = {K::Rect, K::Ellipse, K::Line};
  const double widths[] = {1.5, 2.0, 3.0, 4.5};
  const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine};
  const Qt::PenCapStyle caps[] = {Qt::SquareCap, Qt::FlatCap, Qt::RoundCap};
  const Qt::PenJoinStyle joins[] = {Qt::BevelJoin, Qt::MiterJoin, Qt::RoundJoin};
  std::vector<Outline> out;
  for (int i = 0; i < 240; ++i) {
    const K kind = kinds[i % 3];
    // Sizes from a few pixels to several times the device.
    const double w = std::pow(10.0, u(rng) * 3.2) * (i % 7 == 0 ? 0.05 : 1.0);
    const double h = std::pow(10.0, u(rng) * 3.2);
    const double x = -w / 2 + u(rng) * (kDevice.width() + w / 2);
    const double y = -h / 2 + u(rng) * (kDevice.height() + h / 2);
    QRectF r(x, y, w, h);
    if (kind == K::Line && i % 2) r = QRectF(r.bottomLeft(), r.topRight());  // rising as well as falling
    QPen pen = cosmetic_pen(widths[i % 4], styles[(i / 4) % 2], caps[(i / 8) % 3], joins[(i / 24) % 3]);
    QTransform t;
    if (i % 5 == 0) {
      // Bars across, prices up: the rectangle given in plot units.
      t = QTransform(11.0, 0, 0, -320.0, -3.3, 700.47);
      r = QRectF((r.left() + 3.3) / 11.0, (700.47 - r.top()) / 320.0, r.width() / 11.0, -r.height() / 320.0);
    }
    out.push_back({"outline " + std::to_string(i), kind, r, pen, t});
  }
  // Slivers, a point and shapes far past the device.
  const QPen pen = cosmetic_pen(2.0);
  out.push_back({"flat ellipse", K::Ellipse, QRectF(30.3, 100.5, 300.2, 0.0), pen, {}});
  out.push_back({"thin ellipse", K::Ellipse, QRectF(200.7, 10.2, 1.2, 250.3), pen, {}});
  out.push_back({"flat rect", K::Rect, QRectF(10.5, 50.25, 380.0, 0.5), pen, {}});
  out.push_back({"point", K::Line, QRectF(120.4, 80.6, 0.0, 0.0), pen, {}});
  out.push_back({"flat line", K::Line, QRectF(5.5, 150.0, 400.0, 0.0), pen, {}});
  out.push_back({"far line", K::Line, QRectF(-3e7, -2e7, 6e7, 4e7), pen, {}});
  out.push_back({"far ellipse", K::Ellipse, QRectF(-4e6, 100.0, 8e6, 150.0), pen, {}});
  return out;
}

TEST(ShapeOutlineBands, HoldEveryPixelTheStrokeTouches) {
  const QRect area(0, 0, kDevice.width(), kDevice.height());
  for (const Outline& o : random_outlines()) {
    SCOPED_TRACE(o.name);
    QImage drawn(kDevice, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
      QPainter p(&drawn);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setWorldTransform(o.transform);
      p.setPen(o.pen);
      p.setBrush(Qt::NoBrush);
      draw_direct(p, o.kind, o.rect);
    }
    // None at all where the rim misses the area: then nothing may show.
    const std::vector<QRect> bands = ShapeImagePaint::outlineBands(o.kind, o.rect, o.transform, o.pen, area);
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_TRUE(area.contains(bands[i])) << i;
      for (std::size_t j = i + 1; j < bands.size(); ++j) EXPECT_FALSE(bands[i].intersects(bands[j])) << i << " " << j;
    }
    int missed = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      const auto* row = reinterpret_cast<const quint32*>(drawn.constScanLine(y));
      for (int x = 0; x < drawn.width(); ++x) {
        if (row[x] == 0) continue;
        const bool held = std::any_of(bands.begin(), bands.end(), [&](const QRect& b) { return b.contains(x, y); });
        if (!held) ++missed;
      }
    }
    EXPECT_EQ(missed, 0);
  }
}

// Through the bands the device gets the direct paint's bytes, whether the
// bands are written into an image device or blitted onto a pixmap.
TEST(ShapeOutlineBands, PaintWhatADirectPaintPaints) {
  struct Case {
    const char* name;
    K kind;
    QRectF rect;
    QPen pen;
  };
  const Case cases[] = {
      {"tall ellipse", K::Ellipse, QRectF(40.3, 12.6, 90.25, 270.4), cosmetic_pen(2)},
      {"ellipse far larger than the device", K::Ellipse, QRectF(-900.7, -400.2, 1300.5, 900.3), cosmetic_pen(3)},
      {"wide box", K::Rect, QRectF(20.4, 30.7, 360.2, 220.6), cosmetic_pen(2)},
      {"dashed box", K::Rect, QRectF(60.5, 40.25, 120.1, 200.3), cosmetic_pen(2, Qt::DashLine)},
      {"opaque ellipse", K::Ellipse, QRectF(150.6, 20.3, 200.2, 260.7), [] {
         QPen pen = cosmetic_pen(3);
         pen.setColor(QColor(56, 189, 248));
         return pen;
       }()},
      {"steep line", K::Line, QRectF(100.3, 5.6, 40.2, 280.1), cosmetic_pen(2)},
      {"flat line, round caps", K::Line, QRectF(8.7, 250.4, 390.3, -60.2), cosmetic_pen(3, Qt::SolidLine, Qt::RoundCap)},
      {"diagonal line past the device", K::Line, QRectF(-50.5, -40.3, 600.2, 420.7), cosmetic_pen(4.5)},
  };
  const QRect clip(6, 4, kDevice.width() - 14, kDevice.height() - 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(ShapeImagePaint::outlineBands(c.kind, c.rect, QTransform(), c.pen, clip).size(), 1u);
    auto paint = [&](auto& device, ShapeImagePaint* through) {
      paint_background(device);
      QPainter p(&device);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setClipRect(clip);
      if (through) {
        through->paint(&p, c.kind, c.rect, c.pen, Qt::NoBrush);
      } else {
        p.setPen(c.pen);
        draw_direct(p, c.kind, c.rect);
      }
    };
    QImage direct(kDevice, QImage::Format_ARGB32_Premultiplied);
    paint(direct, nullptr);
    ShapeImagePaint through;
    for (const char* frame : {"painted", "blitted again"}) {
      SCOPED_TRACE(frame);
      QImage image(kDevice, QImage::Format_ARGB32_Premultiplied);
      paint(image, &through);
      EXPECT_EQ(max_channel_diff(image, direct), 0);
    }
    QPixmap direct_pixmap(kDevice);
    paint(direct_pixmap, nullptr);
    QPixmap pixmap(kDevice);
    ShapeImagePaint onto_pixmap;
    paint(pixmap, &onto_pixmap);
    EXPECT_EQ(max_channel_diff(pixmap.toImage(), direct_pixmap.toImage()), 0);
  }
}

}  // namespace
}  // namespace orvanta::canvas
