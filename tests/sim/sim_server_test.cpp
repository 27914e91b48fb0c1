#include "sim/sim_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QWebSocket>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/http_client.h"
#include "sim/sim_attacks.h"
#include "sim/sim_server_thread.h"

namespace orvanta::sim {
namespace {

HttpResponse call(const QString& url, const QByteArray& method = "GET", const QByteArray& body = {},
                  HttpHeaders headers = {}) {
  HttpRequest r;
  r.url = url;
  r.method = method;
  r.body = body;
  r.headers = std::move(headers);
  r.timeout_s = 5;
  return http_request(r);
}

void add_test_routes(SimServer& s) {
  register_all_routes(s);
  s.add_route("POST", "/echo", [](const SimRequest& r) {
    Json out{{"method", r.method.toStdString()},
             {"body", r.body.toStdString()},
             {"q", r.query.queryItemValue("q").toStdString()},
             {"token", r.header("x-desktop-token").toStdString()}};
    return SimResponse::json(out);
  });
  s.add_prefix_route("*", "/files/", [](const SimRequest& r) { return SimResponse::text(r.path.toUtf8()); });
  s.add_prefix_route("GET", "/files/deep/", [](const SimRequest&) { return SimResponse::text("deep"); });
  s.add_route("GET", "/boom", [](const SimRequest&) -> SimResponse { throw std::runtime_error("broken"); });
  s.add_ws_route("/ws/echo/", [](QWebSocket* ws, const SimRequest& upgrade) {
    const QString first = QStringLiteral("hello ") + upgrade.path + QLatin1Char(' ') +
                          QString::fromUtf8(upgrade.header("X-Test"));
    ws->sendTextMessage(first);
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [ws](const QString& m) { ws->sendTextMessage(m); });
  });
}

TEST(SimServer, ServesWhatTheProbeNeeds) {
  SimServerThread sim;
  struct Case {
    const char* path;
    int status;
    const char* body_contains;
  };
  const Case cases[] = {
      {"/updates/latest.json", 200, "\"version\""},
      {"/", 200, "orvanta-sim"},
      {"/backend/api", 200, "\"ok\":true"},
      {"/nothing/here", 404, "Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResponse r = call(sim.url(c.path));
    ASSERT_TRUE(r.transport_ok()) << r.error_text.toStdString();
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.body.contains(c.body_contains)) << r.body.toStdString();
  }
  const auto manifest = json_parse(call(sim.url("/updates/latest.json")).body.toStdString());
  ASSERT_TRUE(manifest && manifest->is_object());
  EXPECT_EQ((*manifest)["version"], config::APP_VERSION);
  EXPECT_TRUE(config::is_server_reachable(sim.base_url(), 2.0));
  EXPECT_EQ(sim.request_paths().back(), "/updates/latest.json");
}

TEST(SimServer, RoutingMethodsBodiesAndErrors) {
  SimServerThread sim(add_test_routes);
  struct Case {
    const char* name;
    QByteArray method;
    const char* path;
    QByteArray body;
    HttpHeaders headers;
    int status;
    const char* body_contains;
  };
  const Case cases[] = {
      {"post with body and query", "POST", "/echo?q=a%20b", "payload", {{"X-Desktop-Token", "t1"}}, 200,
       "{\"method\":\"POST\",\"body\":\"payload\",\"q\":\"a b\",\"token\":\"t1\"}"},
      {"chunked body", "POST", "/echo", "", {{"Transfer-Encoding", "chunked"}}, 200, "\"body\":\"\""},
      {"wrong method", "GET", "/echo", "", {}, 405, "Method Not Allowed"},
      {"prefix any method", "DELETE", "/files/a%2Fb", "", {}, 200, "/files/a/b"},
      {"longest prefix wins", "GET", "/files/deep/x", "", {}, 200, "deep"},
      {"other method falls back to the shorter prefix", "PUT", "/files/deep/x", "x", {}, 200, "/files/deep/x"},
      {"a throwing handler is a 500", "GET", "/boom", "", {}, 500, "broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse r = call(sim.url(c.path), c.method, c.body, c.headers);
    ASSERT_TRUE(r.transport_ok()) << r.error_text.toStdString();
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.body.contains(c.body_contains)) << r.body.toStdString();
  }
}

TEST(SimServer, KeepAliveAndPipelinedRequestsOnOneConnection) {
  SimServerThread sim(add_test_routes);
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, sim.port());
  ASSERT_TRUE(socket.waitForConnected(5000));
  socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n"
               "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"
               "GET /backend/api HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  QByteArray all;
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) all += socket.readAll();
  all += socket.readAll();
  EXPECT_EQ(all.count("HTTP/1.1 200 OK"), 3) << all.toStdString();
  EXPECT_TRUE(all.contains("\"body\":\"abcde\""));
  EXPECT_TRUE(all.contains("Connection: close"));
}

TEST(SimServer, MalformedRequestsGetAnErrorAndTheConnectionCloses) {
  SimServerThread sim(add_test_routes);
  struct Case {
    const char* name;
    QByteArray raw;
    const char* status_line;
  };
  const Case cases[] = {
      {"bad start line", "NONSENSE\r\n\r\n", "HTTP/1.1 400"},
      {"bad length", "POST /echo HTTP/1.1\r\nContent-Length: -4\r\n\r\n", "HTTP/1.1 400"},
      {"bad chunk size", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400"},
      {"socket upgrade on an unknown path",
       "GET /ws/none/ HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
       "HTTP/1.1 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(c.raw);
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) all += socket.readAll();
    all += socket.readAll();
    EXPECT_TRUE(all.startsWith(c.status_line)) << all.toStdString();
    EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState);
  }
}

TEST(SimServer, WebSocketRoutesShareThePort) {
  SimServerThread sim(add_test_routes);
  QWebSocket ws;
  QSignalSpy received(&ws, &QWebSocket::textMessageReceived);
  QNetworkRequest request(QUrl(sim.ws_base_url() + "/ws/echo/EURUSD?x=1"));
  request.setRawHeader("X-Test", "header-value");
  ws.open(request);
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.takeFirst().at(0).toString(), "hello /ws/echo/EURUSD header-value");
  ws.sendTextMessage("ping");
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.takeFirst().at(0).toString(), "ping");
  ws.close();

  // Plain HTTP still works beside it, and the upgrade was logged.
  EXPECT_EQ(call(sim.url("/")).status, 200);
  const auto requests = sim.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_TRUE(requests[0].websocket);
  EXPECT_EQ(requests[0].path, "/ws/echo/EURUSD");
}

TEST(SimServer, GoesAwayWithClientSocketsStillOpen) {
  // The control route counts its sockets in the shared state, also when one
  // closes; a server torn down under an open client must not run that.
  QWebSocket ws;
  {
    SimServerThread sim;
    QSignalSpy received(&ws, &QWebSocket::textMessageReceived);
    ws.open(QUrl(sim.ws_base_url() + "/ws/proxy/control/"));
    ASSERT_TRUE(received.wait(5000));
  }
  QSignalSpy closed(&ws, &QWebSocket::disconnected);
  if (ws.state() != QAbstractSocket::UnconnectedState) { EXPECT_TRUE(closed.wait(5000)); }
}

TEST(SimServer, ListensOnLoopbackOnly) {
  SimServerThread sim;
  QTcpSocket socket;
  bool found_other = false;
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol) continue;
    found_other = true;
    socket.connectToHost(a, sim.port());
    EXPECT_FALSE(socket.waitForConnected(2000)) << a.toString().toStdString();
    socket.abort();
  }
  if (!found_other) GTEST_SKIP() << "no non-loopback IPv4 address to try";
}

// The simulator program itself: the first line names the port it chose.
TEST(SimProgram, PrintsItsAddressFirstAndServes) {
#ifdef ORVANTA_SIM_BINARY
  const QString exe = QStringLiteral(ORVANTA_SIM_BINARY);
#else
  const QString exe = QDir(QCoreApplication::applicationDirPath()).filePath("../../sim/orvanta-sim");
#endif
  ASSERT_TRUE(QFileInfo::exists(exe)) << exe.toStdString();
  QProcess proc;
  proc.start(exe, {"--port", "0"});
  ASSERT_TRUE(proc.waitForStarted(5000));
  QByteArray line;
  while (!line.contains('\n') && proc.waitForReadyRead(10000)) line += proc.readAllStandardOutput();
  const QByteArray first = line.left(line.indexOf('\n'));
  ASSERT_TRUE(first.startsWith("orvanta-sim listening on http://127.0.0.1:")) << line.toStdString();
  const QString base = QString::fromUtf8(first.mid(first.indexOf("http://")));
  EXPECT_GT(base.section(':', 2).toInt(), 0);
  EXPECT_EQ(call(base + "/backend/api").status, 200);
  proc.terminate();
  proc.waitForFinished(5000);

  QProcess bad;
  bad.start(exe, {"--port", "70000"});
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_NE(bad.exitCode(), 0);
}

TEST(SimAttacks, KnobsAnswerTheirChannelOnly) {
  struct Case {
    const char* text;
    std::optional<SimAttack::Kind> kind;
    qint64 size;
  };
  const Case parsed[] = {
      {"deep", SimAttack::Kind::Deep, 100000}, {"deep:300", SimAttack::Kind::Deep, 300},
      {"HUGE", SimAttack::Kind::Huge, 64LL << 20}, {"huge:10", SimAttack::Kind::Huge, 10},
      {"redirect:http://127.0.0.1:1", SimAttack::Kind::Redirect, 0}, {"redirect", std::nullopt, 0},
      {"deep:-1", std::nullopt, 0}, {"flood", std::nullopt, 0},
  };
  for (const auto& c : parsed) {
    SCOPED_TRACE(c.text);
    const auto a = parse_sim_attack(QString::fromLatin1(c.text));
    ASSERT_EQ(a.has_value(), c.kind.has_value());
    if (!a) continue;
    EXPECT_EQ(a->kind, *c.kind);
    if (a->kind != SimAttack::Kind::Redirect) {
      EXPECT_EQ(a->size, c.size);
    }
  }

  SimServerThread sim;
  // The command-line form, as `orvanta-sim --set attack.catalog=huge:100` leaves it.
  sim.run([](SimServer& s) {
    s.state()["options"]["attack.catalog"] = "huge:100";
    s.state()["attacks"] = Json{{"report", "deep:3"}, {"verify", "redirect:http://127.0.0.1:1/"}};
  });
  const HttpResponse catalog = call(sim.url("/backend/api/catalog/symbols"));
  EXPECT_EQ(catalog.body.size(), 100);
  EXPECT_TRUE(json_parse(std::string_view(catalog.body.constData(), catalog.body.size())).has_value());
  EXPECT_EQ(call(sim.url("/backend/api/report/")).body, "[[[]]]");
  HttpRequest verify;
  verify.url = sim.url("/api/desktop/auth/verify?x=1");
  verify.method = "POST";
  verify.follow_redirects = false;
  const HttpResponse moved = http_request(verify);
  EXPECT_EQ(moved.status, 307);
  EXPECT_EQ(moved.header("Location"), "http://127.0.0.1:1/api/desktop/auth/verify?x=1");
  // Channels without a knob answer as usual.
  EXPECT_EQ(call(sim.url("/backend/api/data-servers")).status, 200);
  EXPECT_TRUE(json_parse(std::string_view(call(sim.url("/backend/api/data-servers")).body.constData())).has_value());
}

}  // namespace
}  // namespace orvanta::sim
