#include "ui/window/window_chart_trading.h"

#include "widgets/safe_dispatch.h"

namespace orvanta {

// Stand-ins until the pending-order drags land.

void WindowChartTrading::_sync_pending_order_lines(const std::optional<QString>&, const Json&, const Json&) {}

Json WindowChartTrading::_pending_order_apply_drag_hold(const Json& state, const Json&, const Json&, const Json&,
                                                        std::int64_t) {
  return state;
}

void WindowChartTrading::_process_pending_order_drawings_payload(int, const QString&, const Json&,
                                                                 const std::optional<QString>&) {}

bool WindowChartTrading::_pending_order_drag_values_match(const Json& a, const Json& b) { return a == b; }

Json WindowChartTrading::_pending_order_recalculate_volume_for_sl(const Json& record, const Json&,
                                                                  std::optional<double>, std::int64_t) {
  return record;
}

bool WindowChartTrading::_pending_order_volume_changed_enough(double, double, const Json&) { return false; }

ProxyCallResult WindowChartTrading::_pending_order_replace_with_volume(const QString&, int, const QString&,
                                                                       const Json&, std::int64_t, const QString&,
                                                                       double, const Json&, const Json&,
                                                                       std::int64_t) {
  return ProxyCallResult::failure(QStringLiteral("not available"));
}

void WindowChartTrading::_register_pending_drag_operations(SafeDispatch& dispatch) {
  dispatch.add(QStringLiteral("_flush_pending_order_drag_modify"), [](const QVariantList&) {});
}

}  // namespace orvanta
