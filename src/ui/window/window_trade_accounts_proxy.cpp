// WindowTradeAccounts: the per-account symbol maps and the trading proxy
// wrappers that apply them. Callable from worker threads: they touch only the
// maps (with their own lock), the store (with its own) and their arguments.
#include <mutex>

#include "storage/candle_store.h"
#include "trading/proxy/proxy_client.h"
#include "trading/proxy/remote_symbol_maps.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_trade_accounts.h"

namespace orvanta {

// The temporary shared_ptr ends with this statement; the reference stays good because the
// _symbol_maps member still owns the object. Code that may outlive this object should hold the
// pointer from _shared_symbol_maps instead.
RemoteSymbolMaps& WindowTradeAccounts::_maps() { return *_shared_symbol_maps(); }

// Builds the maps on first use and then returns the same object to every caller, so the window and
// its workers see one set of mappings. The two callbacks given to RemoteSymbolMaps are its way to
// the store: the first reads an account's pairs, the second writes one pair.
std::shared_ptr<RemoteSymbolMaps> WindowTradeAccounts::_shared_symbol_maps() {
  // The lock covers the test, the build and the copy of the pointer on return. Without it two
  // workers arriving first could each build their own maps, or one could copy the pointer while
  // the other assigns it. Being a function static, the lock is shared by all instances of the
  // class.
  static std::mutex build_lock;
  std::lock_guard<std::mutex> guard(build_lock);
  if (!_symbol_maps) {
    // The callbacks capture the store and not this, so they do not depend on the
    // WindowTradeAccounts object. They do depend on the store: holding the shared pointer extends
    // the life of the maps, not that of the store behind them.
    CandleStore& store = w._store;
    _symbol_maps = std::make_shared<RemoteSymbolMaps>(
        [&store](std::int64_t account_id) {
          RemoteSymbolMaps::Pairs rows;
          // The order of each pair is system symbol first, broker symbol second, both here and in
          // the write callback. Swapping them would compile, since both are strings, and would
          // reverse every translation.
          for (const auto& [sys, broker] : store.list_remote_account_symbol_mappings(account_id)) {
            rows.emplace_back(sys, broker);
          }
          return rows;
        },
        [&store](std::int64_t account_id, const QString& sys, const QString& broker) {
          return store.set_remote_account_symbol_mapping(account_id, sys, broker);
        });
  }
  return _symbol_maps;
}

// Reads only what is already held and never loads the stored selection, unlike
// _selected_trade_account_ref, which may read and write the store. Until a selection has been held
// the answer is therefore 0.
std::int64_t WindowTradeAccounts::_selected_remote_symbol_mapping_account_id() {
  // The held selection, published as one value: safe from worker threads.
  const auto s = _selection_state();
  return (s && s->record.is_remote()) ? s->record.local_account_id : 0;
}

// A positive id wins; 0 or a negative id means the selected remote account. For example 7 stays 7,
// 0 becomes 12 while remote account 12 is selected, and 0 stays 0 while a demo account is
// selected. The selection is read at the time of the call, so work that must stay with one account
// has to pass its id explicitly.
std::int64_t WindowTradeAccounts::_resolve_proxy_mapping_account_id(std::int64_t account_id) {
  return account_id > 0 ? account_id : _selected_remote_symbol_mapping_account_id();
}

// This and the other map accessors down to _normalize_proxy_trade_rows_for_account pass account_id
// on unchanged. An id of 0 is not replaced with the selected account, as it is in the _proxy_
// wrappers that take an id.
std::vector<std::pair<QString, QString>> WindowTradeAccounts::_get_remote_account_symbol_map(std::int64_t account_id) {
  return _maps().map_of(account_id);
}

QString WindowTradeAccounts::_get_remote_account_broker_symbol_mapping(std::int64_t account_id,
                                                                       const QString& system_symbol) {
  return _maps().broker_symbol(account_id, system_symbol);
}

QString WindowTradeAccounts::_set_remote_account_broker_symbol_mapping(std::int64_t account_id,
                                                                       const QString& system_symbol,
                                                                       const QString& broker_symbol) {
  return _maps().set_mapping(account_id, system_symbol, broker_symbol);
}

// The symbol comes first here and in the reverse lookup below, while the mapping getter and setter
// above take the account first. The wrappers call this with an id they have already resolved.
QString WindowTradeAccounts::_resolve_trade_symbol_for_account(const QString& symbol, std::int64_t account_id) {
  return _maps().trade_symbol(symbol, account_id);
}

QString WindowTradeAccounts::_resolve_system_symbol_for_account(const QString& broker_symbol,
                                                                std::int64_t account_id) {
  return _maps().system_symbol(broker_symbol, account_id);
}

Json WindowTradeAccounts::_normalize_proxy_trade_rows_for_account(const Json& rows, std::int64_t account_id) {
  return _maps().normalize_rows(rows, account_id);
}

// Connecting names no symbol, so there is nothing to map and no account id to resolve. The call
// blocks its thread until the proxy client returns.
ProxyCallResult WindowTradeAccounts::_proxy_mt5_connect_blocking(const QString& host, int port, const QString& login,
                                                                 const QString& password, const QString& server) {
  return _proxy_mt5_connect_blocking_static(host, port, login, password, server);
}

// A free function that needs only the maps and plain values, so a worker can call it without a
// WindowTradeAccounts object. The caller must keep the maps alive for the whole call and pass the
// final account id: 0 is not replaced with the selected account here. Only the symbol is
// translated; volume, prices and comment go out as given.
ProxyCallResult mapped_order_create_blocking(RemoteSymbolMaps& maps, std::int64_t account_id, const QString& host,
                                             int port, const QString& session, const QString& symbol,
                                             const QString& order_type, double volume, std::optional<double> price,
                                             std::optional<double> sl, std::optional<double> tp,
                                             const QString& comment) {
  return _proxy_order_create_blocking_static(host, port, session, maps.trade_symbol(symbol, account_id), order_type,
                                             volume, price, sl, tp, comment);
}

// Translates in both directions: the requested symbol on the way out, and the returned rows on the
// way back, using the same account id for both. With different ids the rows would be matched
// against another account's mappings.
ProxyCallResult mapped_positions_list_blocking(RemoteSymbolMaps& maps, std::int64_t account_id, const QString& host,
                                               int port, const QString& session, const QString& symbol) {
  ProxyCallResult r =
      _proxy_positions_list_blocking_static(host, port, session, maps.trade_symbol(symbol, account_id));
  // Only a successful reply holds rows to normalize; a failed one is returned exactly as the proxy
  // client built it.
  if (r.ok) r.result = maps.normalize_rows(r.result, account_id);
  return r;
}

// The counterpart of mapped_positions_list_blocking for pending orders, with the same demands on
// the maps and the account id.
ProxyCallResult mapped_pending_orders_list_blocking(RemoteSymbolMaps& maps, std::int64_t account_id,
                                                    const QString& host, int port, const QString& session,
                                                    const QString& symbol) {
  ProxyCallResult r =
      _proxy_pending_orders_list_blocking_static(host, port, session, maps.trade_symbol(symbol, account_id));
  if (r.ok) r.result = maps.normalize_rows(r.result, account_id);
  return r;
}

// Adds to mapped_order_create_blocking what the free function leaves to its caller: the maps of
// this window, and the selected account in place of a missing id.
ProxyCallResult WindowTradeAccounts::_proxy_order_create_blocking(const QString& host, int port,
                                                                  const QString& session, const QString& symbol,
                                                                  const QString& order_type, double volume,
                                                                  std::optional<double> price,
                                                                  std::optional<double> sl, std::optional<double> tp,
                                                                  const QString& comment, std::int64_t account_id) {
  return mapped_order_create_blocking(_maps(), _resolve_proxy_mapping_account_id(account_id), host, port, session,
                                      symbol, order_type, volume, price, sl, tp, comment);
}

// The ticket identifies the order and is passed on untouched; only the symbol is translated.
// Price, sl and tp stay optional, so an absent value reaches the proxy client as absent and not as
// 0.
ProxyCallResult WindowTradeAccounts::_proxy_pending_order_modify_blocking(
    const QString& host, int port, const QString& session, std::int64_t ticket, const QString& symbol,
    std::optional<double> price, std::optional<double> sl, std::optional<double> tp, std::int64_t account_id) {
  const std::int64_t acc = _resolve_proxy_mapping_account_id(account_id);
  return _proxy_pending_order_modify_blocking_static(host, port, session, ticket,
                                                     _resolve_trade_symbol_for_account(symbol, acc), price, sl, tp);
}

ProxyCallResult WindowTradeAccounts::_proxy_pending_order_cancel_blocking(const QString& host, int port,
                                                                          const QString& session,
                                                                          std::int64_t ticket, const QString& symbol,
                                                                          std::int64_t account_id) {
  const std::int64_t acc = _resolve_proxy_mapping_account_id(account_id);
  return _proxy_pending_order_cancel_blocking_static(host, port, session, ticket,
                                                     _resolve_trade_symbol_for_account(symbol, acc));
}

// Callers get rows that are already normalized for the resolved account, so they need no second
// pass through _normalize_proxy_trade_rows_for_account.
ProxyCallResult WindowTradeAccounts::_proxy_positions_list_blocking(const QString& host, int port,
                                                                    const QString& session, const QString& symbol,
                                                                    std::int64_t account_id) {
  return mapped_positions_list_blocking(_maps(), _resolve_proxy_mapping_account_id(account_id), host, port, session,
                                        symbol);
}

ProxyCallResult WindowTradeAccounts::_proxy_pending_orders_list_blocking(const QString& host, int port,
                                                                         const QString& session,
                                                                         const QString& symbol,
                                                                         std::int64_t account_id) {
  return mapped_pending_orders_list_blocking(_maps(), _resolve_proxy_mapping_account_id(account_id), host, port,
                                             session, symbol);
}

// Only the request is translated. Unlike the two list calls, the reply is returned as received, so
// a symbol name inside it is not mapped back; the same holds for the info and costs calls below.
ProxyCallResult WindowTradeAccounts::_proxy_symbol_tick_blocking(const QString& host, int port,
                                                                 const QString& session, const QString& symbol,
                                                                 std::int64_t account_id) {
  const std::int64_t acc = _resolve_proxy_mapping_account_id(account_id);
  return _proxy_symbol_tick_blocking_static(host, port, session, _resolve_trade_symbol_for_account(symbol, acc));
}

ProxyCallResult WindowTradeAccounts::_proxy_symbol_info_blocking(const QString& host, int port,
                                                                 const QString& session, const QString& symbol,
                                                                 std::int64_t account_id) {
  const std::int64_t acc = _resolve_proxy_mapping_account_id(account_id);
  return _proxy_symbol_info_blocking_static(host, port, session, _resolve_trade_symbol_for_account(symbol, acc));
}

// Here lot stands before account_id, but it goes last in the static call. Both are numbers that
// convert silently, so mixing up their order would compile.
ProxyCallResult WindowTradeAccounts::_proxy_symbol_costs_blocking(const QString& host, int port,
                                                                  const QString& session, const QString& symbol,
                                                                  double lot, std::int64_t account_id) {
  const std::int64_t acc = _resolve_proxy_mapping_account_id(account_id);
  return _proxy_symbol_costs_blocking_static(host, port, session, _resolve_trade_symbol_for_account(symbol, acc),
                                             lot);
}

ProxyCallResult WindowTradeAccounts::_proxy_position_modify_blocking(const QString& host, int port,
                                                                     const QString& session, std::int64_t ticket,
                                                                     const QString& symbol, std::optional<double> sl,
                                                                     std::optional<double> tp,
                                                                     std::int64_t account_id) {
  const std::int64_t acc = _resolve_proxy_mapping_account_id(account_id);
  return _proxy_position_modify_blocking_static(host, port, session, ticket,
                                                _resolve_trade_symbol_for_account(symbol, acc), sl, tp);
}

// An absent volume is passed on as absent; no default is filled in at this level.
ProxyCallResult WindowTradeAccounts::_proxy_position_close_blocking(const QString& host, int port,
                                                                    const QString& session, std::int64_t ticket,
                                                                    const QString& symbol,
                                                                    std::optional<double> volume,
                                                                    std::int64_t account_id) {
  const std::int64_t acc = _resolve_proxy_mapping_account_id(account_id);
  return _proxy_position_close_blocking_static(host, port, session, ticket,
                                               _resolve_trade_symbol_for_account(symbol, acc), volume);
}

// The session alone names the account, so there is no symbol to translate and no id parameter.
ProxyCallResult WindowTradeAccounts::_proxy_account_info_blocking(const QString& host, int port,
                                                                  const QString& session) {
  return _proxy_account_info_blocking_static(host, port, session);
}

}  // namespace orvanta
