/*
 * Checks the draggable guide lines and horizontal rays of the chart: where they are laid out, when
 * they show, and how they answer presses, moves, releases and hovering. Mouse and hover events are
 * built by hand and sent straight to an item, so the scene's own search for the item under the
 * pointer plays no part. Expected positions come from the view's own mapping between plot and
 * scene, and drags are judged by the logged order of signals together with the final value. Most
 * tests are tables whose cases each build a fresh item on the same fixed window.
 */
#include <functional>
#include <memory>

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>

#include "chart_fixture.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

// Records the six signals of an item in the order they fire.
template <typename Item>
QStringList* record(Item* item, QObject* context) {
  // The caller owns the list and must keep it alive as long as the connections. They end with the
  // context object, so the tests pass the item itself and delete it before the list goes.
  auto* log = new QStringList;
  QObject::connect(item, &Item::sigClicked, context, [log] { *log << "clicked"; });
  QObject::connect(item, &Item::sigPressed, context, [log] { *log << "pressed"; });
  QObject::connect(item, &Item::sigDragged, context, [log] { *log << "dragged"; });
  QObject::connect(item, &Item::sigPositionChanged, context, [log] { *log << "changed"; });
  QObject::connect(item, &Item::sigPositionChangeFinished, context, [log] { *log << "finished"; });
  QObject::connect(item, &Item::sigReleased, context,
                   [log](bool moved) { *log << (moved ? "released(true)" : "released(false)"); });
  return log;
}

class GuideLineTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    // The tables need a window that contains x 140 to 150 and price 10, but not x 50 or 260, nor
    // prices 8.5, 11.5 or 12. Dragged lines round to steps of 0.05 here.
    show_fixed_window(0.05);
  }
  canvas::CanvasScene* scene() const { return view_->plot_widget()->canvasScene(); }
  // Fills in both the scene position and the item's local one, since no scene dispatch does it for
  // a hand-made event.
  void mouse(QGraphicsItem* item, QEvent::Type type, QPointF scene_pos) {
    QGraphicsSceneMouseEvent e(type);
    e.setButton(Qt::LeftButton);
    // On a release, button() still names the button that went up, while buttons() lists those
    // still held, which is none.
    e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    e.setScenePos(scene_pos);
    e.setPos(item->mapFromScene(scene_pos));
    scene()->sendEvent(item, &e);
  }
  // Dereferences the optional unchecked, so the view must already have a valid range.
  QPointF scene_point(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
};

// Case and surrounding spaces do not matter. Text that does not name the vertical, even an empty
// one, gives a horizontal line.
TEST_F(GuideLineTest, OrientationFromItsText) {
  struct Case {
    const char* text;
    bool vertical;
  };
  const Case cases[] = {{"V", true}, {"  vertical ", true}, {"vert", true}, {"", false}, {"h", false}, {"x", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    GuideLineItem line(view_.get(), c.text);
    EXPECT_EQ(line.is_vertical(), c.vertical);
  }
}

// With auto_show, laying the line out also makes it visible; without it, the layout leaves
// visibility as the owner set it, as a crosshair line needs.
TEST_F(GuideLineTest, LayoutAndVisibilityTable) {
  const QRectF data = view_->_plot_data_scene_rect();
  struct Case {
    const char* name;
    QString orientation;
    bool auto_show;
    bool shown_before;
    double value;
    bool want_visible;
  };
  const Case cases[] = {
      {"horizontal inside", "h", true, false, 10.0, true},
      {"horizontal above the range is laid out above the plot", "h", true, false, 12.0, true},
      {"vertical inside", "v", true, false, 150.0, true},
      {"crosshair line hidden stays hidden", "h", false, false, 10.0, false},
      {"crosshair line shown stays shown", "h", false, true, 10.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three flags are movable, interactive and auto_show.
    auto* line = new GuideLineItem(view_.get(), c.orientation, false, false, c.auto_show);
    scene()->addItem(line);
    // Set before setValue, because that call does the layout which may change the visibility.
    line->setVisible(c.shown_before);
    line->setValue(c.value);
    EXPECT_EQ(line->isVisible(), c.want_visible);
    if (line->is_vertical()) {
      EXPECT_NEAR(line->line_start().x(), scene_point(c.value, 10.0).x(), 1e-6);
      EXPECT_DOUBLE_EQ(line->line_start().y(), data.top());
      EXPECT_DOUBLE_EQ(line->line_end().y(), data.bottom());
    } else {
      const double y = *view_->_scene_y_for_price(c.value);
      EXPECT_DOUBLE_EQ(line->line_start().y(), y);
      EXPECT_DOUBLE_EQ(line->line_start().x(), data.left());
      EXPECT_DOUBLE_EQ(line->line_end().x(), data.right());
      if (c.value > 11.0) {
        // The line is not clamped to the plot's edge: 12.0 lies above the range, so its y is
        // smaller than the top.
        EXPECT_LT(y, data.top());
      }
    }
    delete line;
  }
}

// Hits are decided by shape(), not by the painted stroke, so even a hairline can be grabbed within
// about 2.5 px on either side.
TEST_F(GuideLineTest, ZeroWidthPenStillGetsAFivePixelHitBand) {
  auto* line = new GuideLineItem(view_.get(), "h");
  scene()->addItem(line);
  line->setPen(QPen(QColor("#ffffff"), 0));
  line->setValue(10.0);
  const double y = *view_->_scene_y_for_price(10.0);
  const QRectF hit = line->shape().boundingRect();
  EXPECT_NEAR(hit.height(), 5.0, 0.01);
  EXPECT_NEAR(hit.center().y(), y, 0.01);
  // The bounding rectangle has to enclose the shape, or the scene could miss the item when it
  // looks for hits or repaints.
  EXPECT_LE(line->boundingRect().top(), y - 4.0);  // 2 px half band + 2 px growth
  EXPECT_GE(line->boundingRect().bottom(), y + 4.0);
  delete line;
}

// A press gives clicked and pressed even on a locked line. The signals dragged, changed and
// finished, and released(true), need a value that really changed. With steps of 0.05, 10.51 is
// 210.2 steps and becomes 10.5, whereas 10.01 and 9.99 are 200.2 and 199.8 steps and both round
// back to 10.0.
TEST_F(GuideLineTest, DragSignalSequences) {
  struct Case {
    const char* name;
    bool movable;
    QList<double> move_prices;
    QStringList want_signals;
    double want_value;
  };
  const Case cases[] = {
      {"locked line never moves", false, {10.5, 10.6}, {"clicked", "pressed", "released(false)"}, 10.0},
      {"movable line follows, rounded to the minimum move",
       true,
       {10.51},
       {"clicked", "pressed", "dragged", "changed", "finished", "released(true)"},
       10.5},
      {"moves that map to the same value do not count", true, {10.01, 9.99}, {"clicked", "pressed", "released(false)"},
       10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* line = new GuideLineItem(view_.get(), "h", c.movable, true, true);
    scene()->addItem(line);
    line->setValue(10.0);
    // Recording starts after setValue, so that nothing the initial placement emits gets into the
    // log.
    std::unique_ptr<QStringList> log(record(line, line));
    const double x = 150.0;
    mouse(line, QEvent::GraphicsSceneMousePress, scene_point(x, 10.0));
    for (double p : c.move_prices) mouse(line, QEvent::GraphicsSceneMouseMove, scene_point(x, p));
    mouse(line, QEvent::GraphicsSceneMouseRelease, scene_point(x, c.move_prices.last()));
    EXPECT_EQ(*log, c.want_signals);
    EXPECT_NEAR(line->value(), c.want_value, 1e-9);
    delete line;
  }
}

// Unlike a guide line, a ray hides when its price is outside the range. It runs from its anchor to
// the right edge, so an anchor beyond that edge leaves nothing to draw, while one left of the view
// only cuts the start off at the left edge.
TEST_F(GuideLineTest, RayLayoutTable) {
  const QRectF data = view_->_plot_data_scene_rect();
  struct Case {
    const char* name;
    double x, price;
    bool want_visible;
    bool starts_at_plot_left;
  };
  const Case cases[] = {
      {"inside", 150, 10.0, true, false},
      {"price above the range hides", 150, 11.5, false, false},
      {"price below the range hides", 150, 8.5, false, false},
      {"anchor right of the plot hides", 260, 10.0, false, false},
      {"anchor left of the view starts at the plot's left edge", 50, 10.0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* ray = new HorizontalRayItem(view_.get(), true, true, true);
    scene()->addItem(ray);
    // Selected so that the handle counts towards the bounding rectangle checked below.
    ray->setSelected(true);
    ray->setAnchor(c.x, c.price);
    EXPECT_EQ(ray->isVisible(), c.want_visible);
    if (c.want_visible) {
      const QPointF anchor = scene_point(c.x, c.price);
      EXPECT_DOUBLE_EQ(ray->line_end().x(), data.right());
      EXPECT_DOUBLE_EQ(ray->line_start().x(), c.starts_at_plot_left ? data.left() : anchor.x());
      // The selected handle sits on the anchor even outside the plot.
      EXPECT_TRUE(ray->boundingRect().contains(anchor));
    }
    // The next layout that fits shows it again.
    ray->setAnchor(150, 10.0);
    EXPECT_TRUE(ray->isVisible());
    delete ray;
  }
}

// The mode is chosen at the press and kept until the release. In "anchor" mode the anchor goes to
// the pointer: pressed 8 px away and dragged 30 px, it moves 38 px to the right. In "move" mode
// the grip distance is kept: pressed 40 px away, the anchor still moves just 30 px.
TEST_F(GuideLineTest, RayDragMovesTheAnchorOrTheWholeRay) {
  struct Case {
    const char* name;
    bool selected;
    double press_dx_px;  // press this far right of the anchor
    QString want_mode;
  };
  const Case cases[] = {
      {"selected, pressed within 10 px: the anchor jumps to the pointer", true, 8, "anchor"},
      {"selected, pressed elsewhere: the ray shifts", true, 40, "move"},
      {"unselected, pressed near the anchor: the ray shifts", false, 8, "move"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* ray = new HorizontalRayItem(view_.get(), true, true, true);
    scene()->addItem(ray);
    ray->setSelected(c.selected);
    ray->setAnchor(140, 10.0);
    std::unique_ptr<QStringList> log(record(ray, ray));
    const QPointF anchor = scene_point(140, 10.0);
    const QPointF press = anchor + QPointF(c.press_dx_px, 0);
    // Right and up: scene y shrinks upwards, so the price rises.
    const QPointF to = press + QPointF(30, -20);
    mouse(ray, QEvent::GraphicsSceneMousePress, press);
    EXPECT_EQ(ray->drag_mode(), c.want_mode);
    mouse(ray, QEvent::GraphicsSceneMouseMove, to);
    const QPointF pointer = *view_->_scene_to_point(to);
    // Converting the press point after the move is fine, as the drag does not change the view's
    // range.
    const QPointF pressed = *view_->_scene_to_point(press);
    if (c.want_mode == "anchor") {
      EXPECT_NEAR(ray->startPlotX(), pointer.x(), 1e-9);
      EXPECT_NEAR(ray->priceValue(), pointer.y(), 1e-9);  // not rounded
    } else {
      EXPECT_NEAR(ray->startPlotX(), 140 + pointer.x() - pressed.x(), 1e-9);
      EXPECT_NEAR(ray->priceValue(), 10.0 + pointer.y() - pressed.y(), 1e-9);
    }
    mouse(ray, QEvent::GraphicsSceneMouseRelease, to);
    EXPECT_EQ(*log, QStringList({"clicked", "pressed", "dragged", "changed", "finished", "released(true)"}));
    // An empty mode means that no drag is running.
    EXPECT_TRUE(ray->drag_mode().isEmpty());
    delete ray;
  }
}

TEST_F(GuideLineTest, HoverCursorsTable) {
  struct Case {
    const char* name;
    // A factory rather than an item, so that each case creates its own item when its turn comes.
    std::function<QGraphicsItem*()> make;
    Qt::CursorShape want_hover;
  };
  // The cursor shows the directions an item can be dragged in: up and down for a horizontal line,
  // sideways for a vertical one, both for a ray.
  const Case cases[] = {
      {"movable horizontal line", [this] { return new GuideLineItem(view_.get(), "h", true); }, Qt::SizeVerCursor},
      {"movable vertical line", [this] { return new GuideLineItem(view_.get(), "v", true); }, Qt::SizeHorCursor},
      {"locked line", [this] { return new GuideLineItem(view_.get(), "h", false); }, Qt::ArrowCursor},
      {"movable ray", [this] { return new HorizontalRayItem(view_.get(), true); }, Qt::SizeAllCursor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Owns the item although the scene holds it too; a deleted item takes itself out of its scene.
    std::unique_ptr<QGraphicsItem> item(c.make());
    scene()->addItem(item.get());
    item->show();  // hidden items get no hover events
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    scene()->sendEvent(item.get(), &enter);
    EXPECT_EQ(item->cursor().shape(), c.want_hover);
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    scene()->sendEvent(item.get(), &leave);
    // An item with no cursor of its own also reports the arrow, so this holds whether leaving
    // resets the cursor or removes it.
    EXPECT_EQ(item->cursor().shape(), Qt::ArrowCursor);
  }
}

// Being non-interactive outweighs being movable: the first line is movable, yet takes neither
// buttons nor hover.
TEST_F(GuideLineTest, NonInteractiveLineTakesNoButtonAndKeepsItsCursor) {
  GuideLineItem line(view_.get(), "h", true, false);
  EXPECT_EQ(line.acceptedMouseButtons(), Qt::NoButton);
  EXPECT_FALSE(line.acceptHoverEvents());
  // With no cursor set, the item does not override the pointer shape of what lies beneath it.
  EXPECT_FALSE(line.hasCursor());
  GuideLineItem live(view_.get(), "h", true, true);
  EXPECT_EQ(live.acceptedMouseButtons(), Qt::LeftButton);
}

// The price is rounded to the minimum move first and then printed: 1.234 / 0.05 is 24.68, so 25
// steps give 1.25, where the precision alone would give 1.23. A move of 0 means there is no step,
// and 1234.6 is rounded by the precision to 1235.
TEST_F(GuideLineTest, PriceTexts) {
  struct Case {
    const char* name;
    int precision;
    double move;
    double price;
    bool trim;
    QString want;
  };
  const Case cases[] = {
      {"rounded to the minimum move", 2, 0.05, 1.234, false, "1.25"},
      {"trailing zeros kept", 5, 0.00001, 1.1, false, "1.10000"},
      {"trailing zeros trimmed on request", 5, 0.00001, 1.1, true, "1.1"},
      {"whole number trimmed", 2, 0.01, 3.0, true, "3"},
      {"precision 0", 0, 0.0, 1234.6, false, "1235"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_price_precision(c.precision, c.move);
    EXPECT_EQ(view_->_format_price_value(c.price, c.trim), c.want);
    // The axis and alert formatters take no trim flag, so they are compared with the untrimmed
    // texts.
    if (!c.trim) {
      EXPECT_EQ(view_->_format_price_axis_value(c.price), c.want);
      EXPECT_EQ(view_->_format_price_alert_value(c.price), c.want);
    }
  }
}

}  // namespace
}  // namespace orvanta::test
