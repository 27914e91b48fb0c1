#pragma once

#include <cstdint>
#include <optional>

#include "core/json_text.h"

namespace orvanta {

// The market socket feed's own bar: fixed members plus optional ones with
// presence flags, so merging two bars touches no heap. It becomes a map only
// for the store and the signals.
struct LiveFeedBar {
  enum Member : std::uint32_t {
    HAS_UTC_OFFSET = 1u << 0,
    HAS_UTC_OFFSET_SEC = 1u << 1,
    HAS_BID = 1u << 2,
    HAS_ASK = 1u << 3,
    HAS_TICK_TIME_US = 1u << 4,
    HAS_OPEN_TICK_US = 1u << 5,
    HAS_CLOSE_TICK_US = 1u << 6,
    HAS_TICK_SEQ = 1u << 7,
    HAS_OPEN_TICK_SEQ = 1u << 8,
    HAS_CLOSE_TICK_SEQ = 1u << 9,
    HAS_CONFIRMED = 1u << 10,
  };

  std::int64_t time = 0;  // open time, UTC epoch seconds
  double open = 0.0;
  double high = 0.0;
  double low = 0.0;
  double close = 0.0;
  double volume = 0.0;
  std::int64_t utc_offset = 0;      // minutes, as sent
  std::int64_t utc_offset_sec = 0;  // seconds
  double bid = 0.0;
  double ask = 0.0;
  std::int64_t tick_time_us = 0;
  std::int64_t open_tick_us = 0;
  std::int64_t close_tick_us = 0;
  std::int64_t tick_seq = 0;
  std::int64_t open_tick_seq = 0;
  std::int64_t close_tick_seq = 0;
  bool confirmed = false;  // only a seeded bar carries it
  std::uint32_t present = 0;

  bool has(Member m) const { return (present & m) != 0; }
  void set_flag(Member m) { present |= m; }

  // Members in the order time, open, high, low, close, volume, then the
  // present optional ones.
  Json to_json() const;
  // A bar from a map with an integer `time` and numeric prices (a seeded
  // anchor or a stored forming bar); members that do not convert are left
  // out. Nothing when the value is not an object.
  static std::optional<LiveFeedBar> from_json(const Json& value);

  bool operator==(const LiveFeedBar&) const = default;
};

}  // namespace orvanta
