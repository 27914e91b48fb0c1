/*
 * Checks a path whose vertices can be added, moved and removed by hand. The first tests put it in
 * a bare graphics scene and cover insertion by distance, saved state, the removal rule and the
 * kept hit band. The later ones place it in a real chart window, where plot units and pixels
 * differ, and check the hit width across zooms and insertion by Control-click. Vertices are held
 * by handles, so most tests change the path through them and read the positions back.
 */
#include <functional>

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/native/editable_path_roi.h"

namespace orvanta::test {
namespace {

using Points = QList<QPointF>;

// In a bare scene item and scene coordinates are the same pixels.
TEST(EditablePathTest, InsertionTable) {
  struct Case {
    const char* name;
    Points vertices;
    bool closed;
    // The position tried as a new vertex. It is inserted exactly there and not projected onto the
    // segment.
    QPointF at;
    bool inserted;
    Points want;
  };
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
    // The scene owns the path once it is added and deletes it at the end of each pass, so the test
    // must not.
    auto* path = new EditablePathROI(c.vertices, c.closed);
    scene.addItem(path);
    QSignalSpy finished(path, &canvas::RoiItem::sigRegionChangeFinished);
    // The reach lies between 10 and 12.7 px. In the tie, (105, -5) is 7.07 px from the corner that
    // both segments share, so the first one takes it. For the closed triangle, (20, 45) is about
    // 2.2 px from the segment back to the start, and the new vertex goes to the end of the list.
    // Left open, the nearest segment is 45 px away.
    EXPECT_EQ(path->_insert_point_from_scene_pos(c.at), c.inserted);
    EXPECT_EQ(path->handlePositions(), c.want);
    // Listeners hear of a finished change only when a vertex was really added.
    EXPECT_EQ(finished.count() > 0, c.inserted);
  }
  QGraphicsScene scene;
  auto* path = new EditablePathROI({{0, 0}, {100, 0}});
  scene.addItem(path);
  // A position that could not be determined is refused, even on a path that could take a vertex.
  EXPECT_FALSE(path->_insert_point_from_scene_pos(std::nullopt));
}

TEST(EditablePathTest, StateSavedStateAndRemovalRule) {
  QGraphicsScene scene;
  auto* path = new EditablePathROI({{0, 0}, {10, 5}, {20, 0}}, false, Qt::ControlModifier, 2.0, QPointF(3, 4));
  scene.addItem(path);
  // The tolerance of 2 passed in is raised to a minimum of 4, so insertion still has a usable
  // reach.
  EXPECT_EQ(path->insert_tolerance(), 4.0);
  const QVariantMap saved = path->saveState();
  EXPECT_EQ(saved.value("closed").toBool(), false);
  EXPECT_EQ(saved.value("points").toList().size(), 3);
  // Vertices are saved in the path's own coordinates. The offset (3, 4) is kept separately under
  // "pos" and not added to them.
  EXPECT_EQ(saved.value("points").toList().at(1).toList(), (QVariantList{10.0, 5.0}));
  EXPECT_EQ(saved.value("pos").toList(), (QVariantList{3.0, 4.0}));

  // More than two vertices: a request removes one; at two the path refuses.
  EXPECT_TRUE(path->checkRemoveHandle(path->handles().at(1)));
  // The signal is emitted here in place of the handle, and the path removes the vertex before emit
  // returns, as the next line relies on.
  emit path->handles().at(1)->sigRemoveRequested(path->handles().at(1));
  EXPECT_EQ(path->handlePositions(), (Points{{0, 0}, {20, 0}}));
  EXPECT_FALSE(path->checkRemoveHandle(path->handles().at(0)));
  // clearPoints has no minimum.
  path->clearPoints();
  // An empty path must still answer with an empty shape.
  EXPECT_TRUE(path->handles().isEmpty());
  EXPECT_TRUE(path->shape().isEmpty());

  // The path is empty at this point, so the restored vertices can only come from the saved state.
  path->setState(saved);
  EXPECT_EQ(path->handlePositions(), (Points{{0, 0}, {10, 5}, {20, 0}}));
  EXPECT_EQ(path->pos(), QPointF(3, 4));
  // A state without points empties the path and does not leave the previous vertices standing.
  QVariantMap no_points = saved;
  no_points.remove("points");
  path->setState(no_points);
  EXPECT_TRUE(path->handles().isEmpty());

  // A vertex move is a change of the region.
  path->setPoints({{0, 0}, {10, 0}}, true);
  EXPECT_TRUE(path->closed());
  // The spy is attached after the points are set, so that change is not counted.
  QSignalSpy changed(path, &canvas::RoiItem::sigRegionChanged);
  path->handles().at(1)->setPos(12, 0);
  // Moving the handle and reporting the change must give one signal between them, so listeners do
  // not redo their work for a single move.
  path->stateChanged(true);
  EXPECT_EQ(changed.count(), 1);
}

// The hit band is kept between asks: after every kind of change the path must
// answer as one built fresh with the new vertices.
TEST(EditablePathTest, BandFollowsEveryChangeOfItsVertices) {
  struct Case {
    const char* name;
    // Applied to a path already asked for its band. Each row uses a different way to change the
    // vertices, since each has to discard the kept band by itself.
    std::function<void(EditablePathROI&)> change;
    QList<QPointF> after;
    bool closed;
  };
  const QList<QPointF> start{{0, 0}, {4, 1}, {6, 5}};
  const Case cases[] = {
      {"a vertex set directly", [](EditablePathROI& p) { p.handles()[1]->setPos(3, -2); },
       {{0, 0}, {3, -2}, {6, 5}}, false},
      {"points replaced", [](EditablePathROI& p) { p.setPoints({{1, 1}, {2, 8}, {9, 9}}); },
       {{1, 1}, {2, 8}, {9, 9}}, false},
      {"a vertex added in the middle", [](EditablePathROI& p) { p.addFreeHandle({5, -3}, 1); },
       {{0, 0}, {5, -3}, {4, 1}, {6, 5}}, false},
      {"a vertex taken away", [](EditablePathROI& p) { p.removeHandle(p.handles()[0]); }, {{4, 1}, {6, 5}},
       false},
      {"closed", [](EditablePathROI& p) { p.setPoints(p.handlePositions(), true); }, start, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QGraphicsScene scene;
    auto* path = new EditablePathROI(start);
    scene.addItem(path);
    // Unequal scales with y turned over, as in a chart. A band of fixed pixel width then depends
    // on the transform as well as on the vertices.
    path->setTransform(QTransform::fromScale(10, -3));
    (void)path->boundingRect();
    (void)path->shape();
    // The two calls above make the path build its band first. Without them it would be built only
    // after the change, and an outdated band could never show.
    c.change(*path);
    auto* fresh = new EditablePathROI(c.after, c.closed);
    scene.addItem(fresh);
    // The comparison path needs the same transform, because the band is measured in pixels but
    // returned in item coordinates.
    fresh->setTransform(QTransform::fromScale(10, -3));
    EXPECT_EQ(path->handlePositions(), c.after);
    EXPECT_EQ(path->boundingRect(), fresh->boundingRect());
    EXPECT_EQ(path->shape(), fresh->shape());
  }
}

// Gives the tests a shown chart window of fixed size, so that distances in pixels are repeatable.
class EditablePathChartTest : public ChartTest {
 protected:
  void SetUp() override {
    // The base setup has to come first, as the later calls work on the chart view it provides.
    ChartTest::SetUp();
    show_fixed_window();
  }
  // The mapping is dereferenced unchecked, so the point has to be one that the shown view can
  // place.
  QPointF scene_point(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  // A level line at price 10 from x 120 to 180. Its middle at 150 is where the tests measure, away
  // from both handles.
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
  // Half the width lies on each side: 12 px gives 6, tested at 5.5 and 6.5, while a tolerance of 2
  // is raised to 6 px, which gives 3, tested at 2.5 and 3.5.
  const Case cases[] = {{12.0, 5.5, 6.5}, {2.0, 2.5, 3.5}};  // width max(tolerance, 6)
  for (const auto& c : cases) {
    EditablePathROI* path = add_path(c.tolerance);
    // Both spans are centred on 150, so the measured point stays in view while the horizontal
    // scale changes fivefold.
    for (double span : {100.0, 20.0}) {
      SCOPED_TRACE(testing::Message() << "tolerance " << c.tolerance << " span " << span);
      set_view(150 - span / 2, 150 + span / 2, 9.0, 11.0);
      settle();
      // Taken only after the view has settled, since the same plot point lies on another pixel
      // after each zoom.
      const QPointF mid = scene_point(150, 10.0);
      // The offset is added in scene pixels before mapping. Added afterwards it would be in price
      // units and change with the zoom.
      EXPECT_TRUE(path->shape().contains(path->mapFromScene(mid + QPointF(0, c.inside))));
      EXPECT_FALSE(path->shape().contains(path->mapFromScene(mid + QPointF(0, c.outside))));
    }
    // Deleting the item also takes it out of its scene, so the next case measures against one path
    // only.
    delete path;
  }
}

TEST_F(EditablePathChartTest, ControlClickInsertsOnlyWhileInsertionIsEnabled) {
  EditablePathROI* path = add_path();
  QSignalSpy clicked(path, &canvas::RoiItem::sigClicked);
  QWidget* vp = view_->plot_widget()->viewport();
  // Three pixels below the line, well within reach, and rounded because mouse events carry whole
  // pixels.
  const QPoint near_line = (scene_point(150, 10.0) + QPointF(0, 3)).toPoint();

  path->setInsertEnabled(false);
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, near_line);
  EXPECT_EQ(path->handles().size(), 2);
  // With insertion off, the click still reaches the path as an ordinary click.
  EXPECT_EQ(clicked.count(), 1);

  path->setInsertEnabled(true);
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, near_line);
  // Stops here on failure, as the vertex at index 1 read below is the inserted one only if there
  // are three.
  ASSERT_EQ(path->handles().size(), 3);
  EXPECT_EQ(clicked.count(), 2);
  EXPECT_TRUE(path->isSelected());
  // The vertex lands on the clicked pixel, so no distance is lost on the way from the viewport to
  // item coordinates.
  EXPECT_NEAR(path->mapToScene(path->handles().at(1)->pos()).x(), near_line.x(), 1e-6);

  // The same kind of click without Control, near x 130 and away from the new vertex, must only
  // count as a click.
  QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, (scene_point(130, 10.0) + QPointF(0, 2)).toPoint());
  EXPECT_EQ(path->handles().size(), 3);
  EXPECT_EQ(clicked.count(), 3);

  path->setHandlesVisible(false);
  // Hiding has to reach the inserted handle as well as the two original ones.
  for (auto* h : path->handles()) EXPECT_FALSE(h->isVisible());
}

}  // namespace
}  // namespace orvanta::test
