#pragma once

// Constants of the main window shared by its feature areas.

#include <Qt>

namespace orvanta {

// The initial chart load cap, fixed when the program starts.
int initial_stream_load_candles();

inline constexpr int LOCAL_FIRST_STARTUP_SEED_CANDLES = 300;
inline constexpr int LOCAL_FIRST_LAZY_PAGE_CANDLES = 300;
inline constexpr int LOCAL_FIRST_VIEW_HYDRATION_CAP_CANDLES = 2400;
inline constexpr int LOCAL_FIRST_VIEW_HYDRATION_MARGIN_BARS = 120;
inline constexpr int LOCAL_FIRST_VIEW_HYDRATION_STEP_MS = 12;
inline constexpr int ROLE_SYMBOL_DOCK_FILTER_TEXT = Qt::UserRole + 200;

inline constexpr char STATE_KEY_TRADE_ACCOUNT_SELECTED[] = "trade_accounts.selected";
inline constexpr char STATE_KEY_TRADE_LEVEL_TRACES[] = "trade_history.level_traces.v1";
// STATE_KEY_MM_POSITION_MANAGEMENT lives with the money-management rules (trading/money_management_rules.h).
// A web address: http or https, "://", then no white space and no "<".
inline constexpr char URL_RE_PATTERN[] = R"(https?://[^\s<]+)";

inline constexpr char DATA_ONLY_SELECTION_KEY[] = "orvanta:data-only";
inline constexpr char CHART_SOURCE_ORVANTA[] = "orvanta_server";

// Shutdown limits.
inline constexpr int DRAWINGS_QUEUE_WAIT_MS = 4000;
inline constexpr int UPDATE_MANAGER_SHUTDOWN_MS = 6500;
inline constexpr int SHUTDOWN_WORKER_WAIT_MS = 6500;

// How long after the first show the open charts load.
inline constexpr int STARTUP_CHART_INIT_DELAY_MS = 120;
// How long after the window is shown the boot guard is cleared.
inline constexpr int BOOT_GUARD_CLEAR_DELAY_MS = 8000;

}  // namespace orvanta
