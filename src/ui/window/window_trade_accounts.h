#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QDockWidget>
#include <QPointer>
#include <QThread>
#include <QString>

#include "core/json_text.h"
#include "storage/candle_store_records.h"
#include "trading/account_selection.h"
#include "trading/proxy_call_result.h"
#include "ui/window/window_feature.h"


class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvanta {

class RemoteSymbolMaps;
class TradingBackend;

// The mapped trading calls for work that may finish after the window: the
// caller holds the maps and passes the mapping account it resolved.
ProxyCallResult mapped_order_create_blocking(RemoteSymbolMaps& maps, std::int64_t account_id, const QString& host,
                                             int port, const QString& session, const QString& symbol,
                                             const QString& order_type, double volume, std::optional<double> price,
                                             std::optional<double> sl, std::optional<double> tp,
                                             const QString& comment);
ProxyCallResult mapped_positions_list_blocking(RemoteSymbolMaps& maps, std::int64_t account_id, const QString& host,
                                               int port, const QString& session, const QString& symbol);
ProxyCallResult mapped_pending_orders_list_blocking(RemoteSymbolMaps& maps, std::int64_t account_id,
                                                    const QString& host, int port, const QString& session,
                                                    const QString& symbol);

// Trading accounts and the trading proxy connection: the stored selection,
// the backend, the Accounts dock, the hidden Trade Accounts menu's entries
// and the proxy session. The selection is kept as its stored key and parsed
// into the backend it names (demo broker or trading proxy); with no valid
// selection the window runs on the data-only source.
class WindowTradeAccounts : public WindowFeature {
 public:
  explicit WindowTradeAccounts(MainWindow& window);
  ~WindowTradeAccounts() override;

  std::optional<QString> _mt5_proxy_session;  // a secret: never logged, shown or stored
  std::optional<QString> _mt5_proxy_host;
  std::optional<int> _mt5_proxy_port;
  QPointer<QThread> _mt5_connect_worker;
  std::int64_t _trade_proxy_reconnect_next_ms = 0;
  // A reconnect timer is armed; a later due time arms no second one.
  bool _trade_proxy_reconnect_armed = false;
  QString _last_trade_monitor_notice_key;
  std::int64_t _last_trade_monitor_notice_ms = 0;
  QPointer<QDockWidget> _trade_accounts_dock;
  // The dock's body is made with the dock; its header, tree and hint only
  // when the dock is first shown or asked for (_make_trade_accounts_dock_body).
  // Until then the lists and the selection the tree would show are kept.
  QPointer<QWidget> _trade_accounts_dock_body;
  QPointer<QTreeWidget> _trade_accounts_dock_list;
  QPointer<QLabel> _trade_accounts_dock_hint;
  bool _trade_accounts_dock_syncing = false;
  bool _trade_accounts_dock_hooked = false;

  // The held selection: record and backend, published together so that a
  // worker thread always reads a matching pair.
  struct SelectionState {
    SelectedTradeAccount record;
    std::shared_ptr<const TradingBackend> backend;
  };
  std::shared_ptr<const SelectionState> _selection_state() const;

  // Seams for tests: the wall clock in epoch ms and the single-shot timer.
  std::function<std::int64_t()> _now_ms;
  std::function<void(int ms, std::function<void()> fn)> _single_shot;

  // Constructor step 3: the proxy connection fields.
  void init_proxy_state();
  // Step 8: the stored selection and its backend.
  void _restore_selected_trade_account();

  // ---- The selection ---------------------------------------------------------
  QString _get_selected_trade_account_state();
  SelectedTradeAccount _selected_trade_account_ref();
  SelectedTradeAccount _set_selected_trade_account_state(const QString& key);
  bool _selected_trade_account_can_trade();
  bool _selected_trade_account_requires_proxy();
  std::int64_t _selected_trade_account_local_id();
  bool _selected_trade_account_is_proxy_connected();
  bool _selected_trade_account_can_trade_symbol(const QString& symbol);
  QString _selected_trade_account_unavailable_message();
  QString _selected_trade_account_symbol_unavailable_message(const QString& symbol);
  bool _selected_trade_account_is_manager_connected() const { return false; }
  std::optional<QString> _get_trade_monitor_account_key();
  static QString _format_trade_account_label(const Json& item);
  static QString _format_demo_account_label(const QString& account_no, const QString& display_name);

  void _refresh_trade_accounts_menu(bool reapply_selection = true);
  QDockWidget* _build_trade_accounts_dock();
  // Makes the dock's header, tree and hint, with what they would show by
  // now; false without a dock. Once made, they are kept.
  bool _make_trade_accounts_dock_body();
  void _apply_trade_accounts_dock_theme();
  void _refresh_trade_accounts_dock();
  void _fill_trade_accounts_dock(const std::vector<DemoAccountCacheRow>& demo_accounts,
                                 const std::vector<Json>& remote_accounts);
  QList<QTreeWidgetItem*> _trade_accounts_dock_leaf_items() const;
  void _sync_trade_accounts_dock_selection();
  void _sync_trade_accounts_menu_checks(const QString& selection_key);

  void _clear_selected_trade_backend_runtime();
  void _select_trade_account_orvanta();
  void _select_trade_account_tarsel_placeholder();
  void _select_trade_account_demo(const QString& account_no);
  void _select_trade_account(std::int64_t account_id);
  void _select_trade_account_by_key(const QString& selection_key);
  void _open_trade_accounts_manager(const QString& initial_section = QStringLiteral("remote"));
  // The trade tools report dialog for a context object taken by the caller.
  void _open_trade_tools_report(const Json& context);
  // The dispatch form of the context: a QVariantMap, or JSON text.
  static Json _trade_tools_report_context_of(const QVariant& value);
  void _on_trade_accounts_dock_selection_changed();

  // ---- The proxy connection --------------------------------------------------
  struct ProxyEndpoint {
    QString host;
    int port = 0;
  };
  static constexpr int DEFAULT_PROXY_PORT = 8900;
  static ProxyEndpoint _proxy_endpoint_of(const Json& item);
  void _connect_selected_trade_account_via_proxy(const Json& item, const QString& label);
  void _on_proxy_connect_finished(bool ok, const Json& session, const QString& error, const QString& label,
                                  const QString& host, int port);
  std::int64_t _connect_attempt = 0;

  struct ProxyConnection {
    QString host;
    int port = 0;
    QString session;
  };
  ProxyConnection _get_proxy_chart_connection() const;

  // ---- Monitor errors and reconnects ------------------------------------------
  static QString _trade_monitor_error_kind(const QString& error);
  void _handle_trade_monitor_error(const QString& error, const QString& account_key = QString());
  void _schedule_trade_proxy_reconnect(int delay_ms = 2500);
  void _notify_trade_monitor_event(const QString& title, const QString& message, int timeout_ms = 8000);

  // ---- Per-account symbol mapping (any thread) ----------------------------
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
  // Account figures name no symbol, so nothing is mapped.
  ProxyCallResult _proxy_account_info_blocking(const QString& host, int port, const QString& session);

  void register_operations(SafeDispatch& dispatch) override;

  // The symbol maps, shared with work that may finish after the window.
  std::shared_ptr<RemoteSymbolMaps> _shared_symbol_maps();

 private:
  RemoteSymbolMaps& _maps();
  // The key the dock highlights: the stored selection, else the data-only key.
  QString _trade_accounts_dock_target();
  void _show_trade_accounts_dock_target(const QString& target);

  // What the dock's tree was last given while it was not made.
  std::optional<std::pair<std::vector<DemoAccountCacheRow>, std::vector<Json>>> _dock_lists_given;
  std::optional<QString> _dock_target_given;
  // The focusable widget the tree would have followed in the Tab order.
  QPointer<QWidget> _dock_tab_anchor;
  void _hold_selection(const SelectedTradeAccount& record);
  void _set_lights(const QString& proxy, const QString& terminal);
  void _drop_session();
  void _publish_proxy_connection();
  void _run_reconnect_attempt(int delay_ms);
  std::int64_t _now() const;

  std::shared_ptr<RemoteSymbolMaps> _symbol_maps;
  mutable std::mutex _selection_lock;
  std::shared_ptr<const SelectionState> _selection;
};

}  // namespace orvanta
