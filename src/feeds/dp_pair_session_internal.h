#pragma once

// Bar helpers shared by the pair session's sources.

#include <cstdint>
#include <map>

#include <QString>

#include "core/contained_call.h"
#include "feeds/dp_feed_types.h"
#include "feeds/dp_stream_protocol.h"

namespace orvanta::dp_session_detail {

inline const Json* member(const BarRecord& bar, const char* key) {
  if (!bar.is_object()) return nullptr;
  const auto it = bar.find(key);
  return it == bar.end() ? nullptr : &*it;
}

// A whole-number member, 0 when absent or unreadable.
inline std::int64_t whole(const BarRecord& bar, const char* key) {
  const Json* v = member(bar, key);
  if (!v || v->is_boolean()) return 0;
  return dp_read_whole_number(*v).value_or(0);
}

inline std::int64_t bar_time(const BarRecord& bar) { return dp_bar_time(bar); }
inline std::int64_t broker_open_ts(const BarRecord& bar) { return whole(bar, "broker_open_ts"); }

// Broker open time when positive, else the UTC open time.
inline std::int64_t continuity_time(const BarRecord& bar) {
  const std::int64_t b = broker_open_ts(bar);
  return b > 0 ? b : bar_time(bar);
}

// A price member as a number; `fallback` when absent or not a number.
inline double number(const BarRecord& bar, const char* key, double fallback = 0.0) {
  const Json* v = member(bar, key);
  if (!v || !v->is_number()) return fallback;
  return v->get<double>();
}

// Absent counts as confirmed.
inline bool confirmed_flag(const BarRecord& bar) {
  const Json* v = member(bar, "confirmed");
  return v ? dp_truthy(*v) : true;
}

inline QString text_member(const BarRecord& bar, const char* key) {
  const Json* v = member(bar, key);
  return v && v->is_string() ? QString::fromStdString(v->get_ref<const std::string&>()) : QString();
}

inline bool source_empty(const BarRecord& bar) { return text_member(bar, "source").trimmed().isEmpty(); }

// Its bars with a positive time, the last `limit` in list order.
inline BarList tail_window(const BarList& bars, int limit) {
  BarList out;
  for (const BarRecord& bar : bars)
    if (bar.is_object() && bar_time(bar) > 0) out.append(bar);
  if (out.size() > limit) out = out.mid(out.size() - limit);
  return out;
}

// The newest `limit` bars of a list.
inline BarList newest(const BarList& bars, qsizetype limit) {
  if (limit < 0) limit = 0;
  return bars.size() > limit ? bars.mid(bars.size() - limit) : bars;
}

// Merge by time, the right-hand series winning; times of 0 or less dropped;
// ascending.
inline BarList merge_series(const BarList& left, const BarList& right) {
  std::map<std::int64_t, const BarRecord*> by_time;
  for (const BarList* list : {&left, &right}) {
    for (const BarRecord& bar : *list) {
      if (!bar.is_object()) continue;
      const std::int64_t t = bar_time(bar);
      if (t > 0) by_time[t] = &bar;
    }
  }
  BarList out;
  out.reserve(static_cast<qsizetype>(by_time.size()));
  for (const auto& entry : by_time) out.append(*entry.second);
  return out;
}

// A JSON array of bars as a list; items that are not objects dropped.
inline BarList bar_list_of(const Json& bars) {
  BarList out;
  if (!bars.is_array()) return out;
  out.reserve(static_cast<qsizetype>(bars.size()));
  for (const Json& bar : bars)
    if (bar.is_object()) out.append(bar);
  return out;
}

inline Json json_of(const BarList& bars) {
  Json out = Json::array();
  for (const BarRecord& bar : bars) out.push_back(bar);
  return out;
}

// What a live window shows, bar by bar, for DpValueSignature::take: a
// bar's absent keys count as null.
template <class Sink>
void live_window_values(const BarList& window, Sink& sink) {
  static const char* const keys[] = {"time", "broker_open_ts", "open", "high", "low", "close", "volume", "confirmed"};
  static const Json null_value;
  for (const BarRecord& bar : window) {
    for (const char* key : keys) {
      const Json* v = member(bar, key);
      sink.value(v ? *v : null_value);
    }
  }
}

// The quote a live batch's last bar gives the demo broker, with its pair.
template <class Sink>
void live_quote_values(const QString& full_symbol, const QString& timeframe, const BarRecord& last, Sink& sink) {
  static const Json null_value;
  const auto value_or_null = [&](const char* key) -> const Json& {
    const Json* v = member(last, key);
    return v ? *v : null_value;
  };
  sink.text(full_symbol.toStdString());
  sink.text(timeframe.toStdString());
  sink.value(value_or_null("time"));
  const Json& time_msc = value_or_null("time_msc");
  sink.value(time_msc.is_null() ? value_or_null("t_msc") : time_msc);
  for (const char* key : {"bid", "ask", "last", "close"}) sink.value(value_or_null(key));
}

// Runs a step, swallowing and writing any failure; true when it returned
// normally.
using orvanta::guarded;

}  // namespace orvanta::dp_session_detail
