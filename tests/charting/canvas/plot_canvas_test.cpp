/*
 * Drives a real, shown canvas through its public calls, signals and synthetic mouse events, then
 * checks geometry, mapping, notifications and painted pixels. The fixture lays out one view box of
 * 600 by 400 pixels with two axes, and the pixel numbers in the tests follow from that size. Most
 * tests set a data range first, because the range and the box size together fix the mapping from
 * data to scene. Several tests run a table of steps on the same box, so a later row starts from
 * the state the earlier rows left. The relay tests need no canvas, only a running event loop for
 * delayed deliveries.
 */
#include <functional>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/graphics_object.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/rate_limited_relay.h"
#include "charting/canvas/region_item.h"
#include "charting/canvas/roi_item.h"
#include "charting/canvas/text_item.h"
#include "charting/canvas/view_box.h"
#include <gtest/gtest.h>

namespace orvanta::canvas {
namespace {

// Only the canvas is held by an owning pointer; the box and the axes are plain pointers handed to
// it, and the fixture never deletes them itself.
class PlotCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_ = new ViewBox();
    bottom_ = new AxisItem(AxisItem::Bottom);
    right_ = new AxisItem(AxisItem::Right);
    // These sizes fix the box: 660 - 60 = 600 pixels wide and 440 - 40 = 400 high. Changing one of
    // them shifts the expected pixels in the tests below.
    right_->setWidth(60);
    bottom_->setHeight(40);
    canvas_ = std::make_unique<PlotCanvas>(box_, QList<AxisItem*>{bottom_, right_});
    canvas_->resize(660, 440);
    canvas_->show();
    // Lets the pending show and resize events arrive, so that a test starts from a finished
    // layout.
    QApplication::processEvents();
  }

  std::unique_ptr<PlotCanvas> canvas_;
  ViewBox* box_ = nullptr;
  AxisItem* bottom_ = nullptr;
  AxisItem* right_ = nullptr;
};

TEST_F(PlotCanvasTest, LaysOutTheViewBoxBesideItsAxesInViewportPixels) {
  EXPECT_EQ(canvas_->sceneRect(), QRectF(0, 0, 660, 440));
  EXPECT_EQ(box_->sceneBoundingRect(), QRectF(0, 0, 600, 400));
  EXPECT_EQ(right_->sceneBoundingRect(), QRectF(600, 0, 60, 400));
  EXPECT_EQ(bottom_->sceneBoundingRect(), QRectF(0, 400, 600, 40));
  // Hiding the axis gives its 60 pixels back to the box. The rectangle is read with no event
  // processing in between, so the layout has to be redone within the call.
  canvas_->showAxis(AxisItem::Right, false);
  EXPECT_EQ(box_->sceneBoundingRect(), QRectF(0, 0, 660, 400));
  // The width is changed while the axis is hidden and must count once it is shown again: 660 - 80
  // = 580.
  right_->setWidth(80);
  canvas_->showAxis(AxisItem::Right, true);
  EXPECT_EQ(box_->sceneBoundingRect(), QRectF(0, 0, 580, 400));
}

// Ticks at both ends of the range: their texts stay inside the axis, none
// is cut at either edge.
TEST_F(PlotCanvasTest, BottomAxisTickTextsAreHeldInsideTheAxis) {
  // Without padding, the ticks at 0 and 100 sit exactly on the axis edges, where a text centred on
  // its tick would stick out.
  box_->setRange(Range{0, 100}, Range{0, 1}, 0.0);
  QFont font = bottom_->effectiveFont();
  font.setPixelSize(20);
  bottom_->setTickFont(font);
  bottom_->setTextPen(QPen(Qt::red));
  const QRectF axis = bottom_->boundingRect();
  // Blank columns on both sides of the axis catch a text that runs over an edge; in an image as
  // wide as the axis it would be cut off unseen.
  constexpr int kMargin = 60;
  QImage image(static_cast<int>(axis.width()) + 2 * kMargin, static_cast<int>(axis.height()), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.translate(kMargin, 0);
    bottom_->paint(&painter, nullptr, nullptr);
  }
  // Counts clearly red pixels in the columns from x0 up to but not including x1, clamped to the
  // image. Faint edge pixels are left out: red at half cover on white is about (255, 127, 127),
  // and its green fails the limit of 120.
  auto text_pixels = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 120 && c.blue() < 120) ++n;
      }
    }
    return n;
  };
  const int right_edge = kMargin + static_cast<int>(axis.width());
  EXPECT_EQ(text_pixels(0, kMargin), 0);
  EXPECT_EQ(text_pixels(right_edge, image.width()), 0);
  EXPECT_GT(text_pixels(kMargin, kMargin + 20), 0);            // the text of the tick at 0
  EXPECT_GT(text_pixels(right_edge - 40, right_edge), 0);      // and of the tick at 100
}

TEST_F(PlotCanvasTest, EachRangeCallEmitsOneSynchronousChange) {
  QSignalSpy spy(box_, &ViewBox::sigRangeChanged);
  // The rows share one box, so their order matters: "the same range again" is a repeat only
  // because the two rows before it left x at 12..22 and y at 0..5.
  struct Case {
    const char* name;
    std::function<void()> call;
    int want;
  };
  const Case cases[] = {
      {"both axes in one call", [&] { box_->setRange(Range{10, 20}, Range{1, 2}); }, 1},
      {"x only", [&] { box_->setXRange(12, 22); }, 1},
      {"y only", [&] { box_->setYRange(0, 5); }, 1},
      {"the same range again", [&] { box_->setRange(Range{12, 22}, Range{0, 5}); }, 0},
      {"reversed edges are ordered", [&] { box_->setXRange(30, 25); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Dropping the earlier signals makes the count belong to this row alone.
    spy.clear();
    c.call();
    EXPECT_EQ(spy.count(), c.want);  // delivered before the call returns
  }
  EXPECT_EQ(box_->viewRange().x, (Range{25, 30}));
}

// The slot maps a point while the signal is being delivered, so a box that announced the range
// before updating its transform would give the old position here.
TEST_F(PlotCanvasTest, MappingIsReadyWhenTheChangeIsAnnounced) {
  std::optional<QPointF> seen;
  QObject::connect(box_, &ViewBox::sigRangeChanged, box_, [&] { seen = box_->mapViewToScene(QPointF(100, 3)); });
  box_->setRange(Range{0, 100}, Range{1, 3});
  ASSERT_TRUE(seen);
  // The point (100, 3) is the upper end of both ranges. That is the right edge in x, and the top
  // edge in y, because data y grows upward while scene y grows downward.
  EXPECT_DOUBLE_EQ(seen->x(), 600.0);
  EXPECT_DOUBLE_EQ(seen->y(), 0.0);
}

TEST_F(PlotCanvasTest, ViewAndSceneMappingRoundTrips) {
  box_->setRange(Range{-120.5, 379.5}, Range{1.08123, 1.09456});
  // The corners of the range, points inside it and one far outside: mapping must not clamp to the
  // visible range.
  const QPointF points[] = {{0, 1.085}, {-120.5, 1.09456}, {379.5, 1.08123}, {42.25, 1.0901}, {1000, 2.0}};
  for (const QPointF& p : points) {
    SCOPED_TRACE(p.x());
    const auto scene = box_->mapViewToScene(p);
    ASSERT_TRUE(scene);
    const auto back = box_->mapSceneToView(*scene);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x(), p.x(), 1e-9);
    // The y span is only 0.01333, so its error is held to a much smaller bound than that of x,
    // which spans 500.
    EXPECT_NEAR(back->y(), p.y(), 1e-12);
  }
  // The lower end of both ranges is the bottom left corner of the box, hence scene y 400 and not
  // 0.
  const auto corner = box_->mapViewToScene(QPointF(-120.5, 1.08123));
  ASSERT_TRUE(corner);
  EXPECT_NEAR(corner->x(), 0.0, 1e-9);
  EXPECT_NEAR(corner->y(), 400.0, 1e-6);
  // No span: no mapping.
  box_->setYRange(1.0, 1.0);
  // The empty y span is accepted as a range, but there is no scale to divide by, so callers have
  // to test the optional before using it.
  EXPECT_FALSE(box_->mapViewToScene(QPointF(0, 1)).has_value());
}

TEST_F(PlotCanvasTest, LimitsAreEnforcedOnEverySet) {
  ViewLimits limits;
  limits.xMin = -10;
  limits.xMax = 100;
  limits.minXRange = 5;
  limits.maxXRange = 50;
  box_->setLimits(limits);
  struct Case {
    const char* name;
    Range wanted;
    Range want;
  };
  // A width outside 5..50 is corrected around the middle: 0..80 has its middle at 40 and becomes
  // 40 - 25 to 40 + 25. An allowed width is kept and the range is moved: -30..0 is 30 wide and
  // slides to -10..20.
  const Case cases[] = {
      {"inside", {10, 30}, {10, 30}},
      {"too wide is cut around the middle", {0, 80}, {15, 65}},
      {"too narrow grows around the middle", {20, 21}, {18, 23}},
      {"past the left limit shifts right", {-30, 0}, {-10, 20}},
      {"past the right limit shifts left", {90, 130}, {60, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box_->setXRange(c.wanted.lo, c.wanted.hi);
    EXPECT_NEAR(box_->viewRange().x.lo, c.want.lo, 1e-9);
    EXPECT_NEAR(box_->viewRange().x.hi, c.want.hi, 1e-9);
  }
  // y has no limits: anything goes.
  box_->setYRange(-1e9, 1e9);
  EXPECT_EQ(box_->viewRange().y, (Range{-1e9, 1e9}));
}

TEST_F(PlotCanvasTest, PaddingWidensBothSides) {
  // Padding is a fraction of the span, added at each end: 0.1 of 100 is 10, so 0..100 becomes
  // -10..110.
  box_->setXRange(0, 100, 0.1);
  EXPECT_EQ(box_->viewRange().x, (Range{-10, 110}));
}

// Counts its notifications and draws nothing; the empty bounds keep it out of any geometry.
class TransformProbe : public GraphicsObject {
 public:
  int told = 0;
  void viewTransformChanged() override { ++told; }
  QRectF boundingRect() const override { return {}; }
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

TEST_F(PlotCanvasTest, GraphicsObjectsAreToldOfTransformChangesInBoxAndScene) {
  auto* in_box = new TransformProbe();
  auto* in_scene = new TransformProbe();
  box_->addItem(in_box);
  canvas_->canvasScene()->addItem(in_scene);
  box_->setXRange(3, 9);
  // Exactly one for one range change: being added must not count as a change of the transform.
  EXPECT_EQ(in_box->told, 1);
  EXPECT_EQ(in_scene->told, 1);
  canvas_->resize(500, 300);
  QApplication::processEvents();
  // A lower bound only, since a resize may be announced more than once on the way to the new
  // layout.
  EXPECT_GE(in_scene->told, 2);
  EXPECT_EQ(in_box->viewBox(), box_);
  // An object put straight into the scene, outside the box, still finds the box whose transform it
  // follows.
  EXPECT_EQ(in_scene->viewBox(), box_);
  delete in_scene;  // a deleted object is not told any more
  // Were the deleted object still on the list of those to tell, this change would call into freed
  // memory.
  box_->setXRange(4, 9);
  EXPECT_EQ(in_box->told >= 2, true);
}

TEST(RateLimitedRelay, DeliversTheLatestArgumentsAtItsRate) {
  RateLimitedRelay relay(20);  // one call per 50 ms
  QSignalSpy spy(&relay, &RateLimitedRelay::delivered);
  QElapsedTimer clock;
  clock.start();
  relay.push({1});
  ASSERT_EQ(spy.count(), 1);  // an idle relay passes the first call at once
  EXPECT_EQ(spy.at(0).at(0).toList().value(0).toInt(), 1);
  // These nine calls fall within the 50 ms after the first delivery, so each replaces the one
  // waiting before it and only 10 is left to deliver.
  for (int i = 2; i <= 10; ++i) relay.push({i});
  EXPECT_EQ(spy.count(), 1);
  ASSERT_TRUE(spy.wait(1000));
  const qint64 gap = clock.elapsed();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toList().value(0).toInt(), 10);  // only the latest
  // Slightly under 50 ms, so that a timer that fires a little early does not fail the test.
  EXPECT_GE(gap, 45);
  EXPECT_FALSE(relay.hasPending());
  // Nothing waits: no further delivery.
  EXPECT_FALSE(spy.wait(120));
}

TEST(RateLimitedRelay, ADeletedRelayDeliversNothing) {
  int delivered = 0;
  auto relay = std::make_unique<RateLimitedRelay>(10);
  QObject::connect(relay.get(), &RateLimitedRelay::delivered, [&] { ++delivered; });
  relay->push({1});
  relay->push({2});
  relay.reset();
  // The second push was still waiting when the relay went away. The wait outlasts its 100 ms
  // interval, so a timer left running would show up as a second delivery.
  QTest::qWait(150);
  EXPECT_EQ(delivered, 1);
}

TEST_F(PlotCanvasTest, SceneReportsMovesAndClicks) {
  box_->setRange(Range{0, 10}, Range{0, 10});
  QSignalSpy moved(canvas_->canvasScene(), &CanvasScene::sigMouseMoved);
  QSignalSpy clicked(canvas_->canvasScene(), &CanvasScene::sigMouseClicked);
  QWidget* vp = canvas_->viewport();
  QTest::mouseMove(vp, QPoint(100, 100));
  // At least one, as the window system may add moves of its own; the last one is what counts.
  ASSERT_GE(moved.count(), 1);
  EXPECT_EQ(moved.last().at(0).toPointF(), QPointF(100, 100));
  QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
  ASSERT_EQ(clicked.count(), 1);
  // The event travels inside a QVariant, so its type has to be known to the meta-type system for
  // the fields to arrive.
  const auto click = clicked.at(0).at(0).value<MouseClickEvent>();
  EXPECT_EQ(click.scenePos, QPointF(120, 80));
  EXPECT_EQ(click.button, Qt::LeftButton);
}

TEST_F(PlotCanvasTest, DefaultDragPansTheEnabledAxisOnly) {
  box_->setRange(Range{0, 100}, Range{0, 10});
  box_->setMouseEnabled(true, false);
  QSignalSpy clicked(canvas_->canvasScene(), &CanvasScene::sigMouseClicked);
  QWidget* vp = canvas_->viewport();
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  // The pointer also moves 30 pixels down, which would shift y by 0.75 units if the disabled axis
  // followed the drag.
  for (int x = 310; x <= 360; x += 10) {
    // Built by hand so that the move reports the left button as held, which is what sets a drag
    // apart from a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 230), vp->mapToGlobal(QPointF(x, 230)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
  }
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(360, 230));
  // 60 px to the right of 600 px showing 100 units: 10 units toward lower x.
  EXPECT_NEAR(box_->viewRange().x.lo, -10.0, 1e-9);
  EXPECT_EQ(box_->viewRange().y, (Range{0, 10}));
  EXPECT_EQ(clicked.count(), 0);  // a drag is no click
}

TEST_F(PlotCanvasTest, ItemsInTheBoxDrawInDataCoordinates) {
  box_->setRange(Range{0, 10}, Range{0, 10});
  canvas_->setBackground(Qt::black);
  auto* curve = new CurveItem();
  QPen pen(Qt::red);
  pen.setWidth(1);
  curve->setPen(pen);
  // A flat curve at y = 5 across the whole range. The pixels sampled below lie where no other item
  // crosses: x = 200 is clear of the region, the line and the text.
  curve->setData({0, 10}, {5, 5});
  box_->addItem(curve);
  auto* line = new InfiniteLineItem(5.0, 90);
  line->setPen(QPen(Qt::green));
  box_->addItem(line);
  auto* region = new LinearRegionItem(1.0, 2.0);
  region->setBrush(QColor(0, 0, 255));
  region->setMovable(false);
  // The second argument keeps the region out of the bounds of the box's contents, as ignoresBounds
  // confirms below.
  box_->addItem(region, true);
  // The anchor (0.5, 0.5) puts the middle of the text on its position. Data (8, 8) is 8 * 60 = 480
  // across and (10 - 8) * 40 = 80 down.
  auto* text = new TextItem("Hi", Qt::white, QPointF(0.5, 0.5));
  text->setPos(8, 8);
  box_->addItem(text);
  EXPECT_TRUE(box_->ignoresBounds(region));
  const QImage image = canvas_->viewport()->grab().toImage();
  EXPECT_EQ(image.pixelColor(200, 200), QColor(Qt::red));      // y = 5 at scene 200
  EXPECT_EQ(image.pixelColor(300, 50), QColor(Qt::green));     // x = 5 at scene 300
  EXPECT_EQ(image.pixelColor(90, 300), QColor(0, 0, 255));     // inside 1..2
  // The text keeps its pixel size: its box is centred on (480, 80).
  auto device_box = [&] { return text->deviceTransform(canvas_->viewportTransform()).mapRect(text->boundingRect()); };
  const QRectF text_box = device_box();
  EXPECT_NEAR(text_box.center().x(), 480.0, 1.0);
  EXPECT_NEAR(text_box.center().y(), 80.0, 1.0);
  EXPECT_NEAR(text_box.width(), text->textSize().width(), 0.5);
  // The range grows a hundredfold, so a text scaled with the data would shrink to a hundredth of
  // its width.
  box_->setRange(Range{0, 1000}, Range{0, 1000});
  EXPECT_NEAR(device_box().width(), text_box.width(), 0.5);
}

// A region whose consent to removing a handle can be switched, and whose state carries the handle
// positions on top of what the base class stores. It takes however many handles a test adds.
class TwoPointRoi : public RoiItem {
 public:
  bool allow_remove = true;
  bool checkRemoveHandle(RoiHandle*) const override { return allow_remove; }
  QVariantMap getState() const override {
    QVariantMap s = RoiItem::getState();
    QVariantList pts;
    for (const QPointF& p : handlePositions()) pts.append(p);
    s.insert("points", pts);
    return s;
  }
};

// A handle keeps its pixel size through pans, zooms and resizes, in any
// order: its bounds follow every change of the scale and only that.
TEST_F(PlotCanvasTest, RoiHandleKeepsItsPixelSizeThroughPansAndZooms) {
  box_->setRange(Range{0, 10}, Range{0, 10});
  auto* roi = new TwoPointRoi();
  box_->addItem(roi);
  RoiHandle* h = roi->addFreeHandle(QPointF(5, 5));
  const auto device_box = [&] { return h->deviceTransform(canvas_->viewportTransform()).mapRect(h->boundingRect()); };
  // The bounds reach 2 pixels past the radius on every side, so a radius of 5 would give a box of
  // 14 by 14 pixels.
  const double side = 2 * (h->radius() + 2.0);
  struct Step {
    const char* name;
    std::function<void()> apply;
  };
  // Each step changes the view left by the one before. After "zoom y" the handle at y = 5 lies
  // outside 0..2, yet its size is still checked, as nothing here depends on painting.
  const Step steps[] = {
      {"pan", [&] { box_->setRange(Range{1.25, 11.25}, Range{0, 10}); }},
      {"pan back", [&] { box_->setRange(Range{0, 10}, Range{0, 10}); }},
      {"zoom x", [&] { box_->setRange(Range{0, 40}, Range{0, 10}); }},
      {"pan after the zoom", [&] { box_->setRange(Range{3, 43}, Range{0.5, 10.5}); }},
      {"zoom y", [&] { box_->setRange(Range{3, 43}, Range{0, 2}); }},
      {"resize", [&] {
         // The box shrinks to 360 by 260, so 40 units across now get 9 pixels each instead of 15.
         canvas_->resize(420, 300);
         QApplication::processEvents();
       }},
      {"pan after the resize", [&] { box_->setRange(Range{5, 45}, Range{0, 2}); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.apply();
    EXPECT_NEAR(device_box().width(), side, 1e-6);
    EXPECT_NEAR(device_box().height(), side, 1e-6);
    // mapFromScene rounds to whole pixels, hence the tolerance of one pixel.
    EXPECT_NEAR(device_box().center().x(), canvas_->mapFromScene(h->scenePos()).x(), 1.0);
  }
}

// A pan does not tell the handles (their size follows only the scale), so
// every other change of their scale must still reach them by the next
// view change: after each step a handle's box is what its pixel size now
// gives, however many pans came between.
TEST_F(PlotCanvasTest, RoiHandleSizeFollowsEveryScaleChangeAcrossPans) {
  // Moves the range again (a zoom) while it is told of a change.
  class Rezoom : public GraphicsObject {
   public:
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
    void viewTransformChanged() override {
      if (!armed || !box) return;
      // Disarmed before the range is set, because setRange tells this object again and would
      // otherwise recurse.
      armed = false;
      box->setRange(Range{0, 25}, Range{0, 10});
    }
    ViewBox* box = nullptr;
    bool armed = false;
  };
  box_->setRange(Range{0, 10}, Range{0, 10});
  auto* holder = new QGraphicsRectItem();
  box_->addItem(holder);
  auto* rezoom = new Rezoom();
  rezoom->box = box_;
  box_->addItem(rezoom);
  auto* roi = new TwoPointRoi();
  box_->addItem(roi);
  RoiHandle* h = roi->addFreeHandle(QPointF(5, 5));
  // Moves both x edges by the same amount and passes y through, so the scale stays as it was.
  const auto pan = [&] {
    const ViewRange r = box_->viewRange();
    box_->setRange(Range{r.x.lo + 0.75, r.x.hi + 0.75}, r.y);
  };
  struct Step {
    const char* name;
    std::function<void()> apply;
  };
  const Step steps[] = {
      {"pan", pan},
      {"handle scaled", [&] { h->setScale(2.0); }},
      {"handle scaled back", [&] { h->setScale(1.0); }},
      {"region under a scaled parent", [&] {
         // Under this parent a screen pixel covers a third of its former width and twice its
         // former height in the handle's own coordinates, so the bounds must change in both
         // directions.
         holder->setTransform(QTransform::fromScale(3.0, 0.5));
         roi->setParentItem(holder);
       }},
      {"region back in the box", [&] { roi->setParentItem(box_->childGroup()); }},
      {"view scaled", [&] { canvas_->scale(1.5, 1.0); }},
      {"view unscaled", [&] { canvas_->resetTransform(); }},
      {"zoom while the pan is told", [&] { rezoom->armed = true; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.apply();
    // The first pan is the view change by which the new scale must have arrived, and in the last
    // step it sets off the zoom. The second shows that a further pan leaves the size right.
    pan();
    pan();
    const QSizeF px = h->pixelSize();
    ASSERT_TRUE(px.isValid());
    const double side = 2 * (h->radius() + 2.0);
    // The bounds are in the handle's own units, whose size differs from step to step, so the
    // tolerance is relative.
    EXPECT_NEAR(h->boundingRect().width(), side * px.width(), 1e-9 * side * px.width());
    EXPECT_NEAR(h->boundingRect().height(), side * px.height(), 1e-9 * side * px.height());
  }
}

TEST_F(PlotCanvasTest, RoiHandlesReportChangesAndRemovalRequests) {
  box_->setRange(Range{0, 10}, Range{0, 10});
  auto* roi = new TwoPointRoi();
  box_->addItem(roi);
  QSignalSpy changed(roi, &RoiItem::sigRegionChanged);
  QSignalSpy finished(roi, &RoiItem::sigRegionChangeFinished);
  RoiHandle* a = roi->addFreeHandle(QPointF(2, 2));
  roi->addFreeHandle(QPointF(8, 8));
  // The index puts this handle between the two others, so the order is not that of adding.
  roi->addFreeHandle(QPointF(5, 5), 1);
  EXPECT_EQ(roi->handlePositions(), (QList<QPointF>{{2, 2}, {5, 5}, {8, 8}}));
  roi->stateChanged(true);
  // The spies have been listening since before the handles were added, so adding them emits
  // nothing by itself; the three changes are reported together here.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(finished.count(), 1);
  roi->stateChanged(true);  // nothing new: finished only
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(finished.count(), 2);

  // A right click on a handle asks for its removal, unless the region refuses.
  QSignalSpy remove(a, &RoiHandle::sigRemoveRequested);
  const QPoint at = canvas_->mapFromScene(a->scenePos());
  QTest::mouseClick(canvas_->viewport(), Qt::RightButton, Qt::NoModifier, at);
  EXPECT_EQ(remove.count(), 1);
  roi->allow_remove = false;
  QTest::mouseClick(canvas_->viewport(), Qt::RightButton, Qt::NoModifier, at);
  EXPECT_EQ(remove.count(), 1);

  // A direct call removes the handle although allow_remove is still false: the refusal holds back
  // only the request made by a right click.
  roi->removeHandle(a);
  EXPECT_EQ(roi->handles().size(), 2);
  // Saved while the region is at (0, 0); restoring must undo the later move to (3, 3).
  const QVariantMap saved = roi->saveState();
  roi->setPos(3, 3);
  roi->setState(saved);
  EXPECT_EQ(roi->pos(), QPointF(0, 0));
}

}  // namespace
}  // namespace orvanta::canvas
