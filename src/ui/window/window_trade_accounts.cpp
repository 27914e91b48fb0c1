#include "ui/window/window_trade_accounts.h"

#include <QDockWidget>

#include "storage/candle_store.h"
#include "trading/proxy/remote_symbol_maps.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_docks.h"
#include "widgets/dock_grip_title_bar.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowTradeAccounts::WindowTradeAccounts(MainWindow& window) : WindowFeature(window) {}

WindowTradeAccounts::~WindowTradeAccounts() = default;

void WindowTradeAccounts::init_proxy_state() {
  _mt5_proxy_session.reset();
  _mt5_proxy_host.reset();
  _mt5_proxy_port.reset();
}

void WindowTradeAccounts::_restore_selected_trade_account() {
  const QString data_only = QString::fromLatin1(DATA_ONLY_SELECTION_KEY);
  QString key;
  try {
    key = w._store.get_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), data_only).trimmed();
  } catch (...) {
    key = data_only;
  }
  _selected_trade_account_ref_cache = key.isEmpty() ? data_only : key;
}

void WindowTradeAccounts::_refresh_trade_accounts_menu(bool) {}

QDockWidget* WindowTradeAccounts::_build_trade_accounts_dock() {
  QDockWidget* dock = WindowDocks::new_bare_dock(QStringLiteral("Accounts"), QStringLiteral("tradeAccountsDock"));
  _trade_accounts_dock = dock;
  w.docks()._configure_dock_widget(dock, Qt::LeftDockWidgetArea);
  dock->setTitleBarWidget(new _DockGripTitleBar(dock));
  return dock;
}

void WindowTradeAccounts::_apply_trade_accounts_dock_theme() {}

void WindowTradeAccounts::_select_trade_account_orvanta() {}
void WindowTradeAccounts::_select_trade_account_tarsel_placeholder() {}
void WindowTradeAccounts::_select_trade_account_demo(const QString&) {}
void WindowTradeAccounts::_select_trade_account(int) {}
void WindowTradeAccounts::_select_trade_account_by_key(const QString&) {}
void WindowTradeAccounts::_open_trade_accounts_manager(const QString&) {}
void WindowTradeAccounts::_connect_selected_trade_account_via_proxy() {}
void WindowTradeAccounts::_on_trade_accounts_dock_selection_changed() {}

WindowTradeAccounts::ProxyConnection WindowTradeAccounts::_get_proxy_chart_connection() const {
  return {_mt5_proxy_host.value_or(QString()), _mt5_proxy_port.value_or(0), _mt5_proxy_session.value_or(QString())};
}

void WindowTradeAccounts::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_select_trade_account_orvanta"), [this] { _select_trade_account_orvanta(); });
  dispatch.add_simple(QStringLiteral("_select_trade_account_tarsel_placeholder"),
                      [this] { _select_trade_account_tarsel_placeholder(); });
  dispatch.add(QStringLiteral("_select_trade_account_demo"),
               [this](const QVariantList& a) { _select_trade_account_demo(a.value(0).toString()); });
  dispatch.add(QStringLiteral("_select_trade_account"),
               [this](const QVariantList& a) { _select_trade_account(a.value(0).toInt()); });
  dispatch.add(QStringLiteral("_select_trade_account_by_key"),
               [this](const QVariantList& a) { _select_trade_account_by_key(a.value(0).toString()); });
  dispatch.add(QStringLiteral("_open_trade_accounts_manager"), [this](const QVariantList& a) {
    _open_trade_accounts_manager(a.isEmpty() ? QStringLiteral("remote") : a.value(0).toString());
  });
  dispatch.add(QStringLiteral("_refresh_trade_accounts_menu"), [this](const QVariantList& a) {
    _refresh_trade_accounts_menu(a.isEmpty() ? true : a.value(0).toBool());
  });
  dispatch.add_simple(QStringLiteral("_connect_selected_trade_account_via_proxy"),
                      [this] { _connect_selected_trade_account_via_proxy(); });
  dispatch.add_simple(QStringLiteral("_on_trade_accounts_dock_selection_changed"),
                      [this] { _on_trade_accounts_dock_selection_changed(); });
}

}  // namespace orvanta
