#pragma once

// LastPriceOverlayItem: the price label on the right axis (the last price,
// and the price tags of line drawings). This is its construction surface;
// minimum_axis_width() gives the price axis the room the label needs, 52 px
// until the label lays itself out.

#include "charting/canvas/graphics_object.h"

namespace orvanta {

class NativeChartView;

class LastPriceOverlayItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit LastPriceOverlayItem(NativeChartView* owner, bool hide_when_outside_plot = false);

  double minimum_axis_width() const { return 52.0; }
  void sync_geometry() {}

  QRectF boundingRect() const override { return {}; }
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

 private:
  NativeChartView* _owner;
  bool _hide_when_outside_plot;
};

}  // namespace orvanta
