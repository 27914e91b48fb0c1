/*
 * Turns tick positions into time labels for the chart's bottom axis. The owner view maps each
 * position to a time, converts it to its display zone and formats it; this code decides which
 * ticks start a new day.
 */
#include "charting/view/gapless_time_axis.h"

#include "charting/view/native_chart_view.h"

namespace orvanta {

GaplessTimeAxis::GaplessTimeAxis(NativeChartView* owner, Edge edge) : canvas::AxisItem(edge), _owner(owner) {
  setShowValues(true);
}

QStringList GaplessTimeAxis::tickStrings(const QList<double>& values, double, double) const {
  QStringList out;
  out.reserve(values.size());
  if (!_owner) {
    // Even without an owner, the result holds one string per tick.
    for (qsizetype i = 0; i < values.size(); ++i) out.append(QString());
    return out;
  }
  const qint64 span = _owner->_visible_time_span_seconds();
  std::optional<QDate> previous_day;
  for (double value : values) {
    const qint64 ts = _owner->_time_for_plot_x(value, false);
    if (ts <= 0) {
      out.append(QString());
      continue;
    }
    const auto dt = _owner->_display_datetime(static_cast<double>(ts));
    if (!dt) {
      out.append(QString());
      continue;
    }
    const QDate day = dt->date();
    // Compares with the last labelled tick, since blank ticks leave previous_day alone. Ticks on
    // the 3rd, blank, 3rd, 4th give boundaries at the first and last.
    const bool boundary = span <= 604800 && (!previous_day || *previous_day != day);
    out.append(_owner->_format_time_axis_value(static_cast<double>(ts), span, boundary));
    previous_day = day;
  }
  return out;
}

}  // namespace orvanta
