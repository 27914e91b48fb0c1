// The view's own entry points of the position lines; the trading companion
// does the work.

#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

void NativeChartView::set_trade_positions_state(const QString& payload_json, bool emit_change) {
  if (_trading_layer) guarded([&] { _trading_layer->set_trade_positions_state(payload_json, emit_change); });
}

QString NativeChartView::export_trade_positions_state() const {
  return _trading_layer ? _trading_layer->export_trade_positions_state() : QString();
}

}  // namespace orvanta
