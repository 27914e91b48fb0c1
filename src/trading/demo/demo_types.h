#pragma once

// Constants and records of the local demo broker.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvanta::demo {

inline constexpr char DEMO_SESSION_PREFIX[] = "demo:";
inline constexpr char DEMO_LOCAL_HOST[] = "demo-local";
inline constexpr int DEMO_LOCAL_PORT = 1;
inline constexpr char ACCOUNT_CURRENCY[] = "USD";
inline constexpr int MAGIC = 2026;
inline constexpr char DEMO_CATALOG_SYNC_ERROR[] =
    "Symbol catalog is not synced. Please connect to a data server and refresh symbols first.";

inline constexpr int POSITION_TYPE_BUY = 0;
inline constexpr int POSITION_TYPE_SELL = 1;
inline constexpr int ORDER_TYPE_BUY_LIMIT = 2;
inline constexpr int ORDER_TYPE_SELL_LIMIT = 3;
inline constexpr int ORDER_TYPE_BUY_STOP = 4;
inline constexpr int ORDER_TYPE_SELL_STOP = 5;
inline constexpr int DEAL_ENTRY_IN = 0;
inline constexpr int DEAL_ENTRY_OUT = 1;
inline constexpr int DEAL_REASON_CLIENT = 0;
inline constexpr int DEAL_REASON_SL = 4;
inline constexpr int DEAL_REASON_TP = 5;
inline constexpr int RETCODE_PLACED = 10008;
inline constexpr int RETCODE_DONE = 10009;
inline constexpr int RETCODE_DONE_PARTIAL = 10010;

// How one symbol trades on the demo broker.
struct DemoSymbolSpec {
  QString symbol;
  int digits = 0;
  double point = 0.0;
  double pip_value = 0.0;  // USD per pip for 1 lot
  double spread_points = 0.0;
  double contract_size = 0.0;
  double volume_min = 0.0;
  double volume_max = 0.0;
  double volume_step = 0.0;

  double pip_size() const { return (digits == 3 || digits == 5) ? point * 10.0 : point; }
  double trade_tick_size() const { return point; }
  // USD that one point is worth for 1 lot.
  double trade_tick_value() const {
    const double size = pip_size();
    if (!(size > 0.0) || !(pip_value > 0.0)) return 0.0;
    return pip_value * point / size;
  }
};

// A `chart_symbol_metadata` row that counts: all three numbers positive.
struct ChartSymbolMetadata {
  QString symbol;
  int digits = 0;
  double point = 0.0;
  double point_value_usd = 0.0;
};

struct DemoAccountRecord {
  QString account_no;
  QString display_name;
  double balance = 0.0;
  double base_balance = 0.0;
  int leverage = 100;
  QString currency = QString::fromLatin1(ACCOUNT_CURRENCY);
  double initial_margin = 0.0;
};

// The cached facts of one account (`demo_accounts_cache`).
struct DemoCacheFacts {
  QString account_no;
  QString display_name;
  double initial_margin = 0.0;
  int leverage = 100;
};

// The last live price pushed for a symbol in this process.
struct DemoLiveQuote {
  QString symbol;
  std::int64_t time = 0;
  std::int64_t time_msc = 0;
  double last = 0.0;
  double bid = 0.0;
  double ask = 0.0;
  std::int64_t updated_msc = 0;
};

// A quote as the broker prices with it (the fields of a tick reply).
struct DemoTick {
  QString symbol;
  double bid = 0.0;
  double ask = 0.0;
  double last = 0.0;
  std::int64_t time = 0;
  std::int64_t time_msc = 0;
  std::int64_t updated_msc = 0;
};

// One stored bar as the broker reads it.
struct DemoMarketBar {
  std::int64_t t = 0;
  double o = 0.0, h = 0.0, l = 0.0, c = 0.0;
  double bid = 0.0, ask = 0.0;
  bool is_current = false;
};

// A `demo_positions` row.
struct DemoPositionRow {
  std::int64_t ticket = 0;
  QString account_no;
  QString symbol;
  int type = 0;
  double volume = 0.0;
  double price_open = 0.0;
  double sl = 0.0;
  double tp = 0.0;
  std::int64_t magic = MAGIC;
  QString comment;
  std::int64_t time = 0;
  std::int64_t time_msc = 0;
  std::int64_t time_update = 0;
  std::int64_t time_update_msc = 0;
  int closed = 0;
  std::int64_t close_time = 0;
  std::int64_t close_time_msc = 0;
  double close_price = 0.0;
  int close_reason = 0;
  double initial_volume = 0.0;
  double initial_sl = 0.0;
  double initial_tp = 0.0;
};

// A `demo_pending_orders` row.
struct DemoPendingRow {
  std::int64_t ticket = 0;
  QString account_no;
  QString symbol;
  int type = 0;
  QString type_name;
  double volume = 0.0;
  double price = 0.0;
  double sl = 0.0;
  double tp = 0.0;
  std::int64_t magic = MAGIC;
  QString comment;
  std::int64_t time_setup = 0;
  std::int64_t time_setup_msc = 0;
};

// A "modify" row of `demo_position_events`.
struct DemoPositionEvent {
  std::int64_t id = 0;
  std::int64_t position_id = 0;
  double old_sl = 0.0, new_sl = 0.0, old_tp = 0.0, new_tp = 0.0;
  std::int64_t time = 0;
  std::int64_t time_msc = 0;
};

// When each set level starts to count, epoch ms (0: level not set).
struct DemoArmedTimes {
  std::int64_t sl_armed_msc = 0;
  std::int64_t tp_armed_msc = 0;
};

// Result of the stop and target scan over stored bars.
struct DemoHistoryScan {
  bool has_mark = false;  // false: nothing to scan
  std::int64_t scanned_until = 0;
  std::int64_t scanned_until_msc = 0;
  bool hit = false;
  double close_price = 0.0;
  int reason = 0;
  std::int64_t time = 0;
  std::int64_t time_msc = 0;
};

// The stored-bar window of a symbol.
struct DemoBarWindow {
  std::vector<DemoMarketBar> bars;  // ascending time
  std::int64_t tf_seconds = 0;
  std::int64_t last_time = 0;
};

}  // namespace orvanta::demo
