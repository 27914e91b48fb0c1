#include "feeds/bar_guard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

namespace orvanta {
namespace {

constexpr std::int64_t ONE_WEEK_MINUTES = 10080;

std::string_view trimmed(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Optional sign and decimal digits only.
std::optional<std::int64_t> parse_int_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A finite decimal number (point and exponent allowed; no hex, inf or nan).
std::optional<double> parse_real_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> truncate_real(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double cut = std::trunc(value);
  if (cut >= 9.2e18 || cut <= -9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(cut);
}

std::int64_t round_real_to_int(double value) {
  const double r = std::nearbyint(value);  // default rounding: ties to even
  if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// n / d rounded to the nearest, ties to even (d > 0).
std::int64_t div_round_half_even(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  std::int64_t r = n % d;
  if (r < 0) {
    r += d;
    q -= 1;
  }
  if (2 * r > d || (2 * r == d && (q % 2 != 0))) q += 1;
  return q;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool take_digits(std::string_view& text, std::size_t count, int& out) {
  if (text.size() < count) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  text.remove_prefix(count);
  return true;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// ISO-8601 date or date-time -> epoch microseconds. "Z" and a missing zone
// are UTC; other offsets are honoured.
std::optional<std::int64_t> parse_iso8601_us(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (!take_digits(text, 4, year) || !take_char(text, '-') || !take_digits(text, 2, month) ||
      !take_char(text, '-') || !take_digits(text, 2, day)) {
    return std::nullopt;
  }
  static constexpr int MONTH_DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return std::nullopt;
  const int month_days = MONTH_DAYS[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
  if (day < 1 || day > month_days) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  std::int64_t micros = 0;
  std::int64_t offset_seconds = 0;
  if (!text.empty()) {
    const char sep = text.front();
    if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
    text.remove_prefix(1);
    if (!take_digits(text, 2, hour)) return std::nullopt;
    if (take_char(text, ':')) {
      if (!take_digits(text, 2, minute)) return std::nullopt;
      if (take_char(text, ':')) {
        if (!take_digits(text, 2, second)) return std::nullopt;
        if (!text.empty() && (text.front() == '.' || text.front() == ',')) {
          text.remove_prefix(1);
          std::size_t n = 0;
          std::int64_t scale = 100000;
          while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
            if (scale > 0) {
              micros += (text[n] - '0') * scale;
              scale /= 10;
            }
            ++n;
          }
          if (n == 0) return std::nullopt;
          text.remove_prefix(n);
        }
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (!text.empty()) {
      const char zone = text.front();
      if (zone == 'Z' || zone == 'z') {
        text.remove_prefix(1);
      } else if (zone == '+' || zone == '-') {
        text.remove_prefix(1);
        int oh = 0, om = 0, os = 0;
        if (!take_digits(text, 2, oh)) return std::nullopt;
        const bool colon = take_char(text, ':');
        if (!text.empty()) {
          if (!take_digits(text, 2, om)) return std::nullopt;
          if (colon && take_char(text, ':') && !take_digits(text, 2, os)) return std::nullopt;
        }
        if (oh > 23 || om > 59 || os > 59) return std::nullopt;
        offset_seconds = (zone == '+' ? 1 : -1) * (oh * 3600 + om * 60 + os);
      } else {
        return std::nullopt;
      }
    }
    if (!text.empty()) return std::nullopt;
  }
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return seconds * 1000000 + micros;
}

std::int64_t epoch_ms_from_int(std::int64_t n) {
  if (n <= 0) return 0;
  if (n > 10000000000000LL) return div_round_half_even(n, 1000);  // microseconds
  if (n > 10000000000LL) return n;                                 // milliseconds
  return n * 1000;                                                 // seconds
}

std::int64_t epoch_ms_from_real(double x) {
  if (!std::isfinite(x) || !(x > 0.0)) return 0;
  if (x > 1e13) return round_real_to_int(x / 1000.0);
  if (x > 1e10) return round_real_to_int(x);
  return round_real_to_int(x * 1000.0);
}

// Truthy the way the wire means "has a value": null, false, 0, blank text and
// empty containers are empty.
bool has_value(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_string()) return !trimmed(value.get_ref<const std::string&>()).empty();
  return !value.empty();
}

const Json* member(const Json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

// The bar's open: `time`, else `open_time_utc`, else `open_time`.
const Json* bar_open_of(const Json& record) {
  for (const char* key : {"time", "open_time_utc", "open_time"}) {
    const Json* v = member(record, key);
    if (v && has_value(*v)) return v;
  }
  return nullptr;
}

// An offset value read as whole minutes; none when it cannot be read so.
std::optional<std::int64_t> whole_minutes(const Json& value) {
  if (value.is_boolean()) return std::nullopt;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_float()) return truncate_real(value.get<double>());
  if (value.is_string()) {
    const auto text = trimmed(value.get_ref<const std::string&>());
    if (text.empty()) return 0;
    return parse_int_text(text);
  }
  if ((value.is_array() || value.is_object()) && value.empty()) return 0;
  return std::nullopt;
}

// A price or other number; absent and null count as 0, none when unreadable.
std::optional<double> read_number(const Json* value) {
  if (!value || value->is_null()) return 0.0;
  if (value->is_boolean()) return std::nullopt;
  if (value->is_number()) {
    const double x = value->get<double>();
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
  }
  if (value->is_string()) return parse_real_text(trimmed(value->get_ref<const std::string&>()));
  return std::nullopt;
}

// A bar time as a whole number; absent and null count as 0.
std::optional<std::int64_t> read_time(const Json* value) {
  if (!value || value->is_null()) return 0;
  if (value->is_boolean()) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_float()) return truncate_real(value->get<double>());
  if (value->is_string()) {
    const auto text = trimmed(value->get_ref<const std::string&>());
    if (auto n = parse_int_text(text)) return n;
    if (auto x = parse_real_text(text)) return truncate_real(*x);
  }
  return std::nullopt;
}

struct Prices {
  double open, high, low, close;
};

std::optional<Prices> read_prices(const Json& bar) {
  const auto o = read_number(member(bar, "open"));
  const auto h = read_number(member(bar, "high"));
  const auto l = read_number(member(bar, "low"));
  const auto c = read_number(member(bar, "close"));
  if (!o || !h || !l || !c) return std::nullopt;
  return Prices{*o, *h, *l, *c};
}

double normalised_span(const Prices& p) {
  const double high = std::max({p.high, p.open, p.close});
  const double low = std::min({p.low, p.open, p.close});
  return high - low;
}

double median_of(std::vector<double> spans) {
  spans.erase(std::remove_if(spans.begin(), spans.end(), [](double s) { return !(s > 0.0); }), spans.end());
  if (spans.empty()) return 0.0;
  const auto mid = spans.begin() + static_cast<std::ptrdiff_t>(spans.size() / 2);
  std::nth_element(spans.begin(), mid, spans.end());
  return *mid;
}

std::int64_t wall_seconds(const BarGuardContext& context) {
  if (context.wall_clock_seconds) return context.wall_clock_seconds();
  return QDateTime::currentSecsSinceEpoch();
}

std::optional<Json> guard_one(const BarGuardContext& context, std::int64_t tf_seconds, const Json& bar,
                              double median) {
  if (!bar.is_object()) return std::nullopt;
  const auto time = read_time(member(bar, "time"));
  const auto prices = read_prices(bar);
  if (!time || !prices) return std::nullopt;
  if (*time <= 0) return std::nullopt;

  const std::int64_t grace = std::max<std::int64_t>(10, 2 * std::max<std::int64_t>(1, tf_seconds));
  const std::int64_t now = _trusted_now_seconds_for_bar_guard(context, &bar);
  if (now > 0 && *time - now > grace) return std::nullopt;

  double high = std::max({prices->high, prices->open, prices->close});
  double low = std::min({prices->low, prices->open, prices->close});
  if (median > 0.0) {
    const double body_top = std::max(prices->open, prices->close);
    const double body_bottom = std::min(prices->open, prices->close);
    const double body = body_top - body_bottom;
    const double span = high - low;
    const double cap = std::max({6.0 * median, 4.0 * body, 0.00000001});
    const bool long_span = span > std::max(35.0 * median, 3.0 * cap);
    const bool long_wick = (high - body_top) > cap || (body_bottom - low) > cap;
    if (long_span && long_wick) {
      high = std::min(high, body_top + cap);
      low = std::max(low, body_bottom - cap);
    }
  }
  Json out = bar;
  out["high"] = std::max({high, prices->open, prices->close});
  out["low"] = std::min({low, prices->open, prices->close});
  return out;
}

}  // namespace

std::int64_t _tf_seconds_for_bar_guard(const QString& timeframe) {
  const QString code = timeframe.trimmed().isEmpty() ? QStringLiteral("M1") : timeframe.trimmed().toUpper();
  static const std::pair<const char*, std::int64_t> TABLE[] = {
      {"M1", 60},    {"M5", 300},    {"M15", 900},    {"M30", 1800},   {"H1", 3600},
      {"H2", 7200},  {"H4", 14400},  {"D1", 86400},   {"W1", 604800},
  };
  for (const auto& [name, seconds] : TABLE) {
    if (code == QLatin1String(name)) return seconds;
  }
  return 60;
}

std::int64_t _coerce_bar_guard_epoch_milliseconds(const Json& value) {
  if (value.is_null() || value.is_boolean()) return 0;
  if (value.is_number_integer()) return epoch_ms_from_int(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return epoch_ms_from_real(static_cast<double>(value.get<std::uint64_t>()));
  if (value.is_number_float()) return epoch_ms_from_real(value.get<double>());

  const std::string owned = value.is_string() ? value.get<std::string>() : value.dump();
  const std::string_view text = trimmed(owned);
  if (text.empty()) return 0;
  if (const auto n = parse_int_text(text); n && *n > 0) return epoch_ms_from_int(*n);
  if (const auto x = parse_real_text(text); x && *x > 0.0) return epoch_ms_from_real(*x);
  if (const auto us = parse_iso8601_us(text)) return div_round_half_even(*us, 1000);
  return 0;
}

std::optional<std::int64_t> _bar_guard_broker_offset_minutes(const BarGuardContext& context,
                                                             const Json& record) {
  if (const Json* own = member(record, "broker_offset_minutes"); own && !own->is_null()) {
    if (auto minutes = whole_minutes(*own)) return minutes;
  }
  const Json* broker_open = member(record, "broker_open_ts");
  const Json* bar_open = bar_open_of(record);
  if (broker_open && bar_open) {
    const std::int64_t broker_ms = _coerce_bar_guard_epoch_milliseconds(*broker_open);
    const std::int64_t utc_ms = _coerce_bar_guard_epoch_milliseconds(*bar_open);
    if (broker_ms > 0 && utc_ms > 0) {
      const std::int64_t minutes = div_round_half_even(broker_ms - utc_ms, 60000);
      if (minutes >= -ONE_WEEK_MINUTES && minutes <= ONE_WEEK_MINUTES) return minutes;
    }
  }
  if (const Json* stored = member(context.storage_time, "broker_offset_minutes"); stored && !stored->is_null()) {
    if (auto minutes = whole_minutes(*stored)) return minutes;
  }
  return std::nullopt;
}

std::int64_t _trusted_now_milliseconds_from_bar_guard_payload(const BarGuardContext& context,
                                                              const Json& record) {
  if (!record.is_object()) return 0;
  static const char* const UTC_GROUP[] = {"utc_time_msc", "utc_time_ms",     "server_utc_time_ms",
                                          "server_time_ms", "utc_time",      "server_utc_time",
                                          "tick_time_us",   "tick_time_msc", "tick_time_ms"};
  for (const char* key : UTC_GROUP) {
    if (const Json* v = member(record, key)) {
      const std::int64_t ms = _coerce_bar_guard_epoch_milliseconds(*v);
      if (ms > 0) return ms;
    }
  }
  std::int64_t broker_ms = 0;
  for (const char* key : {"broker_time_msc", "broker_time_ms", "broker_time"}) {
    if (const Json* v = member(record, key)) {
      broker_ms = _coerce_bar_guard_epoch_milliseconds(*v);
      if (broker_ms > 0) break;
    }
  }
  if (broker_ms <= 0) return 0;
  const auto offset = _bar_guard_broker_offset_minutes(context, record);
  if (!offset) return 0;
  const std::int64_t converted = broker_ms - *offset * 60000;
  if (const Json* open = bar_open_of(record)) {
    const std::int64_t open_ms = _coerce_bar_guard_epoch_milliseconds(*open);
    if (open_ms > 0) {
      const auto distance = [open_ms](std::int64_t t) { return t > open_ms ? t - open_ms : open_ms - t; };
      // A broker clock already on UTC reads closer to the bar's UTC open.
      if (distance(broker_ms) < distance(converted)) return broker_ms;
    }
  }
  return converted;
}

std::int64_t _trusted_now_seconds_for_bar_guard(const BarGuardContext& context, const Json* record) {
  if (record) {
    const std::int64_t ms = _trusted_now_milliseconds_from_bar_guard_payload(context, *record);
    if (ms > 0) return ms / 1000;
  }
  const Json& storage = context.storage_time;
  if (storage.is_object() && !storage.empty()) {
    bool has_clock = false;
    for (const char* key : {"broker_time_msc", "broker_time_ms", "utc_time_msc", "utc_time_ms", "tick_time_us",
                            "tick_time_msc", "updated_at"}) {
      const Json* v = member(storage, key);
      if (v && has_value(*v)) {
        has_clock = true;
        break;
      }
    }
    if (has_clock) {
      const std::int64_t ms = _trusted_now_milliseconds_from_bar_guard_payload(context, storage);
      if (ms > 0) return ms / 1000;
    }
  }
  return wall_seconds(context);
}

double _bar_guard_median_span(const Json& bars) {
  std::vector<double> spans;
  if (bars.is_array()) {
    spans.reserve(bars.size());
    for (const Json& bar : bars) {
      if (!bar.is_object()) continue;
      if (const auto prices = read_prices(bar)) spans.push_back(normalised_span(*prices));
    }
  }
  return median_of(std::move(spans));
}

std::optional<Json> _sanitize_bar_for_chart(const BarGuardContext& context, const QString& /*full_symbol*/,
                                            const QString& timeframe, const Json& bar, const Json& reference) {
  return guard_one(context, _tf_seconds_for_bar_guard(timeframe), bar, _bar_guard_median_span(reference));
}

namespace {

// `ordered` holds the list's bars in list order; it is sorted here.
Json sanitize_series(const BarGuardContext& context, const QString& timeframe, std::vector<const Json*> ordered) {
  Json out = Json::array();
  const auto time_key = [](const Json* bar) { return read_time(member(*bar, "time")).value_or(0); };
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const Json* a, const Json* b) { return time_key(a) < time_key(b); });

  // Spans of the first input bars, the reference until a bar is accepted.
  std::vector<double> initial;
  for (std::size_t i = 0; i < ordered.size() && i < static_cast<std::size_t>(BAR_GUARD_REFERENCE_BARS); ++i) {
    if (const auto prices = read_prices(*ordered[i])) initial.push_back(normalised_span(*prices));
  }
  const double initial_median = median_of(initial);

  const std::int64_t tf_seconds = _tf_seconds_for_bar_guard(timeframe);
  std::deque<double> accepted;  // spans of the last accepted bars
  for (const Json* bar : ordered) {
    const double median =
        accepted.empty() ? initial_median : median_of(std::vector<double>(accepted.begin(), accepted.end()));
    auto guarded = guard_one(context, tf_seconds, *bar, median);
    if (!guarded) continue;
    const double span = (*guarded)["high"].get<double>() - (*guarded)["low"].get<double>();
    accepted.push_back(span);
    if (accepted.size() > static_cast<std::size_t>(BAR_GUARD_REFERENCE_BARS)) accepted.pop_front();
    out.push_back(std::move(*guarded));
  }
  return out;
}

}  // namespace

Json _sanitize_bar_series_for_chart(const BarGuardContext& context, const QString& /*full_symbol*/,
                                    const QString& timeframe, const Json& bars) {
  if (!bars.is_array()) return Json::array();
  std::vector<const Json*> ordered;
  ordered.reserve(bars.size());
  for (const Json& bar : bars) {
    if (bar.is_object()) ordered.push_back(&bar);
  }
  return sanitize_series(context, timeframe, std::move(ordered));
}

Json _sanitize_bar_series_for_chart(const BarGuardContext& context, const QString& /*full_symbol*/,
                                    const QString& timeframe, const QList<Json>& bars) {
  std::vector<const Json*> ordered;
  ordered.reserve(static_cast<std::size_t>(bars.size()));
  for (const Json& bar : bars) {
    if (bar.is_object()) ordered.push_back(&bar);
  }
  return sanitize_series(context, timeframe, std::move(ordered));
}

}  // namespace orvanta
