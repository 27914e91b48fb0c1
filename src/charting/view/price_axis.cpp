/*
 * Turns the axis's tick values into texts by asking the owner view to format each price; without
 * an owner every text is empty.
 */
#include "charting/view/price_axis.h"

#include "charting/view/native_chart_view.h"

namespace orvanta {

PriceAxis::PriceAxis(NativeChartView* owner, Edge edge) : canvas::AxisItem(edge), _owner(owner) {
  setShowValues(true);
}

QStringList PriceAxis::tickStrings(const QList<double>& values, double, double) const {
  QStringList out;
  out.reserve(values.size());
  for (double v : values) out.append(_owner ? _owner->_format_price_axis_value(v) : QString());
  return out;
}

}  // namespace orvanta
