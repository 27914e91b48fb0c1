/*
 * Keeps the symbol dock, the symbol and catalog dialogs, the window's symbol combo and the open
 * chart panels in step with one list of active symbols. That list is made from the stored
 * favourites, the catalog and the default symbols, and _apply_active_symbols_to_ui pushes it out;
 * a pick in the dock travels the other way, to the first chart panel. Panels, accounts, the proxy
 * and the text prompt are reached through hooks that the constructor fills. Remote symbol lists
 * are fetched on a background worker and come back through a queued signal. Dock items hold data
 * and a measured size, and the row widgets are made and filled from them later.
 */
#include "ui/window/window_symbols.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app_config.h"
#include "servers/symbol_catalog_sync.h"
#include "storage/candle_store.h"
#include "trading/proxy/proxy_client.h"
#include "ui/panel/chart_panel.h"
#include "ui/symbols/favourite_symbols.h"
#include "ui/symbols/symbol_catalog_labels.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "ui/window/worker_registry.h"
#include "widgets/better_combo_box.h"
#include "widgets/dock_grip_title_bar.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Gives the one form in which symbols are compared here: " eurusd " and "EURUSD" both become
// "EURUSD". Blank input becomes empty, which the callers treat as no symbol.
QString upper(const QString& s) { return s.trimmed().toUpper(); }

QString state_text(CandleStore& store, const char* key) {
  try {
    return store.get_state(QString::fromLatin1(key));
  } catch (...) {
    // A read that throws counts as an empty value, so the dialogs still build their hint line and
    // take the same branch as for a state that was never stored.
    return QString();
  }
}

QLabel* header_label(const QString& text, int weight, int px, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  // A px of 0 leaves the font size to the surrounding style; the side titles of the symbol list
  // dialog use this.
  label->setStyleSheet(px > 0 ? QStringLiteral("font-weight: %1; font-size: %2px;").arg(weight).arg(px)
                              : QStringLiteral("font-weight: %1;").arg(weight));
  return label;
}

// What a dock row shows, kept on its item for whichever row widget shows it.
constexpr int ROLE_SYMBOL_DOCK_LABEL = ROLE_SYMBOL_DOCK_FILTER_TEXT + 1;
// The row's stored broker symbol, empty when none; absent when no remote
// account was selected and the row has no mapping button.
constexpr int ROLE_SYMBOL_DOCK_BROKER = ROLE_SYMBOL_DOCK_FILTER_TEXT + 2;

// These names serve both as lookup keys for findChild and as selectors in the style sheets, where
// they are written out again. Renaming one here without changing the sheets would leave the label
// or button unstyled.
const QString ROW_LABEL_NAME = QStringLiteral("symbolDockRowLabel");
const QString MAP_BUTTON_NAME = QStringLiteral("symbolDockMapButton");

template <typename T>
T* direct_child(QWidget* parent, const QString& name) {
  // The search stops at the direct children, and a null parent gives null, so callers test one
  // result for both cases.
  return parent != nullptr ? parent->findChild<T*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

// The mapping buttons of a list's row widgets: for the dock's own list those
// of the rows that have a widget now.
QList<QPushButton*> mapping_buttons(QListWidget* list) {
  QList<QPushButton*> out;
  if (list == nullptr) return out;
  auto add = [&out](QWidget* row) {
    if (row == nullptr) return;
    if (auto* btn = row->findChild<QPushButton*>(MAP_BUTTON_NAME)) out << btn;
  };
  // The dock's list is told apart by its type because its rows are not item widgets for every
  // item; it hands out the rows it shows at the moment.
  if (auto* rows = qobject_cast<SymbolDockRowList*>(list)) {
    for (QWidget* row : rows->shown_rows()) add(row);
    return out;
  }
  // In a plain list the rows hang on the items themselves. itemWidget gives null for an item
  // without one, and add skips it.
  for (int i = 0; i < list->count(); ++i) add(list->itemWidget(list->item(i)));
  return out;
}

}  // namespace

// ---- Remote symbols worker ---------------------------------------------------

RemoteSymbolsCacheWorker::RemoteSymbolsCacheWorker(const QString& host, int port, const QString& session,
                                                     Fetch fetch, QObject* parent)
    : BackgroundWorker(parent), host_(host), port_(port), session_(session), fetch_(std::move(fetch)) {}

// Turns a missing fetch or an exception into a result that is not ok, so run and the fallback in
// _refresh_remote_symbols_cache_async handle failure the same way. On the worker this also matters
// because an exception leaving a thread's run would end the program.
ProxySymbolsResult RemoteSymbolsCacheWorker::run_fetch(const Fetch& fetch, const QString& host, int port,
                                                        const QString& session) {
  try {
    if (!fetch) return {false, {}, QStringLiteral("not connected")};
    return fetch(host, port, session);
  } catch (const std::exception& e) {
    return {false, {}, QString::fromUtf8(e.what())};
  } catch (...) {
    return {false, {}, QStringLiteral("error")};
  }
}

// Runs on the worker's thread, so it uses what the constructor stored and touches no widget. The
// result leaves through the signal, which is emitted on failure too.
void RemoteSymbolsCacheWorker::run() {
  const ProxySymbolsResult r = run_fetch(fetch_, host_, port_, session_);
  emit resultReady(r.ok, r.symbols, r.error);
}

// ---- Set-up -------------------------------------------------------------------

WindowSymbols::WindowSymbols(MainWindow& window) : WindowFeature(window) { _install_default_hooks(); }

WindowSymbols::~WindowSymbols() = default;

// Stores lambdas and calls none of them. The workspace, accounts and menus are looked up when a
// hook runs, so this can be called from the constructor whatever the state of the window's other
// features.
void WindowSymbols::_install_default_hooks() {
  // The workspace's open panels, in slot order.
  auto panel_at = [this](int i) -> ChartPanel* {
    const QList<ChartPanel*>& panels = w.workspace()._panels;
    // An index out of range gives null instead of reading past the list. With two panels, index 2
    // makes the hooks below answer with an empty symbol and "M1", and the setters do nothing.
    return i >= 0 && i < panels.size() ? panels.at(i) : nullptr;
  };
  hooks.panel_count = [this] { return static_cast<int>(w.workspace()._panels.size()); };
  hooks.panel_symbol = [panel_at](int i) {
    ChartPanel* p = panel_at(i);
    return p != nullptr ? p->symbol() : QString();
  };
  hooks.panel_timeframe = [panel_at](int i) {
    ChartPanel* p = panel_at(i);
    return p != nullptr ? p->timeframe() : QStringLiteral("M1");
  };
  hooks.panel_set_symbols = [panel_at](int i, const QStringList& symbols) {
    if (ChartPanel* p = panel_at(i)) p->set_symbols(symbols);
  };
  hooks.panel_set_symbol_tooltips = [panel_at](int i, const QMap<QString, QString>& tips) {
    if (ChartPanel* p = panel_at(i)) p->set_symbol_tooltips(tips);
  };
  hooks.panel_set_selection = [panel_at](int i, const QString& symbol, const QString& tf) {
    if (ChartPanel* p = panel_at(i)) p->set_selection(symbol, tf);
  };
  hooks.on_panel_changed = [this](int slot, const QString& symbol, const QString& tf) {
    w._safe_call(QStringLiteral("_on_panel_changed"), {slot, symbol, tf});
  };

  hooks.selected_account_local_id = [this]() -> std::int64_t {
    return w.trade_accounts()._selected_trade_account_local_id();
  };
  // A positive local id stands for a remote account. This hook and the next call
  // selected_account_local_id through hooks when they run, so replacing that one hook changes the
  // answer of all three.
  hooks.selected_account_requires_proxy = [this] { return hooks.selected_account_local_id() > 0; };
  hooks.selected_remote_mapping_account_id = [this] { return hooks.selected_account_local_id(); };
  hooks.get_broker_symbol = [this](std::int64_t account_id, const QString& symbol) -> QString {
    return w.trade_accounts()._get_remote_account_broker_symbol_mapping(account_id, symbol);
  };
  hooks.set_broker_symbol = [this](std::int64_t account_id, const QString& symbol, const QString& broker) {
    return w.trade_accounts()._set_remote_account_broker_symbol_mapping(account_id, symbol, broker);
  };
  // Captures nothing, because the symbols worker calls it on its own thread. Reaching for the
  // window or a widget in here would break that.
  hooks.proxy_symbols_list = [](const QString& host, int port, const QString& session) {
    const ProxyCallResult r = _proxy_symbols_list_blocking_static(host, port, session);
    ProxySymbolsResult out{r.ok, {}, r.error};
    // Keeps the strings of an array result and drops other entries: ["EURUSD", 7, "XAUUSD"] gives
    // two symbols. A result that is no array gives an empty list, while ok and error are passed on
    // as the call returned them.
    if (r.result.is_array()) {
      for (const Json& s : r.result) {
        if (s.is_string()) out.symbols.push_back(QString::fromStdString(s.get<std::string>()));
      }
    }
    return out;
  };

  hooks.ask_text = [](QWidget* parent, const QString& title, const QString& label,
                      const QString& initial) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // Cancel must stay distinct from OK with an empty field: the mapping editor stops on the
    // first, but hands the second on as an empty broker symbol.
    if (!ok) return std::nullopt;
    return text;
  };
}

bool WindowSymbols::_light() const { return w._theme == QLatin1String("light"); }

// ---- Catalog sync ---------------------------------------------------------------

void WindowSymbols::init_catalog_sync() {
  // The hooks look at the window when they are called, so api_base gives the address in force at
  // that time and not the one known at set-up.
  SymbolCatalogSync::Hooks sync_hooks;
  sync_hooks.api_base = [this] { return w.data_servers()._api_base_url; };
  sync_hooks.set_busy = [this](bool busy, const QString& message) { _set_symbol_catalog_sync_ui_busy(busy, message); };
  sync_hooks.applied = [this] { guarded([this] { _on_symbol_catalog_applied(); }); };
  sync_hooks.start_worker = [this](QThread* worker) {
    return w.workers().start_background_worker(worker, QString::fromLatin1(SLOT_SYMBOL_CATALOG_WORKER));
  };
  // Until this line has run _catalog_sync is null. The methods below allow for that: a sync
  // request does nothing, nothing is reported as pending and the last base is empty.
  _catalog_sync = std::make_unique<SymbolCatalogSync>(w._store, std::move(sync_hooks));
  _catalog_sync->clear_last_sync_base();
}

void WindowSymbols::_sync_symbols_from_server(bool force) {
  if (_catalog_sync) _catalog_sync->sync_symbols_from_server(force);
}

void WindowSymbols::on_catalog_worker_finished(QThread* worker) {
  if (_catalog_sync) {
    _catalog_sync->on_worker_finished(worker);
  } else {
    // Without a sync object nobody else would end the busy state, so the refresh and fetch buttons
    // are enabled again from here.
    _set_symbol_catalog_sync_ui_busy(false);
  }
}

bool WindowSymbols::_symbol_catalog_sync_pending() const { return _catalog_sync && _catalog_sync->sync_pending(); }

QString WindowSymbols::_last_symbol_catalog_sync_base() const {
  return _catalog_sync ? _catalog_sync->last_sync_base() : QString();
}

// Both buttons and both text labels belong to dialogs that are built when first opened, so each is
// tested before use. The catalog sync calls this through its set_busy hook whether or not a dialog
// exists.
void WindowSymbols::_set_symbol_catalog_sync_ui_busy(bool busy, const QString& message) {
  guarded([&] {
    if (_symbol_list_btn_refresh) _symbol_list_btn_refresh->setEnabled(!busy);
  });
  guarded([&] {
    if (_symbol_catalog_fetch_btn) _symbol_catalog_fetch_btn->setEnabled(!busy);
  });
  // An empty message changes the buttons alone and leaves the last text standing. Ending the busy
  // state without a message therefore does not wipe a result shown a moment before.
  if (message.isEmpty()) return;
  guarded([&] {
    if (_symbol_list_hint) _symbol_list_hint->setText(message);
  });
  guarded([&] {
    if (_symbol_catalog_info) _symbol_catalog_info->setText(message);
  });
}

// Called through the sync's applied hook. The combo, panels and dock are refilled first; a dialog
// is refilled if it has been built, even when it is closed at the moment, since closing keeps it.
void WindowSymbols::_on_symbol_catalog_applied() {
  guarded([this] { _apply_active_symbols_to_ui(); });
  guarded([this] {
    if (_symbol_list_modal) _refresh_symbol_list_dialog();
  });
  guarded([this] {
    if (_symbol_catalog_modal) _refresh_symbol_catalog_dialog();
  });
}

// ---- Labels -------------------------------------------------------------------

SymbolCatalogLabels WindowSymbols::_labels() const { return _labels_cache.labels(w._store); }

// This call and the three after it ask for the labels anew. Code that fills many rows takes one
// _labels() result and passes it along instead, so that its rows come from a single read.
QStringList WindowSymbols::_orvanta_catalog_symbols() const { return _labels().catalog_symbols(); }

QString WindowSymbols::_symbol_display_label(const QString& symbol) const { return _labels().display_label(symbol); }

QString WindowSymbols::_symbol_tooltip_text(const QString& symbol) const { return _labels().tooltip_text(symbol); }

QMap<QString, QString> WindowSymbols::_symbol_combo_tooltips(const QStringList& symbols) const {
  return _labels().combo_tooltips(symbols);
}

// The symbol kept under the user role wins over the visible text. Dock items have a blank text,
// and dialog items show a display label that need not be the bare symbol, so the text is just a
// fallback. A null item gives an empty string, which callers use as "nothing selected".
QString WindowSymbols::_symbol_item_symbol(const QListWidgetItem* item) {
  if (item == nullptr) return QString();
  const QString data = item->data(Qt::UserRole).toString();
  return upper(data.trimmed().isEmpty() ? item->text() : data);
}

// Gives lower-case text to match the lower-case query of the dock's filter. A dock item stores its
// label and its symbol together, so label "Euro" with symbol EURUSD is searched as "euro eurusd"
// and is found by either.
QString WindowSymbols::_symbol_dock_item_search_text(const QListWidgetItem* item) {
  if (item == nullptr) return QString();
  const QString data = item->data(ROLE_SYMBOL_DOCK_FILTER_TEXT).toString();
  return (data.trimmed().isEmpty() ? item->text() : data).trimmed().toLower();
}

// ---- Chart panels ---------------------------------------------------------------

int WindowSymbols::_primary_chart_panel() const {
  // The result is 0 or -1: the first panel counts, and just when it has a symbol. A window whose
  // first panel is still empty is handled as if it had no chart, even if later panels exist.
  if (!hooks.panel_count || hooks.panel_count() <= 0) return -1;
  if (!hooks.panel_symbol || upper(hooks.panel_symbol(0)).isEmpty()) return -1;
  return 0;
}

// The first panel is asked before the combo, so with a chart open its symbol decides. The combo's
// text counts when there is no usable panel, and without a combo the result is empty.
QString WindowSymbols::_primary_chart_symbol() const {
  if (_primary_chart_panel() >= 0) {
    const QString s = upper(hooks.panel_symbol(0));
    if (!s.isEmpty()) return s;
  }
  BetterComboBox* combo = w.menus().single_symbol_combo;
  return combo != nullptr ? upper(combo->currentText()) : QString();
}

// ---- Dock ---------------------------------------------------------------------

QDockWidget* WindowSymbols::_build_symbol_list_dock() {
  QDockWidget* dock = WindowDocks::new_bare_dock(QStringLiteral("Symbols"), QStringLiteral("symbolListDock"));
  _symbol_list_dialog = dock;
  w.docks()._configure_dock_widget(dock, Qt::LeftDockWidgetArea);
  dock->setTitleBarWidget(new DockGripTitleBar(dock));

  auto* content = new QWidget(dock);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);
  layout->addWidget(header_label(QStringLiteral("Symbol List"), 800, 14, content));

  auto* search = new QLineEdit(content);
  search->setObjectName(QStringLiteral("symbolDockSearch"));
  search->setPlaceholderText(QStringLiteral("Search symbols..."));
  layout->addWidget(search);

  auto* list = new SymbolDockRowList(content);
  list->setObjectName(QStringLiteral("symbolDockFavWidget"));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSpacing(4);
  list->setAlternatingRowColors(false);
  list->setItemDelegate(new NoNativeSelectionItemDelegate(list));
  layout->addWidget(list, 1);

  auto* hint = new QLabel(content);
  hint->setObjectName(QStringLiteral("symbolDockHint"));
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignCenter);
  layout->addWidget(hint);
  // A dock does not delete the widget that setWidget replaces, so whatever the bare dock came with
  // is released here before the real content takes its place.
  if (QWidget* placeholder = dock->widget()) placeholder->deleteLater();
  dock->setWidget(content);

  // These members must be set before the theme and refresh calls at the end, which work through
  // them and return early while the list pointer is null.
  _symbol_dock_search = search;
  _symbol_dock_fav_widget = list;
  _symbol_dock_hint = hint;
  // The first maker gives an empty row and the second fills it from an item. They are installed
  // before the first refresh, whose sync_rows call may already need rows. A row can be bound to a
  // different item later, so nothing about a symbol is fixed when it is made.
  list->set_row_makers(
      [this](std::function<void()> activate, QWidget* parent) {
        return _make_symbol_dock_row(std::move(activate), parent);
      },
      [this](SymbolDockRowWidget* row, QListWidgetItem* item) {
        guarded([&] { _bind_symbol_dock_row(row, item); });
      });

  if (!_symbol_dock_filter_hooked) {
    // Rows are hidden, not removed, so the items, their data and the selection survive a search.
    // The list is the connection's context object, so the captured pointer is not used after the
    // list is gone.
    QObject::connect(search, &QLineEdit::textChanged, list, [list](const QString& text) {
      const QString query = text.trimmed().toLower();
      for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setHidden(!query.isEmpty() && !_symbol_dock_item_search_text(item).contains(query));
      }
    });
    _symbol_dock_filter_hooked = true;
  }
  if (!_symbol_dock_select_hooked) {
    // The row styles come first so that the new selection is visible before the chart is switched.
    // While _symbol_dock_syncing is set the second call returns at once, yet the restyling still
    // happens.
    QObject::connect(list, &QListWidget::itemSelectionChanged, &w, [this] {
      w._safe_call(QStringLiteral("_refresh_symbol_dock_row_styles"));
      w._safe_call(QStringLiteral("_on_symbol_dock_selection_changed"));
    });
    _symbol_dock_select_hooked = true;
  }

  guarded([this] { _apply_symbol_dock_theme(); });
  guarded([this] { _refresh_symbol_dock(); });
  return dock;
}

void WindowSymbols::_apply_symbol_dock_theme() {
  if (!_symbol_dock_fav_widget) return;
  const bool light = _light();
  const QString bg = light ? QStringLiteral("rgba(0,0,0,4)") : QStringLiteral("rgba(255,255,255,4)");
  const QString border = light ? QStringLiteral("rgba(0,0,0,42)") : QStringLiteral("rgba(255,213,74,120)");
  const QString text = light ? QStringLiteral("#111111") : QStringLiteral("#F5F5F5");
  const QString hint = light ? QStringLiteral("#5F6368") : QStringLiteral("#C9C9C9");
  guarded([&] {
    // The list itself draws neither selection nor hover. The selected frame is drawn on the row
    // widget by _style_symbol_dock_row_widget, and a background here would appear behind it as a
    // second mark.
    _symbol_dock_fav_widget->setStyleSheet(
        QStringLiteral("QListWidget#symbolDockFavWidget { background: %1; border: 1px solid %2; border-radius: 10px;"
                       " padding: 4px; outline: 0; selection-background-color: transparent; }"
                       " QListWidget#symbolDockFavWidget::item { padding: 0px; margin: 0px; border: none;"
                       " background: transparent; }"
                       " QListWidget#symbolDockFavWidget::item:selected,"
                       " QListWidget#symbolDockFavWidget::item:hover { background: transparent; border: none; }")
            .arg(bg, border));
    _symbol_dock_fav_widget->setProperty("symbolDockTextColor", text);
  });
  guarded([&] {
    if (_symbol_dock_hint) _symbol_dock_hint->setStyleSheet(QStringLiteral("color: %1;").arg(hint));
  });
  guarded([this] { _refresh_symbol_dock_row_styles(); });
}

void WindowSymbols::_refresh_symbol_dock() { _refresh_symbol_dock_items(false); }

void WindowSymbols::_refresh_symbol_dock_keeping_items() { _refresh_symbol_dock_items(true); }

// keep_items is a wish, not a promise: the items stay only if keeping is switched on and
// _symbol_dock_items_current finds nothing changed. Otherwise the list is cleared and rebuilt, as
// for a plain refresh. Both ways end in the same measuring and finishing steps.
void WindowSymbols::_refresh_symbol_dock_items(bool keep_items) {
  SymbolDockRowList* list = _symbol_dock_fav_widget;
  if (list == nullptr) return;
  const SymbolCatalogLabels labels = _labels();
  QStringList symbols;
  guarded([&] { symbols = _get_active_symbols_for_ui(labels); });
  // Kept items show what a rebuild would make; only their sizes follow the
  // style now in force.
  const bool kept = keep_items && _keep_symbol_dock_items && _symbol_dock_items_current(list, labels, symbols);
  // The record of the last build goes before the list is touched. If the rebuild stops half way,
  // no record is left that would let the next refresh keep a half-filled list.
  if (!kept) _symbol_dock_built.reset();
  {
    // Clearing the list changes its selection, and unblocked that signal would run the selection
    // handlers in the middle of a rebuild. _finish_symbol_dock_refresh sets the selection again
    // after this block.
    const QSignalBlocker blocker(list);
    if (!kept) list->clear();
    // The widest button is gathered with max over the items, so it has to start from 0, or a long
    // name that has left the list would keep the buttons wide. A common width of 0 tells
    // _bind_symbol_dock_row that none has been worked out yet.
    _symbol_dock_button_widest = 0;
    _symbol_dock_button_width = 0;
    guarded([this] { _prepare_symbol_dock_measures(); });
    if (kept) {
      for (int i = 0; i < list->count(); ++i) guarded([&] { _measure_symbol_dock_item(list->item(i)); });
    } else {
      for (const QString& s : symbols) guarded([&] { _add_symbol_dock_item(list, s, labels); });
    }
    // The pointer leads into _symbol_dock_measures, which a later prepare may clear, so it is
    // dropped as soon as the loop is done. With it null the measuring methods still work, but
    // without the cache.
    _symbol_dock_measures_now = nullptr;
    _symbol_dock_text_extents.stop();
  }
  // The number of items is stored beside the symbols because the two can differ: blank symbols are
  // skipped, so three entries with one blank give two items. The labels and the account are kept
  // as well, since the row texts and the buttons depend on them.
  if (!kept) _symbol_dock_built = DockBuild{labels, symbols, _symbol_dock_account(), list->count()};
  _finish_symbol_dock_refresh(list);
}

// The result stays 0 when the hook is empty or the read does not finish, and 0 means that no
// remote account is selected and the rows have no mapping button.
std::int64_t WindowSymbols::_symbol_dock_account() const {
  std::int64_t account_id = 0;
  guarded([&] {
    if (hooks.selected_remote_mapping_account_id) account_id = hooks.selected_remote_mapping_account_id();
  });
  return account_id;
}

// Tells whether a rebuild would give the items already in the list. The comparisons with the build
// record come first; the broker symbols, which need one lookup per item, are checked only when
// those agree.
bool WindowSymbols::_symbol_dock_items_current(SymbolDockRowList* list, const SymbolCatalogLabels& labels,
                                               const QStringList& symbols) {
  if (!_symbol_dock_built) return false;
  const DockBuild& built = *_symbol_dock_built;
  const std::int64_t account_id = _symbol_dock_account();
  if (!built.labels.same_read(labels) || built.symbols != symbols || built.account_id != account_id ||
      built.items != list->count()) {
    return false;
  }
  // A mapping may have been stored without a rebuild of the dock.
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    const QVariant stored = item->data(ROLE_SYMBOL_DOCK_BROKER);
    if (account_id <= 0) {
      // Without a remote account no item may carry the broker role. A value there, even an empty
      // one, would give the row a mapping button.
      if (stored.isValid()) return false;
      continue;
    }
    QString broker;
    // Reads the mapping in the same form as _add_symbol_dock_item stores it, so the two can be
    // compared directly. If an item holds "EURUSD.A" and the account now gives "EURUSD.B", the
    // dock is rebuilt.
    guarded([&] { broker = upper(hooks.get_broker_symbol(account_id, _symbol_item_symbol(item))); });
    if (!stored.isValid() || stored.toString() != broker) return false;
  }
  return true;
}

// Works out the size of a kept item by the same rules as _add_symbol_dock_item uses for a new one:
// the button shows the broker symbol or else the symbol itself, and a row is at least 24 high. A
// change to one method has to be made in the other, or kept and rebuilt rows would differ.
void WindowSymbols::_measure_symbol_dock_item(QListWidgetItem* item) {
  if (item == nullptr) return;
  QString button_text;  // null: no mapping button
  const QVariant broker = item->data(ROLE_SYMBOL_DOCK_BROKER);
  if (broker.isValid()) {
    button_text = broker.toString().isEmpty() ? _symbol_item_symbol(item) : broker.toString();
    _symbol_dock_button_widest = std::max(_symbol_dock_button_widest, _measure_symbol_dock_button(button_text));
  }
  const QSize hint = _measure_symbol_dock_row(item->data(ROLE_SYMBOL_DOCK_LABEL).toString(), button_text);
  item->setSizeHint(QSize(std::max(0, hint.width()), std::max(24, hint.height())));
}

void WindowSymbols::_finish_symbol_dock_refresh(SymbolDockRowList* list) {
  // Rows live under a filter that may already hold a query.
  guarded([this] {
    // The signal is sent by hand because setting the same text again would not emit it. The
    // connected filter then hides the new items that do not match the query already typed.
    if (_symbol_dock_search) emit _symbol_dock_search->textChanged(_symbol_dock_search->text());
  });
  guarded([&] {
    if (!_symbol_dock_hint) return;
    // The count includes rows that the filter has hidden, so the hint does not change while the
    // user types a search.
    const int count = list->count();
    const QStringList favorites = _get_chart_symbol_favorites();
    if (!favorites.isEmpty()) {
      _symbol_dock_hint->setText(QStringLiteral("%1 favorite Orvanta symbols.").arg(count));
    } else if (count > 0) {
      _symbol_dock_hint->setText(QStringLiteral("%1 Orvanta symbols available. Favorites are empty.").arg(count));
    } else {
      _symbol_dock_hint->setText(QStringLiteral("No Orvanta symbols are available."));
    }
  });
  // The selection is put back before the rows are styled, because the styling reads each shown
  // row's selected state. The last step also brings the mapping buttons to one width.
  guarded([this] { _sync_symbol_dock_selection(); });
  guarded([&] { list->sync_rows(); });
  guarded([this] { _refresh_symbol_dock_row_styles(); });
}

void WindowSymbols::_sync_symbol_dock_selection(const QString& symbol) {
  QListWidget* list = _symbol_dock_fav_widget;
  if (list == nullptr) return;
  // A blank symbol means "follow the chart": the first panel's symbol is used, or else the combo's
  // text.
  const QString target = upper(symbol.trimmed().isEmpty() ? _primary_chart_symbol() : symbol);
  // Setting the current item emits the selection signal. Without this flag the handler would take
  // it for a click and send the symbol on to the chart that it may just have come from.
  _symbol_dock_syncing = true;
  guarded([&] {
    QListWidgetItem* match = nullptr;
    if (!target.isEmpty()) {
      for (int i = 0; i < list->count() && match == nullptr; ++i) {
        if (_symbol_item_symbol(list->item(i)) == target) match = list->item(i);
      }
    }
    if (match != nullptr) {
      list->setCurrentItem(match);
      list->scrollToItem(match, QAbstractItemView::PositionAtCenter);
    } else {
      // Both calls are needed: clearSelection removes the highlight but leaves a current item, and
      // _on_symbol_dock_selection_changed reads the current item.
      list->clearSelection();
      list->setCurrentItem(nullptr);
    }
  });
  _symbol_dock_syncing = false;
}

// Carries a pick in the dock to the first chart panel, or to the combo if there is no usable
// panel. It does nothing during _sync_symbol_dock_selection or when no item is current.
void WindowSymbols::_on_symbol_dock_selection_changed() {
  if (_symbol_dock_syncing) return;
  QListWidget* list = _symbol_dock_fav_widget;
  if (list == nullptr) return;
  const QString symbol = _symbol_item_symbol(list->currentItem());
  if (symbol.isEmpty()) return;
  const int idx = _primary_chart_panel();
  if (idx < 0) {
    if (BetterComboBox* combo = w.menus().single_symbol_combo) {
      // With no chart to switch, the pick is just noted in the combo, and its signals are held
      // back so that listeners do not take it for a choice made there.
      const QSignalBlocker blocker(combo);
      combo->setCurrentText(symbol);
    }
    return;
  }
  // Picking the symbol that the chart already shows ends here, so the panel is not set again and
  // no change is reported.
  if (upper(hooks.panel_symbol(idx)) == symbol) return;
  QString tf = upper(hooks.panel_timeframe(idx));
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  // The panel is switched first and the window is told afterwards, with the same values. The slot
  // can be a plain 0 because _primary_chart_panel gives no other valid index.
  hooks.panel_set_selection(idx, symbol, tf);
  hooks.on_panel_changed(0, symbol, tf);
}

void WindowSymbols::_refresh_symbol_dock_row_styles() {
  SymbolDockRowList* list = _symbol_dock_fav_widget;
  if (list == nullptr) return;
  // Rows without a widget are styled when they get one.
  for (SymbolDockRowWidget* row : list->shown_rows()) {
    QListWidgetItem* item = list->row_item(row);
    if (item == nullptr) continue;
    guarded([&] { _style_symbol_dock_row_widget(row, item->isSelected()); });
    guarded([&] {
      if (auto* btn = row->findChild<QPushButton*>(MAP_BUTTON_NAME)) {
        // The button carries its own symbols and state from the last styling, so a theme change
        // needs no new lookup. The mapped flag is stored separately because an unmapped button has
        // the system symbol as its brokerSymbol and would otherwise look mapped.
        _style_remote_symbol_mapping_button(btn, btn->property("systemSymbol").toString(),
                                            btn->property("brokerSymbol").toString(),
                                            btn->property("mapped").toBool());
      }
    });
  }
  // This has to follow the styling, which sets the minimum width of a button back to 46 and so
  // undoes part of the common fixed width.
  guarded([&] { _normalize_symbol_dock_button_widths(list); });
}

void WindowSymbols::_style_symbol_dock_row_widget(QWidget* row, bool selected) {
  if (row == nullptr) return;
  const bool light = _light();
  const QString text = light ? QStringLiteral("#111111") : QStringLiteral("#FFD54A");
  QString bg = QStringLiteral("transparent");
  QString border = QStringLiteral("transparent");
  if (selected) {
    bg = light ? QStringLiteral("rgba(37,99,235,24)") : QStringLiteral("rgba(255,213,74,18)");
    border = light ? QStringLiteral("#2563EB") : QStringLiteral("#FFD54A");
  }
  row->setProperty("symbolDockSelected", selected);
  const QString sheet =
      QStringLiteral("QWidget#symbolDockRowWidget { background: %1; border: 1px solid %2; border-radius: 8px; }"
                     " QLabel#symbolDockRowLabel { background: transparent; border: none; padding: 0px;"
                     " font-weight: 600; color: %3; }")
          .arg(bg, border, text);
  // Setting an equal sheet would only re-polish the row once more.
  if (row->styleSheet() != sheet) row->setStyleSheet(sheet);
}

WindowSymbols::MappingButtonColors WindowSymbols::_remote_symbol_mapping_button_colors(bool mapped) const {
  const bool light = _light();
  if (mapped) {
    if (light) {
      return {QStringLiteral("#16A34A"), QStringLiteral("rgba(22,163,74,110)"), QStringLiteral("rgba(22,163,74,10)"),
              QStringLiteral("rgba(22,163,74,20)")};
    }
    return {QStringLiteral("#4ADE80"), QStringLiteral("rgba(74,222,128,136)"), QStringLiteral("rgba(74,222,128,10)"),
            QStringLiteral("rgba(74,222,128,18)")};
  }
  if (light) {
    return {QStringLiteral("#6B7280"), QStringLiteral("rgba(107,114,128,82)"), QStringLiteral("rgba(107,114,128,8)"),
            QStringLiteral("rgba(107,114,128,14)")};
  }
  return {QStringLiteral("#FFD54A"), QStringLiteral("rgba(255,213,74,128)"), QStringLiteral("rgba(255,213,74,10)"),
          QStringLiteral("rgba(255,213,74,18)")};
}

void WindowSymbols::_style_remote_symbol_mapping_button(QPushButton* button, const QString& system_symbol,
                                                        const QString& broker_symbol, bool mapped) {
  if (button == nullptr) return;
  const QString system = upper(system_symbol);
  QString broker = upper(broker_symbol);
  // The tooltip and the stored property fall back to the system symbol. Whether the button looks
  // mapped depends on the mapped argument, which the caller works out from the broker symbol
  // before this fallback.
  if (broker.isEmpty()) broker = system;
  const MappingButtonColors c = _remote_symbol_mapping_button_colors(mapped);
  button->setObjectName(QStringLiteral("symbolDockMapButton"));
  button->setProperty("mapped", mapped);
  button->setProperty("systemSymbol", system);
  button->setProperty("brokerSymbol", broker);
  button->setCursor(Qt::PointingHandCursor);
  // A click on the button leaves the keyboard focus where it was, for example in the search field.
  button->setFocusPolicy(Qt::NoFocus);
  button->setDefault(false);
  button->setAutoDefault(false);
  button->setFlat(false);
  button->setToolTip(SymbolCatalogLabels::shown_tooltip(
      QStringLiteral("Broker symbol for %1: %2\nClick to edit. Leave the value empty to use the Orvanta symbol name.")
          .arg(system, broker)));
  const QString sheet =
      QStringLiteral("QPushButton#symbolDockMapButton { padding: 0px 6px 0px 6px; border-radius: 5px;"
                     " border: 1px solid %1; background: %2; color: %3; font-size: 8px; font-weight: 700;"
                     " min-height: 18px; }"
                     " QPushButton#symbolDockMapButton:hover, QPushButton#symbolDockMapButton:pressed"
                     " { background: %4; }")
          .arg(c.border, c.background, c.text, c.hover);
  if (button->styleSheet() != sheet) button->setStyleSheet(sheet);
  button->adjustSize();
  button->setFixedHeight(18);
  // The same 46 is the lower limit in _normalize_symbol_dock_button_widths, so a button does not
  // jump in size between being styled and being given the common width.
  button->setMinimumWidth(46);
}

void WindowSymbols::_normalize_symbol_dock_button_widths(QListWidget* list) {
  if (list == nullptr) list = _symbol_dock_fav_widget;
  // The dock's rows without a widget count through their measured buttons.
  const bool dock = list != nullptr && list == _symbol_dock_fav_widget.data();
  const QList<QPushButton*> buttons = mapping_buttons(list);
  int widest = dock ? _symbol_dock_button_widest : 0;
  for (QPushButton* b : buttons) widest = std::max(widest, b->sizeHint().width());
  // With no button measured or shown there is nothing to align, and the stored common width keeps
  // its value.
  if (widest <= 0) return;
  // Two pixels are added and the result is held between 46 and 132: a widest button of 40 gives
  // 46, 70 gives 72 and 200 gives 132. The upper limit keeps a long broker name from taking the
  // label's room.
  const int width = std::clamp(widest + 2, 46, 132);
  for (QPushButton* b : buttons) b->setFixedWidth(width);
  if (dock) _symbol_dock_button_width = width;
}

void WindowSymbols::_add_symbol_dock_item(QListWidget* list, const QString& symbol,
                                          const SymbolCatalogLabels& labels) {
  const QString sym = upper(symbol);
  if (list == nullptr || sym.isEmpty()) return;
  const QString label = labels.display_label(sym);
  const QString tip = SymbolCatalogLabels::shown_tooltip(labels.tooltip_text(sym));

  auto* item = new QListWidgetItem();
  // The text stays blank because the row widget shows the label; a text here would be painted by
  // the list as well. Search and lookup use the roles set below.
  item->setText(QString());
  item->setData(Qt::UserRole, sym);
  item->setData(ROLE_SYMBOL_DOCK_FILTER_TEXT, label + QLatin1Char(' ') + sym);
  item->setData(ROLE_SYMBOL_DOCK_LABEL, label);
  item->setToolTip(tip);

  QString button_text;  // null: no mapping button
  const std::int64_t account_id = hooks.selected_remote_mapping_account_id ? hooks.selected_remote_mapping_account_id() : 0;
  if (account_id > 0) {
    QString broker;
    guarded([&] { broker = upper(hooks.get_broker_symbol(account_id, sym)); });
    // The role is set even when the broker symbol is empty. Its presence alone tells
    // _bind_symbol_dock_row to show a button, and its content tells whether that button is mapped.
    item->setData(ROLE_SYMBOL_DOCK_BROKER, broker);
    button_text = broker.isEmpty() ? sym : broker;
    _symbol_dock_button_widest = std::max(_symbol_dock_button_widest, _measure_symbol_dock_button(button_text));
  }
  // The row widget itself is made once the row comes into view.
  const QSize hint = _measure_symbol_dock_row(label, button_text);
  item->setSizeHint(QSize(std::max(0, hint.width()), std::max(24, hint.height())));
  // The item joins the list last, with its data and size complete, so a row bound to it finds
  // everything in place. From here on the list owns it.
  list->addItem(item);
}

// Makes the bare row with its label and no mapping button; _bind_symbol_dock_row adds the button
// when an item needs one. The hidden measuring row comes from here too, so a change to margins or
// spacing reaches the measured sizes as well.
SymbolDockRowWidget* WindowSymbols::_make_symbol_dock_row(std::function<void()> activate, QWidget* parent) {
  auto* row = new SymbolDockRowWidget(std::move(activate), parent);
  row->setMinimumHeight(24);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(8);
  auto* text = new QLabel(row);
  text->setObjectName(ROW_LABEL_NAME);
  text->setTextFormat(Qt::PlainText);
  text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Lets mouse events pass through the label to the row widget, which would otherwise not get
  // clicks made on the text.
  text->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  layout->addWidget(text, 1);
  return row;
}

QPushButton* WindowSymbols::_add_symbol_dock_map_button(SymbolDockRowWidget* row) {
  auto* btn = new QPushButton(row);
  btn->setObjectName(MAP_BUTTON_NAME);
  // The connection's context is the window, which outlives the list and its rows, so both are held
  // through pointers that turn null when the widget is deleted.
  QPointer<SymbolDockRowList> list(_symbol_dock_fav_widget);
  QPointer<SymbolDockRowWidget> row_ptr(row);
  QObject::connect(btn, &QPushButton::clicked, &w, [this, list, row_ptr] {
    if (!list || !row_ptr) return;
    // The row may show another symbol once the list has moved, so the
    // symbol is read before anything else happens.
    QListWidgetItem* item = list->row_item(row_ptr);
    const QString sym = _symbol_item_symbol(item);
    if (sym.isEmpty()) return;
    // Making the item current also runs the selection handler, which may switch the first chart to
    // this symbol before the editor opens. The symbol to edit was read above and is not affected.
    list->setCurrentItem(item);
    w._safe_call(QStringLiteral("_edit_remote_symbol_mapping_for_symbol"), {sym});
  });
  if (auto* layout = qobject_cast<QBoxLayout*>(row->layout())) {
    layout->addWidget(btn, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
  return btn;
}

// Fills a row from an item, whatever the row showed before. Every part that depends on the item
// has to be set here, or a reused row would keep something of its former symbol.
void WindowSymbols::_bind_symbol_dock_row(SymbolDockRowWidget* row, QListWidgetItem* item) {
  if (row == nullptr || item == nullptr) return;
  const QString sym = _symbol_item_symbol(item);
  const QString tip = item->toolTip();
  row->setToolTip(tip);
  if (auto* text = direct_child<QLabel>(row, ROW_LABEL_NAME)) {
    text->setText(item->data(ROLE_SYMBOL_DOCK_LABEL).toString());
    text->setToolTip(tip);
  }
  QPushButton* btn = direct_child<QPushButton>(row, MAP_BUTTON_NAME);
  const QVariant broker_data = item->data(ROLE_SYMBOL_DOCK_BROKER);
  if (broker_data.isValid()) {
    const QString broker = upper(broker_data.toString());
    if (btn == nullptr) btn = _add_symbol_dock_map_button(row);
    btn->setText(broker.isEmpty() ? sym : broker);
    _style_remote_symbol_mapping_button(btn, sym, broker, !broker.isEmpty());
    // The common width covers the items without a row widget too, so a row that scrolls into view
    // lines up with the others at once.
    if (_symbol_dock_button_width > 0) btn->setFixedWidth(_symbol_dock_button_width);
    // A child added to a row that is already visible starts hidden, so a new button needs this
    // call to appear.
    if (btn->isHidden()) btn->show();
  } else if (btn != nullptr) {
    // A row of the remote account's list now shows a row without a button;
    // the button may be in its own click, so it goes at the next turn.
    btn->hide();
    // Until the event loop deletes it, the button is still a child of the row. Without its name it
    // is no longer found, so a bind in the meantime makes a new button instead of reusing one that
    // is about to go.
    btn->setObjectName(QString());
    btn->deleteLater();
  }
  _style_symbol_dock_row_widget(row, item->isSelected());
}

// Sets up one pass of measuring: the hidden widgets, their styling and the cache that fits the
// present fonts and sheets. It must run before the _measure methods in each refresh, because the
// style may have changed since the last one.
void WindowSymbols::_prepare_symbol_dock_measures() {
  _symbol_dock_measures_now = nullptr;
  _symbol_dock_text_extents.stop();
  if (!_symbol_dock_measure_row) {
    // This row has no parent and is owned by the member, so it is never shown. Its button sits in
    // the layout in the same way as in real rows, which makes the row's size hint include it.
    _symbol_dock_measure_row.reset(_make_symbol_dock_row({}, nullptr));
    auto* btn = new QPushButton(_symbol_dock_measure_row.get());
    btn->setObjectName(MAP_BUTTON_NAME);
    if (auto* layout = qobject_cast<QBoxLayout*>(_symbol_dock_measure_row->layout())) {
      layout->addWidget(btn, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  if (!_symbol_dock_measure_button && _symbol_dock_fav_widget && _symbol_dock_fav_widget->parentWidget()) {
    // Beside the list, where the buttons of the rows get their font.
    _symbol_dock_measure_button = new QPushButton(_symbol_dock_fav_widget->parentWidget());
    _symbol_dock_measure_button->hide();
  }
  // Size does not depend on the mapped colours.
  const QString any = QStringLiteral("X");
  SymbolDockRowWidget* row = _symbol_dock_measure_row.get();
  QLabel* text = direct_child<QLabel>(row, ROW_LABEL_NAME);
  QPushButton* row_btn = direct_child<QPushButton>(row, MAP_BUTTON_NAME);
  if (row_btn != nullptr) _style_remote_symbol_mapping_button(row_btn, any, any, false);
  if (_symbol_dock_measure_button) _style_remote_symbol_mapping_button(_symbol_dock_measure_button, any, any, false);

  // What a measured size depends on besides its texts.
  QStringList context{QString::number(qHash(qApp->styleSheet())), QApplication::font().key()};
  for (QWidget* widget : std::initializer_list<QWidget*>{text, row_btn, _symbol_dock_measure_button.data()}) {
    if (widget == nullptr) continue;
    // A widget takes its font from the style sheet when it is polished. Without this call a hidden
    // widget could report the font from before the sheet was applied, and sizes would be stored
    // under the wrong key.
    widget->ensurePolished();
    context << widget->font().key() << widget->styleSheet();
  }
  // Up to five contexts are held, for example after a few theme or font changes; the next pass
  // then starts afresh. The clearing comes before the reference is taken, which would otherwise
  // point to a removed entry.
  if (_symbol_dock_measures.size() > 4) _symbol_dock_measures.clear();
  // The separator keeps neighbouring parts apart, so that "ab" with "c" and "a" with "bc" do not
  // share a key.
  DockMeasures& measures = _symbol_dock_measures[context.join(QChar(0x1f))];
  // The limit is checked once per pass, not at each insert, so a cache may grow past it during a
  // pass and is emptied at the start of the next.
  if (measures.rows.size() > 50000) measures.rows.clear();
  if (measures.buttons.size() > 50000) measures.buttons.clear();
  _symbol_dock_measures_now = &measures;
  if (text != nullptr && row_btn != nullptr && _symbol_dock_measure_button) {
    _symbol_dock_text_extents.use_fonts(text->font(), row_btn->font(), _symbol_dock_measure_button->font());
  }
}

// Measures with the hidden row rather than with a widget per item, which lets a long list have
// sizes before any row is made. Without that row the answer is the minimum height of 24 and no
// width.
QSize WindowSymbols::_measure_symbol_dock_row(const QString& label, const QString& button_text) {
  SymbolDockRowWidget* row = _symbol_dock_measure_row.get();
  if (row == nullptr) return QSize(0, 24);
  // Rows whose texts take the same room have the same size.
  const QString key = _symbol_dock_text_extents.row_key(label, button_text);
  if (_symbol_dock_measures_now != nullptr) {
    const auto it = _symbol_dock_measures_now->rows.constFind(key);
    if (it != _symbol_dock_measures_now->rows.constEnd()) return *it;
  }
  if (auto* text = direct_child<QLabel>(row, ROW_LABEL_NAME)) text->setText(label);
  if (QPushButton* btn = direct_child<QPushButton>(row, MAP_BUTTON_NAME)) {
    // The test is for null, not for empty: null stands for a row without a button. A hidden widget
    // takes no room in the layout, so such a row is measured by its label alone.
    if (button_text.isNull()) {
      btn->hide();
    } else {
      btn->setText(button_text);
      btn->show();
    }
  }
  const QSize size = row->sizeHint();
  if (_symbol_dock_measures_now != nullptr) _symbol_dock_measures_now->rows.insert(key, size);
  return size;
}

// Uses the button beside the list, not the one in the measuring row, because the two can have
// different fonts. The result feeds the common button width; without a button it is 0 and leaves
// the widest value as it was.
int WindowSymbols::_measure_symbol_dock_button(const QString& text) {
  if (!_symbol_dock_measure_button) return 0;
  const QString key = _symbol_dock_text_extents.side_button_key(text);
  if (_symbol_dock_measures_now != nullptr) {
    const auto it = _symbol_dock_measures_now->buttons.constFind(key);
    if (it != _symbol_dock_measures_now->buttons.constEnd()) return *it;
  }
  _symbol_dock_measure_button->setText(text);
  const int width = _symbol_dock_measure_button->sizeHint().width();
  if (_symbol_dock_measures_now != nullptr) _symbol_dock_measures_now->buttons.insert(key, width);
  return width;
}

void WindowSymbols::_add_symbol_list_item(QListWidget* list, const QString& symbol,
                                          const SymbolCatalogLabels& labels) {
  const QString sym = upper(symbol);
  if (list == nullptr || sym.isEmpty()) return;
  // Dialog lists have no row widgets, so the item shows the label itself. The dialog's search
  // looks at this visible text, while add and remove use the symbol stored in the role.
  auto* item = new QListWidgetItem(labels.display_label(sym));
  item->setData(Qt::UserRole, sym);
  item->setToolTip(SymbolCatalogLabels::shown_tooltip(labels.tooltip_text(sym)));
  list->addItem(item);
}

void WindowSymbols::_edit_remote_symbol_mapping_for_symbol(const QString& system_symbol) {
  const QString sym = upper(system_symbol);
  if (sym.isEmpty()) return;
  const std::int64_t account_id = hooks.selected_remote_mapping_account_id();
  if (account_id <= 0) return;
  QString current;
  guarded([&] { current = upper(hooks.get_broker_symbol(account_id, sym)); });
  // The prompt opens with the present mapping, or with the symbol's own name if there is none, so
  // pressing OK at once hands back what was in force.
  const std::optional<QString> entered = hooks.ask_text(
      &w, QStringLiteral("Broker Symbol Mapping"),
      QStringLiteral("Broker symbol for %1 on this remote account:\nLeave empty to use the Orvanta symbol name.")
          .arg(sym),
      current.isEmpty() ? sym : current);
  if (!entered.has_value()) return;
  QString stored;
  try {
    // What the hook returns, and not what was typed, decides the message below: an empty answer is
    // reported as cleared, any other as the new mapping.
    stored = upper(hooks.set_broker_symbol(account_id, sym, *entered));
  } catch (...) {
    stored.clear();  // a failed store reads as a cleared mapping
  }
  // The dock is refreshed after the store, since its items read the broker symbol while they are
  // rebuilt. The trade and order windows follow.
  guarded([this] { _refresh_symbol_dock(); });
  guarded([this] { w.trade_monitor()._refresh_live_trades_window(); });
  guarded([this] { w.chart_trading()._refresh_pending_orders_window(); });
  guarded([this] { w.trade_monitor()._schedule_live_trades_poll(true); });
  const QString message = stored.isEmpty()
                              ? QStringLiteral("Cleared broker symbol mapping for %1.").arg(sym)
                              : QStringLiteral("Mapped %1 to broker symbol %2.").arg(sym, stored);
  guarded([&] { w.statusBar()->showMessage(message, SYMBOL_MAPPING_MESSAGE_MS); });
}

// ---- Dialogs ------------------------------------------------------------------

void WindowSymbols::_show_dialog(QDialog* dialog) {
  if (dialog == nullptr) return;
  guarded([&] { w.docks()._center_on_main(dialog); });
  // show returns at once although the dialogs are modal, so the caller goes on; exec, the
  // fallback, would hold it until the dialog is closed.
  try {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
  } catch (...) {
    guarded([&] { dialog->exec(); });
  }
}

void WindowSymbols::_open_symbol_list_dialog() {
  // The dialog is built on first use and kept. Its lists are refilled on each opening, before it
  // is shown, so changes made while it was closed appear.
  if (!_symbol_list_modal) _build_symbol_list_modal();
  guarded([this] { _refresh_symbol_list_dialog(); });
  _show_dialog(_symbol_list_modal);
}

QDialog* WindowSymbols::_build_symbol_list_modal() {
  auto* dlg = new QDialog(&w);
  dlg->setObjectName(QStringLiteral("symbolListModal"));
  dlg->setWindowTitle(QStringLiteral("Symbol List"));
  dlg->setModal(true);
  dlg->resize(920, 640);
  auto* root = new QVBoxLayout(dlg);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  root->addWidget(header_label(QStringLiteral("Symbol List"), 800, 14, dlg));
  auto* search = new QLineEdit(dlg);
  search->setObjectName(QStringLiteral("symbolListSearch"));
  search->setPlaceholderText(QStringLiteral("Search symbols..."));
  root->addWidget(search);

  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  // Builds one half of the dialog and returns its frame; the list and the hint come back through
  // the reference arguments. The lists allow several rows to be selected, which the add and remove
  // methods rely on by going through all selected items.
  auto make_side = [dlg](const QString& title, const QString& list_name, QListWidget*& list, QLabel*& hint) {
    auto* frame = new QFrame(dlg);
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(8);
    lay->addWidget(header_label(title, 700, 0, frame));
    list = new QListWidget(frame);
    list->setObjectName(list_name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lay->addWidget(list, 1);
    hint = new QLabel(frame);
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    lay->addWidget(hint);
    return frame;
  };
  QListWidget* all_list = nullptr;
  QLabel* all_hint = nullptr;
  QListWidget* fav_list = nullptr;
  QLabel* fav_hint = nullptr;
  QFrame* left = make_side(QStringLiteral("All symbols"), QStringLiteral("symbolListWidget"), all_list, all_hint);
  all_hint->setObjectName(QStringLiteral("symbolListHint"));
  all_hint->setText(QStringLiteral("Loading symbols..."));

  auto* middle = new QVBoxLayout();
  middle->setSpacing(8);
  middle->addStretch(1);
  auto* add_btn = new QPushButton(QStringLiteral("Add →"), dlg);
  auto* remove_btn = new QPushButton(QStringLiteral("← Remove"), dlg);
  for (QPushButton* b : {add_btn, remove_btn}) {
    b->setCursor(Qt::PointingHandCursor);
    b->setEnabled(false);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the search
    // field could then press one of them.
    b->setAutoDefault(false);
    middle->addWidget(b);
  }
  middle->addStretch(1);
  QFrame* right = make_side(QStringLiteral("Favorite symbols"), QStringLiteral("symbolFavWidget"), fav_list, fav_hint);
  row->addWidget(left, 1);
  row->addLayout(middle);
  row->addWidget(right, 1);
  root->addLayout(row, 1);

  auto* footer = new QHBoxLayout();
  auto* refresh_btn = new QPushButton(QStringLiteral("Refresh from server"), dlg);
  refresh_btn->setCursor(Qt::PointingHandCursor);
  refresh_btn->setAutoDefault(false);
  auto* catalog_btn = new QPushButton(QStringLiteral("Symbol Catalog"), dlg);
  catalog_btn->setFlat(true);
  catalog_btn->setCursor(Qt::PointingHandCursor);
  catalog_btn->setAutoDefault(false);
  catalog_btn->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; color: #4da3ff;"
                     " text-decoration: underline; padding: 4px 6px 4px 6px; }"));
  auto* close_btn = new QPushButton(QStringLiteral("Close"), dlg);
  close_btn->setAutoDefault(false);
  footer->addWidget(refresh_btn);
  footer->addWidget(catalog_btn);
  footer->addStretch(1);
  footer->addWidget(close_btn);
  root->addLayout(footer);

  _symbol_list_modal = dlg;
  _symbol_list_search = search;
  _symbol_list_widget = all_list;
  _symbol_list_hint = all_hint;
  _symbol_fav_widget = fav_list;
  _symbol_fav_hint = fav_hint;
  _symbol_list_btn_add = add_btn;
  _symbol_list_btn_remove = remove_btn;
  _symbol_list_btn_refresh = refresh_btn;
  _symbol_list_btn_catalog = catalog_btn;

  // The buttons call operations by name, and these names have to match those in
  // register_operations, which the compiler does not check.
  QObject::connect(refresh_btn, &QPushButton::clicked, &w,
                   [this] { w._safe_call(QStringLiteral("_refresh_symbol_list_from_server_dialog")); });
  QObject::connect(catalog_btn, &QPushButton::clicked, &w,
                   [this] { w._safe_call(QStringLiteral("_open_symbol_catalog_dialog")); });
  // Closing hides the dialog without deleting it, so the member pointers stay usable and the next
  // opening shows the same widgets.
  QObject::connect(close_btn, &QPushButton::clicked, dlg, &QDialog::close);

  if (!_symbol_list_filter_hooked) {
    QObject::connect(search, &QLineEdit::textChanged, all_list, [all_list](const QString& text) {
      const QString query = text.trimmed().toLower();
      for (int i = 0; i < all_list->count(); ++i) {
        QListWidgetItem* item = all_list->item(i);
        item->setHidden(!query.isEmpty() && !item->text().toLower().contains(query));
      }
    });
    _symbol_list_filter_hooked = true;
  }
  if (!_symbol_fav_hooked) {
    // A button and a double click share one action that works on the selection, so a double click
    // needs no handling of its own item.
    auto add = [this] { w._safe_call(QStringLiteral("_symbol_dialog_add_selected_to_favorites")); };
    auto remove = [this] { w._safe_call(QStringLiteral("_symbol_dialog_remove_selected_from_favorites")); };
    QObject::connect(add_btn, &QPushButton::clicked, &w, add);
    QObject::connect(all_list, &QListWidget::itemDoubleClicked, &w, add);
    QObject::connect(remove_btn, &QPushButton::clicked, &w, remove);
    QObject::connect(fav_list, &QListWidget::itemDoubleClicked, &w, remove);
    // Each button follows the selection of its own list. The refresh methods switch both off, and
    // the next selection change brings the right one back through here.
    auto update_buttons = [this] {
      guarded([this] {
        if (_symbol_list_btn_add && _symbol_list_widget)
          _symbol_list_btn_add->setEnabled(!_symbol_list_widget->selectedItems().isEmpty());
        if (_symbol_list_btn_remove && _symbol_fav_widget)
          _symbol_list_btn_remove->setEnabled(!_symbol_fav_widget->selectedItems().isEmpty());
      });
    };
    QObject::connect(all_list, &QListWidget::itemSelectionChanged, &w, update_buttons);
    QObject::connect(fav_list, &QListWidget::itemSelectionChanged, &w, update_buttons);
    _symbol_fav_hooked = true;
  }
  return dlg;
}

void WindowSymbols::_refresh_symbol_list_dialog() {
  if (!_symbol_list_widget) return;
  const SymbolCatalogLabels labels = _labels();
  QStringList symbols = labels.catalog_symbols();
  // With an empty catalog, as before a first sync, the dialog offers the built-in default symbols,
  // so favourites can still be chosen.
  if (symbols.isEmpty()) {
    for (const QString& s : config::default_symbols()) symbols << upper(s);
  }
  guarded([&] {
    _symbol_list_widget->clear();
    for (const QString& s : symbols) _add_symbol_list_item(_symbol_list_widget, s, labels);
    // Refilling makes all rows visible again, so the filter is run once more with the text still
    // in the search field.
    if (_symbol_list_search) emit _symbol_list_search->textChanged(_symbol_list_search->text());
  });
  guarded([&] {
    if (!_symbol_list_hint) return;
    QString hint = QStringLiteral("%1 Orvanta symbols loaded.").arg(_symbol_list_widget->count());
    const QString url = state_text(w._store, STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_URL).trimmed();
    const QString status = state_text(w._store, STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS).trimmed();
    // A stored source address takes precedence and the status is then left out; the status appears
    // when there is no address, and with neither the hint gives just the count.
    if (!url.isEmpty()) {
      hint += QStringLiteral(" Source: %1").arg(url);
    } else if (!status.isEmpty()) {
      hint += QStringLiteral(" Sync status: %1.").arg(status);
    }
    _symbol_list_hint->setText(hint);
  });
  guarded([this] { _symbol_dialog_load_favorites_list(); });
  guarded([this] { _symbol_dialog_update_mode_ui(); });
}

void WindowSymbols::_refresh_symbol_list_from_server_dialog() {
  guarded([this] {
    if (_symbol_list_hint) _symbol_list_hint->setText(QString::fromLatin1(CATALOG_MSG_REFRESHING));
  });
  _sync_symbols_from_server(true);
  // A single delayed refresh shows what the store holds by then. A sync that takes longer is not
  // lost, because the applied hook refreshes the dialog again when its result arrives.
  QTimer::singleShot(SYMBOL_DIALOG_REFRESH_DELAY_MS, &w,
                     [this] { w._safe_call(QStringLiteral("_refresh_symbol_list_dialog")); });
}

void WindowSymbols::_open_symbol_catalog_dialog() {
  if (!_symbol_catalog_modal) _build_symbol_catalog_modal();
  guarded([this] { _refresh_symbol_catalog_dialog(); });
  _show_dialog(_symbol_catalog_modal);
}

QDialog* WindowSymbols::_build_symbol_catalog_modal() {
  auto* dlg = new QDialog(&w);
  dlg->setObjectName(QStringLiteral("symbolCatalogModal"));
  dlg->setWindowTitle(QStringLiteral("Symbol Catalog"));
  dlg->setModal(true);
  dlg->resize(760, 460);
  auto* root = new QVBoxLayout(dlg);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  root->addWidget(header_label(QStringLiteral("Symbol Catalog"), 800, 14, dlg));
  auto* info = new QLabel(dlg);
  info->setTextFormat(Qt::PlainText);
  info->setWordWrap(true);
  root->addWidget(info);
  auto* table = new QTableWidget(0, 4, dlg);
  table->setObjectName(QStringLiteral("symbolCatalogTable"));
  table->setHorizontalHeaderLabels(
      {QStringLiteral("Symbol"), QStringLiteral("Digits"), QStringLiteral("Point"), QStringLiteral("Point Value USD")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 4; ++c) table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  root->addWidget(table, 1);
  auto* footer = new QHBoxLayout();
  auto* fetch = new QPushButton(QStringLiteral("Fetch"), dlg);
  fetch->setCursor(Qt::PointingHandCursor);
  fetch->setAutoDefault(false);
  auto* close_btn = new QPushButton(QStringLiteral("Close"), dlg);
  close_btn->setAutoDefault(false);
  footer->addWidget(fetch);
  footer->addStretch(1);
  footer->addWidget(close_btn);
  root->addLayout(footer);

  _symbol_catalog_modal = dlg;
  _symbol_catalog_info = info;
  _symbol_catalog_table = table;
  _symbol_catalog_fetch_btn = fetch;
  QObject::connect(fetch, &QPushButton::clicked, &w,
                   [this] { w._safe_call(QStringLiteral("_fetch_symbol_catalog_from_dialog")); });
  QObject::connect(close_btn, &QPushButton::clicked, dlg, &QDialog::close);
  return dlg;
}

void WindowSymbols::_refresh_symbol_catalog_dialog() {
  if (!_symbol_catalog_table) return;
  std::vector<ChartSymbolMetadata> rows;
  try {
    rows = w._store.list_chart_symbol_metadata();
  } catch (...) {
    // A failed read shows an empty table with a count of 0, while the sync status and last error
    // below are still filled in.
    rows.clear();
  }
  guarded([&] {
    QTableWidget* t = _symbol_catalog_table;
    // Going to zero rows first deletes the old cells, and the table then takes ownership of the
    // new ones.
    t->setRowCount(0);
    t->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const ChartSymbolMetadata& m = rows[static_cast<size_t>(r)];
      t->setItem(r, 0, new QTableWidgetItem(upper(m.symbol)));
      t->setItem(r, 1, new QTableWidgetItem(QString::number(m.digits)));
      t->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(format_real(m.point))));
      t->setItem(r, 3, new QTableWidgetItem(QString::fromStdString(format_real(m.point_value_usd))));
    }
  });
  guarded([&] {
    if (!_symbol_catalog_info) return;
    QString status = state_text(w._store, STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS).trimmed();
    if (status.isEmpty()) status = QStringLiteral("unknown");
    const QString api_base = state_text(w._store, STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE).trimmed();
    const QString url = state_text(w._store, STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_URL).trimmed();
    const QString error = state_text(w._store, STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR).trimmed();
    QString text =
        QStringLiteral("%1 symbols in local chart catalog. Sync status: %2.").arg(rows.size()).arg(status);
    if (!url.isEmpty()) text += QStringLiteral(" Source URL: %1").arg(url);
    if (!api_base.isEmpty()) text += QStringLiteral(" Source: %1").arg(api_base);
    if (!error.isEmpty()) text += QStringLiteral("\nLast error: %1").arg(error.left(CATALOG_LOG_ERROR_MAX_CHARS));
    _symbol_catalog_info->setText(text);
  });
}

void WindowSymbols::_fetch_symbol_catalog_from_dialog() {
  guarded([this] {
    if (_symbol_catalog_info) _symbol_catalog_info->setText(QStringLiteral("Fetching symbol catalog from server..."));
  });
  _sync_symbols_from_server(true);
  QTimer::singleShot(SYMBOL_DIALOG_REFRESH_DELAY_MS, &w,
                     [this] { w._safe_call(QStringLiteral("_refresh_symbol_catalog_dialog")); });
}

// ---- Favourites and account caches ----------------------------------------------

QStringList WindowSymbols::_load_chart_symbol_favorites() { return FavouriteSymbols::load_favorites(w._store); }

void WindowSymbols::_save_chart_symbol_favorites(const QStringList& favorites) {
  FavouriteSymbols::save_favorites(w._store, favorites);
}

// Stores the favourites and redraws the dock. The combo and the chart panels are not touched, so
// callers follow up with _apply_active_symbols_to_ui.
void WindowSymbols::_set_chart_symbol_favorites(const QStringList& favorites) {
  _save_chart_symbol_favorites(favorites);
  guarded([this] { _refresh_symbol_dock(); });
}

Json WindowSymbols::_load_trade_account_symbol_cache_map() { return FavouriteSymbols::load_cache_map(w._store); }

void WindowSymbols::_save_trade_account_symbol_cache_map(const Json& map) {
  FavouriteSymbols::save_cache_map(w._store, map);
}

QStringList WindowSymbols::_get_cached_symbols_for_account(std::int64_t account_id) {
  return FavouriteSymbols::get_cached_symbols_for_account(w._store, account_id);
}

void WindowSymbols::_set_cached_symbols_for_account(std::int64_t account_id, const QStringList& symbols) {
  FavouriteSymbols::set_cached_symbols_for_account(w._store, account_id, symbols);
}

void WindowSymbols::_refresh_remote_symbols_cache_async() {
  bool needs_proxy = false;
  std::int64_t account_id = 0;
  guarded([&] {
    needs_proxy = hooks.selected_account_requires_proxy();
    account_id = hooks.selected_account_local_id();
  });
  // Local accounts have no remote symbol list. The defaults above lead here as well if the hooks
  // could not be read, so no fetch starts for an unknown account.
  if (!needs_proxy || account_id <= 0) return;
  const WindowTradeAccounts::ProxyConnection conn = w.trade_accounts()._get_proxy_chart_connection();
  const QString host = conn.host.trimmed();
  const QString session = conn.session.trimmed();
  if (host.isEmpty() || session.isEmpty() || conn.port <= 0) return;

  auto* worker = new RemoteSymbolsCacheWorker(host, conn.port, session, hooks.proxy_symbols_list);
  // The account id is captured now, so the answer is stored for the account it was asked for even
  // if the user selects another meanwhile. The queued connection brings the slot back to the
  // window's thread, where it may touch widgets.
  QObject::connect(
      worker, &RemoteSymbolsCacheWorker::resultReady, &w,
      [this, account_id](bool ok, const QStringList& symbols, const QString&) {
        guarded([&] { _on_remote_symbols_cache_result(account_id, ok, symbols); });
      },
      Qt::QueuedConnection);
  if (!w.workers().start_background_worker(worker, QString::fromLatin1(SLOT_SYMBOL_CACHE_WORKER))) {
    // The registry has let go of the worker; the fetch runs here instead.
    QObject::disconnect(worker, nullptr, &w, nullptr);
    const ProxySymbolsResult r =
        RemoteSymbolsCacheWorker::run_fetch(hooks.proxy_symbols_list, host, conn.port, session);
    guarded([&] { _on_remote_symbols_cache_result(account_id, r.ok, r.symbols); });
  }
}

void WindowSymbols::_on_remote_symbols_cache_result(std::int64_t account_id, bool ok, const QStringList& symbols) {
  // A failed fetch leaves the cached list of the account as it was.
  if (!ok) return;
  _set_cached_symbols_for_account(account_id, symbols);
  bool still_selected = false;
  // The result is stored in any case, but the active list is applied only for the account still
  // selected. If it was asked for account 3 and account 5 is selected now, the symbols go to the
  // cache of 3 and the combo and panels stay as they are.
  guarded([&] { still_selected = hooks.selected_account_requires_proxy() && hooks.selected_account_local_id() == account_id; });
  if (still_selected) {
    guarded([this] { _apply_active_symbols_to_ui(); });
    guarded([this] { _refresh_symbol_dock(); });
  }
  if (_symbol_list_dialog) {
    guarded([this] { _symbol_dialog_load_favorites_list(); });
    guarded([this] { _symbol_dialog_update_mode_ui(); });
  }
}

QStringList WindowSymbols::_get_active_symbols_for_ui() { return _get_active_symbols_for_ui(_labels()); }

// Takes the labels from the caller, so that a dock refresh chooses its symbols and makes their
// texts from the same read. The catalog stays empty if it cannot be read, and the choice is then
// made from the favourites and the defaults.
QStringList WindowSymbols::_get_active_symbols_for_ui(const SymbolCatalogLabels& labels) {
  QStringList catalog;
  guarded([&] { catalog = labels.catalog_symbols(); });
  return FavouriteSymbols::active_symbols(_get_chart_symbol_favorites(), catalog, config::default_symbols());
}

void WindowSymbols::_apply_active_symbols_to_ui() {
  QStringList active;
  try {
    active = _get_active_symbols_for_ui();
  } catch (...) {
    active = config::default_symbols();
  }
  const SymbolCatalogLabels labels = _labels();

  guarded([&] {
    BetterComboBox* combo = w.menus().single_symbol_combo;
    if (combo == nullptr) return;
    // This must be read before the combo is cleared, because without a chart panel the primary
    // symbol is the combo's own current text.
    const QString target = _primary_chart_symbol();
    QStringList entries;
    for (const QString& s : active) {
      const QString u = upper(s);
      if (!u.isEmpty()) entries << u;
    }
    // The symbol in use stays on offer even if it is not active: with EURUSD and XAUUSD active and
    // GBPUSD on the chart, the combo gets GBPUSD as a third entry.
    if (!target.isEmpty() && !entries.contains(target)) entries << target;
    const QMap<QString, QString> tips = labels.combo_tooltips(entries);
    {
      // Clearing and refilling moves the current entry several times, and listeners would take
      // each move for a choice. The block ends before the wanted symbol is set.
      const QSignalBlocker blocker(combo);
      combo->clear();
      for (int i = 0; i < entries.size(); ++i) {
        combo->addItem(entries[i]);
        const QString tip = tips.value(entries[i]);
        combo->setItemData(i, SymbolCatalogLabels::shown_tooltip(tip.isEmpty() ? entries[i] : tip),
                           Qt::ToolTipRole);
      }
    }
    if (!target.isEmpty()) combo->setCurrentText(target);
  });

  const int count = hooks.panel_count ? hooks.panel_count() : 0;
  for (int i = 0; i < count; ++i) {
    guarded([&] {
      const QString symbol = upper(hooks.panel_symbol(i));
      QString tf = upper(hooks.panel_timeframe(i));
      if (tf.isEmpty()) tf = QStringLiteral("M1");
      // Each panel gets its own copy, because its current symbol may have to be added and must not
      // show up in the lists of the other panels.
      QStringList list = active;
      if (!symbol.isEmpty() && !list.contains(symbol)) list << symbol;
      hooks.panel_set_symbols(i, list);
      hooks.panel_set_symbol_tooltips(i, labels.combo_tooltips(list));
      // The selection is set again after the new list, so the panel ends on the symbol and
      // timeframe it had before. A panel without a symbol gets the list alone.
      if (!symbol.isEmpty()) hooks.panel_set_selection(i, symbol, tf);
    });
  }
  guarded([this] { _refresh_symbol_dock(); });
}

void WindowSymbols::_symbol_dialog_load_favorites_list() {
  if (!_symbol_fav_widget) return;
  const SymbolCatalogLabels labels = _labels();
  const QStringList favorites = _get_chart_symbol_favorites();
  guarded([&] {
    _symbol_fav_widget->setEnabled(true);
    _symbol_fav_widget->clear();
    for (const QString& s : favorites) _add_symbol_list_item(_symbol_fav_widget, s, labels);
  });
  guarded([&] {
    if (!_symbol_fav_hint) return;
    _symbol_fav_hint->setText(favorites.isEmpty()
                                  ? QStringLiteral("No favorites yet. Select symbols on the left and click Add →")
                                  : QStringLiteral("%1 favorite Orvanta symbols.").arg(favorites.size()));
  });
  // The dock shows the active symbols, which depend on the favourites, so loading the list here
  // redraws the dock too.
  guarded([this] { _refresh_symbol_dock(); });
}

// Switches both move buttons off. It runs after the lists have been refilled, when nothing is
// selected; the selection handlers set up in _build_symbol_list_modal switch them on again.
void WindowSymbols::_symbol_dialog_update_mode_ui() {
  guarded([this] {
    if (_symbol_fav_widget) _symbol_fav_widget->setEnabled(true);
  });
  guarded([this] {
    if (_symbol_list_btn_add) _symbol_list_btn_add->setEnabled(false);
  });
  guarded([this] {
    if (_symbol_list_btn_remove) _symbol_list_btn_remove->setEnabled(false);
  });
}

void WindowSymbols::_symbol_dialog_add_selected_to_favorites() {
  if (!_symbol_list_widget) return;
  QStringList picked;
  for (QListWidgetItem* item : _symbol_list_widget->selectedItems()) {
    const QString s = _symbol_item_symbol(item);
    if (!s.isEmpty()) picked << s;
  }
  if (picked.isEmpty()) return;
  QStringList favorites = _get_chart_symbol_favorites();
  bool changed = false;
  for (const QString& s : picked) {
    // Symbols already among the favourites are passed over, and new ones go to the end in the
    // order picked: favourites A and B with picks B and C become A, B, C.
    if (favorites.contains(s)) continue;
    favorites << s;
    changed = true;
  }
  // If every pick was already a favourite, nothing is stored and nothing is redrawn.
  if (!changed) return;
  _set_chart_symbol_favorites(favorites);
  guarded([this] { _symbol_dialog_load_favorites_list(); });
  guarded([this] { _apply_active_symbols_to_ui(); });
}

void WindowSymbols::_symbol_dialog_remove_selected_from_favorites() {
  if (!_symbol_fav_widget) return;
  QStringList picked;
  for (QListWidgetItem* item : _symbol_fav_widget->selectedItems()) {
    const QString s = _symbol_item_symbol(item);
    if (!s.isEmpty()) picked << s;
  }
  if (picked.isEmpty()) return;
  const QStringList old = _get_chart_symbol_favorites();
  QStringList kept;
  // Going through the old list keeps the order of the remaining favourites: A, B, C without B
  // gives A, C.
  for (const QString& s : old) {
    if (!picked.contains(s)) kept << s;
  }
  if (kept == old) return;
  _set_chart_symbol_favorites(kept);
  guarded([this] { _symbol_dialog_load_favorites_list(); });
  guarded([this] { _apply_active_symbols_to_ui(); });
}

// ---- Operations by name ---------------------------------------------------------

void WindowSymbols::register_operations(SafeDispatch& dispatch) {
  // Wraps operations that take no arguments. The names given here are the ones that _safe_call and
  // the dialog buttons use, so a renamed method needs its string changed in both places.
  auto simple = [&dispatch](const char* name, std::function<void()> op) {
    dispatch.add_simple(QString::fromLatin1(name), std::move(op));
  };
  // A missing argument reads as false, so a call without one asks for an unforced sync.
  dispatch.add(QStringLiteral("_sync_symbols_from_server"),
               [this](const QVariantList& a) { _sync_symbols_from_server(a.value(0).toBool()); });
  simple("_open_symbol_list_dialog", [this] { _open_symbol_list_dialog(); });
  simple("_open_symbol_catalog_dialog", [this] { _open_symbol_catalog_dialog(); });
  simple("_refresh_symbol_list_from_server_dialog", [this] { _refresh_symbol_list_from_server_dialog(); });
  simple("_refresh_symbol_list_dialog", [this] { _refresh_symbol_list_dialog(); });
  simple("_fetch_symbol_catalog_from_dialog", [this] { _fetch_symbol_catalog_from_dialog(); });
  simple("_refresh_symbol_catalog_dialog", [this] { _refresh_symbol_catalog_dialog(); });
  simple("_symbol_dialog_add_selected_to_favorites", [this] { _symbol_dialog_add_selected_to_favorites(); });
  simple("_symbol_dialog_remove_selected_from_favorites", [this] { _symbol_dialog_remove_selected_from_favorites(); });
  simple("_on_symbol_dock_selection_changed", [this] { _on_symbol_dock_selection_changed(); });
  simple("_refresh_symbol_dock_row_styles", [this] { _refresh_symbol_dock_row_styles(); });
  simple("_refresh_symbol_dock", [this] { _refresh_symbol_dock(); });
  simple("_apply_active_symbols_to_ui", [this] { _apply_active_symbols_to_ui(); });
  simple("_refresh_remote_symbols_cache_async", [this] { _refresh_remote_symbols_cache_async(); });
  simple("_symbol_dialog_load_favorites_list", [this] { _symbol_dialog_load_favorites_list(); });
  simple("_symbol_dialog_update_mode_ui", [this] { _symbol_dialog_update_mode_ui(); });
  simple("_apply_symbol_dock_theme", [this] { _apply_symbol_dock_theme(); });
  // A missing argument reads as an empty string, and the editor then returns without asking
  // anything.
  dispatch.add(QStringLiteral("_edit_remote_symbol_mapping_for_symbol"),
               [this](const QVariantList& a) { _edit_remote_symbol_mapping_for_symbol(a.value(0).toString()); });
  // Called without an argument, this passes an empty symbol, which makes the dock follow the first
  // chart's symbol.
  dispatch.add(QStringLiteral("_sync_symbol_dock_selection"),
               [this](const QVariantList& a) { _sync_symbol_dock_selection(a.value(0).toString()); });
}

}  // namespace orvanta
