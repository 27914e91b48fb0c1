#pragma once

// The trading proxy of orvanta-sim: one JSON request line per TCP connection,
// one reply line back, like the real proxy. mt5.connect checks the site's
// remote accounts (login = account number, its password, its server) and
// hands out a session; every other command wants a session it gave out
// ("invalid session" otherwise). A broker per account prices from the
// simulated market at the simulator's clock with a spread, fills market
// orders, places, triggers, modifies and cancels pending orders, closes by
// stop-loss, take-profit and in part, and refuses with realistic return codes.
//
// Knobs in state()["trading_proxy"] (tests set them with SimServerThread::run):
//   symbol_suffix: ".m"      broker symbols carry it ("EURUSD.m")
//   spread_points: 20        bid/ask spread in points
//   drop: n                  close the next n connections without a reply
//   delay_ms: ms             hold every reply this long
//   garbled: n               the next n replies are not JSON
//   empty: n                 the next n replies are an empty line
//   chunk1: true             send replies a byte at a time, with junk after "\n"
//   fail_tradeable: true     symbols.tradeable fails (symbols.list still works)
//   next_reply: "text"       the next reply is this line as given; a list
//                            scripts the next replies in order
//   command_delay_ms: {"position.modify": ms}   hold that command's replies
//                            this long (on top of delay_ms)
//   command_fail: {"position.close": "text"}    that command fails with this
//                            message; a list fails the next calls, one each
//   history_deals: [deal, ...]  history.get answers from this scripted list
//                            instead of the broker's own deals
//   drip_ms: ms              send every reply a byte at a time, this long
//                            between bytes (a peer that never quite stalls);
//                            {"positions.list": ms} drips only that command
// Each request line received is kept in state()["trading_proxy"]["lines"]
// (the last 200) for tests. A request counts as in flight from its line to
// the close of its connection; state()["trading_proxy"]["in_flight_max"]
// holds, per command and session, the most that were in flight at once.
//
// Listens on state()["options"]["trading_proxy_listen_port"] (0 or absent:
// any free port); the port is kept in state()["trading_proxy_port"].

#include <QByteArray>
#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/json_text.h"

class QTcpServer;
class QTcpSocket;

namespace orvanta::sim {

class SimServer;
class SimPriceHistory;

class SimTradingProxy : public QObject {
  Q_OBJECT

 public:
  explicit SimTradingProxy(SimServer& server);
  ~SimTradingProxy() override;

  bool listen(quint16 port = 0);
  quint16 port() const;

  // The reply line (without "\n") for one request line; no faults applied.
  QByteArray handle_line(const QByteArray& line);

  static SimTradingProxy* of(SimServer& server);

  // A command served by another sim file; it runs after the session check
  // and answers with the whole reply object.
  using Command = std::function<Json(const Json& request)>;
  void add_command(const std::string& cmd, Command handler) { _commands[cmd] = std::move(handler); }

 private:
  void on_new_connection();
  void on_ready_read(QTcpSocket* socket);
  void send_reply(QTcpSocket* socket, const QByteArray& reply, bool chunked, int drip_ms);
  void begin_in_flight(QTcpSocket* socket, const std::optional<Json>& request);
  void end_in_flight(QTcpSocket* socket);
  Json& knobs();
  int take_count(const char* knob);

  int command_delay_ms(const std::optional<Json>& request);
  int drip_ms(const std::optional<Json>& request);
  std::optional<Json> command_failure(const std::string& cmd);

  Json dispatch(const Json& request);
  Json handle_connect(const Json& request);
  Json& account_of(const QString& session);
  Json quote(const QString& broker_symbol);
  void settle(Json& account);

  SimServer& _server;
  QTcpServer* _tcp = nullptr;
  SimPriceHistory* _prices = nullptr;
  std::map<std::string, Command> _commands;
};

void register_trading_proxy_routes(SimServer& server);

}  // namespace orvanta::sim
