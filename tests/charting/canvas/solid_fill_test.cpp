// The view's background written straight into the image must give the
// engine's own bytes, wherever it is taken and wherever it must not be.

#include <cstring>
#include <functional>
#include <memory>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <gtest/gtest.h>

#include "charting/canvas/axis_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/solid_fill.h"
#include "charting/canvas/view_box.h"
#include "support/image_diff.h"

namespace orvanta::canvas {
namespace {

using test::max_channel_diff;

// Old pixels no fill may leave behind where it should have written.
QImage noise(QSize size, QImage::Format format) {
  // QImage's constructor leaves the pixels uninitialised, so the loops write every one. The values
  // depend only on position, so two images of the same size and format start out identical.
  QImage image(size, format);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    // The alpha byte is forced to 0xff, which keeps each value valid as a premultiplied pixel. The
    // unsigned products wrap modulo 2^32 and the mask keeps the low 24 bits: x = 1, y = 0 gives
    // 0xff3779b1, and x = 0, y = 1 gives 0xff009e37.
    for (int x = 0; x < image.width(); ++x) row[x] = 0xff000000u | (quint32(x * 2654435761u + y * 40503u) & 0xffffffu);
  }
  return image;
}

// An exact comparison with no tolerance. Size and format are checked first so that both images
// have rows of the same length. The top byte of an RGB32 pixel counts too, although it carries no
// colour.
bool same_bytes(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  for (int y = 0; y < a.height(); ++y) {
    // Four bytes a pixel holds for the 32-bit formats used here; a case in another depth would
    // need a different row length.
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width()) * 4) != 0) return false;
  }
  return true;
}

// Each case paints two copies of the same noise, one through fill_solid_background and one through
// fillRect alone. The return value must say which of the two wrote the pixels, and the bytes must
// agree either way.
TEST(SolidFillTest, WritesTheEngineBytesOrLeavesTheFillToTheEngine) {
  const QColor dark(19, 23, 34);
  // The channels fall between 8-bit steps: 0.1234 * 255 is about 31.47 and 0.5678 * 255 about
  // 144.79. A direct write has to round them just as the engine does.
  const QColor fractional = QColor::fromRgbF(0.1234f, 0.5678f, 0.9012f);
  const QColor hsv = QColor::fromHsvF(0.3f, 0.7f, 0.77f);
  QLinearGradient ramp(0, 0, 300, 0);
  ramp.setColorAt(0, Qt::red);
  ramp.setColorAt(1, Qt::blue);
  struct Case {
    const char* name;
    QImage::Format format;
    QBrush brush;
    QRectF rect;
    std::function<void(QPainter&)> setup;  // null: the painter as begun
    bool direct;                           // written by us, not the engine
  };
  // An empty std::function tests false, which is how the loop below knows to leave the painter
  // alone.
  const auto none = std::function<void(QPainter&)>();
  const QRectF all(0, 0, 640, 480);  // streamed
  // The direct rows are opaque colours whose edges land on whole pixels, at most moved by whole
  // pixels. Each of the others breaks one condition. The scaled row is refused although 320 x 240
  // doubled lands exactly on 640 x 480. In the row moved by (13, -7), columns 0 to 12 and rows 473
  // to 479 lie outside the fill and must keep their noise.
  const Case cases[] = {
      {"whole image", QImage::Format_ARGB32_Premultiplied, dark, all, none, true},
      {"whole image, no alpha", QImage::Format_RGB32, dark, all, none, true},
      {"a colour between 8-bit steps", QImage::Format_ARGB32_Premultiplied, fractional, all, none, true},
      {"a colour given as hsv", QImage::Format_RGB32, hsv, all, none, true},
      {"small, odd edges", QImage::Format_ARGB32_Premultiplied, fractional, QRectF(3, 5, 37, 11), none, true},
      {"large from an odd column", QImage::Format_ARGB32_Premultiplied, dark, QRectF(1, 2, 637, 470), none, true},
      {"past the image's edges", QImage::Format_RGB32, hsv, QRectF(-20, -9, 700, 520), none, true},
      {"moved by whole pixels", QImage::Format_ARGB32_Premultiplied, dark, all,
       [](QPainter& p) { p.translate(13, -7); }, true},
      {"translucent", QImage::Format_ARGB32_Premultiplied, QColor(19, 23, 34, 200), all, none, false},
      {"a gradient", QImage::Format_ARGB32_Premultiplied, QBrush(ramp), all, none, false},
      {"a fractional edge", QImage::Format_ARGB32_Premultiplied, dark, QRectF(0, 0, 320.5, 480), none, false},
      {"moved by a fraction", QImage::Format_ARGB32_Premultiplied, dark, all,
       [](QPainter& p) { p.translate(0.25, 0); }, false},
      {"scaled", QImage::Format_ARGB32_Premultiplied, dark, QRectF(0, 0, 320, 240),
       [](QPainter& p) { p.scale(2, 2); }, false},
      {"clipped", QImage::Format_ARGB32_Premultiplied, dark, all,
       [](QPainter& p) { p.setClipRect(QRectF(10.5, 10, 100, 100)); }, false},
      {"half opaque painter", QImage::Format_ARGB32_Premultiplied, dark, all,
       [](QPainter& p) { p.setOpacity(0.5); }, false},
      {"another composition", QImage::Format_ARGB32_Premultiplied, dark, all,
       [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, false},
      {"not premultiplied", QImage::Format_ARGB32, dark, all, none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage ours = noise(all.size().toSize(), c.format);
    // A deep copy, so both painters start over the same old pixels and neither can disturb the
    // other's image.
    QImage engine = ours.copy();
    {
      // The inner block ends the painter before the image is compared.
      QPainter p(&ours);
      if (c.setup) c.setup(p);
      EXPECT_EQ(fill_solid_background(&p, c.rect, c.brush), c.direct);
      // After a refusal the engine fills through the same painter, so painter state changed by the
      // refused call could show in the bytes.
      if (!c.direct) p.fillRect(c.rect, c.brush);
    }
    {
      QPainter p(&engine);
      if (c.setup) c.setup(p);
      p.fillRect(c.rect, c.brush);
    }
    EXPECT_TRUE(same_bytes(ours, engine));
  }
}

// The canvas's frames, whole, in parts and at an offset, equal the frames
// the engine's fill gives.
class SolidFillCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_ = new ViewBox();
    auto* right = new AxisItem(AxisItem::Right);
    right->setWidth(57);
    canvas_ = std::make_unique<PlotCanvas>(box_, QList<AxisItem*>{right});
    canvas_->resize(811, 411);  // large enough to be streamed
    // Again between 8-bit steps: 0.07 * 255 is 17.85, so the frames depend on the rounding as
    // well.
    canvas_->setBackground(QColor::fromRgbF(0.07f, 0.0913f, 0.1337f));
    canvas_->show();
    box_->setRange(Range{0, 100}, Range{0, 100}, 0.0);
    auto* item = new QGraphicsRectItem(10, 10, 50, 40);
    // Translucent, so the background shows through the item and a wrong one would also alter the
    // blended pixels.
    item->setBrush(QColor(200, 40, 40, 150));
    item->setPen(QPen(QColor(240, 240, 240), 2));
    canvas_->addItem(item, true);
    // Lets the pending show and layout events run before the first frame is taken.
    QApplication::processEvents();
  }
  void TearDown() override {
    canvas_.reset();
    // The switch is not part of the canvas and would outlive it, so it is put back on for later
    // tests.
    set_solid_fill_enabled(true);
  }
  // The viewport rendered at `at` into a smeared image of `size`.
  QImage frame(QSize size, qreal dpr, QPoint at, const QRegion& region) {
    // The image is sized in device pixels. At ratio 2 it has twice the width and height, and
    // setting the ratio brings its logical size back to `size`.
    QImage image = noise(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // An empty region makes render() draw the whole widget.
    canvas_->viewport()->render(&image, at, region);
    return image;
  }

  std::unique_ptr<PlotCanvas> canvas_;
  ViewBox* box_ = nullptr;
};

TEST_F(SolidFillCanvasTest, FramesEqualTheEngineFill) {
  // Taken before any change, so the resized row has to give its own size.
  const QSize port = canvas_->viewport()->size();
  // The two parts share columns 150 to 199 but no rows. Rows 90 to 199 between them must keep the
  // noise, which a fill of the bounding rectangle would overwrite.
  const QRegion two = QRegion(QRect(0, 0, 200, 90)) + QRegion(QRect(150, 200, 300, 150));
  struct Case {
    const char* name;
    QSize size;
    qreal dpr;
    QPoint at;
    QRegion region;
    std::function<void()> change;  // null: none
  };
  // Changes stay in force for the rows after them: the translucent background is still set when
  // the scrolled and resized rows run. Moving a row therefore changes what the later ones cover.
  const Case cases[] = {
      {"whole", port, 1, {}, {}, {}},
      {"two parts", port, 1, {}, two, {}},
      {"a small part", port, 1, {}, QRegion(QRect(33, 41, 17, 9)), {}},
      {"at an offset", port + QSize(40, 30), 1, QPoint(21, 17), {}, {}},
      {"at ratio 2", port, 2, {}, {}, {}},
      {"another background", port, 1, {}, {}, [this] { canvas_->setBackground(QColor(240, 241, 239)); }},
      {"a translucent background", port, 1, {}, {}, [this] { canvas_->setBackground(QColor(90, 10, 10, 120)); }},
      {"scrolled by whole pixels", port, 1, {}, {}, [this] { canvas_->setTransform(QTransform::fromTranslate(7, 3)); }},
      {"scrolled by a fraction", port, 1, {}, two,
       [this] { canvas_->setTransform(QTransform::fromTranslate(0.5, 0.25)); }},
      {"resized", QSize(500, 333), 1, {}, {}, [this] {
         canvas_->resize(500, 333);
         QApplication::processEvents();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Applied once, before both frames, so they differ only in the switch.
    if (c.change) c.change();
    set_solid_fill_enabled(false);
    const QImage want = frame(c.size, c.dpr, c.at, c.region);
    set_solid_fill_enabled(true);
    EXPECT_TRUE(same_bytes(frame(c.size, c.dpr, c.at, c.region), want));
  }
}

}  // namespace
}  // namespace orvanta::canvas
