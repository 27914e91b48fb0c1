/*
 * Publishes the account operations under string names, so menu entries and the Accounts dock can
 * call them without a direct reference, and blanks the proxy connection before any account is
 * selected. Arguments arrive as a QVariantList and are converted in each lambda to the type the
 * operation takes. A missing argument becomes an invalid QVariant and so an empty string or 0,
 * unless the lambda sets a default of its own. The registered names are matched as text, so
 * renaming one means changing its callers too.
 */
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

// Unset optionals, rather than empty values, stand for "no connection"; the three describe one
// endpoint and are cleared together.
void WindowTradeAccounts::init_proxy_state() {
  _mt5_proxy_session.reset();
  _mt5_proxy_host.reset();
  _mt5_proxy_port.reset();
}

void WindowTradeAccounts::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_select_trade_account_orvanta"), [this] { _select_trade_account_orvanta(); });
  dispatch.add_simple(QStringLiteral("_select_trade_account_tarsel_placeholder"),
                      [this] { _select_trade_account_tarsel_placeholder(); });
  dispatch.add(QStringLiteral("_select_trade_account_demo"),
               [this](const QVariantList& a) { _select_trade_account_demo(a.value(0).toString()); });
  dispatch.add(QStringLiteral("_select_trade_account"),
               [this](const QVariantList& a) { _select_trade_account(a.value(0).toLongLong()); });
  dispatch.add(QStringLiteral("_select_trade_account_by_key"),
               [this](const QVariantList& a) { _select_trade_account_by_key(a.value(0).toString()); });
  // Called without arguments, this opens the "remote" section, the same default the method
  // declares.
  dispatch.add(QStringLiteral("_open_trade_accounts_manager"), [this](const QVariantList& a) {
    _open_trade_accounts_manager(a.isEmpty() ? QStringLiteral("remote") : a.value(0).toString());
  });
  dispatch.add(QStringLiteral("_open_trade_tools_report"), [this](const QVariantList& a) {
    _open_trade_tools_report(_trade_tools_report_context_of(a.value(0)));
  });
  // No argument means true, so a plain call by name also selects the stored account again.
  dispatch.add(QStringLiteral("_refresh_trade_accounts_menu"), [this](const QVariantList& a) {
    _refresh_trade_accounts_menu(a.isEmpty() ? true : a.value(0).toBool());
  });
  dispatch.add(QStringLiteral("_handle_trade_monitor_error"), [this](const QVariantList& a) {
    _handle_trade_monitor_error(a.value(0).toString(), a.value(1).toString());
  });
  dispatch.add_simple(QStringLiteral("_on_trade_accounts_dock_selection_changed"),
                      [this] { _on_trade_accounts_dock_selection_changed(); });
}

}  // namespace orvanta
