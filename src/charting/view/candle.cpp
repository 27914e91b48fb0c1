#include "charting/view/candle.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace orvanta {

namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

// A value that is absent (nullptr), null or the empty text counts as 0.
bool counts_as_zero(const Json* value) {
  if (!value || value->is_null()) return true;
  return value->is_string() && value->get_ref<const std::string&>().empty();
}

std::optional<qint64> read_time(const Json* value) {
  if (counts_as_zero(value)) return 0;
  const Json& v = *value;
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
      return static_cast<qint64>(u);
    }
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<qint64>(d);
  }
  if (v.is_string()) {
    const std::string s = trimmed(v.get_ref<const std::string&>());
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size()) return std::nullopt;
    for (std::size_t j = i; j < s.size(); ++j) {
      if (s[j] < '0' || s[j] > '9') return std::nullopt;
    }
    // from_chars takes no '+' and ignores the locale.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    long long parsed = 0;
    const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), parsed);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return static_cast<qint64>(parsed);
  }
  return std::nullopt;  // booleans, arrays, objects
}

std::optional<double> read_real(const Json* value) {
  if (counts_as_zero(value)) return 0.0;
  const Json& v = *value;
  double d = 0.0;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string s = trimmed(v.get_ref<const std::string&>());
    if (s.empty()) return std::nullopt;
    // Locale-independent: the decimal point is always ".".
    if (s[0] == '+' && s.size() > 1 && (s[1] == '-' || s[1] == '+')) return std::nullopt;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), d);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // NaN or infinite prices would break every comparison downstream.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// A key of known length against a literal: a fixed-size compare the
// compiler turns into one or two loads.
template <std::size_t N>
bool is_key(const std::string& key, const char (&name)[N]) {
  return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

}  // namespace

std::optional<Candle> Candle::from_mapping(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  // One walk over the members instead of a lookup per key: a series of
  // 100,000 bars spends most of its parse here.
  const Json* fields[6] = {};  // time, open, high, low, close, volume
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    const std::string& key = it.key();
    int slot = -1;
    switch (key.size()) {
      case 3:
        if (is_key(key, "low")) slot = 3;
        break;
      case 4:
        if (is_key(key, "time")) slot = 0;
        else if (is_key(key, "open")) slot = 1;
        else if (is_key(key, "high")) slot = 2;
        break;
      case 5:
        if (is_key(key, "close")) slot = 4;
        break;
      case 6:
        if (is_key(key, "volume")) slot = 5;
        break;
      default:
        break;
    }
    if (slot >= 0) fields[slot] = &it.value();
  }
  const auto time = read_time(fields[0]);
  const auto open = read_real(fields[1]);
  const auto high = read_real(fields[2]);
  const auto low = read_real(fields[3]);
  const auto close = read_real(fields[4]);
  const auto volume = read_real(fields[5]);
  if (!time || !open || !high || !low || !close || !volume) return std::nullopt;
  if (*time <= 0) return std::nullopt;
  return Candle{*time, *open, *high, *low, *close, *volume};
}

}  // namespace orvanta
