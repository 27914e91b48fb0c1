#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "ui/symbols/symbol_catalog_labels.h"

namespace orvanta {

class CandleStore;

// The labels of the last catalog read, handed out again while the store
// reports no change since, so that a rebuild of unchanged lists (as on every
// theme switch) reads no catalog rows.
class SymbolCatalogLabelsCache {
 public:
  // The labels as SymbolCatalogLabels::from_store reads them now.
  SymbolCatalogLabels labels(CandleStore& store);

 private:
  std::optional<std::pair<std::int64_t, std::int64_t>> stamp_;
  SymbolCatalogLabels labels_;
};

}  // namespace orvanta
