#pragma once

// Per remote account, the system symbol -> broker symbol map that every
// trading call of that account goes through. Loaded from the store on first
// use, then held; one lock of its own, never held while the store is called.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

#include "core/json_text.h"

namespace orvanta {

class RemoteSymbolMaps {
 public:
  using Pairs = std::vector<std::pair<QString, QString>>;
  // The account's stored rows in ascending system symbol; throws on failure.
  using Loader = std::function<Pairs(std::int64_t account_id)>;
  // Writes or deletes one row; returns the broker symbol now stored (empty
  // after a delete); throws on failure.
  using Writer = std::function<QString(std::int64_t account_id, const QString& system, const QString& broker)>;

  RemoteSymbolMaps(Loader loader, Writer writer);

  // A copy in map order; empty for an id of 0 or below.
  Pairs map_of(std::int64_t account_id);
  QString broker_symbol(std::int64_t account_id, const QString& system_symbol);
  // Stores and mirrors the mapping; the broker symbol now in force, empty
  // when removed or when nothing could be stored.
  QString set_mapping(std::int64_t account_id, const QString& system_symbol, const QString& broker_symbol);

  // Outgoing: trimmed, upper case; the broker symbol when mapped.
  QString trade_symbol(const QString& symbol, std::int64_t account_id);
  // Incoming: the first system symbol in map order mapped to it, else itself.
  QString system_symbol(const QString& broker_symbol, std::int64_t account_id);
  // Each object row's non-empty `symbol` turned into its system symbol;
  // account 0 or below leaves the list as it is.
  Json normalize_rows(const Json& rows, std::int64_t account_id);

 private:
  struct Map {
    Pairs pairs;
    QHash<QString, int> index;  // system symbol -> position in pairs
  };
  // Loads the account's map when it is not held yet; false when the store
  // could not be read (nothing is held then, so the next use reads again).
  bool _ensure_loaded(std::int64_t account_id);
  static void _put(Map& m, const QString& system, const QString& broker);

  Loader _loader;
  Writer _writer;
  std::mutex _lock;
  std::unordered_map<std::int64_t, Map> _maps;
};

}  // namespace orvanta
