#pragma once

// Field readers for trade lines (position lines and pending-order lines):
// texts, finite numbers and tickets out of a shape or its style, read the
// lenient way the trade line manager's payloads need (numbers may come as
// numbers or as numeric texts, tickets as either).

#include <cmath>
#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta::trade_fields {

inline const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

inline const Json& style_of(const Json& shape) {
  static const Json empty = Json::object();
  const Json* style = member(shape, "style");
  return style && style->is_object() ? *style : empty;
}

// Trimmed text of a text or number member; empty otherwise.
inline QString text(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return QString::fromStdString(v->get<std::string>()).trimmed();
  if (v->is_number_integer()) return QString::number(v->get<qint64>());
  if (v->is_number_unsigned()) return QString::number(v->get<quint64>());
  if (v->is_number_float()) return QString::fromStdString(format_real(v->get<double>()));
  return {};
}

inline QString lower(const Json& object, const char* key) { return text(object, key).toLower(); }

// A finite number (a JSON number or a numeric text); none otherwise.
inline std::optional<double> number(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::nullopt;
  double d = NAN;
  if (v->is_number()) {
    d = v->get<double>();
  } else if (v->is_string()) {
    bool ok = false;
    d = QString::fromStdString(v->get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

inline std::optional<double> positive(const Json& object, const char* key) {
  const auto v = number(object, key);
  return v && *v > 0.0 ? v : std::nullopt;
}

// A whole number cut toward zero; 0 when missing or not a number.
inline qint64 whole(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (v && v->is_number_integer()) return v->get<qint64>();
  const auto d = number(object, key);
  if (!d || std::fabs(*d) > 9e18) return 0;
  return static_cast<qint64>(std::trunc(*d));
}

// A pending order's ticket: "order_ticket" when above 0, else "ticket".
inline qint64 order_ticket(const Json& style) {
  const qint64 t = whole(style, "order_ticket");
  return t > 0 ? t : whole(style, "ticket");
}

}  // namespace orvanta::trade_fields
