#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDockWidget>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "ui/symbols/symbol_catalog_labels.h"
#include "ui/symbols/symbol_catalog_labels_cache.h"
#include "ui/symbols/symbol_dock_text_extents.h"
#include "ui/symbols/symbol_list_hooks.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_feature.h"
#include "widgets/background_worker.h"

class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class QThread;

namespace orvanta {

class SymbolCatalogLabels;
class SymbolCatalogSync;
class SymbolDockRowList;
class SymbolDockRowWidget;

inline constexpr int SYMBOL_DIALOG_REFRESH_DELAY_MS = 1800;
inline constexpr int SYMBOL_MAPPING_MESSAGE_MS = 9000;

// Asks the trading proxy for the tradable symbols of the connected account.
class RemoteSymbolsCacheWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  using Fetch = std::function<ProxySymbolsResult(const QString&, int, const QString&)>;
  RemoteSymbolsCacheWorker(const QString& host, int port, const QString& session, Fetch fetch,
                            QObject* parent = nullptr);

  // Runs the fetch; a failure that escapes it becomes a failed result.
  static ProxySymbolsResult run_fetch(const Fetch& fetch, const QString& host, int port, const QString& session);

 signals:
  void resultReady(bool ok, const QStringList& symbols, const QString& error);

 protected:
  void run() override;

 private:
  QString host_;
  int port_ = 0;
  QString session_;
  Fetch fetch_;
};

// The symbol catalog sync as the window drives it, the symbol dock, the
// symbol list and symbol catalog dialogs, the broker-symbol mapping editor,
// the favourites and the per-account symbol caches.
class WindowSymbols : public WindowFeature {
 public:
  struct MappingButtonColors {
    QString text, border, background, hover;
  };

  explicit WindowSymbols(MainWindow& window);
  ~WindowSymbols() override;

  // Panels, trading accounts and the text prompt; replaceable in tests.
  SymbolListHooks hooks;

  // The dock (the field keeps the dock's historical name) and its widgets.
  QPointer<QDockWidget> _symbol_list_dialog;
  QPointer<QLineEdit> _symbol_dock_search;
  QPointer<SymbolDockRowList> _symbol_dock_fav_widget;
  QPointer<QLabel> _symbol_dock_hint;
  bool _symbol_dock_syncing = false;
  bool _symbol_dock_filter_hooked = false;
  bool _symbol_dock_select_hooked = false;
  // Off: a theme switch rebuilds the dock's items every time (tests compare).
  bool _keep_symbol_dock_items = true;

  // The symbol list dialog.
  QPointer<QDialog> _symbol_list_modal;
  QPointer<QLineEdit> _symbol_list_search;
  QPointer<QListWidget> _symbol_list_widget;
  QPointer<QLabel> _symbol_list_hint;
  QPointer<QListWidget> _symbol_fav_widget;
  QPointer<QLabel> _symbol_fav_hint;
  QPointer<QPushButton> _symbol_list_btn_add, _symbol_list_btn_remove, _symbol_list_btn_refresh,
      _symbol_list_btn_catalog;
  bool _symbol_list_filter_hooked = false;
  bool _symbol_fav_hooked = false;

  // The symbol catalog dialog.
  QPointer<QDialog> _symbol_catalog_modal;
  QPointer<QLabel> _symbol_catalog_info;
  QPointer<QTableWidget> _symbol_catalog_table;
  QPointer<QPushButton> _symbol_catalog_fetch_btn;

  // ---- Catalog sync --------------------------------------------------------
  // Constructor step 14: the catalog sync, with no sync base remembered.
  void init_catalog_sync();
  void _sync_symbols_from_server(bool force = false);
  // The registry's finish for the catalog worker's slot.
  void on_catalog_worker_finished(QThread* worker);
  bool _symbol_catalog_sync_pending() const;
  QString _last_symbol_catalog_sync_base() const;
  SymbolCatalogSync* catalog_sync() const { return _catalog_sync.get(); }
  void _set_symbol_catalog_sync_ui_busy(bool busy, const QString& message = QString());
  // After a catalog result was applied: the lists and dialogs follow.
  void _on_symbol_catalog_applied();

  // ---- Labels --------------------------------------------------------------
  SymbolCatalogLabels _labels() const;
  QStringList _orvanta_catalog_symbols() const;
  QString _symbol_display_label(const QString& symbol) const;
  QString _symbol_tooltip_text(const QString& symbol) const;
  QMap<QString, QString> _symbol_combo_tooltips(const QStringList& symbols) const;
  static QString _symbol_item_symbol(const QListWidgetItem* item);
  static QString _symbol_dock_item_search_text(const QListWidgetItem* item);

  // ---- Chart panels --------------------------------------------------------
  // 0-based position of the first panel, or -1 when there is none or it
  // shows no symbol.
  int _primary_chart_panel() const;
  QString _primary_chart_symbol() const;

  // ---- Dock ----------------------------------------------------------------
  QDockWidget* _build_symbol_list_dock();
  void _apply_symbol_dock_theme();
  void _refresh_symbol_dock();
  // What a theme switch calls: _refresh_symbol_dock, except that items made
  // from the same catalog read, symbols, account and mappings are kept and
  // only measured again.
  void _refresh_symbol_dock_keeping_items();
  void _sync_symbol_dock_selection(const QString& symbol = QString());
  void _on_symbol_dock_selection_changed();
  void _refresh_symbol_dock_row_styles();
  void _style_symbol_dock_row_widget(QWidget* row, bool selected);
  MappingButtonColors _remote_symbol_mapping_button_colors(bool mapped) const;
  void _style_remote_symbol_mapping_button(QPushButton* button, const QString& system_symbol,
                                           const QString& broker_symbol, bool mapped);
  void _normalize_symbol_dock_button_widths(QListWidget* list = nullptr);
  void _add_symbol_dock_item(QListWidget* list, const QString& symbol, const SymbolCatalogLabels& labels);
  void _add_symbol_list_item(QListWidget* list, const QString& symbol, const SymbolCatalogLabels& labels);
  void _edit_remote_symbol_mapping_for_symbol(const QString& system_symbol);

  // ---- Dialogs -------------------------------------------------------------
  void _open_symbol_list_dialog();
  QDialog* _build_symbol_list_modal();
  void _refresh_symbol_list_dialog();
  void _refresh_symbol_list_from_server_dialog();
  void _open_symbol_catalog_dialog();
  QDialog* _build_symbol_catalog_modal();
  void _refresh_symbol_catalog_dialog();
  void _fetch_symbol_catalog_from_dialog();

  // ---- Favourites and account caches --------------------------------------
  QStringList _load_chart_symbol_favorites();
  QStringList _get_chart_symbol_favorites() { return _load_chart_symbol_favorites(); }
  void _save_chart_symbol_favorites(const QStringList& favorites);
  void _set_chart_symbol_favorites(const QStringList& favorites);
  Json _load_trade_account_symbol_cache_map();
  void _save_trade_account_symbol_cache_map(const Json& map);
  QStringList _get_cached_symbols_for_account(std::int64_t account_id);
  void _set_cached_symbols_for_account(std::int64_t account_id, const QStringList& symbols);
  void _refresh_remote_symbols_cache_async();
  // The GUI-thread step of a cache refresh for account_id.
  void _on_remote_symbols_cache_result(std::int64_t account_id, bool ok, const QStringList& symbols);
  QStringList _get_active_symbols_for_ui();
  QStringList _get_active_symbols_for_ui(const SymbolCatalogLabels& labels);
  void _apply_active_symbols_to_ui();
  void _symbol_dialog_load_favorites_list();
  void _symbol_dialog_update_mode_ui();
  void _symbol_dialog_add_selected_to_favorites();
  void _symbol_dialog_remove_selected_from_favorites();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  void _install_default_hooks();
  bool _light() const;
  void _show_dialog(QDialog* dialog);
  // Dock rows: made empty, then shown for one item at a time.
  SymbolDockRowWidget* _make_symbol_dock_row(std::function<void()> activate, QWidget* parent);
  void _bind_symbol_dock_row(SymbolDockRowWidget* row, QListWidgetItem* item);
  QPushButton* _add_symbol_dock_map_button(SymbolDockRowWidget* row);
  // The preferred size of a row showing label and, unless button_text is
  // null, a mapping button; measured on a row of its own, outside the list.
  QSize _measure_symbol_dock_row(const QString& label, const QString& button_text);
  // The preferred width of a mapping button with text, in the dock.
  int _measure_symbol_dock_button(const QString& text);
  // Makes the measuring rows when missing and styles them for this refresh.
  void _prepare_symbol_dock_measures();
  // Rebuilds the items, or with keep_items keeps them while nothing they show
  // changed and measures them again.
  void _refresh_symbol_dock_items(bool keep_items);
  // Whether the items are those a rebuild from these would make.
  bool _symbol_dock_items_current(SymbolDockRowList* list, const SymbolCatalogLabels& labels,
                                  const QStringList& symbols);
  // The account whose mappings the rows show; 0 for none.
  std::int64_t _symbol_dock_account() const;
  // The item's size hint and its mapping button's width, as its build measures them.
  void _measure_symbol_dock_item(QListWidgetItem* item);
  // Filter, hint, selection, row widgets and row styles after the items.
  void _finish_symbol_dock_refresh(SymbolDockRowList* list);

  std::unique_ptr<SymbolCatalogSync> _catalog_sync;
  // Widest preferred mapping-button width over every dock row, including
  // rows that have no widget, and the even width in force.
  int _symbol_dock_button_widest = 0;
  int _symbol_dock_button_width = 0;
  // What measures sizes: a row outside any parent, as a new row was before
  // it joined the list, and a hidden button in the dock beside the list.
  std::unique_ptr<SymbolDockRowWidget> _symbol_dock_measure_row;
  QPointer<QPushButton> _symbol_dock_measure_button;
  // Measured sizes by text, per measuring context (the application's style
  // sheet and the fonts in force), so that a rebuild of unchanged rows, as
  // after every theme switch, measures nothing again.
  struct DockMeasures {
    QHash<QString, QSize> rows;
    QHash<QString, int> buttons;
  };
  QHash<QString, DockMeasures> _symbol_dock_measures;
  DockMeasures* _symbol_dock_measures_now = nullptr;
  // What the measured sizes are keyed by: texts that take the same room.
  SymbolDockTextExtents _symbol_dock_text_extents;
  // The last catalog read, while the store is unchanged.
  mutable SymbolCatalogLabelsCache _labels_cache;
  // What the dock's items were last built from.
  struct DockBuild {
    SymbolCatalogLabels labels;
    QStringList symbols;
    std::int64_t account_id = 0;
    int items = 0;
  };
  std::optional<DockBuild> _symbol_dock_built;
};

}  // namespace orvanta
