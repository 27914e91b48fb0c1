/*
 * Runs http_stream against local stub servers and checks what reaches the sink callbacks as well
 * as the HttpResponse it returns. A test sets its routes, builds a request with get(), and in many
 * cases passes a sink from sink_into(), which gathers heads and body bytes into a Received for
 * comparison. The callbacks steer the transfer through their result: true lets it go on, false
 * ends it with an error. The last test needs no server and compares URL origins directly.
 */
#include "core/http_stream.h"

#include <gtest/gtest.h>

#include "support/http_stub.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

using test::HttpStub;
using test::StubResponse;

// Heads are kept as a list so that an extra one, such as a redirect's, shows up. The counter rises
// for each piece of data that arrives while no head has been seen, so it must stay 0.
struct Received {
  std::vector<int> head_statuses;
  QByteArray body;
  int pieces_before_head = 0;
};

// Both callbacks hold the Received by reference, so it has to outlive the stream call. Nothing is
// reset between calls, and reusing one object adds to what it already holds.
HttpStreamSink sink_into(Received& r) {
  HttpStreamSink sink;
  sink.on_head = [&r](const HttpResponse& head) {
    r.head_statuses.push_back(head.status);
    return true;
  };
  sink.on_data = [&r](const char* data, qsizetype size) {
    if (r.head_statuses.empty()) ++r.pieces_before_head;
    r.body.append(data, size);
    return true;
  };
  return sink;
}

// Connecting and reading have separate limits, so a test can shorten one and leave the other at
// five seconds.
HttpStreamRequest get(const QString& url) {
  HttpStreamRequest req;
  req.url = url;
  req.connect_timeout_s = 5;
  req.read_timeout_s = 5;
  return req;
}

TEST(HttpStream, TheFinalReplyGoesToTheSinkHeadFirst) {
  HttpStub stub;
  const QByteArray big(300000, 'b');
  stub.set_route("/moved", StubResponse::redirect(302, "/file"));
  stub.set_route("/file", StubResponse(200, {{"Content-Type", "application/zip"}}, big));
  Received got;
  const HttpResponse r = http_stream(get(stub.url("/moved")), sink_into(got));
  ASSERT_TRUE(r.transport_ok()) << r.error_text.toStdString();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/zip");
  EXPECT_EQ(r.header("Content-Length"), "300000");
  // The bytes go to the sink alone; the returned response carries the status and headers with an
  // empty body.
  EXPECT_TRUE(r.body.isEmpty());
  EXPECT_EQ(got.head_statuses, std::vector<int>{200});  // the redirect's head is not the sink's
  EXPECT_EQ(got.pieces_before_head, 0);
  EXPECT_EQ(got.body, big);
  EXPECT_EQ(stub.request_paths(), (std::vector<QByteArray>{"/moved", "/file"}));
}

TEST(HttpStream, CredentialHeadersStayWithTheirOrigin) {
  HttpStub here;
  HttpStub elsewhere;
  elsewhere.set_route("/target", StubResponse(200, {}, "ok"));
  here.set_route("/same", StubResponse::redirect(307, "/target"));
  here.set_route("/target", StubResponse(200, {}, "ok"));
  here.set_route("/away", StubResponse::redirect(301, elsewhere.url("/target").toUtf8()));
  for (const char* path : {"/same", "/away"}) {
    SCOPED_TRACE(path);
    here.clear_requests();
    elsewhere.clear_requests();
    HttpStreamRequest req = get(here.url(QString::fromLatin1(path)));
    req.headers = {{"X-User-Token", "secret"}, {"User-Agent", "agent"}};
    // The name is spelled in lower case while the header is X-User-Token, so the match must not
    // depend on case.
    req.credential_headers = {"x-user-token"};
    Received got;
    const HttpResponse r = http_stream(req, sink_into(got));
    if (std::string(path) == "/away") {
      // Another origin: the request fails there, nothing reaches it.
      EXPECT_TRUE(r.redirect_refused);
      EXPECT_TRUE(got.body.isEmpty());
      EXPECT_TRUE(elsewhere.requests().empty());
      continue;
    }
    ASSERT_TRUE(r.transport_ok());
    EXPECT_EQ(got.body, "ok");
    const auto final_requests = here.requests();
    ASSERT_FALSE(final_requests.empty());
    // The last request is the one after the redirect; on the same origin it must keep the
    // credential along with the ordinary header.
    EXPECT_EQ(final_requests.back().header("X-User-Token"), "secret");
    EXPECT_EQ(final_requests.back().header("User-Agent"), "agent");
  }
}

TEST(HttpStream, RefusalsAndStops) {
  HttpStub stub;
  stub.set_route("/file", StubResponse(200, {}, QByteArray(1000, 'x')));
  stub.set_route("/moved", StubResponse::redirect(302, "/file"));

  HttpStreamRequest only_tls = get(stub.url("/file"));
  only_tls.https_only = true;
  Received got;
  HttpResponse r = http_stream(only_tls, sink_into(got));
  EXPECT_FALSE(r.transport_ok());
  // The stub speaks plain http, so https_only has to fail the request before anything is sent.
  EXPECT_EQ(stub.request_count(), 0u);

  HttpStreamSink refuse_head;
  refuse_head.on_head = [](const HttpResponse&) { return false; };
  r = http_stream(get(stub.url("/file")), refuse_head);
  EXPECT_EQ(r.error_text, "stopped by the receiver");

  // Only on_data is set here, so http_stream has to accept a sink without on_head and still
  // deliver the body.
  HttpStreamSink refuse_body;
  refuse_body.on_data = [](const char*, qsizetype) { return false; };
  r = http_stream(get(stub.url("/file")), refuse_body);
  EXPECT_EQ(r.error_text, "stopped by the receiver");

  HttpStreamRequest no_hops = get(stub.url("/moved"));
  // Zero means no redirect at all, not an unlimited number, so the first 302 already exceeds it.
  no_hops.max_redirects = 0;
  r = http_stream(no_hops, sink_into(got));
  EXPECT_EQ(r.error_text, "too many redirects");
}

TEST(HttpStream, AServerThatGoesQuietEndsInATimeout) {
  HttpStub stub;
  StubResponse hang;
  hang.hang = true;
  stub.set_default(hang);
  HttpStreamRequest req = get(stub.url("/slow"));
  // Only the read limit is shortened: the stub accepts the connection and then stays silent, so
  // this is the limit that ends the request.
  req.read_timeout_s = 1;
  Received got;
  const HttpResponse r = http_stream(req, sink_into(got));
  EXPECT_EQ(r.error, HttpErrorKind::Timeout);
  EXPECT_TRUE(got.head_statuses.empty());
}

TEST(HttpStream, SameOrigin) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The first row differs only in host case and the explicit default port 443, so it matches; port
  // 8443 in the third row does not.
  const Case cases[] = {
      {"https://h.example/a", "https://H.example:443/b?c", true},
      {"https://h.example/a", "http://h.example/a", false},
      {"https://h.example/a", "https://h.example:8443/a", false},
      {"https://h.example/a", "https://other.example/a", false},
      {"http://127.0.0.1:80/", "http://127.0.0.1/x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http_same_origin(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace orvanta
