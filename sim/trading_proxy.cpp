/*
 * Serves a simulated broker over TCP on localhost, one JSON request line per connection and one
 * JSON reply line back, after which the socket is closed. A request runs from on_ready_read, which
 * logs and counts it, through the knobs that can replace or delay the answer, to handle_line and
 * dispatch. Accounts, sessions, logged lines and knobs all live in the server's state under
 * "trading_proxy", so a test can read or script them between requests. Nothing moves the market in
 * the background: settle fills orders and closes positions when the next account command arrives.
 * A session from "mt5.connect" must come before the other commands.
 */
#include "sim/trading_proxy.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "sim/data_server_ws.h"
#include "sim/sim_server.h"
#include "sim/site_accounts.h"
#include "sim/site_servers.h"

namespace orvanta::sim {

namespace {

// The oldest lines are dropped beyond this, so the log in the state stays bounded on long runs.
constexpr int kMaxLoggedLines = 200;
// 1,048,576 bytes, tested while a request still has no newline; a buffer of exactly this size is
// kept.
constexpr qsizetype kMaxRequestBytes = 1 << 20;

// The defaults hold just until spec_of finds the symbol's catalog row and overwrites the three
// fields together.
struct Spec {
  int digits = 5;
  double point = 0.00001;
  double point_value = 1.0;  // money per point for one lot
};

// Scans the catalog for an exact match, so the caller passes the name in upper case and without
// the broker's suffix. On false, out is left as it was.
bool spec_of(const QString& system, Spec& out) {
  for (const Json& row : sim_symbol_catalog_rows()) {
    if (QString::fromStdString(row["symbol"].get<std::string>()) == system) {
      out.digits = row["digits"].get<int>();
      out.point = row["point"].get<double>();
      out.point_value = row["point_value_usd"].get<double>();
      return true;
    }
  }
  return false;
}

// Rounds halves away from zero: 1.234567 with 5 digits becomes 123456.7, then 123457, then
// 1.23457.
double round_to(double v, int digits) {
  const double f = std::pow(10.0, digits);
  return std::round(v * f) / f;
}

std::int64_t now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// Replies have two levels. ok and fail build the envelope, while trade and refused put a "retcode"
// inside a successful envelope. A refused order therefore still has "ok" true, and a client has to
// look at the retcode to learn that nothing was traded.
Json ok(Json data = Json::object()) { return Json{{"ok", true}, {"data", std::move(data)}}; }
Json fail(const std::string& message, int code = 1) {
  return Json{{"ok", false}, {"error", Json{{"code", code}, {"message", message}}}};
}
Json trade(Json result) { return ok(Json{{"result", std::move(result)}}); }
Json refused(int retcode, const std::string& comment) {
  return trade(Json{{"retcode", retcode}, {"comment", comment}});
}

// A member that is missing, null or of another type gives the fallback, so a client may send null
// for an optional number.
double number_or(const Json& obj, const char* key, double fallback) {
  const auto it = obj.find(key);
  return (it != obj.end() && it->is_number()) ? it->get<double>() : fallback;
}

// Zero and negative prices mean "no level", the same as a missing or null member. Callers that
// must tell 0 from null, such as "order.modify", look at the member themselves first.
std::optional<double> level_of(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (v <= 0) return std::nullopt;
  return v;
}

// The inverse of level_of: no level is stored as null, which level_of reads back as no level.
Json level_json(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// Being a child of the server ties the proxy's lifetime to it and lets of() find it. The three
// containers are created just where they are missing, so accounts or sessions put in the state
// beforehand survive.
SimTradingProxy::SimTradingProxy(SimServer& server)
    : QObject(&server), _server(server), _tcp(new QTcpServer(this)), _prices(new SimPriceHistory(false)) {
  connect(_tcp, &QTcpServer::newConnection, this, &SimTradingProxy::on_new_connection);
  Json& k = knobs();
  if (!k.contains("accounts")) k["accounts"] = Json::object();
  if (!k.contains("sessions")) k["sessions"] = Json::object();
  if (!k.contains("lines")) k["lines"] = Json::array();
}

// The price history is deleted by hand; the TCP server is a child object and goes with its parent.
SimTradingProxy::~SimTradingProxy() { delete _prices; }

// Null when no proxy has been registered on this server.
SimTradingProxy* SimTradingProxy::of(SimServer& server) { return server.findChild<SimTradingProxy*>(); }

// Port 0 lets the system pick a free port, so the real one is read back after binding and
// published in the state. After a failed bind "trading_proxy_port" is not written.
bool SimTradingProxy::listen(quint16 port) {
  if (!_tcp->listen(QHostAddress::LocalHost, port)) return false;
  _server.state()["trading_proxy_port"] = _tcp->serverPort();
  return true;
}

quint16 SimTradingProxy::port() const { return _tcp->serverPort(); }

// Looks the object up on each call and puts back an empty one if it was removed or replaced by
// something else. Fetch it again rather than keep the reference over other changes to the state,
// since adding a key can move the members.
Json& SimTradingProxy::knobs() {
  Json& state = _server.state();
  if (!state.contains("trading_proxy") || !state["trading_proxy"].is_object()) state["trading_proxy"] = Json::object();
  return state["trading_proxy"];
}

// Uses up one turn of a countdown knob: "drop" set to 2 affects the next two requests and then
// stays at 0. A missing, non-integer or non-positive knob returns 0 and is left unchanged.
int SimTradingProxy::take_count(const char* knob) {
  Json& k = knobs();
  const auto it = k.find(knob);
  if (it == k.end() || !it->is_number_integer() || it->get<int>() <= 0) return 0;
  *it = it->get<int>() - 1;
  return 1;
}

void SimTradingProxy::on_new_connection() {
  // One signal can stand for several waiting connections, so the queue is emptied here.
  while (QTcpSocket* socket = _tcp->nextPendingConnection()) {
    // Without this the system may gather small writes into one packet, which would hide the
    // byte-by-byte sending of send_reply.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
    // The in-flight count is taken back on disconnect, whichever side closes, so a request counts
    // as in flight until its connection ends. The socket's properties are still readable here
    // because deleteLater waits for the event loop.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { end_in_flight(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void SimTradingProxy::on_ready_read(QTcpSocket* socket) {
  // A request can arrive in pieces, so the part read so far is kept on the socket itself and
  // disappears with it.
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  const qsizetype nl = buffer.indexOf('\n');
  if (nl < 0) {
    if (buffer.size() > kMaxRequestBytes) socket->abort();
    else socket->setProperty("buffer", buffer);
    return;
  }
  // Anything that came after the first newline in this read is discarded.
  socket->setProperty("buffer", QByteArray());
  const QByteArray line = buffer.left(nl);
  // Logged before any knob is applied, so dropped, scripted and malformed requests show up in
  // "lines" too.
  Json& lines = knobs()["lines"];
  lines.push_back(line.toStdString());
  while (lines.size() > kMaxLoggedLines) lines.erase(lines.begin());
  // Parsed here for the counting and the per-command delays; handle_line parses the raw line
  // again. A malformed line simply leaves this empty and is still answered.
  const std::optional<Json> request = json_parse(QString::fromUtf8(line));
  begin_in_flight(socket, request);

  // The connection closes without a single reply byte. Returning here also leaves "next_reply" and
  // the other countdowns unspent for the next request.
  if (take_count("drop")) {
    socket->disconnectFromHost();
    return;
  }
  QByteArray reply;
  Json& k = knobs();
  // The first knob that applies wins: a "next_reply" text, the front of a "next_reply" list,
  // "empty", then "garbled". In each of these cases handle_line is skipped, so the command has no
  // effect on the account.
  if (k.contains("next_reply") && k["next_reply"].is_string()) {
    reply = QByteArray::fromStdString(k["next_reply"].get<std::string>());
    k.erase("next_reply");
  } else if (k.contains("next_reply") && k["next_reply"].is_array() && !k["next_reply"].empty()) {
    const Json& first = k["next_reply"].front();
    reply = QByteArray::fromStdString(first.is_string() ? first.get<std::string>() : json_ordinary(first));
    // Erased after the reply was built, because first refers to this very element. Once the list
    // is empty the later branches take over.
    k["next_reply"].erase(k["next_reply"].begin());
  } else if (take_count("empty")) {
    // send_reply still adds the newline, so the client receives an empty line, unlike with "drop".
    reply.clear();
  } else if (take_count("garbled")) {
    reply = "{\"ok\": tru";
  } else {
    reply = handle_line(line);
  }
  // The two delays add up: "delay_ms" 100 with a "command_delay_ms" of 250 for this command waits
  // 350 ms. The command has already run by now, so a client that gives up waiting may still have
  // traded.
  const bool chunked = k.value("chunk1", false);
  int delay = k.value("delay_ms", 0);
  delay += command_delay_ms(request);
  const int drip = drip_ms(request);
  // The client can hang up during the delay and the socket is then deleted; the guard turns null
  // and the reply is dropped.
  QPointer<QTcpSocket> guard(socket);
  auto send = [this, guard, reply, chunked, drip] {
    if (guard) send_reply(guard, reply, chunked, drip);
  };
  if (delay > 0) QTimer::singleShot(delay, this, send);
  else send();
}

// Sends the reply at once, or one byte per timer tick when "chunk1" or a drip is set, and closes
// the connection afterwards. Paced, a 200-byte reply needs 201 ticks with its newline and one more
// to close, so at 10 ms it takes about two seconds.
void SimTradingProxy::send_reply(QTcpSocket* socket, const QByteArray& reply, bool chunked, int drip_ms) {
  QByteArray bytes = reply + '\n';
  if (!chunked && drip_ms <= 0) {
    socket->write(bytes);
    socket->disconnectFromHost();
    return;
  }
  // A second line behind the real one checks that the client stops at the first newline instead of
  // reading until the connection closes.
  if (chunked) bytes += "{\"after\": \"newline\"}\n";
  // Owned by the socket, so an early disconnect ends the timer as well.
  auto* timer = new QTimer(socket);
  // The position is shared because it has to outlive this call and advance from tick to tick.
  auto pos = std::make_shared<qsizetype>(0);
  QPointer<QTcpSocket> guard(socket);
  connect(timer, &QTimer::timeout, socket, [guard, timer, bytes, pos] {
    if (!guard) return;
    if (*pos >= bytes.size()) {
      timer->stop();
      guard->disconnectFromHost();
      return;
    }
    guard->write(bytes.mid(*pos, 1));
    guard->flush();
    ++*pos;
  });
  // With an interval of 0 the timer fires on each pass of the event loop, so "chunk1" alone splits
  // the reply without a set pause.
  timer->start(std::max(0, drip_ms));
}

// A field of the wrong type makes the JSON accessors throw; that becomes a failure reply here
// instead of leaving the event loop. What the command had already written to the account stays
// written.
QByteArray SimTradingProxy::handle_line(const QByteArray& line) {
  const std::optional<Json> request = json_parse(QString::fromUtf8(line));
  Json reply;
  if (!request || !request->is_object()) {
    reply = fail("bad request");
  } else {
    try {
      reply = dispatch(*request);
    } catch (const std::exception& e) {
      reply = fail(std::string("proxy failure: ") + e.what());
    }
  }
  return QByteArray::fromStdString(json_ordinary(reply));
}

Json SimTradingProxy::handle_connect(const Json& request) {
  const QString login = QString::fromStdString(request.value("login", std::string()));
  const QString password = QString::fromStdString(request.value("password", std::string()));
  const QString server = QString::fromStdString(request.value("server", std::string()));
  for (const Json& acc : sim_remote_accounts(_server)) {
    // Logins are compared first, and the first match decides: a wrong password or server name
    // there ends the search and gives the same error as an unknown login.
    if (QString::fromStdString(acc["account_number"].get<std::string>()) != login) continue;
    if (QString::fromStdString(acc["password"].get<std::string>()) != password ||
        QString::fromStdString(acc["server_name"].get<std::string>()) != server) {
      break;
    }
    // Each connect gets its own session, and earlier ones stay valid. Sessions map to a login, so
    // several of them share one account.
    const std::string session = "sim-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    Json& k = knobs();
    k["sessions"][session] = login.toStdString();
    Json& accounts = k["accounts"];
    // An account starts with 10000 and tickets from 700000 on its first connect only. Connecting
    // again keeps its balance, positions and history.
    if (!accounts.contains(login.toStdString())) {
      accounts[login.toStdString()] = Json{{"login", login.toStdString()}, {"balance", 10000.0},
                                           {"next_ticket", 700000}, {"positions", Json::array()},
                                           {"orders", Json::array()}, {"deals", Json::array()}};
    }
    return ok(Json{{"session", session}});
  }
  return fail("invalid account credentials", 10004);
}

// The session must already be known, which dispatch checks before calling. The result refers to
// the stored account, so changes made through it persist in the state.
Json& SimTradingProxy::account_of(const QString& session) {
  Json& k = knobs();
  const std::string login = k["sessions"][session.toStdString()].get<std::string>();
  return k["accounts"][login];
}

// Prices a broker symbol from the simulated history, or returns null if the name is unknown. Case
// and surrounding spaces are ignored: with the suffix ".r", "eurusd.r" is looked up as "EURUSD".
// "system" in the result is the bare name and "symbol" the one with the suffix.
Json SimTradingProxy::quote(const QString& broker_symbol) {
  const QString suffix = QString::fromStdString(knobs().value("symbol_suffix", std::string()));
  QString system = broker_symbol.trimmed().toUpper();
  if (!suffix.isEmpty()) {
    // A broker with a suffix knows no symbol without it.
    if (!system.endsWith(suffix.toUpper())) return Json();
    system.chop(suffix.size());
  }
  Spec spec;
  if (!spec_of(system, spec)) return Json();
  // The price history runs on broker time in seconds, so the offset is added before looking for
  // the latest M1 bar. If there is no such bar, the symbol's base price is used.
  const std::int64_t now_broker = now_ms() / 1000 + SimPriceHistory::BROKER_OFFSET_S;
  const auto slot = _prices->slot_at_or_before(system, QStringLiteral("M1"), now_broker);
  const double mid = slot ? _prices->bar_at(system, QStringLiteral("M1"), *slot, now_broker).close
                          : SimPriceHistory::base_price(system);
  // The ask is built from the rounded bid, which keeps the spread exact to the digit. With a mid
  // of 1.10000, 20 points and a point of 0.00001, the spread is 0.0002, the bid 1.09990 and the
  // ask 1.10010.
  const double spread = knobs().value("spread_points", 20) * spec.point;
  const double bid = round_to(mid - spread / 2, spec.digits);
  const double ask = round_to(bid + spread, spec.digits);
  return Json{{"system", system.toStdString()}, {"symbol", (system + suffix).toStdString()}, {"bid", bid},
              {"ask", ask}, {"digits", spec.digits}, {"point", spec.point}, {"point_value", spec.point_value}};
}

// Brings the account up to the present price in two passes, pending orders first and positions
// second. An order filled in the first pass is therefore valued in the second, and can even be
// closed by its own stop or target in the same call.
void SimTradingProxy::settle(Json& account) {
  const std::int64_t t = now_ms();
  // Records one deal under a fresh ticket, linked to its position through "position_id". Entry 0
  // opens a position and entry 1 closes it.
  auto add_deal = [&](const Json& pos, int entry, int reason, double volume, double price, double profit) {
    const std::int64_t ticket = account["next_ticket"].get<std::int64_t>();
    account["next_ticket"] = ticket + 1;
    // An exit deal trades the other way: a buy is closed by a sell.
    const int type = entry == 0 ? pos["type"].get<int>() : 1 - pos["type"].get<int>();
    account["deals"].push_back(Json{{"ticket", ticket}, {"order", pos["ticket"]}, {"position_id", pos["ticket"]},
                                    {"position", pos["ticket"]}, {"symbol", pos["symbol"]}, {"type", type},
                                    {"entry", entry}, {"reason", reason}, {"volume", volume}, {"price", price},
                                    {"profit", profit}, {"swap", 0.0}, {"commission", 0.0}, {"magic", pos["magic"]},
                                    {"comment", pos["comment"]}, {"time", t / 1000}, {"time_msc", t}});
  };
  // Pending orders whose price was reached become positions at their price.
  Json orders = Json::array();
  // The remaining orders are gathered in a new array, so nothing is erased while iterating.
  for (Json& o : account["orders"]) {
    const Json q = quote(QString::fromStdString(o["symbol"].get<std::string>()));
    const int type = o["type"].get<int>();
    const double price = o["price_open"].get<double>();
    const double bid = q["bid"].get<double>(), ask = q["ask"].get<double>();
    // The type numbers are those of the table in "order.create": 2 buy limit, 3 sell limit, 4 buy
    // stop, 5 sell stop. Buys are tested against the ask and sells against the bid. A buy limit at
    // 1.1000 fills once the ask is 1.1000 or lower, a buy stop there once it is 1.1000 or higher.
    const bool hit = (type == 2 && ask <= price) || (type == 3 && bid >= price) || (type == 4 && ask >= price) ||
                     (type == 5 && bid <= price);
    if (!hit) {
      orders.push_back(o);
      continue;
    }
    // The position takes over the order's ticket, so a client can follow it from order to
    // position. It opens at the order's price even if the market has already gone past it.
    Json pos = Json{{"ticket", o["ticket"]}, {"position", o["ticket"]}, {"symbol", o["symbol"]},
                    {"type", (type == 2 || type == 4) ? 0 : 1}, {"volume", o["volume_current"]},
                    {"price_open", price}, {"price_current", price}, {"sl", o["sl"]}, {"tp", o["tp"]},
                    {"swap", 0.0}, {"profit", 0.0}, {"time", t / 1000}, {"time_msc", t}, {"time_update", t / 1000},
                    {"time_update_msc", t}, {"comment", o["comment"]}, {"magic", o["magic"]}};
    add_deal(pos, 0, 0, pos["volume"].get<double>(), price, 0.0);
    account["positions"].push_back(pos);
  }
  account["orders"] = orders;

  Json open = Json::array();
  for (Json& p : account["positions"]) {
    const Json q = quote(QString::fromStdString(p["symbol"].get<std::string>()));
    const bool buy = p["type"].get<int>() == 0;
    // A position is valued at the price that would close it: the bid for a buy, the ask for a
    // sell. A new position thus starts out behind by the spread.
    const double current = buy ? q["bid"].get<double>() : q["ask"].get<double>();
    const auto sl = level_of(p, "sl");
    const auto tp = level_of(p, "tp");
    std::optional<double> exit;
    int reason = 0;
    // The stop is tested before the target, so it wins should both be reached. The exit is at the
    // level itself, not at the current price, and the reason is 4 for a stop and 5 for a target.
    if (sl && (buy ? current <= *sl : current >= *sl)) exit = *sl, reason = 4;
    else if (tp && (buy ? current >= *tp : current <= *tp)) exit = *tp, reason = 5;
    const double at = exit.value_or(current);
    const double diff = buy ? at - p["price_open"].get<double>() : p["price_open"].get<double>() - at;
    // Price difference in points, times money per point, times lots, rounded to cents. A buy of
    // 0.10 lots from 1.10000 to 1.10050 with a point of 0.00001 worth 1.0 gains 50 points, or
    // 5.00.
    const double profit = std::round(diff / q["point"].get<double>() * q["point_value"].get<double>() *
                                     p["volume"].get<double>() * 100.0) / 100.0;
    p["price_current"] = current;
    p["profit"] = profit;
    if (exit) {
      add_deal(p, 1, reason, p["volume"].get<double>(), *exit, profit);
      // The balance changes only when a position closes; open profit stays on the position's row.
      account["balance"] = account["balance"].get<double>() + profit;
      continue;
    }
    open.push_back(p);
  }
  account["positions"] = open;
}

// The order of the checks matters. Connecting needs no session, and everything else does. Scripted
// failures come next, then the handlers in _commands, which take precedence over a built-in
// command of the same name, and only then is the account loaded and settled.
Json SimTradingProxy::dispatch(const Json& request) {
  const std::string cmd = request.value("cmd", std::string());
  if (cmd == "mt5.connect") return handle_connect(request);
  const QString session = QString::fromStdString(request.value("session", std::string()));
  if (session.isEmpty() || !knobs()["sessions"].contains(session.toStdString())) return fail("invalid session", 401);
  // Ahead of settle and the command itself, so a scripted failure leaves the account untouched.
  // "mt5.connect" has already returned and cannot be failed this way.
  if (std::optional<Json> failed = command_failure(cmd)) return *failed;
  if (const auto extra = _commands.find(cmd); extra != _commands.end()) return extra->second(request);
  Json& account = account_of(session);
  // Lists, balances and trades below all rely on this pass for current prices, and a ticket that
  // was stopped out in the meantime is no longer found.
  settle(account);
  const QString suffix = QString::fromStdString(knobs().value("symbol_suffix", std::string()));
  const QString req_symbol = QString::fromStdString(request.value("symbol", std::string()));
  // No symbol in the request matches every row. Rows hold the name with the broker's suffix, so
  // the request has to include it as well.
  const auto same_symbol = [&](const Json& row) {
    return req_symbol.isEmpty() || QString::fromStdString(row["symbol"].get<std::string>()).toUpper() == req_symbol.toUpper();
  };
  const std::int64_t t = now_ms();

  if (cmd == "symbols.tradeable" || cmd == "symbols.list") {
    // This knob fails just the tradeable list; "symbols.list" still answers, which lets a client's
    // fallback be tried.
    if (cmd == "symbols.tradeable" && knobs().value("fail_tradeable", false)) return fail("tradeable list unavailable");
    Json symbols = Json::array();
    for (const Json& row : sim_symbol_catalog_rows()) symbols.push_back(row["symbol"].get<std::string>() + suffix.toStdString());
    return ok(Json{{"symbols", symbols}});
  }
  if (cmd == "positions.list") {
    Json rows = Json::array();
    for (const Json& p : account["positions"]) if (same_symbol(p)) rows.push_back(p);
    return ok(Json{{"positions", rows}});
  }
  if (cmd == "orders.pending") {
    Json rows = Json::array();
    for (const Json& o : account["orders"]) if (same_symbol(o)) rows.push_back(o);
    return ok(Json{{"orders", rows}});
  }
  if (cmd == "history.get") {
    // Deals made in [from, to); a scripted "history_deals" list stands in
    // for the broker's own deals.
    const double from = number_or(request, "from", 0), to = number_or(request, "to", 4e9);
    const Json& scripted = knobs().value("history_deals", Json());
    const Json& deals = scripted.is_array() ? scripted : account["deals"];
    Json rows = Json::array();
    for (const Json& d : deals) {
      // Scripted rows can have any shape; those without a text symbol are skipped, because
      // same_symbol reads it as a string.
      if (!d.is_object() || !d.value("symbol", Json()).is_string()) continue;
      const double at = number_or(d, "time", 0);
      // The end is exclusive, so a deal at exactly "to" falls in the next window and adjoining
      // windows do not return it twice.
      if (at >= from && at < to && same_symbol(d)) {
        Json row = d;
        if (!row.contains("fee")) row["fee"] = 0.0;
        rows.push_back(std::move(row));
      }
    }
    return ok(Json{{"items", rows}});
  }
  if (cmd == "account.info") {
    // settle has just refreshed each profit, so their sum is current: a balance of 10000 with
    // -12.50 open gives an equity of 9987.50.
    double floating = 0;
    for (const Json& p : account["positions"]) floating += p["profit"].get<double>();
    const double balance = account["balance"].get<double>();
    return ok(Json{{"account", Json{{"login", account["login"]}, {"account_no", account["login"]}, {"balance", balance},
                                    {"equity", balance + floating}, {"profit", floating}, {"margin", 0.0},
                                    {"margin_free", balance + floating}, {"margin_level", 0.0}, {"leverage", 100},
                                    {"currency", "USD"}, {"name", "Orvanta Sim"}}}});
  }

  // Everything below names a symbol or a ticket.
  if (cmd == "symbol.tick" || cmd == "symbol.info" || cmd == "symbol.costs") {
    const Json q = quote(req_symbol);
    if (q.is_null()) return fail("unknown symbol " + req_symbol.toStdString());
    if (cmd == "symbol.tick") {
      return ok(Json{{"tick", Json{{"symbol", q["symbol"]}, {"bid", q["bid"]}, {"ask", q["ask"]}, {"last", 0.0},
                                   {"time", t / 1000}, {"time_msc", t}, {"volume", 0}}}});
    }
    const Json info = {{"name", q["symbol"]}, {"symbol", q["symbol"]}, {"digits", q["digits"]}, {"point", q["point"]},
                       {"trade_tick_size", q["point"]}, {"trade_tick_value", q["point_value"]},
                       {"trade_contract_size", 100000.0}, {"volume_min", 0.01}, {"volume_max", 100.0},
                       {"volume_step", 0.01}, {"spread", knobs().value("spread_points", 20)}, {"spread_float", true},
                       {"currency_profit", "USD"}, {"currency_margin", "USD"}};
    if (cmd == "symbol.info") return ok(Json{{"info", info}});
    const double lot = number_or(request, "lot", 1.0);
    // Symbols quoted with an odd number of digits count ten points to a pip. With 5 digits, a
    // point value of 1.0 and 0.5 lots the pip value is 1.0 * 10 * 0.5 = 5.0.
    const int pip_points = q["digits"].get<int>() % 2 == 1 ? 10 : 1;
    return ok(Json{{"symbol", q["symbol"]}, {"pip_value", q["point_value"].get<double>() * pip_points * lot},
                   {"commission_per_lot", 0.0}, {"symbol_info", info}});
  }

  if (cmd == "order.create") {
    const Json q = quote(req_symbol);
    if (q.is_null()) return refused(10013, "Invalid symbol");
    const std::string type = request.value("order_type", std::string());
    const double volume = number_or(request, "volume", 0);
    // Volumes go in steps of 0.01. The tolerance is needed because 0.29 * 100 comes out slightly
    // below 29 in floating point, while 0.015 gives 1.5 and is refused.
    if (volume <= 0 || std::fabs(std::round(volume * 100) - volume * 100) > 1e-6) return refused(10014, "Invalid volume");
    // Even numbers are buys and odd ones sells, which the test for buy below depends on. settle
    // uses the same numbers to fill pending orders.
    static const std::map<std::string, int> types = {{"buy", 0}, {"sell", 1}, {"buy_limit", 2},
                                                     {"sell_limit", 3}, {"buy_stop", 4}, {"sell_stop", 5}};
    const auto it = types.find(type);
    if (it == types.end()) return refused(10013, "Invalid order type");
    const bool buy = it->second % 2 == 0;
    const std::int64_t ticket = account["next_ticket"].get<std::int64_t>();
    // Taken before the stops and the pending price are checked, so a refusal there leaves a gap in
    // the ticket numbers.
    account["next_ticket"] = ticket + 1;
    const auto sl = level_of(request, "sl");
    const auto tp = level_of(request, "tp");
    const std::string comment = request.value("comment", std::string());
    const int magic = request.value("magic", 0);
    if (it->second <= 1) {
      const double price = buy ? q["ask"].get<double>() : q["bid"].get<double>();
      // A buy needs its stop below the opening price and its target above it, a sell the reverse;
      // a level equal to the price is refused too.
      if ((sl && (buy ? *sl >= price : *sl <= price)) || (tp && (buy ? *tp <= price : *tp >= price))) {
        return refused(10016, "Invalid stops");
      }
      Json pos = {{"ticket", ticket}, {"position", ticket}, {"symbol", q["symbol"]}, {"type", buy ? 0 : 1},
                  {"volume", volume}, {"price_open", price}, {"price_current", price}, {"sl", level_json(sl)},
                  {"tp", level_json(tp)}, {"swap", 0.0}, {"profit", 0.0}, {"time", t / 1000}, {"time_msc", t},
                  {"time_update", t / 1000}, {"time_update_msc", t}, {"comment", comment}, {"magic", magic}};
      account["positions"].push_back(pos);
      // Here the opening deal shares the position's ticket, whereas a pending order filled by
      // settle gets a separate ticket for its deal.
      account["deals"].push_back(Json{{"ticket", ticket}, {"order", ticket}, {"position_id", ticket},
                                      {"position", ticket}, {"symbol", q["symbol"]}, {"type", buy ? 0 : 1},
                                      {"entry", 0}, {"reason", 0}, {"volume", volume}, {"price", price},
                                      {"profit", 0.0}, {"swap", 0.0}, {"commission", 0.0}, {"magic", magic},
                                      {"comment", comment}, {"time", t / 1000}, {"time_msc", t}});
      return trade(Json{{"retcode", 10009}, {"order", ticket}, {"deal", ticket}, {"position", ticket},
                        {"price_open", price}, {"price_current", price}, {"volume", volume},
                        {"sl", level_json(sl)}, {"tp", level_json(tp)}, {"comment", comment}});
    }
    // The price is required but not compared with the market: an order whose price is already
    // reached is accepted and fills at the next settle.
    const auto price = level_of(request, "price");
    if (!price) return refused(10015, "Invalid price");
    Json order = {{"ticket", ticket}, {"order", ticket}, {"symbol", q["symbol"]}, {"type", it->second},
                  {"type_name", type}, {"volume_initial", volume}, {"volume_current", volume}, {"volume", volume},
                  {"price_open", *price}, {"price", *price}, {"price_current", buy ? q["ask"] : q["bid"]},
                  {"sl", level_json(sl)}, {"tp", level_json(tp)}, {"time_setup", t / 1000},
                  {"time_setup_msc", t}, {"comment", comment}, {"magic", magic}};
    account["orders"].push_back(order);
    return trade(Json{{"retcode", 10008}, {"order", ticket}, {"ticket", ticket}, {"price_open", *price},
                      {"volume", volume}, {"sl", level_json(sl)}, {"tp", level_json(tp)}, {"comment", comment}});
  }

  // The pointer refers into the array and is valid only until that array is changed or replaced.
  const auto find_row = [](Json& rows, std::int64_t ticket) -> Json* {
    for (Json& r : rows) {
      if (r["ticket"].get<std::int64_t>() == ticket) return &r;
    }
    return nullptr;
  };

  if (cmd == "order.modify" || cmd == "order.cancel") {
    const std::int64_t ticket = request.value("order", std::int64_t{0});
    Json* order = find_row(account["orders"], ticket);
    if (order == nullptr) return refused(10013, "Order not found");
    if (cmd == "order.cancel") {
      Json kept = Json::array();
      for (const Json& o : account["orders"]) if (o["ticket"].get<std::int64_t>() != ticket) kept.push_back(o);
      account["orders"] = kept;
      return trade(Json{{"retcode", 10009}, {"order", ticket}, {"ticket", ticket}});
    }
    // Without a positive price the order keeps its old one, so the levels can be changed alone.
    if (const auto p = level_of(request, "price")) {
      (*order)["price_open"] = *p;
      (*order)["price"] = *p;
    }
    // A null level leaves the order's level as it is; 0 removes it.
    for (const char* key : {"sl", "tp"}) {
      const auto it = request.find(key);
      if (it != request.end() && it->is_number()) (*order)[key] = level_json(level_of(request, key));
    }
    return trade(Json{{"retcode", 10009}, {"order", ticket}, {"ticket", ticket}, {"price_open", (*order)["price_open"]},
                      {"sl", (*order)["sl"]}, {"tp", (*order)["tp"]}});
  }

  if (cmd == "position.modify" || cmd == "position.close") {
    const std::int64_t ticket = request.value("position", std::int64_t{0});
    Json* pos = find_row(account["positions"], ticket);
    if (pos == nullptr) return refused(10013, "Position not found");
    if (cmd == "position.modify") {
      // null removes a level, as the real proxy does.
      const auto sl = level_of(request, "sl");
      // A level left out of the request is removed just like a null one, so a client changing only
      // the stop has to send the target again.
      const auto tp = level_of(request, "tp");
      const bool buy = (*pos)["type"].get<int>() == 0;
      const double current = (*pos)["price_current"].get<double>();
      // Compared with the price settle stored a moment ago, since a level already passed would
      // close the position at once.
      if ((sl && (buy ? *sl >= current : *sl <= current)) || (tp && (buy ? *tp <= current : *tp >= current))) {
        return refused(10016, "Invalid stops");
      }
      (*pos)["sl"] = level_json(sl);
      (*pos)["tp"] = level_json(tp);
      (*pos)["time_update"] = t / 1000;
      (*pos)["time_update_msc"] = t;
      return trade(Json{{"retcode", 10009}, {"position", ticket}, {"sl", (*pos)["sl"]}, {"tp", (*pos)["tp"]}});
    }
    const double open_volume = (*pos)["volume"].get<double>();
    // Without a volume the whole position is closed. The small tolerances below keep
    // floating-point residue from refusing a full close or turning it into a partial one.
    double volume = number_or(request, "volume", open_volume);
    if (volume <= 0 || volume > open_volume + 1e-9) return refused(10014, "Invalid volume");
    const bool partial = volume < open_volume - 1e-9;
    const bool buy = (*pos)["type"].get<int>() == 0;
    const Json q = quote(QString::fromStdString((*pos)["symbol"].get<std::string>()));
    const double price = buy ? q["bid"].get<double>() : q["ask"].get<double>();
    // Same calculation as in settle, but for the closed volume alone.
    const double diff = buy ? price - (*pos)["price_open"].get<double>() : (*pos)["price_open"].get<double>() - price;
    const double profit =
        std::round(diff / q["point"].get<double>() * q["point_value"].get<double>() * volume * 100.0) / 100.0;
    const std::int64_t deal = account["next_ticket"].get<std::int64_t>();
    account["next_ticket"] = deal + 1;
    // The closing deal has the opposite type to the position. Its magic and comment come from the
    // request, while a close by stop or target copies them from the position.
    account["deals"].push_back(Json{{"ticket", deal}, {"order", deal}, {"position_id", ticket}, {"position", ticket},
                                    {"symbol", (*pos)["symbol"]}, {"type", buy ? 1 : 0}, {"entry", 1}, {"reason", 0},
                                    {"volume", volume}, {"price", price}, {"profit", profit}, {"swap", 0.0},
                                    {"commission", 0.0}, {"magic", request.value("magic", 0)},
                                    {"comment", request.value("comment", std::string())}, {"time", t / 1000},
                                    {"time_msc", t}});
    account["balance"] = account["balance"].get<double>() + profit;
    // After a partial close the position keeps its ticket and opening price. Rounding the rest to
    // 0.01 turns 0.3 - 0.1 = 0.19999999999999998 into 0.2, so later volume checks see a clean
    // value.
    if (partial) {
      (*pos)["volume"] = std::round((open_volume - volume) * 100.0) / 100.0;
    } else {
      Json kept = Json::array();
      for (const Json& p : account["positions"]) if (p["ticket"].get<std::int64_t>() != ticket) kept.push_back(p);
      account["positions"] = kept;
    }
    // Built from the local copies, because after a full close the array was replaced and pos no
    // longer points to a row.
    return trade(Json{{"retcode", partial ? 10010 : 10009}, {"order", deal}, {"deal", deal}, {"position", ticket},
                      {"ticket", ticket}, {"price", price}, {"volume", volume}, {"comment", "closed"}});
  }
  return fail("unknown command " + cmd, 400);
}

// ---- Per-command reply delay and failure ----------------------------------

int SimTradingProxy::command_delay_ms(const std::optional<Json>& request) {
  // A map from command to milliseconds, added to the general "delay_ms". Unknown commands,
  // malformed requests and non-integer entries give no extra delay, and negative ones count as 0.
  const Json& delays = knobs().value("command_delay_ms", Json::object());
  if (!delays.is_object() || delays.empty()) return 0;
  if (!request || !request->is_object()) return 0;
  const auto it = delays.find(request->value("cmd", std::string()));
  return it != delays.end() && it->is_number_integer() ? std::max(0, it->get<int>()) : 0;
}

int SimTradingProxy::drip_ms(const std::optional<Json>& request) {
  const Json& drip = knobs().value("drip_ms", Json());
  // A plain number slows down every reply, even to a malformed request; an object such as
  // {"positions.list": 20} slows only the commands it names.
  if (drip.is_number_integer()) return std::max(0, drip.get<int>());
  if (!drip.is_object() || !request || !request->is_object()) return 0;
  const auto it = drip.find(request->value("cmd", std::string()));
  return it != drip.end() && it->is_number_integer() ? std::max(0, it->get<int>()) : 0;
}

// ---- Requests in flight ------------------------------------------------------

void SimTradingProxy::begin_in_flight(QTcpSocket* socket, const std::optional<Json>& request) {
  // A request that is not an object is not counted and leaves no mark on the socket, so
  // end_in_flight skips it as well.
  if (!request || !request->is_object()) return;
  const std::string cmd = request->value("cmd", std::string());
  const std::string session = request->value("session", std::string());
  Json& k = knobs();
  // One lookup at a time: the maps keep their members in a vector, so a new
  // key moves the others.
  int count = 0;
  {
    Json& now = k["in_flight"][cmd][session];
    count = (now.is_number_integer() ? now.get<int>() : 0) + 1;
    now = count;
  }
  Json& most = k["in_flight_max"][cmd][session];
  // The peak is never lowered, so a test can tell afterwards how many requests of one command and
  // session overlapped.
  if (!most.is_number_integer() || most.get<int>() < count) most = count;
  // The disconnect handler receives just the socket, so the keys needed to take the count back are
  // stored on it.
  socket->setProperty("in_flight_cmd", QString::fromStdString(cmd));
  socket->setProperty("in_flight_session", QString::fromStdString(session));
}

void SimTradingProxy::end_in_flight(QTcpSocket* socket) {
  const QVariant cmd = socket->property("in_flight_cmd");
  if (!cmd.isValid()) return;
  const std::string session = socket->property("in_flight_session").toString().toStdString();
  // Clearing the mark ensures that one request is taken back at most once.
  socket->setProperty("in_flight_cmd", QVariant());
  socket->setProperty("in_flight_session", QVariant());
  Json& now = knobs()["in_flight"][cmd.toString().toStdString()][session];
  // A count that was removed from the state while the request was open is read as 1 and ends at 0;
  // it cannot go negative.
  now = std::max(0, (now.is_number_integer() ? now.get<int>() : 1) - 1);
}

// A text fails the command every time until the knob is removed. A list is used up one item per
// call, and an item that is not text lets that call through: with ["busy", null, "busy"] the first
// and third calls fail and the second succeeds.
std::optional<Json> SimTradingProxy::command_failure(const std::string& cmd) {
  Json& fails = knobs()["command_fail"];
  if (!fails.is_object()) return std::nullopt;
  const auto it = fails.find(cmd);
  if (it == fails.end()) return std::nullopt;
  if (it->is_string()) return fail(it->get<std::string>());
  if (it->is_array() && !it->empty()) {
    // Copied, because the next line erases the element.
    const Json first = it->front();
    it->erase(it->begin());
    if (first.is_string()) return fail(first.get<std::string>());
  }
  return std::nullopt;
}

// The server owns the new proxy, so the pointer is not kept here. The port option is read as text;
// if it is missing or not a number the port is 0 and the system chooses one.
void register_trading_proxy_routes(SimServer& server) {
  auto* proxy = new SimTradingProxy(server);
  quint16 port = 0;
  const Json& state = server.state();
  if (const auto o = state.find("options"); o != state.end() && o->is_object()) {
    if (const auto p = o->find("trading_proxy_listen_port"); p != o->end() && p->is_string()) {
      port = static_cast<quint16>(QString::fromStdString(p->get<std::string>()).toUInt());
    }
  }
  proxy->listen(port);
}

}  // namespace orvanta::sim
