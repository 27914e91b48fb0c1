#pragma once

#include <memory>

#include <QDockWidget>
#include <QPointer>
#include <QString>

#include "ui/window_feature.h"

class QThread;

namespace orvanta {

class SymbolCatalogSync;

// Symbol catalog sync, the symbol dock and the symbol dialogs, favourites.
// The catalog sync runs on workers of the window's registry; the dock exists
// as a bare sidebar, and its list, the dialogs and the favourites are not
// built yet.
class WindowSymbols : public WindowFeature {
 public:
  explicit WindowSymbols(MainWindow& window);
  ~WindowSymbols() override;

  QPointer<QDockWidget> _symbol_list_dialog;  // the symbol dock

  // Constructor step 14: the catalog sync, with no sync base remembered.
  void init_catalog_sync();
  // Starts a catalog sync for the window's API base on a registered worker;
  // while one runs, a forced request is queued for when it ends.
  void _sync_symbols_from_server(bool force = false);
  // The registry's finish for the catalog worker's slot.
  void on_catalog_worker_finished(QThread* worker);
  bool _symbol_catalog_sync_pending() const;
  QString _last_symbol_catalog_sync_base() const;
  SymbolCatalogSync* catalog_sync() const { return _catalog_sync.get(); }

  void _set_symbol_catalog_sync_ui_busy(bool busy, const QString& message = QString());
  // After a catalog result was applied: the lists and dialogs follow.
  void _on_symbol_catalog_applied();

  QDockWidget* _build_symbol_list_dock();
  void _refresh_symbol_dock();
  void _apply_symbol_dock_theme();

  void _open_symbol_list_dialog();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  std::unique_ptr<SymbolCatalogSync> _catalog_sync;
};

}  // namespace orvanta
