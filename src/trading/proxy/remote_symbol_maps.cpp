/*
 * Translates symbol names between the system's form and the one an account's broker uses. A lookup
 * first makes sure the account's map is held, loading it on first use, and then reads it under the
 * lock. A change goes to the writer first, and the held map takes whatever the writer reports as
 * stored. Names are trimmed and upper-cased before they are stored or compared.
 */
#include "trading/proxy/remote_symbol_maps.h"

namespace orvanta {

namespace {

QString norm(const QString& s) { return s.trimmed().toUpper(); }

}  // namespace

RemoteSymbolMaps::RemoteSymbolMaps(Loader loader, Writer writer)
    : _loader(std::move(loader)), _writer(std::move(writer)) {}

// Keeps pairs and index in step. For a map held in _maps the caller must own _lock; a map still
// being built needs none. An empty broker removes the entry.
void RemoteSymbolMaps::_put(Map& m, const QString& system, const QString& broker) {
  const auto it = m.index.constFind(system);
  if (broker.isEmpty()) {
    if (it == m.index.constEnd()) return;
    m.pairs.erase(m.pairs.begin() + it.value());
    // Erasing shifts the later pairs down, so the index is rebuilt: with A, B, C at 0, 1, 2,
    // removing A leaves B at 0 and C at 1.
    m.index.clear();
    for (int i = 0; i < static_cast<int>(m.pairs.size()); ++i) m.index.insert(m.pairs[static_cast<size_t>(i)].first, i);
    return;
  }
  if (it != m.index.constEnd()) {
    m.pairs[static_cast<size_t>(it.value())].second = broker;  // keeps its place
    return;
  }
  m.index.insert(system, static_cast<int>(m.pairs.size()));
  m.pairs.emplace_back(system, broker);
}

// Takes the lock itself, so it must be called without it. An account with no rows gets an empty
// map, which counts as loaded and is not read again.
bool RemoteSymbolMaps::_ensure_loaded(std::int64_t account_id) {
  {
    std::lock_guard<std::mutex> guard(_lock);
    if (_maps.count(account_id) != 0) return true;
  }
  Pairs rows;
  try {
    rows = _loader ? _loader(account_id) : Pairs{};
  } catch (...) {
    // Holding an empty map here would send this account's orders unmapped
    // for the rest of the session.
    return false;
  }
  Map loaded;
  for (const auto& [sys_raw, broker_raw] : rows) {
    const QString sys = norm(sys_raw);
    const QString broker = norm(broker_raw);
    // Of rows that become equal once normalised, the first wins; a symbol mapped to itself is the
    // same as no mapping.
    if (sys.isEmpty() || broker.isEmpty() || sys == broker || loaded.index.contains(sys)) continue;
    _put(loaded, sys, broker);
  }
  std::lock_guard<std::mutex> guard(_lock);
  _maps.emplace(account_id, std::move(loaded));  // a concurrent load that won keeps its map
  return true;
}

RemoteSymbolMaps::Pairs RemoteSymbolMaps::map_of(std::int64_t account_id) {
  if (account_id <= 0 || !_ensure_loaded(account_id)) return {};
  std::lock_guard<std::mutex> guard(_lock);
  return _maps[account_id].pairs;
}

QString RemoteSymbolMaps::broker_symbol(std::int64_t account_id, const QString& system_symbol) {
  const QString sys = norm(system_symbol);
  if (account_id <= 0 || sys.isEmpty() || !_ensure_loaded(account_id)) return QString();
  std::lock_guard<std::mutex> guard(_lock);
  const Map& m = _maps[account_id];
  const auto it = m.index.constFind(sys);
  return it == m.index.constEnd() ? QString() : m.pairs[static_cast<size_t>(it.value())].second;
}

QString RemoteSymbolMaps::set_mapping(std::int64_t account_id, const QString& system_symbol,
                                      const QString& broker_symbol) {
  const QString sys = norm(system_symbol);
  const QString broker = norm(broker_symbol);
  if (account_id <= 0 || sys.isEmpty()) return QString();
  QString stored;
  try {
    stored = _writer ? norm(_writer(account_id, sys, broker)) : QString();
  } catch (...) {
    stored.clear();
  }
  // Runs after the write, so a first load already reads the new row. If it fails, no map is held
  // and the update below is skipped.
  _ensure_loaded(account_id);
  std::lock_guard<std::mutex> guard(_lock);
  const auto it = _maps.find(account_id);
  // A symbol stored as itself leaves the held map but is still returned.
  if (it != _maps.end()) _put(it->second, sys, stored == sys ? QString() : stored);
  return stored;
}

QString RemoteSymbolMaps::trade_symbol(const QString& symbol, std::int64_t account_id) {
  const QString sys = norm(symbol);
  if (sys.isEmpty() || account_id <= 0) return sys;
  const QString broker = broker_symbol(account_id, sys);
  return broker.isEmpty() ? sys : broker;
}

QString RemoteSymbolMaps::system_symbol(const QString& broker_symbol, std::int64_t account_id) {
  const QString broker = norm(broker_symbol);
  if (broker.isEmpty() || account_id <= 0 || !_ensure_loaded(account_id)) return broker;
  std::lock_guard<std::mutex> guard(_lock);
  for (const auto& [sys, b] : _maps[account_id].pairs) {
    if (b == broker) return sys;
  }
  return broker;
}

Json RemoteSymbolMaps::normalize_rows(const Json& rows, std::int64_t account_id) {
  if (account_id <= 0 || !rows.is_array()) return rows;
  Json out = Json::array();
  // system_symbol locks for each row, so this loop must not hold the lock: a std::mutex cannot be
  // taken twice by one thread.
  for (const Json& row : rows) {
    if (!row.is_object()) {
      out.push_back(row);
      continue;
    }
    Json copy = row;
    const auto it = copy.find("symbol");
    if (it != copy.end() && it->is_string() && !it->get<std::string>().empty()) {
      *it = system_symbol(QString::fromStdString(it->get<std::string>()), account_id).toStdString();
    }
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace orvanta
