// The plot's data items repaint from one kept picture while neither they nor
// what lies under them changes: every change must show at once, and a kept
// frame must be the very bytes of a direct paint.

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPen>
#include <gtest/gtest.h>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/plot_layer_effect.h"
#include "charting/canvas/view_box.h"
#include "support/image_diff.h"

namespace orvanta::canvas {
namespace {

using test::max_channel_diff;

class PlotLayerEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlotLayerEffect::setKeepingEnabled(true);
    box_ = new ViewBox();
    canvas_ = std::make_unique<PlotCanvas>(box_, QList<AxisItem*>{});
    canvas_->resize(420, 300);
    canvas_->show();
    box_->setRange(Range{0, 100}, Range{0, 100}, 0.0);
    // Overlapping, translucent, outlined, with a child, text and a glow.
    a_ = rect(10, 10, 40, 40, QColor(200, 40, 40, 150), 90);
    b_ = rect(30, 30, 40, 40, QColor(40, 200, 40, 200), 90);
    c_ = rect(55, 20, 30, 50, QColor(40, 40, 220, 90), 91);
    c_->setPen(QPen(QColor(250, 250, 250, 180), 3));
    child_ = new QGraphicsRectItem(20, 20, 10, 10, a_);
    child_->setBrush(QColor(250, 200, 0, 170));
    text_ = new QGraphicsSimpleTextItem(QStringLiteral("level 1.2345"));
    text_->setBrush(QColor(230, 230, 230));
    text_->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    text_->setPos(20, 80);
    text_->setZValue(90);
    canvas_->addItem(text_, true);
    auto* glow = new QGraphicsDropShadowEffect;
    glow->setBlurRadius(8);
    glow->setOffset(0, 0);
    glow->setColor(QColor(90, 160, 255, 200));
    b_->setGraphicsEffect(glow);
    QApplication::processEvents();
  }
  void TearDown() override {
    canvas_.reset();
    PlotLayerEffect::setKeepingEnabled(true);
  }

  QGraphicsRectItem* rect(double x, double y, double w, double h, const QColor& fill, double z) {
    auto* item = new QGraphicsRectItem(x, y, w, h);
    item->setBrush(fill);
    item->setPen(QPen(QColor(20, 20, 20), 0));
    item->setZValue(z);
    canvas_->addItem(item, true);
    return item;
  }
  PlotLayerEffect& layer() const { return *box_->layerEffect(); }
  QImage frame(const QRegion& region = QRegion()) {
    QApplication::processEvents();
    // At the screen's ratio, as the window's backing store is.
    const qreal dpr = canvas_->viewport()->devicePixelRatio();
    QImage image(canvas_->viewport()->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    canvas_->viewport()->render(&image, QPoint(), region);
    return image;
  }
  QImage direct() {
    PlotLayerEffect::setKeepingEnabled(false);
    QImage image = frame();
    PlotLayerEffect::setKeepingEnabled(true);
    return image;
  }
  // Paints until a kept picture is blitted, each frame like a direct paint.
  // `keeps`: the change leaves the data items and what lies under them as
  // they were, so the kept picture is put back at once; any other change
  // makes the first paint after it direct.
  void expect_kept_frames(const char* when, bool keeps = false) {
    SCOPED_TRACE(when);
    const QImage reference = direct();
    const QImage first = frame();
    EXPECT_EQ(max_channel_diff(first, reference), 0) << "first paint after the change";
    EXPECT_EQ(layer().lastPaintReused(), keeps) << "first paint after the change";
    // The picture is made once a paint finds nothing changed since the one
    // before, and blitted from then on.
    for (int i = 0; i < 3 && !layer().lastPaintReused(); ++i) {
      EXPECT_EQ(max_channel_diff(frame(), reference), 0) << "frame " << i + 2;
    }
    EXPECT_TRUE(layer().lastPaintReused());
  }

  std::unique_ptr<PlotCanvas> canvas_;
  ViewBox* box_ = nullptr;
  QGraphicsRectItem* a_ = nullptr;
  QGraphicsRectItem* b_ = nullptr;
  QGraphicsRectItem* c_ = nullptr;
  QGraphicsRectItem* child_ = nullptr;
  QGraphicsSimpleTextItem* text_ = nullptr;
};

TEST_F(PlotLayerEffectTest, EveryChangeShowsAtOnceAndIsKeptAgain) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool keeps = false;
  };
  QGraphicsRectItem* added = nullptr;
  std::unique_ptr<QGraphicsRectItem> removed;
  const Case cases[] = {
      {"add", [&] { added = rect(60, 60, 20, 20, QColor(255, 0, 255, 160), 90); }},
      {"add another", [&] { removed.reset(rect(70, 10, 20, 20, QColor(0, 255, 255), 90)); }},
      {"remove", [&] { canvas_->removeItem(removed.get()); }},
      {"delete", [&] {
         delete added;
         added = nullptr;
       }},
      {"move", [&] { a_->setPos(5, -3); }},
      {"resize", [&] { c_->setRect(50, 15, 35, 60); }},
      {"hide", [&] { b_->hide(); }},
      {"show", [&] { b_->show(); }},
      {"raise above", [&] { a_->setZValue(95); }},
      {"lower below", [&] { a_->setZValue(80); }},
      {"restack at equal z", [&] {
         a_->setZValue(90);
         QApplication::processEvents();
         b_->stackBefore(a_);
       }},
      {"pen", [&] { a_->setPen(QPen(QColor(255, 255, 0), 0)); }},
      {"brush", [&] { b_->setBrush(QColor(0, 90, 255, 220)); }},
      {"opacity", [&] { c_->setOpacity(0.4); }},
      {"text", [&] { text_->setText(QStringLiteral("level 9.8765")); }},
      {"glow off", [&] { b_->setGraphicsEffect(nullptr); }},
      {"glow on", [&] { a_->setGraphicsEffect(new QGraphicsDropShadowEffect); }},
      {"selection", [&] {
         c_->setFlag(QGraphicsItem::ItemIsSelectable);
         c_->setSelected(true);
       }},
      {"child", [&] { child_->setBrush(QColor(0, 0, 0, 200)); }},
      {"child stacks behind its parent", [&] { child_->setFlag(QGraphicsItem::ItemStacksBehindParent); }},
      {"child moved", [&] { child_->setPos(-15, 8); }},
      {"view range", [&] { box_->setRange(Range{5, 105}, Range{-3, 97}, 0.0); }},
      {"view zoom", [&] { box_->setRange(Range{10, 60}, Range{10, 60}, 0.0); }},
      {"canvas resize", [&] { canvas_->resize(380, 320); }},
      {"background", [&] { canvas_->setBackground(QColor(40, 10, 10)); }},
      {"an item under the data items", [&] {
         // A grid-like band in the scene itself, below the plot.
         auto* band = new QGraphicsRectItem(0, 120, 420, 30);
         band->setBrush(QColor(60, 60, 90));
         band->setZValue(-20);
         canvas_->canvasScene()->addItem(band);
       }},
      {"an item over the data items", [&] {
         // A crosshair-like line in the scene itself, over the plot.
         auto* line = new QGraphicsRectItem(0, 150, 420, 1);
         line->setBrush(QColor(200, 200, 200));
         line->setZValue(205);
         canvas_->canvasScene()->addItem(line);
       },
       true},
  };
  expect_kept_frames("start");
  for (const Case& c : cases) {
    c.change();
    expect_kept_frames(c.name, c.keeps);
  }
}

TEST_F(PlotLayerEffectTest, APartialRepaintPutsBackItsPartAndNeverKeepsAPicture) {
  const QRegion corner(QRect(0, 0, 60, 60));
  expect_kept_frames("start");
  const QImage whole = frame();
  const QImage part = frame(corner);
  // Nothing under the part changed: it comes from the kept picture.
  EXPECT_TRUE(layer().lastPaintReused());
  EXPECT_EQ(max_channel_diff(part.copy(corner.boundingRect()), whole.copy(corner.boundingRect())), 0);
  EXPECT_TRUE(layer().hasKeptPicture()) << "a partial repaint leaves the kept picture alone";
  EXPECT_EQ(max_channel_diff(frame(), whole), 0);
  EXPECT_TRUE(layer().lastPaintReused());

  // After a change, partial repaints paint directly: a picture made from
  // them would lack every item outside the region.
  c_->setBrush(QColor(255, 128, 0, 200));
  frame(corner);
  frame(corner);
  frame(corner);
  EXPECT_FALSE(layer().hasKeptPicture());
  expect_kept_frames("whole again");
}

TEST_F(PlotLayerEffectTest, APixelChangedUnderTheItemsAnywhereGivesTheDirectFrame) {
  // Whatever the check walks first, a change on any row of the footprint or
  // of a part, first or last, must show, and nothing put back may remain.
  const QRect box = box_->sceneBoundingRect().toAlignedRect() & canvas_->viewport()->rect();
  auto* pixel = new QGraphicsRectItem(0, 0, 1, 1);
  pixel->setPen(Qt::NoPen);
  pixel->setZValue(-20);
  canvas_->canvasScene()->addItem(pixel);
  const QRect lower(box.left(), box.bottom() - box.height() / 3, box.width(), box.height() / 3);
  const QRegion bands = QRegion(QRect(box.left(), box.top(), box.width(), box.height() / 3)) + QRegion(lower);
  struct Case {
    const char* name;
    QPoint at;
    QRegion region;  // empty: the whole viewport
  };
  const Case cases[] = {
      {"first row", box.topLeft(), {}},
      {"first row, last column", box.topRight(), {}},
      {"middle", box.center(), {}},
      {"last row, first column", box.bottomLeft(), {}},
      {"last row", box.bottomRight(), {}},
      {"the upper part's first row", box.topLeft(), bands},
      {"the lower part's last row", lower.bottomRight(), bands},
      {"the lower part's first row", lower.topLeft(), bands},
  };
  bool dark = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pixel->setPos(c.at);
    pixel->setBrush(dark ? QColor(4, 5, 6) : QColor(200, 120, 40));
    expect_kept_frames("kept over the pixel");
    dark = !dark;
    pixel->setBrush(dark ? QColor(4, 5, 6) : QColor(200, 120, 40));
    PlotLayerEffect::setKeepingEnabled(false);
    const QImage reference = frame(c.region);
    PlotLayerEffect::setKeepingEnabled(true);
    EXPECT_EQ(max_channel_diff(frame(c.region), reference), 0);
    EXPECT_FALSE(layer().lastPaintReused());
  }
}

TEST_F(PlotLayerEffectTest, BesideAClipThroughPixelsThePixelsUnderTheItemsStay) {
  // The picture is put back row by row over the clip's aligned rectangle:
  // where the clip cuts through a pixel, what lies under the items must
  // come back as it is, in whole frames and in parts across the edge.
  box_->setGeometry(QRectF(12.5, 9.25, 300.4, 200.6));
  // Stripes across every edge of the clip (solid fills: a gradient's
  // pixels depend on where a part's spans begin).
  std::vector<QGraphicsRectItem*> stripes;
  for (const QRect& r : {QRect(0, 0, 420, 300), QRect(0, 0, 15, 300), QRect(0, 0, 420, 11), QRect(305, 0, 16, 300),
                         QRect(0, 204, 420, 12)}) {
    auto* stripe = new QGraphicsRectItem(r);
    stripe->setBrush(QColor(40 + 40 * int(stripes.size()), 170 - 30 * int(stripes.size()), 90, 160));
    stripe->setPen(Qt::NoPen);
    stripe->setZValue(-20);
    canvas_->canvasScene()->addItem(stripe);
    stripes.push_back(stripe);
  }
  a_->setRect(-10, -10, 130, 130);  // past every edge of the clip
  expect_kept_frames("a clip through pixels");
  const QRegion edges = QRegion(QRect(5, 3, 40, 30)) + QRegion(QRect(290, 190, 40, 30)) +
                        QRegion(QRect(100, 205, 60, 10));
  // Where the parts lie in the viewport, as the window's backing store gets them.
  const QImage whole = frame();
  auto parts = [&] {
    QImage image = whole.copy();
    image.fill(Qt::black);
    canvas_->viewport()->render(&image, edges.boundingRect().topLeft(), edges);
    return image;
  };
  PlotLayerEffect::setKeepingEnabled(false);
  const QImage want = parts();
  PlotLayerEffect::setKeepingEnabled(true);
  EXPECT_EQ(max_channel_diff(parts(), want), 0);
  EXPECT_TRUE(layer().lastPaintReused());
  stripes[4]->setBrush(QColor(250, 250, 250));
  expect_kept_frames("under the items changed");
}

TEST_F(PlotLayerEffectTest, KeepsNothingWhileTheItemsChangeEveryFrame) {
  // A pan or a drag: each frame sees another picture, so each is painted
  // directly and no picture is made for nothing.
  std::vector<QImage> references;
  for (int i = 0; i < 4; ++i) {
    a_->setPos(i, i);
    references.push_back(direct());
  }
  for (int i = 0; i < 4; ++i) {
    a_->setPos(i, i);
    EXPECT_EQ(max_channel_diff(frame(), references[i]), 0) << i;
    EXPECT_FALSE(layer().hasKeptPicture()) << i;
  }
}

}  // namespace
}  // namespace orvanta::canvas
