#pragma once

// PriceAxis: the right axis of the chart; its tick texts are prices written
// with the symbol's decimals by the owner view.

#include "charting/canvas/axis_item.h"

namespace orvanta {

class NativeChartView;

class PriceAxis : public canvas::AxisItem {
  Q_OBJECT

 public:
  explicit PriceAxis(NativeChartView* owner, Edge edge = Right);

  QStringList tickStrings(const QList<double>& values, double scale, double spacing) const override;

 private:
  NativeChartView* _owner;
};

}  // namespace orvanta
