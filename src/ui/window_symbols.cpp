/*
 * Connects the symbol catalog sync to the window and creates the symbol dock. init_catalog_sync()
 * builds the sync object with hooks that lead back to the window's API base, worker registry and
 * this feature. A sync request then goes through that object, and the finished worker is handed
 * back to it by on_catalog_worker_finished(). Before init, requests do nothing and the queries
 * return false or an empty string.
 */
#include "ui/window_symbols.h"

#include "servers/symbol_catalog_sync.h"
#include "storage/candle_store.h"
#include "ui/dock_grip_title_bar.h"
#include "ui/main_window.h"
#include "ui/safe_dispatch.h"
#include "ui/window_data_servers.h"
#include "ui/window_docks.h"
#include "ui/worker_registry.h"

namespace orvanta {

WindowSymbols::WindowSymbols(MainWindow& window) : WindowFeature(window) {}

// Defined here because the header only forward-declares SymbolCatalogSync, and unique_ptr needs
// the complete type to delete it.
WindowSymbols::~WindowSymbols() = default;

void WindowSymbols::init_catalog_sync() {
  SymbolCatalogSync::Hooks hooks;
  // Read through a hook at each call, so a later change of the API base is seen without building
  // the sync object again.
  hooks.api_base = [this] { return w.data_servers()._api_base_url; };
  hooks.set_busy = [this](bool busy, const QString& message) { _set_symbol_catalog_sync_ui_busy(busy, message); };
  hooks.applied = [this] { guarded([this] { _on_symbol_catalog_applied(); }); };
  // The worker is started under the catalog slot, which is what ties its end to
  // on_catalog_worker_finished(). The registry's result is passed back to the sync object.
  hooks.start_worker = [this](QThread* worker) {
    return w.workers().start_background_worker(worker, QString::fromLatin1(SLOT_SYMBOL_CATALOG_WORKER));
  };
  _catalog_sync = std::make_unique<SymbolCatalogSync>(w._store, std::move(hooks));
  _catalog_sync->clear_last_sync_base();
}

void WindowSymbols::_sync_symbols_from_server(bool force) {
  if (_catalog_sync) _catalog_sync->sync_symbols_from_server(force);
}

void WindowSymbols::on_catalog_worker_finished(QThread* worker) {
  if (_catalog_sync) {
    _catalog_sync->on_worker_finished(worker);
  } else {
    // With no sync object to finish the job, the busy state is cleared here so that it cannot stay
    // on.
    _set_symbol_catalog_sync_ui_busy(false);
  }
}

bool WindowSymbols::_symbol_catalog_sync_pending() const { return _catalog_sync && _catalog_sync->sync_pending(); }

QString WindowSymbols::_last_symbol_catalog_sync_base() const {
  return _catalog_sync ? _catalog_sync->last_sync_base() : QString();
}

void WindowSymbols::_set_symbol_catalog_sync_ui_busy(bool, const QString&) {}

void WindowSymbols::_on_symbol_catalog_applied() {}

QDockWidget* WindowSymbols::_build_symbol_list_dock() {
  QDockWidget* dock = WindowDocks::new_bare_dock(QStringLiteral("Symbols"), QStringLiteral("symbolListDock"));
  // Held in a QPointer, which turns null by itself if the dock is deleted, so users of the field
  // should test it first.
  _symbol_list_dialog = dock;
  w.docks()._configure_dock_widget(dock, Qt::LeftDockWidgetArea);
  dock->setTitleBarWidget(new _DockGripTitleBar(dock));
  return dock;
}

void WindowSymbols::_refresh_symbol_dock() {}

void WindowSymbols::_apply_symbol_dock_theme() {}

void WindowSymbols::_open_symbol_list_dialog() {}

void WindowSymbols::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_symbol_list_dialog"), [this] { _open_symbol_list_dialog(); });
  // value(0) gives an invalid QVariant when no argument was passed, and that converts to false: a
  // call without arguments is an unforced sync.
  dispatch.add(QStringLiteral("_sync_symbols_from_server"),
               [this](const QVariantList& a) { _sync_symbols_from_server(a.value(0).toBool()); });
  // Entries of the symbol dock and dialogs, not built yet.
  for (const char* name :
       {"_open_symbol_catalog_dialog", "_refresh_symbol_list_from_server_dialog", "_refresh_symbol_list_dialog",
        "_fetch_symbol_catalog_from_dialog", "_refresh_symbol_catalog_dialog",
        "_symbol_dialog_add_selected_to_favorites", "_symbol_dialog_remove_selected_from_favorites",
        "_on_symbol_dock_selection_changed", "_refresh_symbol_dock_row_styles",
        "_edit_remote_symbol_mapping_for_symbol"}) {
    // These names get handlers that do nothing, so a call by name finds an entry.
    dispatch.add(QString::fromLatin1(name), [](const QVariantList&) {});
  }
}

}  // namespace orvanta
