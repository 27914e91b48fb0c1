// WindowTradeAccounts: the held selection and its backend, the four selection
// operations, the proxy connection of a remote account (and the pseudo
// connection of a demo account), monitor errors and reconnects.
#include <QDateTime>
#include <QStatusBar>
#include <QTimer>

#include "storage/candle_store.h"
#include "trading/backends/trading_backend_factory.h"
#include "trading/demo/demo_facade.h"
#include "trading/demo/demo_types.h"
#include "trading/proxy/proxy_client.h"
#include "ui/symbols/favourite_symbols.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// The slot name under which the connect worker is handed to start_background_worker.
constexpr char SLOT_CONNECT_WORKER[] = "_mt5_connect_worker";
// The same monitor notice is shown again only after 12 seconds.
constexpr int NOTICE_THROTTLE_MS = 12000;
// Errors of the same kind that differ only after their first 160 characters count as the same
// notice.
constexpr int NOTICE_KEY_CHARS = 160;
// Used when a caller gives no positive delay, and by the failure paths in this class.
// RECONNECT_MIN_MS is the floor for shorter requests, so repeated failures cannot turn into a
// tight loop.
constexpr int RECONNECT_DELAY_MS = 2500;
constexpr int RECONNECT_MIN_MS = 900;

// Returns an empty string when the value is not an object, or the key is absent or null, so
// callers can test one condition. Other types go through json_ordinary, which lets a login stored
// as a number still be read as text.
QString text_of(const Json& obj, const char* key) {
  if (!obj.is_object()) return QString();
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return QString();
  return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(json_ordinary(*it));
}

// The second key is tried only when the first gives nothing. With trim on, a value of spaces alone
// counts as nothing too; with trim off it is kept.
QString first_text(const Json& obj, const char* a, const char* b, bool trim = true) {
  QString v = text_of(obj, a);
  if (trim) v = v.trimmed();
  if (v.isEmpty()) {
    v = text_of(obj, b);
    if (trim) v = v.trimmed();
  }
  return v;
}

}  // namespace

// Runs mt5.connect off the GUI thread; touches only its own copies.
class ProxyConnectWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  ProxyConnectWorker(QString host, int port, QString login, QString password, QString server)
      : _host(std::move(host)), _port(port), _login(std::move(login)), _password(std::move(password)),
        _server(std::move(server)) {}

  // Static so that the worker thread and the synchronous fallback share one path. A std::exception
  // becomes a failed result; leaving QThread::run it would end the program.
  static ProxyCallResult connect_now(const QString& host, int port, const QString& login, const QString& password,
                                     const QString& server) {
    try {
      return _proxy_mt5_connect_blocking_static(host, port, login, password, server);
    } catch (const std::exception& e) {
      return ProxyCallResult::failure(QString::fromUtf8(e.what()), Json());
    }
  }

 signals:
  // The session travels as JSON text because a queued connection copies its arguments through the
  // Qt meta type system, where bool and QString are built in. The receiver parses it again.
  void resultReady(bool ok, const QString& session_json, const QString& error);

 protected:
  void run() override {
    const ProxyCallResult r = connect_now(_host, _port, _login, _password, _server);
    emit resultReady(r.ok, QString::fromStdString(json_compact(r.result)), r.error);
  }

 private:
  QString _host;
  int _port;
  QString _login;
  QString _password;
  QString _server;
};

// ---- The held selection ----------------------------------------------------------

std::int64_t WindowTradeAccounts::_now() const {
  // A clock set in _now_ms takes the place of the system time, so throttling and reconnect times
  // can be driven from outside.
  return _now_ms ? _now_ms() : QDateTime::currentMSecsSinceEpoch();
}

// Copies the pointer under the lock and returns it. The state is not changed once published, so
// the caller keeps a matching record and backend even if another selection replaces it meanwhile.
std::shared_ptr<const WindowTradeAccounts::SelectionState> WindowTradeAccounts::_selection_state() const {
  std::lock_guard<std::mutex> guard(_selection_lock);
  return _selection;
}

// The new state is complete before the lock is taken: readers never wait for the backend to be
// built, and if building throws, the previous selection stays in place.
void WindowTradeAccounts::_hold_selection(const SelectedTradeAccount& record) {
  auto next = std::make_shared<SelectionState>();
  next->record = record;
  next->backend = build_trading_backend(record);
  std::lock_guard<std::mutex> guard(_selection_lock);
  _selection = std::move(next);
}

// Whatever goes wrong while loading, the window starts with a default record held.
void WindowTradeAccounts::_restore_selected_trade_account() {
  try {
    _get_selected_trade_account_state();
  } catch (...) {
    _hold_selection(SelectedTradeAccount{});
  }
}

// More than a getter: each call reads the stored key, replaces the held selection with a newly
// built backend, and may write the key back in normal form. Use _selected_trade_account_ref to
// look at the selection without this.
QString WindowTradeAccounts::_get_selected_trade_account_state() {
  const QString data_only = make_orvanta_data_only_key();
  QString read;
  try {
    read = w._store.get_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), data_only).trimmed();
  } catch (...) {
    read = data_only;
  }
  if (read.isEmpty()) read = data_only;
  const SelectedTradeAccount record = parse_selected_trade_account_state(read);
  _hold_selection(record);
  const QString normal = record.key.isEmpty() ? data_only : record.key;
  // The comparison is made with the trimmed text, so surrounding spaces alone cause no write. A
  // write happens only when parsing gave a key different from the one read.
  if (normal != read) {
    guarded([&] { w._store.set_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), normal); });
  }
  return normal;
}

// Loads the stored selection only when nothing is held yet. The returned record is a copy and does
// not follow later changes.
SelectedTradeAccount WindowTradeAccounts::_selected_trade_account_ref() {
  std::shared_ptr<const SelectionState> s = _selection_state();
  if (!s) {
    _get_selected_trade_account_state();
    s = _selection_state();
  }
  return s ? s->record : SelectedTradeAccount{};
}

// The new selection is held before it is stored, so readers see it without waiting for the store.
// A key that parses to an empty one is stored as the data-only key.
SelectedTradeAccount WindowTradeAccounts::_set_selected_trade_account_state(const QString& key) {
  const SelectedTradeAccount record = parse_selected_trade_account_state(key);
  _hold_selection(record);
  const QString stored = record.key.isEmpty() ? make_orvanta_data_only_key() : record.key;
  guarded([&] { w._store.set_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), stored); });
  return record;
}

// The held backend decides; the record's own answer is the fallback when there is no backend.
// _selected_trade_account_requires_proxy follows the same order.
bool WindowTradeAccounts::_selected_trade_account_can_trade() {
  const auto s = _selection_state();
  if (s && s->backend) return s->backend->can_trade();
  return _selected_trade_account_ref().can_trade();
}

bool WindowTradeAccounts::_selected_trade_account_requires_proxy() {
  const auto s = _selection_state();
  if (s && s->backend) return s->backend->requires_proxy_connection();
  return _selected_trade_account_ref().requires_proxy();
}

// Returns 0 for a selection that is not remote. The connect code relies on this to notice a switch
// to another type of account.
std::int64_t WindowTradeAccounts::_selected_trade_account_local_id() {
  const SelectedTradeAccount r = _selected_trade_account_ref();
  return r.is_remote() ? r.local_account_id : 0;
}

// The backend judges the current session id; having no session is passed to it as an empty string.
bool WindowTradeAccounts::_selected_trade_account_is_proxy_connected() {
  const auto s = _selection_state();
  return s && s->backend && s->backend->is_connected(_mt5_proxy_session.value_or(QString()));
}

// A key supplied by the backend wins. Otherwise the key is the prefix plus the trimmed selection
// key, and there is none when the account cannot trade or its key is blank.
std::optional<QString> WindowTradeAccounts::_get_trade_monitor_account_key() {
  const auto s = _selection_state();
  if (s && s->backend) {
    if (auto key = s->backend->monitor_account_key()) return key;
  }
  const SelectedTradeAccount r = _selected_trade_account_ref();
  if (!_selected_trade_account_can_trade() || r.key.trimmed().isEmpty()) return std::nullopt;
  return QString::fromLatin1(TRADE_ACCOUNT_KEY_PREFIX) + r.key.trimmed();
}

// Compares trimmed upper-case names. A demo account must list the symbol in its catalogue, a
// remote account is checked against its cached symbols, and other selections are refused even if
// the backend can trade.
bool WindowTradeAccounts::_selected_trade_account_can_trade_symbol(const QString& symbol) {
  const QString sym = symbol.trimmed().toUpper();
  if (sym.isEmpty() || !_selected_trade_account_can_trade()) return false;
  const SelectedTradeAccount r = _selected_trade_account_ref();
  if (r.is_demo()) {
    QStringList list;
    guarded([&] { list = demo::demo_symbols_list(); });
    for (const QString& s : list) {
      if (s.trimmed().toUpper() == sym) return true;
    }
    return false;
  }
  if (r.is_remote()) {
    QStringList cached;
    guarded([&] { cached = FavouriteSymbols::get_cached_symbols_for_account(w._store, r.local_account_id); });
    // An empty cache says nothing about the symbol, so the symbol is allowed. Refusing it would
    // block trading until a symbol list had been cached.
    if (cached.isEmpty()) return true;
    const QString broker = _get_remote_account_broker_symbol_mapping(r.local_account_id, sym);
    // The cached list may use the broker's own name, so either name counts. With EURUSD mapped to
    // EURUSD.R, a cached eurusd.r is raised to upper case and matches the second test.
    for (const QString& c : cached) {
      const QString u = c.trimmed().toUpper();
      if (u == sym || (!broker.isEmpty() && u == broker)) return true;
    }
    return false;
  }
  return false;
}

QString WindowTradeAccounts::_selected_trade_account_unavailable_message() {
  const SelectedTradeAccount r = _selected_trade_account_ref();
  if (r.is_orvanta_data_only()) return QStringLiteral("Trading is disabled in 'Only data from Orvanta servers' mode.");
  if (r.is_demo()) return QStringLiteral("Orvanta Demo session is not ready.");
  if (r.is_tarsel()) return QStringLiteral("Selected trading backend is not implemented yet.");
  return QStringLiteral("Trading is not available for the selected account.");
}

QString WindowTradeAccounts::_selected_trade_account_symbol_unavailable_message(const QString& symbol) {
  const QString sym = symbol.trimmed().toUpper();
  const SelectedTradeAccount r = _selected_trade_account_ref();
  if (sym.isEmpty()) return _selected_trade_account_unavailable_message();
  if (r.is_demo()) {
    QStringList list;
    guarded([&] { list = demo::demo_symbols_list(); });
    // With an empty catalogue no symbol could match, so the message points to the catalogue and
    // not to this symbol.
    if (list.isEmpty()) return QString::fromLatin1(demo::DEMO_CATALOG_SYNC_ERROR);
    return QStringLiteral("%1 is not tradable on the selected Orvanta Demo account.").arg(sym);
  }
  if (r.is_remote()) return QStringLiteral("%1 is not tradable on the selected trading account.").arg(sym);
  return _selected_trade_account_unavailable_message();
}

// The display name wins; otherwise the label is login and server, with a dash for a missing part.
// Login 1001 without a server gives "1001 / -", so the label is never empty.
QString WindowTradeAccounts::_format_trade_account_label(const Json& item) {
  const QString name = text_of(item, "display_name").trimmed();
  if (!name.isEmpty()) return name;
  QString login = first_text(item, "login", "account_number");
  if (login.isEmpty()) login = QStringLiteral("-");
  QString server = first_text(item, "server_name", "broker_server_name");
  if (server.isEmpty()) server = QStringLiteral("-");
  return login + QStringLiteral(" / ") + server;
}

// Number 42 without a name gives "Ovt-Demo-42"; without a number either, the plain product label
// is used.
QString WindowTradeAccounts::_format_demo_account_label(const QString& account_no, const QString& display_name) {
  const QString name = display_name.trimmed();
  if (!name.isEmpty()) return name;
  const QString no = account_no.trimmed();
  return no.isEmpty() ? QStringLiteral("Orvanta Demo") : QStringLiteral("Ovt-Demo-") + no;
}

// ---- Runtime and lights ----------------------------------------------------------

void WindowTradeAccounts::_set_lights(const QString& proxy, const QString& terminal) {
  guarded([&] {
    w.status()._proxy_server_status = proxy;
    w.status()._mt_server_status = terminal;
    w.status()._refresh_connection_status_indicators();
  });
}

// Forgets the session and then announces it, so the polling feed does not keep using its old copy.
// Host and port stay as they were.
void WindowTradeAccounts::_drop_session() {
  _mt5_proxy_session.reset();
  _publish_proxy_connection();
}

// The standby polling feed reads a copy of host, port and session.
void WindowTradeAccounts::_publish_proxy_connection() {
  guarded([this] { w.feeds()._on_proxy_connection_changed(); });
}

// Ends what belonged to the previous account: session, lights, trade history and live monitor. A
// selection that sets up a session of its own must call this first, because it clears
// _mt5_proxy_session.
void WindowTradeAccounts::_clear_selected_trade_backend_runtime() {
  _drop_session();
  _set_lights(QStringLiteral("disconnected"), QStringLiteral("disconnected"));
  guarded([this] { w.trade_history()._reset_trade_history_for_account_change(); });
  guarded([this] { w.trade_monitor()._stop_live_trades_monitor(true); });
}

// ---- The four selections ---------------------------------------------------------

void WindowTradeAccounts::_select_trade_account_orvanta() {
  // The selection is changed before the windows are refreshed, so what they read is already the
  // new account.
  _set_selected_trade_account_state(make_orvanta_data_only_key());
  guarded([this] { w.setWindowTitle(QStringLiteral("Orvanta")); });
  _clear_selected_trade_backend_runtime();
  guarded([this] { w.trade_history()._refresh_trade_history_window(); });
  guarded([this] { _sync_trade_accounts_dock_selection(); });
  guarded([this] { _sync_trade_accounts_menu_checks(make_orvanta_data_only_key()); });
}

// An empty number, or an account that is not in the cache, falls back to the data-only selection,
// so no key is stored for an account that cannot be found.
void WindowTradeAccounts::_select_trade_account_demo(const QString& account_no) {
  const QString no = account_no.trimmed();
  if (no.isEmpty()) {
    _select_trade_account_orvanta();
    return;
  }
  std::optional<DemoAccountCacheRow> row;
  guarded([&] { row = w._store.get_demo_account_cache(no); });
  if (!row) {
    _select_trade_account_orvanta();
    return;
  }
  // The name is looked for in the cache row, then in the row's raw JSON. If both are blank, the
  // label is made from the account number.
  QString name = row->display_name;
  if (name.trimmed().isEmpty()) name = text_of(row->raw, "name");
  const QString label = _format_demo_account_label(no, name);
  const QString key = make_orvanta_demo_key(no);
  _set_selected_trade_account_state(key);
  _clear_selected_trade_backend_runtime();
  // A demo account opens no proxy connection, but the rest of the window asks for a session, host
  // and port. The filled session also makes _schedule_trade_proxy_reconnect return at once.
  _mt5_proxy_session = QString::fromLatin1(demo::DEMO_SESSION_PREFIX) + no;
  _mt5_proxy_host = QStringLiteral("demo-local");
  _mt5_proxy_port = 1;
  // Announced only after session, host and port are all set, since the feed copies the three
  // together.
  _publish_proxy_connection();
  _set_lights(QStringLiteral("connected"), QStringLiteral("connected"));
  guarded([&] { w.setWindowTitle(label + QStringLiteral(" -> Connected")); });
  guarded([this] { w.trade_monitor()._start_live_trades_monitor(); });
  bool refreshed = false;
  guarded([&] { refreshed = w.trade_history()._request_trade_history_refresh(true); });
  // When the request for a refresh is not accepted, the history window is at least redrawn for the
  // new account.
  if (!refreshed) guarded([this] { w.trade_history()._refresh_trade_history_window(); });
  guarded([this] { _sync_trade_accounts_dock_selection(); });
  guarded([&] { _sync_trade_accounts_menu_checks(key); });
}

void WindowTradeAccounts::_select_trade_account_tarsel_placeholder() {
  _set_selected_trade_account_state(make_tarsel_placeholder_key());
  guarded([this] { w.setWindowTitle(QStringLiteral("TARSEL-Finance-Account")); });
  _clear_selected_trade_backend_runtime();
  guarded([this] { w.trade_history()._refresh_trade_history_window(); });
  guarded([this] { _sync_trade_accounts_dock_selection(); });
  guarded([this] { _sync_trade_accounts_menu_checks(make_tarsel_placeholder_key()); });
  guarded([this] {
    if (QStatusBar* bar = w.statusBar()) bar->showMessage(QStringLiteral("TARSEL-Finance-Account: Not Implement Yet."), 8000);
  });
}

// As with demo accounts, an invalid id or one without a cached object ends in the data-only
// selection.
void WindowTradeAccounts::_select_trade_account(std::int64_t account_id) {
  if (account_id <= 0) {
    _select_trade_account_orvanta();
    return;
  }
  std::optional<Json> item;
  guarded([&] { item = w._store.get_remote_account_cache(account_id); });
  if (!item || !item->is_object()) {
    _select_trade_account_orvanta();
    return;
  }
  const QString label = _format_trade_account_label(*item);
  const QString key = make_orvanta_remote_key(QVariant::fromValue<qlonglong>(account_id));
  // Must come before the connect call: that reads the selected local id and later compares it with
  // the selection to decide whether its result may still apply.
  _set_selected_trade_account_state(key);
  guarded([this] { _sync_trade_accounts_dock_selection(); });
  guarded([&] { w.setWindowTitle(label); });
  guarded([&] { _sync_trade_accounts_menu_checks(key); });
  // The previous account's session goes first: no order may reach it while
  // this one connects.
  _clear_selected_trade_backend_runtime();
  _connect_selected_trade_account_via_proxy(*item, label);
}

// A key that is neither remote, demo nor tarsel ends in the data-only selection.
void WindowTradeAccounts::_select_trade_account_by_key(const QString& selection_key) {
  const SelectedTradeAccount r = parse_selected_trade_account_state(selection_key);
  if (r.is_remote()) {
    _select_trade_account(r.local_account_id);
  } else if (r.is_demo()) {
    _select_trade_account_demo(r.account_no);
  } else if (r.is_tarsel()) {
    _select_trade_account_tarsel_placeholder();
  } else {
    _select_trade_account_orvanta();
  }
}

// ---- The proxy connection ----------------------------------------------------------

WindowTradeAccounts::ProxyEndpoint WindowTradeAccounts::_proxy_endpoint_of(const Json& item) {
  // Takes the host from ip_address, or from proxy_host when that is blank. A port written into the
  // host wins over proxy_port.
  ProxyEndpoint out;
  QString host = text_of(item, "ip_address").trimmed();
  if (host.isEmpty()) host = text_of(item, "proxy_host").trimmed();
  bool ok = false;
  const qlonglong port = text_of(item, "proxy_port").trimmed().toLongLong(&ok);
  // Text that is no number, such as "abc", and numbers outside the range, such as 0 or 70000, give
  // the default port.
  out.port = (ok && port > 0 && port <= 65535) ? static_cast<int>(port) : DEFAULT_PROXY_PORT;
  // Exactly one colon is read as host and port. An IPv6 address contains more and is left whole.
  // With proxy_port 8000, "myhost:9000" gives host myhost and port 9000.
  if (host.count(u':') == 1) {
    const qsizetype at = host.indexOf(u':');
    const QString before = host.left(at).trimmed();
    bool port_ok = false;
    const int p = host.mid(at + 1).trimmed().toInt(&port_ok);
    if (port_ok) {
      if (!before.isEmpty()) host = before;
      // An out-of-range number is cut from the host but not used: "myhost:70000" becomes myhost
      // with the port chosen above.
      if (p >= 1 && p <= 65535) out.port = p;
    }
  }
  out.host = host;
  return out;
}

// Makes one connection attempt for the selected account, normally on a worker. Each result that
// still applies goes to _on_proxy_connect_finished; missing endpoint or login data ends the
// attempt before a worker is created.
void WindowTradeAccounts::_connect_selected_trade_account_via_proxy(const Json& item, const QString& label) {
  guarded([this] { w.trade_monitor()._stop_live_trades_monitor(true); });
  // A connect still running is abandoned: a new attempt number makes its
  // result stale.
  const std::int64_t attempt = ++_connect_attempt;
  // This forgets the worker but does not stop it. It runs to its end, and its result is then
  // turned away by the attempt number.
  _mt5_connect_worker.clear();

  const ProxyEndpoint endpoint = _proxy_endpoint_of(item);
  const QString login = first_text(item, "login", "account_number");
  // Unlike login and server, the password is not trimmed, because spaces can be part of it.
  QString password = text_of(item, "password");
  if (password.isEmpty()) password = text_of(item, "trading_password");
  const QString server = first_text(item, "server_name", "broker_server_name");

  if (endpoint.host.isEmpty()) {
    guarded([&] { w.setWindowTitle(label + QStringLiteral(" -> proxy endpoint is not assigned yet")); });
    guarded([this] {
      if (QStatusBar* bar = w.statusBar()) {
        bar->showMessage(QStringLiteral("Selected remote account does not have a proxy endpoint yet. Re-test it on "
                                        "the website first."),
                         10000);
      }
    });
    return;
  }
  if (login.isEmpty() || password.isEmpty() || server.isEmpty()) {
    guarded([&] { w.setWindowTitle(label + QStringLiteral(" -> missing login/password/server")); });
    return;
  }
  guarded([&] { w.setWindowTitle(label + QStringLiteral(" -> Connecting...")); });

  const std::int64_t account_id = _selected_trade_account_local_id();
  const QString host = endpoint.host;
  const int port = endpoint.port;
  // Both tests are needed. A newer connect raises the attempt number, but switching to a demo or
  // data-only account does not; there the local id changes, for example from 7 to 0. The worker
  // and the synchronous fallback both deliver through this lambda.
  auto apply = [this, attempt, account_id, label, host, port](bool ok, const Json& session, const QString& error) {
    // Only the latest attempt, for the account still selected, may apply.
    if (attempt != _connect_attempt || _selected_trade_account_local_id() != account_id) return;
    guarded([&] { _on_proxy_connect_finished(ok, session, error, label, host, port); });
  };
  auto* worker = new ProxyConnectWorker(host, port, login, password, server);
  // Connected before the worker starts, so a quick result cannot be missed. With the window as
  // context the slot runs on the window's thread, and the connection ends when the window is
  // destroyed.
  QObject::connect(
      worker, &ProxyConnectWorker::resultReady, &w,
      [apply](bool ok, const QString& session_json, const QString& error) {
        apply(ok, json_parse(session_json).value_or(Json()), error);
      },
      Qt::QueuedConnection);
  _mt5_connect_worker = worker;
  bool started = false;
  guarded([&] { started = w.workers().start_background_worker(worker, QString::fromLatin1(SLOT_CONNECT_WORKER)); });
  // If the worker was not started, the connect runs here and blocks the calling thread until it
  // returns. The signal is disconnected first, so the result can arrive by one way only.
  if (!started) {
    QObject::disconnect(worker, nullptr, &w, nullptr);
    _mt5_connect_worker.clear();
    const ProxyCallResult r = ProxyConnectWorker::connect_now(host, port, login, password, server);
    apply(r.ok, r.result, r.error);
  }
}

// Handles both outcomes of an attempt. Success publishes the connection and starts the monitor;
// failure clears the session and, for proxy errors, sets up the next try. The windows are
// refreshed either way.
void WindowTradeAccounts::_on_proxy_connect_finished(bool ok, const Json& session, const QString& error,
                                                     const QString& label, const QString& host, int port) {
  _mt5_connect_worker.clear();
  if (ok) {
    // The session may arrive as a string or as another JSON type; null is read as an empty id.
    const QString sid = session.is_string() ? QString::fromStdString(session.get<std::string>()).trimmed()
                                            : (session.is_null() ? QString() : QString::fromStdString(json_ordinary(session)).trimmed());
    if (sid.isEmpty()) {
      _mt5_proxy_session.reset();
    } else {
      _mt5_proxy_session = sid;
    }
    _mt5_proxy_host = host;
    _mt5_proxy_port = port;
    _publish_proxy_connection();
    _set_lights(QStringLiteral("connected"), QStringLiteral("connected"));
    // A success ends the failure cycle. Clearing the remembered notice lets the next disconnect be
    // announced at once, even with the same text within 12 seconds.
    _trade_proxy_reconnect_next_ms = 0;
    _last_trade_monitor_notice_key.clear();
    _last_trade_monitor_notice_ms = 0;
    guarded([&] { w.setWindowTitle(label + QStringLiteral(" -> Connected")); });
    guarded([this] { w.trade_monitor()._start_live_trades_monitor(); });
  } else {
    _drop_session();
    _set_lights(QStringLiteral("disconnected"), QStringLiteral("disconnected"));
    const QString text = error.isEmpty() ? QStringLiteral("error") : error;
    guarded([&] { w.setWindowTitle(label + QStringLiteral(" -> ") + text); });
    guarded([this] { w.trade_monitor()._stop_live_trades_monitor(true); });
    // Only errors classed as proxy faults are retried. One such as "Invalid password" is classed
    // as other and waits for the user, since repeating the same login would not change it.
    if (_trade_monitor_error_kind(error) == QLatin1String("proxy")) _schedule_trade_proxy_reconnect(RECONNECT_DELAY_MS);
  }
  if (ok) guarded([this] { w.symbols()._refresh_remote_symbols_cache_async(); });
  guarded([this] {
    WindowSymbols& s = w.symbols();
    if (s._symbol_list_dialog) {
      s._symbol_dialog_load_favorites_list();
      s._symbol_dialog_update_mode_ui();
    }
  });
  guarded([this] { w.trade_monitor()._refresh_live_trades_window(); });
  guarded([this] { w.trade_history()._refresh_trade_history_window(); });
  if (ok) guarded([this] { w.trade_history()._request_trade_history_refresh(true); });
}

// Values not set become an empty host, port 0 and an empty session, and a negative port is raised
// to 0, so callers need not handle missing optionals.
WindowTradeAccounts::ProxyConnection WindowTradeAccounts::_get_proxy_chart_connection() const {
  return {_mt5_proxy_host.value_or(QString()).trimmed(), std::max(0, _mt5_proxy_port.value_or(0)),
          _mt5_proxy_session.value_or(QString()).trimmed()};
}

// ---- Monitor errors and reconnects ---------------------------------------------------

QString WindowTradeAccounts::_trade_monitor_error_kind(const QString& error) {
  const QString t = error.trimmed().toLower();
  if (t.isEmpty()) return QStringLiteral("other");
  // The phrases must be lower case, because they are searched for in lower-cased text. This list
  // is tested first, so it wins when both match: "connection refused by trade server" is a proxy
  // error, while "trade server offline" is an mt5 error.
  static const char* const proxy_phrases[] = {
      "invalid session",  "connection refused", "actively refused", "broken pipe",   "empty response",
      "timed out",        "connection reset",   "forcibly closed",  "no route to host", "network is unreachable",
      "refused it",       "winerror 10061",     "winerror 10054",   "connection aborted", "proxy"};
  static const char* const mt5_phrases[] = {"no connection",   "offline",           "trade server",
                                            "terminal is offline", "broker connection", "network disconnected",
                                            "not connected",   "no ipc connection"};
  for (const char* p : proxy_phrases) {
    if (t.contains(QLatin1String(p))) return QStringLiteral("proxy");
  }
  for (const char* p : mt5_phrases) {
    if (t.contains(QLatin1String(p))) return QStringLiteral("mt5");
  }
  return QStringLiteral("other");
}

// Lights are updated for each error that is not blank, while notices are throttled. Only a proxy
// error goes on to drop the session and schedule a reconnect.
void WindowTradeAccounts::_handle_trade_monitor_error(const QString& error, const QString&) {
  const QString text = error.trimmed();
  if (text.isEmpty()) return;
  const QString kind = _trade_monitor_error_kind(text);
  const QString key = kind + QStringLiteral(":") + text.left(NOTICE_KEY_CHARS);
  if (kind == QLatin1String("proxy")) {
    _set_lights(QStringLiteral("disconnected"), QStringLiteral("disconnected"));
  } else if (kind == QLatin1String("mt5")) {
    // A terminal fault does not mean the proxy is gone, so the proxy light follows whether a
    // session is held.
    _set_lights(_mt5_proxy_session ? QStringLiteral("connected") : QStringLiteral("disconnected"),
                QStringLiteral("disconnected"));
  } else {
    guarded([this] { w.status()._refresh_connection_status_indicators(); });
  }
  const std::int64_t now = _now();
  // Suppressed repeats do not extend the wait. Shown at 1000 ms, the same notice is dropped at
  // 6000 and shown again at 13000, when exactly 12000 ms have passed. A different key passes at
  // once.
  if (key != _last_trade_monitor_notice_key || now - _last_trade_monitor_notice_ms >= NOTICE_THROTTLE_MS) {
    if (kind == QLatin1String("proxy")) {
      _notify_trade_monitor_event(QStringLiteral("Proxy disconnected"),
                                  QStringLiteral("Trying to reconnect to Proxy / MetaTrader\u2026"), 9000);
    }
    // Stored for every kind, though only proxy errors show a toast. An mt5 error between two equal
    // proxy errors therefore lets the second one be announced again.
    _last_trade_monitor_notice_key = key;
    _last_trade_monitor_notice_ms = now;
  }
  if (kind != QLatin1String("proxy")) return;
  // The session must go first, since the scheduler returns at once while one is held. Both steps
  // lie outside the throttle, so a muted repeat still leads to a reconnect.
  _drop_session();
  _schedule_trade_proxy_reconnect(RECONNECT_DELAY_MS);
}

// Puts title and message on one line. "\r\n" is replaced before "\n", otherwise a stray "\r" would
// remain. Colons and spaces at the ends are removed, so an empty message shows the title without
// its colon.
void WindowTradeAccounts::_notify_trade_monitor_event(const QString& title, const QString& message, int timeout_ms) {
  const QString t = title.isEmpty() ? QStringLiteral("Trade Monitor") : title;
  QString text = t + QStringLiteral(": ") + QString(message).replace(QStringLiteral("\r\n"), QStringLiteral(" \u2014 "))
                                                .replace(u'\n', QStringLiteral(" \u2014 "));
  while (!text.isEmpty() && (text.front() == u':' || text.front().isSpace())) text.remove(0, 1);
  while (!text.isEmpty() && (text.back() == u':' || text.back().isSpace())) text.chop(1);
  if (text.isEmpty()) return;
  guarded([&] { w.status()._show_chart_panel_toast(text, timeout_ms); });
}

// Arms a reconnect unless a session is held or the selection is not a remote account that needs
// the proxy.
void WindowTradeAccounts::_schedule_trade_proxy_reconnect(int delay_ms) {
  if (_mt5_proxy_session) return;
  if (!_selected_trade_account_requires_proxy() || _selected_trade_account_local_id() <= 0) return;
  // A delay of 0 becomes 2500 ms, 500 is raised to 900, and 4000 stays 4000.
  const int delay = std::max(delay_ms > 0 ? delay_ms : RECONNECT_DELAY_MS, RECONNECT_MIN_MS);
  const std::int64_t target = _now() + delay;
  // A due time at or after the new target already covers this request. With 10000 recorded, a
  // target of 9500 changes nothing.
  if (_trade_proxy_reconnect_next_ms > 0 && _trade_proxy_reconnect_next_ms >= target) return;
  _trade_proxy_reconnect_next_ms = target;
  // One timer per failure cycle: a later failure records its due time and
  // leaves the armed timer to make the attempt. A second timer beside it
  // would send a second mt5.connect, and the two cycles would never merge.
  if (_trade_proxy_reconnect_armed) return;
  _trade_proxy_reconnect_armed = true;
  auto fire = [this, delay] {
    // Cleared before the attempt, because the attempt may schedule the next one. With the flag
    // still set that call would return without arming a timer, and the retries would stop.
    _trade_proxy_reconnect_armed = false;
    guarded([&] { _run_reconnect_attempt(delay); });
  };
  if (_single_shot) {
    _single_shot(delay, fire);
  } else {
    // With the window as context, the timer does not fire once the window has been destroyed.
    QTimer::singleShot(delay, &w, fire);
  }
}

// Runs when the timer fires and tests everything again, because the session, the running worker or
// the selected account may have changed during the delay.
void WindowTradeAccounts::_run_reconnect_attempt(int delay_ms) {
  if (_mt5_proxy_session) {
    _trade_proxy_reconnect_next_ms = 0;
    return;
  }
  // A connect still in progress is left to finish, and this attempt is put off by another delay.
  // Starting a new one would make the running one's result stale.
  if (_mt5_connect_worker && _mt5_connect_worker->isRunning()) {
    // Reset before scheduling again, so an older due time cannot make the call below return early.
    _trade_proxy_reconnect_next_ms = 0;
    _schedule_trade_proxy_reconnect(delay_ms);
    return;
  }
  _trade_proxy_reconnect_next_ms = 0;
  if (!_selected_trade_account_requires_proxy()) return;
  const std::int64_t id = _selected_trade_account_local_id();
  if (id <= 0) return;
  std::optional<Json> item;
  // Read again for every attempt, so an endpoint or password changed in the cache since the last
  // failure is used.
  guarded([&] { item = w._store.get_remote_account_cache(id); });
  if (!item || !item->is_object()) return;
  QString label = _format_trade_account_label(*item);
  if (label.isEmpty()) label = QStringLiteral("Trade Account");
  // This closes the retry loop: another proxy error schedules the next attempt through
  // _on_proxy_connect_finished, until a connect succeeds, the error is of another kind or the
  // account changes.
  _connect_selected_trade_account_via_proxy(*item, label);
}


}  // namespace orvanta

#include "window_trade_accounts_selection.moc"
