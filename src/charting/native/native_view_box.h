#pragma once

// NativeViewBox: the chart's view box. It holds its owner view so that the
// chart's own pan and wheel rules can take over the drag and wheel handlers.

#include "charting/canvas/view_box.h"

namespace orvanta {

class NativeChartView;

class NativeViewBox : public canvas::ViewBox {
  Q_OBJECT

 public:
  explicit NativeViewBox(NativeChartView* owner);

  NativeChartView* owner() const { return _owner; }

 private:
  NativeChartView* _owner;
};

}  // namespace orvanta
