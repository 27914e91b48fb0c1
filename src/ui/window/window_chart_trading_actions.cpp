#include "ui/window/window_chart_trading.h"

#include "widgets/safe_dispatch.h"

namespace orvanta {

// Stand-ins until the chart actions and the Pendings dock's requests land.

void WindowChartTrading::_request_pending_order_cancel(const QString&, std::int64_t, const std::optional<QString>&,
                                                       const QString&) {}

void WindowChartTrading::_register_chart_action_operations(SafeDispatch& dispatch) {
  for (const char* name : {"_request_pending_order_edit_from_panel", "_request_pending_order_cancel_from_panel"}) {
    dispatch.add(QString::fromLatin1(name), [](const QVariantList&) {});
  }
}

}  // namespace orvanta
