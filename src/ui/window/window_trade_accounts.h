#pragma once

#include <optional>

#include <QDockWidget>
#include <QPointer>
#include <QString>

#include "ui/window/window_feature.h"


namespace orvanta {

// Trading accounts and the trading proxy connection: the stored selection,
// the backend, the Accounts dock, the hidden Trade Accounts menu's entries
// and the proxy session. The selection is kept as its stored key; parsing it,
// the backends, the dock's list and the proxy connection are not built yet,
// so every start runs on the data-only source.
class WindowTradeAccounts : public WindowFeature {
 public:
  explicit WindowTradeAccounts(MainWindow& window);

  std::optional<QString> _mt5_proxy_session;  // a secret: never logged or shown
  std::optional<QString> _mt5_proxy_host;
  std::optional<int> _mt5_proxy_port;
  QString _selected_trade_account_ref_cache;  // the selection key in force
  QPointer<QDockWidget> _trade_accounts_dock;

  // Constructor step 3: the proxy connection fields.
  void init_proxy_state();
  // Step 8: the stored selection and its backend.
  void _restore_selected_trade_account();

  void _refresh_trade_accounts_menu(bool reapply_selection = true);
  QDockWidget* _build_trade_accounts_dock();
  void _apply_trade_accounts_dock_theme();

  void _select_trade_account_orvanta();
  void _select_trade_account_tarsel_placeholder();
  void _select_trade_account_demo(const QString& account_no);
  void _select_trade_account(int account_id);
  void _select_trade_account_by_key(const QString& selection_key);
  void _open_trade_accounts_manager(const QString& initial_section = QStringLiteral("remote"));
  void _connect_selected_trade_account_via_proxy();
  void _on_trade_accounts_dock_selection_changed();

  struct ProxyConnection {
    QString host;
    int port = 0;
    QString session;
  };
  ProxyConnection _get_proxy_chart_connection() const;

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
