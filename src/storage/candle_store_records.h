#pragma once

// Plain records that CandleStore reads and writes.

#include <QString>
#include <cstdint>
#include <optional>

#include "core/json_text.h"

namespace orvanta {

// One `symbols` row.
struct SymbolCatalogRow {
  QString name;
  std::int64_t priority = 0;
  QString provider_code;
  QString broker_name;
  QString broker_server_name;
  QString account_type;
  QString provider_symbol;
  QString canonical_symbol;
  QString display_name;

  bool operator==(const SymbolCatalogRow&) const = default;
};

struct ChartSymbolMetadata {
  QString symbol;
  std::int64_t digits = 0;
  double point = 0.0;
  double point_value_usd = 0.0;  // US dollars per point for one lot

  bool operator==(const ChartSymbolMetadata&) const = default;
};

struct PlanRecord {
  std::int64_t id = 0;
  QString name;
  QString layout_code;
  std::int64_t priority = 0;

  bool operator==(const PlanRecord&) const = default;
};

// The symbol and timeframe of one slot of a plan.
struct PlanChart {
  QString symbol;
  QString tf;

  bool operator==(const PlanChart&) const = default;
};

// The forming bar of a pair (`bar_current`).
struct CurrentBarRow {
  std::int64_t time = 0;
  double open = 0.0;
  double high = 0.0;
  double low = 0.0;
  double close = 0.0;
  double volume = 0.0;
  double bid = 0.0;
  double ask = 0.0;

  // {"time", "open", "high", "low", "close", "volume", "bid", "ask"}
  Json to_json() const;
  bool operator==(const CurrentBarRow&) const = default;
};

struct CandleCacheCounts {
  std::int64_t candles = 0;
  std::int64_t bar_current = 0;
  std::int64_t total = 0;

  // {"candles": n, "bar_current": m, "total": n + m}
  Json to_json() const;
  bool operator==(const CandleCacheCounts&) const = default;
};

struct DemoAccountCacheRow {
  QString account_no;
  QString display_name;
  double initial_margin = 0.0;
  std::int64_t leverage = 0;
  std::int64_t fetched_at = 0;
  Json raw = Json::object();  // the item as received
};

// A drawing row. For active reads `deleted_at` is empty; `symbol` and
// `owner_chart_id` are filled by every read.
struct DrawingRow {
  QString drawing_id;
  QString symbol;
  QString type;
  std::int64_t owner_chart_id = 0;
  QString points_json;
  QString props_json;
  std::optional<std::int64_t> deleted_at;

  bool operator==(const DrawingRow&) const = default;
};

struct PriceAlertRecord {
  std::int64_t id = 0;
  QString symbol;
  double price = 0.0;
  QString condition;  // "cross", "cross_up" or "cross_down"
  bool is_active = true;
  bool is_one_shot = true;
  QString note;
  std::optional<std::int64_t> triggered_at;
  std::optional<std::int64_t> created_at;
  std::optional<std::int64_t> updated_at;
  std::int64_t owner_chart_id = 1;
  bool sync_all_charts = false;
};

struct PriceAlertEventRecord {
  std::int64_t id = 0;
  QString symbol;
  std::optional<std::int64_t> alert_id;
  QString condition;
  double threshold = 0.0;
  double hit_price = 0.0;
  QString note;
  std::optional<std::int64_t> triggered_at;
  std::optional<std::int64_t> created_at;
};

}  // namespace orvanta
