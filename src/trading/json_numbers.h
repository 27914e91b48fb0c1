#pragma once

// Loose numbers of broker rows: a JSON number or numeric text, finite.

#include <cmath>
#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

inline std::optional<double> finite_number(const Json& v) {
  double d = 0.0;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    bool ok = false;
    d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// finite_number cut toward zero; 0 for none or out of range.
inline std::int64_t whole_number(const Json& v) {
  const std::optional<double> d = finite_number(v);
  if (!d || std::fabs(*d) >= 9.2e18) return 0;
  return static_cast<std::int64_t>(*d);
}

}  // namespace orvanta
