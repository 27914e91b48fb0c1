// A request that carries a credential never follows a redirect to another
// scheme, host or port, in either HTTP path, whether or not its caller asked
// for that; a request without one still does.

#include <gtest/gtest.h>

#include <functional>

#include "core/http_client.h"
#include "core/http_stream.h"
#include "support/http_stub.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

using test::HttpStub;
using test::StubResponse;

// Names match whatever their case and surrounding blanks, as "x-desktop-token" and " AUTHORIZATION
// " show. An empty name is no credential.
TEST(CrossOriginRedirect, CredentialHeadersAreKnownByName) {
  struct Case {
    const char* name;
    bool credential;
  };
  const Case cases[] = {
      {"X-User-Token", true},     {"x-desktop-token", true},   {"Authorization", true},
      {"Proxy-Authorization", true}, {"Cookie", true},         {" AUTHORIZATION ", true},
      {"X-Api-Key", true},        {"X-Session-Id", true},      {"X-Refresh-Token", true},
      {"X-Client-Secret", true},  {"User-Agent", false},       {"Accept", false},
      {"Content-Type", false},    {"Cache-Control", false},    {"Expect", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(http_detail::is_credential_header(QByteArray(c.name)), c.credential);
  }
  // The header list is empty here, so the address decides alone. A user name without a password is
  // already enough.
  EXPECT_TRUE(http_detail::carries_credentials(QStringLiteral("http://u:p@127.0.0.1:1/"), {}));
  EXPECT_TRUE(http_detail::carries_credentials(QStringLiteral("http://u@127.0.0.1:1/"), {}));
  EXPECT_FALSE(http_detail::carries_credentials(QStringLiteral("http://127.0.0.1:1/"), {{"User-Agent", "x"}}));
}

// What one path made of a request that met a redirect: the result and what
// each server saw.
struct Outcome {
  // For a refused redirect this holds status 0, an error text and the redirect_refused flag.
  HttpResponse response;
  QByteArray body;  // the final body, for the stream
};

// The list of names goes unused, since this request is given no such field; the parameter keeps
// the signature equal to that of by_stream, so that both fit Path.
Outcome by_client(const QString& url, const HttpHeaders& headers, const QList<QByteArray>&) {
  HttpRequest req;
  req.url = url;
  req.headers = headers;
  req.timeout_s = 5;
  const HttpResponse r = http_request(req);
  return {r, r.body};
}

// The stream hands its body to a sink in chunks, so they are joined here to compare with the
// client's body.
Outcome by_stream(const QString& url, const HttpHeaders& headers, const QList<QByteArray>& credential_names) {
  HttpStreamRequest req;
  req.url = url;
  req.headers = headers;
  req.credential_headers = credential_names;
  req.connect_timeout_s = 5;
  req.read_timeout_s = 5;
  QByteArray body;
  HttpStreamSink sink;
  sink.on_data = [&body](const char* data, qsizetype size) {
    body.append(data, size);
    return true;
  };
  // Braced initialisers are evaluated from left to right, so http_stream has filled body before it
  // is copied into the second member.
  return {http_stream(req, sink), body};
}

TEST(CrossOriginRedirect, EveryPathRefusesItForACredentialAndFollowsItWithout) {
  HttpStub home;
  HttpStub other;  // another port on 127.0.0.1: another origin
  // Answers any path with 200, so a redirect followed by mistake would succeed and be counted, not
  // fail for want of a route.
  other.set_default(StubResponse(200, {}, "from the other host"));
  home.set_route("/here", StubResponse(200, {}, "from home"));
  const QString away_url = home.url("/away");
  // Leads to the same /away route as away_url; just the user info differs, so a refusal can come
  // from nothing else.
  const QString userinfo_url = QStringLiteral("http://user:pw@127.0.0.1:%1/away").arg(home.port());

  using Path = std::function<Outcome(const QString&, const HttpHeaders&, const QList<QByteArray>&)>;
  const std::pair<const char*, Path> paths[] = {{"blocking client", by_client}, {"stream", by_stream}};
  struct Case {
    const char* name;
    QString url;
    HttpHeaders headers;
    // Empty throughout the table, so those refusals rest on the header names and the address
    // alone.
    QList<QByteArray> credential_names;  // the stream's own list
    bool refused;
  };
  const Case cases[] = {
      {"no credential follows", away_url, {{"User-Agent", "Orvanta-NEXO"}}, {}, false},
      {"X-User-Token", away_url, {{"User-Agent", "a"}, {"X-User-Token", "secret-1"}}, {}, true},
      {"X-Desktop-Token", away_url, {{"X-Desktop-Token", "secret-1"}}, {}, true},
      {"Authorization", away_url, {{"Authorization", "Bearer secret-1"}}, {}, true},
      {"Cookie", away_url, {{"Cookie", "sid=secret-1"}}, {}, true},
      {"an empty token header", away_url, {{"X-User-Token", ""}}, {}, true},
      {"a user and password in the address", userinfo_url, {}, {}, true},
  };
  for (const auto& [path_name, send] : paths) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(path_name) + ": " + c.name);
      // Some of these statuses let a client change the method and others keep it; the rule must
      // hold for both kinds. Two paths, seven cases and five statuses make 70 rounds.
      for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        // Both counters start at zero in each round, so the counts below belong to one request.
        home.clear_requests();
        other.clear_requests();
        home.set_route("/away", StubResponse::redirect(status, other.url("/took").toUtf8()));
        const Outcome got = send(c.url, c.headers, c.credential_names);
        // Holds for both outcomes: the first request does go out, and a refusal comes after home
        // has answered with the redirect.
        EXPECT_EQ(home.request_count(), 1u);
        if (!c.refused) {
          ASSERT_TRUE(got.response.transport_ok()) << got.response.error_text.toStdString();
          EXPECT_EQ(got.response.status, 200);
          EXPECT_EQ(got.body, "from the other host");
          EXPECT_EQ(other.request_count(), 1u);
          continue;
        }
        EXPECT_EQ(other.request_count(), 0u) << "a credential reached the other host";
        EXPECT_FALSE(got.response.transport_ok());  // never a success
        // The redirect's own status, such as 302, is not passed on, so a refusal can't be taken
        // for an ordinary answer.
        EXPECT_EQ(got.response.status, 0);
        EXPECT_TRUE(got.response.redirect_refused);
        EXPECT_TRUE(got.body.isEmpty());
        // The same text is expected for userinfo_url, so user:pw must be stripped from the origin
        // as well.
        EXPECT_EQ(got.response.error_text,
                  QStringLiteral("redirect to another origin not followed: http://127.0.0.1:%1 -> "
                                 "http://127.0.0.1:%2 (the request carries credentials)")
                      .arg(home.port())
                      .arg(other.port()));
        // Implied by the exact text above, but it still guards the rule if that wording is
        // changed.
        EXPECT_FALSE(got.response.error_text.contains(QLatin1String("secret")));
        EXPECT_FALSE(got.response.error_text.contains(QLatin1String("/took")));  // origins only
      }
    }
  }

  // The stream's own list names a header the client would not know.
  home.clear_requests();
  other.clear_requests();
  home.set_route("/away", StubResponse::redirect(307, other.url("/took").toUtf8()));
  // The header is sent as X-Custom-Grant and listed in lower case, so the list is matched without
  // regard to case.
  const Outcome listed = by_stream(away_url, {{"X-Custom-Grant", "secret-2"}}, {"x-custom-grant"});
  EXPECT_TRUE(listed.response.redirect_refused);
  EXPECT_EQ(other.request_count(), 0u);

  // The same origin is still followed with the credential on it.
  for (const auto& [path_name, send] : paths) {
    SCOPED_TRACE(path_name);
    home.clear_requests();
    // A relative target resolves against home, so scheme, host and port stay the same.
    home.set_route("/moved", StubResponse::redirect(307, "/here"));
    const Outcome same = send(home.url("/moved"), {{"X-User-Token", "secret-3"}}, {});
    ASSERT_TRUE(same.response.transport_ok()) << same.response.error_text.toStdString();
    EXPECT_EQ(same.body, "from home");
    const auto seen = home.requests();
    // One request for /moved and one for /here; the last must carry the token again.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back().header("X-User-Token"), "secret-3");
  }
}

}  // namespace
}  // namespace orvanta
