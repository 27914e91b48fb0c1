#pragma once

#include <optional>

#include "trading/account_selection.h"
#include "ui/window/window_chart_loading.h"

namespace orvanta {

inline constexpr char CHART_SOURCE_REMOTE[] = "remote_terminal";
inline constexpr char CHART_SOURCE_MANAGER[] = "manager_terminal";

// Which data source feeds the charts for a trade account selection: always
// the own data servers. No selection counts as the data-only one; the two
// connection flags do not change the answer.
WindowChartLoading::ChartSourceDecision decide_chart_source(const std::optional<SelectedTradeAccount>& selection,
                                                            bool proxy_connected = false,
                                                            bool manager_connected = false);

}  // namespace orvanta
