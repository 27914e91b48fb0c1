/*
 * Checks an editable path item, first in bare graphics scenes and then on a real chart. The scene
 * tests insert, remove, save and restore vertices and read the results back through the handles
 * and the region signals. The hit-area test compares a path that has been changed with one newly
 * built from the same vertices. The chart tests put the path in plot coordinates, where its hit
 * width must stay constant in pixels, and send real clicks to the viewport.
 */
#include <functional>

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/editable_path_roi.h"

namespace orvanta::test {
namespace {

using Points = QList<QPointF>;

// In a bare scene item and scene coordinates are the same pixels.
TEST(EditablePathTest, InsertionTable) {
  // Each row gives a path, a scene position and the vertices expected afterwards. The inserted
  // flag also says whether a finished signal is expected.
  struct Case {
    const char* name;
    Points vertices;
    bool closed;
    QPointF at;
    bool inserted;
    Points want;
  };
  // The rows bracket the default reach: 10 px is accepted, 12.7 px is not. In the tie, (105, -5)
  // is about 7.1 px from the shared corner (100, 0), the nearest point of both segments, so the
  // new vertex goes into the first. For the triangle, (20, 45) is about 2.2 px from the closing
  // edge but 45 px from the base, so only the closed path takes it, at the end of the list.
  const Case cases[] = {
      {"10 px from the middle of a segment", {{0, 0}, {100, 0}}, false, {50, 10}, true, {{0, 0}, {50, 10}, {100, 0}}},
      {"13 px is too far", {{0, 0}, {100, 0}}, false, {50, 13}, false, {{0, 0}, {100, 0}}},
      {"a tie goes to the earlier segment",
       {{0, 0}, {100, 0}, {100, 100}},
       false,
       {105, -5},
       true,
       {{0, 0}, {105, -5}, {100, 0}, {100, 100}}},
      {"beyond an end counts to the endpoint (12.7 px)",
       {{0, 0}, {100, 0}},
       false,
       {109, 9},
       false,
       {{0, 0}, {100, 0}}},
      {"beyond an end within reach (9.9 px)", {{0, 0}, {100, 0}}, false, {107, 7}, true, {{0, 0}, {107, 7}, {100, 0}}},
      {"a closed triangle takes the closing segment",
       {{0, 0}, {100, 0}, {50, 100}},
       true,
       {20, 45},
       true,
       {{0, 0}, {100, 0}, {50, 100}, {20, 45}}},
      {"an open triangle has no closing segment",
       {{0, 0}, {100, 0}, {50, 100}},
       false,
       {20, 45},
       false,
       {{0, 0}, {100, 0}, {50, 100}}},
      {"one vertex takes nothing", {{0, 0}}, false, {0, 1}, false, {{0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QGraphicsScene scene;
    auto* path = new EditablePathROI(c.vertices, c.closed);
    // The scene takes ownership of the item and deletes it at the end of each case.
    scene.addItem(path);
    QSignalSpy finished(path, &canvas::RoiItem::sigRegionChangeFinished);
    EXPECT_EQ(path->_insert_point_from_scene_pos(c.at), c.inserted);
    EXPECT_EQ(path->handlePositions(), c.want);
    EXPECT_EQ(finished.count() > 0, c.inserted);
  }
  QGraphicsScene scene;
  auto* path = new EditablePathROI({{0, 0}, {100, 0}});
  scene.addItem(path);
  // Without a position there is nothing to insert, and the call reports false.
  EXPECT_FALSE(path->_insert_point_from_scene_pos(std::nullopt));
}

TEST(EditablePathTest, StateSavedStateAndRemovalRule) {
  QGraphicsScene scene;
  auto* path = new EditablePathROI({{0, 0}, {10, 5}, {20, 0}}, false, Qt::ControlModifier, 2.0, QPointF(3, 4));
  scene.addItem(path);
  // The constructor was given 2.0, but the path reports 4.0: small tolerances are raised.
  EXPECT_EQ(path->insert_tolerance(), 4.0);
  const QVariantMap saved = path->saveState();
  EXPECT_EQ(saved.value("closed").toBool(), false);
  EXPECT_EQ(saved.value("points").toList().size(), 3);
  // Vertices are saved as plain number pairs in the item's own coordinates. The item position (3,
  // 4) is stored separately and is not added to them.
  EXPECT_EQ(saved.value("points").toList().at(1).toList(), (QVariantList{10.0, 5.0}));
  EXPECT_EQ(saved.value("pos").toList(), (QVariantList{3.0, 4.0}));

  // More than two vertices: a request removes one; at two the path refuses.
  EXPECT_TRUE(path->checkRemoveHandle(path->handles().at(1)));
  // The signal is emitted by hand, so removal runs through the path's own connection to the
  // handle. That leaves two vertices, the number at which the next check refuses.
  emit path->handles().at(1)->sigRemoveRequested(path->handles().at(1));
  EXPECT_EQ(path->handlePositions(), (Points{{0, 0}, {20, 0}}));
  EXPECT_FALSE(path->checkRemoveHandle(path->handles().at(0)));
  // clearPoints has no minimum.
  path->clearPoints();
  EXPECT_TRUE(path->handles().isEmpty());
  EXPECT_TRUE(path->shape().isEmpty());

  path->setState(saved);
  EXPECT_EQ(path->handlePositions(), (Points{{0, 0}, {10, 5}, {20, 0}}));
  EXPECT_EQ(path->pos(), QPointF(3, 4));
  // A state without points is accepted and gives an empty path; the old vertices are not kept.
  QVariantMap no_points = saved;
  no_points.remove("points");
  path->setState(no_points);
  EXPECT_TRUE(path->handles().isEmpty());

  // A vertex move is a change of the region.
  path->setPoints({{0, 0}, {10, 0}}, true);
  EXPECT_TRUE(path->closed());
  // The spy is created after setPoints(), so only the signals of the move below are counted. The
  // move and stateChanged() together must give exactly one.
  QSignalSpy changed(path, &canvas::RoiItem::sigRegionChanged);
  path->handles().at(1)->setPos(12, 0);
  path->stateChanged(true);
  EXPECT_EQ(changed.count(), 1);
}

// The hit area is kept between the scene's queries; after each change it
// must be the area a path built afresh in the new place has.
TEST(EditablePathTest, HitAreaFollowsEveryChangeOfItsVertices) {
  using Change = std::function<void(EditablePathROI&, QGraphicsRectItem&)>;
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {
      {"a vertex moved along x only", [](EditablePathROI& p, QGraphicsRectItem&) { p.handles()[2]->setX(26.0); }},
      {"a vertex moved along y only", [](EditablePathROI& p, QGraphicsRectItem&) { p.handles()[0]->setY(-6.0); }},
      {"moved, looked at, moved again",
       [](EditablePathROI& p, QGraphicsRectItem&) {
         // The query between the two moves makes the path work out its area for the first one. The
         // second move must make that result stale again.
         p.handles()[1]->setPos(11.0, 9.0);
         (void)p.boundingRect();
         p.handles()[1]->setY(-2.0);
       }},
      {"a vertex inserted, then moved",
       [](EditablePathROI& p, QGraphicsRectItem&) {
         // A vertex added later must be followed like the first three, so the area is queried once
         // before the new vertex moves.
         canvas::RoiHandle* added = p.addFreeHandle(QPointF(15.0, 8.0), 2);
         (void)p.shape();
         added->setPos(16.0, 12.0);
       }},
      {"a vertex removed", [](EditablePathROI& p, QGraphicsRectItem&) { p.removeHandle(p.handles()[1]); }},
      {"points set and closed",
       [](EditablePathROI& p, QGraphicsRectItem&) { p.setPoints({{0, 0}, {8, 8}, {16, 0}}, true); }},
      {"parent zoomed", [](EditablePathROI&, QGraphicsRectItem& r) { r.setTransform(QTransform::fromScale(0.5, 4.0)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QGraphicsRectItem parent;
    // Unequal scales make the item's pixel width differ by direction. The last case changes only
    // this transform and no vertex, so the area must follow the parent too.
    parent.setTransform(QTransform::fromScale(3.0, 2.0));
    auto* path = new EditablePathROI({{0, 0}, {10, 5}, {20, 0}}, false, Qt::ControlModifier, 12.0, QPointF(3, 4), {},
                                     &parent);
    (void)path->boundingRect();
    (void)path->shape();
    c.change(*path, parent);
    // Removed vertices go now, as a running loop would take them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The comparison path shares the parent, position, tolerance and closed state, so a difference
    // can only come from an area the changed path failed to renew.
    const EditablePathROI fresh(path->handlePositions(), path->closed(), Qt::ControlModifier, 12.0, path->pos(), {},
                                &parent);
    EXPECT_EQ(path->boundingRect(), fresh.boundingRect());
    EXPECT_EQ(path->shape(), fresh.shape());
    // Two empty areas would also compare equal, so emptiness is ruled out separately.
    EXPECT_FALSE(path->boundingRect().isEmpty());
  }
}

class EditablePathChartTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
  }
  QPointF scene_point(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  // The vertices are a bar and a price: a level line at 10.0 from bar 120 to bar 180. Tests
  // measure at points along it, such as bar 150.
  EditablePathROI* add_path(double tolerance = 12.0) {
    auto* path = new EditablePathROI({{120, 10.0}, {180, 10.0}}, false, Qt::ControlModifier, tolerance);
    path->setZValue(90);
    view_->plot_widget()->addItem(path);
    return path;
  }
};

TEST_F(EditablePathChartTest, HitAreaKeepsItsPixelWidthAtTwoZooms) {
  struct Case {
    double tolerance;
    double inside, outside;  // px from the centre line
  };
  // Half of the width lies on each side of the line. A tolerance of 12 reaches 6 px, between 5.5
  // and 6.5; a tolerance of 2 gets the minimum width of 6 and reaches 3 px, between 2.5 and 3.5.
  const Case cases[] = {{12.0, 5.5, 6.5}, {2.0, 2.5, 3.5}};  // width max(tolerance, 6)
  for (const auto& c : cases) {
    EditablePathROI* path = add_path(c.tolerance);
    // Going from 100 bars to 20 stretches time five times while the price range stays the same. At
    // the narrow span both ends of the line are outside the view.
    for (double span : {100.0, 20.0}) {
      SCOPED_TRACE(testing::Message() << "tolerance " << c.tolerance << " span " << span);
      set_view(150 - span / 2, 150 + span / 2, 9.0, 11.0);
      settle();
      const QPointF mid = scene_point(150, 10.0);
      EXPECT_TRUE(path->shape().contains(path->mapFromScene(mid + QPointF(0, c.inside))));
      EXPECT_FALSE(path->shape().contains(path->mapFromScene(mid + QPointF(0, c.outside))));
    }
    // Deleting the item also takes it out of its scene, so the next tolerance is tested with no
    // other path on the chart.
    delete path;
  }
}

TEST_F(EditablePathChartTest, ControlClickInsertsOnlyWhileInsertionIsEnabled) {
  EditablePathROI* path = add_path();
  QSignalSpy clicked(path, &canvas::RoiItem::sigClicked);
  QWidget* vp = view_->plot_widget()->viewport();
  // The click is 3 px off the line, within reach of insertion, and rounded to a whole pixel. The
  // scene point is used as a viewport point, so the two must coincide here.
  const QPoint near_line = (scene_point(150, 10.0) + QPointF(0, 3)).toPoint();

  // Turning insertion off does not swallow the click: the path still reports it, but the vertex
  // count stays at two.
  path->setInsertEnabled(false);
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, near_line);
  EXPECT_EQ(path->handles().size(), 2);
  EXPECT_EQ(clicked.count(), 1);

  path->setInsertEnabled(true);
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, near_line);
  ASSERT_EQ(path->handles().size(), 3);
  EXPECT_EQ(clicked.count(), 2);
  EXPECT_TRUE(path->isSelected());
  // The vertex lands at the clicked pixel's x, which is why the rounded point is compared and not
  // bar 150 itself.
  EXPECT_NEAR(path->mapToScene(path->handles().at(1)->pos()).x(), near_line.x(), 1e-6);

  // Insertion is still enabled, so the missing modifier alone keeps the count at three.
  QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, (scene_point(130, 10.0) + QPointF(0, 2)).toPoint());
  EXPECT_EQ(path->handles().size(), 3);
  EXPECT_EQ(clicked.count(), 3);

  // Hiding applies to the vertex inserted by the click as well as to the original two.
  path->setHandlesVisible(false);
  for (auto* h : path->handles()) EXPECT_FALSE(h->isVisible());
}

}  // namespace
}  // namespace orvanta::test
