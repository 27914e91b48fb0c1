/*
 * Adds a graphics item to the chart, through the plot or straight in the scene, has the drawing
 * tools remove it, and checks two stages: at once it is alive but unparented, hidden and out of
 * the scene, and after the deferred deletes it is gone.
 */
#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QPointer>

#include "chart_fixture.h"
#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/level_band_overlay_item.h"

namespace orvanta::test {
namespace {

class PlainItem : public QGraphicsRectItem {
 public:
  explicit PlainItem(bool* deleted) : QGraphicsRectItem(0, 0, 10, 10), deleted_(deleted) {}
  // Reports the destruction through a flag, so the flag must outlive the item.
  ~PlainItem() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

TEST_F(ChartTest, RemovePlotItemTakesItOutAtOnceAndDestroysItLater) {
  struct Case {
    const char* name;
    bool in_plot;  // else straight in the scene
    bool object;   // a graphics object, else a plain item
  };
  const Case cases[] = {{"an object in the plot", true, true},
                        {"an object in the scene", false, true},
                        {"a plain item in the plot", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool plain_deleted = false;
    QGraphicsItem* item = c.object ? static_cast<QGraphicsItem*>(new LevelBandOverlayItem)
                                   : static_cast<QGraphicsItem*>(new PlainItem(&plain_deleted));
    // Null from the start for a plain item, which is no QObject; its flag stands in.
    QPointer<QGraphicsObject> object = item->toGraphicsObject();
    if (c.in_plot) {
      view_->plot_widget()->addItem(item);
    } else {
      view_->plot_widget()->canvasScene()->addItem(item);
    }
    ASSERT_NE(item->scene(), nullptr);
    view_->drawing_tools()->_remove_plot_item(item);
    // These reads need the item alive: removal may only schedule its destruction.
    EXPECT_EQ(item->scene(), nullptr);
    EXPECT_EQ(item->parentItem(), nullptr);
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(plain_deleted);
    // processEvents() alone can leave deferred deletes pending outside a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (c.object) {
      EXPECT_TRUE(object.isNull());
    } else {
      EXPECT_TRUE(plain_deleted);
    }
  }
  view_->drawing_tools()->_remove_plot_item(nullptr);
}

}  // namespace
}  // namespace orvanta::test
