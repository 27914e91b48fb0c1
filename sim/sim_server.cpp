#include "sim/sim_server.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace orvanta::sim {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 64 * 1024 * 1024;
constexpr size_t kLogLimit = 500;

QByteArray reason_for(int status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

QByteArray header_of(const HttpHeaders& headers, const QByteArray& name) {
  for (const auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  }
  return QByteArray();
}

// Parses a request head (without the blank line). False when malformed.
bool parse_head(const QByteArray& head, SimRequest* req) {
  const QList<QByteArray> lines = head.split('\n');
  const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
  if (start.size() != 3 || !start[2].startsWith("HTTP/")) return false;
  req->method = start[0].toUpper();
  req->target = start[1];
  req->version = start[2];
  const qsizetype q = req->target.indexOf('?');
  const QByteArray raw_path = q < 0 ? req->target : req->target.left(q);
  req->path = QUrl::fromPercentEncoding(raw_path);
  req->query = QUrlQuery(q < 0 ? QString() : QString::fromUtf8(req->target.mid(q + 1)));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return false;
    req->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  req->websocket = header_of(req->headers, "Upgrade").trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
  return true;
}

enum class BodyState { Complete, Incomplete, Bad, TooLarge };

// Reads the body that starts at `from` in buf; `consumed` is where the next request begins.
BodyState read_body(const QByteArray& buf, qsizetype from, const SimRequest& req, QByteArray* body,
                    qsizetype* consumed) {
  if (header_of(req.headers, "Transfer-Encoding").toLower().contains("chunked")) {
    qsizetype pos = from;
    QByteArray out;
    for (;;) {
      const qsizetype eol = buf.indexOf("\r\n", pos);
      if (eol < 0) return BodyState::Incomplete;
      bool ok = false;
      const qsizetype size = buf.mid(pos, eol - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) return BodyState::Bad;
      if (out.size() + size > kMaxBody) return BodyState::TooLarge;
      pos = eol + 2;
      if (size == 0) {
        // Trailers, if any, end with a blank line.
        const qsizetype end = buf.indexOf("\r\n", pos);
        if (end < 0) return BodyState::Incomplete;
        if (end == pos) {
          *consumed = pos + 2;
        } else {
          const qsizetype trailers_end = buf.indexOf("\r\n\r\n", pos);
          if (trailers_end < 0) return BodyState::Incomplete;
          *consumed = trailers_end + 4;
        }
        *body = out;
        return BodyState::Complete;
      }
      if (buf.size() < pos + size + 2) return BodyState::Incomplete;
      out.append(buf.mid(pos, size));
      pos += size + 2;
    }
  }
  const QByteArray length_text = header_of(req.headers, "Content-Length").trimmed();
  qsizetype length = 0;
  if (!length_text.isEmpty()) {
    bool ok = false;
    length = length_text.toLongLong(&ok);
    if (!ok || length < 0) return BodyState::Bad;
  }
  if (length > kMaxBody) return BodyState::TooLarge;
  if (buf.size() < from + length) return BodyState::Incomplete;
  *body = buf.mid(from, length);
  *consumed = from + length;
  return BodyState::Complete;
}

QByteArray serialize(const SimResponse& resp, bool head_only, bool close) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' +
                   (resp.reason.isEmpty() ? reason_for(resp.status) : resp.reason) + "\r\n";
  bool has_length = false;
  for (const auto& h : resp.headers) {
    // A handler that frames its own body (chunked) gets no length added.
    if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
        h.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
      has_length = true;
    out += h.first + ": " + h.second + "\r\n";
  }
  const bool no_body = resp.status == 204 || resp.status == 304 || resp.status < 200;
  if (!has_length && !no_body) out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
  out += "Server: orvanta-sim\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  if (!head_only && !no_body) out += resp.body;
  return out;
}

}  // namespace

QByteArray SimRequest::header(const QByteArray& name) const { return header_of(headers, name); }

std::optional<Json> SimRequest::json() const { return json_parse(std::string_view(body.constData(), body.size())); }

SimResponse SimResponse::json(const Json& value, int status) {
  SimResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = QByteArray::fromStdString(json_compact(value));
  return r;
}

SimResponse SimResponse::text(const QByteArray& body, int status, const QByteArray& content_type) {
  SimResponse r;
  r.status = status;
  r.headers = {{"Content-Type", content_type}};
  r.body = body;
  return r;
}

SimResponse SimResponse::error(int status, const QString& detail) {
  return json(Json{{"detail", detail.toStdString()}}, status);
}

struct SimServer::Connection {
  QByteArray buffer;
  bool fresh = true;  // nothing read yet: the request may still become a socket upgrade
};

SimServer::SimServer(QObject* parent) : QObject(parent) {
  tcp_ = new QTcpServer(this);
  ws_ = new QWebSocketServer(QStringLiteral("orvanta-sim"), QWebSocketServer::NonSecureMode, this);
  connect(tcp_, &QTcpServer::newConnection, this, &SimServer::on_new_connection);
  connect(ws_, &QWebSocketServer::newConnection, this, &SimServer::on_ws_connection);
}

SimServer::~SimServer() {
  for (Connection* c : std::as_const(connections_)) delete c;
  connections_.clear();
  // Open sockets go now, silenced: their route handlers read the state,
  // which is gone by the time the base class would delete them.
  for (QWebSocket* ws : findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly)) {
    QObject::disconnect(ws, nullptr, nullptr, nullptr);
    delete ws;
  }
}

bool SimServer::listen(quint16 port) { return tcp_->listen(QHostAddress::LocalHost, port); }

bool SimServer::listen_tls(const QByteArray& cert_pem, const QByteArray& key_pem, quint16 port) {
  const QSslCertificate cert(cert_pem, QSsl::Pem);
  QSslKey key(key_pem, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) key = QSslKey(key_pem, QSsl::Rsa, QSsl::Pem);
  if (cert.isNull() || key.isNull()) return false;
  if (!tls_) {
    tls_ = new QSslServer(this);
    connect(tls_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = tls_->nextPendingConnection()) adopt(socket);
    });
  }
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(cert);
  config.setPrivateKey(key);
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  tls_->setSslConfiguration(config);
  return tls_->listen(QHostAddress::LocalHost, port);
}

quint16 SimServer::tls_port() const { return tls_ ? tls_->serverPort() : 0; }

QString SimServer::tls_base_url() const { return QStringLiteral("https://127.0.0.1:%1").arg(tls_port()); }

quint16 SimServer::port() const { return tcp_->serverPort(); }

QString SimServer::base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QString SimServer::ws_base_url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(port()); }

void SimServer::add_route(const QByteArray& method, const QString& path, HttpHandler handler) {
  routes_.push_back({method.toUpper(), path, false, std::move(handler)});
}

void SimServer::add_prefix_route(const QByteArray& method, const QString& prefix, HttpHandler handler) {
  routes_.push_back({method.toUpper(), prefix, true, std::move(handler)});
}

void SimServer::add_ws_route(const QString& prefix, WsHandler handler) {
  ws_routes_.push_back({prefix, std::move(handler)});
}

SimResponse SimServer::dispatch(const SimRequest& request) const {
  const QByteArray method = request.method == "HEAD" ? QByteArray("GET") : request.method;
  const Route* exact = nullptr;
  const Route* best_prefix = nullptr;
  bool path_known = false;
  for (const Route& r : routes_) {
    const bool path_match = r.prefix ? request.path.startsWith(r.path) : request.path == r.path;
    if (!path_match) continue;
    path_known = true;
    if (r.method != "*" && r.method != method) continue;
    if (!r.prefix) {
      if (!exact) exact = &r;
    } else if (!best_prefix || r.path.size() > best_prefix->path.size()) {
      best_prefix = &r;
    }
  }
  const Route* chosen = exact ? exact : best_prefix;
  if (chosen) {
    try {
      return chosen->handler(request);
    } catch (const std::exception& e) {
      return SimResponse::error(500, QString::fromUtf8(e.what()));
    } catch (...) {
      return SimResponse::error(500, QStringLiteral("handler failed"));
    }
  }
  if (path_known) return SimResponse::error(405, QStringLiteral("Method Not Allowed"));
  return SimResponse::error(404, QStringLiteral("Not Found"));
}

const SimServer::WsRoute* SimServer::ws_route_for(const QString& path) const {
  const WsRoute* best = nullptr;
  for (const WsRoute& r : ws_routes_) {
    if (path.startsWith(r.prefix) && (!best || r.prefix.size() > best->prefix.size())) best = &r;
  }
  return best;
}

void SimServer::remember(const SimRequest& request) {
  log_.push_back(request);
  while (log_.size() > kLogLimit) log_.pop_front();
}

void SimServer::on_new_connection() {
  while (QTcpSocket* socket = tcp_->nextPendingConnection()) adopt(socket);
}

void SimServer::adopt(QTcpSocket* socket) {
  connections_.insert(socket, new Connection);
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    delete connections_.take(socket);
    socket->deleteLater();
  });
  if (socket->bytesAvailable() > 0) on_ready_read(socket);
}

void SimServer::on_ready_read(QTcpSocket* socket) {
  Connection* conn = connections_.value(socket);
  if (!conn) return;

  if (conn->fresh) {
    // Look without reading: a socket upgrade must reach the socket server unread.
    const QByteArray seen = socket->peek(socket->bytesAvailable());
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
      if (seen.size() <= kMaxHead) return;
    } else {
      SimRequest req;
      if (parse_head(seen.left(end), &req) && req.websocket) {
        remember(req);
        if (http_hook_) {
          if (const std::optional<SimResponse> answer = http_hook_(req)) {
            socket->readAll();
            socket->write(serialize(*answer, false, true));
            socket->disconnectFromHost();
            return;
          }
        }
        if (ws_route_for(req.path)) {
          disconnect(socket, nullptr, this, nullptr);
          delete connections_.take(socket);
          pending_upgrades_.insert(QString::number(socket->peerPort()), req);
          socket->setParent(nullptr);
          ws_->handleConnection(socket);
          return;
        }
        socket->readAll();
        socket->write(serialize(SimResponse::error(404, QStringLiteral("Not Found")), false, true));
        socket->disconnectFromHost();
        return;
      }
    }
    conn->fresh = false;
  }

  conn->buffer += socket->readAll();
  for (;;) {
    const qsizetype end = conn->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      if (conn->buffer.size() > kMaxHead) {
        socket->write(serialize(SimResponse::error(431, QStringLiteral("Request head too large")), false, true));
        socket->disconnectFromHost();
      }
      return;
    }
    SimRequest req;
    if (!parse_head(conn->buffer.left(end), &req)) {
      socket->write(serialize(SimResponse::error(400, QStringLiteral("Bad request")), false, true));
      socket->disconnectFromHost();
      conn->buffer.clear();
      return;
    }
    qsizetype consumed = 0;
    const BodyState state = read_body(conn->buffer, end + 4, req, &req.body, &consumed);
    if (state == BodyState::Incomplete) return;
    if (state != BodyState::Complete) {
      const int status = state == BodyState::TooLarge ? 413 : 400;
      socket->write(serialize(SimResponse::error(status, QStringLiteral("Bad request body")), false, true));
      socket->disconnectFromHost();
      conn->buffer.clear();
      return;
    }
    conn->buffer.remove(0, consumed);
    remember(req);
    std::optional<SimResponse> hooked;
    if (http_hook_) hooked = http_hook_(req);
    const SimResponse resp = hooked ? *hooked : dispatch(req);
    const QByteArray connection = req.header("Connection").toLower();
    const bool close = connection.contains("close") || (req.version == "HTTP/1.0" && !connection.contains("keep-alive"));
    socket->write(serialize(resp, req.method == "HEAD", close));
    if (close) {
      socket->disconnectFromHost();
      return;
    }
  }
}

void SimServer::on_ws_connection() {
  while (QWebSocket* ws = ws_->nextPendingConnection()) {
    ws->setParent(this);
    connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
    SimRequest upgrade = pending_upgrades_.take(QString::number(ws->peerPort()));
    if (upgrade.path.isEmpty()) {
      upgrade.websocket = true;
      upgrade.method = "GET";
      upgrade.path = ws->requestUrl().path();
      upgrade.query = QUrlQuery(ws->requestUrl());
    }
    const WsRoute* route = ws_route_for(upgrade.path);
    if (!route) {
      ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no route"));
      continue;
    }
    route->handler(ws, upgrade);
    if (ws_hook_) ws_hook_(ws, upgrade);
  }
}

}  // namespace orvanta::sim
