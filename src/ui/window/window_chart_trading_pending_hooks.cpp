/*
 * Gives the pending-line sync an empty body and lets the drag hold return its state unchanged,
 * ignoring live levels.
 */
#include "ui/window/window_chart_trading.h"

namespace orvanta {

void WindowChartTrading::_sync_pending_order_lines(const std::optional<QString>&, const Json&, const Json&) {}

Json WindowChartTrading::_pending_order_apply_drag_hold(const Json& state, const Json&, const Json&, const Json&,
                                                        std::int64_t) {
  return state;
}

}  // namespace orvanta
