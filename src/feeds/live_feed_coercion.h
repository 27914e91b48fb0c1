#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include <QString>

#include "core/json_text.h"
#include "feeds/live_feed_bar.h"

namespace orvanta {
namespace ws_feed {

// Bar conversions and merge rules of the market socket feed. All of these are
// plain functions: no state, any thread. They have a namespace of their own
// because the data-proxy feed has helpers of the same names.

struct TfSecondsEntry {
  const char* code;
  std::int64_t seconds;
};

inline constexpr std::array<TfSecondsEntry, 9> _TF_SEC = {{{"M1", 60},
                                                          {"M5", 300},
                                                          {"M15", 900},
                                                          {"M30", 1800},
                                                          {"H1", 3600},
                                                          {"H2", 7200},
                                                          {"H4", 14400},
                                                          {"D1", 86400},
                                                          {"W1", 604800}}};

inline constexpr double _STREAM_TICK_FALLBACK_AFTER_SEC = 2.5;
inline constexpr double _RECENT_SYMBOL_TICK_WINDOW_SEC = 5.0;

// Seconds per bar of a code (trimmed, any case); 60 for a code not in the table.
std::int64_t tf_seconds(const QString& timeframe);

// A server bar with a price or volume that is not a number: the whole message
// it came in is not applied.
class LiveFeedBarError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whole number of a value: integers as they are, reals truncated, text read
// as either; 0 for anything else.
std::int64_t json_whole_value(const Json& value, bool* ok = nullptr);

std::int64_t _epoch_number_to_microseconds(const Json& value);
inline std::int64_t _to_unix_microseconds_value(const Json& value) { return _epoch_number_to_microseconds(value); }
std::int64_t _epoch_number_to_seconds(const Json& value);
inline std::int64_t _to_unix_seconds_value(const Json& value) { return _epoch_number_to_seconds(value); }

std::int64_t _positive_int_value(const Json& value);
std::optional<double> _positive_float_value(const Json& value);
std::int64_t _bar_meta_int_value(const Json& bar, std::initializer_list<const char*> names);

std::int64_t _payload_utc_offset_sec(const Json& bar);
std::int64_t _payload_bar_time_utc(const Json& bar);

// A tick's place in time: microseconds and sequence, 0 meaning unknown.
struct TickOrder {
  std::int64_t us = 0;
  std::int64_t seq = 0;
};
bool _ordered_before_value(TickOrder a, TickOrder b);
bool _ordered_after_value(TickOrder a, TickOrder b);

std::optional<double> _internal_ohlc_value(const Json& bar, const char* long_name, const char* alias);

void _apply_ordered_open_close(Json& out, const Json& existing, const Json& incoming, bool include_aliases = false);
void _apply_ordered_open_close(LiveFeedBar& out, const LiveFeedBar& existing, const LiveFeedBar& incoming);

// Either argument may be null (none).
Json _aggregate_ohlc_payload_bar(const Json* existing, const Json* incoming);
Json _aggregate_chart_update_message(const Json* existing, const Json* incoming);
LiveFeedBar _aggregate_internal_ohlc_bar(const LiveFeedBar* existing, const LiveFeedBar* incoming);
std::optional<LiveFeedBar> _canonical_live_bar0_update(const LiveFeedBar* existing, const LiveFeedBar* incoming);

std::int64_t _align_bucket_to_anchor(std::int64_t ts, std::int64_t span, std::int64_t anchor);
std::int64_t _resolve_tick_bucket_open_time(std::int64_t ts, std::int64_t span, std::int64_t anchor_t = 0,
                                            std::int64_t broker_offset_sec = 0);
bool _stream_chart_needs_tick_fallback(bool chart_loaded, double last_chart_recv_ts, double now_ts,
                                       double fallback_after_sec = _STREAM_TICK_FALLBACK_AFTER_SEC);
double _stream_chart_sync_stale_threshold_sec(const QString& timeframe, bool recent_symbol_tick);

// What the time resolution needs from the feed: the pair's remembered broker
// offset and its known chart anchor, asked for only when needed.
struct BarTimeContext {
  QString timeframe = QStringLiteral("M1");
  QString source;
  bool has_symbol = false;
  std::function<std::int64_t()> store_offset;
  std::function<std::int64_t()> known_anchor;
};
std::int64_t resolve_payload_bar_time(const Json& raw, const BarTimeContext& context);

// The bar of a server payload at an already resolved time; nothing when the
// time is not above 0 or a price is missing. Throws LiveFeedBarError for a
// price or volume that is not a number.
std::optional<LiveFeedBar> coerce_bar_at(const Json& raw, std::int64_t time);
// The same for a push lacking prices, completed from the previous bar 0.
std::optional<LiveFeedBar> coerce_bar_partial_at(const Json& raw, std::int64_t time, const LiveFeedBar* previous,
                                                 const std::function<std::int64_t()>& store_offset);

}  // namespace ws_feed
}  // namespace orvanta
