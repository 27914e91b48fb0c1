// CandleStore: symbols, catalog metadata, plans, chart rows, key/value entries.

#include <algorithm>
#include <cmath>
#include <set>

#include "storage/candle_store.h"
#include "storage/candle_store_internal.h"

namespace orvanta {

using namespace candle_store_detail;

namespace {

// Text of a received field; a falsy value is empty text.
QString text_field(const Json& item, const char* key) {
  const Json& v = member(item, key);
  return json_falsy(v) ? QString() : json_to_text(v).trimmed();
}

void require_array(const Json& items, const char* what) {
  // Anything but a list is refused rather than taken as an empty list, which
  // would wipe the stored rows.
  if (!items.is_array()) throw ValueError(what);
}

// The emptiness test runs on the normalised text, so input that norm_upper reduces to nothing also
// becomes M1.
QString tf_or_m1(const QString& tf) {
  const QString t = norm_upper(tf);
  return t.isEmpty() ? QStringLiteral("M1") : t;
}

}  // namespace

// ---- Symbols -----------------------------------------------------------------

void CandleStore::replace_symbols(const std::vector<std::pair<QString, Json>>& pairs) {
  // The integer held here is only a sort key; the stored priority is assigned later from the
  // sorted position.
  std::vector<std::pair<QString, std::int64_t>> taken;
  std::set<QString> seen;
  for (const auto& [raw_name, raw_priority] : pairs) {
    const QString name = norm_upper(raw_name);
    // The first occurrence of a name wins; a later duplicate is dropped together with its
    // priority.
    if (name.isEmpty() || seen.count(name)) continue;
    const std::optional<std::int64_t> priority = json_to_int(raw_priority);
    // Without a readable integer the key is the number of names accepted so far plus one, so
    // skipped entries use up no number. A readable zero or negative value is kept and sorts to the
    // front.
    taken.emplace_back(name, priority ? *priority : static_cast<std::int64_t>(taken.size()) + 1);
    seen.insert(name);
  }
  // Stability matters because keys may tie, and tied names must keep their received order. For A
  // with 5, B with none and C with 2 the keys are 5, 2, 2, giving B, C, A stored as 1, 2, 3.
  std::stable_sort(taken.begin(), taken.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  _write(
      [&](sqlite::Database& db) {
        // Feeds symbols_stamp: SQLite's data_version does not move for commits made on the
        // connection that asks, so this connection's own changes have to be counted by hand. Any
        // new code that writes to the symbols table here must raise it too.
        ++_symbols_writes;
        db.exec("DELETE FROM symbols");
        // Only name and priority are supplied, so after the delete the descriptive columns filled
        // by replace_symbol_catalog fall back to their table defaults.
        sqlite::Statement ins = db.prepare("INSERT INTO symbols (name, priority) VALUES (?1, ?2)");
        std::int64_t priority = 0;
        for (const auto& entry : taken) {
          ins.bind(1, entry.first).bind(2, ++priority);
          ins.run();
          // SQLite refuses new bindings on a statement that has been stepped but not reset, so the
          // next pass depends on this.
          ins.reset();
        }
      },
      true);
}

// Replaces the same table as replace_symbols, but with the descriptive columns as well. Whichever
// of the two runs last determines the whole content.
void CandleStore::replace_symbol_catalog(const Json& items) {
  require_array(items, "items");
  std::vector<SymbolCatalogRow> rows;
  std::set<QString> seen;
  std::int64_t position = 0;
  for (const Json& item : items) {
    // Counted before any check, so skipped elements still use up a position. If the first element
    // is not an object and the second has no priority, the second gets 2.
    ++position;
    if (!item.is_object()) continue;
    // The order of the keys decides the row's identity: display_symbol wins over the others, and
    // name is used only when the first three are falsy.
    const Json& chosen =
        first_truthy(item, {"display_symbol", "canonical_symbol", "provider_symbol", "name"});
    const QString name = norm_upper(json_to_text(chosen));
    if (name.isEmpty() || seen.count(name)) continue;
    seen.insert(name);

    std::int64_t priority = json_to_int(member(item, "priority")).value_or(0);
    // Zero and negative priorities are treated like missing ones here, whereas replace_symbols
    // keeps them as sort keys.
    if (priority <= 0) priority = position;

    SymbolCatalogRow row;
    row.name = name;
    row.priority = priority;
    row.provider_code = text_field(item, "provider_code");
    row.broker_name = text_field(item, "broker_name");
    row.broker_server_name = text_field(item, "broker_server_name");
    row.account_type = text_field(item, "account_type");
    row.provider_symbol = text_field(item, "provider_symbol").toUpper();
    row.canonical_symbol = text_field(item, "canonical_symbol").toUpper();
    const QString display = text_field(item, "display_symbol");
    row.display_name = norm_upper(display.isEmpty() ? name : display);
    rows.push_back(std::move(row));
  }
  // Names are unique by now, so using them to break ties gives one definite order and an unstable
  // sort is enough.
  std::sort(rows.begin(), rows.end(), [](const SymbolCatalogRow& a, const SymbolCatalogRow& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.name < b.name;
  });
  // Closes gaps and ties, so priorities 10, 10, 40 are stored as 1, 2, 3.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].priority = static_cast<std::int64_t>(i) + 1;

  _write([&](sqlite::Database& db) {
    ++_symbols_writes;
    db.exec("DELETE FROM symbols");
    sqlite::Statement ins = db.prepare(
        "INSERT INTO symbols (name, priority, provider_code, broker_name, broker_server_name,"
        " account_type, provider_symbol, canonical_symbol, display_name)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (const SymbolCatalogRow& r : rows) {
      ins.bind(1, r.name).bind(2, r.priority).bind(3, r.provider_code).bind(4, r.broker_name);
      ins.bind(5, r.broker_server_name).bind(6, r.account_type).bind(7, r.provider_symbol);
      ins.bind(8, r.canonical_symbol).bind(9, r.display_name);
      ins.run();
      ins.reset();
    }
  });
}

// Names are normalised again on reading and empty ones dropped, while get_symbol_catalog returns
// the rows exactly as stored.
QStringList CandleStore::get_symbols() {
  return _read([&](sqlite::Database& db) {
    QStringList names;
    sqlite::Statement st = db.prepare("SELECT name FROM symbols ORDER BY priority, name");
    while (st.step()) {
      const QString name = norm_upper(st.column_text(0));
      if (!name.isEmpty()) names.push_back(name);
    }
    return names;
  });
}

std::vector<SymbolCatalogRow> CandleStore::get_symbol_catalog() {
  return _read([&](sqlite::Database& db) {
    std::vector<SymbolCatalogRow> rows;
    // Columns are read below by index, so a change to this list must be matched there.
    sqlite::Statement st = db.prepare(
        "SELECT name, priority, provider_code, broker_name, broker_server_name, account_type,"
        " provider_symbol, canonical_symbol, display_name FROM symbols ORDER BY priority, name");
    while (st.step()) {
      SymbolCatalogRow r;
      r.name = st.column_text(0);
      r.priority = st.column_int64(1);
      r.provider_code = st.column_text(2);
      r.broker_name = st.column_text(3);
      r.broker_server_name = st.column_text(4);
      r.account_type = st.column_text(5);
      r.provider_symbol = st.column_text(6);
      r.canonical_symbol = st.column_text(7);
      r.display_name = st.column_text(8);
      rows.push_back(std::move(r));
    }
    return rows;
  });
}

// A change marker to compare for equality with an earlier one. The first half moves when another
// connection commits to the database, whatever table it touched, so a new stamp does not prove
// that the symbols changed. The second half covers writes made through this object.
std::pair<std::int64_t, std::int64_t> CandleStore::symbols_stamp() {
  return _read([&](sqlite::Database& db) {
    sqlite::Statement st = db.prepare("PRAGMA data_version");
    const std::int64_t others = st.step() ? st.column_int64(0) : -1;
    return std::make_pair(others, _symbols_writes);
  });
}

void CandleStore::replace_chart_symbol_metadata(const Json& items) {
  require_array(items, "items");
  std::vector<ChartSymbolMetadata> rows;
  std::set<QString> accepted;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    const QString symbol = norm_upper(json_to_text(member(item, "symbol")));
    if (symbol.isEmpty() || accepted.count(symbol)) continue;
    // Unreadable or missing digits and point become zero, which the range check below rejects.
    // point_value_usd has no such default: it must be present and finite, but may be zero or
    // negative.
    const std::int64_t digits = json_to_int(member(item, "digits")).value_or(0);
    const double point = json_to_double(member(item, "point")).value_or(0.0);
    const std::optional<double> value = json_to_double(member(item, "point_value_usd"));
    // A NaN would be stored as null and fail the whole replace.
    if (!value || !std::isfinite(*value) || !std::isfinite(point)) continue;
    if (digits <= 0 || point <= 0.0) continue;
    // Recorded only once the entry has passed the checks, so a bad entry does not block a later
    // good one. With EURUSD at digits 0 followed by EURUSD at digits 5, the second is stored.
    accepted.insert(symbol);
    rows.push_back({symbol, digits, point, *value});
  }
  std::sort(rows.begin(), rows.end(),
            [](const ChartSymbolMetadata& a, const ChartSymbolMetadata& b) { return a.symbol < b.symbol; });
  _write([&](sqlite::Database& db) {
    db.exec("DELETE FROM chart_symbol_metadata");
    sqlite::Statement ins = db.prepare(
        "INSERT INTO chart_symbol_metadata (symbol, digits, point, point_value_usd)"
        " VALUES (?1, ?2, ?3, ?4)");
    for (const ChartSymbolMetadata& r : rows) {
      ins.bind(1, r.symbol).bind(2, r.digits).bind(3, r.point).bind(4, r.point_value_usd);
      ins.run();
      ins.reset();
    }
  });
}

namespace {

// Relies on column order: the query must select symbol, digits, point, point_value_usd in that
// sequence, as both callers do.
ChartSymbolMetadata metadata_from(const sqlite::Statement& st) {
  return {st.column_text(0), st.column_int64(1), st.column_double(2), st.column_double(3)};
}

}  // namespace

std::vector<ChartSymbolMetadata> CandleStore::list_chart_symbol_metadata() {
  return _read([&](sqlite::Database& db) {
    std::vector<ChartSymbolMetadata> rows;
    sqlite::Statement st = db.prepare(
        "SELECT symbol, digits, point, point_value_usd FROM chart_symbol_metadata ORDER BY symbol");
    while (st.step()) rows.push_back(metadata_from(st));
    return rows;
  });
}

std::optional<ChartSymbolMetadata> CandleStore::get_chart_symbol_metadata(const QString& symbol) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return std::nullopt;
  // The return type is spelled out because the two return statements have different types, which a
  // lambda cannot deduce.
  return _read([&](sqlite::Database& db) -> std::optional<ChartSymbolMetadata> {
    sqlite::Statement st = db.prepare(
        "SELECT symbol, digits, point, point_value_usd FROM chart_symbol_metadata WHERE symbol = ?1");
    st.bind(1, sym);
    if (st.step()) return metadata_from(st);
    return std::nullopt;
  });
}

// ---- Plans -------------------------------------------------------------------

std::vector<PlanRecord> CandleStore::get_plans() {
  return _read([&](sqlite::Database& db) {
    std::vector<PlanRecord> plans;
    // Same ordering as plan_ids_in_order, so the neighbour that move_plan swaps with is the one
    // shown next in this list.
    sqlite::Statement st =
        db.prepare("SELECT id, name, layout_code, priority FROM plans ORDER BY priority, id");
    while (st.step()) {
      plans.push_back({st.column_int64(0), st.column_text(1), st.column_text(2), st.column_int64(3)});
    }
    return plans;
  });
}

// Both texts are checked before the database is touched, so a ValueError leaves nothing written.
// The new plan goes to the end of the order and its id is returned.
std::int64_t CandleStore::create_plan(const QString& name, const QString& layout_code) {
  const QString n = name.trimmed();
  if (n.isEmpty()) throw ValueError("name");
  const QString layout = layout_code.trimmed();
  if (layout.isEmpty()) throw ValueError("layout");
  return _write(
      [&](sqlite::Database& db) {
        // COALESCE covers the empty table, where MAX is null, and yields 1. With priorities 1, 2,
        // 5 the new plan gets 6; gaps are not filled.
        sqlite::Statement max = db.prepare("SELECT COALESCE(MAX(priority), 0) + 1 FROM plans");
        max.step();
        const std::int64_t priority = max.column_int64(0);
        sqlite::Statement ins =
            db.prepare("INSERT INTO plans (name, layout_code, priority) VALUES (?1, ?2, ?3)");
        ins.bind(1, n).bind(2, layout).bind(3, priority);
        ins.run();
        // Reports the latest insert on this connection, so it is read in the same callback,
        // straight after the insert.
        return db.last_insert_rowid();
      },
      true);
}

// The plan keeps its priority. An unknown id matches no row and passes without an error.
void CandleStore::update_plan(std::int64_t plan_id, const QString& name, const QString& layout_code) {
  _write(
      [&](sqlite::Database& db) {
        sqlite::Statement st = db.prepare("UPDATE plans SET name = ?1, layout_code = ?2 WHERE id = ?3");
        st.bind(1, name.trimmed()).bind(2, layout_code.trimmed()).bind(3, plan_id);
        st.run();
      },
      true);
}

// The remaining plans keep their numbers, so a gap can stay behind until normalize_plan_priorities
// or a successful move_plan renumbers them.
void CandleStore::delete_plan(std::int64_t plan_id) {
  _write(
      [&](sqlite::Database& db) {
        sqlite::Statement st = db.prepare("DELETE FROM plans WHERE id = ?1");
        st.bind(1, plan_id);
        st.run();
      },
      true);
}

namespace {

// A plan's place in the list becomes its priority, starting at 1. Callers pass the ids of all
// plans, since one left out would keep its old number and could collide with a new one.
void write_plan_priorities(sqlite::Database& db, const std::vector<std::int64_t>& ids) {
  sqlite::Statement up = db.prepare("UPDATE plans SET priority = ?1 WHERE id = ?2");
  std::int64_t priority = 0;
  for (std::int64_t id : ids) {
    up.bind(1, ++priority).bind(2, id);
    up.run();
    up.reset();
  }
}

std::vector<std::int64_t> plan_ids_in_order(sqlite::Database& db) {
  std::vector<std::int64_t> ids;
  sqlite::Statement st = db.prepare("SELECT id FROM plans ORDER BY priority, id");
  while (st.step()) ids.push_back(st.column_int64(0));
  return ids;
}

}  // namespace

// Keeps the present order and removes ties and gaps: priorities 2, 2, 7 become 1, 2, 3, with the
// lower id first in the tie.
void CandleStore::normalize_plan_priorities() {
  _write([&](sqlite::Database& db) { write_plan_priorities(db, plan_ids_in_order(db)); }, true);
}

void CandleStore::move_plan(std::int64_t plan_id, int direction) {
  _write(
      [&](sqlite::Database& db) {
        std::vector<std::int64_t> ids = plan_ids_in_order(db);
        const auto it = std::find(ids.begin(), ids.end(), plan_id);
        // An unknown id leaves every priority as it was.
        if (it == ids.end()) return;
        const std::ptrdiff_t index = it - ids.begin();
        // Only the sign counts: a negative direction moves one place towards the front, while zero
        // or a positive one moves one place back.
        const std::ptrdiff_t other = direction < 0 ? index - 1 : index + 1;
        // No wrapping: the first plan cannot move forward, nor the last one back.
        if (other < 0 || other >= static_cast<std::ptrdiff_t>(ids.size())) return;
        std::swap(ids[static_cast<size_t>(index)], ids[static_cast<size_t>(other)]);
        // The whole list is renumbered because exchanging two stored priorities would do nothing
        // if they were equal. With ids 4, 7, 9, moving 9 by -1 gives 4, 9, 7 numbered 1, 2, 3.
        write_plan_priorities(db, ids);
      },
      true);
}

// Maps slot to chart. A plan with no rows gives an empty map, and slots that were never set are
// simply absent.
std::map<std::int64_t, PlanChart> CandleStore::get_plan_charts(std::int64_t plan_id) {
  return _read([&](sqlite::Database& db) {
    std::map<std::int64_t, PlanChart> by_slot;
    sqlite::Statement st =
        db.prepare("SELECT slot, symbol, tf FROM plan_charts WHERE plan_id = ?1 ORDER BY slot");
    st.bind(1, plan_id);
    while (st.step()) {
      by_slot[st.column_int64(0)] = {st.column_text(1).toUpper(), st.column_text(2).toUpper()};
    }
    return by_slot;
  });
}

void CandleStore::set_plan_chart(std::int64_t plan_id, std::int64_t slot, const QString& symbol,
                                 const QString& tf) {
  const QString sym = norm_upper(symbol);
  // A blank symbol does not clear the slot; whatever it holds stays.
  if (sym.isEmpty()) return;
  const QString timeframe = tf_or_m1(tf);
  _write(
      [&](sqlite::Database& db) {
        // Setting an occupied slot overwrites its row. SQLite accepts this conflict target only if
        // plan_id and slot together carry a unique constraint.
        sqlite::Statement st = db.prepare(
            "INSERT INTO plan_charts (plan_id, slot, symbol, tf) VALUES (?1, ?2, ?3, ?4)"
            " ON CONFLICT(plan_id, slot) DO UPDATE SET symbol = excluded.symbol, tf = excluded.tf");
        st.bind(1, plan_id).bind(2, slot).bind(3, sym).bind(4, timeframe);
        st.run();
      },
      true);
}

// ---- Chart identity rows -----------------------------------------------------

void CandleStore::upsert_chart(std::int64_t chart_id, const QString& symbol, const QString& tf,
                               bool sync_tools_enabled) {
  // Ids below 1 all share row 1, so 0 and -3 update the same chart.
  const std::int64_t id = chart_id < 1 ? 1 : chart_id;
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return;
  const QString timeframe = tf_or_m1(tf);
  // A true upsert: replacing the row would cascade-delete its drawings.
  static const char* const SQL =
      "INSERT INTO charts (chart_id, symbol, tf, sync_tools_enabled, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, " ORVANTA_SQL_NOW ")"
      " ON CONFLICT(chart_id) DO UPDATE SET symbol = excluded.symbol, tf = excluded.tf,"
      " sync_tools_enabled = excluded.sync_tools_enabled, updated_at = " ORVANTA_SQL_NOW;
  // Taken before the open check, so nobody holding to the same lock can close the connection
  // between the check and the commit.
  Lock lock(_lock);
  if (!_conn.is_open()) return;
  // Prepares afresh on each call: with the table missing, SQLite already fails at prepare, so the
  // retry needs a new statement compiled after the table exists.
  auto run = [&] {
    sqlite::Statement st = _conn.prepare(SQL);
    st.bind(1, id).bind(2, sym).bind(3, timeframe).bind(4, sync_tools_enabled ? 1 : 0);
    st.run();
  };
  try {
    sqlite::Transaction tx(_conn);
    try {
      run();
    } catch (const sqlite::SqliteError&) {
      // Reached on any SQLite error, not just a missing table. If the table exists this does
      // nothing and the second run throws to the outer handler. SQLite DDL is transactional, so a
      // newly created table is committed together with its first row.
      _conn.exec(
          "CREATE TABLE IF NOT EXISTS charts ("
          " chart_id INTEGER PRIMARY KEY, symbol TEXT NOT NULL, tf TEXT NOT NULL,"
          " sync_tools_enabled INTEGER NOT NULL DEFAULT 1,"
          " updated_at INTEGER NOT NULL DEFAULT (" ORVANTA_SQL_NOW "))");
      run();
    }
    tx.commit();
  } catch (const std::exception&) {
    // Never reported; the transaction guard has rolled back.
  }
}

// ---- Key/value entries -------------------------------------------------------

std::optional<QString> CandleStore::get_kv(const QString& key,
                                           const std::optional<QString>& default_value) {
  // The default is returned for an unknown key, a stored null and a failed read alike, so callers
  // cannot tell these apart. A stored empty text is not null and comes back as empty text.
  try {
    return _read([&](sqlite::Database& db) -> std::optional<QString> {
      sqlite::Statement st = db.prepare("SELECT v FROM kv_store WHERE k = ?1");
      st.bind(1, key);
      if (st.step() && !st.column_is_null(0)) return st.column_text(0);
      return default_value;
    });
  } catch (const std::exception&) {
    return default_value;
  }
}

void CandleStore::set_kv(const QString& key, const QString& value) {
  try {
    _write([&](sqlite::Database& db) {
      // One row per key: a repeated key replaces the value and refreshes updated_at. As failures
      // are swallowed below, a caller that must be sure has to read the value back.
      sqlite::Statement st = db.prepare(
          "INSERT INTO kv_store (k, v, updated_at) VALUES (?1, ?2, " ORVANTA_SQL_NOW ")"
          " ON CONFLICT(k) DO UPDATE SET v = excluded.v, updated_at = " ORVANTA_SQL_NOW);
      st.bind(1, key).bind(2, value);
      st.run();
    });
  } catch (const std::exception&) {
    // Never reported.
  }
}

}  // namespace orvanta
