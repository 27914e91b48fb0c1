#pragma once

// ChartGridOverlayItem: the chart's dotted grid, painted in scene pixels over
// the plot's data area. The positions of its lines are asked from the owner
// at every paint.

#include <QRectF>

#include "charting/canvas/graphics_object.h"

namespace orvanta {

class NativeChartView;

class ChartGridOverlayItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit ChartGridOverlayItem(NativeChartView* owner);

  void sync_geometry();
  // The data area moves with every resize and axis refit, not only with the
  // view's own calls.
  void viewTransformChanged() override { sync_geometry(); }
  QRectF bounds() const { return _bounds; }

  QRectF boundingRect() const override { return _bounds; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  NativeChartView* _owner;
  QRectF _bounds;
};

}  // namespace orvanta
