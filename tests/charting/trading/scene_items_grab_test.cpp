// All scene items of the drawings and chart trading on one offscreen chart.
// Set ORVANTA_GRAB_DIR to keep the picture.

#include <QDir>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/drawing_tools/editable_path_roi.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/drawing_tools/interactive_text_item.h"
#include "charting/drawing_tools/level_band_overlay_item.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "trade_overlay_fixture.h"

namespace orvanta::test {
namespace {

// Adds nothing to TradeOverlayTest; it only gives this suite its own name.
class SceneItemsGrabTest : public TradeOverlayTest {};

TEST_F(SceneItemsGrabTest, OneChartShowsEveryItem) {
  canvas::CanvasScene* scene = view_->plot_widget()->canvasScene();

  // Entry with its menu open, and its stop-loss pinned beside it.
  auto entry_state = state("entry", 10.4, "BUY 0.10", {"X"}, {"5", "10", "25", "50", "RF"});
  // Each item gets a colour of its own, so that counting pixels of that colour in the picture
  // shows that this item, and not a neighbour, was painted.
  entry_state.line_color = "#ff00ff";
  entry_state.label_color = "#ff00ff";
  fake()->states.insert("entry", entry_state);
  auto sl_state = state("sl", 10.4, "SL", {"X"});
  sl_state.label_color = "#ff3030";
  fake()->states.insert("sl", sl_state);
  // The menu is opened by putting the id into the view's set of open menus instead of clicking the
  // label.
  view_->_managed_trade_open_menu_ids.insert("entry");
  auto* entry = new ManagedTradeActionOverlayItem(view_.get(), "entry");
  auto* sl = new ManagedTradeActionOverlayItem(view_.get(), "sl");
  scene->addItem(entry);
  scene->addItem(sl);
  // The entry is laid out before the stop, because the stop's place is measured from the entry's
  // row.
  entry->sync_geometry();
  sl->sync_geometry();

  // A level band across the left part.
  const QPointF a = *view_->_scene_pos_for_plot_point(105, 9.3);
  // Both ends use the price 9.3, which makes the band a horizontal line. Dereferencing the results
  // needs both points to map to the scene.
  const QPointF b = *view_->_scene_pos_for_plot_point(140, 9.3);
  auto* band = new LevelBandOverlayItem;
  scene->addItem(band);
  band->set_layout(
      {QVariantMap{{"x1", a.x()}, {"y1", a.y()}, {"x2", b.x()}, {"y2", b.y()}, {"color", "#00ff00"}, {"width", 2}}},
      {QVariantMap{{"text", "61.8%"}, {"x", b.x() + 2}, {"y", b.y()}, {"color", "#00ff00"}}});

  // A rotated label.
  auto* label = new AnnotationLabelItem;
  scene->addItem(label);
  AnnotationLabelState ls;
  ls.text = "Rotated";
  ls.scene_pos = *view_->_scene_pos_for_plot_point(112, 10.5);
  ls.rotation_deg = 90;
  ls.show_fill = true;
  ls.fill_color = QColor("#0000ff");
  ls.z_value = 118;
  label->set_state(ls);

  // A stroke, a styled text and a path with handles.
  QPen pen(QColor("#ffff00"));
  pen.setWidth(3);
  auto* stroke = new FreehandStrokeItem("pen", {{120, 9.6}, {125, 9.9}, {130, 9.5}, {135, 9.8}}, pen);
  stroke->setZValue(90);
  // Stroke, text and path go in through the plot widget and are given in bars and prices, while
  // the items above are given in scene coordinates.
  view_->plot_widget()->addItem(stroke);
  auto* text = new InteractiveTextItem("txt", "Styled\ntext");
  text->setPos(150, 9.4);
  text->setZValue(90);
  view_->plot_widget()->addItem(text);
  InteractiveTextStyle style;
  style.color = QVariant("#00ffff");
  style.font_size = QVariant(16);
  style.text_align = QString("center");
  text->applyTextStyle(style);
  auto* path = new EditablePathROI({{160, 10.6}, {170, 10.2}, {180, 10.6}}, false, Qt::ControlModifier, 12.0,
                                   QPointF(0, 0), EditablePathOptions{QPen(QColor("#ff8000"), 2), true});
  path->setZValue(90);
  view_->plot_widget()->addItem(path);

  // One picture is taken after the last item is in place, and every pixel count below reads it.
  const QImage img = grab_plot();
  // Saving comes before the checks, so a failing run still leaves its picture. The folder must
  // exist already, as QImage::save does not create one.
  if (const QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR"); !dir.isEmpty()) {
    img.save(QDir(dir).filePath("scene_items.png"));
  }

  ASSERT_TRUE(entry->isVisible() && entry->is_menu_visible());
  EXPECT_NEAR(sl->layout_union().right(), entry->layout_union().left() - 5, 1e-9);
  EXPECT_GT(count_color(img, entry->label_rect().toAlignedRect(), QColor("#ff00ff"), 40), 0);
  // Four pixels are cut off each side so that the count looks inside the menu and not at its
  // border.
  EXPECT_GT(count_color(img, entry->menu_rect().toAlignedRect().adjusted(4, 4, -4, -4), QColor("#f8fafc"), 40), 0);
  EXPECT_GT(count_color(img, sl->label_rect().toAlignedRect(), QColor("#ff3030"), 40), 0);
  // With both ends at one height the rectangle is almost flat; two more pixels above and below
  // leave room for the line's width.
  EXPECT_GT(count_color(img, QRectF(a, b).toAlignedRect().adjusted(0, -2, 0, 2), QColor("#00ff00"), 10), 20);
  // Turned by 90 degrees the label's fill is taller than wide, right-below... about its anchor.
  const QRect label_box = label->mapRectToScene(label->boundingRect()).toAlignedRect();
  EXPECT_GT(label_box.height(), label_box.width());
  EXPECT_GT(count_color(img, label_box, QColor("#0000ff"), 10), 50);
  EXPECT_GT(count_color(img, QRect(scene_px(120, 9.9), scene_px(135, 9.5)).normalized(), QColor("#ffff00"), 40), 20);
  // The text sits in plot coordinates, so deviceTransform takes its box to viewport pixels, which
  // also holds for an item that ignores the view's scaling.
  const QRect text_box =
      text->deviceTransform(view_->plot_widget()->viewportTransform()).mapRect(text->boundingRect()).toAlignedRect();
  EXPECT_GT(count_color(img, text_box, QColor("#00ffff"), 60), 10);
  EXPECT_GT(count_color(img, QRect(scene_px(160, 10.6), scene_px(180, 10.2)).normalized(), QColor("#ff8000"), 40), 20);
  // The count is asserted first, since the loop would pass on an empty list.
  ASSERT_EQ(path->handles().size(), 3);
  for (auto* h : path->handles()) EXPECT_TRUE(h->isVisible());
}

}  // namespace
}  // namespace orvanta::test
