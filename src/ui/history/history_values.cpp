/*
 * Reads numbers and text out of loosely typed JSON, where a number may also arrive as a string or
 * a boolean. The keyed readers find the member and pass it to the value readers, which return the
 * caller's fallback instead of throwing on an unsuitable value.
 */
#include "ui/history/history_values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvanta::history {

namespace {

// The result points into the object and is valid only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<double> text_number(const std::string& raw) {
  const QString trimmed = QString::fromStdString(raw).trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  const double v = trimmed.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::int64_t json_int_value(const Json& value, std::int64_t fallback) {
  if (value.is_number_integer()) {
    // Unsigned values count as integers too, so they are checked first: one above INT64_MAX would
    // turn negative in the cast.
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(INT64_MAX) ? fallback : static_cast<std::int64_t>(u);
    }
    return value.get<std::int64_t>();
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The limit lies just under 2^63, about 9.22e18, so the cast below stays in range.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return fallback;
    return static_cast<std::int64_t>(d);  // toward zero
  }
  if (value.is_string()) {
    bool ok = false;
    const qlonglong v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    return ok ? static_cast<std::int64_t>(v) : fallback;
  }
  return fallback;
}

double json_double_value(const Json& value, double fallback) {
  if (value.is_number()) {
    const double d = value.get<double>();
    return std::isfinite(d) ? d : fallback;
  }
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) return text_number(value.get<std::string>()).value_or(fallback);
  return fallback;
}

std::int64_t json_int(const Json& object, const char* key, std::int64_t fallback) {
  const Json* v = member(object, key);
  return v ? json_int_value(*v, fallback) : fallback;
}

double json_double(const Json& object, const char* key, double fallback) {
  const Json* v = member(object, key);
  return v ? json_double_value(*v, fallback) : fallback;
}

QString json_text_member(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v || !v->is_string()) return {};
  return QString::fromStdString(v->get<std::string>()).trimmed();
}

QString signed_money_text(double value) {
  // Catches zero before the format would give it a plus sign: 0 gives "0.00", 12.5 gives "+12.50".
  // Infinity and NaN also show as "0.00".
  if (!std::isfinite(value) || std::fabs(value) < 1e-12) return QStringLiteral("0.00");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%+.2f", value);
  return QString::fromLatin1(buf);
}

}  // namespace orvanta::history
