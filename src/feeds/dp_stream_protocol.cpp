/*
 * Turns the feed's messages into time-ordered bars and the client's requests into JSON text.
 * Incoming text is parsed to an object, and its rows pass through row_fields and normalize_fields,
 * which yield one bar or drop the row. Live payloads take the same path after pack-level values
 * have been set over the row's own. The merge functions then join bar lists by time, the later
 * list winning, and skip bars for which dp_bar_time gives 0. Apart from constant tables built on
 * first use, nothing is kept between calls.
 */
#include "feeds/dp_stream_protocol.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

#include <QUuid>

#include "feeds/dp_json_reader.h"

namespace orvanta {

namespace {

// Size tells the unit of an epoch number: from E18 up nanoseconds, from E15 microseconds, from E10
// milliseconds, and seconds below that.
constexpr std::int64_t E10 = 10'000'000'000LL;
constexpr std::int64_t E15 = 1'000'000'000'000'000LL;
constexpr std::int64_t E18 = 1'000'000'000'000'000'000LL;

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strips ASCII blanks only (space and tab to carriage return), whatever the locale.
std::string trimmed_std(const std::string& s) {
  const auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t b = 0, e = s.size();
  while (b < e && is_space(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && is_space(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Decimal text with a point or an exponent, read whole ("1.7e9", " 12.5 ").
std::optional<double> read_decimal_text(const std::string& s, bool need_point_or_exponent) {
  if (s.empty()) return std::nullopt;
  bool has_digit = false, has_point_or_exp = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') has_digit = true;
    else if (c == '.' || c == 'e' || c == 'E') has_point_or_exp = true;
    else if (c != '+' && c != '-') return std::nullopt;  // no hex, no inf/nan
  }
  if (!has_digit || (need_point_or_exponent && !has_point_or_exp)) return std::nullopt;
  // strtod sets errno on failure but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The character filter lets "1.2.3" through, but strtod stops after "1.2", so the end check
  // refuses it. The ERANGE check refuses overflow such as "1e999".
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Both 1700000000 (seconds) and 1700000000000 (milliseconds) come out as 1700000000000000. The
// limits also keep the products below 1e18, within 64 bits. Zero and negative input give 0, which
// callers read as no time.
std::int64_t scale_whole_us(std::int64_t n) {
  if (n <= 0) return 0;
  if (n >= E18) return n / 1000;
  if (n >= E15) return n;
  if (n >= E10) return n * 1000;
  return n * 1'000'000;
}

std::int64_t scale_real_us(double v) {
  if (!std::isfinite(v) || v <= 0) return 0;
  double us;
  if (v >= 1e18) us = v / 1000.0;
  else if (v >= 1e15) us = v;
  else if (v >= 1e10) us = v * 1000.0;
  else us = v * 1e6;
  // Converting a double beyond the 64-bit range is undefined, so values near that limit give 0
  // instead.
  if (us >= 9.2e18) return 0;
  return static_cast<std::int64_t>(us);  // truncates toward zero
}

// Plain digits are read as a whole number, which keeps them exact; digits too long for 64 bits go
// through a double. Other text needs a point or an exponent: "1700000000.5" gives
// 1700000000500000, while "2024-01-02" gives 0 and is left for the caller to try as a date.
std::int64_t epoch_text_to_us(const std::string& raw) {
  const std::string s = trimmed_std(raw);
  if (s.empty()) return 0;
  if (all_digits(s)) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(s.c_str(), &end, 10);
    if (errno != ERANGE && n <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
      return scale_whole_us(static_cast<std::int64_t>(n));
    const auto v = read_decimal_text(s, false);
    return v ? scale_real_us(*v) : 0;
  }
  const auto v = read_decimal_text(s, true);
  return v ? scale_real_us(*v) : 0;
}

// m must be 1 to 12, since it indexes the table; the date parser checks that before it calls.
int days_in_month(int y, int m) {
  static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return dm[m - 1];
}

// Days since 1970-01-01 in the Gregorian calendar. The year is taken to start in March, so a leap
// day falls at its end, and years are grouped in 400s of 146097 days. For 1970-01-01, y becomes
// 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads exactly n digits. On failure neither i nor out is changed; on success i stands just past
// the digits.
bool take_digits(const std::string& s, size_t& i, size_t n, int& out) {
  if (i + n > s.size()) return false;
  int v = 0;
  for (size_t k = 0; k < n; ++k) {
    const char c = s[i + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  i += n;
  return true;
}

// Decides whether a row's own member may be replaced by the tick's. A numeric 0 counts as blank
// here, but false and a string of spaces do not.
bool is_blankish(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_number()) return v.get<double>() == 0.0;
  if (v.is_array() || v.is_object()) return v.empty();
  return false;
}

// Unlike is_blankish, this takes a numeric 0 as a value, so a tick's offset of 0 minutes can still
// fill a row's blank member.
bool is_absent_null_or_empty(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return v.empty();
  return false;
}

const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Price or volume: 0.0 for absent, null, 0 or ""; nullopt when it is not a number.
std::optional<double> read_price(const Json* v) {
  if (!v || v->is_null()) return 0.0;
  if (v->is_number()) {
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  }
  if (v->is_string()) {
    // Only a string with no characters reads as 0.0. One made of spaces trims to nothing, is no
    // number, and so costs the row.
    const std::string s = trimmed_std(v->get_ref<const std::string&>());
    if (v->get_ref<const std::string&>().empty()) return 0.0;
    return read_decimal_text(s, false);
  }
  return std::nullopt;
}

// The keys a row is read for, found in one pass over the row.
enum RowKey {
  // The order carries meaning: loops run from K_OPEN to K_VOLUME and from K_TICK_TIME_US to
  // K_OPEN_TICK_SEQ, and ROW_KEY_NAMES is indexed by these values. A new key must go in at the
  // same place in both lists, outside those ranges unless it is to be treated like its neighbours,
  // with K_COUNT last.
  K_OPEN_TIME_UTC, K_TIME, K_BROKER_OPEN_TS, K_CLOSE_TIME_UTC, K_BROKER_OPEN_TIME, K_BROKER_OPEN_TIME_TEXT,
  K_OPEN, K_HIGH, K_LOW, K_CLOSE, K_VOLUME, K_CONFIRMED, K_SOURCE,
  K_TICK_TIME_US, K_CLOSE_TICK_US, K_OPEN_TICK_US, K_TICK_TIME_MSC, K_TIME_MSC, K_UTC_TIME_MSC,
  K_BROKER_TIME_MSC, K_TICK_SEQ, K_CLOSE_TICK_SEQ, K_OPEN_TICK_SEQ,
  K_UTC_TIME, K_BROKER_OFFSET_MINUTES, K_COUNT
};

const char* const ROW_KEY_NAMES[K_COUNT] = {
    "open_time_utc", "time", "broker_open_ts", "close_time_utc", "broker_open_time", "broker_open_time_text",
    "open", "high", "low", "close", "volume", "confirmed", "source",
    "tick_time_us", "close_tick_us", "open_tick_us", "tick_time_msc", "time_msc", "utc_time_msc",
    "broker_time_msc", "tick_seq", "close_tick_seq", "open_tick_seq",
    "utc_time", "broker_offset_minutes"};

int row_key_index(const std::string& key) {
  // Built once. The map's keys are views of string literals, which last as long as the program,
  // and a lookup makes no copy of the key.
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> m;
    for (int i = 0; i < K_COUNT; ++i) m.emplace(ROW_KEY_NAMES[i], i);
    return m;
  }();
  const auto it = index.find(key);
  return it == index.end() ? -1 : it->second;
}

// Appends a member without the duplicate search: every key is written once.
void put(BarRecord& bar, int key, Json value) {
  bar.get_ref<Json::object_t&>().emplace_back(ROW_KEY_NAMES[key], std::move(value));
}

using RowFields = std::array<const Json*, K_COUNT>;

// The first member of each read key; null where the row has none.
RowFields row_fields(const Json& row) {
  // The pointers lead into the row, so it must outlive them. A null pointer means the key is
  // absent; a JSON null in the row gives a pointer to a null value, and normalize_fields tells the
  // two apart.
  RowFields f{};
  for (auto it = row.begin(); it != row.end(); ++it) {
    const int k = row_key_index(it.key());
    if (k >= 0 && !f[k]) f[k] = &it.value();
  }
  return f;
}

// The members of one row -> one BarRecord, or nullopt when the row is dropped.
std::optional<BarRecord> normalize_fields(const RowFields& f) {

  std::int64_t broker_open_ts = 0;
  if (f[K_BROKER_OPEN_TS]) broker_open_ts = dp_read_whole_number(*f[K_BROKER_OPEN_TS]).value_or(0);
  std::int64_t t = 0;
  // The first positive time wins: open_time_utc, then time, then the broker's open time taken as
  // it stands, with no offset applied. A row with none of them is dropped, so a finished bar has a
  // positive time.
  if (f[K_OPEN_TIME_UTC]) t = _utc_value_to_seconds(*f[K_OPEN_TIME_UTC]);
  if (t <= 0 && f[K_TIME]) t = _utc_value_to_seconds(*f[K_TIME]);
  if (t <= 0 && broker_open_ts > 0) t = broker_open_ts;
  if (t <= 0) return std::nullopt;

  double prices[5];
  // A missing or null price becomes 0.0 and keeps the row; a price that cannot be read as a number
  // drops it.
  for (int k = K_OPEN; k <= K_VOLUME; ++k) {
    const auto v = read_price(f[k]);
    if (!v) return std::nullopt;
    prices[k - K_OPEN] = *v;
  }

  BarRecord bar(Json::value_t::object);
  bar.get_ref<Json::object_t&>().reserve(16);
  put(bar, K_TIME, t);
  put(bar, K_BROKER_OPEN_TS, broker_open_ts);
  // Both are passed on as received, with null for a missing one, so the keys are present in each
  // bar.
  put(bar, K_OPEN_TIME_UTC, f[K_OPEN_TIME_UTC] ? *f[K_OPEN_TIME_UTC] : Json(nullptr));
  put(bar, K_CLOSE_TIME_UTC, f[K_CLOSE_TIME_UTC] ? *f[K_CLOSE_TIME_UTC] : Json(nullptr));
  // Just one of the three branches writes the key, as put requires. A blank broker_open_time gives
  // way to the text form if the row has one, and is otherwise kept as it came.
  const Json* bot = f[K_BROKER_OPEN_TIME];
  if (bot && dp_truthy(*bot)) put(bar, K_BROKER_OPEN_TIME, *bot);
  else if (f[K_BROKER_OPEN_TIME_TEXT]) put(bar, K_BROKER_OPEN_TIME, *f[K_BROKER_OPEN_TIME_TEXT]);
  else put(bar, K_BROKER_OPEN_TIME, bot ? *bot : Json(nullptr));
  for (int k = K_OPEN; k <= K_VOLUME; ++k) put(bar, k, prices[k - K_OPEN]);
  // An absent flag counts as confirmed, but a null one is not truthy and gives false.
  put(bar, K_CONFIRMED, f[K_CONFIRMED] ? dp_truthy(*f[K_CONFIRMED]) : true);
  std::string source;
  if (const Json* v = f[K_SOURCE]) {
    source = v->is_string() ? trimmed_std(v->get_ref<const std::string&>()) : dp_text_of(*v).trimmed().toStdString();
  }
  put(bar, K_SOURCE, source.empty() ? std::string("dp") : std::move(source));
  // Tick times and sequence numbers are written only when positive, so a missing key means there
  // is no usable value.
  for (int k = K_TICK_TIME_US; k <= K_OPEN_TICK_SEQ; ++k) {
    const Json* v = f[k];
    if (!v || v->is_null()) continue;
    const auto n = dp_read_whole_number(*v);
    if (n && *n > 0) put(bar, k, *n);
  }
  if (const Json* v = f[K_UTC_TIME]; v && !v->is_null()) put(bar, K_UTC_TIME, *v);
  if (const Json* v = f[K_BROKER_OFFSET_MINUTES]; v && !v->is_null()) {
    // Blank text counts as an offset of 0, and unreadable text leaves the key out. Zero and
    // negative offsets are kept, unlike the tick fields above.
    if (v->is_string() && trimmed_std(v->get_ref<const std::string&>()).empty()) {
      put(bar, K_BROKER_OFFSET_MINUTES, 0);
    } else if (const auto n = dp_read_whole_number(*v)) {
      put(bar, K_BROKER_OFFSET_MINUTES, *n);
    }
  }
  return bar;
}

std::optional<BarRecord> normalize_row(const Json& row) { return normalize_fields(row_fields(row)); }

void sort_by_time(BarList& bars) {
  // Stable, so bars of equal time keep their incoming order and the later one wins in a following
  // merge. The comparison needs a whole-number "time" in each bar, which normalize_fields
  // provides.
  std::stable_sort(bars.begin(), bars.end(), [](const BarRecord& a, const BarRecord& b) {
    return a["time"].get<std::int64_t>() < b["time"].get<std::int64_t>();
  });
}

}  // namespace

// Gives one spelling per pair, so that keys compare equal: " m5 " becomes "M5", and a blank
// timeframe becomes "M1".
DpPairKey dp_normalize_pair(const QString& full_symbol, const QString& timeframe) {
  QString tf = timeframe.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  return {full_symbol.trimmed().toUpper(), tf};
}

QString dp_server_symbol(const QString& full_symbol) {
  const QString s = full_symbol.trimmed().toUpper();
  // Only the part up to the first colon is cut: "A:B:C" gives "B:C", and a symbol without a colon
  // is returned whole.
  const qsizetype colon = s.indexOf(QLatin1Char(':'));
  if (colon < 0) return s;
  return s.mid(colon + 1).trimmed().toUpper();
}

QString dp_clean_api_base(const QString& api_base) {
  QString base = api_base.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

// Keeps just the scheme and host of the base and drops its path, query and fragment. A base
// without a scheme is taken as http; https gives wss and anything else gives ws. An empty result
// means that no host was found.
QString dp_socket_url(const QString& api_base, const char* path) {
  QString base = dp_clean_api_base(api_base);
  if (base.isEmpty()) return {};
  if (!base.contains(QStringLiteral("://"))) base = QStringLiteral("http://") + base;
  const qsizetype sep = base.indexOf(QStringLiteral("://"));
  const QString scheme = base.left(sep).toLower();
  const QString rest = base.mid(sep + 3);
  // The earliest of the three stop characters ends the host part; if none occurs, the whole rest
  // is the host.
  qsizetype end = rest.size();
  for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype at = rest.indexOf(stop);
    if (at >= 0 && at < end) end = at;
  }
  const QString netloc = rest.left(end);
  if (netloc.isEmpty()) return {};
  const QString ws_scheme = scheme == QStringLiteral("https") ? QStringLiteral("wss") : QStringLiteral("ws");
  // The path is joined as given, so it has to bring its own leading slash.
  return ws_scheme + QStringLiteral("://") + netloc + QString::fromLatin1(path);
}

DpHeaderLines dp_header_lines(const QString& desktop_token) {
  DpHeaderLines lines;
  lines.append({QByteArray("User-Agent"), QByteArray(DP_USER_AGENT)});
  lines.append({QByteArray("Accept"), QByteArray("application/json")});
  const QByteArray token = desktop_token.trimmed().toUtf8();
  // With a blank token no credential lines are added; otherwise the same token goes out under
  // three names.
  if (!token.isEmpty()) {
    lines.append({QByteArray("X-User-Token"), token});
    lines.append({QByteArray("X-Desktop-Token"), token});
    lines.append({QByteArray("Authorization"), QByteArray("Bearer ") + token});
  }
  return lines;
}

// Id128 leaves out braces and dashes, so the id is 32 lower-case hex digits.
QString dp_new_request_id() { return QUuid::createUuid().toString(QUuid::Id128).toLower(); }

Json dp_subscribe_action(const QString& full_symbol, const QString& timeframe) {
  Json a = Json::object();
  a["action"] = "subscribe";
  a["symbol"] = dp_server_symbol(full_symbol).toStdString();
  // A blank timeframe stays blank here; the "M1" default comes only from dp_normalize_pair.
  a["timeframe"] = timeframe.trimmed().toUpper().toStdString();
  return a;
}

Json dp_preload_action(const QString& request_id, std::int64_t limit) {
  Json a = Json::object();
  a["action"] = "preload";
  a["request_id"] = request_id.toStdString();
  // At least one bar is asked for, even when the limit is 0 or negative.
  a["limit"] = std::max<std::int64_t>(1, limit);
  return a;
}

Json dp_older_action(const QString& request_id, std::int64_t before_broker_open_ts, std::int64_t count) {
  Json a = Json::object();
  a["action"] = "older";
  a["request_id"] = request_id.toStdString();
  a["before_broker_open_ts"] = before_broker_open_ts;
  a["count"] = std::max<std::int64_t>(1, count);
  return a;
}

Json dp_recover_action(const QString& request_id, std::int64_t from_broker_open_ts) {
  Json a = Json::object();
  a["action"] = "recover_from";
  a["request_id"] = request_id.toStdString();
  a["from_broker_open_ts"] = from_broker_open_ts;
  return a;
}

QString dp_action_text(const Json& action) { return QString::fromStdString(json_ordinary(action, true)); }

// Malformed bytes are left out, not replaced by a marker, and well-formed text passes unchanged.
QString dp_decode_utf8_lossy(const QByteArray& bytes) {
  std::string out;
  out.reserve(static_cast<size_t>(bytes.size()));
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
  const size_t n = static_cast<size_t>(bytes.size());
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    size_t len = 0;
    unsigned cp = 0, min_cp = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min_cp = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min_cp = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min_cp = 0x10000;
    } else {
      ++i;  // stray continuation or invalid lead byte
      continue;
    }
    // A sequence cut off by the end of the input fails here, and the loop tests ok first, so no
    // byte past the end is read.
    bool ok = i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // min_cp refuses characters written in more bytes than they need: C0 80 decodes to 0, below
    // 0x80. Surrogates and values above 0x10FFFF are no valid characters either.
    if (ok && (cp < min_cp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      // Only the lead byte is skipped, so decoding resumes at the very next one: C3 41 loses the
      // C3 but keeps the "A".
      ++i;
      continue;
    }
    out.append(reinterpret_cast<const char*>(s + i), len);
    i += len;
  }
  return QString::fromStdString(out);
}

std::optional<Json> dp_parse_message(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  auto parsed = dp_json_parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  // Valid JSON that is not an object, such as an array or a bare number, is refused as well, so
  // callers can look up members directly.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

QString dp_message_type(const Json& message) {
  const Json* t = member(message, "type");
  if (!t) return {};
  return dp_text_of(*t).trimmed().toLower();
}

std::optional<std::int64_t> dp_read_whole_number(const Json& value) {
  // Unsigned values have to be tested first, because is_number_integer is true for them too and a
  // value above the signed maximum would not fit.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // Fractions are cut toward zero, so 12.9 gives 12 and -1.5 gives -1. The bounds keep the
    // conversion within 64 bits.
    const double d = value.get<double>();
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (value.is_string()) {
    std::string s = trimmed_std(value.get_ref<const std::string&>());
    // One leading sign is allowed and the rest must be digits. The text "1.5" is therefore
    // refused, although the number 1.5 reads as 1.
    size_t start = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (!all_digits(s.substr(start))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  return std::nullopt;
}

bool dp_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    // Any text with at least one character is true, including "0" and "false".
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return false;
  }
}

QString dp_text_of(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  if (value.is_number_unsigned()) return QString::number(value.get<std::uint64_t>());
  if (value.is_number_integer()) return QString::number(value.get<std::int64_t>());
  if (value.is_number_float()) return QString::fromStdString(format_real(value.get<double>()));
  // Null, booleans, arrays and objects have no text form here and read as empty.
  return {};
}

std::int64_t _epoch_number_to_us(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // Divided while still unsigned, since a value above the signed maximum would not survive the
    // conversion; after the division it fits.
    if (u >= static_cast<std::uint64_t>(E18)) return static_cast<std::int64_t>(u / 1000);
    return scale_whole_us(static_cast<std::int64_t>(u));
  }
  if (value.is_number_integer()) return scale_whole_us(value.get<std::int64_t>());
  if (value.is_number_float()) return scale_real_us(value.get<double>());
  if (value.is_string()) return epoch_text_to_us(value.get_ref<const std::string&>());
  return 0;
}

std::int64_t _epoch_number_to_seconds(const Json& value) {
  const std::int64_t us = _epoch_number_to_us(value);
  return us > 0 ? us / 1'000'000 : 0;
}

std::optional<std::int64_t> dp_parse_iso8601_us(const QString& text) {
  const std::string s = trimmed_std(text.toStdString());
  size_t i = 0;
  int year = 0, month = 0, day = 0;
  // Each step moves i forward, and the length test stands before each s[i++], so short text ends
  // the chain without a read past its end.
  if (!take_digits(s, i, 4, year) || i >= s.size() || s[i++] != '-' || !take_digits(s, i, 2, month) ||
      i >= s.size() || s[i++] != '-' || !take_digits(s, i, 2, day))
    return std::nullopt;
  // The month is checked before days_in_month uses it as an index.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  std::int64_t us_of_day = 0;
  std::int64_t offset_s = 0;
  if (i < s.size()) {
    const char sep = s[i++];
    if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
    int hh = 0, mm = 0, ss = 0;
    std::int64_t frac_us = 0;
    if (!take_digits(s, i, 2, hh)) return std::nullopt;
    // Minutes and seconds are optional, but each needs its colon: "T10" and "T10:30" are read,
    // "T1030" is not.
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!take_digits(s, i, 2, mm)) return std::nullopt;
      if (i < s.size() && s[i] == ':') {
        ++i;
        if (!take_digits(s, i, 2, ss)) return std::nullopt;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
          ++i;
          size_t digits = 0;
          std::int64_t scale = 100000;
          while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Only the first six digits count and the rest are passed over: ".5" gives 500000 and
            // ".1234567" gives 123456.
            if (digits < 6) frac_us += (s[i] - '0') * scale, scale /= 10;
            ++digits, ++i;
          }
          if (digits == 0) return std::nullopt;
        }
      }
    }
    if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
    us_of_day = ((hh * 60LL + mm) * 60LL + ss) * 1'000'000LL + frac_us;
    if (i < s.size()) {
      const char z = s[i];
      if (z == 'Z' || z == 'z') {
        ++i;
      } else if (z == '+' || z == '-') {
        ++i;
        int oh = 0, om = 0, os = 0;
        if (!take_digits(s, i, 2, oh)) return std::nullopt;
        // The offset may be written "+05", "+0530" or "+05:30"; seconds are accepted only in the
        // form with colons.
        if (i < s.size() && s[i] == ':') {
          ++i;
          if (!take_digits(s, i, 2, om)) return std::nullopt;
          if (i < s.size() && s[i] == ':') {
            ++i;
            if (!take_digits(s, i, 2, os)) return std::nullopt;
          }
        } else if (i < s.size()) {
          if (!take_digits(s, i, 2, om)) return std::nullopt;
        }
        if (oh > 23 || om > 59 || os > 59) return std::nullopt;
        offset_s = (oh * 3600LL + om * 60LL + os) * (z == '-' ? -1 : 1);
      } else {
        return std::nullopt;
      }
    }
    // Anything left over after the time and zone makes the whole text invalid.
    if (i != s.size()) return std::nullopt;
  }
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted to reach UTC, and text without a zone is taken as UTC already. For
  // 1970-01-01T05:30+05:30, the time of day and the offset are both 19800 seconds, so the result
  // is 0. Earlier dates come out negative.
  return days * 86'400'000'000LL + us_of_day - offset_s * 1'000'000LL;
}

std::int64_t _utc_value_to_seconds(const Json& value) {
  std::int64_t us = 0;
  if (value.is_number()) {
    us = _epoch_number_to_us(value);
  } else if (value.is_string()) {
    const std::string s = trimmed_std(value.get_ref<const std::string&>());
    if (s.empty()) return 0;
    us = epoch_text_to_us(s);
    // Text is tried as an epoch number first, and only if that gives nothing as an ISO date. Dates
    // up to 1970-01-01 end as 0, the same as unreadable text.
    if (us <= 0) us = dp_parse_iso8601_us(QString::fromStdString(s)).value_or(0);
  }
  const std::int64_t secs = us / 1'000'000;
  return secs > 0 ? secs : 0;
}

// Rows that are no objects, or have no usable time or prices, are left out. Bars that share a time
// are all kept; a later merge settles which one stays.
BarList _normalize_dp_bars(const Json& rows) {
  BarList out;
  if (!rows.is_array()) return out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    if (auto bar = normalize_row(row)) out.append(std::move(*bar));
  }
  sort_by_time(out);
  return out;
}

BarList _current_pack_rows_from_live_payload(const Json& payload, const QString& full_symbol,
                                             const QString& timeframe) {
  if (!payload.is_object()) return {};
  std::vector<const Json*> rows;
  // Rows from both lists are gathered together; the single "bar" member is used only when neither
  // list held an object.
  for (const char* key : {"bars", "packs"}) {
    const Json* list = member(payload, key);
    if (!list || !list->is_array()) continue;
    for (const Json& row : *list)
      if (row.is_object()) rows.push_back(&row);
  }
  if (rows.empty()) {
    const Json* bar = member(payload, "bar");
    if (bar && bar->is_object()) rows.push_back(bar);
  }
  if (rows.empty()) return {};

  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  const QString server_form = dp_server_symbol(pair.first);
  const Json* tick = member(payload, "tick");
  const bool have_tick = tick && tick->is_object() && !tick->empty();
  // RowFields holds pointers only, so the values set in place of a row's members must live beyond
  // the loop body; hence the statics.
  static const Json pack_source("dp-current-pack");
  static const Json closed_flags[2] = {Json(false), Json(true)};
  static constexpr std::pair<const char*, int> TICK_KEYS[] = {{"utc_time", K_UTC_TIME},
                                                              {"utc_time_msc", K_UTC_TIME_MSC},
                                                              {"broker_time_msc", K_BROKER_TIME_MSC},
                                                              {"broker_offset_minutes", K_BROKER_OFFSET_MINUTES}};

  // The rows are read where they are: what the pack sets on a row (its
  // source, the tick's times for blank ones, the flag from its status) is put
  // in place of the row's own member.
  BarList out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const Json* row : rows) {
    QString sym;
    if (const Json* v = member(*row, "symbol")) sym = dp_text_of(*v).trimmed().toUpper();
    // A row without a symbol is taken as belonging to the pair. One with a symbol must match
    // either the full or the server form.
    if (!sym.isEmpty() && sym != pair.first && sym != server_form) continue;
    QString tf;
    if (const Json* v = member(*row, "timeframe")) tf = dp_text_of(*v).trimmed().toUpper();
    if (tf.isEmpty()) tf = pair.second;
    if (tf != pair.second) continue;
    RowFields f = row_fields(*row);
    f[K_SOURCE] = &pack_source;
    if (have_tick) {
      for (const auto& [key, k] : TICK_KEYS) {
        const Json* tv = member(*tick, key);
        if (!tv || is_absent_null_or_empty(*tv)) continue;
        // The tick only fills gaps: a row with utc_time_msc 0 takes the tick's value, while a row
        // that has its own keeps it.
        if (!f[k] || is_blankish(*f[k])) f[k] = tv;
      }
    }
    // Without a flag, only the status "closed" confirms a row. Setting it here matters, because
    // normalize_fields would count a missing flag as confirmed and a bar still forming would pass
    // as final.
    if (!f[K_CONFIRMED]) {
      QString status;
      if (const Json* v = member(*row, "status")) status = dp_text_of(*v).trimmed().toLower();
      f[K_CONFIRMED] = &closed_flags[status == QStringLiteral("closed") ? 1 : 0];
    }
    if (auto bar = normalize_fields(f)) out.append(std::move(*bar));
  }
  sort_by_time(out);
  return out;
}

std::int64_t dp_bar_time(const Json& bar) {
  const Json* t = member(bar, "time");
  if (!t || t->is_boolean()) return 0;
  const auto n = dp_read_whole_number(*t);
  // 0 stands for an absent, unreadable or non-positive time. The number is taken as seconds and is
  // not rescaled by its size.
  return n && *n > 0 ? *n : 0;
}

namespace {

// Objects only, each with a positive time later than the one before: what a
// merge would give back for the list alone.
bool in_time_order(const BarList& list) {
  // Starting from 0 makes the one comparison refuse non-positive times as well as repeats and
  // steps back.
  std::int64_t last = 0;
  for (const BarRecord& bar : list) {
    if (!bar.is_object()) return false;
    const std::int64_t t = dp_bar_time(bar);
    if (t <= last) return false;
    last = t;
  }
  return true;
}

}  // namespace

// Works in two passes: the first finds the place of each batch bar and may give up with false
// while the window is still untouched, the second writes. With window times 100, 160, 220, a batch
// of 220 and 280 replaces index 2 and appends one bar, but a bar at 200 would need an insertion
// and returns false.
bool _merge_bars_in_place(BarList& window, const BarList& batch, int limit) {
  std::vector<std::int64_t> times;
  times.reserve(static_cast<std::size_t>(window.size() + batch.size()));
  for (const BarRecord& bar : window) {
    const std::int64_t t = bar.is_object() ? dp_bar_time(bar) : 0;
    if (t <= 0 || (!times.empty() && t <= times.back())) return false;
    times.push_back(t);
  }
  // An empty window is refused, so that the caller can seed it by the full merge.
  if (times.empty()) return false;
  std::vector<std::pair<qsizetype, const BarRecord*>> writes;
  writes.reserve(static_cast<std::size_t>(batch.size()));
  for (const BarRecord& bar : batch) {
    const std::int64_t t = dp_bar_time(bar);
    if (t <= 0) continue;
    const auto at = std::lower_bound(times.begin(), times.end(), t);
    const auto index = static_cast<qsizetype>(at - times.begin());
    if (at == times.end()) {
      // Recording the new time lets a repeat in the batch find the same index and keeps the next
      // new bar in order.
      times.push_back(t);
    } else if (*at != t) {
      return false;
    }
    writes.emplace_back(index, &bar);
  }
  for (const auto& [index, bar] : writes) {
    // New bars get consecutive indexes from the window's old size, so an append lands on its own
    // index. If the batch repeats that time, the window has grown by then and the later bar
    // overwrites the earlier one.
    if (index < window.size()) {
      window[index] = *bar;
    } else {
      window.append(*bar);
    }
  }
  // A limit below 1 still keeps one bar; what goes over is removed from the old end.
  const qsizetype keep = std::max(1, limit);
  if (window.size() > keep) window.remove(0, window.size() - keep);
  return true;
}


BarList _merge_bars_by_time(const BarList& first, const BarList& second, int limit) {
  const qsizetype keep_n = std::max(1, limit);
  // A list merged with nothing, already in order, comes back shared rather
  // than copied bar by bar: each live tick passes its tail through here.
  if (const BarList* alone = first.isEmpty() ? &second : second.isEmpty() ? &first : nullptr;
      alone && in_time_order(*alone)) {
    return alone->size() > keep_n ? alone->mid(alone->size() - keep_n) : *alone;
  }
  std::map<std::int64_t, const BarRecord*> by_time;
  for (const BarList* list : {&first, &second}) {
    for (const BarRecord& bar : *list) {
      if (!bar.is_object()) continue;
      const std::int64_t t = dp_bar_time(bar);
      if (t <= 0) continue;
      // For equal times the bar from second replaces the one from first, and within a list the
      // later bar wins. The map holds pointers into both lists, and the bars are copied only at
      // the end.
      by_time[t] = &bar;
    }
  }
  const size_t keep = static_cast<size_t>(std::max(1, limit));
  auto it = by_time.begin();
  // Passes over the oldest surplus: 5 distinct times with a limit of 3 start at the third.
  if (by_time.size() > keep) std::advance(it, static_cast<std::ptrdiff_t>(by_time.size() - keep));
  BarList out;
  out.reserve(static_cast<qsizetype>(std::min(keep, by_time.size())));
  for (; it != by_time.end(); ++it) out.append(*it->second);
  return out;
}

}  // namespace orvanta
