#include "ui/symbols/symbol_catalog_labels_cache.h"

#include "storage/candle_store.h"

namespace orvanta {

SymbolCatalogLabels SymbolCatalogLabelsCache::labels(CandleStore& store) {
  std::optional<std::pair<std::int64_t, std::int64_t>> stamp;
  try {
    stamp = store.symbols_stamp();
  } catch (...) {
    // A store that cannot tell is read every time.
  }
  if (stamp && stamp_ && *stamp == *stamp_) return labels_;
  labels_ = SymbolCatalogLabels::from_store(store);
  stamp_ = stamp;
  return labels_;
}

}  // namespace orvanta
