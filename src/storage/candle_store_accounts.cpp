// CandleStore: trading-account caches and per-account symbol mappings.
//
// The password fields of cached remote accounts are sealed at rest; nothing
// here writes a password or token to a log or an error text.

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <set>

#include "core/secret_sealer.h"
#include "storage/candle_store.h"
#include "storage/candle_store_internal.h"

namespace orvanta {

using namespace candle_store_detail;

namespace {

// Keeps two account caches and the per-account symbol table in the store's database. Remote
// accounts live as one JSON text under a single state key: the write path normalises, sorts and
// seals before it stores, and the read path parses, unseals, normalises again and sorts. Demo
// accounts and symbol mappings have tables of their own, reached through _read and _write. For
// remote accounts, normalising must come before sealing and after unsealing, because can_connect
// is worked out from the plain password. Demo calls turn database errors into empty results, while
// the mapping calls let them reach the caller.
const char* const PASSWORD_FIELDS[] = {"password", "trading_password"};
// The reads run on the GUI thread too.
constexpr int SEAL_CHECKPOINT_WAIT_MS = 250;

QString text_of(const Json& v) { return json_falsy(v) ? QString() : json_to_text(v); }

std::string utf8(const QString& text) { return text.toStdString(); }

// Orders by display name without regard to case, then by id, so that accounts with equal names
// keep one fixed order: "alpha" with id 7 comes before "Alpha" with id 9. value() throws when a
// key holds another type, so both items must already be normalised.
bool display_before(const Json& a, const Json& b) {
  const QString da = QString::fromStdString(a.value("display_name", std::string())).toLower();
  const QString db = QString::fromStdString(b.value("display_name", std::string())).toLower();
  if (da != db) return da < db;
  return a.value("id", std::int64_t{0}) < b.value("id", std::int64_t{0});
}

// Seals each non-empty password field in place. A sealer that cannot seal
// gives empty text, which is stored as such: never the password itself.
void seal_passwords(Json& item, SecretSealer& sealer) {
  for (const char* field : PASSWORD_FIELDS) {
    auto it = item.find(field);
    if (it == item.end() || it->is_null()) continue;
    const QString plain = text_of(*it);
    // Text that already carries the seal mark is left alone; sealing it twice would leave a sealed
    // value after the single unseal of the read path.
    if (plain.isEmpty() || SecretSealer::is_sealed(plain)) continue;
    QString sealed = sealer.seal(plain);
    // The mark is the test of success: without it the account stays in the cache with an empty
    // password.
    if (!SecretSealer::is_sealed(sealed)) sealed.clear();
    *it = utf8(sealed);
  }
}

// For a cache of an earlier version: seals the plain password fields of
// every item. False when none was plain, or when one could not be sealed
// (the cache is then left as it is rather than lose a password).
bool seal_plain_passwords(Json& items, SecretSealer& sealer) {
  bool any = false;
  for (Json& item : items) {
    if (!item.is_object()) continue;
    for (const char* field : PASSWORD_FIELDS) {
      auto it = item.find(field);
      if (it == item.end() || it->is_null()) continue;
      const QString plain = text_of(*it);
      if (plain.isEmpty() || SecretSealer::is_sealed(plain)) continue;
      QString sealed;
      try {
        sealed = sealer.seal(plain);
      } catch (...) {
        sealed.clear();
      }
      // Returning here can leave earlier items of the array sealed and later ones plain, so the
      // caller passes a copy and uses it only on true.
      if (!SecretSealer::is_sealed(sealed)) return false;
      *it = utf8(sealed);
      any = true;
    }
  }
  return any;
}

void unseal_passwords(Json& item, SecretSealer& sealer) {
  for (const char* field : PASSWORD_FIELDS) {
    auto it = item.find(field);
    if (it == item.end() || !it->is_string()) continue;
    const QString stored = QString::fromStdString(it->get<std::string>());
    // A value without the mark is a plain value of an earlier version.
    if (SecretSealer::is_sealed(stored)) *it = utf8(sealer.unseal(stored));
  }
}

}  // namespace

// ---- Remote accounts ---------------------------------------------------------

std::optional<Json> CandleStore::_normalize_remote_account_cache_item(const Json& item) {
  // Used on the way in and on the way out, so fresh and cached items end up in the same shape.
  // Anything but an object with a positive id is refused, as get_remote_account_cache finds
  // accounts by that id.
  if (!item.is_object()) return std::nullopt;
  const std::int64_t id = json_to_int(member(item, "id")).value_or(0);
  if (id <= 0) return std::nullopt;

  // Two names of the same field are accepted and the first with a truthy value wins; the result is
  // written back under both, so readers may use either.
  const QString account = text_of(first_truthy(item, {"account_number", "login"})).trimmed();
  const QString server = text_of(first_truthy(item, {"server_name", "broker_server_name"})).trimmed();

  QString display = text_of(member(item, "display_name")).trimmed();
  // The name falls back in steps: account 1001 on server Main gives "1001 / Main", either one
  // alone gives that part, and with neither an id of 7 gives "Remote-7". It is therefore never
  // empty.
  if (display.isEmpty()) {
    if (!account.isEmpty() && !server.isEmpty()) display = account + " / " + server;
    else if (!account.isEmpty()) display = account;
    else if (!server.isEmpty()) display = server;
    else display = QString("Remote-%1").arg(id);
  }

  QString host = text_of(member(item, "proxy_host")).trimmed();
  std::int64_t port = json_to_int(member(item, "proxy_port")).value_or(0);
  QString endpoint = text_of(member(item, "proxy_endpoint")).trimmed();
  // The endpoint is consulted only when host or port is missing. Exactly one colon is required, so
  // a bare host or an IPv6 address is not split. With no host given, "gw:1080" yields host gw and
  // port 1080; "gw:70000" yields the host but leaves the port as it was, and "gw:abc" changes
  // nothing.
  if ((host.isEmpty() || port <= 0) && endpoint.count(':') == 1) {
    const QString left = endpoint.section(':', 0, 0).trimmed();
    bool ok = false;
    const qlonglong p = endpoint.section(':', 1).trimmed().toLongLong(&ok);
    if (ok) {
      if (!left.isEmpty()) host = left;
      if (p >= 1 && p <= 65535) port = p;
    }
  }
  if (endpoint.isEmpty() && !host.isEmpty() && port > 0) endpoint = QString("%1:%2").arg(host).arg(port);

  const std::int64_t slot = json_to_int(member(item, "assigned_slot_no")).value_or(0);
  const QString password = text_of(first_truthy(item, {"password", "trading_password"}));
  const Json& ip = member(item, "ip_address");
  const QString ip_address = (json_falsy(ip) ? endpoint : json_to_text(ip)).trimmed();
  const QString status = text_of(member(item, "status")).trimmed().toLower();
  // A missing flag means active; a flag that is present but falsy, null included, means inactive.
  const bool is_active = item.contains("is_active") ? !json_falsy(member(item, "is_active")) : true;
  // On the read path this is worked out anew after unsealing, so a password that comes back empty
  // turns it off even if the stored flag was true.
  const bool can_connect =
      !host.isEmpty() && port > 0 && !account.isEmpty() && !server.isEmpty() && !password.isEmpty();

  // Starting from a copy keeps the keys this method does not know; the lines below overwrite the
  // known ones.
  Json out = item;
  out["id"] = id;
  out["account_number"] = utf8(account);
  out["login"] = utf8(account);
  out["display_name"] = utf8(display);
  out["server_name"] = utf8(server);
  out["broker_server_name"] = utf8(server);
  out["password"] = utf8(password);
  out["proxy_host"] = utf8(host);
  out["proxy_port"] = port;
  out["proxy_endpoint"] = utf8(endpoint);
  out["ip_address"] = utf8(ip_address);
  out["assigned_host_name"] = utf8(text_of(member(item, "assigned_host_name")).trimmed());
  out["container_name"] = utf8(text_of(member(item, "container_name")).trimmed());
  out["assigned_slot_no"] = slot;
  out["status"] = utf8(status);
  out["is_active"] = is_active;
  out["can_connect"] = can_connect;
  return out;
}

std::int64_t CandleStore::replace_remote_accounts_cache(const Json& items) {
  // Null is accepted as an empty list, which clears the cache; any other type that is not an array
  // throws before anything is stored.
  if (!items.is_null() && !items.is_array()) throw ValueError("items");
  std::vector<Json> normalized;
  if (items.is_array()) {
    for (const Json& item : items) {
      if (auto n = _normalize_remote_account_cache_item(item)) normalized.push_back(std::move(*n));
    }
  }
  std::stable_sort(normalized.begin(), normalized.end(), display_before);
  SecretSealer& sealer = SecretSealer::instance();
  Json stored = Json::array();
  for (Json& item : normalized) {
    // Sealing comes after can_connect was worked out and before the item enters the array that is
    // turned into text.
    seal_passwords(item, sealer);
    stored.push_back(std::move(item));
  }
  std::string text;
  try {
    text = json_ordinary(stored);
  } catch (const std::exception&) {
    text = "[]";
  }
  set_state(STATE_KEY_REMOTE_ACCOUNTS_CACHE, QString::fromStdString(text));
  return static_cast<std::int64_t>(normalized.size());
}

std::vector<Json> CandleStore::list_remote_accounts_cache(std::int64_t limit) {
  const std::int64_t n = std::clamp<std::int64_t>(limit, 1, 200);
  const QString text = get_state(STATE_KEY_REMOTE_ACCOUNTS_CACHE);
  std::vector<Json> out;
  if (text.trimmed().isEmpty()) return out;
  const std::optional<Json> parsed = json_parse(text);
  if (!parsed || !parsed->is_array()) return out;
  SecretSealer& sealer = SecretSealer::instance();
  // Sealing runs on a copy, so *parsed still holds what was read and the loop further down serves
  // old and new rows alike.
  if (Json sealed = *parsed; seal_plain_passwords(sealed, sealer)) {
    // A plain password from before sealing existed: seal it in place now, as
    // the token is, so it does not stay in the clear past this read. Only
    // while the row still holds what was read: a sync meanwhile wins.
    try {
      const std::string sealed_text = json_ordinary(sealed);
      _write([&](sqlite::Database& db) {
        // The old cell's bytes are zeroed, not left as free space.
        sqlite::SecureDelete scrub(db);
        sqlite::Statement st = db.prepare("UPDATE app_state SET v = ?1 WHERE k = ?2 AND v = ?3");
        st.bind(1, std::string_view(sealed_text)).bind(2, STATE_KEY_REMOTE_ACCOUNTS_CACHE).bind(3, text);
        st.run();
      });
      // The page with the plain text is still in the file, and maybe in
      // older WAL frames: copy the new one over it and empty the WAL.
      _read([&](sqlite::Database& db) { return db.checkpoint_truncate(SEAL_CHECKPOINT_WAIT_MS); });
    } catch (const std::exception&) {
      // Read-only or busy: the next read tries again.
    }
  }
  for (Json item : *parsed) {
    if (item.is_object()) unseal_passwords(item, sealer);
    if (auto norm = _normalize_remote_account_cache_item(item)) out.push_back(std::move(*norm));
  }
  std::stable_sort(out.begin(), out.end(), display_before);
  // Cut only after sorting, so the limit keeps the first accounts in display order, not in stored
  // order.
  if (static_cast<std::int64_t>(out.size()) > n) out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<Json> CandleStore::get_remote_account_cache(std::int64_t account_id) {
  if (account_id <= 0) return std::nullopt;
  for (Json& item : list_remote_accounts_cache(200)) {
    if (item.value("id", std::int64_t{0}) == account_id) return std::move(item);
  }
  return std::nullopt;
}

// ---- Demo accounts -----------------------------------------------------------

std::int64_t CandleStore::replace_demo_accounts_cache(const Json& accounts) {
  // Anything but an array leaves the table as it is, while an empty array runs on and clears it;
  // both return 0.
  if (!accounts.is_array()) return 0;
  struct Row {
    QString account_no, display_name, raw;
    double initial_margin;
    std::int64_t leverage, fetched_at;
  };
  std::vector<Row> rows;
  const std::int64_t now = _now();
  for (const Json& a : accounts) {
    if (!a.is_object()) continue;
    const QString account = text_of(first_truthy(a, {"account_no", "login"})).trimmed();
    if (account.isEmpty()) continue;
    const Json& name = first_truthy(a, {"display_name", "name"});
    const QString display =
        (json_falsy(name) ? QString("Ovt-Demo-%1").arg(account) : json_to_text(name)).trimmed();
    double margin = json_to_double(first_truthy(a, {"initial_margin", "balance"})).value_or(0.0);
    if (!std::isfinite(margin)) margin = 0.0;
    const std::int64_t leverage = json_to_int(member(a, "leverage")).value_or(0);
    // An element without a usable time of its own takes now, which is read once above, so such
    // rows share one time.
    const std::int64_t fetched = json_to_int(first_truthy(a, {"fetched_at"})).value_or(now);
    QString raw;
    try {
      raw = QString::fromStdString(json_ordinary(a));
    } catch (const std::exception&) {
      raw = "{}";
    }
    rows.push_back({account, display, raw, margin, leverage, fetched});
  }
  try {
    _write([&](sqlite::Database& db) {
      // Delete and inserts share one _write, so a failing insert also undoes the delete.
      db.exec("DELETE FROM demo_accounts_cache");
      sqlite::Statement ins = db.prepare(
          "INSERT INTO demo_accounts_cache (account_no, display_name, initial_margin, leverage, fetched_at,"
          " raw_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      for (const Row& r : rows) {
        ins.bind(1, r.account_no).bind(2, r.display_name).bind(3, r.initial_margin).bind(4, r.leverage);
        ins.bind(5, r.fetched_at).bind(6, r.raw);
        ins.run();
        ins.reset();
      }
    });
  } catch (const std::exception&) {
    return 0;  // e.g. two elements with one account number; the old rows stay
  }
  return static_cast<std::int64_t>(rows.size());
}

namespace {

// demo_from reads these columns by position, so the two must change together. Callers append their
// own WHERE or ORDER BY.
const char* const DEMO_COLUMNS =
    "SELECT account_no, display_name, initial_margin, leverage, fetched_at, raw_json FROM demo_accounts_cache";

DemoAccountCacheRow demo_from(const sqlite::Statement& st) {
  DemoAccountCacheRow r;
  r.account_no = st.column_text(0).trimmed();
  r.display_name = st.column_text(1).trimmed();
  r.initial_margin = st.column_double(2);
  r.leverage = st.column_int64(3);
  r.fetched_at = st.column_int64(4);
  const std::optional<Json> raw = json_parse(st.column_text(5));
  r.raw = raw && raw->is_object() ? *raw : Json::object();
  return r;
}

}  // namespace

std::vector<DemoAccountCacheRow> CandleStore::list_demo_accounts_cache(std::int64_t limit) {
  const std::int64_t n = std::clamp<std::int64_t>(limit, 1, 500);
  try {
    return _read([&](sqlite::Database& db) {
      std::vector<DemoAccountCacheRow> out;
      // Account numbers are text; the cast puts "9" before "10". SQLite casts text without leading
      // digits to 0, so such names sort as 0, and the plain column settles ties.
      sqlite::Statement st = db.prepare(std::string(DEMO_COLUMNS) +
                                        " ORDER BY CAST(account_no AS INTEGER), account_no LIMIT ?1");
      st.bind(1, n);
      while (st.step()) out.push_back(demo_from(st));
      return out;
    });
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<DemoAccountCacheRow> CandleStore::get_demo_account_cache(const QString& account_no) {
  const QString account = account_no.trimmed();
  if (account.isEmpty()) return std::nullopt;
  try {
    return _read([&](sqlite::Database& db) -> std::optional<DemoAccountCacheRow> {
      sqlite::Statement st = db.prepare(std::string(DEMO_COLUMNS) + " WHERE account_no = ?1");
      st.bind(1, account);
      if (!st.step()) return std::nullopt;
      return demo_from(st);
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- Symbol mappings ---------------------------------------------------------

std::map<QString, QString> CandleStore::list_remote_account_symbol_mappings(std::int64_t account_id) {
  if (account_id <= 0) return {};
  return _read([&](sqlite::Database& db) {
    std::map<QString, QString> out;
    sqlite::Statement st = db.prepare(
        "SELECT system_symbol, broker_symbol FROM remote_account_symbol_mappings WHERE account_id = ?1"
        " ORDER BY system_symbol");
    st.bind(1, account_id);
    while (st.step()) {
      const QString system = norm_upper(st.column_text(0));
      const QString broker = norm_upper(st.column_text(1));
      // Blank pairs and pairs of a symbol with itself are left out, matching the setter, which
      // does not store them.
      if (system.isEmpty() || broker.isEmpty() || system == broker) continue;
      out.emplace(system, broker);  // the first pair of a system symbol wins
    }
    return out;
  });
}

QString CandleStore::set_remote_account_symbol_mapping(std::int64_t account_id, const QString& system_symbol,
                                                       const QString& broker_symbol) {
  const QString system = norm_upper(system_symbol);
  const QString broker = norm_upper(broker_symbol);
  if (account_id <= 0 || system.isEmpty()) return QString();
  // A blank broker symbol, or one equal to the system symbol, means that no mapping is wanted:
  // EURUSD to EURUSD deletes the row, EURUSD to EURUSD.M stores one.
  const bool remove = broker.isEmpty() || broker == system;
  _write([&](sqlite::Database& db) {
    if (remove) {
      sqlite::Statement st = db.prepare(
          "DELETE FROM remote_account_symbol_mappings WHERE account_id = ?1 AND system_symbol = ?2");
      st.bind(1, account_id).bind(2, system);
      st.run();
      return;
    }
    // One row per account and system symbol: a second call changes broker_symbol and updated_at
    // and keeps created_at.
    sqlite::Statement st = db.prepare(
        "INSERT INTO remote_account_symbol_mappings (account_id, system_symbol, broker_symbol, created_at,"
        " updated_at) VALUES (?1, ?2, ?3, " ORVANTA_SQL_NOW ", " ORVANTA_SQL_NOW ")"
        " ON CONFLICT(account_id, system_symbol) DO UPDATE SET broker_symbol = excluded.broker_symbol,"
        " updated_at = " ORVANTA_SQL_NOW);
    st.bind(1, account_id).bind(2, system).bind(3, broker);
    st.run();
  });
  // Empty text stands for a removed mapping and, above, for refused input.
  return remove ? QString() : broker;
}

}  // namespace orvanta
