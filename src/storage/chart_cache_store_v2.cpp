/*
 * Keeps price bars in an SQLite file for pairs of symbol and tf: `candles` holds many bars per
 * pair by their time `t`, `bar_current` at most one that is still forming. Writes turn JSON bars
 * into rows before taking the lock, then store them in one immediate transaction. Reads select
 * rows newest first, turn them round and give JSON bars, oldest first. The connection and the kept
 * statements are shared, so the public methods use them under lock_. Callers must pass bars in
 * time order, because the last one decides what becomes of the forming bar.
 */
#include "storage/chart_cache_store_v2.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/store_error.h"

namespace orvanta {

namespace {

// Times of this size or more, in either direction, are taken as milliseconds and divided by 1000.
// 1700000000000 becomes 1700000000, while 1700000000 is below the limit and stays as it is.
constexpr std::int64_t MS_THRESHOLD = 10'000'000'000;

// _read_rows fetches these by position, 0 for t up to 11 for source, so a change of order here
// needs the same change there.
constexpr const char* COLUMNS =
    "t, broker_open_ts, open_time_utc, close_time_utc, broker_open_time,"
    " o, h, l, c, v, confirmed, source";

// A bar with a known (symbol, tf, t) is overwritten in all its other columns, so a forming bar can
// be written again and again until its final values arrive. The parameter numbers are those of
// bind_row.
constexpr const char* UPSERT_CANDLE =
    "INSERT INTO candles (symbol, tf, t, broker_open_ts, open_time_utc, close_time_utc,"
    " broker_open_time, o, h, l, c, v, confirmed, source)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"
    " ON CONFLICT (symbol, tf, t) DO UPDATE SET broker_open_ts = excluded.broker_open_ts,"
    " open_time_utc = excluded.open_time_utc, close_time_utc = excluded.close_time_utc,"
    " broker_open_time = excluded.broker_open_time, o = excluded.o, h = excluded.h,"
    " l = excluded.l, c = excluded.c, v = excluded.v, confirmed = excluded.confirmed,"
    " source = excluded.source";

// Has no conflict clause, so two bars with the same t break the primary key and fail the
// statement. replace_pair then rolls back, and the pair keeps the bars it had before.
constexpr const char* INSERT_CANDLE =
    "INSERT INTO candles (symbol, tf, t, broker_open_ts, open_time_utc, close_time_utc,"
    " broker_open_time, o, h, l, c, v, confirmed, source)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";

// `bid` and `ask` are left out on purpose: an updated row keeps them.
constexpr const char* UPSERT_CURRENT =
    "INSERT INTO bar_current (symbol, tf, t, broker_open_ts, open_time_utc, close_time_utc,"
    " broker_open_time, o, h, l, c, v, confirmed, source)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"
    " ON CONFLICT (symbol, tf) DO UPDATE SET t = excluded.t,"
    " broker_open_ts = excluded.broker_open_ts, open_time_utc = excluded.open_time_utc,"
    " close_time_utc = excluded.close_time_utc, broker_open_time = excluded.broker_open_time,"
    " o = excluded.o, h = excluded.h, l = excluded.l, c = excluded.c, v = excluded.v,"
    " confirmed = excluded.confirmed, source = excluded.source";

// Columns added to a `candles` table that exists without them. SQLite accepts a new NOT NULL
// column only with a default that is not null, so each entry carries one. Rows already present
// count as confirmed.
const std::vector<std::pair<const char*, const char*>> CANDLE_COLUMNS = {
    {"broker_open_ts", "INTEGER NOT NULL DEFAULT 0"},
    {"open_time_utc", "INTEGER NOT NULL DEFAULT 0"},
    {"close_time_utc", "INTEGER NOT NULL DEFAULT 0"},
    {"broker_open_time", "TEXT NOT NULL DEFAULT ''"},
    {"confirmed", "INTEGER NOT NULL DEFAULT 1"},
    {"source", "TEXT NOT NULL DEFAULT 'dp'"},
};

// Same columns as for `candles`, except that `confirmed` defaults to 0 here: a row in this table
// is a bar still forming.
const std::vector<std::pair<const char*, const char*>> CURRENT_COLUMNS = {
    {"broker_open_ts", "INTEGER NOT NULL DEFAULT 0"},
    {"open_time_utc", "INTEGER NOT NULL DEFAULT 0"},
    {"close_time_utc", "INTEGER NOT NULL DEFAULT 0"},
    {"broker_open_time", "TEXT NOT NULL DEFAULT ''"},
    {"confirmed", "INTEGER NOT NULL DEFAULT 0"},
    {"source", "TEXT NOT NULL DEFAULT 'dp'"},
};

// Applied to symbol and tf on the way in and on look-up, so " eurusd" and "EURUSD" name the same
// pair.
QString norm_key(const QString& s) { return s.trimmed().toUpper(); }

StoreError store_error(const sqlite::SqliteError& e) { return StoreError(e.what(), e.is_locked(), e.code()); }

std::string trimmed_utf8(const std::string& s) {
  return QString::fromStdString(s).trimmed().toStdString();
}

// Python-style float text: optional sign, decimal digits with a point and an
// exponent, or inf/infinity/nan. No hex, no trailing rubbish.
bool parse_float_text(const std::string& text, double& out) {
  std::string s = trimmed_utf8(text);
  if (s.empty()) return false;
  std::size_t start = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    start = 1;
  }
  const char* first = s.data() + start;
  const char* last = s.data() + s.size();
  if (first == last) return false;
  if (last - first > 1 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) return false;
  double v = 0.0;
  const auto res = std::from_chars(first, last, v, std::chars_format::general);
  // Out of range is let through here because the text itself is well formed; from_chars leaves v
  // unchanged in that case, and the value is worked out below.
  if (res.ec != std::errc() && res.ec != std::errc::result_out_of_range) return false;
  // The whole text must be used up, so "1.5abc" is refused instead of being read as 1.5.
  if (res.ptr != last) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Python gives inf for overflow and 0 for underflow; strtod agrees.
    v = std::strtod(std::string(first, last).c_str(), nullptr);
  }
  out = negative ? -v : v;
  return true;
}

// Optional sign and decimal digits, blanks around allowed.
std::optional<std::int64_t> parse_int_text(const std::string& text) {
  std::string s = trimmed_utf8(text);
  if (s.empty()) return std::nullopt;
  // from_chars reads a minus sign by itself but not a plus sign, so a leading plus is stepped over
  // by hand.
  std::size_t start = s[0] == '+' ? 1 : 0;
  if (start == s.size()) return std::nullopt;
  std::int64_t v = 0;
  const auto res = std::from_chars(s.data() + start, s.data() + s.size(), v, 10);
  // Digits that do not fit 64 bits also give nullopt. _coerce_epoch_seconds then tries the same
  // text as a float.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  if (start == 1 && s.size() > 1 && s[1] == '-') return std::nullopt;  // "+-5"
  return v;
}

// Drops the fraction toward zero and gives nullopt for inf, NaN and values outside the 64-bit
// range.
std::optional<std::int64_t> trunc_to_int64(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  // The bound is 2^63, one more than the largest int64, hence >= on the upper side. On the lower
  // side -2^63 itself fits. The test must come before the cast, which is undefined for a value
  // that does not fit.
  if (t >= 9.2233720368547758e18 || t < -9.2233720368547758e18) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// Days from 1970-01-01 in the Gregorian calendar. The year is counted from March, so a leap day
// falls at its end and needs no special case. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy
// 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table directly, so the caller must have checked that it lies within 1 to
// 12.
int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// A cursor over text it does not own: it holds a reference, so the string must outlive the reader.
// A failed take() or digits() leaves the position unchanged, which lets the parser try one form
// after another.
class IsoReader {
 public:
  explicit IsoReader(const std::string& s) : s_(s) {}
  bool at_end() const { return i_ >= s_.size(); }
  // Gives '\0' at the end, so take() and is_digit() simply fail there and need no length check of
  // their own.
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  // Reads exactly n digits or nothing; `out` is written on success only.
  bool digits(int n, int& out) {
    if (i_ + static_cast<std::size_t>(n) > s_.size()) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      const char c = s_[i_ + static_cast<std::size_t>(k)];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i_ += static_cast<std::size_t>(n);
    out = v;
    return true;
  }
  bool is_digit() const { return peek() >= '0' && peek() <= '9'; }
  // Skips a fraction's digits; true when any of them is not zero.
  bool fraction(bool& nonzero) {
    if (!is_digit()) return false;
    nonzero = false;
    while (is_digit()) nonzero |= s_[i_++] != '0';
    return true;
  }

 private:
  const std::string& s_;
  std::size_t i_ = 0;
};

// ISO 8601 date or date-time: YYYY-MM-DD or YYYYMMDD, then optionally 'T' or
// a blank and HH[:MM[:SS[.fff]]], then optionally +HH[:MM[:SS]] or -...
// A time without an offset is UTC.
std::optional<std::int64_t> parse_iso8601(const std::string& text) {
  IsoReader r(text);
  int y = 0, mo = 0, d = 0;
  if (!r.digits(4, y)) return std::nullopt;
  // The first separator sets the form of the date: with one dash the second is required, and
  // without it none is allowed.
  const bool extended = r.take('-');
  if (!r.digits(2, mo)) return std::nullopt;
  if (extended && !r.take('-')) return std::nullopt;
  if (!r.digits(2, d)) return std::nullopt;
  // The month test stands before days_in_month, which would otherwise index outside its table; ||
  // stops at the first part that is true.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo)) return std::nullopt;
  int hh = 0, mm = 0, ss = 0;
  bool frac_nonzero = false;
  std::int64_t offset = 0;
  if (!r.at_end()) {
    if (!(r.take('T') || r.take(' '))) return std::nullopt;
    if (!r.digits(2, hh)) return std::nullopt;
    const bool colon = r.take(':');
    // Minutes follow either a colon or directly a digit, so "10:30" and "1030" both read as half
    // past ten. An hour alone is accepted as well.
    if (colon || r.is_digit()) {
      if (!r.digits(2, mm)) return std::nullopt;
      const bool colon2 = r.take(':');
      if (colon2 || r.is_digit()) {
        if (!r.digits(2, ss)) return std::nullopt;
        if (r.take('.') || r.take(',')) {
          if (!r.fraction(frac_nonzero)) return std::nullopt;
        }
      }
    }
    // Hour 24 and a leap second written as 60 are refused.
    if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
    if (r.peek() == '+' || r.peek() == '-') {
      // The sign is kept apart from the digits so that it applies to hours, minutes and seconds
      // together; "-00:30" is -1800, although its hour part is zero.
      const int sign = r.peek() == '-' ? -1 : 1;
      r.take(r.peek());
      int oh = 0, om = 0, os = 0;
      if (!r.digits(2, oh)) return std::nullopt;
      const bool c1 = r.take(':');
      if (c1 || r.is_digit()) {
        if (!r.digits(2, om)) return std::nullopt;
        const bool c2 = r.take(':');
        if (c2 || r.is_digit()) {
          if (!r.digits(2, os)) return std::nullopt;
          bool ignored = false;
          if (r.take('.') && !r.fraction(ignored)) return std::nullopt;
        }
      }
      if (oh > 23 || om > 59 || os > 59) return std::nullopt;
      offset = sign * (oh * 3600 + om * 60 + os);
    }
    // Anything left over refuses the whole text, such as a zone name after the time.
    if (!r.at_end()) return std::nullopt;
  }
  // Local time minus its offset gives UTC. For "2024-01-01T02:00:00+02:00" that is 19723 * 86400 +
  // 7200 - 7200, or 1704067200.
  std::int64_t epoch = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                       hh * 3600 + mm * 60 + ss - offset;
  // Whole seconds toward zero, as a truncated real timestamp would give.
  if (epoch < 0 && frac_nonzero) epoch += 1;
  return epoch;
}

// The fraction goes first, then milliseconds become seconds: 1700000000123.9 gives 1700000000.
// inf, NaN and numbers too large give the default, but 0.5 gives 0, not the default.
std::int64_t coerce_number(double v, std::int64_t default_value) {
  const auto whole = trunc_to_int64(v);
  if (!whole) return default_value;
  std::int64_t n = *whole;
  if (n >= MS_THRESHOLD || n <= -MS_THRESHOLD) n /= 1000;  // C++ division truncates toward zero
  return n;
}

std::int64_t coerce_integer(std::int64_t n) {
  if (n >= MS_THRESHOLD || n <= -MS_THRESHOLD) n /= 1000;
  return n;
}

// Text of a value for the two text columns; null and missing give "".
std::string text_value(const Json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return trimmed_utf8(v->get_ref<const std::string&>());
  return trimmed_utf8(json_compact(*v));
}

// Prices and volume: missing, null, empty text or 0 give 0.0; text must read
// as a number; anything else fails the call.
double value_of(const Json* v, const char* key) {
  if (!v || v->is_null()) return 0.0;
  double out = 0.0;
  bool ok = true;
  switch (v->type()) {
    case Json::value_t::boolean: out = v->get<bool>() ? 1.0 : 0.0; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: out = v->get<double>(); break;
    case Json::value_t::string: {
      const auto& s = v->get_ref<const std::string&>();
      if (s.empty()) return 0.0;
      ok = parse_float_text(s, out);
      break;
    }
    default: ok = false;
  }
  // A NaN would reach a NOT NULL column as null; refuse it here, before any write.
  if (!ok || std::isnan(out)) {
    throw ValueError(std::string("bar value \"") + key + "\" is not a number: " + json_compact(*v));
  }
  return out;
}

// Rewinds a kept statement and drops its values when a use ends, also by a
// failure, so that it holds no read lock and no bound text between writes.
class KeptUse {
 public:
  explicit KeptUse(sqlite::Statement& st) : st_(st) {}
  ~KeptUse() {
    st_.reset();
    st_.clear_bindings();
  }
  KeptUse(const KeptUse&) = delete;
  KeptUse& operator=(const KeptUse&) = delete;

 private:
  sqlite::Statement& st_;
};

// The numbering fits UPSERT_CANDLE, INSERT_CANDLE and UPSERT_CURRENT, which list their columns in
// the same order. A column added to one of them must be added to all three and here.
void bind_row(sqlite::Statement& st, const QString& symbol, const QString& tf,
              const ChartCacheStoreV2::Row& r) {
  st.bind(1, symbol).bind(2, tf).bind(3, r.t).bind(4, r.broker_open_ts).bind(5, r.open_time_utc);
  st.bind(6, r.close_time_utc).bind(7, std::string_view(r.broker_open_time));
  st.bind(8, r.o).bind(9, r.h).bind(10, r.l).bind(11, r.c).bind(12, r.v);
  st.bind(13, r.confirmed).bind(14, std::string_view(r.source));
}

}  // namespace

ChartCacheStoreV2::ChartCacheStoreV2(const QString& db_path) : db_path_(db_path) {
  // SQLite creates a missing database file but not its folder, so the folder has to exist before
  // the file is opened.
  QDir().mkpath(QFileInfo(db_path_).absolutePath());
  try {
    _connect();
    _init_schema();
  } catch (const sqlite::SqliteError& e) {
    // The destructor does not run for an object whose constructor throws, so the connection is
    // closed here.
    db_.close();
    throw StoreError(std::string("cannot open the chart cache: ") + e.what(), e.is_locked(), e.code());
  }
}

ChartCacheStoreV2::~ChartCacheStoreV2() { close(); }

void ChartCacheStoreV2::close() {
  std::lock_guard guard(lock_);
  // close_v2 would keep the file open while a statement lives.
  _drop_cached_statements();
  db_.close();
}

// Must name each kept statement: one left out would outlive the close and hold the file open. An
// emptied slot is not valid, so _cached prepares it again on its next use.
void ChartCacheStoreV2::_drop_cached_statements() noexcept {
  _upsert_candle_st = sqlite::Statement();
  _upsert_current_st = sqlite::Statement();
  _trim_current_st = sqlite::Statement();
}

// Prepares on first use and returns the kept statement after that. The text is not compared later,
// so a slot must always be used with the same SQL. The caller holds lock_ and wraps the result in
// KeptUse.
sqlite::Statement& ChartCacheStoreV2::_cached(sqlite::Statement& slot, const char* sql) {
  if (!slot.valid()) slot = db_.prepare(sql);
  return slot;
}

void ChartCacheStoreV2::_connect() {
  db_.open(db_path_);
  // In milliseconds. It is set before the switch to WAL, so that this step too can wait for
  // another connection's lock.
  db_.set_busy_timeout(15000);
  // With WAL, readers and a writer do not block each other. Together with synchronous NORMAL, a
  // power cut can lose the latest commits but does not damage the file.
  db_.pragma("journal_mode", "WAL");
  db_.pragma("busy_timeout", "15000");
  db_.pragma("synchronous", "NORMAL");
  db_.pragma("temp_store", "MEMORY");
  db_.pragma("foreign_keys", "ON");
}

void ChartCacheStoreV2::_init_schema() {
  std::lock_guard guard(lock_);
  // Immediate: the schema checks read before they may write, and a deferred
  // upgrade fails at once when another connection commits in between.
  sqlite::Transaction tx(db_, sqlite::Transaction::Mode::Immediate);
  db_.exec(
      "CREATE TABLE IF NOT EXISTS candles ("
      " symbol TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
      " broker_open_ts INTEGER NOT NULL DEFAULT 0, open_time_utc INTEGER NOT NULL DEFAULT 0,"
      " close_time_utc INTEGER NOT NULL DEFAULT 0, broker_open_time TEXT NOT NULL DEFAULT '',"
      " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL DEFAULT 0,"
      " confirmed INTEGER NOT NULL DEFAULT 1, source TEXT NOT NULL DEFAULT 'dp',"
      " PRIMARY KEY (symbol, tf, t))");
  db_.exec(
      "CREATE TABLE IF NOT EXISTS bar_current ("
      " symbol TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
      " broker_open_ts INTEGER NOT NULL DEFAULT 0, open_time_utc INTEGER NOT NULL DEFAULT 0,"
      " close_time_utc INTEGER NOT NULL DEFAULT 0, broker_open_time TEXT NOT NULL DEFAULT '',"
      " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL DEFAULT 0,"
      " confirmed INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL DEFAULT 'dp',"
      " PRIMARY KEY (symbol, tf))");
  db_.exec(
      "CREATE INDEX IF NOT EXISTS idx_candles_symbol_tf_t_desc ON candles (symbol, tf, t DESC)");
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so columns it lacks are added
  // here. This has to come before the two indexes below, which use broker_open_ts and confirmed.
  _ensure_table_columns("candles", CANDLE_COLUMNS);
  _ensure_table_columns("bar_current", CURRENT_COLUMNS);
  db_.exec(
      "CREATE INDEX IF NOT EXISTS idx_candles_symbol_tf_broker_desc"
      " ON candles (symbol, tf, broker_open_ts DESC)");
  db_.exec(
      "CREATE INDEX IF NOT EXISTS idx_candles_symbol_tf_confirmed_t"
      " ON candles (symbol, tf, confirmed, t)");
  tx.commit();
}

void ChartCacheStoreV2::_ensure_table_columns(
    const char* table, const std::vector<std::pair<const char*, const char*>>& columns) {
  // `table` and the declarations are fixed names of this file, never input.
  QSet<QString> present;
  {
    // The inner block ends this statement before ALTER TABLE changes the table it is reading
    // about. Column 1 of the result is the column name.
    sqlite::Statement st = db_.prepare(std::string("PRAGMA table_info(") + table + ")");
    while (st.step()) present.insert(st.column_text(1).trimmed().toLower());
  }
  for (const auto& [name, decl] : columns) {
    // SQLite compares column names without regard to case, so both sides are lower-cased;
    // otherwise a column stored as "Source" would be added a second time and fail.
    if (present.contains(QString::fromLatin1(name).toLower())) continue;
    db_.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + name + " " + decl);
  }
}

// Turns a JSON time into epoch seconds. Null, false, a numeric 0, blank text and unreadable values
// give the default. Text is tried as an integer, then as a float, then as a date, so "20240102" is
// the number 20240102 and not a day in January.
std::int64_t ChartCacheStoreV2::_coerce_epoch_seconds(const Json& value, std::int64_t default_value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return default_value;
    case Json::value_t::boolean: return value.get<bool>() ? 1 : default_value;
    case Json::value_t::number_integer: {
      const auto n = value.get<std::int64_t>();
      return n == 0 ? default_value : coerce_integer(n);
    }
    case Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      if (u == 0) return default_value;
      // Such a value does not fit int64 before the division but does after it, so it is divided
      // while still unsigned.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(u / 1000);
      return coerce_integer(static_cast<std::int64_t>(u));
    }
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      return d == 0.0 ? default_value : coerce_number(d, default_value);
    }
    case Json::value_t::string: {
      const std::string s = trimmed_utf8(value.get_ref<const std::string&>());
      if (s.empty()) return default_value;
      if (const auto n = parse_int_text(s)) return coerce_integer(*n);
      double d = 0.0;
      if (parse_float_text(s, d)) return coerce_number(d, default_value);
      std::string iso;
      iso.reserve(s.size() + 8);
      for (char c : s) {
        // The parser knows numeric offsets only, so a final Z is spelled out:
        // "2024-01-01T00:00:00Z" is read as "2024-01-01T00:00:00+00:00".
        if (c == 'Z')
          iso += "+00:00";
        else
          iso += c;
      }
      if (const auto t = parse_iso8601(iso)) return *t;
      return default_value;
    }
    default: return default_value;
  }
}

// Reads the time that becomes part of the candle's key, and is stricter than
// _coerce_epoch_seconds: no division of milliseconds, no dates, no flags and no default. nullopt
// makes the caller skip the bar.
std::optional<std::int64_t> ChartCacheStoreV2::_read_bar_time(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: return trunc_to_int64(value.get<double>());
    case Json::value_t::string: return parse_int_text(value.get_ref<const std::string&>());
    default: return std::nullopt;
  }
}

namespace {

// The members a bar is read for, each found once in a single pass over the
// bar (the first of a repeated key, as a look-up finds it).
struct BarMembers {
  const Json* time = nullptr;
  const Json* open_time_utc = nullptr;
  const Json* close_time_utc = nullptr;
  const Json* broker_open_ts = nullptr;
  const Json* confirmed = nullptr;
  const Json* broker_open_time = nullptr;
  const Json* open = nullptr;
  const Json* high = nullptr;
  const Json* low = nullptr;
  const Json* close = nullptr;
  const Json* volume = nullptr;
  const Json* source = nullptr;

  explicit BarMembers(const Json& bar) {
    for (const auto& [key, value] : bar.get_ref<const Json::object_t&>()) {
      if (const Json** slot = slot_of(key); slot && !*slot) *slot = &value;
    }
  }

 private:
  // The key's length picks the few names worth comparing, so most unknown keys are dismissed
  // without a string comparison. A new member needs a case that matches its exact length.
  const Json** slot_of(const std::string& key) {
    switch (key.size()) {
      case 3: return key == "low" ? &low : nullptr;
      case 4: return key == "time" ? &time : key == "open" ? &open : key == "high" ? &high : nullptr;
      case 5: return key == "close" ? &close : nullptr;
      case 6: return key == "volume" ? &volume : key == "source" ? &source : nullptr;
      case 9: return key == "confirmed" ? &confirmed : nullptr;
      case 13: return key == "open_time_utc" ? &open_time_utc : nullptr;
      case 14: return key == "close_time_utc" ? &close_time_utc : key == "broker_open_ts" ? &broker_open_ts : nullptr;
      case 16: return key == "broker_open_time" ? &broker_open_time : nullptr;
      default: return nullptr;
    }
  }
};

}  // namespace

// Turns JSON bars into rows in the order given, without sorting or removing repeated times. Items
// that are not objects or lack a time above 0 are skipped, whereas an unreadable price throws
// ValueError and so refuses the whole batch. Anything but an array gives no rows.
std::vector<ChartCacheStoreV2::Row> ChartCacheStoreV2::_normalize_bars(const Json& bars) {
  std::vector<Row> rows;
  if (!bars.is_array()) return rows;
  rows.reserve(bars.size());
  static const Json null_json;
  for (const Json& bar : bars) {
    if (!bar.is_object()) continue;
    const BarMembers m(bar);
    const auto t = m.time ? _read_bar_time(*m.time) : std::nullopt;
    if (!t || *t <= 0) continue;
    Row r;
    r.t = *t;
    // Returns a reference, so a missing member needs a null value that outlives the call; hence
    // the static one.
    auto get = [&](const Json* v) -> const Json& { return v ? *v : null_json; };
    r.open_time_utc = _coerce_epoch_seconds(get(m.open_time_utc), r.t);
    // The default covers a missing or numeric 0 time, but the text "0" and a number such as 0.5
    // come back as 0, so those are caught here.
    if (r.open_time_utc == 0) r.open_time_utc = r.t;
    r.close_time_utc = _coerce_epoch_seconds(get(m.close_time_utc), 0);
    r.broker_open_ts = _coerce_epoch_seconds(get(m.broker_open_ts), 0);
    // A bar that does not mention `confirmed` counts as finished.
    r.confirmed = (!m.confirmed || json_truthy(*m.confirmed)) ? 1 : 0;
    r.broker_open_time = text_value(m.broker_open_time);
    r.o = value_of(m.open, "open");
    r.h = value_of(m.high, "high");
    r.l = value_of(m.low, "low");
    r.c = value_of(m.close, "close");
    r.v = value_of(m.volume, "volume");
    r.source = text_value(m.source);
    if (r.source.empty()) r.source = "dp";
    rows.push_back(std::move(r));
  }
  return rows;
}

Json ChartCacheStoreV2::_row_to_bar(Row r) {
  // Appended in place: the keys are distinct, so no look-up is needed, and
  // one reservation serves all twelve (reads of thousands of bars run on
  // the GUI thread).
  Json bar = Json::object();
  // Works on the object's underlying list, which does not look for repeated keys; a key added here
  // must differ from the others.
  auto& members = bar.get_ref<Json::object_t&>();
  members.reserve(12);
  members.emplace_back("time", r.t);
  members.emplace_back("broker_open_ts", r.broker_open_ts);
  members.emplace_back("open_time_utc", r.open_time_utc);
  members.emplace_back("close_time_utc", r.close_time_utc);
  members.emplace_back("broker_open_time", std::move(r.broker_open_time));
  members.emplace_back("open", r.o);
  members.emplace_back("high", r.h);
  members.emplace_back("low", r.l);
  members.emplace_back("close", r.c);
  members.emplace_back("volume", r.v);
  members.emplace_back("confirmed", r.confirmed != 0);
  members.emplace_back("source", std::move(r.source));
  return bar;
}

// Moves the texts out of the rows, so the range must not be read again afterwards.
Json ChartCacheStoreV2::_rows_to_bars(std::vector<Row>::iterator first, std::vector<Row>::iterator last) {
  Json out = Json::array();
  auto& items = out.get_ref<Json::array_t&>();
  items.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) items.push_back(_row_to_bar(std::move(*it)));
  return out;
}

// Adds or overwrites the given bars and leaves the pair's others alone. Returns how many bars were
// accepted, not how many rows changed: a time that appears twice counts twice, and the later bar
// wins. Blank names or no usable bar give 0 without a write.
std::int64_t ChartCacheStoreV2::upsert_bars(const QString& symbol, const QString& tf, const Json& bars) {
  const QString sym = norm_key(symbol);
  const QString tfc = norm_key(tf);
  if (sym.isEmpty() || tfc.isEmpty()) return 0;
  // Done before the lock is taken, so a bad price throws with no transaction open and other
  // threads do not wait for the parsing.
  const std::vector<Row> rows = _normalize_bars(bars);
  if (rows.empty()) return 0;
  std::lock_guard guard(lock_);
  try {
    // Destroyed before the guard: a failure is rolled back under the lock.
    sqlite::Transaction tx(db_, sqlite::Transaction::Mode::Immediate);
    {
      // Each use is rewound before the transaction ends, a rollback included.
      sqlite::Statement& st = _cached(_upsert_candle_st, UPSERT_CANDLE);
      const KeptUse use(st);
      for (const Row& r : rows) {
        bind_row(st, sym, tfc, r);
        st.run();
        st.reset();
      }
    }
    const Row& last = rows.back();
    // An unconfirmed last bar is stored in both tables: in `candles` with the rest, and in
    // `bar_current` as the pair's one forming bar.
    if (!last.confirmed) {
      sqlite::Statement& cur = _cached(_upsert_current_st, UPSERT_CURRENT);
      const KeptUse use(cur);
      bind_row(cur, sym, tfc, last);
      cur.run();
    } else {
      // A confirmed last bar makes a forming bar of the same or an earlier time obsolete. With
      // last.t at 1200, a current bar at 1200 goes and one at 1260 stays.
      sqlite::Statement& del =
          _cached(_trim_current_st, "DELETE FROM bar_current WHERE symbol = ?1 AND tf = ?2 AND t <= ?3");
      const KeptUse use(del);
      del.bind(1, sym).bind(2, tfc).bind(3, last.t);
      del.run();
    }
    tx.commit();
  } catch (const sqlite::SqliteError& e) {
    throw store_error(e);
  }
  return static_cast<std::int64_t>(rows.size());
}

// Swaps the pair's whole content in one transaction, so other connections see the old bars or the
// new ones, never an empty state in between. Unlike upsert_bars, it goes on when no bar is usable:
// the pair is then emptied and the result is 0. Blank names also give 0 but touch nothing.
std::int64_t ChartCacheStoreV2::replace_pair(const QString& symbol, const QString& tf, const Json& bars) {
  const QString sym = norm_key(symbol);
  const QString tfc = norm_key(tf);
  if (sym.isEmpty() || tfc.isEmpty()) return 0;
  const std::vector<Row> rows = _normalize_bars(bars);
  std::lock_guard guard(lock_);
  try {
    // Without the rollback a failed insert would leave the deletes pending,
    // and the next commit on this connection would empty the pair.
    sqlite::Transaction tx(db_, sqlite::Transaction::Mode::Immediate);
    for (const char* sql : {"DELETE FROM candles WHERE symbol = ?1 AND tf = ?2",
                            "DELETE FROM bar_current WHERE symbol = ?1 AND tf = ?2"}) {
      sqlite::Statement del = db_.prepare(sql);
      del.bind(1, sym).bind(2, tfc);
      del.run();
    }
    if (!rows.empty()) {
      sqlite::Statement ins = db_.prepare(INSERT_CANDLE);
      for (const Row& r : rows) {
        bind_row(ins, sym, tfc, r);
        ins.run();
        ins.reset();
      }
      // The forming bar was deleted above, so `bar_current` ends up with a row for this pair only
      // when the new last bar is unconfirmed.
      if (!rows.back().confirmed) {
        sqlite::Statement& cur = _cached(_upsert_current_st, UPSERT_CURRENT);
        const KeptUse use(cur);
        bind_row(cur, sym, tfc, rows.back());
        cur.run();
      }
    }
    tx.commit();
  } catch (const sqlite::SqliteError& e) {
    throw store_error(e);
  }
  return static_cast<std::int64_t>(rows.size());
}

// Steps the statement to its end. The query must select COLUMNS in that order, since the values
// are fetched by position.
std::vector<ChartCacheStoreV2::Row> ChartCacheStoreV2::_read_rows(sqlite::Statement& st) {
  std::vector<Row> rows;
  while (st.step()) {
    Row r;
    r.t = st.column_int64(0);
    r.broker_open_ts = st.column_int64(1);
    r.open_time_utc = st.column_int64(2);
    r.close_time_utc = st.column_int64(3);
    r.broker_open_time = st.column_utf8(4);
    r.o = st.column_double(5);
    r.h = st.column_double(6);
    r.l = st.column_double(7);
    r.c = st.column_double(8);
    r.v = st.column_double(9);
    r.confirmed = st.column_int64(10) != 0 ? 1 : 0;
    r.source = st.column_utf8(11);
    rows.push_back(std::move(r));
  }
  return rows;
}

// The primary key (symbol, tf) allows at most one row, so front() is the whole result. Takes no
// lock itself; the caller holds lock_.
std::optional<ChartCacheStoreV2::Row> ChartCacheStoreV2::_read_current(const QString& sym,
                                                                       const QString& tfc) {
  sqlite::Statement st = db_.prepare(std::string("SELECT ") + COLUMNS +
                                     " FROM bar_current WHERE symbol = ?1 AND tf = ?2");
  st.bind(1, sym).bind(2, tfc);
  auto rows = _read_rows(st);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// Gives the newest bars, at most `limit`, oldest first, with the forming bar merged in. Blank
// names or a limit of 0 or less give an empty array.
Json ChartCacheStoreV2::get_recent_bars_with_current(const QString& symbol, const QString& tf,
                                                     std::int64_t limit) {
  const QString sym = norm_key(symbol);
  const QString tfc = norm_key(tf);
  if (sym.isEmpty() || tfc.isEmpty() || limit <= 0) return Json::array();
  std::vector<Row> rows;
  std::optional<Row> current;
  {
    // Both tables are read under one lock, so no write through this store can fall between them.
    // The JSON is built after the lock is released.
    std::lock_guard guard(lock_);
    try {
      sqlite::Statement st = db_.prepare(std::string("SELECT ") + COLUMNS +
                                         " FROM candles WHERE symbol = ?1 AND tf = ?2"
                                         " ORDER BY t DESC LIMIT ?3");
      st.bind(1, sym).bind(2, tfc).bind(3, limit);
      rows = _read_rows(st);
      current = _read_current(sym, tfc);
    } catch (const sqlite::SqliteError& e) {
      throw store_error(e);
    }
  }
  std::reverse(rows.begin(), rows.end());
  if (current) {
    // A newer forming bar is added at the end, one with the time of the last candle replaces it,
    // and an older one is ignored as left over. Times therefore stay rising and unique.
    if (rows.empty() || current->t > rows.back().t)
      rows.push_back(std::move(*current));
    else if (current->t == rows.back().t)
      rows.back() = std::move(*current);
  }
  // The added forming bar can make one row too many, and the oldest gives way. With limit 3,
  // candles at 60, 120, 180 and a current bar at 240, the result is 120, 180, 240.
  const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(limit, static_cast<std::int64_t>(rows.size())));
  return _rows_to_bars(rows.end() - static_cast<std::ptrdiff_t>(keep), rows.end());
}

// Gives the bars just before before_t, oldest first, and whether still older ones exist. The bar
// at before_t is left out, so the first bar's time serves as before_t for the next page.
// `bar_current` is not consulted.
std::pair<Json, bool> ChartCacheStoreV2::get_bars_before_page(const QString& symbol, const QString& tf,
                                                              std::int64_t before_t, std::int64_t limit) {
  const QString sym = norm_key(symbol);
  const QString tfc = norm_key(tf);
  if (sym.isEmpty() || tfc.isEmpty() || before_t <= 0 || limit <= 0) return {Json::array(), false};
  // Leaves room for the limit + 1 below, which would overflow at the largest int64.
  limit = std::min<std::int64_t>(limit, std::numeric_limits<std::int64_t>::max() - 1);
  std::vector<Row> rows;
  {
    std::lock_guard guard(lock_);
    try {
      // One extra row tells whether older bars exist, without counting.
      sqlite::Statement st = db_.prepare(std::string("SELECT ") + COLUMNS +
                                         " FROM candles WHERE symbol = ?1 AND tf = ?2 AND t < ?3"
                                         " ORDER BY t DESC LIMIT ?4");
      st.bind(1, sym).bind(2, tfc).bind(3, before_t).bind(4, limit + 1);
      rows = _read_rows(st);
    } catch (const sqlite::SqliteError& e) {
      throw store_error(e);
    }
  }
  const bool has_more = static_cast<std::int64_t>(rows.size()) > limit;
  // The extra row is the oldest and stands last while the order is still newest first, so it has
  // to be cut before the reversal. With limit 2 and candles at 60, 120, 180, the query gives 180,
  // 120, 60 and the page is 120, 180.
  if (has_more) rows.resize(static_cast<std::size_t>(limit));
  std::reverse(rows.begin(), rows.end());
  return {_rows_to_bars(rows.begin(), rows.end()), has_more};
}

// Judges whether the cached bars are good enough to use, from the same merged list that
// get_recent_bars_with_current returns. The checks run in a fixed order and the first that fails
// gives the reason. Blank names look the same as an empty pair.
CacheHealth ChartCacheStoreV2::assess_pair_health(const QString& symbol, const QString& tf,
                                                  std::int64_t timeframe_seconds, std::int64_t seed_limit,
                                                  std::int64_t min_usable_bars) {
  // A seed_limit of 0 means 300, while a negative one ends up as a depth of 1.
  const std::int64_t seed = seed_limit == 0 ? 300 : seed_limit;
  const std::int64_t depth = std::max<std::int64_t>(1, seed);
  const Json bars = get_recent_bars_with_current(symbol, tf, depth);
  CacheHealth h;
  if (bars.empty()) {
    h.reason = QStringLiteral("empty");
    return h;
  }
  const Json& newest = bars.back();
  h.latest_utc_time = newest["time"].get<std::int64_t>();
  h.latest_broker_open_ts = newest["broker_open_ts"].get<std::int64_t>();
  h.bar_count = static_cast<std::int64_t>(bars.size());

  // A timeframe of 0 means 60 seconds; negative values become 1.
  const std::int64_t step = timeframe_seconds == 0 ? 60 : std::max<std::int64_t>(1, timeframe_seconds);
  std::int64_t tail = 1;
  // Counts back from the newest bar while neighbours are exactly one step apart. With step 60 and
  // times 60, 120, 300, 360, 420, the gap of 180 ends the run at 3 bars. A single bar skips the
  // loop and counts as 1.
  for (std::size_t i = bars.size() - 1; i > 0; --i) {
    if (bars[i]["time"].get<std::int64_t>() - bars[i - 1]["time"].get<std::int64_t>() != step) break;
    ++tail;
  }
  h.contiguous_tail_bars = tail;

  // Capped at the number of bars read, as a run cannot be longer than that: with 50 bars and a
  // wish for 100, an unbroken 50 is enough.
  const std::int64_t required_tail =
      std::min(std::max<std::int64_t>(1, min_usable_bars), std::max<std::int64_t>(1, h.bar_count));
  if (h.latest_broker_open_ts <= 0) {
    h.reason = QStringLiteral("missing_broker_ts");
  } else if (h.bar_count < depth) {
    h.reason = QStringLiteral("shallow_cache");
  } else if (tail < required_tail) {
    h.reason = QStringLiteral("fragmented_tail");
  } else {
    h.usable = true;
    h.reason = QStringLiteral("ok");
  }
  return h;
}

}  // namespace orvanta
