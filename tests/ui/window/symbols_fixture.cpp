/*
 * Wires the window's symbol area to state a test controls: chart panel calls land in panels_,
 * selection changes are logged in panel_changes_, and questions about the account or a text are
 * answered from plain members. The hooks go in when symbols() finds no window yet and builds one.
 * The dock helpers know a row by the symbol stored under Qt::UserRole. A click runs from show_dock
 * through dock_row to a real mouse event on the row's widget.
 */
#include "symbols_fixture.h"

#include <QListWidget>
#include <QTest>

#include "servers/symbol_catalog_sync.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/window/window_symbols.h"

namespace orvanta::test {

void SymbolsTest::SetUp() { MainWindowTest::SetUp(); }

WindowSymbols& SymbolsTest::symbols() {
  const bool fresh = !window_;
  WindowSymbols& s = window().symbols();
  if (!fresh) return s;
  wait_catalog_idle();
  SymbolListHooks& h = s.hooks;
  // The hooks read the members when they are called, so a test may fill panels_ or set
  // remote_account_ after the window is built. A slot without a panel makes at() throw.
  h.panel_count = [this] { return static_cast<int>(panels_.size()); };
  h.panel_symbol = [this](int i) { return panels_.at(static_cast<size_t>(i)).symbol; };
  h.panel_timeframe = [this](int i) { return panels_.at(static_cast<size_t>(i)).timeframe; };
  h.panel_set_symbols = [this](int i, const QStringList& list) {
    StandInPanel& p = panels_.at(static_cast<size_t>(i));
    p.symbols = list;
    ++p.set_symbols_calls;
  };
  h.panel_set_symbol_tooltips = [this](int i, const QMap<QString, QString>& tips) {
    panels_.at(static_cast<size_t>(i)).tooltips = tips;
  };
  h.panel_set_selection = [this](int i, const QString& symbol, const QString& tf) {
    StandInPanel& p = panels_.at(static_cast<size_t>(i));
    p.symbol = symbol;
    p.timeframe = tf;
    ++p.set_selection_calls;
  };
  h.on_panel_changed = [this](int slot, const QString& symbol, const QString& tf) {
    panel_changes_.emplace_back(slot, symbol, tf);
  };
  h.selected_account_local_id = [this] { return remote_account_; };
  h.selected_account_requires_proxy = [this] { return remote_account_ > 0; };
  h.selected_remote_mapping_account_id = [this] { return remote_account_; };
  h.ask_text = [this](QWidget*, const QString&, const QString&, const QString& initial) {
    prompt_initials_.push_back(initial);
    return prompt_answer_;
  };
  return s;
}

void SymbolsTest::wait_catalog_idle() {
  SymbolCatalogSync* sync = window().symbols().catalog_sync();
  ASSERT_NE(sync, nullptr);
  // A sync can be pending while no worker runs, so both are checked. A failed ASSERT leaves only
  // this function; the caller carries on.
  ASSERT_TRUE(QTest::qWaitFor([sync] { return sync->worker() == nullptr && !sync->sync_pending(); }, 15000));
  run_deferred_steps();
}

void SymbolsTest::fill_catalog(const Json& reply_rows) {
  store_->replace_symbol_catalog(catalog_rows_from_reply(Json{{"rows", reply_rows}}));
}

Json SymbolsTest::row(const char* symbol, const char* display, const char* broker, const char* account) {
  Json r{{"symbol", symbol}};
  // An empty argument leaves its key out of the row instead of storing an empty text. Null
  // pointers are not allowed, as each argument is dereferenced.
  if (*display) r["display_name"] = display;
  if (*broker) r["broker_name"] = broker;
  if (*account) r["account_type"] = account;
  return r;
}

QStringList SymbolsTest::dock_symbols() {
  QStringList out;
  QListWidget* list = symbols()._symbol_dock_fav_widget;
  if (list == nullptr) return out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->data(Qt::UserRole).toString();
  return out;
}

QStringList SymbolsTest::visible_dock_symbols() {
  QStringList out;
  QListWidget* list = symbols()._symbol_dock_fav_widget;
  if (list == nullptr) return out;
  for (int i = 0; i < list->count(); ++i) {
    // Hidden items still count in the list, so dock_symbols returns them and this method does not.
    if (!list->item(i)->isHidden()) out << list->item(i)->data(Qt::UserRole).toString();
  }
  return out;
}

QListWidgetItem* SymbolsTest::dock_item(const QString& symbol) {
  QListWidget* list = symbols()._symbol_dock_fav_widget;
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->data(Qt::UserRole).toString() == symbol) return list->item(i);
  }
  return nullptr;
}

void SymbolsTest::show_dock() {
  WindowSymbols& s = symbols();
  if (!window().isVisible()) shown_window();
  ASSERT_NE(s._symbol_list_dialog, nullptr);
  if (!s._symbol_list_dialog->isVisible()) s._symbol_list_dialog->show();
  ASSERT_TRUE(QTest::qWaitFor([&s] { return s._symbol_dock_fav_widget->isVisible(); }, 5000));
}

SymbolDockRowWidget* SymbolsTest::dock_row(const QString& symbol) {
  show_dock();
  SymbolDockRowList* list = symbols()._symbol_dock_fav_widget;
  QListWidgetItem* item = dock_item(symbol);
  if (list == nullptr || item == nullptr) return nullptr;
  list->scrollToItem(item);
  list->sync_rows();
  return list->row_widget(item);
}

void SymbolsTest::click_dock_row(const QString& symbol) {
  QWidget* row = dock_row(symbol);
  ASSERT_NE(row, nullptr) << symbol.toStdString();
  // Near the left edge at half height: a row 30 pixels high is clicked at (4, 15).
  QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(4, row->height() / 2));
}

}  // namespace orvanta::test
