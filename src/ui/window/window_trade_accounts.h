#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QDockWidget>
#include <QPointer>
#include <QString>

#include "core/json_text.h"
#include "trading/proxy_call_result.h"
#include "ui/window/window_feature.h"


namespace orvanta {

class RemoteSymbolMaps;

// Trading accounts and the trading proxy connection: the stored selection,
// the backend, the Accounts dock, the hidden Trade Accounts menu's entries
// and the proxy session. The selection is kept as its stored key; parsing it,
// the backends, the dock's list and the proxy connection are not built yet,
// so every start runs on the data-only source.
class WindowTradeAccounts : public WindowFeature {
 public:
  explicit WindowTradeAccounts(MainWindow& window);
  ~WindowTradeAccounts() override;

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

  // ---- Per-account symbol mapping (any thread) ----------------------------
  // The remote account id of a selection key ("orvanta:remote:N" or "N"); 0
  // for any other key.
  static std::int64_t remote_account_id_of_key(const QString& key);
  std::int64_t _selected_remote_symbol_mapping_account_id();
  std::int64_t _resolve_proxy_mapping_account_id(std::int64_t account_id = 0);
  std::vector<std::pair<QString, QString>> _get_remote_account_symbol_map(std::int64_t account_id);
  QString _get_remote_account_broker_symbol_mapping(std::int64_t account_id, const QString& system_symbol);
  QString _set_remote_account_broker_symbol_mapping(std::int64_t account_id, const QString& system_symbol,
                                                    const QString& broker_symbol);
  QString _resolve_trade_symbol_for_account(const QString& symbol, std::int64_t account_id = 0);
  QString _resolve_system_symbol_for_account(const QString& broker_symbol, std::int64_t account_id = 0);
  Json _normalize_proxy_trade_rows_for_account(const Json& rows, std::int64_t account_id = 0);

  // ---- Trading proxy calls with the account's symbol mapping (any thread) --
  ProxyCallResult _proxy_mt5_connect_blocking(const QString& host, int port, const QString& login,
                                              const QString& password, const QString& server);
  ProxyCallResult _proxy_order_create_blocking(const QString& host, int port, const QString& session,
                                               const QString& symbol, const QString& order_type, double volume,
                                               std::optional<double> price = std::nullopt,
                                               std::optional<double> sl = std::nullopt,
                                               std::optional<double> tp = std::nullopt,
                                               const QString& comment = QString(), std::int64_t account_id = 0);
  ProxyCallResult _proxy_pending_order_modify_blocking(const QString& host, int port, const QString& session,
                                                       std::int64_t ticket, const QString& symbol = QString(),
                                                       std::optional<double> price = std::nullopt,
                                                       std::optional<double> sl = std::nullopt,
                                                       std::optional<double> tp = std::nullopt,
                                                       std::int64_t account_id = 0);
  ProxyCallResult _proxy_pending_order_cancel_blocking(const QString& host, int port, const QString& session,
                                                       std::int64_t ticket, const QString& symbol = QString(),
                                                       std::int64_t account_id = 0);
  ProxyCallResult _proxy_positions_list_blocking(const QString& host, int port, const QString& session,
                                                 const QString& symbol = QString(), std::int64_t account_id = 0);
  ProxyCallResult _proxy_pending_orders_list_blocking(const QString& host, int port, const QString& session,
                                                      const QString& symbol = QString(), std::int64_t account_id = 0);
  ProxyCallResult _proxy_symbol_tick_blocking(const QString& host, int port, const QString& session,
                                              const QString& symbol, std::int64_t account_id = 0);
  ProxyCallResult _proxy_symbol_info_blocking(const QString& host, int port, const QString& session,
                                              const QString& symbol, std::int64_t account_id = 0);
  ProxyCallResult _proxy_symbol_costs_blocking(const QString& host, int port, const QString& session,
                                               const QString& symbol, double lot = 1.0, std::int64_t account_id = 0);
  ProxyCallResult _proxy_position_modify_blocking(const QString& host, int port, const QString& session,
                                                  std::int64_t ticket, const QString& symbol = QString(),
                                                  std::optional<double> sl = std::nullopt,
                                                  std::optional<double> tp = std::nullopt,
                                                  std::int64_t account_id = 0);
  ProxyCallResult _proxy_position_close_blocking(const QString& host, int port, const QString& session,
                                                 std::int64_t ticket, const QString& symbol = QString(),
                                                 std::optional<double> volume = std::nullopt,
                                                 std::int64_t account_id = 0);

  void register_operations(SafeDispatch& dispatch) override;

 private:
  RemoteSymbolMaps& _maps();
  std::unique_ptr<RemoteSymbolMaps> _symbol_maps;
};

}  // namespace orvanta
