#pragma once

// orvanta-sim: the local stand-in for the service site, the data servers and
// the trading proxy, so the program can run and be tested end to end with
// nothing outside the machine. It listens on 127.0.0.1 only.
//
// The framework
// -------------
// `SimServer` is an HTTP/1.1 server (keep-alive, Content-Length or chunked
// request bodies) on one QTcpServer. A request whose head asks for a
// WebSocket upgrade on a registered socket path is handed to a
// QWebSocketServer on the same port, so HTTP and socket routes share it.
// Everything runs on the thread that owns the SimServer, in its event loop;
// handlers are plain synchronous functions and never block.
//
// Adding routes
// -------------
// 1. Write a route file, e.g. sim/site_accounts.cpp:
//
//      #include "sim/sim_server.h"
//      namespace orvanta::sim {
//      void register_site_accounts_routes(SimServer& s) {
//        s.add_route("GET", "/api/desktop/accounts", [&s](const SimRequest& r) {
//          if (r.header("X-Desktop-Token").isEmpty()) return SimResponse::json({{"detail", "no token"}}, 401);
//          return SimResponse::json(s.state()["accounts"]);
//        });
//        s.add_ws_route("/ws/proxy/live/", [](QWebSocket* ws, const SimRequest& upgrade) {
//          QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [ws](const QString& m) { ws->sendTextMessage(m); });
//        });
//      }
//      }
//
// 2. Add its one line to sim/sim_route_list.h:
//
//      ORVANTA_SIM_ROUTES(register_site_accounts_routes)
//
// That line declares the function and calls it from `register_all_routes`,
// which orvanta-sim and the in-process `SimServerThread` (tests) both run.
// The route list is explicit because a static library drops object files
// that nothing refers to, so self-registering files would vanish.
//
// Matching: exact paths first, then the longest registered prefix
// (`add_prefix_route`); the method must match ("*" matches any). A path with
// routes but none for the method gets 405, an unknown path 404, both as JSON
// {"detail": ...}. Socket routes match by path prefix; an upgrade on an
// unknown socket path gets an HTTP 404.
//
// Shared state: `state()` is one JSON object for the route files to keep
// their data in (token lists, accounts, bars). `orvanta-sim --set key=value`
// puts text values under state()["options"]. `requests()` is the log of the
// last requests (HTTP and socket upgrades) for tests.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/http_client.h"
#include "core/json_text.h"

class QSslServer;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace orvanta::sim {

struct SimRequest {
  QByteArray method;
  QByteArray target;   // path and query as sent
  QString path;        // percent-decoded path without the query
  QUrlQuery query;
  QByteArray version;  // "HTTP/1.1"
  HttpHeaders headers;
  QByteArray body;
  bool websocket = false;  // an upgrade to a socket route

  QByteArray header(const QByteArray& name) const;  // case-insensitive, first match
  std::optional<Json> json() const;                 // the body parsed; nullopt when it does not parse
};

struct SimResponse {
  int status = 200;
  QByteArray reason;  // empty: the usual phrase
  HttpHeaders headers;
  QByteArray body;

  static SimResponse json(const Json& value, int status = 200);
  static SimResponse text(const QByteArray& body, int status = 200,
                          const QByteArray& content_type = "text/plain; charset=utf-8");
  static SimResponse error(int status, const QString& detail);  // {"detail": detail}
};

using HttpHandler = std::function<SimResponse(const SimRequest&)>;
// Asked before routing (socket upgrades included): an answer here replaces
// the route's, and refuses an upgrade.
using HttpHook = std::function<std::optional<SimResponse>(const SimRequest&)>;
// The socket is open when the handler runs; the server owns it and deletes it
// after it disconnects.
using WsHandler = std::function<void(QWebSocket* socket, const SimRequest& upgrade)>;
// Runs on every open socket right after its route's handler.
using WsHook = std::function<void(QWebSocket* socket, const SimRequest& upgrade)>;

class SimServer : public QObject {
  Q_OBJECT

 public:
  explicit SimServer(QObject* parent = nullptr);
  ~SimServer() override;

  // Listens on 127.0.0.1:port (0: any free port); false when it cannot.
  bool listen(quint16 port = 0);
  quint16 port() const;
  QString base_url() const;  // "http://127.0.0.1:PORT"
  QString ws_base_url() const;  // "ws://127.0.0.1:PORT"

  // A second listener on 127.0.0.1 that speaks TLS with this certificate and
  // private key (PEM) and serves the same routes; false when it cannot.
  bool listen_tls(const QByteArray& cert_pem, const QByteArray& key_pem, quint16 port = 0);
  quint16 tls_port() const;      // 0 without a TLS listener
  QString tls_base_url() const;  // "https://127.0.0.1:PORT"

  void add_route(const QByteArray& method, const QString& path, HttpHandler handler);
  void add_prefix_route(const QByteArray& method, const QString& prefix, HttpHandler handler);
  void add_ws_route(const QString& prefix, WsHandler handler);
  // One of each; a later call replaces the earlier hook.
  void set_http_hook(HttpHook hook) { http_hook_ = std::move(hook); }
  void set_ws_hook(WsHook hook) { ws_hook_ = std::move(hook); }

  Json& state() { return state_; }
  const std::deque<SimRequest>& requests() const { return log_; }
  void clear_requests() { log_.clear(); }

  // What a request gets, without the network (also used by the connection code).
  SimResponse dispatch(const SimRequest& request) const;

 private:
  struct Route {
    QByteArray method;
    QString path;
    bool prefix = false;
    HttpHandler handler;
  };
  struct WsRoute {
    QString prefix;
    WsHandler handler;
  };
  struct Connection;

  void on_new_connection();
  void adopt(QTcpSocket* socket);
  void on_ready_read(QTcpSocket* socket);
  void on_ws_connection();
  const WsRoute* ws_route_for(const QString& path) const;
  void remember(const SimRequest& request);

  QTcpServer* tcp_ = nullptr;
  QSslServer* tls_ = nullptr;
  QWebSocketServer* ws_ = nullptr;
  std::vector<Route> routes_;
  std::vector<WsRoute> ws_routes_;
  HttpHook http_hook_;
  WsHook ws_hook_;
  QHash<QTcpSocket*, Connection*> connections_;
  QHash<QString, SimRequest> pending_upgrades_;  // by path, until the socket server hands the socket back
  Json state_ = Json::object();
  std::deque<SimRequest> log_;
};

// Registers every route file of sim/sim_route_list.h.
void register_all_routes(SimServer& server);

}  // namespace orvanta::sim
