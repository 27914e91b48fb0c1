#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include <QList>
#include <QMetaType>
#include <QString>

#include "core/json_text.h"

namespace orvanta {

// One candle as a keyed record. Later stages add and read keys of their own,
// so the record stays an open JSON object (keys in insertion order).
using BarRecord = Json;
using BarList = QList<BarRecord>;

// (full symbol, timeframe), both trimmed and upper-cased, "M1" when the
// timeframe is empty.
using DpPairKey = std::pair<QString, QString>;
DpPairKey dp_normalize_pair(const QString& full_symbol, const QString& timeframe);

// Chart id ("chart-N") -> the pair that chart shows.
using LiveChartTargets = std::map<QString, DpPairKey>;

using FeedPairList = QList<DpPairKey>;

struct HistoryBatchPayload {
  QString request_id;
  QString mode;
  QString source;
  BarList bars;
  std::int64_t gap_count = 0;
  std::int64_t latest_broker_open_ts = 0;
  std::int64_t oldest_broker_open_ts = 0;
  bool has_more = false;  // meaningful on older pages only
};

struct HistoryResetPayload {
  QString request_id;
  QString mode;
  std::int64_t gap_count = 0;
  std::int64_t latest_broker_open_ts = 0;
};

// The feed's traffic, error and live-data figures.
struct FeedStats {
  double connected = 0.0;
  double requests = 0.0;
  double errors = 0.0;
  double bytes_up = 0.0;
  double bytes_down = 0.0;
  double bps_up = 0.0;
  double bps_down = 0.0;
  double last_latency_ms = 0.0;
  double max_latency_ms = 0.0;
  double stream_targets = 0.0;
  QString source;
  QString mode;
  QString last_error;
  double last_live_data_wall_ts = 0.0;
  QString last_live_data_kind;
  QString live_line_state;
  double adaptive_produced = 0.0;
  double adaptive_consumed = 0.0;
  double adaptive_coalesced = 0.0;
  double adaptive_pending_pairs = 0.0;
  double adaptive_flush_count = 0.0;
  double adaptive_last_flush_wall_ts = 0.0;
  double adaptive_max_pairs_per_flush = 0.0;

  // The figures as a name -> value map in their fixed order.
  Json to_json() const;
};

}  // namespace orvanta

Q_DECLARE_METATYPE(orvanta::HistoryBatchPayload)
Q_DECLARE_METATYPE(orvanta::HistoryResetPayload)
