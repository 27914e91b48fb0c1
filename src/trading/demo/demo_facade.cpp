/*
 * Gives demo accounts the same kind of call interface as a proxy session, backed by one shared
 * DemoRepo. Each function ending in _call turns the session text into an account number, answers
 * "not connected" when there is none, and otherwise passes its arguments to the repository. The
 * repository is built on first use behind a lock and then kept. The _call functions let exceptions
 * through to the caller, while the symbol list, symbol spec, live bar and label helpers catch them
 * and fall back.
 */
#include "trading/demo/demo_facade.h"

#include <mutex>

#include "core/app_config.h"
#include "trading/demo/demo_repo.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo {

namespace {

// A plain lock and a pointer rather than call_once: a failed build must be
// retried on the next call.
std::mutex& module_lock() {
  static std::mutex m;
  return m;
}
// The slot and the path override below are plain statics; they are touched only while module_lock
// is held, and new code must keep to that.
std::unique_ptr<DemoRepo>& repo_slot() {
  static std::unique_ptr<DemoRepo> repo;
  return repo;
}
QString& repo_path_override() {
  static QString path;
  return path;
}

// The payload should have the shape the caller expects on success: list calls pass an empty array,
// the others take the default empty object.
ProxyCallResult not_connected(Json empty = Json::object()) {
  return ProxyCallResult::failure(QStringLiteral("not connected"), std::move(empty));
}

}  // namespace

// The lock covers building and fetching only. The reference is used after it is released, so the
// repository must not be reset while a call is still running.
DemoRepo& _repo() {
  std::lock_guard<std::mutex> guard(module_lock());
  std::unique_ptr<DemoRepo>& slot = repo_slot();
  if (!slot) {
    const QString path = repo_path_override().isEmpty() ? config::db_file() : repo_path_override();
    // If the constructor throws, the slot stays empty and the next call tries again.
    slot = std::make_unique<DemoRepo>(path);
  }
  return *slot;
}

// The path is read only when the repository is built. Set it before the first use, or call
// _reset_repo_for_testing afterwards; an empty path goes back to the configured database file.
void _set_repo_path_for_testing(const QString& db_path) {
  std::lock_guard<std::mutex> guard(module_lock());
  repo_path_override() = db_path;
}

// Destroys the current repository but keeps the path override, so the next _repo call builds a new
// one on the same path.
void _reset_repo_for_testing() {
  std::lock_guard<std::mutex> guard(module_lock());
  repo_slot().reset();
}

QStringList demo_symbols_list() {
  try {
    return _repo().catalog_symbols();
  } catch (...) {
    // A failure looks the same to the caller as an empty catalogue.
    return {};
  }
}

std::optional<DemoSymbolSpec> _spec_for_symbol(const QString& symbol) {
  try {
    return _repo().spec_for_symbol(symbol);
  } catch (...) {
    // Callers get a usable spec even when the repository cannot be opened: a default one for the
    // canonical form of the symbol.
    return _default_spec(_canonical_display_symbol(symbol));
  }
}

ProxyCallResult demo_symbols_list_call(const QString& session) {
  const QString account = parse_demo_account_no(session);
  // The session is checked before _repo is called, so a call without a demo account never opens
  // the database.
  if (account.isEmpty()) return not_connected(Json::array());
  return _repo().symbols(account);
}

ProxyCallResult demo_order_create_call(const QString& session, const QString& symbol, const QString& order_type,
                                       double volume, std::optional<double> price, std::optional<double> sl,
                                       std::optional<double> tp, const QString& comment) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  // Volume, price and stops are not checked here, and a missing optional is passed on as missing;
  // the repository's answer is returned unchanged.
  return _repo().order_create(account, symbol, order_type, volume, price, sl, tp, comment);
}

ProxyCallResult demo_pending_order_modify_call(const QString& session, std::int64_t ticket, const QString& symbol,
                                               std::optional<double> price, std::optional<double> sl,
                                               std::optional<double> tp) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  return _repo().pending_order_modify(account, ticket, symbol, price, sl, tp);
}

ProxyCallResult demo_pending_order_cancel_call(const QString& session, std::int64_t ticket, const QString& symbol) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  return _repo().pending_order_cancel(account, ticket, symbol);
}

ProxyCallResult demo_positions_list_call(const QString& session, const QString& symbol) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected(Json::array());
  return _repo().positions(account, symbol);
}

ProxyCallResult demo_pending_orders_list_call(const QString& session, const QString& symbol) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected(Json::array());
  return _repo().pending_orders(account, symbol);
}

ProxyCallResult demo_history_get_call(const QString& session, const QString& mode, const Json& from, const Json& to,
                                      const QString& symbol) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected(Json::array());
  // The mode and the range limits go on as given, with the JSON limits not interpreted at this
  // level.
  return _repo().history(account, mode, from, to, symbol);
}

ProxyCallResult demo_history_rows_call(const QString& session, const Json& from, const Json& to,
                                       const QString& symbol) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected(Json::array());
  return _repo().history_summary(account, from, to, symbol);
}

ProxyCallResult demo_symbol_tick_call(const QString& session, const QString& symbol) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  // quote returns its own result type, so it is converted here: a failure keeps only its message,
  // a success becomes a tick row.
  const DemoQuoteResult q = _repo().quote(account, symbol);
  if (!q.ok) return ProxyCallResult::failure(q.message);
  return ProxyCallResult::success(DemoRepo::tick_row(q.tick));
}

ProxyCallResult demo_symbol_info_call(const QString& session, const QString& symbol) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  return _repo().symbol_info(account, symbol);
}

ProxyCallResult demo_symbol_costs_call(const QString& session, const QString& symbol, const Json& lot) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  return _repo().symbol_costs(account, symbol, lot);
}

ProxyCallResult demo_account_info_call(const QString& session) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  return _repo().account_info(account);
}

ProxyCallResult demo_position_modify_call(const QString& session, std::int64_t ticket, const QString& symbol,
                                          std::optional<double> sl, std::optional<double> tp) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  return _repo().position_modify(account, ticket, symbol, sl, tp);
}

ProxyCallResult demo_position_close_call(const QString& session, std::int64_t ticket, const QString& symbol,
                                         std::optional<double> volume) {
  const QString account = parse_demo_account_no(session);
  if (account.isEmpty()) return not_connected();
  // A missing volume is handed on as nullopt, not replaced by a number here.
  return _repo().position_close(account, ticket, symbol, volume);
}

void demo_push_live_bar(const QString& symbol, const QString& timeframe, const Json& bar) {
  try {
    // Anything but a JSON object is replaced by an empty object, so the repository always receives
    // an object. Errors are dropped, and the caller gets no sign that a bar was lost.
    _repo().push_live_bar(symbol, timeframe, bar.is_object() ? bar : Json::object());
  } catch (...) {
  }
}

QString demo_account_label(const QString& account_no) {
  const QString number = account_no.trimmed();
  if (number.isEmpty()) return QStringLiteral("Orvanta Demo");
  // Prepared before the lookup because it serves two cases, a blank display name and an exception:
  // account "1001" becomes "Ovt-Demo-1001".
  const QString fallback = QStringLiteral("Ovt-Demo-") + number;
  try {
    const QString name = _repo().ensure_account(number).display_name.trimmed();
    return name.isEmpty() ? fallback : name;
  } catch (...) {
    return fallback;
  }
}

}  // namespace orvanta::demo
