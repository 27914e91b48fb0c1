/*
 * Cleans symbol lists and keeps them as JSON text in the state store. Reads go through parse_state
 * and a shape check, writes through to_json_array and put_state, and both directions normalise, so
 * callers get clean lists whatever the store held. All accounts share one stored object, so
 * changing one account means reading, altering and writing back the whole map.
 */
#include "ui/symbols/favourite_symbols.h"

#include <QSet>

#include "core/state_store.h"

namespace orvanta {

// Keeps the input order: " eurusd", "EURUSD" and "xauusd" give EURUSD, XAUUSD. The set is there
// only to spot repeats, as it has no order of its own.
QStringList FavouriteSymbols::normalize(const QStringList& symbols) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& raw : symbols) {
    const QString s = raw.trimmed().toUpper();
    if (s.isEmpty() || seen.contains(s)) continue;
    seen.insert(s);
    out << s;
  }
  return out;
}

QStringList FavouriteSymbols::normalize_json(const Json& value) {
  QStringList raw;
  if (!value.is_array()) return raw;
  for (const Json& item : value) {
    // Entries that are not text are skipped one by one, so a stray number does not cost the rest
    // of the list.
    if (item.is_string()) raw << QString::fromStdString(item.get<std::string>());
  }
  return normalize(raw);
}

// A failed read, blank text and unparseable text all give a JSON null, which the callers' array
// and object checks turn into an empty result.
Json FavouriteSymbols::parse_state(StateStore& store, const char* key) {
  QString text;
  try {
    text = store.get_state(QString::fromLatin1(key));
  } catch (...) {
    return Json();
  }
  if (text.trimmed().isEmpty()) return Json();
  return json_parse(text).value_or(Json());
}

void FavouriteSymbols::put_state(StateStore& store, const char* key, const Json& value) {
  try {
    store.set_state(QString::fromLatin1(key), QString::fromStdString(json_ordinary(value, false)));
  } catch (...) {
  }
}

// An empty list still gives an array, so clearing the favourites stores [] and not null.
static Json to_json_array(const QStringList& symbols) {
  Json arr = Json::array();
  for (const QString& s : symbols) arr.push_back(s.toStdString());
  return arr;
}

QStringList FavouriteSymbols::load_favorites(StateStore& store) {
  return normalize_json(parse_state(store, STATE_KEY_CHART_SYMBOL_FAVORITES));
}

QStringList FavouriteSymbols::save_favorites(StateStore& store, const QStringList& favorites) {
  const QStringList clean = normalize(favorites);
  put_state(store, STATE_KEY_CHART_SYMBOL_FAVORITES, to_json_array(clean));
  return clean;
}

Json FavouriteSymbols::load_cache_map(StateStore& store) {
  const Json parsed = parse_state(store, STATE_KEY_TRADE_ACCOUNT_SYMBOL_CACHE);
  Json out = Json::object();
  if (!parsed.is_object()) return out;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) {
    // A damaged entry is left out; the other accounts keep theirs.
    if (!it.value().is_array()) continue;
    out[it.key()] = to_json_array(normalize_json(it.value()));
  }
  return out;
}

// Cleans again before writing, because the map may come from any caller; entries that are not
// arrays are dropped.
void FavouriteSymbols::save_cache_map(StateStore& store, const Json& map) {
  Json clean = Json::object();
  if (map.is_object()) {
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (it.value().is_array()) clean[it.key()] = to_json_array(normalize_json(it.value()));
    }
  }
  put_state(store, STATE_KEY_TRADE_ACCOUNT_SYMBOL_CACHE, clean);
}

QStringList FavouriteSymbols::get_cached_symbols_for_account(StateStore& store, std::int64_t account_id) {
  // Ids of zero or below count as no account, here and in the setter, so nothing is stored under
  // them.
  if (account_id <= 0) return {};
  const Json map = load_cache_map(store);
  const std::string key = std::to_string(account_id);
  if (!map.contains(key)) return {};
  return normalize_json(map.at(key));
}

void FavouriteSymbols::set_cached_symbols_for_account(StateStore& store, std::int64_t account_id,
                                                      const QStringList& symbols) {
  if (account_id <= 0) return;
  // Starts from the stored map, since save_cache_map replaces the whole value and would otherwise
  // drop the other accounts.
  Json map = load_cache_map(store);
  map[std::to_string(account_id)] = to_json_array(normalize(symbols));
  save_cache_map(store, map);
}

QStringList FavouriteSymbols::active_symbols(const QStringList& favorites, const QStringList& catalog_symbols,
                                             const QStringList& default_symbols) {
  // One list is taken whole; the three are not merged. Unlike normalize, the loop below keeps
  // repeats.
  const QStringList& source =
      !favorites.isEmpty() ? favorites : (!catalog_symbols.isEmpty() ? catalog_symbols : default_symbols);
  QStringList out;
  for (const QString& s : source) {
    const QString u = s.trimmed().toUpper();
    if (!u.isEmpty()) out << u;
  }
  return out;
}

}  // namespace orvanta
