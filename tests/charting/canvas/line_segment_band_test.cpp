/*
 * Changes a segment whose bounding rectangle and shape were already asked for, then compares both
 * with those of a new segment built from the resulting ends, position and parent. A change that
 * fails to drop the kept band leaves the old answer and shows as a difference.
 */
#include <functional>

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsRectItem>
#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "charting/canvas/line_segment_roi.h"

namespace orvanta::canvas {
namespace {

// Exposes the handle move that a drag performs.
class DragSegment : public LineSegmentRoi {
 public:
  using LineSegmentRoi::LineSegmentRoi;
  using LineSegmentRoi::movePoint;
};

// The segment's pick band is kept between the scene's queries; after each
// change it must be the band a segment built afresh in the new place has.
TEST(LineSegmentBand, FollowsEveryChangeOfItsEndsAndTransform) {
  using Change = std::function<void(DragSegment&, QGraphicsRectItem&)>;
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {
      {"an end moved along x only", [](DragSegment& s, QGraphicsRectItem&) { s.handles()[1]->setX(8.0); }},
      {"an end moved along y only", [](DragSegment& s, QGraphicsRectItem&) { s.handles()[0]->setY(-4.0); }},
      {"moved, looked at, moved again",
       [](DragSegment& s, QGraphicsRectItem&) {
         s.handles()[1]->setPos(6.0, 1.0);
         (void)s.boundingRect();
         // The query just before has kept a band for (6, 1), so this second move has to drop it
         // again.
         s.handles()[1]->setY(9.0);
       }},
      {"moved away and back, then along x",
       [](DragSegment& s, QGraphicsRectItem&) {
         const QPointF was = s.handles()[0]->pos();
         s.handles()[0]->setPos(20.0, 20.0);
         // The end is back where it began, so the shape asked for next equals the first one; the
         // half step after it must still be noticed.
         s.handles()[0]->setPos(was);
         (void)s.shape();
         s.handles()[0]->setX(was.x() + 0.5);
       }},
      {"state set", [](DragSegment& s,
                       QGraphicsRectItem&) { s.setState({{"points", QVariantList{QVariantList{0.0, 0.0}, QVariantList{2.0, 7.0}}}}); }},
      {"an end replaced, then the new one moved",
       [](DragSegment& s, QGraphicsRectItem&) {
         s.removeHandle(s.handles()[1]);
         RoiHandle* fresh = s.addFreeHandle(QPointF(7.0, 1.0));
         (void)s.boundingRect();
         fresh->setPos(9.0, -3.0);
       }},
      {"ends swapped in the list",
       [](DragSegment& s, QGraphicsRectItem&) {
         RoiHandle* first = s.handles()[0];
         s.removeHandle(first);
         s.addFreeHandle(QPointF(-2.0, 5.0));
       }},
      {"an end dragged", [](DragSegment& s, QGraphicsRectItem&) { s.movePoint(s.handles()[0], QPointF(-2.0, 9.0)); }},
      {"an end put in front", [](DragSegment& s, QGraphicsRectItem&) { s.addFreeHandle(QPointF(6.0, 6.0), 0); }},
      {"parent zoomed", [](DragSegment&, QGraphicsRectItem& p) { p.setTransform(QTransform::fromScale(3.0, 0.25)); }},
      {"region moved", [](DragSegment& s, QGraphicsRectItem&) { s.setPos(40.0, -7.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QGraphicsRectItem parent;
    parent.setTransform(QTransform::fromScale(10.0, 2.0));
    // The parent owns the segment and deletes it. Both queries that follow fill the kept band
    // before the change; without them there would be nothing stale to find.
    auto* seg = new DragSegment(QPointF(1, 2), QPointF(3, 4), QPointF(10, 0), &parent);
    (void)seg->boundingRect();
    (void)seg->shape();
    c.change(*seg, parent);
    // Removed handles go now, as a running loop would take them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_GE(seg->handles().size(), 2);
    // Shares the parent, so it sees the same zoom, and is destroyed before it, being declared
    // later.
    const LineSegmentRoi fresh(seg->handles()[0]->pos(), seg->handles()[1]->pos(), seg->pos(), &parent);
    EXPECT_EQ(seg->boundingRect(), fresh.boundingRect());
    EXPECT_EQ(seg->shape(), fresh.shape());
    // Two empty rectangles would compare equal too, so the band must also have some area.
    EXPECT_FALSE(seg->boundingRect().isEmpty());
  }
}

}  // namespace
}  // namespace orvanta::canvas
