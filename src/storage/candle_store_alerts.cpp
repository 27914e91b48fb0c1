// CandleStore: price alerts and the log of their triggers.

#include <algorithm>
#include <cmath>

#include "storage/candle_store.h"
#include "storage/candle_store_internal.h"

namespace orvanta {

using namespace candle_store_detail;

namespace {

// Stores price alerts in one table and the log of their hits in another. Input is checked and
// normalised before it is written; a condition is reduced here to cross_up, cross_down or cross,
// with cross for any other text. Changes to an alert's settings go through one UPDATE built from
// the fields given, which set_price_alert_active reuses. Marking an alert as triggered and logging
// the hit are separate calls, and neither switches the alert off. Logging also trims the symbol's
// log. list_price_alerts and create_price_alert let database errors through; the other calls
// swallow them.
QString normalize_condition(const QString& condition) {
  const QString c = condition.trimmed().toLower();
  if (c == QLatin1String("cross_up") || c == QLatin1String("cross_down")) return c;
  return QStringLiteral("cross");
}

// alert_from reads these columns by position, so a change of order or number has to be made in
// both places.
const char* const ALERT_COLUMNS =
    "SELECT id, symbol, price, condition, is_active, is_one_shot, note, triggered_at, created_at,"
    " updated_at, owner_chart_id, sync_all_charts FROM price_alerts";

std::optional<PriceAlertRecord> alert_from(const sqlite::Statement& st) {
  // A row without an id or a price cannot serve as an alert and is dropped by the readers; an
  // empty condition and a null owner get defaults below.
  if (st.column_is_null(0) || st.column_is_null(2)) return std::nullopt;
  PriceAlertRecord r;
  r.id = st.column_int64(0);
  r.symbol = st.column_text(1).toUpper();
  r.price = st.column_double(2);
  const QString cond = st.column_text(3).trimmed().toLower();
  r.condition = cond.isEmpty() ? QStringLiteral("cross") : cond;
  r.is_active = st.column_int64(4) != 0;
  r.is_one_shot = st.column_int64(5) != 0;
  r.note = st.column_text(6);
  r.triggered_at = optional_int(st, 7);
  r.created_at = optional_int(st, 8);
  r.updated_at = optional_int(st, 9);
  const std::int64_t owner = st.column_is_null(10) ? 0 : st.column_int64(10);
  // A missing or zero owner becomes chart 1, the same default that create_price_alert applies to
  // ids below 1.
  r.owner_chart_id = owner == 0 ? 1 : owner;
  r.sync_all_charts = st.column_int64(11) != 0;
  return r;
}

// Shared by the listing and the purge, so that the rows kept are the very ones listed first. The
// id settles the order of hits with equal times.
const char* const EVENTS_NEWEST_FIRST = " ORDER BY triggered_at DESC, id DESC";

}  // namespace

// ---- Alerts ------------------------------------------------------------------

std::vector<PriceAlertRecord> CandleStore::list_price_alerts(const QString& symbol, bool include_inactive) {
  const QString sym = norm_upper(symbol);
  // The four queries differ in filter and order. ?1 exists only in those with a symbol, which is
  // why the bind below is made under the same test. With inactive alerts included, a symbol's
  // active ones come first.
  std::string sql = ALERT_COLUMNS;
  if (!sym.isEmpty()) {
    sql += include_inactive ? " WHERE symbol = ?1 ORDER BY is_active DESC, price, id"
                            : " WHERE symbol = ?1 AND is_active = 1 ORDER BY price, id";
  } else {
    sql += include_inactive ? " ORDER BY symbol, is_active DESC, price, id"
                            : " WHERE is_active = 1 ORDER BY symbol, price, id";
  }
  return _read([&](sqlite::Database& db) {
    std::vector<PriceAlertRecord> out;
    sqlite::Statement st = db.prepare(sql);
    if (!sym.isEmpty()) st.bind(1, sym);
    while (st.step()) {
      if (auto r = alert_from(st)) out.push_back(std::move(*r));
    }
    return out;
  });
}

std::optional<PriceAlertRecord> CandleStore::get_price_alert(std::int64_t alert_id) {
  if (alert_id <= 0) return std::nullopt;
  try {
    return _read([&](sqlite::Database& db) -> std::optional<PriceAlertRecord> {
      sqlite::Statement st = db.prepare(std::string(ALERT_COLUMNS) + " WHERE id = ?1");
      st.bind(1, alert_id);
      if (!st.step()) return std::nullopt;
      return alert_from(st);
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> CandleStore::create_price_alert(const QString& symbol, double price,
                                                            const QString& condition, bool is_one_shot,
                                                            bool is_active, const QString& note,
                                                            std::int64_t owner_chart_id,
                                                            bool sync_all_charts) {
  const QString sym = norm_upper(symbol);
  // Only a price above zero is accepted. An empty result means refused input, since a failing
  // insert throws instead.
  if (sym.isEmpty() || std::isnan(price) || !(price > 0.0)) return std::nullopt;
  const QString cond = normalize_condition(condition);
  const std::int64_t owner = owner_chart_id < 1 ? 1 : owner_chart_id;
  return _write([&](sqlite::Database& db) -> std::optional<std::int64_t> {
    sqlite::Statement st = db.prepare(
        "INSERT INTO price_alerts (symbol, price, condition, is_active, is_one_shot, note, triggered_at,"
        " created_at, updated_at, owner_chart_id, sync_all_charts)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, " ORVANTA_SQL_NOW ", " ORVANTA_SQL_NOW ", ?7, ?8)");
    st.bind(1, sym).bind(2, price).bind(3, cond).bind(4, is_active ? 1 : 0).bind(5, is_one_shot ? 1 : 0);
    st.bind(6, note).bind(7, owner).bind(8, sync_all_charts ? 1 : 0);
    st.run();
    return db.last_insert_rowid();
  });
}

bool CandleStore::update_price_alert(std::int64_t alert_id, std::optional<double> price,
                                     const std::optional<QString>& condition,
                                     std::optional<bool> is_one_shot, std::optional<bool> is_active,
                                     const std::optional<QString>& note,
                                     std::optional<bool> sync_all_charts) {
  if (alert_id <= 0) return false;
  // Fixed column names only; every value is bound.
  std::string sets;
  // Values and placeholders grow together: with price and note given, the text is "price = ?1,
  // note = ?2" and the id is bound last as ?3. The number is taken before the push, hence the + 1.
  sqlite::Values values;
  auto add = [&](const char* column, sqlite::Value value) {
    if (!sets.empty()) sets += ", ";
    sets += column;
    sets += " = ?" + std::to_string(values.size() + 1);
    values.push_back(std::move(value));
  };
  // A price that is NaN or not above zero is ignored rather than refused, so the other fields are
  // still written; if it was the only field, the call returns false without touching the database.
  if (price && !std::isnan(*price) && *price > 0.0) add("price", *price);
  if (condition) add("condition", normalize_condition(*condition));
  if (is_one_shot) add("is_one_shot", std::int64_t{*is_one_shot ? 1 : 0});
  if (is_active) add("is_active", std::int64_t{*is_active ? 1 : 0});
  if (note) add("note", *note);
  if (sync_all_charts) add("sync_all_charts", std::int64_t{*sync_all_charts ? 1 : 0});
  if (values.empty()) return false;
  const std::string sql = "UPDATE price_alerts SET " + sets + ", updated_at = " ORVANTA_SQL_NOW
                          " WHERE id = ?" + std::to_string(values.size() + 1);
  values.push_back(alert_id);
  try {
    _write([&](sqlite::Database& db) {
      sqlite::Statement st = db.prepare(sql);
      st.bind_all(values);
      st.run();
    });
    // True says that the statement ran; an id with no row also gives true.
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CandleStore::set_price_alert_active(std::int64_t alert_id, bool active) {
  // The nullopts leave price, condition and the one-shot flag unchanged; only is_active and
  // updated_at are written.
  return update_price_alert(alert_id, std::nullopt, std::nullopt, std::nullopt, active);
}

bool CandleStore::mark_price_alert_triggered(std::int64_t alert_id, std::optional<std::int64_t> triggered_at) {
  if (alert_id <= 0) return false;
  try {
    _write([&](sqlite::Database& db) {
      // COALESCE takes the caller's time when one is bound and the database clock otherwise.
      // is_active is left alone, so switching off a one-shot alert takes a call of its own.
      sqlite::Statement st = db.prepare(
          "UPDATE price_alerts SET triggered_at = COALESCE(?1, " ORVANTA_SQL_NOW "),"
          " updated_at = " ORVANTA_SQL_NOW " WHERE id = ?2");
      st.bind(1, triggered_at).bind(2, alert_id);
      st.run();
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CandleStore::delete_price_alert(std::int64_t alert_id) {
  if (alert_id <= 0) return false;
  try {
    _write([&](sqlite::Database& db) {
      sqlite::Statement st = db.prepare("DELETE FROM price_alerts WHERE id = ?1");
      st.bind(1, alert_id);
      st.run();
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- Events ------------------------------------------------------------------

bool CandleStore::log_price_alert_event(std::int64_t alert_id, const QString& symbol, const QString& condition,
                                        double threshold, double hit_price, const QString& note,
                                        std::optional<std::int64_t> triggered_at) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty() || std::isnan(threshold) || std::isnan(hit_price)) return false;
  const QString cond = normalize_condition(condition);
  // An event need not belong to a stored alert: an id of 0 or less is written as no id and is
  // listed as an empty optional.
  const std::optional<std::int64_t> alert = alert_id > 0 ? std::optional<std::int64_t>(alert_id) : std::nullopt;
  const std::int64_t when = triggered_at ? *triggered_at : _now();
  if (when <= 0) return false;
  try {
    _write([&](sqlite::Database& db) {
      sqlite::Statement st = db.prepare(
          "INSERT INTO price_alert_events (symbol, alert_id, condition, threshold, hit_price, note,"
          " triggered_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, " ORVANTA_SQL_NOW ")");
      st.bind(1, sym).bind(2, alert).bind(3, cond).bind(4, threshold).bind(5, hit_price);
      st.bind(6, note).bind(7, when);
      st.run();
    });
  } catch (const std::exception&) {
    return false;
  }
  // Runs after the insert in a write of its own and swallows its errors, so a failed trim does not
  // make a logged event look lost. It holds the log to 500 rows a symbol.
  purge_price_alert_events(sym, 500);
  return true;
}

std::vector<PriceAlertEventRecord> CandleStore::list_price_alert_events(const QString& symbol, std::int64_t limit) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return {};
  const std::int64_t n = std::clamp<std::int64_t>(limit, 1, 2000);
  try {
    return _read([&](sqlite::Database& db) {
      std::vector<PriceAlertEventRecord> out;
      sqlite::Statement st = db.prepare(
          std::string("SELECT id, symbol, alert_id, condition, threshold, hit_price, note, triggered_at,"
                      " created_at FROM price_alert_events WHERE symbol = ?1") +
          EVENTS_NEWEST_FIRST + " LIMIT ?2");
      st.bind(1, sym).bind(2, n);
      while (st.step()) {
        PriceAlertEventRecord r;
        r.id = st.column_int64(0);
        r.symbol = st.column_text(1).toUpper();
        r.alert_id = optional_int(st, 2);
        const QString cond = st.column_text(3).trimmed().toLower();
        r.condition = cond.isEmpty() ? QStringLiteral("cross") : cond;
        r.threshold = st.column_double(4);
        r.hit_price = st.column_double(5);
        r.note = st.column_text(6);
        r.triggered_at = optional_int(st, 7);
        r.created_at = optional_int(st, 8);
        out.push_back(std::move(r));
      }
      return out;
    });
  } catch (const std::exception&) {
    return {};
  }
}

bool CandleStore::clear_price_alert_events(const QString& symbol) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return false;
  try {
    _write([&](sqlite::Database& db) {
      sqlite::Statement st = db.prepare("DELETE FROM price_alert_events WHERE symbol = ?1");
      st.bind(1, sym);
      st.run();
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CandleStore::purge_price_alert_events(const QString& symbol, std::int64_t keep_last) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return;
  // 0 or less means the default of 500, not an empty log; clear_price_alert_events is the call for
  // that.
  const std::int64_t keep = keep_last <= 0 ? 500 : keep_last;
  try {
    _write([&](sqlite::Database& db) {
      // The inner query picks the newest rows to keep and the outer one deletes the rest: with 503
      // events and a keep of 500, the three oldest go. ?1 must limit both parts, or the events of
      // other symbols would be deleted as well.
      sqlite::Statement st = db.prepare(
          std::string("DELETE FROM price_alert_events WHERE symbol = ?1 AND id NOT IN ("
                      " SELECT id FROM price_alert_events WHERE symbol = ?1") +
          EVENTS_NEWEST_FIRST + " LIMIT ?2)");
      st.bind(1, sym).bind(2, keep);
      st.run();
    });
  } catch (const std::exception&) {
  }
}

}  // namespace orvanta
