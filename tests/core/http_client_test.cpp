/*
 * Runs http_request and two http_detail helpers through their rules, using local servers for the
 * tests that need a network. Such a test registers replies by path on an HttpStub, sends requests
 * built with get(), then compares both ends: the HttpResponse that came back and the requests the
 * stub recorded. When no usable reply is obtained, the tests expect an error kind or text with
 * status 0, whereas an HTTP error status is an ordinary answer. Routes must be set before the
 * request that needs them, and the stub's record is cleared between exchanges where a later check
 * counts requests.
 */
#include "core/http_client.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "support/http_stub.h"

namespace orvanta {
namespace {

using test::HttpStub;
using test::StubRequest;
using test::StubResponse;

// Fields other than the URL and timeout keep their HttpRequest defaults, and callers change them
// afterwards. The five-second default keeps a stalled exchange from holding up the run; the
// timeout tests pass 0.3 or 0.2 instead.
HttpRequest get(const QString& url, double timeout_s = 5.0) {
  HttpRequest r;
  r.url = url;
  r.timeout_s = timeout_s;
  return r;
}

TEST(HttpClient, SendsHeadersInOrderAndReturnsStatusReasonHeadersBody) {
  HttpStub stub;
  // The request adds a query to this path, so the route has to match on the path alone, while the
  // recorded target must still hold "/x?a=1".
  stub.set_route("/x", StubResponse(201, {{"X-One", "1"}, {"X-Two", "two"}}, "payload"));
  HttpRequest req = get(stub.url("/x?a=1"));
  // X-B stands before X-A, so a client that sorted its headers would fail the order check below.
  // Accept is a header libcurl sends by itself when none is given, so it must come from this list
  // and keep its place.
  req.headers = {{"User-Agent", "Orvanta-NEXO"}, {"X-B", "b"}, {"X-A", "a"}, {"Accept", "*/*"}};
  const HttpResponse resp = http_request(req);

  ASSERT_TRUE(resp.transport_ok()) << resp.error_text.toStdString();
  EXPECT_EQ(resp.status, 201);
  EXPECT_EQ(resp.reason, "Created");
  EXPECT_EQ(resp.body, "payload");
  // Lookup ignores case, as HTTP header names do, and a name that is absent gives an empty value
  // instead of an error.
  EXPECT_EQ(resp.header("x-two"), "two");
  EXPECT_EQ(resp.header("X-Missing"), "");

  // Has to be an ASSERT: with no recorded request, taking element 0 on the next line would read
  // past the end.
  ASSERT_EQ(stub.request_count(), 1u);
  const StubRequest got = stub.requests()[0];
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.target, "/x?a=1");
  EXPECT_EQ(got.header("User-Agent"), "Orvanta-NEXO");
  EXPECT_EQ(got.header("Accept"), "*/*");
  // Our own headers arrive in the order given.
  std::vector<QByteArray> ours;
  for (const auto& h : got.headers) {
    // The transport adds headers of its own, such as Host, which would upset an exact comparison,
    // so only the four names set above are collected.
    if (h.first == "User-Agent" || h.first == "X-B" || h.first == "X-A" || h.first == "Accept") ours.push_back(h.first);
  }
  EXPECT_EQ(ours, (std::vector<QByteArray>{"User-Agent", "X-B", "X-A", "Accept"}));
}

TEST(HttpClient, MethodsAndBodies) {
  // An empty want_length stands for no Content-Length header at all, which is not the same as "0":
  // a POST without a body must still announce zero, a DELETE without one announces nothing.
  struct Case {
    const char* name;
    QByteArray method;
    QByteArray body;
    QByteArray want_method;
    QByteArray want_length;  // Content-Length the server sees
  };
  // The second row gives the method as "post" and wants "POST", so the client must upper-case it.
  // Its body {"a":1} is 7 bytes long, hence the length "7".
  const Case cases[] = {
      {"empty POST has length 0", "POST", "", "POST", "0"},
      {"POST with body", "post", "{\"a\":1}", "POST", "7"},
      {"PUT with body", "PUT", "abc", "PUT", "3"},
      {"DELETE without body", "DELETE", "", "DELETE", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpStub stub;
    HttpRequest req = get(stub.url("/m"));
    req.method = c.method;
    req.body = c.body;
    const HttpResponse resp = http_request(req);
    ASSERT_TRUE(resp.transport_ok()) << resp.error_text.toStdString();
    // No route is registered, so the stub's 404 is the expected answer; this test is about what
    // was sent.
    EXPECT_EQ(resp.status, 404);
    EXPECT_EQ(resp.reason, "Not Found");
    ASSERT_EQ(stub.request_count(), 1u);
    const StubRequest got = stub.requests()[0];
    EXPECT_EQ(got.method, c.want_method);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.header("Content-Length"), c.want_length);
    // libcurl can add "Expect: 100-continue" to an upload and then hold the body back until the
    // server reacts, so the header must be absent.
    EXPECT_FALSE(got.has_header("Expect"));
  }
}

TEST(HttpClient, RedirectsAreFollowedUnlessTurnedOff) {
  HttpStub stub;
  stub.set_route("/old", StubResponse::redirect(302, "/new"));
  stub.set_route("/new", StubResponse(200, {{"X-Final", "yes"}}, "here"));

  const HttpResponse followed = http_request(get(stub.url("/old")));
  ASSERT_TRUE(followed.transport_ok());
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.reason, "OK");
  EXPECT_EQ(followed.body, "here");
  EXPECT_EQ(followed.header("X-Final"), "yes");
  EXPECT_EQ(followed.header("Location"), "");  // only the final head is kept
  EXPECT_EQ(stub.request_paths(), (std::vector<QByteArray>{"/old", "/new"}));

  // Without this, the two requests of the followed redirect would still be in the count checked at
  // the end.
  stub.clear_requests();
  HttpRequest req = get(stub.url("/old"));
  // With following turned off, the 302 itself becomes the result, and its Location header stays
  // readable for the caller.
  req.follow_redirects = false;
  const HttpResponse kept = http_request(req);
  EXPECT_EQ(kept.status, 302);
  EXPECT_EQ(kept.header("Location"), "/new");
  EXPECT_EQ(stub.request_count(), 1u);
}

TEST(HttpClient, CredentialedRedirectsStayOnTheirOrigin) {
  HttpStub home;
  HttpStub other;  // another port is another origin
  const QByteArray token = "secret-token-value";
  other.set_default(StubResponse(200, {}, "{\"valid\": true}"));
  home.set_route("/new", StubResponse(200, {}, "here"));
  home.set_route("/loop", StubResponse::redirect(302, "/loop"));
  const QByteArray other_target = other.url("/steal").toUtf8();
  // Host and port are those of the home stub, so the scheme is the only thing that can make this
  // another origin.
  const QByteArray https_target = "https://127.0.0.1:" + QByteArray::number(home.port()) + "/new";

  // The guarded flag becomes same_origin_redirects_only. The last row leaves it false and still
  // wants a refusal, because the X-Desktop-Token header sent with each request is enough to
  // confine it to its origin.
  struct Case {
    const char* name;
    int status;
    QByteArray location;
    QByteArray method;
    bool guarded;
    // Outcome: empty error text means a followed redirect ending at "/new".
    const char* error;
    QByteArray want_final_method;
    QByteArray want_final_body;
    size_t want_other_requests;
  };
  // Where a POST turns into GET its body must go too, so the wanted final body is empty; a 307
  // repeats both, giving POST with {"a":1}.
  const Case cases[] = {
      {"same origin is followed", 307, "/new", "GET", true, "", "GET", "", 0},
      {"absolute same origin is followed", 302, home.url("/new").toUtf8(), "GET", true, "", "GET", "", 0},
      {"303 after POST turns into GET", 303, "/new", "POST", true, "", "GET", "", 0},
      {"307 keeps POST and its body", 307, "/new", "POST", true, "", "POST", "{\"a\":1}", 0},
      {"302 after POST turns into GET", 302, "/new", "POST", true, "", "GET", "", 0},
      {"another port is refused", 307, other_target, "POST", true, "redirect to another origin not followed", "", "", 0},
      {"another scheme is refused", 301, https_target, "GET", true, "redirect to another origin not followed", "", "", 0},
      {"a loop ends", 302, "/loop", "GET", true, "too many redirects", "", "", 0},
      {"a credential guards a request that did not ask", 307, other_target, "POST", false,
       "redirect to another origin not followed", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.clear_requests();
    other.clear_requests();
    // Replaces the route of the previous row, so /start always answers with this row's status and
    // target.
    home.set_route("/start", StubResponse::redirect(c.status, c.location));
    HttpRequest req = get(home.url("/start"));
    req.method = c.method;
    if (c.method == "POST") req.body = "{\"a\":1}";
    req.headers = {{"X-Desktop-Token", token}};
    req.same_origin_redirects_only = c.guarded;
    const HttpResponse resp = http_request(req);
    // Checked before the outcome is split, so a refused redirect is also shown to have sent
    // nothing to the other origin, not merely to have reported an error.
    EXPECT_EQ(other.request_count(), c.want_other_requests);
    if (*c.error) {
      EXPECT_FALSE(resp.transport_ok());
      // The 3xx status is not passed on when a redirect is refused; status 0 and an empty body
      // keep it from being taken for an answer.
      EXPECT_EQ(resp.status, 0);
      EXPECT_TRUE(resp.body.isEmpty());
      EXPECT_TRUE(resp.error_text.contains(QString::fromLatin1(c.error))) << resp.error_text.toStdString();
      // Error texts may end up in logs or on screen, so the token must not appear in them.
      EXPECT_FALSE(resp.error_text.contains(QString::fromLatin1(token)));
      continue;
    }
    ASSERT_TRUE(resp.transport_ok()) << resp.error_text.toStdString();
    EXPECT_EQ(resp.status, 200);
    const auto got = c.want_other_requests ? other.requests() : home.requests();
    ASSERT_FALSE(got.empty());
    // The last recorded request is the one made after the redirect, the first being /start. It
    // must still carry the token, since the origin did not change.
    EXPECT_EQ(got.back().method, c.want_final_method);
    EXPECT_EQ(got.back().body, c.want_final_body);
    EXPECT_EQ(got.back().header("X-Desktop-Token"), token);
  }
}

TEST(HttpClient, SameOriginComparesSchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8000/a", "http://127.0.0.1:8000/b?x=1", true},
      {"http://Example.com/a", "http://example.com:80/", true},
      {"https://example.com/", "https://example.com:443/x", true},
      {"https://example.com/", "http://example.com/", false},
      {"http://127.0.0.1:8000/", "http://127.0.0.1:8001/", false},
      {"http://127.0.0.1/", "http://127.0.0.2/", false},
      {"http://example.com/", "http://user@evil.example/", false},
      {"not a url", "not a url", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(http_detail::same_origin(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same);
  }
}

TEST(HttpClient, BodiesOverTheirBoundFailTheRequest) {
  HttpStub stub;
  // This is 65536 bytes. The bound is inclusive: a body of exactly that size passes and one of
  // 65537 fails.
  const qint64 bound = 64 * 1024;
  const QByteArray over(bound + 1, 'x');
  const QByteArray at(bound, 'y');
  stub.set_route("/declared-over", StubResponse(200, {}, over));
  stub.set_route("/at-bound", StubResponse(200, {}, at));
  stub.set_route("/redirect", StubResponse::redirect(302, "/at-bound"));
  // A reply that ends when the connection closes has no length to check up front, so the excess
  // can only be noticed by counting bytes as they arrive.
  StubResponse streamed(200, {}, over);
  streamed.close_delimited = true;
  stub.set_route("/streamed-over", streamed);
  StubResponse streamed_at(200, {}, at);
  streamed_at.close_delimited = true;
  stub.set_route("/streamed-at-bound", streamed_at);

  struct Case {
    const char* path;
    QByteArray method;
    bool same_origin_only;
    bool fails;
  };
  // The redirect is run with same_origin_only off and on, so the bound is exercised with both
  // redirect settings.
  const Case cases[] = {
      {"/declared-over", "GET", false, true},   {"/streamed-over", "GET", false, true},
      {"/at-bound", "GET", false, false},       {"/streamed-at-bound", "GET", false, false},
      {"/redirect", "GET", false, false},       {"/redirect", "GET", true, false},
      {"/declared-over", "HEAD", false, false},  // a length without a body
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.method.toStdString());
    HttpRequest req = get(stub.url(QString::fromLatin1(c.path)));
    req.method = c.method;
    req.max_body_bytes = bound;
    req.same_origin_redirects_only = c.same_origin_only;
    const HttpResponse resp = http_request(req);
    if (c.fails) {
      EXPECT_FALSE(resp.transport_ok());
      EXPECT_EQ(resp.status, 0);
      EXPECT_TRUE(resp.body.isEmpty());
      EXPECT_EQ(resp.error_text, QStringLiteral("reply body over 65536 bytes"));
      // The flag lets a caller tell this failure from other transport errors without parsing the
      // text.
      EXPECT_TRUE(resp.body_over_bound);
    } else {
      ASSERT_TRUE(resp.transport_ok()) << resp.error_text.toStdString();
      EXPECT_EQ(resp.status, 200);
      EXPECT_EQ(resp.body.size(), c.method == "HEAD" ? 0 : bound);
      EXPECT_FALSE(resp.body_over_bound);
    }
  }
  // The default bound holds for a request that sets none.
  stub.set_route("/huge", StubResponse(200, {}, QByteArray(HTTP_MAX_BODY_BYTES + 1, 'z')));
  // The body is one byte over HTTP_MAX_BODY_BYTES and the request leaves max_body_bytes alone.
  const HttpResponse huge = http_request(get(stub.url("/huge")));
  EXPECT_FALSE(huge.transport_ok());
  EXPECT_TRUE(huge.error_text.startsWith(QStringLiteral("reply body over"))) << huge.error_text.toStdString();
}

TEST(HttpClient, BodyNotKeptWhenNotWanted) {
  HttpStub stub;
  // 4 << 20 is 4194304 bytes. Leaving out a body of that size must still count as a successful
  // transfer with its real status, just as the empty 404 does.
  stub.set_route("/big", StubResponse(200, {}, QByteArray(4 << 20, 'x')));
  stub.set_route("/empty", StubResponse(404));
  for (const char* path : {"/big", "/empty"}) {
    SCOPED_TRACE(path);
    HttpRequest req = get(stub.url(path));
    req.read_body = false;
    const HttpResponse resp = http_request(req);
    EXPECT_TRUE(resp.transport_ok()) << resp.error_text.toStdString();
    // The QByteArray wrapper makes this compare text; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(resp.status, QByteArray(path) == "/big" ? 200 : 404);
    EXPECT_TRUE(resp.body.isEmpty());
  }
}

// A 4xx or 5xx reply keeps its status and body and passes transport_ok(), so callers have to look
// at the status separately.
TEST(HttpClient, ErrorStatusesAreAnswersNotTransportFailures) {
  HttpStub stub;
  for (int status : {400, 405, 500, 502, 503}) {
    SCOPED_TRACE(status);
    stub.enqueue("/e", StubResponse(status, {}, "why"));
    const HttpResponse resp = http_request(get(stub.url("/e")));
    EXPECT_TRUE(resp.transport_ok());
    EXPECT_EQ(resp.status, status);
    EXPECT_EQ(resp.body, "why");
  }
}

TEST(HttpClient, TransportFailuresHaveKindAndText) {
  // Refused: a port that was just in use and is now closed.
  quint16 closed_port;
  {
    // The inner scope matters: the port is free only once this stub is destroyed, while its number
    // is kept for the request below.
    HttpStub gone;
    closed_port = gone.port();
  }
  const HttpResponse refused = http_request(get(QStringLiteral("http://127.0.0.1:%1/").arg(closed_port)));
  EXPECT_EQ(refused.error, HttpErrorKind::Refused);
  EXPECT_TRUE(refused.error_text.contains("refused")) << refused.error_text.toStdString();
  EXPECT_EQ(refused.status, 0);

  HttpStub stub;
  // The lambda is called on the spot, so the route gets a finished response with hang set, not a
  // callback.
  stub.set_route("/slow", [] {
    StubResponse r;
    r.hang = true;
    return r;
  }());
  const HttpResponse slow = http_request(get(stub.url("/slow"), 0.3));
  EXPECT_EQ(slow.error, HttpErrorKind::Timeout);
  EXPECT_TRUE(slow.error_text.contains("timed out")) << slow.error_text.toStdString();
  EXPECT_EQ(slow.status, 0);

  // An empty URL must come back as an error in the response, like the other failures here.
  const HttpResponse empty = http_request(get(QString()));
  EXPECT_EQ(empty.error, HttpErrorKind::Other);

  // libcurl can read local files through file URLs, so the scheme has to be refused or a file's
  // content could come back as a reply body.
  const HttpResponse scheme = http_request(get(QStringLiteral("file:///etc/hostname")));
  EXPECT_EQ(scheme.error, HttpErrorKind::Other);
  EXPECT_TRUE(scheme.body.isEmpty());
}

TEST(HttpClient, ErrorTextsCarryNoHeaderValues) {
  HttpStub stub;
  stub.set_route("/slow", [] {
    StubResponse r;
    r.hang = true;
    return r;
  }());
  // The silent route makes the request fail by timeout while it carries both secrets, which gives
  // an error text to search.
  HttpRequest req = get(stub.url("/slow"), 0.2);
  req.headers = {{"X-Desktop-Token", "secret-token-value"}, {"Authorization", "Bearer secret-token-value"}};
  const HttpResponse resp = http_request(req);
  EXPECT_FALSE(resp.transport_ok());
  EXPECT_FALSE(resp.error_text.contains("secret-token-value"));
}

TEST(HttpClient, ClassifiesCurlResults) {
  struct Case {
    int code;
    long os_errno;
    HttpErrorKind kind;
    const char* must_contain;
  };
  // CURLE_COULDNT_CONNECT alone does not settle the kind; the system errno does: ETIMEDOUT gives
  // Timeout, ECONNREFUSED gives Refused and EHOSTUNREACH gives Other. Rows that want "detail"
  // check that the text passed in survives for kinds without a fixed phrase.
  const Case cases[] = {
      {CURLE_OPERATION_TIMEDOUT, 0, HttpErrorKind::Timeout, "timed out"},
      {CURLE_COULDNT_CONNECT, ETIMEDOUT, HttpErrorKind::Timeout, "timed out"},
      {CURLE_COULDNT_RESOLVE_HOST, 0, HttpErrorKind::Dns, "getaddrinfo failed"},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, HttpErrorKind::Dns, "getaddrinfo failed"},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, HttpErrorKind::Refused, "refused"},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, HttpErrorKind::Other, "detail"},
      {CURLE_PEER_FAILED_VERIFICATION, 0, HttpErrorKind::Tls, "detail"},
      {CURLE_SSL_CONNECT_ERROR, 0, HttpErrorKind::Tls, "detail"},
      {CURLE_RECV_ERROR, 0, HttpErrorKind::Other, "detail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto e = http_detail::classify_transport_error(c.code, c.os_errno, QStringLiteral("detail"));
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_TRUE(e.text.contains(c.must_contain)) << e.text.toStdString();
  }
}

// A throwaway self-signed certificate for 127.0.0.1, only for the check below.
#include "http_client_test_cert.inc"

// Hands out the raw descriptor of an accepted connection.
class DescriptorServer : public QTcpServer {
 public:
  // Stays -1 until a connection is accepted; run() uses the negative value to detect that none
  // came.
  qintptr descriptor = -1;

 protected:
  // The base version would wrap the descriptor in a QTcpSocket. Leaving it out keeps the
  // descriptor free for the QSslSocket, which takes it over in run().
  void incomingConnection(qintptr fd) override { descriptor = fd; }
};

// Accepts one connection and offers TLS with a certificate nobody trusts.
class UntrustedTlsServer : public QThread {
 public:
  // Blocks until run() has called listen(), so a client cannot connect too early. It can be called
  // once per object, because a promise hands out its future only once.
  quint16 start_listening() {
    start();
    return port_.get_future().get();
  }

 protected:
  // The server and socket are created here so that they belong to this thread. It runs no event
  // loop; the blocking waitFor calls drive the connection instead.
  void run() override {
    DescriptorServer server;
    server.listen(QHostAddress::LocalHost, 0);
    port_.set_value(server.serverPort());
    // Gives up after ten seconds, so the thread ends and the test's wait() returns even if no
    // client connects.
    if (!server.waitForNewConnection(10000) || server.descriptor < 0) return;
    QSslSocket tls;
    tls.setSocketDescriptor(server.descriptor);
    // The certificate and key have to be in place before startServerEncryption() begins the
    // handshake.
    tls.setLocalCertificate(QSslCertificate(QByteArray(kTestCertPem)));
    tls.setPrivateKey(QSslKey(QByteArray(kTestKeyPem), QSsl::Rsa));
    tls.startServerEncryption();
    // The client is expected to reject the certificate, so the handshake may fail here. If it does
    // complete, the socket is kept until the client leaves, for at most two seconds.
    if (tls.waitForEncrypted(10000)) tls.waitForDisconnected(2000);
  }

 private:
  std::promise<quint16> port_;
};

TEST(HttpClient, CertificatesAreAlwaysChecked) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend in Qt";
  UntrustedTlsServer server;
  const quint16 port = server.start_listening();
  const HttpResponse resp = http_request(get(QStringLiteral("https://127.0.0.1:%1/").arg(port)));
  // A QThread must not be destroyed while it is running, so the thread is joined before the object
  // leaves scope.
  server.wait();
  EXPECT_EQ(resp.error, HttpErrorKind::Tls) << resp.error_text.toStdString();
  EXPECT_EQ(resp.status, 0);
  // Together with the Tls kind, this ties the failure to the certificate and not to some other
  // handshake problem.
  EXPECT_TRUE(resp.error_text.contains("certificate")) << resp.error_text.toStdString();
}

TEST(HttpClient, CallableFromManyThreadsAtOnce) {
  HttpStub stub;
  stub.set_route("/p", StubResponse(200, {}, "pong"));
  std::vector<std::future<HttpResponse>> results;
  for (int i = 0; i < 8; ++i) {
    // The async policy forces real threads; the default one may defer the calls and run them one
    // by one in get(). The lambda holds the stub by reference, which works because the stub is
    // declared before the futures and outlives them.
    results.push_back(std::async(std::launch::async, [&] { return http_request(get(stub.url("/p"))); }));
  }
  for (auto& f : results) {
    const HttpResponse r = f.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "pong");
  }
  // Eight calls must give exactly eight requests, none lost and none repeated.
  EXPECT_EQ(stub.request_count(), 8u);
}

}  // namespace
}  // namespace orvanta
