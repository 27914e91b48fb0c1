#include "charting/native/chart_trading_tools.h"

namespace orvanta {

// No Parallel draft exists yet: its overlay stays hidden and its clicks do
// nothing.
ManagedTradeOverlayState ChartTradingTools::_parallel_draft_overlay_state() const { return {}; }

void ChartTradingTools::_on_parallel_draft_action(const QString&) {}

}  // namespace orvanta
