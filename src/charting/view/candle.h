#pragma once

// Candle: one bar of a chart (open time in UTC epoch seconds, above 0).

#include <optional>

#include <QtGlobal>

#include "core/json_text.h"

namespace orvanta {

struct Candle {
  qint64 time = 0;
  double open = 0.0;
  double high = 0.0;
  double low = 0.0;
  double close = 0.0;
  double volume = 0.0;

  // A bar mapping with the keys time, open, high, low, close and volume
  // (others ignored). Missing, null, empty and zero values count as 0; a time
  // must be a number (its fraction cut toward zero) or a text of a whole
  // decimal number; the prices and volume numbers or texts of a number.
  // Anything else, a non-finite value, or a time <= 0 gives nullopt. High and
  // low are not checked here.
  static std::optional<Candle> from_mapping(const Json& payload);

  bool operator==(const Candle&) const = default;
};

}  // namespace orvanta
