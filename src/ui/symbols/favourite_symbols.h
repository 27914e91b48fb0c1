#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

#include "core/json_text.h"

namespace orvanta {

inline constexpr char STATE_KEY_CHART_SYMBOL_FAVORITES[] = "orvanta.symbol_favorites.v1";
inline constexpr char STATE_KEY_TRADE_ACCOUNT_SYMBOL_CACHE[] = "trade_accounts.symbols_cache";

class StateStore;

// The user's favourite symbols and the per-account lists of tradable symbols,
// both kept as JSON text in the app state. Reads never fail: a missing or
// unreadable value counts as empty. Writes that fail are ignored, so the
// caller keeps showing what it computed.
class FavouriteSymbols {
 public:
  // Trimmed, upper-cased, blanks dropped, each once (first occurrence kept).
  static QStringList normalize(const QStringList& symbols);
  // The text entries of a JSON array, normalised; anything else gives none.
  static QStringList normalize_json(const Json& value);

  static QStringList load_favorites(StateStore& store);
  // Normalises, then stores; returns what was stored.
  static QStringList save_favorites(StateStore& store, const QStringList& favorites);

  // An object from the account id (decimal text) to its symbols, each list
  // normalised; entries that are not lists are left out.
  static Json load_cache_map(StateStore& store);
  static void save_cache_map(StateStore& store, const Json& map);
  static QStringList get_cached_symbols_for_account(StateStore& store, std::int64_t account_id);
  // Replaces that account's entry and keeps every other one.
  static void set_cached_symbols_for_account(StateStore& store, std::int64_t account_id,
                                             const QStringList& symbols);

  // The favourites when there are any, else the catalog symbols, else the
  // defaults; upper-cased, blanks dropped.
  static QStringList active_symbols(const QStringList& favorites, const QStringList& catalog_symbols,
                                    const QStringList& default_symbols);

 private:
  static Json parse_state(StateStore& store, const char* key);
  static void put_state(StateStore& store, const char* key, const Json& value);
};

}  // namespace orvanta
