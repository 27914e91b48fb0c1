#pragma once

// GaplessTimeAxis: the bottom axis of the chart. Its ticks are plot x values
// (bar positions); their texts are the bar times, formatted by the owner view
// in its display zone, with a day line over the first tick of each calendar
// day when the view spans at most 7 days.

#include "charting/canvas/axis_item.h"

namespace orvanta {

class NativeChartView;

class GaplessTimeAxis : public canvas::AxisItem {
  Q_OBJECT

 public:
  explicit GaplessTimeAxis(NativeChartView* owner, Edge edge = Bottom);

  QStringList tickStrings(const QList<double>& values, double scale, double spacing) const override;

 private:
  NativeChartView* _owner;
};

}  // namespace orvanta
