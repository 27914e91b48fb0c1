/*
 * Checks the helpers that clean up freehand points, then drives stroke and text items on a shown
 * chart with simulated mouse input. The plain TEST cases work on values or loose items, while the
 * SceneItemTest cases share a chart with a fixed window and turn chart coordinates into viewport
 * pixels before they press, drag or read colours. Results are read from signal spies, item
 * geometry, hit tests and colour counts in grabbed pictures. A stroke's clicked and move_finished
 * wait for the event loop, so those tests run processEvents before they expect them.
 */
#include <memory>

#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "chart_fixture.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/freehand_points.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/drawing_tools/interactive_text_item.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

using Points = QList<QPointF>;

// An entry that cannot be read is dropped and the walk goes on. In the first row [7] has no second
// value, "text" is neither a mapping nor a pair, and "x" is no number, so two points are left.
// Mappings are more lenient than pairs: a missing or empty t reads as 0, while an empty or null
// value in a pair drops the whole entry.
TEST(FreehandPointsTest, NormaliseTable) {
  struct Case {
    const char* name;
    Json raw;
    bool duplicate_single;
    Points want;
  };
  const Case cases[] = {
      {"mixed entries",
       Json::parse(R"([{"t":5,"p":1.2},[6,1.3],[7],"text",{"t":"x","p":1}])"),
       true,
       {{5.0, 1.2}, {6.0, 1.3}}},
      {"a mapping without t gives x 0", Json::parse(R"([{"p":2.5},{"t":"","p":3}])"), true, {{0.0, 2.5}, {0.0, 3.0}}},
      {"numeric texts are numbers", Json::parse(R"([["1.5","2"],[3,4,5]])"), true, {{1.5, 2.0}, {3.0, 4.0}}},
      {"an empty list item value is skipped", Json::parse(R"([["",2],[null,1]])"), true, {}},
      {"one pair is doubled", Json::parse(R"([[1,2]])"), true, {{1, 2}, {1, 2}}},
      {"one pair kept alone without duplication", Json::parse(R"([[1,2]])"), false, {{1, 2}}},
      {"absent", Json(), true, {}},
      {"not a list", Json::parse(R"({"t":1,"p":2})"), true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag matters when exactly one point is left: [[1,2]] gives two equal points with it and
    // one without. An empty result stays empty even when the flag is set.
    EXPECT_EQ(normalize_freehand_points(c.raw, c.duplicate_single), c.want);
  }
}

// A point is kept when it lies at least the tolerance away from the last kept point on either
// axis. In the drift row 0.4 and 0.8 are too close to 0, 1.2 is kept, and 1.6 and 2.0 are then
// measured from 1.2. The end point 2.1 is just 0.9 away but stays, because the stroke has to end
// where the raw one does. A result of one point is doubled.
TEST(FreehandPointsTest, SimplifyTable) {
  struct Case {
    const char* name;
    Points raw;
    double tx, ty;
    Points want;
  };
  const Case cases[] = {
      {"repeats and small steps go", {{0, 0}, {0.5, 0}, {1, 0}, {1, 0}}, 1, 1, {{0, 0}, {1, 0}}},
      {"a loop back to the start becomes two equal points", {{0, 0}, {0.2, 0.1}, {0, 0}}, 1, 1, {{0, 0}, {0, 0}}},
      {"slow drift adds up against the last kept point",
       {{0, 0}, {0.4, 0}, {0.8, 0}, {1.2, 0}, {1.6, 0}, {2.0, 0}, {2.1, 0}},
       1,
       1,
       {{0, 0}, {1.2, 0}, {2.1, 0}}},
      {"negative tolerances count as their size", {{0, 0}, {0.5, 0}, {1, 0}, {3, 0}}, -1, -1, {{0, 0}, {1, 0}, {3, 0}}},
      {"zero tolerances drop only exact repeats",
       {{0, 0}, {0, 0}, {1e-3, 0}, {2, 0}},
       0,
       0,
       {{0, 0}, {1e-3, 0}, {2, 0}}},
      {"the y tolerance alone keeps a point", {{0, 0}, {0.1, 5}, {0.2, 5}}, 1, 1, {{0, 0}, {0.1, 5}, {0.2, 5}}},
      {"one point becomes two", {{4, 4}}, 1, 1, {{4, 4}, {4, 4}}},
      {"empty stays empty", {}, 1, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(simplify_freehand_points(c.raw, c.tx, c.ty), c.want);
  }
  // The record form is normalised first.
  EXPECT_EQ(simplify_freehand_points(Json::parse(R"([{"t":0,"p":0},[0.5,0],"x",[1,0],[1,0]])"), 1, 1),
            (Points{{0, 0}, {1, 0}}));
}

// Items are placed in chart coordinates, x along the bars and y as price. The fixed window makes
// the pixel distances in these tests repeatable.
class SceneItemTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    show_fixed_window();
  }
  // The result is dereferenced unchecked, so the view must already have a range that can map the
  // point. Callers hand the scene position to the viewport as pixels, which holds while the view
  // shows the scene one to one from its top left corner.
  QPointF scene_point(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  // Where an item that ignores transformations shows, in viewport pixels.
  QRectF shown_rect(const QGraphicsItem* item) const {
    // sceneTransform would scale the box with the chart. deviceTransform takes the viewport
    // transform into account and leaves such an item at its own pixel size.
    return item->deviceTransform(view_->plot_widget()->viewportTransform()).mapRect(item->boundingRect());
  }
  // The pointer moves in two steps and each position is rounded to whole pixels, so the item's
  // shift is merely close to the distance asked for. Callers therefore compare with pos() or check
  // its sign, not an exact value.
  void drag(QPointF from, QPointF to) {
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(viewport(), ((from + to) / 2).toPoint());
    QTest::mouseMove(viewport(), to.toPoint());
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to.toPoint());
  }
  // A movable stroke across the chart at price 10, in the plot.
  FreehandStrokeItem* add_stroke(const QString& id, bool movable = true) {
    QPen pen(QColor("#ff00ff"));
    pen.setWidth(2);
    auto* item = new FreehandStrokeItem(id, {{120, 10.0}, {150, 10.0}, {180, 10.0}}, pen, std::nullopt, movable);
    item->setZValue(90);
    // From here the item belongs to the plot's scene and the returned pointer is borrowed.
    // Deleting the item, as one test does, also takes it out of the scene.
    view_->plot_widget()->addItem(item);
    return item;
  }
};

// The drag is held in pos(), and points() adds it to every stored point. set_points replaces the
// stored points and leaves pos() alone, so a new point (1, 1) reads back as (1, 1) + shift.
TEST_F(SceneItemTest, StrokeDragShiftsItsPointsAndSetPointsKeepsTheShift) {
  FreehandStrokeItem* item = add_stroke("pen1");
  QSignalSpy started(item, &FreehandStrokeItem::move_started);
  QSignalSpy finished(item, &FreehandStrokeItem::move_finished);
  QSignalSpy clicked(item, &FreehandStrokeItem::clicked);
  const QPointF from = scene_point(150, 10.0);
  drag(from, from + QPointF(40, -30));
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(finished.count(), 0);  // after the release has been handled
  QCoreApplication::processEvents();
  EXPECT_EQ(finished.count(), 1);
  // A press that turned into a drag sends no click as well.
  EXPECT_EQ(clicked.count(), 0);
  const QPointF shift = item->pos();
  ASSERT_GT(shift.x(), 0.0);
  // Pixel y grows downwards and price grows upwards, so the drag of -30 px gives a positive shift
  // in price.
  ASSERT_GT(shift.y(), 0.0);
  EXPECT_EQ(item->points(),
            (Points{QPointF(120, 10.0) + shift, QPointF(150, 10.0) + shift, QPointF(180, 10.0) + shift}));
  item->set_points({{0, 0}, {1, 1}});
  EXPECT_EQ(item->points(), (Points{shift, QPointF(1, 1) + shift}));
}

TEST_F(SceneItemTest, ClickComesAfterTheReleaseOnAStrokeDuringItOnAText) {
  FreehandStrokeItem* stroke = add_stroke("pen1");
  auto* text = new InteractiveTextItem("txt1", "Hello", "#00ff00", QPointF(0, 1), true);
  // Half a price unit below the stroke, so a press on one item does not land on the other.
  text->setPos(120, 9.5);
  text->setZValue(90);
  view_->plot_widget()->addItem(text);
  settle();

  QSignalSpy stroke_clicked(stroke, &FreehandStrokeItem::clicked);
  const QPoint on_stroke = scene_point(150, 10.0).toPoint();
  QTest::mousePress(viewport(), Qt::LeftButton, {}, on_stroke);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, on_stroke);
  EXPECT_EQ(stroke_clicked.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(stroke_clicked.count(), 1);
  EXPECT_EQ(stroke_clicked.at(0).at(0).toString(), "pen1");
  EXPECT_TRUE(stroke->isSelected());

  QSignalSpy text_clicked(text, &InteractiveTextItem::clicked);
  const QPoint on_text = shown_rect(text).center().toPoint();
  QTest::mousePress(viewport(), Qt::LeftButton, {}, on_text);
  EXPECT_EQ(text_clicked.count(), 0);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, on_text);
  // No processEvents before this check: the text sends its click from inside the release handler,
  // so a listener runs while the item is still handling the mouse.
  EXPECT_EQ(text_clicked.count(), 1);
  EXPECT_TRUE(text->isSelected());
}

TEST_F(SceneItemTest, DestroyedOrIdlessStrokeSendsNothing) {
  FreehandStrokeItem* item = add_stroke("pen1");
  int heard = 0;
  QObject::connect(item, &FreehandStrokeItem::clicked, view_.get(), [&] { ++heard; });
  const QPoint on_stroke = scene_point(150, 10.0).toPoint();
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, on_stroke);
  // The click is still waiting in the event loop here. It has to go away together with the item,
  // or the next processEvents would act for a deleted object.
  delete item;
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 0);

  // An id of blanks counts as no id, which silences the signals but not the dragging.
  FreehandStrokeItem* anonymous = add_stroke("  ");
  QSignalSpy any_start(anonymous, &FreehandStrokeItem::move_started);
  QSignalSpy any_finish(anonymous, &FreehandStrokeItem::move_finished);
  const QPointF from = scene_point(150, 10.0);
  drag(from, from + QPointF(30, 0));
  QCoreApplication::processEvents();
  EXPECT_GT(anonymous->pos().x(), 0.0);  // dragged all the same
  EXPECT_EQ(any_start.count() + any_finish.count(), 0);
}

TEST_F(SceneItemTest, StrokeHitBandKeepsItsPixelWidthAtTwoZooms) {
  FreehandStrokeItem* item = add_stroke("pen1");
  // Pen 2 + padding 8: 5 px either side of the centre line.
  struct Zoom {
    double x0, x1, y0, y1;
  };
  // The second view magnifies both axes five times, 100 bars to 20 and a price range of 2 to 0.4.
  // A band fixed in chart units would grow from 5 px to 25 px either side, and the check at 7 px
  // would then fail.
  for (const Zoom z : {Zoom{100, 200, 9.0, 11.0}, Zoom{140, 160, 9.8, 10.2}}) {
    SCOPED_TRACE(z.x1 - z.x0);
    set_view(z.x0, z.x1, z.y0, z.y1);
    settle();
    const QPointF centre = scene_point(150, 10.0);
    EXPECT_TRUE(item->shape().contains(item->mapFromScene(centre + QPointF(0, 4))));
    EXPECT_TRUE(item->shape().contains(item->mapFromScene(centre - QPointF(0, 4))));
    EXPECT_FALSE(item->shape().contains(item->mapFromScene(centre + QPointF(0, 7))));
  }
}

TEST_F(SceneItemTest, StrokeIsHitOnlyNearItsLine) {
  FreehandStrokeItem* item = add_stroke("pen1");
  QGraphicsScene* scene = item->scene();
  ASSERT_NE(scene, nullptr);
  for (const double span : {100.0, 20.0}) {
    SCOPED_TRACE(span);
    set_view(150 - span / 2, 150 + span / 2, 9.0, 11.0);
    settle();
    const QPointF centre = scene_point(150, 10.0);
    // Bounds within the hit band's reach of the line in pixels.
    const QRectF shown = item->sceneTransform().mapRect(item->boundingRect());
    // The band is about 10 px high, so 40 leaves ample room. Bounds padded by even one price unit
    // would cover half the plot, since the window is 2 units high.
    EXPECT_LT(shown.height(), 40.0);
    // The scene narrows its search by bounding rect and then tests the shape, so this lookup needs
    // both to be right. Bounds that are too small would lose the hit even with a correct shape.
    EXPECT_TRUE(scene->items(centre + QPointF(0, 4)).contains(item));
    for (const QPointF off : {QPointF(0, 40), QPointF(0, -60), QPointF(0, 150)}) {
      EXPECT_FALSE(scene->items(centre + off).contains(item)) << off.y();
    }
  }
}

TEST_F(SceneItemTest, StrokeGeometryEdges) {
  auto* dot = new FreehandStrokeItem("d", {{150, 10.0}}, std::nullopt);
  view_->plot_widget()->addItem(dot);
  // A single point can still be picked. The default 1 px pen plus padding 8 reaches 4.5 px from
  // the centre, so 3 px aside is a hit.
  EXPECT_TRUE(dot->shape().contains(dot->mapFromScene(scene_point(150, 10.0) + QPointF(3, 0))));
  EXPECT_EQ(dot->pen().widthF(), 1.0);
  EXPECT_TRUE(dot->pen().isCosmetic());

  // This item and the next live on the stack and must not be added to a scene, which would take
  // ownership and delete them too.
  FreehandStrokeItem empty("e", {}, QPen(Qt::red, 0));
  EXPECT_TRUE(empty.shape().isEmpty());
  EXPECT_EQ(empty.boundingRect(), QRectF(-4, -4, 9, 9));  // unit rect grown by max(1, 8) / 2
  EXPECT_EQ(empty.pick_padding(), 8.0);
  FreehandStrokeItem tight("t", {}, std::nullopt, std::nullopt, false, 1.0);
  // The padding of 1 asked for is raised to the lower bound of 4.
  EXPECT_EQ(tight.pick_padding(), 4.0);
}

TEST_F(SceneItemTest, SelectionHaloOnlyWhileSelected) {
  QPen pen(QColor("#ff0000"));
  pen.setWidth(1);
  QPen halo(QColor("#00ffff"));
  // Much wider than the 1 px stroke, so the halo shows about 4 px on either side of it. Its reach
  // of 4.5 px fits in the counted area, which extends 6 px above and below the line.
  halo.setWidth(9);
  auto* item = new FreehandStrokeItem("s", {{120, 10.0}, {180, 10.0}}, pen, halo);
  view_->plot_widget()->addItem(item);
  const QRect around = QRect(scene_point(150, 10.0).toPoint() - QPoint(10, 6), QSize(20, 12));
  EXPECT_EQ(count_color(grab_plot(), around, QColor("#00ffff"), 30), 0);
  item->setSelected(true);
  EXPECT_GT(count_color(grab_plot(), around, QColor("#00ffff"), 30), 0);
  // The item is still selected here, so the halo goes because its pen is gone.
  item->setSelectionPen(std::nullopt);
  EXPECT_EQ(count_color(grab_plot(), around, QColor("#00ffff"), 30), 0);
}

TEST_F(SceneItemTest, StrokePictureFollowsPansAndZooms) {
  QPen pen(QColor("#ff00ff"));
  pen.setWidth(3);
  auto* item = new FreehandStrokeItem("s", {{150, 9.5}, {150, 10.5}}, pen);  // a vertical stroke
  view_->plot_widget()->addItem(item);
  struct Step {
    const char* name;
    double x0, x1, y0, y1;
  };
  // The order matters, as each step starts from the picture the step before left. The pan moves
  // the range by 20 bars at the same scale, the zoom narrows it from 100 bars to 40, and the last
  // step changes the price scale alone.
  const Step steps[] = {{"start", 100, 200, 9.0, 11.0},
                        {"panned: only a translation", 120, 220, 9.0, 11.0},
                        {"zoomed", 130, 170, 9.0, 11.0},
                        {"price range changed", 130, 170, 9.4, 10.6}};
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    set_view(st.x0, st.x1, st.y0, st.y1);
    const QImage img = grab_plot();
    const QPoint mid = scene_px(150, 10.0);
    // The stroke is 3 px wide and the area 40 px high, so a full picture gives about 120 matching
    // pixels. Asking for more than 60 leaves room for soft edges but still fails on a stroke that
    // is half missing.
    EXPECT_GT(count_color(img, QRect(mid - QPoint(3, 20), QSize(7, 40)), QColor("#ff00ff"), 30), 60);
    // Nothing left where the stroke stood before (10 px aside).
    EXPECT_EQ(count_color(img, QRect(mid + QPoint(8, -20), QSize(6, 40)), QColor("#ff00ff"), 30), 0);
    EXPECT_EQ(count_color(img, QRect(mid - QPoint(14, 20), QSize(6, 40)), QColor("#ff00ff"), 30), 0);
  }
}

// ---- text items -----------------------------------------------------------------

TEST(InteractiveTextItemTest, MarkupTable) {
  struct Case {
    const char* name;
    InteractiveTextStyle style;
    QString want;
  };
  // Escaping has to come before the line feed becomes a <br/>, or the tag itself would be escaped.
  // #12345678 is read with its alpha first and written without it, as #345678. Sizes are cut to
  // whole points and raised to at least 6, so 9.7 gives 9 and 3 gives 6. Direction and alignment
  // words are trimmed and matched in any case; unknown ones become auto and left.
  const Case cases[] = {
      {"escaping, a line feed and a family with a quote",
       {QString("a<b & \"c\"\n'd'"), QVariant("#12345678"), QVariant(14), QString("O'Neil \"Sans\""), std::nullopt,
        QString("RTL"), QString("right")},
       "<div style=\"color:#345678;font-size:14pt;font-family:'O&#x27;Neil &quot;Sans&quot;';text-align:right;"
       "direction:rtl;white-space:pre-wrap;\">a&lt;b &amp; &quot;c&quot;<br/>&#x27;d&#x27;</div>"},
      {"size 3 gives 6 pt, no family, defaults",
       {QString("x"), std::nullopt, QVariant(3), QString(""), std::nullopt, QString(""), QString("")},
       "<div style=\"color:#ffffff;font-size:6pt;text-align:left;direction:auto;white-space:pre-wrap;\">x</div>"},
      {"unknown words fall back, an unreadable size and colour keep the old",
       {QString("y"), QVariant("not a colour"), QVariant("big"), std::nullopt, std::nullopt, QString("up"),
        QString("justify")},
       "<div style=\"color:#ffffff;font-size:12pt;text-align:left;direction:auto;white-space:pre-wrap;\">y</div>"},
      {"CENTER with a trailing blank, a real size cut to whole points",
       {QString("z"), QVariant(QColor(1, 2, 3)), QVariant(9.7), std::nullopt, std::nullopt, QString(" LTR"),
        QString("CENTER ")},
       "<div style=\"color:#010203;font-size:9pt;text-align:center;direction:ltr;white-space:pre-wrap;\">z</div>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a new item, because values a style leaves out or cannot be read stay as they
    // were. With a shared item the third row would show the 6 pt of the second instead of the
    // initial 12 pt.
    InteractiveTextItem item("t", "start");
    item.applyTextStyle(c.style);
    EXPECT_EQ(item.markup(), c.want);
  }
}

TEST(InteractiveTextItemTest, StyleKeepsWhatIsLeftOutAndAlignsEveryLine) {
  InteractiveTextItem item("t", "one\ntwo\nthree", QColor("#ff0000"));
  EXPECT_EQ(item.toPlainText(), "one\ntwo\nthree");
  InteractiveTextStyle centred;
  centred.text_align = QString("CENTER ");
  centred.font_size = QVariant(3);
  item.applyTextStyle(centred);
  EXPECT_EQ(item.font_size(), 6);
  EXPECT_EQ(item.text_color(), QColor("#ff0000"));
  EXPECT_EQ(item.raw_text(), "one\ntwo\nthree");
  EXPECT_EQ(item.text_alignment(), "center");
  EXPECT_EQ(item.text_direction(), "auto");
  // The text shows the characters, broken where the line feeds were.
  EXPECT_EQ(item.toPlainText().split(QChar::LineSeparator).size() + item.toPlainText().count('\n'), 3);
  // Line breaks need not start new blocks, so three lines may sit in one block and the count has
  // just a lower bound. Alignment is checked on each block and again on the document's default
  // option.
  int blocks = 0;
  for (QTextBlock b = item.document()->begin(); b.isValid(); b = b.next(), ++blocks) {
    EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  }
  EXPECT_GE(blocks, 1);
  EXPECT_EQ(item.document()->defaultTextOption().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(item.document()->defaultTextOption().textDirection(), Qt::LayoutDirectionAuto);

  // Only the text is set, so the centring from the first style must survive. The text is taken as
  // plain characters: a<b shows as typed and does not open a tag.
  InteractiveTextStyle less;
  less.text = QString("a<b");
  item.applyTextStyle(less);
  EXPECT_EQ(item.toPlainText(), "a<b");
  EXPECT_EQ(item.text_alignment(), "center");
}

TEST_F(SceneItemTest, TextAnchorsOnItsChartPointAtAnyZoom) {
  auto* text = new InteractiveTextItem("t", "Note", "#ffffff");  // anchor (0, 1): bottom left
  text->setPos(150, 10.0);
  view_->plot_widget()->addItem(text);
  for (double span : {100.0, 20.0}) {
    SCOPED_TRACE(span);
    set_view(150 - span / 2, 150 + span / 2, 9.0, 11.0);
    settle();
    const QRectF box = shown_rect(text);
    const QPointF point = scene_point(150, 10.0);
    EXPECT_NEAR(box.left(), point.x(), 0.5);
    EXPECT_NEAR(box.bottom(), point.y(), 0.5);
  }
  // Measured at a span of 20 bars and compared at 100, so a label that scaled with the chart would
  // be off by a factor of five.
  const double w = shown_rect(text).width();
  set_view(100, 200, 9.0, 11.0);
  settle();
  EXPECT_NEAR(shown_rect(text).width(), w, 1e-6);
}

TEST_F(SceneItemTest, TextListenerMayRemoveTheItemInsideItsSignals) {
  auto* text = new InteractiveTextItem("t", "Remove me", "#ffffff", QPointF(0, 1), true);
  text->setPos(150, 10.0);
  text->setZValue(90);
  view_->plot_widget()->addItem(text);
  settle();
  // Becomes null once the object is destroyed, which lets the checks below tell an item that was
  // taken out of the scene from one that is deleted.
  QPointer<InteractiveTextItem> watch(text);
  int heard = 0;
  QObject::connect(text, &InteractiveTextItem::double_clicked, view_.get(), [&](const QString& id) {
    ++heard;
    EXPECT_EQ(id, "t");
    // Runs inside the item's own double-click handler. The item may leave the scene at once but
    // must outlive the handler, so its deletion has to be put off.
    view_->drawing_tools()->_remove_plot_item(text);
  });
  const QPoint at = shown_rect(text).center().toPoint();
  QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(watch->scene(), nullptr);
  // Asks for the put-off deletions by type, since processEvents cannot be relied on to deliver
  // them outside a running event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
}

}  // namespace
}  // namespace orvanta::test
