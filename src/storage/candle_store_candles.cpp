// CandleStore: the candle cache (bars, the forming bar, broker UTC offsets).

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

#include "storage/candle_store.h"
#include "storage/candle_store_internal.h"

namespace orvanta {

using namespace candle_store_detail;

namespace {

// Stores history bars in candles, the one forming bar of each symbol and timeframe in bar_current,
// and broker offsets in a map backed by key-value rows. The upserts convert loose JSON, leave out
// bars too far in the future and overwrite rows with the same key. Incoming bars also carry the
// offsets, which are looked up in memory first and then in the database. Readers return bars in
// rising time order, some with the forming bar merged in. The upserts normalise symbol and
// timeframe, while get_bars and the paged reads bind them as given, so callers must pass the
// stored form.
constexpr std::int64_t MILLISECONDS_ABOVE = 10000000000LL;

// bar_from reads these twelve columns by position; keep the two in step. Callers append WHERE and
// ORDER BY.
const char* const BAR_COLUMNS =
    "SELECT t, broker_open_ts, open_time_utc, close_time_utc, broker_open_time, o, h, l, c, v, confirmed,"
    " source FROM candles";

// Members are appended in place: the keys are distinct, so no look-up is
// needed, and one reservation serves all twelve (pages of thousands of bars
// are read on the GUI thread). A null column reads as 0, 0.0 or empty text
// by itself, so no column is asked for its type: every extra column call
// takes the connection's mutex.
Json bar_from(const sqlite::Statement& st) {
  const std::int64_t t = st.column_int64(0);
  const std::int64_t open_utc = st.column_int64(2);
  Json bar = Json::object();
  auto& members = bar.get_ref<Json::object_t&>();
  members.reserve(12);
  members.emplace_back("time", t);
  members.emplace_back("broker_open_ts", st.column_int64(1));
  members.emplace_back("open_time_utc", open_utc == 0 ? t : open_utc);
  members.emplace_back("close_time_utc", st.column_int64(3));
  members.emplace_back("broker_open_time", st.column_utf8(4));
  members.emplace_back("open", st.column_double(5));
  members.emplace_back("high", st.column_double(6));
  members.emplace_back("low", st.column_double(7));
  members.emplace_back("close", st.column_double(8));
  members.emplace_back("volume", st.column_double(9));
  members.emplace_back("confirmed", st.column_int64(10) != 0);
  members.emplace_back("source", st.column_utf8(11));
  return bar;
}

// `expected` is the LIMIT of the query, if any: the room is taken up front,
// bounded so that a huge limit reserves nothing absurd.
Json read_bars(sqlite::Statement& st, std::int64_t expected = 0) {
  Json bars = Json::array();
  auto& items = bars.get_ref<Json::array_t&>();
  items.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(expected, 0, 20000)));
  while (st.step()) items.push_back(bar_from(st));
  return bars;
}

// A price or volume: a number or numeric text, finite. Flags are not prices.
std::optional<double> number_of(const Json& value) {
  if (value.is_boolean()) return std::nullopt;
  const std::optional<double> d = json_to_double(value);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// The forming bar goes after the last bar, replaces a bar of its time, and
// is left out when it is older.
void merge_current(Json& bars, const std::optional<CurrentBarRow>& current) {
  if (!current) return;
  if (bars.empty()) {
    bars.push_back(current->to_json());
    return;
  }
  // Relies on rising time order, so that the last bar is the newest; a caller that reads newest
  // first must reverse before this. With a last time of 300, a forming bar of 360 is appended, one
  // of 300 replaces the last, and one of 240 is dropped.
  const std::int64_t last = bars.back().value("time", std::int64_t{0});
  if (current->time > last) bars.push_back(current->to_json());
  else if (current->time == last) bars.back() = current->to_json();
}

// Builds the prefix followed by, for example, EURUSD:H1. Writer and reader of the offsets both
// pass normalised names, so they meet on the same row.
QString offset_key(const QString& symbol, const QString& tf) {
  return QLatin1String(CandleStore::UTC_OFFSET_KEY_PREFIX) + symbol + ':' + tf;
}

// ISO 8601 date or date-time; "Z" is UTC and so is a time without a zone.
std::optional<std::int64_t> parse_iso_epoch(const QString& text) {
  // Groups 1 to 3 are the date, 4 to 6 the time, 7 a fraction that is matched but not used, 8 the
  // Z, 9 the sign of an offset and 10 to 12 its parts. The anchors refuse text with anything left
  // over.
  static const QRegularExpression re(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)?)"
      R"(\s*(?:(Z|z)|([+-])(\d{2}):?(\d{2})(?::?(\d{2}))?)?$)");
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // A group that took no part gives empty text, and toInt() then gives 0, so a bare date means
  // midnight and "10:30" means 10:30:00.
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  std::int64_t secs = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
  if (!m.captured(9).isEmpty()) {
    const int hours = m.captured(10).toInt();
    const int minutes = m.captured(11).toInt();
    const int seconds = m.captured(12).toInt();
    if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    const std::int64_t offset = hours * 3600 + minutes * 60 + seconds;
    // Local time minus offset is UTC: 1970-01-01T02:00+02:00 is 7200 - 7200 = 0, and with -02:00
    // it is 7200 + 7200 = 14400.
    secs -= m.captured(9) == "-" ? -offset : offset;
  }
  return secs;
}

}  // namespace

// ---- Helpers -----------------------------------------------------------------

std::int64_t CandleStore::_tf_seconds(const QString& tf) {
  static const std::pair<const char*, std::int64_t> TABLE[] = {
      {"M1", 60},     {"M5", 300},     {"M15", 900},    {"M30", 1800},  {"H1", 3600},
      {"H2", 7200},   {"H4", 14400},   {"D1", 86400},   {"W1", 604800},
  };
  const QString code = norm_upper(tf);
  for (const auto& [name, seconds] : TABLE) {
    if (code == QLatin1String(name)) return seconds;
  }
  return 60;
}

std::optional<std::int64_t> CandleStore::_future_cutoff_t(const QString& tf) const {
  const std::int64_t now = _now();
  if (now <= 0) return std::nullopt;
  // Two bars ahead of the clock are tolerated: for H1 the cutoff is now + 7200. Callers treat an
  // empty result, given when the clock has no usable value, as no limit at all.
  return now + std::max<std::int64_t>(10, 2 * _tf_seconds(tf));
}

std::int64_t CandleStore::_coerce_epoch_seconds(const Json& value, std::int64_t default_value) {
  auto from_number = [&](double d) -> std::int64_t {
    // The bound lies just below 2^63, about 9.223e18; casting a double outside the range of int64
    // is undefined behaviour in C++.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return default_value;
    std::int64_t n = static_cast<std::int64_t>(std::trunc(d));
    // Values above the threshold are taken as milliseconds: 1700000000000 becomes 1700000000.
    // Negative ones are never divided.
    if (n > MILLISECONDS_ABOVE) n = n / 1000;  // positive, so this floors
    return n;
  };
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return default_value;
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer: {
      std::int64_t n = value.get<std::int64_t>();
      if (n > MILLISECONDS_ABOVE) n = n / 1000;
      return n;
    }
    // The JSON library keeps non-negative integers from parsed text as unsigned. Division comes
    // before the cast, so even the largest value, about 1.8e16 after it, fits in int64.
    case Json::value_t::number_unsigned: {
      const std::uint64_t u = value.get<std::uint64_t>();
      return static_cast<std::int64_t>(u > static_cast<std::uint64_t>(MILLISECONDS_ABOVE) ? u / 1000 : u);
    }
    case Json::value_t::number_float:
      return from_number(value.get<double>());
    case Json::value_t::string: {
      const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
      if (text.isEmpty()) return default_value;
      bool ok = false;
      // Numbers are tried before dates, so "20240101" is read as a count of seconds. ISO text gets
      // through to the date parser because its dashes stop the numeric reading.
      const double d = text.toDouble(&ok);
      if (ok) return from_number(d);
      return parse_iso_epoch(text).value_or(default_value);
    }
    default:
      return default_value;
  }
}

// ---- Bars --------------------------------------------------------------------

std::int64_t CandleStore::upsert_bars(const QString& symbol, const QString& tf, const Json& bars) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty() || !bars.is_array()) return 0;

  // Only the first bar that carries an offset counts; small magnitudes are minutes.
  for (const Json& bar : bars) {
    if (!bar.is_object()) continue;
    const Json* raw = nullptr;
    if (!member(bar, "utc_offset_sec").is_null()) raw = &member(bar, "utc_offset_sec");
    else if (!member(bar, "utc_offset").is_null()) raw = &member(bar, "utc_offset");
    if (!raw) continue;
    const bool empty_text = raw->is_string() && QString::fromStdString(raw->get<std::string>()).trimmed().isEmpty();
    const std::optional<std::int64_t> value = empty_text ? std::optional<std::int64_t>(0) : json_to_int(*raw);
    if (value) {
      // Up to 720 either way, twelve hours in minutes, the value is scaled: 180 becomes 10800 and
      // -300 becomes -18000, while 7200 is kept as seconds. upsert_current_bar does no such
      // scaling.
      const std::int64_t seconds = std::llabs(*value) <= 720 ? *value * 60 : *value;
      remember_utc_offset(sym, timeframe, seconds);
    }
    // Stops at the first bar with an offset field, even if its value could not be read. The offset
    // is remembered before the bars are checked, whatever becomes of them.
    break;
  }

  const std::optional<std::int64_t> cutoff = _future_cutoff_t(timeframe);
  const std::int64_t tf_secs = _tf_seconds(timeframe);
  struct Row {
    std::int64_t t, open_utc, close_utc, broker_ts;
    QString broker_text, source;
    double o, h, l, c, v;
    bool confirmed;
  };
  std::vector<Row> rows;
  rows.reserve(bars.size());
  // Bad input is handled in two ways: a bar with no usable time, or one past the cutoff, is
  // skipped, while a missing or non-numeric price throws. Rows are collected before the write, so
  // a throw means that no bar of the call is stored.
  for (const Json& bar : bars) {
    if (!bar.is_object()) continue;
    const Json& time = member(bar, "time");
    std::optional<std::int64_t> t;
    if (time.is_number()) t = json_to_int(time);
    else if (time.is_string()) {
      bool ok = false;
      const qlonglong v = QString::fromStdString(time.get<std::string>()).trimmed().toLongLong(&ok);
      if (ok) t = v;
    }
    if (!t) continue;
    if (cutoff && *t > *cutoff) continue;

    Row r;
    r.t = *t;
    // Missing times are derived in a chain: the UTC open falls back to t, and the close to the
    // open plus one timeframe, so an H1 bar at 7200 closes at 10800. Zero and negative values
    // count as missing.
    r.open_utc = _coerce_epoch_seconds(member(bar, "open_time_utc"), r.t);
    if (r.open_utc <= 0) r.open_utc = r.t;
    const std::int64_t close_default = r.open_utc + tf_secs;
    r.close_utc = _coerce_epoch_seconds(member(bar, "close_time_utc"), close_default);
    if (r.close_utc <= 0) r.close_utc = close_default;
    const Json& broker_text = member(bar, "broker_open_time");
    r.broker_text = broker_text.is_null() ? QString() : json_to_text(broker_text).trimmed();
    r.broker_ts = _coerce_epoch_seconds(member(bar, "broker_open_ts"), 0);
    r.confirmed = bar.contains("confirmed") ? !json_falsy(member(bar, "confirmed")) : true;
    const Json& source = member(bar, "source");
    r.source = json_falsy(source) ? QString() : json_to_text(source).trimmed();
    if (r.source.isEmpty()) r.source = QStringLiteral("vex_app");

    // The two arrays run in parallel, so the order of the pointers must match that of the names.
    double* prices[] = {&r.o, &r.h, &r.l, &r.c};
    const char* names[] = {"open", "high", "low", "close"};
    for (int i = 0; i < 4; ++i) {
      if (!bar.contains(names[i])) throw ValueError(std::string("bar without ") + names[i]);
      const std::optional<double> p = number_of(member(bar, names[i]));
      if (!p) throw ValueError(std::string("bar ") + names[i] + " is not a number");
      *prices[i] = *p;
    }
    if (bar.contains("volume")) {
      const std::optional<double> v = number_of(member(bar, "volume"));
      if (!v) throw ValueError("bar volume is not a number");
      r.v = *v;
    } else {
      r.v = 0.0;
    }
    rows.push_back(std::move(r));
  }
  if (rows.empty()) return 0;

  _write(
      [&](sqlite::Database& db) {
        // One prepared statement serves all rows. The upsert overwrites every column outside the
        // key, so a bar sent again replaces the stored one, and of two bars with the same time in
        // one call the last wins.
        sqlite::Statement st = db.prepare(
            "INSERT INTO candles (symbol, tf, t, broker_open_ts, open_time_utc, close_time_utc, broker_open_time,"
            " o, h, l, c, v, confirmed, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"
            " ON CONFLICT(symbol, tf, t) DO UPDATE SET broker_open_ts = excluded.broker_open_ts,"
            " open_time_utc = excluded.open_time_utc, close_time_utc = excluded.close_time_utc,"
            " broker_open_time = excluded.broker_open_time, o = excluded.o, h = excluded.h, l = excluded.l,"
            " c = excluded.c, v = excluded.v, confirmed = excluded.confirmed, source = excluded.source");
        for (const Row& r : rows) {
          st.bind(1, sym).bind(2, timeframe).bind(3, r.t).bind(4, r.broker_ts).bind(5, r.open_utc);
          st.bind(6, r.close_utc).bind(7, r.broker_text).bind(8, r.o).bind(9, r.h).bind(10, r.l);
          st.bind(11, r.c).bind(12, r.v).bind(13, r.confirmed ? 1 : 0).bind(14, r.source);
          st.run();
          st.reset();
        }
      },
      true);
  return static_cast<std::int64_t>(rows.size());
}

void CandleStore::upsert_bar(const QString& symbol, const QString& tf, const Json& bar) {
  upsert_bars(symbol, tf, Json::array({bar}));
}

// since_t is inclusive, so passing the last known time returns that bar again with its present
// values. The extra condition enters the SQL only when ?3 will be bound.
Json CandleStore::get_bars(const QString& symbol, const QString& tf, std::optional<std::int64_t> since_t) {
  return _read([&](sqlite::Database& db) {
    sqlite::Statement st = db.prepare(std::string(BAR_COLUMNS) + " WHERE symbol = ?1 AND tf = ?2" +
                                      (since_t ? " AND t >= ?3" : "") + " ORDER BY t");
    st.bind(1, symbol).bind(2, tf);
    if (since_t) st.bind(3, *since_t);
    return read_bars(st);
  });
}

Json CandleStore::get_bars_with_current(const QString& symbol, const QString& tf,
                                        std::optional<std::int64_t> since_t) {
  Json bars = get_bars(symbol, tf, since_t);
  merge_current(bars, get_current_bar(symbol, tf));
  return bars;
}

Json CandleStore::get_recent_bars_with_current(const QString& symbol, const QString& tf, std::int64_t limit) {
  if (limit <= 0) return Json::array();
  Json bars = _read([&](sqlite::Database& db) {
    sqlite::Statement st =
        db.prepare(std::string(BAR_COLUMNS) + " WHERE symbol = ?1 AND tf = ?2 ORDER BY t DESC LIMIT ?3");
    st.bind(1, symbol).bind(2, tf).bind(3, limit);
    return read_bars(st, limit);
  });
  std::reverse(bars.begin(), bars.end());
  merge_current(bars, get_current_bar(symbol, tf));
  // Appending the forming bar can make one too many, and the oldest is then cut: with a limit of
  // 3, bars 10, 20, 30 and a forming bar at 40 give 20, 30, 40.
  if (static_cast<std::int64_t>(bars.size()) > limit) {
    bars.erase(bars.begin(), bars.begin() + (static_cast<std::ptrdiff_t>(bars.size()) - limit));
  }
  return bars;
}

std::pair<Json, bool> CandleStore::get_bars_before_page(const QString& symbol, const QString& tf,
                                                        std::int64_t before_t, std::int64_t limit) {
  if (before_t <= 0 || limit <= 0) return {Json::array(), false};
  // One extra row tells whether older bars remain, without counting (no
  // extra at the largest limit, where none could be told apart anyway).
  const std::int64_t fetch = limit < std::numeric_limits<std::int64_t>::max() ? limit + 1 : limit;
  Json bars = _read([&](sqlite::Database& db) {
    sqlite::Statement st = db.prepare(std::string(BAR_COLUMNS) +
                                      " WHERE symbol = ?1 AND tf = ?2 AND t < ?3 ORDER BY t DESC LIMIT ?4");
    st.bind(1, symbol).bind(2, tf).bind(3, before_t).bind(4, fetch);
    return read_bars(st, fetch);
  });
  const bool has_more = static_cast<std::int64_t>(bars.size()) > limit;
  // The rows are still newest first here, so the extra one is at the end; cutting after the
  // reversal would drop the wrong end. With bars 100, 200, 300 and 400, a before_t of 500 and a
  // limit of 2, the read gives 400, 300, 200 and the page is 300, 400 with more to come.
  if (has_more) bars.erase(bars.begin() + static_cast<std::ptrdiff_t>(limit), bars.end());
  std::reverse(bars.begin(), bars.end());
  return {std::move(bars), has_more};
}

std::optional<std::int64_t> CandleStore::get_last_bar_time(const QString& symbol, const QString& tf) {
  return _read([&](sqlite::Database& db) {
    sqlite::Statement st = db.prepare("SELECT MAX(t) FROM candles WHERE symbol = ?1 AND tf = ?2");
    st.bind(1, symbol).bind(2, tf);
    // MAX over no rows still yields one row, holding NULL, which optional_int turns into an empty
    // result.
    st.step();
    return optional_int(st, 0);
  });
}

std::optional<std::int64_t> CandleStore::get_last_history_bar_time(const QString& symbol, const QString& tf) {
  // The forming bar has a table of its own, so the last bar in candles is already the last history
  // bar.
  return get_last_bar_time(symbol, tf);
}

namespace {

// broker_open_ts when above 0, else the broker time text, else nothing.
std::optional<std::int64_t> broker_time_of(const sqlite::Statement& st, int ts_col, int text_col) {
  const std::int64_t ts = st.column_is_null(ts_col) ? 0 : st.column_int64(ts_col);
  if (ts > 0) return ts;
  if (!st.column_is_null(text_col)) {
    // Wrapped as JSON text to reuse the parsing of epoch numbers and ISO dates; 0 as the default
    // marks failure, since only times above 0 are returned.
    const std::int64_t parsed = CandleStore::_coerce_epoch_seconds(Json(st.column_utf8(text_col)), 0);
    if (parsed > 0) return parsed;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> CandleStore::get_last_history_broker_open_ts(const QString& symbol, const QString& tf) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty()) return std::nullopt;
  return _read([&](sqlite::Database& db) -> std::optional<std::int64_t> {
    sqlite::Statement st = db.prepare(
        "SELECT broker_open_ts, broker_open_time FROM candles WHERE symbol = ?1 AND tf = ?2 ORDER BY t DESC LIMIT 1");
    st.bind(1, sym).bind(2, timeframe);
    // Only the newest bar is asked; if it has no broker time, older bars are not tried.
    if (!st.step()) return std::nullopt;
    return broker_time_of(st, 0, 1);
  });
}

std::optional<std::int64_t> CandleStore::lookup_broker_open_ts(const QString& symbol, const QString& tf,
                                                               std::int64_t utc_time) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty() || utc_time <= 0) return std::nullopt;
  const std::optional<std::int64_t> exact = _read([&](sqlite::Database& db) -> std::optional<std::int64_t> {
    sqlite::Statement st = db.prepare(
        "SELECT broker_open_ts, broker_open_time FROM candles WHERE symbol = ?1 AND tf = ?2 AND t = ?3");
    st.bind(1, sym).bind(2, timeframe).bind(3, utc_time);
    if (!st.step()) return std::nullopt;
    return broker_time_of(st, 0, 1);
  });
  if (exact) return exact;
  // Without a broker time for that exact bar, the one of the newest bar is returned, so the result
  // need not belong to utc_time.
  return get_last_history_broker_open_ts(sym, timeframe);
}

// ---- Forming bar -------------------------------------------------------------

void CandleStore::upsert_current_bar(const QString& symbol, const QString& tf, const Json& bar) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty()) return;
  if (!bar.is_object()) throw ValueError("bar is not an object");

  // Seconds as given here; a bad offset is ignored.
  const Json* raw = nullptr;
  if (!member(bar, "utc_offset_sec").is_null()) raw = &member(bar, "utc_offset_sec");
  else if (!member(bar, "utc_offset").is_null()) raw = &member(bar, "utc_offset");
  if (raw) {
    if (const std::optional<std::int64_t> seconds = json_to_int(*raw)) remember_utc_offset(sym, timeframe, *seconds);
  }

  auto value_of = [&](const char* key) -> double {
    const Json& v = member(bar, key);
    // A falsy field, a missing one included, is 0.0 here, where upsert_bars throws for a missing
    // price; a forming bar may thus lack bid, ask or volume. Other values still have to be finite
    // numbers.
    if (json_falsy(v)) return 0.0;
    const std::optional<double> d = number_of(v);
    if (!d) throw ValueError(std::string("bar ") + key + " is not a number");
    return *d;
  };
  std::int64_t t = 0;
  const Json& time = member(bar, "time");
  if (!json_falsy(time)) {
    const std::optional<std::int64_t> parsed = time.is_boolean() ? std::nullopt : json_to_int(time);
    if (!parsed) throw ValueError("bar time is not a number");
    t = *parsed;
  }
  // Built before the time check, so a bad price throws even when the bar would be ignored for its
  // time.
  const CurrentBarRow row{t,
                          value_of("open"),
                          value_of("high"),
                          value_of("low"),
                          value_of("close"),
                          value_of("volume"),
                          value_of("bid"),
                          value_of("ask")};
  const std::optional<std::int64_t> cutoff = _future_cutoff_t(timeframe);
  if (t <= 0 || (cutoff && t > *cutoff)) return;

  _write(
      [&](sqlite::Database& db) {
        auto run = [&](const char* sql) {
          sqlite::Statement st = db.prepare(sql);
          st.bind(1, sym).bind(2, timeframe).bind(3, row.time).bind(4, row.open).bind(5, row.high);
          st.bind(6, row.low).bind(7, row.close).bind(8, row.volume).bind(9, row.bid).bind(10, row.ask);
          st.run();
        };
        try {
          // The key is symbol and timeframe without t, so each new forming bar replaces the one
          // before it.
          run("INSERT INTO bar_current (symbol, tf, t, o, h, l, c, v, bid, ask)"
              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
              " ON CONFLICT(symbol, tf) DO UPDATE SET t = excluded.t, o = excluded.o, h = excluded.h,"
              " l = excluded.l, c = excluded.c, v = excluded.v, bid = excluded.bid, ask = excluded.ask");
        } catch (const sqlite::SqliteError&) {
          // On some errors SQLite rolls the transaction back by itself; the retry then needs a new
          // one to run in.
          if (!db.in_transaction()) db.exec("BEGIN");
          run("INSERT OR REPLACE INTO bar_current (symbol, tf, t, o, h, l, c, v, bid, ask)"
              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        }
      },
      true);
}

std::optional<CurrentBarRow> CandleStore::get_current_bar(const QString& symbol, const QString& tf) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty()) return std::nullopt;
  return _read([&](sqlite::Database& db) -> std::optional<CurrentBarRow> {
    sqlite::Statement st =
        db.prepare("SELECT t, o, h, l, c, v, bid, ask FROM bar_current WHERE symbol = ?1 AND tf = ?2");
    st.bind(1, sym).bind(2, timeframe);
    if (!st.step()) return std::nullopt;
    // Null columns read as 0.0, the same value that a missing field gets on the way in.
    auto real = [&](int col) { return st.column_is_null(col) ? 0.0 : st.column_double(col); };
    return CurrentBarRow{st.column_int64(0), real(1), real(2), real(3), real(4), real(5), real(6), real(7)};
  });
}

void CandleStore::delete_current_bar(const QString& symbol, const QString& tf) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty()) return;
  _write([&](sqlite::Database& db) {
    sqlite::Statement st = db.prepare("DELETE FROM bar_current WHERE symbol = ?1 AND tf = ?2");
    st.bind(1, sym).bind(2, timeframe);
    st.run();
  });
}

// ---- Deletions ---------------------------------------------------------------

void CandleStore::delete_bars_after(const QString& symbol, const QString& tf, std::int64_t after_t) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  // The bar at after_t itself stays. The guard keeps an after_t of 0 from wiping the whole series.
  if (sym.isEmpty() || timeframe.isEmpty() || after_t <= 0) return;
  _write([&](sqlite::Database& db) {
    sqlite::Statement st = db.prepare("DELETE FROM candles WHERE symbol = ?1 AND tf = ?2 AND t > ?3");
    st.bind(1, sym).bind(2, timeframe).bind(3, after_t);
    st.run();
  });
}

void CandleStore::clear_symbol_timeframe_history(const QString& symbol, const QString& tf) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty()) return;
  _write([&](sqlite::Database& db) {
    // Both tables are cleared in one write, so no forming bar stays behind to be merged into an
    // empty history.
    for (const char* sql : {"DELETE FROM candles WHERE symbol = ?1 AND tf = ?2",
                            "DELETE FROM bar_current WHERE symbol = ?1 AND tf = ?2"}) {
      sqlite::Statement st = db.prepare(sql);
      st.bind(1, sym).bind(2, timeframe);
      st.run();
    }
  });
}

void CandleStore::prune_keep_last(const QString& symbol, const QString& tf, std::int64_t keep) {
  if (keep <= 0) return;
  const std::optional<std::int64_t> cut = _read([&](sqlite::Database& db) -> std::optional<std::int64_t> {
    // Finds the time of the oldest bar to keep: with bars 10, 20, 30, 40 and 50 and a keep of 3,
    // offset 2 gives 30, and only 10 and 20 are deleted. With fewer bars than keep there is no
    // such row and nothing is done.
    sqlite::Statement st =
        db.prepare("SELECT t FROM candles WHERE symbol = ?1 AND tf = ?2 ORDER BY t DESC LIMIT 1 OFFSET ?3");
    st.bind(1, symbol).bind(2, tf).bind(3, keep - 1);
    if (!st.step()) return std::nullopt;
    return st.column_int64(0);
  });
  if (!cut) return;
  _write(
      [&](sqlite::Database& db) {
        sqlite::Statement st = db.prepare("DELETE FROM candles WHERE symbol = ?1 AND tf = ?2 AND t < ?3");
        st.bind(1, symbol).bind(2, tf).bind(3, *cut);
        st.run();
      },
      true);
}

CandleCacheCounts CandleStore::count_candle_cache_records() {
  auto count = [&](const char* sql) -> std::int64_t {
    try {
      return _read([&](sqlite::Database& db) {
        sqlite::Statement st = db.prepare(sql);
        return st.step() ? st.column_int64(0) : std::int64_t{0};
      });
    } catch (const std::exception&) {
      return 0;
    }
  };
  CandleCacheCounts counts;
  counts.candles = count("SELECT COUNT(*) FROM candles");
  counts.bar_current = count("SELECT COUNT(*) FROM bar_current");
  counts.total = counts.candles + counts.bar_current;
  return counts;
}

CandleCacheCounts CandleStore::clear_all_candle_cache() {
  // Taken before the deletion, as the return value tells how many rows there were to remove. The
  // remembered offsets are not touched.
  const CandleCacheCounts before = count_candle_cache_records();
  _write([&](sqlite::Database& db) {
    db.exec("DELETE FROM candles");
    db.exec("DELETE FROM bar_current");
  });
  return before;
}

// ---- Broker UTC offsets ------------------------------------------------------

void CandleStore::remember_utc_offset(const QString& symbol, const QString& tf, std::int64_t utc_offset_sec) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty()) return;
  {
    // The lock covers only the map and ends with the block, so it is not held across set_kv.
    Lock lock(_lock);
    _utc_offsets[{sym, timeframe}] = utc_offset_sec;
  }
  set_kv(offset_key(sym, timeframe), QString::number(utc_offset_sec));
}

std::int64_t CandleStore::get_utc_offset(const QString& symbol, const QString& tf) {
  const QString sym = norm_upper(symbol);
  const QString timeframe = norm_upper(tf);
  if (sym.isEmpty() || timeframe.isEmpty()) return 0;
  {
    Lock lock(_lock);
    const auto it = _utc_offsets.find({sym, timeframe});
    if (it != _utc_offsets.end()) return it->second;
  }
  const std::optional<QString> stored = get_kv(offset_key(sym, timeframe));
  // 0 stands for both UTC and not known. A missing entry is not put in the map, so a later call
  // looks in the database again.
  if (!stored) return 0;
  bool ok = false;
  const double d = stored->trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
  // Text such as "10800.0" is accepted and cut to whole seconds; the result goes into the map, so
  // the next call needs no database read.
  const std::int64_t seconds = static_cast<std::int64_t>(std::trunc(d));
  Lock lock(_lock);
  _utc_offsets[{sym, timeframe}] = seconds;
  return seconds;
}

}  // namespace orvanta
