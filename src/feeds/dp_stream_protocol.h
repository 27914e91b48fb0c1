#pragma once

// Wire rules of the data proxy's history and live streams: socket addresses,
// handshake headers, client actions, and the reading of bar rows into
// BarRecords. Pure functions; safe on any thread.

#include <cstdint>
#include <optional>
#include <string>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "feeds/dp_feed_types.h"

namespace orvanta {

inline constexpr const char* DP_HISTORY_PATH = "/ws/proxy/history/";
inline constexpr const char* DP_LIVE_PATH = "/ws/proxy/live/";
inline constexpr const char* DP_CONTROL_PATH = "/ws/proxy/control/";
inline constexpr const char* DP_USER_AGENT = "Orvanta-NEXO";

using DpHeaderLines = QList<QPair<QByteArray, QByteArray>>;

// Full symbol -> the form the server knows (the part after the first colon,
// trimmed and upper-cased).
QString dp_server_symbol(const QString& full_symbol);

// API base trimmed, trailing "/" removed.
QString dp_clean_api_base(const QString& api_base);

// "ws[s]://host[:port]<path>" from an API base; empty when there is none.
QString dp_socket_url(const QString& api_base, const char* path);

// Handshake headers in their fixed order; the token ones only with a token.
DpHeaderLines dp_header_lines(const QString& desktop_token);

// A fresh request id: 32 lower-case hexadecimal digits.
QString dp_new_request_id();

// Client actions, members in wire order.
Json dp_subscribe_action(const QString& full_symbol, const QString& timeframe);
Json dp_preload_action(const QString& request_id, std::int64_t limit);
Json dp_older_action(const QString& request_id, std::int64_t before_broker_open_ts, std::int64_t count);
Json dp_recover_action(const QString& request_id, std::int64_t from_broker_open_ts);

// The text written for an action: ASCII-only, ", " and ": " separators.
QString dp_action_text(const Json& action);

// Raw bytes as UTF-8 with undecodable bytes dropped.
QString dp_decode_utf8_lossy(const QByteArray& bytes);

// A message as a JSON object; nullopt for anything else.
std::optional<Json> dp_parse_message(const QString& text);

// The message's `type`, trimmed and lower-cased.
QString dp_message_type(const Json& message);

// A whole number as the wire allows it: a JSON integer, a finite number
// (truncated toward zero), or decimal-digit text with an optional sign.
std::optional<std::int64_t> dp_read_whole_number(const Json& value);

// Truthiness as the wire uses it for flags: false, null, 0, "" and empty
// containers are false.
bool dp_truthy(const Json& value);

// Text value of a member: strings as they are, numbers as written; empty for
// anything else.
QString dp_text_of(const Json& value);

// Epoch number (s, ms, us or ns; number or digit text) -> microseconds, 0 when
// unreadable.
std::int64_t _epoch_number_to_us(const Json& value);
std::int64_t _epoch_number_to_seconds(const Json& value);

// ISO-8601 date or date-time -> UTC microseconds ("Z" and missing offsets are
// UTC, a date alone is midnight UTC).
std::optional<std::int64_t> dp_parse_iso8601_us(const QString& text);

// A UTC value (epoch number or ISO-8601 text) -> epoch seconds, 0 when
// unreadable.
std::int64_t _utc_value_to_seconds(const Json& value);

// Rows -> BarRecords sorted by time (stable; equal times are kept in order).
// A non-list gives nothing.
BarList _normalize_dp_bars(const Json& rows);

// The usable rows of a live payload for the pair of a live socket, tagged
// "dp-current-pack" and normalised.
BarList _current_pack_rows_from_live_payload(const Json& payload, const QString& full_symbol,
                                             const QString& timeframe);

// Merge by bar time: later entries win, the `limit` newest times kept, ascending.
BarList _merge_bars_by_time(const BarList& first, const BarList& second, int limit = 11);

// The same merge written into `first`, when its bars are objects in rising
// time and every bar of `second` either has the time of one of them or comes
// after them all: a live tick mostly rewrites the newest bar or two, so the
// others are not copied again. False, with `first` untouched, otherwise.
bool _merge_bars_in_place(BarList& first, const BarList& second, int limit = 11);

// A bar's `time` when it is a whole number above 0, else 0.
std::int64_t dp_bar_time(const Json& bar);

}  // namespace orvanta
