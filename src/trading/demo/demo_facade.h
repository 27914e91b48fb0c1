#pragma once

// How the rest of the program reaches the demo broker: one function per
// trading command, each taking the demo session where a proxy call takes its
// session id and answering in the proxy's shapes. An empty account number
// answers "not connected" without touching the repository; storage failures
// and a repository that cannot be built throw to the caller.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/json_text.h"
#include "trading/demo/demo_types.h"
#include "trading/proxy_call_result.h"

namespace orvanta::demo {

class DemoRepo;

// The process-wide repository on the program's database file, built on the
// first call; a failed build is retried on the next call.
DemoRepo& _repo();
// Test hooks: the file the next build opens (empty: the data folder's), and
// forgetting the built repository so that the next call builds again.
void _set_repo_path_for_testing(const QString& db_path);
void _reset_repo_for_testing();

QStringList demo_symbols_list();
std::optional<DemoSymbolSpec> _spec_for_symbol(const QString& symbol);

ProxyCallResult demo_symbols_list_call(const QString& session);
ProxyCallResult demo_order_create_call(const QString& session, const QString& symbol, const QString& order_type,
                                       double volume, std::optional<double> price = std::nullopt,
                                       std::optional<double> sl = std::nullopt,
                                       std::optional<double> tp = std::nullopt, const QString& comment = QString());
ProxyCallResult demo_pending_order_modify_call(const QString& session, std::int64_t ticket,
                                               const QString& symbol = QString(),
                                               std::optional<double> price = std::nullopt,
                                               std::optional<double> sl = std::nullopt,
                                               std::optional<double> tp = std::nullopt);
ProxyCallResult demo_pending_order_cancel_call(const QString& session, std::int64_t ticket,
                                               const QString& symbol = QString());
ProxyCallResult demo_positions_list_call(const QString& session, const QString& symbol = QString());
ProxyCallResult demo_pending_orders_list_call(const QString& session, const QString& symbol = QString());
ProxyCallResult demo_history_get_call(const QString& session, const QString& mode, const Json& from, const Json& to,
                                      const QString& symbol = QString());
ProxyCallResult demo_history_rows_call(const QString& session, const Json& from, const Json& to,
                                       const QString& symbol = QString());
ProxyCallResult demo_symbol_tick_call(const QString& session, const QString& symbol);
ProxyCallResult demo_symbol_info_call(const QString& session, const QString& symbol);
ProxyCallResult demo_symbol_costs_call(const QString& session, const QString& symbol, const Json& lot = 1.0);
ProxyCallResult demo_account_info_call(const QString& session);
ProxyCallResult demo_position_modify_call(const QString& session, std::int64_t ticket,
                                          const QString& symbol = QString(), std::optional<double> sl = std::nullopt,
                                          std::optional<double> tp = std::nullopt);
ProxyCallResult demo_position_close_call(const QString& session, std::int64_t ticket,
                                         const QString& symbol = QString(),
                                         std::optional<double> volume = std::nullopt);

// The chart pipeline's live bars; never fails toward the caller.
void demo_push_live_bar(const QString& symbol, const QString& timeframe, const Json& bar);
// "Orvanta Demo" for an empty number; else the account's display name, or
// "Ovt-Demo-{number}".
QString demo_account_label(const QString& account_no);

}  // namespace orvanta::demo
