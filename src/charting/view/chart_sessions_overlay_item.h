#pragma once

// ChartSessionsOverlayItem: paints the session boxes and day, week and month
// separators behind the candles (scene pixels) from the owner's payload.

#include <QRectF>

#include "charting/canvas/graphics_object.h"

namespace orvanta {

class NativeChartView;

class ChartSessionsOverlayItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit ChartSessionsOverlayItem(NativeChartView* owner);

  void sync_geometry();

  QRectF boundingRect() const override { return _bounds; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  NativeChartView* _owner;
  QRectF _bounds;
};

}  // namespace orvanta
