/*
 * Keeps user settings as text in a StateStore and turns that text back into usable values. Each
 * numeric setting has one table entry with its key, default and bounds, which its getter and
 * setter pass to the shared integer or real helpers. Reading goes from stored text through
 * parse_decimal_text to a clamp; writing clamps first, so an out-of-range stored number is
 * corrected on read but not rewritten. Store exceptions end in the small read and write helpers.
 * Two settings take a longer path: the chart load count also meets a cap from the runtime profile,
 * and the desktop token passes through SecretSealer in both directions.
 */
#include "core/general_settings.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <string>
#include <limits>

#include "core/gfx_profile.h"
#include "core/secret_sealer.h"
#include "core/state_store.h"
#include "core/text_limits.h"

namespace orvanta {
namespace {

// A store that throws looks the same as a setting without text: the parsers give no value for
// empty text, and the callers then use the default.
QString read_text(StateStore& store, const char* key) {
  try {
    return store.get_state(QString::fromLatin1(key), QString());
  } catch (...) {
    return QString();
  }
}

void write_text(StateStore& store, const char* key, const QString& value) {
  try {
    store.set_state(QString::fromLatin1(key), value);
  } catch (...) {
    // A failed store leaves the previous value; the setter still answers.
  }
}

// Only the desktop token is written this way. It is read back through read_text under the same
// key, so both store calls must reach the same entry.
void write_secret(StateStore& store, const char* key, const QString& value) {
  try {
    store.set_secret_state(QString::fromLatin1(key), value);
  } catch (...) {
  }
}

// The bounds must satisfy lo <= hi, because std::clamp is undefined otherwise. The default is
// clamped too wherever it is used.
struct IntRange {
  const char* key;
  int def;
  int lo;
  int hi;
};

struct RealRange {
  const char* key;
  double def;
  double lo;
  double hi;
};

constexpr IntRange CHART_LOAD_CANDLES{STATE_KEY_CHART_LOAD_CANDLES, DEFAULT_CHART_LOAD_CANDLES, 1,
                                      MAX_CHART_LOAD_CANDLES};
constexpr IntRange CHART_DEFAULT_ZOOM{STATE_KEY_CHART_DEFAULT_ZOOM, DEFAULT_CHART_DEFAULT_ZOOM, MIN_CHART_DEFAULT_ZOOM,
                                      MAX_CHART_DEFAULT_ZOOM};
constexpr IntRange CHART_RIGHT_MARGIN_BARS{STATE_KEY_CHART_RIGHT_MARGIN_BARS, DEFAULT_CHART_RIGHT_MARGIN_BARS,
                                           MIN_CHART_RIGHT_MARGIN_BARS, MAX_CHART_RIGHT_MARGIN_BARS};
constexpr RealRange PAN_SPEED_X{STATE_KEY_PAN_SPEED_X, DEFAULT_PAN_SPEED_X, MIN_PAN_SPEED, MAX_PAN_SPEED};
constexpr RealRange PAN_SPEED_Y{STATE_KEY_PAN_SPEED_Y, DEFAULT_PAN_SPEED_Y, MIN_PAN_SPEED, MAX_PAN_SPEED};
constexpr RealRange WHEEL_ZOOM_SPEED{STATE_KEY_WHEEL_ZOOM_SPEED, DEFAULT_WHEEL_ZOOM_SPEED, MIN_WHEEL_ZOOM_SPEED,
                                     MAX_WHEEL_ZOOM_SPEED};
constexpr IntRange UPDATE_FLUSH_MS{STATE_KEY_UPDATE_FLUSH_MS, DEFAULT_UPDATE_FLUSH_MS, MIN_UPDATE_FLUSH_MS,
                                   MAX_UPDATE_FLUSH_MS};
constexpr IntRange CROSSHAIR_SYNC_FPS{STATE_KEY_CROSSHAIR_SYNC_FPS, DEFAULT_CROSSHAIR_SYNC_FPS, MIN_CROSSHAIR_SYNC_FPS,
                                      MAX_CROSSHAIR_SYNC_FPS};
constexpr RealRange VIEWSTATE_SAVE_INTERVAL_S{STATE_KEY_VIEWSTATE_SAVE_INTERVAL_S, DEFAULT_VIEWSTATE_SAVE_INTERVAL_S,
                                              MIN_VIEWSTATE_SAVE_INTERVAL_S, MAX_VIEWSTATE_SAVE_INTERVAL_S};
constexpr IntRange ALERT_SOUND_ID{STATE_KEY_ALERT_SOUND_ID, DEFAULT_ALERT_SOUND_ID, MIN_ALERT_SOUND_ID,
                                  MAX_ALERT_SOUND_ID};
constexpr IntRange MAGNET_SOFT_PX{STATE_KEY_MAGNET_SOFT_PX, DEFAULT_MAGNET_SOFT_PX, MIN_MAGNET_PX, MAX_MAGNET_PX};
constexpr IntRange MAGNET_HARD_PX{STATE_KEY_MAGNET_HARD_PX, DEFAULT_MAGNET_HARD_PX, MIN_MAGNET_PX, MAX_MAGNET_PX};

// Clamping happens in double, before the cast, because converting a double outside int's range is
// undefined: 1e12 for the load count first becomes 2000.0. Not-a-number would pass through the
// clamp, so callers must hand in finite values.
int clamp_int(double value, const IntRange& r) {
  return static_cast<int>(std::clamp(value, static_cast<double>(r.lo), static_cast<double>(r.hi)));
}

// Below the minimum gives the minimum, above the maximum the maximum,
// infinities the nearer bound; not-a-number gives the maximum.
double clamp_real(double value, const RealRange& r) {
  // This test has to come first, since comparisons with not-a-number are all false and std::clamp
  // would hand it back. A stored "nan" for a pan speed therefore reads as 5.0.
  if (std::isnan(value)) return r.hi;
  return std::clamp(value, r.lo, r.hi);
}

// The stored value truncated toward zero, before any cap and clamp; the
// default for missing text and for text that is no finite number.
double stored_int(StateStore& store, const IntRange& r) {
  const std::optional<double> parsed = parse_decimal_text(read_text(store, r.key));
  // Infinity counts as unreadable here, so "1e400" gives the default and not the upper bound,
  // while a finite "99999" goes on to be clamped.
  if (!parsed || !std::isfinite(*parsed)) return r.def;
  return std::trunc(*parsed);
}

int get_int(StateStore& store, const IntRange& r) { return clamp_int(stored_int(store, r), r); }

int set_int(StateStore& store, const IntRange& r, double value) {
  // For the load count, 2500.7 is truncated to 2500 and stored as 2000, while infinity stores the
  // default 1000.
  const int stored = std::isfinite(value) ? clamp_int(std::trunc(value), r) : clamp_int(r.def, r);
  write_text(store, r.key, QString::number(stored));
  return stored;
}

double get_real(StateStore& store, const RealRange& r) {
  const std::optional<double> parsed = parse_decimal_text(read_text(store, r.key));
  // Only missing or malformed text falls back to the default. Unlike the integer settings, "inf"
  // gives the upper bound and "-inf" the lower one.
  return clamp_real(parsed ? *parsed : r.def, r);
}

double set_real(StateStore& store, const RealRange& r, double value) {
  const double stored = clamp_real(value, r);
  // The text written here must be readable by parse_decimal_text, or the next get_real returns the
  // default.
  write_text(store, r.key, QString::fromStdString(format_real(stored)));
  return stored;
}

// A profile member as an integer: JSON integers, finite reals truncated,
// flags as 1/0 and texts of whole decimal numbers.
std::optional<long long> profile_integer(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer() || value.is_number_unsigned()) {
    // An unsigned number above the signed maximum saturates, so a huge cap cannot turn negative in
    // the conversion.
    if (value.is_number_unsigned() && value.get<unsigned long long>() >
                                          static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return std::numeric_limits<long long>::max();
    return value.get<long long>();
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // The limit of 9.0e18 stays inside long long. The type's own maximum rounds up to 2^63 as a
    // double, which would already overflow the cast.
    return static_cast<long long>(std::clamp(std::trunc(d), -9.0e18, 9.0e18));
  }
  // Texts are stricter than JSON reals: "500" counts, but "500.0" and "5e2" give no value.
  if (value.is_string()) return parse_whole_decimal_text(QString::fromStdString(value.get<std::string>()));
  return std::nullopt;
}

// The aliases match in any case, so "GMT" becomes "utc". Other text keeps its case and is not
// checked against known zones.
QString normalize_time_zone_text(const QString& value) {
  const QString text = value.trimmed();
  if (text.isEmpty()) return QString::fromLatin1(DEFAULT_TIME_ZONE);
  const QString lower = text.toLower();
  if (lower == u"system" || lower == u"local" || lower == u"default") return QStringLiteral("system");
  if (lower == u"utc" || lower == u"gmt") return QStringLiteral("utc");
  return text;
}

}  // namespace

std::optional<double> parse_decimal_text(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const QChar ch : trimmed)
    if (ch.unicode() > 0x7f) return std::nullopt;
  std::string s = trimmed.toStdString();
  bool negative = false;
  // std::from_chars accepts no leading plus, so the sign is taken off here and applied at the end.
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  // A second sign is refused by hand, because std::from_chars would accept the minus left over
  // from "+-5".
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  // Hexadecimal forms are not decimal numbers.
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return std::nullopt;
  double value = 0.0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // The whole text must be used up, so "12px" gives nothing.
  if (ptr != last) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero.
    const auto epos = s.find_first_of("eE");
    // std::from_chars reports overflow and underflow with the same error and leaves value
    // untouched, so the text decides. With an exponent its sign counts: "1e400" gives infinity,
    // "1e-400" zero. Without one, a whole part of only zeros means too small.
    const bool tiny_exponent = epos != std::string::npos && epos + 1 < s.size() && s[epos + 1] == '-';
    const std::string mantissa = s.substr(0, epos);
    const std::string whole = mantissa.substr(0, mantissa.find('.'));
    const bool whole_is_zero = whole.find_first_not_of('0') == std::string::npos;
    const bool tiny = epos == std::string::npos ? whole_is_zero : tiny_exponent;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<long long> parse_whole_decimal_text(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const QChar ch : trimmed)
    if (ch.unicode() > 0x7f) return std::nullopt;
  std::string s = trimmed.toStdString();
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Oversized numbers saturate. The type's minimum also arrives here, since its magnitude
  // 9223372036854775808 does not fit, and the result is still exact.
  if (ec == std::errc::result_out_of_range) return negative ? std::numeric_limits<long long>::min()
                                                            : std::numeric_limits<long long>::max();
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<Json> _runtime_profile_value(const QString& key) {
  try {
    const std::optional<Json> profile = published_runtime_perf_profile();
    if (!profile) return std::nullopt;
    const auto it = profile->find(key.toStdString());
    if (it == profile->end()) return std::nullopt;
    // The member is copied out, because the iterator points into the local profile.
    return *it;
  } catch (...) {
    return std::nullopt;
  }
}

int get_chart_load_candles(StateStore& store) {
  double value = stored_int(store, CHART_LOAD_CANDLES);
  if (const std::optional<Json> member = _runtime_profile_value(QStringLiteral("chart_load_candles"))) {
    const std::optional<long long> cap = profile_integer(*member);
    // The cap only lowers: with a cap of 800, a stored 1500 gives 800 and a stored 500 stays.
    // Zero, negative or unreadable caps are ignored.
    if (cap && *cap > 0 && value > static_cast<double>(*cap)) value = static_cast<double>(*cap);
  }
  // Clamping comes last, so a stored 5000 under a cap of 3000 still ends at 2000.
  return clamp_int(value, CHART_LOAD_CANDLES);
}

// The profile cap applies to reading only, so the stored choice survives a
// start on a weaker machine.
int set_chart_load_candles(StateStore& store, double value) { return set_int(store, CHART_LOAD_CANDLES, value); }

int get_chart_default_zoom(StateStore& store) { return get_int(store, CHART_DEFAULT_ZOOM); }
int set_chart_default_zoom(StateStore& store, double value) { return set_int(store, CHART_DEFAULT_ZOOM, value); }
int get_chart_right_margin_bars(StateStore& store) { return get_int(store, CHART_RIGHT_MARGIN_BARS); }
int set_chart_right_margin_bars(StateStore& store, double value) {
  return set_int(store, CHART_RIGHT_MARGIN_BARS, value);
}
double get_pan_speed_x(StateStore& store) { return get_real(store, PAN_SPEED_X); }
double set_pan_speed_x(StateStore& store, double value) { return set_real(store, PAN_SPEED_X, value); }
double get_pan_speed_y(StateStore& store) { return get_real(store, PAN_SPEED_Y); }
double set_pan_speed_y(StateStore& store, double value) { return set_real(store, PAN_SPEED_Y, value); }
double get_wheel_zoom_speed(StateStore& store) { return get_real(store, WHEEL_ZOOM_SPEED); }
double set_wheel_zoom_speed(StateStore& store, double value) { return set_real(store, WHEEL_ZOOM_SPEED, value); }
int get_update_flush_ms(StateStore& store) { return get_int(store, UPDATE_FLUSH_MS); }
int set_update_flush_ms(StateStore& store, double value) { return set_int(store, UPDATE_FLUSH_MS, value); }
int get_crosshair_sync_fps(StateStore& store) { return get_int(store, CROSSHAIR_SYNC_FPS); }
int set_crosshair_sync_fps(StateStore& store, double value) { return set_int(store, CROSSHAIR_SYNC_FPS, value); }
double get_viewstate_save_interval_s(StateStore& store) { return get_real(store, VIEWSTATE_SAVE_INTERVAL_S); }
double set_viewstate_save_interval_s(StateStore& store, double value) {
  return set_real(store, VIEWSTATE_SAVE_INTERVAL_S, value);
}
int get_alert_sound_id(StateStore& store) { return get_int(store, ALERT_SOUND_ID); }
int set_alert_sound_id(StateStore& store, double value) { return set_int(store, ALERT_SOUND_ID, value); }
// Both magnet distances are stored apart from the mode, so switching between soft and hard changes
// neither.
int get_magnet_soft_px(StateStore& store) { return get_int(store, MAGNET_SOFT_PX); }
int set_magnet_soft_px(StateStore& store, double value) { return set_int(store, MAGNET_SOFT_PX, value); }
int get_magnet_hard_px(StateStore& store) { return get_int(store, MAGNET_HARD_PX); }
int set_magnet_hard_px(StateStore& store, double value) { return set_int(store, MAGNET_HARD_PX, value); }

QString normalize_magnet_mode(const QString& value) {
  // The fallback is the literal here, not DEFAULT_MAGNET_MODE, so a new default must be set in
  // both places.
  return value.trimmed().toLower() == u"hard" ? QStringLiteral("hard") : QStringLiteral("soft");
}

QString get_magnet_mode(StateStore& store) { return normalize_magnet_mode(read_text(store, STATE_KEY_MAGNET_MODE)); }

QString set_magnet_mode(StateStore& store, const QString& value) {
  const QString mode = normalize_magnet_mode(value);
  write_text(store, STATE_KEY_MAGNET_MODE, mode);
  return mode;
}

QString get_time_zone(StateStore& store) { return normalize_time_zone_text(read_text(store, STATE_KEY_TIME_ZONE)); }

QString set_time_zone(StateStore& store, const QString& value) {
  // Normalising first trims the text, so leading spaces use up none of the allowed length.
  const QString zone = truncate_code_points(normalize_time_zone_text(value), MAX_TIME_ZONE_CHARS);
  write_text(store, STATE_KEY_TIME_ZONE, zone);
  return zone;
}

QString get_desktop_token(StateStore& store) {
  const QString stored = read_text(store, STATE_KEY_DESKTOP_TOKEN);
  if (stored.trimmed().isEmpty()) return QString();
  if (!SecretSealer::is_sealed(stored)) {
    // A plain token from before sealing existed: seal it in place now, so it
    // does not stay in the clear past this read.
    const QString plain = stored.trimmed();
    // If sealing or writing fails, the caller still gets the token and the next read tries again.
    set_desktop_token(store, plain);
    return plain;
  }
  try {
    return SecretSealer::instance().unseal(stored).trimmed();
  } catch (...) {
    // The stored value is left alone, so a later read can still succeed if unsealing works again.
    return QString();
  }
}

QString set_desktop_token(StateStore& store, const QString& token) {
  const QString trimmed = token.trimmed();
  // A blank token clears the stored one. It skips sealing, since the check further down lets only
  // sealed text through.
  if (trimmed.isEmpty()) {
    write_secret(store, STATE_KEY_DESKTOP_TOKEN, QString());
    return trimmed;
  }
  QString sealed;
  try {
    sealed = SecretSealer::instance().seal(trimmed);
  } catch (...) {
    sealed.clear();
  }
  // Never fall back to the clear text: without a sealed form nothing new is
  // stored and the previous value stays.
  if (SecretSealer::is_sealed(sealed)) write_secret(store, STATE_KEY_DESKTOP_TOKEN, sealed);
  // The trimmed token comes back even when nothing was stored, so the return value does not show
  // that it was saved.
  return trimmed;
}

// Gives 300 with the present constants. Neither the stored choice nor the profile cap counts here:
// under a cap of 200 this still returns 300.
int get_initial_chart_load_candles() { return std::clamp(INITIAL_CHART_LOAD_CANDLES, 1, MAX_CHART_LOAD_CANDLES); }

}  // namespace orvanta
