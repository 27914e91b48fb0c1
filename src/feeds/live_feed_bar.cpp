/*
 * Converts a bar between its flat struct form and a JSON object under one set of key names. The
 * presence flags carry the optional members across both directions: from_json sets a flag when a
 * member converts, and to_json writes a member when its flag is set. A bar written and read back
 * therefore keeps the difference between a member that was sent as zero and one that was missing.
 */
#include "feeds/live_feed_bar.h"

#include <cmath>

namespace orvanta {

Json LiveFeedBar::to_json() const {
  Json out = Json::object();
  out["time"] = time;
  out["open"] = open;
  out["high"] = high;
  out["low"] = low;
  out["close"] = close;
  out["volume"] = volume;
  // The flag decides, not the value, so an offset of 0 that was really sent is still written.
  if (has(HAS_UTC_OFFSET)) out["utc_offset"] = utc_offset;
  if (has(HAS_UTC_OFFSET_SEC)) out["utc_offset_sec"] = utc_offset_sec;
  if (has(HAS_BID)) out["bid"] = bid;
  if (has(HAS_ASK)) out["ask"] = ask;
  if (has(HAS_TICK_TIME_US)) out["tick_time_us"] = tick_time_us;
  if (has(HAS_OPEN_TICK_US)) out["open_tick_us"] = open_tick_us;
  if (has(HAS_CLOSE_TICK_US)) out["close_tick_us"] = close_tick_us;
  if (has(HAS_TICK_SEQ)) out["tick_seq"] = tick_seq;
  if (has(HAS_OPEN_TICK_SEQ)) out["open_tick_seq"] = open_tick_seq;
  if (has(HAS_CLOSE_TICK_SEQ)) out["close_tick_seq"] = close_tick_seq;
  if (has(HAS_CONFIRMED)) out["confirmed"] = confirmed;
  return out;
}

// Prices are not checked here, so a missing or non-numeric price stays at 0.0 and the caller must
// treat that as no price.
std::optional<LiveFeedBar> LiveFeedBar::from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  LiveFeedBar bar;
  // Fractions are cut toward zero, so 12.9 becomes 12. Text is not parsed and leaves the field at
  // its default with its flag clear.
  auto whole = [&](const char* name, std::int64_t& field, Member flag) {
    auto it = value.find(name);
    if (it == value.end()) return false;
    if (it->is_number_integer()) {
      field = it->get<std::int64_t>();
    } else if (it->is_number_float() && std::isfinite(it->get<double>())) {
      field = static_cast<std::int64_t>(it->get<double>());
    } else {
      return false;
    }
    // Member{0} marks a fixed member that has no presence flag.
    if (flag != 0) bar.set_flag(flag);
    return true;
  };
  auto real = [&](const char* name, double& field, Member flag) {
    auto it = value.find(name);
    if (it == value.end() || !it->is_number()) return;
    field = it->get<double>();
    if (flag != 0) bar.set_flag(flag);
  };
  whole("time", bar.time, Member{0});
  real("open", bar.open, Member{0});
  real("high", bar.high, Member{0});
  real("low", bar.low, Member{0});
  real("close", bar.close, Member{0});
  real("volume", bar.volume, Member{0});
  whole("utc_offset", bar.utc_offset, HAS_UTC_OFFSET);
  whole("utc_offset_sec", bar.utc_offset_sec, HAS_UTC_OFFSET_SEC);
  real("bid", bar.bid, HAS_BID);
  real("ask", bar.ask, HAS_ASK);
  whole("tick_time_us", bar.tick_time_us, HAS_TICK_TIME_US);
  whole("open_tick_us", bar.open_tick_us, HAS_OPEN_TICK_US);
  whole("close_tick_us", bar.close_tick_us, HAS_CLOSE_TICK_US);
  whole("tick_seq", bar.tick_seq, HAS_TICK_SEQ);
  whole("open_tick_seq", bar.open_tick_seq, HAS_OPEN_TICK_SEQ);
  whole("close_tick_seq", bar.close_tick_seq, HAS_CLOSE_TICK_SEQ);
  // A JSON boolean is required, so 1 or a text value leaves the flag clear, while an explicit
  // false sets it.
  if (auto it = value.find("confirmed"); it != value.end() && it->is_boolean()) {
    bar.confirmed = it->get<bool>();
    bar.set_flag(HAS_CONFIRMED);
  }
  return bar;
}

}  // namespace orvanta
