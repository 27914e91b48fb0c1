#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>

#include "storage/candle_store_records.h"

namespace orvanta {

class CandleStore;

// How every symbol list of the window names a symbol: the label, the tooltip
// and the list of catalog symbols, all from one read of the local catalog.
class SymbolCatalogLabels {
 public:
  SymbolCatalogLabels() = default;
  SymbolCatalogLabels(std::vector<SymbolCatalogRow> rows, QStringList plain_symbols);
  // Reads the catalog and the plain symbol list; an unreadable table counts
  // as empty.
  static SymbolCatalogLabels from_store(CandleStore& store);

  // Key (name, canonical, provider or display symbol, upper case) to its row;
  // the first row to claim a key keeps it.
  const std::map<QString, SymbolCatalogRow>& catalog_map() const { return data_->map; }
  // One symbol per catalog row, in store order, else the plain symbols.
  QStringList catalog_symbols() const;
  // "DISPLAY | broker | account type"; the symbol itself when not in the catalog.
  QString display_label(const QString& symbol) const;
  QString tooltip_text(const QString& symbol) const;
  QMap<QString, QString> combo_tooltips(const QStringList& symbols) const;

  // A tooltip as a widget is given it: catalog text that the toolkit would
  // take for markup is escaped, so it shows as written.
  static QString shown_tooltip(const QString& text);

  // Whether both are copies of one read, which name every symbol alike.
  bool same_read(const SymbolCatalogLabels& other) const { return data_ == other.data_; }

 private:
  SymbolCatalogRow row_for(const QString& symbol) const;

  // Shared, never changed once made, so that copies of one read are cheap.
  struct Data {
    std::vector<SymbolCatalogRow> rows;
    QStringList plain_symbols;
    std::map<QString, SymbolCatalogRow> map;
  };
  std::shared_ptr<const Data> data_ = std::make_shared<const Data>();
};

}  // namespace orvanta
