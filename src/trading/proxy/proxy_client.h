#pragma once

// The stateless trading proxy client: one JSON request line on a fresh TCP
// connection per call, one reply line back. Safe on any thread; keeps no
// state. A session id starting "demo:" (any case) never reaches the wire:
// the local demo broker answers in the same shapes.
//
// Request lines carry the session id and, for mt5.connect, the password:
// no line or part of one is ever logged or put into an error text.

#include <cstdint>
#include <optional>
#include <string>

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>

#include "core/json_text.h"
#include "trading/proxy_call_result.h"

namespace orvanta {

inline constexpr int PROXY_CONNECT_TIMEOUT_MS = 5000;
inline constexpr int PROXY_READ_CHUNK_BYTES = 4096;
// A reply line longer than this is refused. The largest legitimate answers
// (a month of deals, a whole symbol list) stay in the low megabytes.
inline constexpr qint64 PROXY_REPLY_MAX_BYTES = 32LL * 1024 * 1024;
inline constexpr int PROXY_DEVIATION = 20;
inline constexpr int PROXY_MAGIC = 2026;
inline constexpr char PROXY_DEFAULT_ORDER_COMMENT[] = "Orvanta-classic";
inline constexpr char PROXY_CLOSE_COMMENT[] = "orvanta-nexo-close";

// Read time-outs of the commands, in milliseconds.
namespace proxy_timeouts {
inline constexpr int CONNECT = 10000;
inline constexpr int SYMBOLS = 10000;
inline constexpr int ORDER_CREATE = 15000;
inline constexpr int ORDER_MODIFY = 20000;
inline constexpr int ORDER_CANCEL = 20000;
inline constexpr int POSITIONS = 15000;
inline constexpr int PENDING = 15000;
inline constexpr int HISTORY = 30000;
inline constexpr int TICK = 15000;
inline constexpr int INFO = 15000;
inline constexpr int COSTS = 20000;
inline constexpr int ACCOUNT = 15000;
inline constexpr int POSITION_MODIFY = 15000;
inline constexpr int POSITION_CLOSE = 20000;
}  // namespace proxy_timeouts

ProxyCallResult _proxy_mt5_connect_blocking_static(const QString& host, int port, const QString& login,
                                                   const QString& password, const QString& server);
// result: the sorted unique symbol texts.
ProxyCallResult _proxy_symbols_list_blocking_static(const QString& host, int port, const QString& session);
ProxyCallResult _proxy_order_create_blocking_static(const QString& host, int port, const QString& session,
                                                    const QString& symbol, const QString& order_type, double volume,
                                                    std::optional<double> price = std::nullopt,
                                                    std::optional<double> sl = std::nullopt,
                                                    std::optional<double> tp = std::nullopt,
                                                    const QString& comment = QString());
ProxyCallResult _proxy_pending_order_modify_blocking_static(const QString& host, int port, const QString& session,
                                                            std::int64_t ticket, const QString& symbol = QString(),
                                                            std::optional<double> price = std::nullopt,
                                                            std::optional<double> sl = std::nullopt,
                                                            std::optional<double> tp = std::nullopt);
ProxyCallResult _proxy_pending_order_cancel_blocking_static(const QString& host, int port, const QString& session,
                                                            std::int64_t ticket, const QString& symbol = QString());
ProxyCallResult _proxy_positions_list_blocking_static(const QString& host, int port, const QString& session,
                                                      const QString& symbol = QString());
ProxyCallResult _proxy_pending_orders_list_blocking_static(const QString& host, int port, const QString& session,
                                                           const QString& symbol = QString());
// from and to: a number is sent as a number, anything else as trimmed text.
ProxyCallResult _proxy_history_get_blocking_static(const QString& host, int port, const QString& session,
                                                   const QString& mode, const Json& from, const Json& to,
                                                   const QString& symbol = QString());
ProxyCallResult _proxy_symbol_tick_blocking_static(const QString& host, int port, const QString& session,
                                                   const QString& symbol);
ProxyCallResult _proxy_symbol_info_blocking_static(const QString& host, int port, const QString& session,
                                                   const QString& symbol);
ProxyCallResult _proxy_symbol_costs_blocking_static(const QString& host, int port, const QString& session,
                                                    const QString& symbol, double lot = 1.0, int lookback_days = 30,
                                                    int max_deals = 5000);
ProxyCallResult _proxy_account_info_blocking_static(const QString& host, int port, const QString& session);
ProxyCallResult _proxy_position_modify_blocking_static(const QString& host, int port, const QString& session,
                                                       std::int64_t ticket, const QString& symbol = QString(),
                                                       std::optional<double> sl = std::nullopt,
                                                       std::optional<double> tp = std::nullopt);
ProxyCallResult _proxy_position_close_blocking_static(const QString& host, int port, const QString& session,
                                                      std::int64_t ticket, const QString& symbol = QString(),
                                                      std::optional<double> volume = std::nullopt);

namespace proxy_detail {

// 32 lower-case hex digits of a new random UUID.
std::string new_request_id();
// The request object: id, cmd, session (unless empty), then members in order.
Json request_object(const char* cmd, const QString& session, const Json& members);
// The line sent: ordinary separators, non-ASCII as is, ended by "\n".
QByteArray request_line(const Json& request);

// The texts the trade monitor classifies.
QString socket_error_text(QAbstractSocket::SocketError error, const QString& fallback);

// One exchange: connect (5 s), send, read 4096-byte chunks up to the first
// "\n" or the peer's close. line: the bytes before the "\n". The read
// time-out is a deadline for everything after the connect, so a call never
// blocks longer than the connect time-out plus the read time-out.
struct Exchange {
  bool ok = false;
  QByteArray line;
  QString error;
};
Exchange exchange(const QString& host, int port, const QByteArray& line, int read_timeout_ms,
                  int connect_timeout_ms = PROXY_CONNECT_TIMEOUT_MS);

// mt5.connect with its own timings: the `timeout_ms` member sent, the TCP
// connect and the read time-outs. result: the session (or null).
struct ConnectTimings {
  int timeout_ms = 10000;
  int connect_ms = PROXY_CONNECT_TIMEOUT_MS;
  int read_ms = proxy_timeouts::CONNECT;
};
ProxyCallResult mt5_connect(const QString& host, int port, const QString& login, const QString& password,
                            const QString& server, const ConnectTimings& timings);

// The error text of a reply that is not ok; positions_list gives "proxy error"
// where the others give "error".
QString reply_error_text(const Json& reply, bool positions_list);
// The trade result rule; wrap_non_object for the order.* commands.
ProxyCallResult trade_result(const Json& data, bool wrap_non_object);

// Test seams: a read time-out that replaces every command's (0: none), and a
// count of exchanges made, to prove that demo and checked calls open nothing.
void set_read_timeout_override_ms(int ms);
std::int64_t exchange_count();

}  // namespace proxy_detail

}  // namespace orvanta
