/*
 * Drives region items, their handles and a polygon item directly, mostly without a scene, and
 * checks the geometry, pens, signals and saved state that result. Drags are simulated by passing a
 * handle and a pointer position to movePoint, which DragRect makes public. Only the hover test
 * builds a scene, because its enter and leave events are delivered through one.
 */
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "charting/canvas/ellipse_roi.h"
#include "charting/canvas/line_segment_roi.h"
#include "charting/canvas/polygon_item.h"
#include "charting/canvas/rect_roi.h"

namespace orvanta::canvas {
namespace {

// Exposes the handle move that a drag performs.
class DragRect : public RectRoi {
 public:
  using RectRoi::RectRoi;
  using RectRoi::movePoint;
};

TEST(RoiRegions, ScaleHandlesScaleAboutTheirFixedCentre) {
  struct Case {
    const char* name;
    // handle and centre are fractions of the region's size, with y = 1 on the edge the case names
    // call top.
    QPointF handle, centre, to;  // to: region coordinates of the pointer
    QPointF pos;
    QSizeF size;
  };
  // Region at (10, 20), 4 wide and 2 high.
  const Case cases[] = {
      {"corner about the opposite corner", {1, 1}, {0, 0}, {6, 3}, {10, 20}, {6, 3}},
      {"lower left corner keeps the upper right", {0, 0}, {1, 1}, {-1, -1}, {9, 19}, {5, 3}},
      {"top edge moves only the top", {0.5, 1}, {0.5, 0}, {123, 5}, {10, 20}, {4, 5}},
      {"right edge moves only the right", {1, 0.5}, {0, 0.5}, {7, -40}, {10, 20}, {7, 2}},
      {"left edge keeps the right", {0, 0.5}, {1, 0.5}, {1, 9}, {11, 20}, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh region, so no resize carries over into the next one.
    DragRect roi(QPointF(10, 20), QSizeF(4, 2));
    RoiHandle* h = roi.addScaleHandle(c.handle, c.centre);
    // For the lower left corner, the pointer at (-1, -1) lies at (9, 19) outside the region. The
    // opposite corner stays at (14, 22), so the size becomes 5 by 3. An edge handle shares one
    // fraction with its centre, and the pointer is ignored on that axis: the top edge discards x =
    // 123.
    roi.movePoint(h, c.to);
    EXPECT_NEAR(roi.pos().x(), c.pos.x(), 1e-9);
    EXPECT_NEAR(roi.pos().y(), c.pos.y(), 1e-9);
    EXPECT_NEAR(roi.regionSize().width(), c.size.width(), 1e-9);
    EXPECT_NEAR(roi.regionSize().height(), c.size.height(), 1e-9);
    // The handle stays on its relative place of the new rectangle.
    EXPECT_NEAR(h->pos().x(), c.handle.x() * c.size.width(), 1e-9);
    EXPECT_NEAR(h->pos().y(), c.handle.y() * c.size.height(), 1e-9);
  }
}

TEST(RoiRegions, MaxBoundsHoldAScaleButDoNotMoveTheRegion) {
  DragRect roi(QPointF(10, 20), QSizeF(4, 2));
  RoiHandle* corner = roi.addScaleHandle({1, 1}, {0, 0});
  // The bounds span x 8 to 15 and y 19 to 21.5. The region already reaches y = 22, yet setting
  // them leaves its position alone.
  roi.setMaxBounds(QRectF(8, 19, 7, 2.5));
  EXPECT_EQ(roi.pos(), QPointF(10, 20));
  // The dragged corner stops at (15, 21.5), which leaves 15 - 10 = 5 wide and 21.5 - 20 = 1.5
  // high.
  roi.movePoint(corner, QPointF(50, 50));
  EXPECT_NEAR(roi.regionSize().width(), 5.0, 1e-9);
  EXPECT_NEAR(roi.regionSize().height(), 1.5, 1e-9);
  RoiHandle* low = roi.addScaleHandle({0, 0}, {1, 1});
  roi.movePoint(low, QPointF(-50, -50));
  EXPECT_NEAR(roi.pos().x(), 8.0, 1e-9);
  EXPECT_NEAR(roi.pos().y(), 19.0, 1e-9);
}

TEST(RoiRegions, NewHandlesTakeTheRegionsSizeAndPens) {
  RectRoi roi(QPointF(0, 0), QSizeF(1, 1));
  EXPECT_TRUE(roi.handles().isEmpty());
  QPen pen(QColor("#38bdf8"), 1);
  // Size and pens are set before the handle is added, so the handle has to pick them up on
  // creation. The size is a diameter: 20 gives a radius of 10.
  roi.setHandleSize(20);
  roi.setHandlePen(pen);
  roi.setHandleHoverPen(pen);
  RoiHandle* h = roi.addScaleHandle({1, 1}, {0, 0});
  EXPECT_DOUBLE_EQ(h->radius(), 10.0);
  EXPECT_EQ(h->pen().color(), QColor("#38bdf8"));
  EXPECT_EQ(h->hoverPen().color(), QColor("#38bdf8"));

  RectRoi sides(QPointF(0, 0), QSizeF(1, 1), true);
  EXPECT_EQ(sides.handles().size(), 2);
  EllipseRoi ellipse(QPointF(0, 0), QSizeF(2, 2));
  ASSERT_EQ(ellipse.handles().size(), 1);
  EXPECT_EQ(ellipse.handles()[0]->handleType(), RoiHandle::Type::Scale);
}

TEST(RoiRegions, HandleSwitchesPenAndBrushOnHoverAndPaintsFilled) {
  QGraphicsScene scene;
  auto* roi = new RectRoi(QPointF(0, 0), QSizeF(1, 1));
  // The scene takes ownership of the region here and deletes it when it goes out of scope.
  scene.addItem(roi);
  RoiHandle* h = roi->addScaleHandle({0, 0}, {1, 1});
  h->setPen(QPen(Qt::red));
  h->setHoverPen(QPen(Qt::green));
  h->setBrush(QBrush(Qt::blue));
  h->setHoverBrush(QBrush(Qt::yellow));
  EXPECT_EQ(h->currentPen().color(), QColor(Qt::red));
  QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
  scene.sendEvent(h, &enter);
  EXPECT_EQ(h->currentPen().color(), QColor(Qt::green));
  EXPECT_EQ(h->currentBrush().color(), QColor(Qt::yellow));
  QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
  scene.sendEvent(h, &leave);
  EXPECT_EQ(h->currentPen().color(), QColor(Qt::red));
  EXPECT_EQ(h->currentBrush().color(), QColor(Qt::blue));

  // The ring paint fills with a faint pen colour; the filled paint with the brush.
  h->setRadius(8);
  // Paints the handle alone on black, with its origin moved to pixel (20, 20), and returns that
  // pixel. Paint receives a null option and widget, so it must work without them.
  auto centre_colour = [&] {
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.translate(20, 20);
    h->paint(&p, nullptr, nullptr);
    p.end();
    return img.pixelColor(20, 20);
  };
  EXPECT_NE(centre_colour(), QColor(Qt::blue));
  h->setPaintMode(RoiHandle::PaintMode::Filled);
  EXPECT_EQ(centre_colour(), QColor(Qt::blue));
  EXPECT_EQ(h->paintModeChanges(), 1);
}

TEST(RoiRegions, SegmentReportsHandleMovesAndSavesItsPoints) {
  LineSegmentRoi seg(QPointF(1, 2), QPointF(3, 4), QPointF(10, 0));
  QSignalSpy changed(&seg, &RoiItem::sigRegionChanged);
  seg.stateChanged(false);
  EXPECT_EQ(changed.count(), 0);  // nothing moved since it was built
  seg.handles()[1]->setPos(5, 6);
  seg.stateChanged(false);
  EXPECT_EQ(changed.count(), 1);
  const QVariantMap saved = seg.saveState();
  const QVariantList pts = saved.value("points").toList();
  ASSERT_EQ(pts.size(), 2);
  EXPECT_EQ(pts[1].toList(), (QVariantList{5.0, 6.0}));
  EXPECT_EQ(saved.value("pos").toList(), (QVariantList{10.0, 0.0}));
}

TEST(RoiRegions, PolygonTakesNoMouseAndPairsItsPoints) {
  PolygonItem poly;
  EXPECT_EQ(poly.acceptedMouseButtons(), Qt::NoButton);
  EXPECT_FALSE(poly.acceptHoverEvents());
  // Four x values meet three y values: the unpaired x = 3 is dropped and the last point is (2, 7).
  poly.setPoints({0, 1, 2, 3}, {5, 6, 7});
  EXPECT_EQ(poly.polygon().size(), 3);
  EXPECT_EQ(poly.polygon().last(), QPointF(2, 7));
}

}  // namespace
}  // namespace orvanta::canvas
