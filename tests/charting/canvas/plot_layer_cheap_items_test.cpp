// Items that paint faster than a kept picture is checked and put back get
// no picture: while every shown data item is such an item, each repaint is a
// direct paint; one shown item of any other kind brings the picture back.

#include <functional>
#include <memory>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPen>
#include <gtest/gtest.h>

#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/plot_layer_effect.h"
#include "charting/canvas/view_box.h"
#include "support/image_diff.h"

namespace orvanta::canvas {
namespace {

using test::max_channel_diff;

class PlotLayerCheapItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switch is static and shared by every canvas in the process, so it is set here and again
    // in TearDown, whatever a test left behind.
    PlotLayerEffect::setKeepingEnabled(true);
    box_ = new ViewBox();
    canvas_ = std::make_unique<PlotCanvas>(box_, QList<AxisItem*>{});
    canvas_->resize(420, 300);
    canvas_->show();
    box_->setRange(Range{0, 100}, Range{0, 100}, 0.0);
    cheap_ = rect(10, 10, 40, 40, QColor(200, 40, 40, 150));
    cheap_child_ = new QGraphicsRectItem(20, 20, 10, 10, cheap_);
    cheap_child_->setBrush(QColor(250, 200, 0, 170));
    other_cheap_ = rect(50, 40, 30, 30, QColor(40, 200, 40));
    // The child is marked on its own, as a mark on the parent does not cover it; a case below
    // unmarks just the child and expects a picture again.
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(cheap_), static_cast<QGraphicsItem*>(cheap_child_),
                                static_cast<QGraphicsItem*>(other_cheap_)}) {
      PlotLayerEffect::setCheapToPaint(item);
    }
    QApplication::processEvents();
  }
  void TearDown() override {
    canvas_.reset();
    PlotLayerEffect::setKeepingEnabled(true);
  }

  // The new item is not marked cheap, so one added after SetUp counts as costly until a test marks
  // it. A pen of width 0 is cosmetic and stays one pixel wide at any range.
  QGraphicsRectItem* rect(double x, double y, double w, double h, const QColor& fill) {
    auto* item = new QGraphicsRectItem(x, y, w, h);
    item->setBrush(fill);
    item->setPen(QPen(QColor(20, 20, 20), 0));
    item->setZValue(90);
    canvas_->addItem(item, true);
    return item;
  }
  PlotLayerEffect& layer() const { return *box_->layerEffect(); }
  // Events are handled first, so that pending changes and layout are in place before the viewport
  // is rendered into the image.
  QImage frame() {
    QApplication::processEvents();
    QImage image(canvas_->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    canvas_->viewport()->render(&image);
    return image;
  }
  // Gives the reference frame by painting once with keeping switched off. It is switched on again
  // before returning, or the frames that follow could never be reused.
  QImage direct() {
    PlotLayerEffect::setKeepingEnabled(false);
    QImage image = frame();
    PlotLayerEffect::setKeepingEnabled(true);
    return image;
  }
  // Several unchanged frames, each the bytes of a direct paint; whether
  // the last one came from a kept picture.
  bool steady_frames_reuse(const char* when) {
    SCOPED_TRACE(when);
    const QImage reference = direct();
    // One frame is not enough, because a picture is made only after a paint finds nothing changed
    // since the one before; by the fifth frame a kept picture would be in use.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(max_channel_diff(frame(), reference), 0) << "frame " << i;
    return layer().lastPaintReused();
  }

  std::unique_ptr<PlotCanvas> canvas_;
  ViewBox* box_ = nullptr;
  QGraphicsRectItem* cheap_ = nullptr;
  QGraphicsRectItem* cheap_child_ = nullptr;
  QGraphicsRectItem* other_cheap_ = nullptr;
};

TEST_F(PlotLayerCheapItemsTest, APictureIsKeptOnlyWhileAShownItemIsNotCheap) {
  // Null until the third case creates the item. The later cases reach it through this captured
  // reference, so the table must run in order.
  QGraphicsRectItem* costly = nullptr;
  struct Case {
    const char* name;
    std::function<void()> change;
    bool want_kept;
  };
  const Case cases[] = {
      {"only cheap items", [] {}, false},
      {"a cheap item changes", [&] { cheap_->setBrush(QColor(90, 90, 250)); }, false},
      {"an item of another kind is added", [&] { costly = rect(30, 60, 30, 20, QColor(0, 255, 255, 160)); }, true},
      {"it is hidden", [&] { costly->hide(); }, false},
      {"it is shown again", [&] { costly->show(); }, true},
      {"it is marked cheap", [&] {
         PlotLayerEffect::setCheapToPaint(costly);
         costly->update();
       },
       false},
      {"a cheap item's child is not cheap", [&] {
         // Only the child loses its mark, while its parent stays cheap. In the last case hiding
         // the parent hides the child too, which leaves only cheap items on show.
         PlotLayerEffect::setCheapToPaint(cheap_child_, false);
         cheap_child_->update();
       },
       true},
      {"the child is hidden with its parent", [&] { cheap_->hide(); }, false},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(steady_frames_reuse(c.name), c.want_kept) << c.name;
    // A picture kept from an earlier case must also be gone, not merely unused: "it is hidden"
    // follows a case that had one.
    if (!c.want_kept) { EXPECT_FALSE(layer().hasKeptPicture()) << c.name; }
  }
}

}  // namespace
}  // namespace orvanta::canvas
