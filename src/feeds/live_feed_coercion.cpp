/*
 * Reads loosely typed market payloads into whole UTC times and bars, and merges two versions of
 * the same bar. resolve_payload_bar_time works out a bar's open time from the raw members, and the
 * coerce functions build a bar at a time the caller has already settled. The merge exists twice,
 * on JSON payloads and on LiveFeedBar, with the same price rules, so a change to one needs the
 * same change in the other. Both first combine prices by value and then let tick order correct the
 * open and close. The functions keep no state between calls; an anchor or stored offset comes in
 * through callbacks.
 */
#include "feeds/live_feed_coercion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/general_settings.h"

namespace orvanta::ws_feed {

namespace {

// Size limits that tell the unit of an epoch number: below E10 it is seconds, from E10
// milliseconds, from E15 microseconds and from E18 nanoseconds.
constexpr std::int64_t E10 = 10'000'000'000LL;
constexpr std::int64_t E15 = 1'000'000'000'000'000LL;
constexpr std::int64_t E18 = 1'000'000'000'000'000'000LL;

bool digits_only(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The unit is judged by size alone, so 1700000000, 1700000000000 and 1700000000000000 all give
// 1700000000000000 microseconds. No product can overflow, because each range ends well before its
// factor would exceed 64 bits.
std::int64_t micros_from_whole(std::uint64_t v) {
  if (v == 0) return 0;
  // Dividing before the cast brings even the largest unsigned value into the signed range.
  if (v >= static_cast<std::uint64_t>(E18)) return static_cast<std::int64_t>(v / 1000);
  const auto s = static_cast<std::int64_t>(v);
  if (s >= E15) return s;
  if (s >= E10) return s * 1000;
  return s * 1'000'000;
}

// Uses the same unit limits as micros_from_whole, for values with a fraction: 1700000000.5 seconds
// gives 1700000000500000. Zero, negative and non-finite input gives 0, which the callers read as
// no time.
std::int64_t micros_from_real(double v) {
  if (!std::isfinite(v) || v <= 0.0) return 0;
  double us = 0.0;
  if (v >= 1e18) {
    us = v / 1000.0;
  } else if (v >= 1e15) {
    us = v;
  } else if (v >= 1e10) {
    us = v * 1000.0;
  } else {
    us = v * 1e6;
  }
  // Casting a double beyond the 64-bit range is undefined, so such a value counts as no time.
  if (us >= 9.2e18) return 0;
  return static_cast<std::int64_t>(std::trunc(us));
}

const Json* member(const Json& obj, const char* name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  if (it == obj.end()) return nullptr;
  return &*it;
}

// Present and not null.
const Json* present(const Json& obj, const char* name) {
  const Json* m = member(obj, name);
  return (m != nullptr && !m->is_null()) ? m : nullptr;
}

// Zero is treated as a missing price, which lets the merges below use any value they get without a
// further check.
std::optional<double> positive_number(const Json* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d) || d <= 0.0) return std::nullopt;
  return d;
}

// A missing member or any value other than the boolean true counts as not confirmed.
bool is_confirmed(const Json& bar) {
  const Json* c = member(bar, "confirmed");
  return c != nullptr && c->is_boolean() && c->get<bool>();
}

// A price can arrive under a long or a one-letter name. Which one is tried first depends on the
// reader: _internal_ohlc_value starts with the long name, price_member and loose_price with the
// letter.
struct PriceNames {
  const char* long_name;
  const char* alias;
};
constexpr PriceNames OPEN{"open", "o"};
constexpr PriceNames HIGH{"high", "h"};
constexpr PriceNames LOW{"low", "l"};
constexpr PriceNames CLOSE{"close", "c"};

// With aliases on, both names get the same value, so a reader finds the same price whichever name
// it tries first.
void write_price(Json& out, PriceNames names, double value, bool aliases) {
  out[names.long_name] = value;
  if (aliases) out[names.alias] = value;
}

}  // namespace

std::int64_t tf_seconds(const QString& timeframe) {
  const QString code = timeframe.trimmed().toUpper();
  for (const auto& e : _TF_SEC) {
    if (code == QLatin1String(e.code)) return e.seconds;
  }
  // An unknown code falls back to one minute, so callers can divide by the result without a zero
  // check.
  return 60;
}

// Numbers and decimal text are cut toward zero, so "-1.7" gives -1. On failure the result is 0
// with ok false; a caller that passes no ok cannot tell this from a real 0.
std::int64_t json_whole_value(const Json& value, bool* ok) {
  if (ok) *ok = true;
  // Unsigned values are handled before signed ones so that a value above the signed maximum is
  // clamped to it instead of turning negative.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(std::trunc(d));
  } else if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>());
    if (auto whole = parse_whole_decimal_text(text)) return static_cast<std::int64_t>(*whole);
    if (auto real = parse_decimal_text(text); real && std::isfinite(*real) && std::fabs(*real) < 9.2e18) {
      return static_cast<std::int64_t>(std::trunc(*real));
    }
  }
  if (ok) *ok = false;
  return 0;
}

// Accepts numbers and numeric text in any of the four units and returns 0 for everything else,
// including booleans, null and negative values.
std::int64_t _epoch_number_to_microseconds(const Json& value) {
  if (value.is_number_unsigned()) return micros_from_whole(value.get<std::uint64_t>());
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    return v <= 0 ? 0 : micros_from_whole(static_cast<std::uint64_t>(v));
  }
  if (value.is_number_float()) return micros_from_real(value.get<double>());
  if (!value.is_string()) return 0;
  const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
  if (text.isEmpty()) return 0;
  const std::string s = text.toStdString();
  // Plain digits are parsed as an integer because a double cannot hold every whole number above
  // 2^53, which would blur nanosecond stamps. Digits that overflow 64 bits fall through to the
  // decimal path.
  if (digits_only(s)) {
    std::uint64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && p == s.data() + s.size()) return micros_from_whole(v);
  }
  const auto real = parse_decimal_text(text);
  return real ? micros_from_real(*real) : 0;
}

// The fraction of a second is dropped: 1700000000999 milliseconds gives 1700000000.
std::int64_t _epoch_number_to_seconds(const Json& value) { return _epoch_number_to_microseconds(value) / 1'000'000; }

// Folds missing, unreadable, zero and negative into one answer, 0, so callers need a single test
// for a usable value.
std::int64_t _positive_int_value(const Json& value) {
  if (value.is_boolean() || value.is_null()) return 0;
  bool ok = false;
  const std::int64_t v = json_whole_value(value, &ok);
  return (ok && v > 0) ? v : 0;
}

std::optional<double> _positive_float_value(const Json& value) {
  double d = 0.0;
  if (value.is_number()) {
    d = value.get<double>();
  } else if (value.is_string()) {
    const auto parsed = parse_decimal_text(QString::fromStdString(value.get<std::string>()));
    if (!parsed) return std::nullopt;
    d = *parsed;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(d) || d <= 0.0) return std::nullopt;
  return d;
}

// Names are tried in the order given and the first positive value wins. A member that is present
// but zero or unreadable does not block the next name.
std::int64_t _bar_meta_int_value(const Json& bar, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const Json* m = member(bar, name);
    if (m == nullptr) continue;
    const std::int64_t v = _positive_int_value(*m);
    if (v > 0) return v;
  }
  return 0;
}

std::int64_t _payload_utc_offset_sec(const Json& bar) {
  const Json* v = present(bar, "utc_offset_sec");
  if (v == nullptr) v = present(bar, "utc_offset");
  if (v == nullptr) return 0;
  const std::int64_t raw = json_whole_value(*v);
  // Values within a day's worth of minutes are read as minutes, whichever member they came from:
  // 330 becomes 19800 seconds, while 19800 is taken as seconds already.
  return (raw >= -1440 && raw <= 1440) ? raw * 60 : raw;
}

// The first member that is present and not null decides. If it does not convert, the result is 0
// and the later names are not tried.
std::int64_t _payload_bar_time_utc(const Json& bar) {
  if (!bar.is_object()) return 0;
  if (const Json* explicit_time = present(bar, "bar_time_utc_sec")) return _epoch_number_to_seconds(*explicit_time);
  for (const char* name : {"time", "open_time", "t"}) {
    if (const Json* v = present(bar, name)) return _epoch_number_to_seconds(*v);
  }
  return 0;
}

// A tick without a time is never before another, and any timed tick is before an untimed one. At
// equal times both sequences are needed to decide; otherwise the answer is false, so an existing
// open survives a tie.
bool _ordered_before_value(TickOrder a, TickOrder b) {
  if (a.us <= 0) return false;
  if (b.us <= 0) return true;
  if (a.us != b.us) return a.us < b.us;
  if (a.seq > 0 && b.seq > 0) return a.seq < b.seq;
  return false;
}

// Unlike the test above, ties go to a: with equal times and sequences 7 and 7, or with a sequence
// missing, the answer is true. The newest arrival can so replace the close within one microsecond.
bool _ordered_after_value(TickOrder a, TickOrder b) {
  if (a.us <= 0) return false;
  if (b.us <= 0) return true;
  if (a.us != b.us) return a.us > b.us;
  if (a.seq > 0 && b.seq > 0) return a.seq >= b.seq;
  return true;
}

std::optional<double> _internal_ohlc_value(const Json& bar, const char* long_name, const char* alias) {
  if (auto v = positive_number(present(bar, long_name))) return v;
  return positive_number(present(bar, alias));
}

// Expects out to hold the value-based merge already. It gives the open to the earlier open tick
// and the close to the later close tick, so bars that arrive out of order still end with the right
// ends. Where neither side has a usable tick, out keeps its merged price.
void _apply_ordered_open_close(Json& out, const Json& existing, const Json& incoming, bool include_aliases) {
  const bool incoming_confirmed = is_confirmed(incoming);
  const TickOrder ex_open{_bar_meta_int_value(existing, {"open_tick_us"}), _bar_meta_int_value(existing, {"open_tick_seq"})};
  const TickOrder in_open{_bar_meta_int_value(incoming, {"open_tick_us"}),
                          _bar_meta_int_value(incoming, {"open_tick_seq", "tick_seq"})};
  // The tick stamp moves together with its price. The merge has already copied the incoming stamps
  // into out, so keeping the existing open also means writing its stamp back.
  auto take_open = [&](const Json& src, TickOrder tick) {
    if (auto o = _internal_ohlc_value(src, OPEN.long_name, OPEN.alias)) write_price(out, OPEN, *o, include_aliases);
    out["open_tick_us"] = tick.us;
    if (tick.seq > 0) out["open_tick_seq"] = tick.seq;
  };
  if (ex_open.us > 0 && in_open.us > 0) {
    if (_ordered_before_value(in_open, ex_open)) {
      take_open(incoming, in_open);
    } else {
      take_open(existing, ex_open);
    }
  } else if (ex_open.us > 0 && !incoming_confirmed) {
    take_open(existing, ex_open);
  }

  // A bar with no close tick of its own uses its latest tick time and sequence instead.
  const TickOrder ex_close{_bar_meta_int_value(existing, {"close_tick_us", "tick_time_us"}),
                           _bar_meta_int_value(existing, {"close_tick_seq", "tick_seq"})};
  const TickOrder in_close{_bar_meta_int_value(incoming, {"close_tick_us", "tick_time_us"}),
                           _bar_meta_int_value(incoming, {"close_tick_seq", "tick_seq"})};
  auto take_close = [&](const Json& src, TickOrder tick) {
    if (auto c = _internal_ohlc_value(src, CLOSE.long_name, CLOSE.alias)) write_price(out, CLOSE, *c, include_aliases);
    out["close_tick_us"] = tick.us;
    if (tick.seq > 0) out["close_tick_seq"] = tick.seq;
  };
  if (ex_close.us > 0 && in_close.us > 0) {
    if (_ordered_after_value(in_close, ex_close)) {
      take_close(incoming, in_close);
    } else {
      take_close(existing, ex_close);
    }
  } else if (ex_close.us > 0 && !incoming_confirmed) {
    take_close(existing, ex_close);
  } else if (in_close.us > 0) {
    take_close(incoming, in_close);
  }
}

// The struct form of the function above, with the same choices. A member counts when its flag is
// set and its value is positive.
void _apply_ordered_open_close(LiveFeedBar& out, const LiveFeedBar& existing, const LiveFeedBar& incoming) {
  using B = LiveFeedBar;
  auto pos = [](bool has, std::int64_t v) { return (has && v > 0) ? v : 0; };
  const bool incoming_confirmed = incoming.has(B::HAS_CONFIRMED) && incoming.confirmed;
  const TickOrder ex_open{pos(existing.has(B::HAS_OPEN_TICK_US), existing.open_tick_us),
                          pos(existing.has(B::HAS_OPEN_TICK_SEQ), existing.open_tick_seq)};
  std::int64_t in_open_seq = pos(incoming.has(B::HAS_OPEN_TICK_SEQ), incoming.open_tick_seq);
  if (in_open_seq == 0) in_open_seq = pos(incoming.has(B::HAS_TICK_SEQ), incoming.tick_seq);
  const TickOrder in_open{pos(incoming.has(B::HAS_OPEN_TICK_US), incoming.open_tick_us), in_open_seq};
  auto take_open = [&](const B& src, TickOrder tick) {
    // A price of zero means none was given, so out keeps its merged open while the stamp is still
    // set.
    if (src.open > 0.0) out.open = src.open;
    out.open_tick_us = tick.us;
    out.set_flag(B::HAS_OPEN_TICK_US);
    if (tick.seq > 0) {
      out.open_tick_seq = tick.seq;
      out.set_flag(B::HAS_OPEN_TICK_SEQ);
    }
  };
  if (ex_open.us > 0 && in_open.us > 0) {
    take_open(_ordered_before_value(in_open, ex_open) ? incoming : existing,
              _ordered_before_value(in_open, ex_open) ? in_open : ex_open);
  } else if (ex_open.us > 0 && !incoming_confirmed) {
    take_open(existing, ex_open);
  }

  // The time and the sequence fall back separately, so a close tick time may be paired with the
  // general tick sequence.
  auto close_tick = [&](const B& b) {
    std::int64_t us = pos(b.has(B::HAS_CLOSE_TICK_US), b.close_tick_us);
    if (us == 0) us = pos(b.has(B::HAS_TICK_TIME_US), b.tick_time_us);
    std::int64_t seq = pos(b.has(B::HAS_CLOSE_TICK_SEQ), b.close_tick_seq);
    if (seq == 0) seq = pos(b.has(B::HAS_TICK_SEQ), b.tick_seq);
    return TickOrder{us, seq};
  };
  const TickOrder ex_close = close_tick(existing);
  const TickOrder in_close = close_tick(incoming);
  auto take_close = [&](const B& src, TickOrder tick) {
    if (src.close > 0.0) out.close = src.close;
    out.close_tick_us = tick.us;
    out.set_flag(B::HAS_CLOSE_TICK_US);
    if (tick.seq > 0) {
      out.close_tick_seq = tick.seq;
      out.set_flag(B::HAS_CLOSE_TICK_SEQ);
    }
  };
  if (ex_close.us > 0 && in_close.us > 0) {
    const bool inc = _ordered_after_value(in_close, ex_close);
    take_close(inc ? incoming : existing, inc ? in_close : ex_close);
  } else if (ex_close.us > 0 && !incoming_confirmed) {
    take_close(existing, ex_close);
  } else if (in_close.us > 0) {
    take_close(incoming, in_close);
  }
}

// Null, non-object and empty inputs count as no bar, and the other side is returned. For two
// versions of one bar the first open, the last close and the widest range are kept: open 10, high
// 12, low 9, close 11 merged with 10.5, 11.5, 8, 11.8 gives 10, 12, 8, 11.8 before tick order is
// applied.
Json _aggregate_ohlc_payload_bar(const Json* existing, const Json* incoming) {
  const bool ex_empty = existing == nullptr || !existing->is_object() || existing->empty();
  const bool in_empty = incoming == nullptr || !incoming->is_object() || incoming->empty();
  if (ex_empty) return (incoming != nullptr && incoming->is_object()) ? *incoming : Json::object();
  if (in_empty) return *existing;
  const std::int64_t ex_t = _payload_bar_time_utc(*existing);
  const std::int64_t in_t = _payload_bar_time_utc(*incoming);
  // Two known and different times mean two different bars, so nothing is merged and the incoming
  // one replaces the other. If either time is unknown, they are treated as the same bar.
  if (ex_t > 0 && in_t > 0 && ex_t != in_t) return *incoming;

  Json out = *existing;
  static const char* const PRICE_KEYS[] = {"o", "h", "l", "c", "open", "high", "low", "close"};
  for (auto it = incoming->begin(); it != incoming->end(); ++it) {
    const std::string& key = it.key();
    // Prices are held back from the plain copy, which would otherwise overwrite the existing open
    // and narrow the range.
    if (std::find(std::begin(PRICE_KEYS), std::end(PRICE_KEYS), key) != std::end(PRICE_KEYS)) continue;
    out[key] = it.value();
  }
  const auto ex_o = _internal_ohlc_value(*existing, OPEN.long_name, OPEN.alias);
  const auto in_o = _internal_ohlc_value(*incoming, OPEN.long_name, OPEN.alias);
  const auto ex_c = _internal_ohlc_value(*existing, CLOSE.long_name, CLOSE.alias);
  const auto in_c = _internal_ohlc_value(*incoming, CLOSE.long_name, CLOSE.alias);
  const auto ex_h = _internal_ohlc_value(*existing, HIGH.long_name, HIGH.alias);
  const auto in_h = _internal_ohlc_value(*incoming, HIGH.long_name, HIGH.alias);
  const auto ex_l = _internal_ohlc_value(*existing, LOW.long_name, LOW.alias);
  const auto in_l = _internal_ohlc_value(*incoming, LOW.long_name, LOW.alias);
  if (auto o = ex_o ? ex_o : in_o) write_price(out, OPEN, *o, true);
  if (auto c = in_c ? in_c : ex_c) write_price(out, CLOSE, *c, true);
  std::optional<double> hi;
  std::optional<double> lo;
  // Opens and closes of both bars take part in the range, so the high and low still enclose
  // whichever open and close the tick order picks afterwards.
  for (const auto& v : {ex_h, in_h, ex_o, in_o, ex_c, in_c}) {
    if (v && (!hi || *v > *hi)) hi = v;
  }
  for (const auto& v : {ex_l, in_l, ex_o, in_o, ex_c, in_c}) {
    if (v && (!lo || *v < *lo)) lo = v;
  }
  if (hi) write_price(out, HIGH, *hi, true);
  if (lo) write_price(out, LOW, *lo, true);
  _apply_ordered_open_close(out, *existing, *incoming, true);
  return out;
}

// The outer members of the newer message win, but its bar is merged into the older one. This keeps
// a high or low seen in an earlier message when several are folded into one.
Json _aggregate_chart_update_message(const Json* existing, const Json* incoming) {
  if (incoming == nullptr || !incoming->is_object()) {
    return (existing != nullptr && existing->is_object()) ? *existing : Json::object();
  }
  if (existing == nullptr || !existing->is_object()) return *incoming;
  Json out = *existing;
  for (auto it = incoming->begin(); it != incoming->end(); ++it) {
    if (it.key() == "bar") continue;
    out[it.key()] = it.value();
  }
  static const Json EMPTY = Json::object();
  const Json* ex_bar = member(*existing, "bar");
  const Json* in_bar = member(*incoming, "bar");
  // A missing or malformed bar is replaced by an empty object, which the bar merge reads as
  // nothing on that side.
  if (ex_bar == nullptr || !ex_bar->is_object()) ex_bar = &EMPTY;
  if (in_bar == nullptr || !in_bar->is_object()) in_bar = &EMPTY;
  out["bar"] = _aggregate_ohlc_payload_bar(ex_bar, in_bar);
  return out;
}

// Does not compare the two times; the caller must make sure that both describe the same bar, as
// _canonical_live_bar0_update does. A null on one side returns the other, and two nulls give a
// default bar.
LiveFeedBar _aggregate_internal_ohlc_bar(const LiveFeedBar* existing, const LiveFeedBar* incoming) {
  using B = LiveFeedBar;
  if (existing == nullptr) return incoming != nullptr ? *incoming : LiveFeedBar{};
  if (incoming == nullptr) return *existing;
  B out = *existing;
  // Every non-price member of the incoming bar wins.
  out.time = incoming->time;
  out.volume = incoming->volume;
  // Optional members that the incoming bar lacks keep their existing value and flag, so a plain
  // update does not erase an earlier bid or tick stamp.
  auto copy_int = [&](B::Member flag, std::int64_t B::*field) {
    if (incoming->has(flag)) {
      out.*field = incoming->*field;
      out.set_flag(flag);
    }
  };
  auto copy_real = [&](B::Member flag, double B::*field) {
    if (incoming->has(flag)) {
      out.*field = incoming->*field;
      out.set_flag(flag);
    }
  };
  copy_int(B::HAS_UTC_OFFSET, &B::utc_offset);
  copy_int(B::HAS_UTC_OFFSET_SEC, &B::utc_offset_sec);
  copy_real(B::HAS_BID, &B::bid);
  copy_real(B::HAS_ASK, &B::ask);
  copy_int(B::HAS_TICK_TIME_US, &B::tick_time_us);
  copy_int(B::HAS_OPEN_TICK_US, &B::open_tick_us);
  copy_int(B::HAS_CLOSE_TICK_US, &B::close_tick_us);
  copy_int(B::HAS_TICK_SEQ, &B::tick_seq);
  copy_int(B::HAS_OPEN_TICK_SEQ, &B::open_tick_seq);
  copy_int(B::HAS_CLOSE_TICK_SEQ, &B::close_tick_seq);
  if (incoming->has(B::HAS_CONFIRMED)) {
    out.confirmed = incoming->confirmed;
    out.set_flag(B::HAS_CONFIRMED);
  }

  // Non-positive prices become 0, the mark for no price used in the choices below.
  auto p = [](double v) { return v > 0.0 ? v : 0.0; };
  const double ex_o = p(existing->open), in_o = p(incoming->open);
  const double ex_c = p(existing->close), in_c = p(incoming->close);
  const double ex_h = p(existing->high), in_h = p(incoming->high);
  const double ex_l = p(existing->low), in_l = p(incoming->low);
  out.open = ex_o > 0.0 ? ex_o : in_o;
  out.close = in_c > 0.0 ? in_c : ex_c;
  double hi = 0.0;
  double lo = 0.0;
  for (double v : {ex_h, in_h, ex_o, in_o, ex_c, in_c}) {
    if (v > 0.0 && v > hi) hi = v;
  }
  for (double v : {ex_l, in_l, ex_o, in_o, ex_c, in_c}) {
    // Zero here means no low found yet; without that test no real price could ever be smaller than
    // the starting value.
    if (v > 0.0 && (lo == 0.0 || v < lo)) lo = v;
  }
  out.high = hi;
  out.low = lo;
  _apply_ordered_open_close(out, *existing, *incoming);
  return out;
}

// Keeps the forming bar from moving back in time: an older or untimed bar gives nothing, the same
// time merges, and a later time starts afresh from the incoming bar.
std::optional<LiveFeedBar> _canonical_live_bar0_update(const LiveFeedBar* existing, const LiveFeedBar* incoming) {
  if (incoming == nullptr || incoming->time <= 0) return std::nullopt;
  if (existing == nullptr) return *incoming;
  if (existing->time > incoming->time) return std::nullopt;
  if (existing->time == incoming->time) return _aggregate_internal_ohlc_bar(existing, incoming);
  return *incoming;
}

namespace {
// The language's remainder takes the sign of the dividend, so -1 % 60 is -1; this returns 59,
// which keeps the buckets rounding down below zero too. The divisor must be positive.
std::int64_t floor_mod(std::int64_t a, std::int64_t m) {
  std::int64_t r = a % m;
  if (r < 0) r += m;
  return r;
}
}  // namespace

// The anchor supplies only the phase of the grid, so it may lie before or after ts. With span 300
// and anchor 100, a ts of 950 gives 950 - 250 = 700, which is 100 plus two spans.
std::int64_t _align_bucket_to_anchor(std::int64_t ts, std::int64_t span, std::int64_t anchor) {
  if (ts <= 0 || span <= 0) return 0;
  if (anchor <= 0) return ts - floor_mod(ts, span);
  const std::int64_t phase = floor_mod(anchor, span);
  return ts - floor_mod(ts - phase, span);
}

// A known anchor takes precedence. Without one, the bucket is cut in broker local time and shifted
// back: ts 10000, span 14400 and offset 7200 give 17200, rounded down to 14400, hence 7200 rather
// than 0.
std::int64_t _resolve_tick_bucket_open_time(std::int64_t ts, std::int64_t span, std::int64_t anchor_t,
                                            std::int64_t broker_offset_sec) {
  if (ts <= 0 || span <= 0) return 0;
  if (anchor_t > 0) return _align_bucket_to_anchor(ts, span, anchor_t);
  const std::int64_t b = ts + broker_offset_sec;
  return b - floor_mod(b, span) - broker_offset_sec;
}

// Tells whether ticks should stand in for a silent chart stream. A chart that is not loaded never
// needs it, while a loaded one that has received nothing needs it at once.
bool _stream_chart_needs_tick_fallback(bool chart_loaded, double last_chart_recv_ts, double now_ts,
                                       double fallback_after_sec) {
  if (!chart_loaded) return false;
  if (!std::isfinite(last_chart_recv_ts) || last_chart_recv_ts <= 0.0) return true;
  // Zero and non-finite delays select the default. A negative or very small one is raised to half
  // a second by the next line.
  if (!std::isfinite(fallback_after_sec) || fallback_after_sec == 0.0) fallback_after_sec = _STREAM_TICK_FALLBACK_AFTER_SEC;
  return now_ts - last_chart_recv_ts >= std::max(0.5, fallback_after_sec);
}

// Three bar lengths of silence are allowed, with a floor of 15 seconds: a 300-second timeframe
// gives 900. A recent tick for the symbol shows that the market is moving, so the limit may then
// shrink to the recent-tick window.
double _stream_chart_sync_stale_threshold_sec(const QString& timeframe, bool recent_symbol_tick) {
  QString code = timeframe.trimmed().toUpper();
  if (code.isEmpty()) code = QStringLiteral("M1");
  const double base = std::max(3.0 * static_cast<double>(tf_seconds(code)), 15.0);
  return recent_symbol_tick ? std::min(base, _RECENT_SYMBOL_TICK_WINDOW_SEC) : base;
}

// Finds the UTC open time when the payload may carry UTC or broker local time. Clear cases return
// early; the rest are settled by trying the offset in both directions and comparing with the known
// anchor. A result of 0 means no time was found.
std::int64_t resolve_payload_bar_time(const Json& raw, const BarTimeContext& context) {
  if (!raw.is_object()) return 0;
  const QString source = context.source.trimmed().toLower();
  const bool live = source == QLatin1String("push") || source == QLatin1String("push_batch");
  const Json* explicit_member = present(raw, "bar_time_utc_sec");
  const std::int64_t explicit_t = explicit_member ? _epoch_number_to_seconds(*explicit_member) : 0;

  const Json* is_canonical = member(raw, "is_canonical_utc");
  // Times marked as canonical UTC are returned without any offset correction.
  if (is_canonical != nullptr && is_canonical->is_boolean() && is_canonical->get<bool>()) {
    if (explicit_t > 0) return explicit_t;
    for (const char* name : {"time", "open_time", "t", "raw_open_time"}) {
      if (const Json* v = present(raw, name)) return _epoch_number_to_seconds(*v);
    }
    return 0;
  }
  // For pushed bars the explicit time is not final; it becomes one of the candidates that are
  // compared with the anchor.
  if (explicit_t > 0 && !live) return explicit_t;
  const Json* time_m = present(raw, "time");
  // A payload whose time comes as `time` alone is read as UTC, for pushed bars too, so no offset
  // is applied.
  if (time_m != nullptr && present(raw, "open_time") == nullptr && present(raw, "t") == nullptr) {
    return _epoch_number_to_seconds(*time_m);
  }
  std::int64_t raw_t = 0;
  for (const char* name : {"open_time", "t", "time"}) {
    if (const Json* v = present(raw, name)) {
      raw_t = _epoch_number_to_seconds(*v);
      break;
    }
  }
  if (raw_t == 0) return 0;
  const Json* raw_open_m = present(raw, "raw_open_time");
  const std::int64_t raw_open_t = raw_open_m ? _epoch_number_to_seconds(*raw_open_m) : 0;

  std::int64_t offset = _payload_utc_offset_sec(raw);
  // The stored offset is looked up when the payload gives none or gives zero.
  if (offset == 0 && context.has_symbol && context.store_offset) offset = context.store_offset();

  std::vector<std::int64_t> candidates;
  // Three base times, each as sent and shifted both ways, make at most nine candidates.
  candidates.reserve(9);
  auto add = [&](std::int64_t c) {
    if (c <= 0) return;
    if (std::find(candidates.begin(), candidates.end(), c) != candidates.end()) return;
    candidates.push_back(c);
  };
  const std::int64_t bases[] = {explicit_t, raw_t, raw_open_t};
  for (std::int64_t b : bases) add(b);
  if (offset != 0) {
    for (std::int64_t b : bases) {
      // A missing base is 0, and shifting it would create a time that has nothing to do with the
      // bar.
      if (b <= 0) continue;
      add(b - offset);
      add(b + offset);
    }
  }

  if (live && context.has_symbol && context.known_anchor) {
    const std::int64_t anchor = context.known_anchor();
    if (anchor > 0 && !candidates.empty()) {
      const std::int64_t span = tf_seconds(context.timeframe);
      using Score = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
      // Tuples compare member by member: nearest to the anchor first, then nearest to the raw
      // time, then the smaller time, so the outcome does not depend on candidate order. With
      // anchor 10800, raw time 18000 and offset 7200 the candidates are 18000, 10800 and 25200,
      // and 10800 wins at distance 0.
      auto score = [&](std::int64_t c) { return Score{std::llabs(c - anchor), std::llabs(c - raw_t), c}; };
      std::optional<Score> best;
      auto consider = [&](std::int64_t c) {
        const Score s = score(c);
        if (!best || s < *best) best = s;
      };
      for (std::int64_t c : candidates) {
        consider(c);
        // The start of the candidate's bucket competes as well. With span 60 and anchor 10800, a
        // candidate of 10870 adds 10860, which is nearer and wins.
        const std::int64_t bucket = _align_bucket_to_anchor(c, span, anchor);
        if (bucket > 0 && std::find(candidates.begin(), candidates.end(), bucket) == candidates.end()) {
          consider(bucket);
        }
      }
      const std::int64_t best_t = std::get<2>(*best);
      // A single push that falls inside the current bar is pinned to that bar's open time, so it
      // updates the bar instead of opening a second one. A batch keeps the time that scored best.
      if (source == QLatin1String("push") && best_t >= anchor && best_t < anchor + span) return anchor;
      return best_t;
    }
  }
  if (explicit_t > 0) return explicit_t;
  // Without an anchor to compare with, the raw time is assumed to be broker local time, so the
  // offset is subtracted.
  if (offset != 0) return raw_t - offset;
  return raw_t;
}

namespace {

// One-letter name first; missing or null gives none, a non-number throws.
const Json* price_member(const Json& raw, PriceNames names) {
  const Json* v = present(raw, names.alias);
  return v != nullptr ? v : present(raw, names.long_name);
}

double strict_number(const Json* v, const char* name) {
  if (!v->is_number()) throw LiveFeedBarError(std::string("not a number: ") + name);
  return v->get<double>();
}

// The forgiving counterpart of price_member with strict_number: a non-number counts as missing. A
// one-letter member that is present but not numeric still hides the long name.
std::optional<double> loose_price(const Json& raw, PriceNames names) {
  const Json* v = present(raw, names.alias);
  if (v == nullptr) v = present(raw, names.long_name);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// A missing volume is 0, but a non-numeric one throws, so both coerce functions can throw on it.
double bar_volume(const Json& raw) {
  const Json* v = present(raw, "v");
  if (v == nullptr) v = present(raw, "volume");
  if (v == nullptr) return 0.0;
  if (!v->is_number()) throw LiveFeedBarError("volume is not a number");
  return v->get<double>();
}

// Copies utc_offset and utc_offset_sec; reports whether utc_offset_sec was set.
bool copy_offsets(const Json& raw, LiveFeedBar& bar) {
  if (const Json* m = present(raw, "utc_offset")) {
    bool ok = false;
    // A boolean leaves ok false and is therefore ignored rather than read as 0 or 1.
    const std::int64_t v = m->is_boolean() ? 0 : json_whole_value(*m, &ok);
    if (ok) {
      bar.utc_offset = v;
      bar.set_flag(LiveFeedBar::HAS_UTC_OFFSET);
    }
  }
  if (const Json* m = present(raw, "utc_offset_sec")) {
    bool ok = false;
    const std::int64_t v = m->is_boolean() ? 0 : json_whole_value(*m, &ok);
    if (ok) {
      bar.utc_offset_sec = v;
      bar.set_flag(LiveFeedBar::HAS_UTC_OFFSET_SEC);
      return true;
    }
    // A seconds member that is present but unreadable is not replaced by the minutes value.
    return false;
  }
  if (bar.has(LiveFeedBar::HAS_UTC_OFFSET)) {
    // Here `utc_offset` is taken as minutes whatever its size: 120 gives 7200 seconds.
    bar.utc_offset_sec = bar.utc_offset * 60;
    bar.set_flag(LiveFeedBar::HAS_UTC_OFFSET_SEC);
    return true;
  }
  return false;
}

}  // namespace

// For complete bars: a missing price or a non-positive time gives nothing, while a price that is
// present but not a number throws LiveFeedBarError. Callers have to handle both outcomes.
std::optional<LiveFeedBar> coerce_bar_at(const Json& raw, std::int64_t time) {
  if (!raw.is_object()) return std::nullopt;
  const Json* o = price_member(raw, OPEN);
  const Json* h = price_member(raw, HIGH);
  const Json* l = price_member(raw, LOW);
  const Json* c = price_member(raw, CLOSE);
  if (time <= 0 || !o || !h || !l || !c) return std::nullopt;
  LiveFeedBar bar;
  bar.time = time;
  bar.open = strict_number(o, "open");
  bar.high = strict_number(h, "high");
  bar.low = strict_number(l, "low");
  bar.close = strict_number(c, "close");
  bar.volume = bar_volume(raw);
  copy_offsets(raw, bar);
  return bar;
}

// Builds a bar from incomplete prices, needing at least a close of its own or one from a previous
// bar at the same time. With a previous bar closed at 10 and a later payload holding only a close
// of 12, the result is open 10, high 12, low 10, close 12.
std::optional<LiveFeedBar> coerce_bar_partial_at(const Json& raw, std::int64_t time, const LiveFeedBar* previous,
                                                 const std::function<std::int64_t()>& store_offset) {
  if (!raw.is_object() || time <= 0) return std::nullopt;
  const auto o = loose_price(raw, OPEN);
  const auto h = loose_price(raw, HIGH);
  const auto l = loose_price(raw, LOW);
  const auto c = loose_price(raw, CLOSE);
  const bool same_time = previous != nullptr && previous->time == time;
  std::optional<double> close = c;
  if (!close && same_time) close = previous->close;
  if (!close) return std::nullopt;
  std::optional<double> open = o;
  // The earlier close serves as the open only across a bar change. For the same time it would be
  // the running close, so the open falls back to the close instead.
  if (!open && previous != nullptr && previous->time < time) open = previous->close;
  if (!open) open = close;
  double high = std::max(*open, *close);
  double low = std::min(*open, *close);
  // A sent high or low can only widen the range around the open and close, so the bar always
  // encloses both.
  if (h) high = std::max(high, *h);
  if (l) low = std::min(low, *l);
  // Prices already seen in this bar stay in its range even when the new payload leaves them out.
  if (same_time) {
    high = std::max(high, previous->high);
    low = std::min(low, previous->low);
  }
  LiveFeedBar bar;
  bar.time = time;
  bar.open = *open;
  bar.high = high;
  bar.low = low;
  bar.close = *close;
  bar.volume = bar_volume(raw);
  // The store is asked when the payload yields no usable offset in seconds. The flag is then set
  // even for 0, so readers see the offset as known.
  if (!copy_offsets(raw, bar) && store_offset) {
    bar.utc_offset_sec = store_offset();
    bar.set_flag(LiveFeedBar::HAS_UTC_OFFSET_SEC);
  }
  return bar;
}

}  // namespace orvanta::ws_feed
