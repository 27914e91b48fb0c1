/*
 * Tests verify_token and the helper functions it is built from. A check builds a list of candidate
 * bases, posts the token to them in turn, turns each reply or transport error into a VerifyResult,
 * and goes on to the next candidate while the result's code says the site and not the token is at
 * fault. Each attempt adds a line to the diagnosis file, and a valid answer makes its base the
 * current site. The VerifyTest cases watch this from outside with HTTP stubs, while the
 * VerifyRules cases call the helpers directly with tables of inputs. The current site and the site
 * settings are shared by the whole process, so tests set them before they rely on them.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "auth/auth_fixture.h"
#include "auth/token_auth.h"
#include "core/app_config.h"
#include "core/json_text.h"

namespace orvanta::auth {
namespace {

using testing::AuthTest;
using testing::invalid_reply;
using testing::valid_reply;
using testing::verify_reply;

// A distinctive text, so that a search of log lines and reasons for it reveals a leak.
const QString kToken = QStringLiteral("ORVANTA-abc123-secret");
const QByteArray kPath = "/api/desktop/auth/verify";

// A loopback port with nobody listening on it.
quint16 closed_port() {
  // Port 0 makes the system pick a free port, and closing the server gives it up again, so a
  // connection to it should be refused. A failed listen returns 0, which the caller has to rule
  // out.
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

// Fixture with two stubs as the candidates of a region, first_ ahead of second_.
class VerifyTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    use_candidates(first_, second_);
  }
  test::HttpStub first_;
  test::HttpStub second_;
};

TEST_F(VerifyTest, CandidatesAreTriedByTheRuleOfTheFirstReply) {
  // Tells which stub becomes the current site after the check; None means the site set before the
  // check must still be in place.
  enum Moved { None, First, Second };
  struct Case {
    const char* name;
    test::StubResponse first;
    test::StubResponse second;
    const char* code;
    bool ok;
    bool valid;
    bool second_tried;
    Moved moved;
  };
  // HTTP errors, parsed JSON that is no object, and site codes starting with http_ or network_
  // move on to the second stub. A body that cannot be parsed counts as an empty object instead:
  // the HTML page and the empty body give INVALID with ok true and stop, even though the second
  // stub would have accepted the token. A site code such as LOCKED stops as well.
  const Case cases[] = {
      {"404 then valid", test::StubResponse(404, {}, "nope"), valid_reply(), "OK", true, true, true, Second},
      {"503 moves on", test::StubResponse(503), invalid_reply(), "INVALID", true, false, true, None},
      {"HTML page is invalid", test::StubResponse(200, {{"Content-Type", "text/html"}}, "<html><body>hi</body></html>"),
       valid_reply(), "INVALID", true, false, false, None},
      {"empty body is invalid", test::StubResponse(200), valid_reply(), "INVALID", true, false, false, None},
      {"JSON array is a bad response", test::StubResponse::json(200, "[1, 2]"), invalid_reply(), "INVALID", true,
       false, true, None},
      {"JSON string is a bad response", test::StubResponse::json(200, "\"valid\""), valid_reply(), "OK", true, true,
       true, Second},
      {"valid false stops", invalid_reply(), valid_reply(), "INVALID", true, false, false, None},
      {"valid with ok false still counts", verify_reply(Json{{"ok", false}, {"valid", true}}), valid_reply(), "OK",
       false, true, false, First},
      {"site code http_503 moves on", verify_reply(Json{{"valid", false}, {"reason_code", "http_503"}}),
       valid_reply(), "OK", true, true, true, Second},
      {"site code network_busy moves on", verify_reply(Json{{"valid", false}, {"reason_code", "network_busy"}}),
       invalid_reply(), "INVALID", true, false, true, None},
      {"site code of its own stops", verify_reply(Json{{"ok", false}, {"valid", false}, {"reason_code", "LOCKED"}}),
       valid_reply(), "LOCKED", false, false, false, None},
      {"blank site code is unknown", verify_reply(Json{{"valid", false}, {"reason_code", "   "}}), valid_reply(),
       "UNKNOWN", true, false, false, None},
      {"redirect to a valid answer", test::StubResponse::redirect(302, "/moved"), invalid_reply(), "OK", true, true,
       false, First},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh stubs in every pass, so request counts start at zero. They hide nothing of the
    // fixture's, but the candidates have to be set again to point at them.
    test::HttpStub first;
    test::HttpStub second;
    use_candidates(first, second);
    first.set_route(kPath, c.first);
    // Target of the redirect case. It lies on the same origin, so the redirect is followed, and
    // the result still names the first stub's base.
    first.set_route("/moved", valid_reply());
    second.set_route(kPath, c.second);
    // A site that is neither stub, so any move shows. The returned text is the form that the
    // comparison for None needs.
    const QString site_before = config::set_server_default("http://127.0.0.1:7");
    const qsizetype lines_before = diagnosis_lines().size();

    const VerifyResult r = verify_token(auth_base_url_for_region("ir"), kToken, 5, QStringLiteral("ir"));

    EXPECT_EQ(r.reason_code, c.code);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(second.request_count(), c.second_tried ? 1u : 0u);
    EXPECT_EQ(r.base_url, c.second_tried ? second.base_url() : first.base_url());
    // One line per attempt: two when the second stub was asked, otherwise one.
    EXPECT_EQ(diagnosis_lines().size() - lines_before, c.second_tried ? 2 : 1);
    // The site follows valid and not ok: the reply with ok false and valid true still moves it to
    // the first stub, while two refused answers leave it alone.
    const QString want_site = c.moved == First ? first.base_url() : c.moved == Second ? second.base_url() : site_before;
    EXPECT_EQ(config::get_site_base_url(), want_site);
    // The derived addresses move with the base.
    EXPECT_EQ(config::current_site_set().ws_url, config::ws_url_for(want_site));
  }
}

TEST_F(VerifyTest, SendsAnEmptyPostWithOnlyTheDesktopTokenAsCredential) {
  first_.set_route(kPath, valid_reply());
  // The base carries an extra slash and the token has blanks around it. Neither may reach the
  // wire: a doubled slash would change the request target, and the header has to equal the bare
  // token.
  const VerifyResult r = verify_token(first_.base_url() + "/", "  " + kToken + "\t", 5, QStringLiteral("ir"));
  ASSERT_TRUE(r.valid);
  EXPECT_EQ(r.server_time, "2024-05-01T10:00:00Z");
  EXPECT_EQ(r.reason, "Token is valid.");
  ASSERT_EQ(first_.request_count(), 1u);
  const auto req = first_.requests().front();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, kPath);
  EXPECT_TRUE(req.body.isEmpty());
  // A POST without a body still states its length.
  EXPECT_EQ(req.header("Content-Length"), "0");
  EXPECT_EQ(req.header("User-Agent"), "Orvanta-NEXO");
  EXPECT_EQ(req.header("X-Desktop-Token"), kToken.toUtf8());
  // The token travels in a single header; these others must not appear, not even empty.
  for (const char* name : {"Authorization", "X-User-Token", "Cookie"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(req.has_header(name));
  }
}

TEST_F(VerifyTest, MissingInputsSendNothingAndLogNothing) {
  struct Case {
    const char* name;
    QString base;
    QString token;
    bool empty_site_settings;
    const char* code;
    const char* reason;
  };
  // The base is checked before the token: with both unusable, the last case reports
  // BASE_URL_MISSING. A base of " / " shrinks to nothing, but the region would still supply
  // candidates, so these cases also need empty site settings.
  const Case cases[] = {
      {"blank token", first_.base_url(), " \t ", false, "TOKEN_MISSING", "Token is required."},
      {"empty token", first_.base_url(), "", false, "TOKEN_MISSING", "Token is required."},
      {"no candidate", "", kToken, true, "BASE_URL_MISSING", "Auth base URL is not set."},
      {"no candidate comes first", " / ", "", true, "BASE_URL_MISSING", "Auth base URL is not set."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.empty_site_settings) config::set_site_settings_for_testing(config::SiteSettings{});
    const VerifyResult r = verify_token(c.base, c.token, 5, QStringLiteral("ir"));
    EXPECT_EQ(r.reason_code, c.code);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.valid);
    EXPECT_TRUE(r.base_url.isEmpty());
    // Puts the candidates back after a case that emptied the settings; the next case and the
    // counts below rely on them.
    use_candidates(first_, second_);
  }
  EXPECT_EQ(first_.request_count() + second_.request_count(), 0u);
  // The file is created by the first line written, so its absence shows that refused input is
  // never logged.
  EXPECT_FALSE(QFile::exists(diagnosis_file()));
}

TEST_F(VerifyTest, DiagnosisLinesHoldTheAttemptAndNeverTheToken) {
  // The first site echoes the token back in an error page.
  first_.set_handler([](const test::StubRequest& r) {
    return test::StubResponse(400, {}, "bad token " + r.header("X-Desktop-Token"));
  });
  // The second site repeats the token inside a well-formed reply, so its reason has to be cleaned
  // as well as the first site's error text.
  second_.set_route(kPath, verify_reply(Json{{"ok", true}, {"valid", false}, {"reason", "Nope " + kToken.toStdString()}}));

  // The region is given as " IR " and must be logged as "ir".
  const VerifyResult r = verify_token(auth_base_url_for_region("ir"), kToken, 5, QStringLiteral(" IR "));
  EXPECT_EQ(r.reason_code, "INVALID");
  EXPECT_FALSE(r.reason.contains(kToken));

  const QStringList lines = diagnosis_lines();
  ASSERT_EQ(lines.size(), 2);
  const QString bases[] = {first_.base_url(), second_.base_url()};
  const char* codes[] = {"HTTP_400", "INVALID"};
  const bool oks[] = {false, true};
  // UTC with an explicit offset. The six fraction digits may be absent, but a shorter fraction
  // would not match.
  static const QRegularExpression ts_form(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?\\+00:00$"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QString& line = lines[i];
    EXPECT_FALSE(line.contains(kToken));
    const auto rec = json_parse(line);
    ASSERT_TRUE(rec && rec->is_object());
    // Written with ", " and ": " and members in this order.
    EXPECT_EQ(QString::fromStdString(json_ordinary(*rec)), line);
    // Keys are compared as a sequence, so a reordered record fails even with equal contents.
    std::vector<std::string> keys;
    for (auto it = rec->begin(); it != rec->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ts", "region", "base_url", "valid", "ok", "reason_code", "dns"}));
    EXPECT_TRUE(ts_form.match(QString::fromStdString((*rec)["ts"].get<std::string>())).hasMatch()) << line.toStdString();
    EXPECT_EQ((*rec)["region"], "ir");
    EXPECT_EQ((*rec)["base_url"], bases[i].toStdString());
    EXPECT_EQ((*rec)["valid"], false);
    EXPECT_EQ((*rec)["ok"], oks[i]);
    EXPECT_EQ((*rec)["reason_code"], codes[i]);
    // The host is logged without its port, and an address in numbers resolves to itself.
    EXPECT_EQ((*rec)["dns"], (Json{{"host", "127.0.0.1"}, {"resolved", Json::array({"127.0.0.1"})}}));
  }
}

TEST_F(VerifyTest, DiagnosisRegionIsEmptyWithoutARegion) {
  first_.set_route(kPath, invalid_reply());
  // Without a region the record keeps its member with an empty text; the key is not left out.
  verify_token(first_.base_url(), kToken, 5, std::nullopt);
  const auto recs = diagnosis_records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0]["region"], "");
}

TEST_F(VerifyTest, UnwritableDiagnosisFolderDoesNotStopTheCheck) {
  // A plain file where the diagnosis folder should be.
  QDir().mkpath(config::data_dir());
  // With a file in its place the folder cannot be created, so writing the log fails while the site
  // itself answers normally.
  QFile blocker(config::diag_dir());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  first_.set_route(kPath, valid_reply());
  EXPECT_TRUE(verify_token(first_.base_url(), kToken, 5, std::nullopt).valid);
}

TEST_F(VerifyTest, HttpFailuresExplainTheReply) {
  // 405 moves on like other HTTP errors, so the caller sees the last candidate's 404. The first
  // failure remains visible in the diagnosis records.
  first_.enqueue(kPath, test::StubResponse(405, {}, "  GET only  "));
  second_.enqueue(kPath, test::StubResponse(404));
  const VerifyResult r = verify_token(auth_base_url_for_region("ir"), kToken, 5, QStringLiteral("ir"));
  EXPECT_EQ(r.reason_code, "HTTP_404");
  EXPECT_EQ(r.reason,
            "The auth server responded with HTTP 404: Not Found.\n"
            "The selected authentication server was reached, but it returned an unexpected response for token "
            "verification.");
  const auto recs = diagnosis_records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0]["reason_code"], "HTTP_405");

  first_.enqueue(kPath, test::StubResponse(405, {}, "  GET only  "));
  // Without a region this base is the sole candidate, so the 405 text itself comes back. It
  // differs from the general one, and the blanks around the body are gone.
  const VerifyResult r405 = verify_token(first_.base_url(), kToken, 5, std::nullopt);
  EXPECT_EQ(r405.reason,
            "The auth server responded with HTTP 405 Method Not Allowed.\n"
            "The selected authentication server is reachable, but its verify endpoint rejected the POST request.\n"
            "This usually points to website/domain/reverse-proxy routing issues, not to an invalid token.\n"
            "Server response: GET only");
}

TEST(VerifyRules, HttpFailureText) {
  // Ten characters longer than the part of a body that is quoted, so the cut at 220 shows.
  const QString long_body = QString(230, QLatin1Char('x'));
  const QString tail =
      "The selected authentication server was reached, but it returned an unexpected response for token "
      "verification.";
  struct Case {
    const char* name;
    int status;
    QString phrase;
    QByteArray body;
    const char* code;
    QString reason;
  };
  // A blank phrase becomes "HTTP error", and status 0 becomes the word ERROR in both text and
  // code. Bytes that are not valid UTF-8 are dropped, so "ab", two bad bytes and "cd" read as
  // "abcd". The cut counts whole characters: 219 letters plus one emoji make 220, although the
  // emoji takes two QChars, so it is kept in one piece and the "b" after it goes.
  const Case cases[] = {
      {"phrase", 502, "Bad Gateway", "", "HTTP_502", "The auth server responded with HTTP 502: Bad Gateway.\n" + tail},
      {"blank phrase", 418, "  ", "", "HTTP_418", "The auth server responded with HTTP 418: HTTP error.\n" + tail},
      {"no status", 0, "", "", "HTTP_ERROR", "The auth server responded with HTTP ERROR: HTTP error.\n" + tail},
      {"long body is cut", 500, "Internal Server Error", long_body.toUtf8(), "HTTP_500",
       "The auth server responded with HTTP 500: Internal Server Error.\n" + tail + "\nServer response: " +
           QString(220, QLatin1Char('x'))},
      {"undecodable bytes dropped", 500, "Oops", QByteArray("ab\xff\xfe" "cd"), "HTTP_500",
       "The auth server responded with HTTP 500: Oops.\n" + tail + "\nServer response: abcd"},
      {"non-ASCII counted by character", 500, "Oops", (QString(219, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80" "b")).toUtf8(),
       "HTTP_500",
       "The auth server responded with HTTP 500: Oops.\n" + tail + "\nServer response: " +
           QString(219, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VerifyResult r = _http_failure_result(c.status, c.phrase, c.body, "http://h/");
    EXPECT_EQ(r.reason_code, c.code);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.valid);
    // The slash at the end of the given base is removed in the result.
    EXPECT_EQ(r.base_url, "http://h");
  }
}

TEST(VerifyRules, TransportFailuresAreClassifiedByKindAndText) {
  struct Case {
    HttpErrorKind kind;
    const char* detail;
    const char* code;
    const char* first_line;
  };
  // Both the kind and the text count, and letter case does not matter. The order of the tests
  // decides mixed messages: "getaddrinfo failed: timed out" is a timeout because that is looked
  // for before DNS, and "getaddrinfo failed: refused" is DNS because that comes before refusal. A
  // TLS failure and an empty message match none of these and end as NETWORK_ERROR.
  const Case cases[] = {
      {HttpErrorKind::Timeout, "", "NETWORK_TIMEOUT", "The app could not reach the auth server in time."},
      {HttpErrorKind::Other, "Operation TIMED OUT after 10 ms", "NETWORK_TIMEOUT",
       "The app could not reach the auth server in time."},
      {HttpErrorKind::Other, "connect timeout", "NETWORK_TIMEOUT", "The app could not reach the auth server in time."},
      {HttpErrorKind::Other, "getaddrinfo failed: timed out", "NETWORK_TIMEOUT",
       "The app could not reach the auth server in time."},
      {HttpErrorKind::Dns, "Could not resolve host: x", "NETWORK_DNS", "The auth domain could not be resolved."},
      {HttpErrorKind::Other, "[Errno -2] Name or service not known", "NETWORK_DNS",
       "The auth domain could not be resolved."},
      {HttpErrorKind::Other, "No such host is known", "NETWORK_DNS", "The auth domain could not be resolved."},
      {HttpErrorKind::Other, "[WinError 11001] lookup", "NETWORK_DNS", "The auth domain could not be resolved."},
      {HttpErrorKind::Other, "getaddrinfo failed: refused", "NETWORK_DNS", "The auth domain could not be resolved."},
      {HttpErrorKind::Refused, "Failed to connect", "NETWORK_REFUSED",
       "The auth server actively refused the connection."},
      {HttpErrorKind::Other, "Connection Refused", "NETWORK_REFUSED",
       "The auth server actively refused the connection."},
      {HttpErrorKind::Tls, "TLS failure: certificate expired", "NETWORK_ERROR",
       "The app could not complete the auth request."},
      {HttpErrorKind::Other, "", "NETWORK_ERROR", "The app could not complete the auth request."},
  };
  // The second line follows from the code alone, however the failure was recognised.
  const std::map<std::string, std::string> second_lines = {
      {"NETWORK_TIMEOUT", "This usually points to internet, DNS, firewall, or filtering issues."},
      {"NETWORK_DNS", "This usually points to DNS/filtering/internet issues rather than a token problem."},
      {"NETWORK_REFUSED", "This usually means the service or proxy on that host is not accepting this request."},
      {"NETWORK_ERROR", "This is usually a network, routing, or server availability issue."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    const VerifyResult r = _transport_failure_result(c.kind, c.detail, "https://site.test/");
    EXPECT_EQ(r.reason_code, c.code);
    QString want = QString::fromUtf8(c.first_line) + "\n" + QString::fromStdString(second_lines.at(c.code));
    // The details line is left out altogether when there is no text to show.
    if (*c.detail) want += QStringLiteral("\nDetails: ") + c.detail;
    EXPECT_EQ(r.reason, want);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.base_url, "https://site.test");
    // All four transport codes let the next candidate have its turn.
    EXPECT_TRUE(_should_try_next_candidate(r.reason_code));
  }
}

TEST_F(VerifyTest, TransportFailuresMoveOnToTheNextCandidate) {
  // Nobody listens on the first candidate's port.
  config::SiteSettings s;
  s.site_host_ir = QStringLiteral("127.0.0.1");
  const quint16 port = closed_port();
  ASSERT_NE(port, 0);
  // The dead address leads the server list and the working stub stands in the emergency list, so
  // the check must get past a refused connection to succeed.
  s.server_list = {QStringLiteral("http://127.0.0.1:%1").arg(port)};
  s.emergency_server_list = {QStringLiteral("127.0.0.1:%1").arg(second_.port())};
  config::set_site_settings_for_testing(s);
  second_.set_route(kPath, valid_reply());

  const VerifyResult r = verify_token(auth_base_url_for_region("ir"), kToken, 5, QStringLiteral("ir"));
  EXPECT_TRUE(r.valid);
  const auto recs = diagnosis_records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0]["reason_code"], "NETWORK_REFUSED");
  EXPECT_EQ(recs[1]["reason_code"], "OK");
  EXPECT_EQ(config::get_site_base_url(), second_.base_url());
}

TEST_F(VerifyTest, SlowSiteTimesOut) {
  test::StubResponse hang;
  // The stub takes the request and never answers, so the time limit is what ends the attempt.
  hang.hang = true;
  first_.set_route(kPath, hang);
  // The limit may be a fraction of a second. Without a region there is no further candidate, so
  // the timeout is the final result.
  const VerifyResult r = verify_token(first_.base_url(), kToken, 0.3, std::nullopt);
  EXPECT_EQ(r.reason_code, "NETWORK_TIMEOUT");
  EXPECT_TRUE(r.reason.startsWith("The app could not reach the auth server in time.\n"));
  // The transport's own message follows the fixed text; its wording is left open here.
  EXPECT_TRUE(r.reason.contains("\nDetails: "));
}

TEST_F(VerifyTest, OverrideIsTheOnlyCandidate) {
  test::ScopedEnv override_env(config::SITE_BASE_OVERRIDE_ENV, first_.base_url().toUtf8() + "/");
  // A 503 would normally move on, and the second stub would accept the token. With the override
  // set it is never asked, whichever region is given.
  first_.set_route(kPath, test::StubResponse(503));
  second_.set_route(kPath, valid_reply());
  for (const char* region : {"ir", "out"}) {
    SCOPED_TRACE(region);
    const VerifyResult r = verify_token(auth_base_url_for_region(region), kToken, 5, QString(region));
    EXPECT_EQ(r.reason_code, "HTTP_503");
  }
  // One request for each of the two regions.
  EXPECT_EQ(first_.request_count(), 2u);
  EXPECT_EQ(second_.request_count(), 0u);
}

TEST_F(VerifyTest, CandidateList) {
  struct Case {
    const char* name;
    QString base;
    std::optional<QString> region;
    QStringList want;
  };
  const QString a = first_.base_url();
  const QString b = second_.base_url();
  const QString out_site = QStringLiteral("http://localhost:%1").arg(first_.port());
  // The current site, used when there is neither a base nor a region; its slash must be gone in
  // the list.
  config::set_server_default("http://127.0.0.1:7/");
  // The given base leads, and the region's candidates follow. For "ir" they are a and b, and a is
  // dropped because the cleaned base already equals it. An empty region text still brings in a
  // list, the one for "ir", whereas nullopt brings in none: then the base stands alone, or the
  // current site when it is blank.
  const Case cases[] = {
      {"region candidates after the base, repeats dropped", a + "//", QString("ir"), {a, b}},
      {"other region", a, QString("out"), {a, out_site, b}},
      {"empty region text still counts as a region", "", QString(""), {a, b}},
      {"no region: the base alone", " " + b + " ", std::nullopt, {b}},
      {"no region, no base: the current site", "", std::nullopt, {"http://127.0.0.1:7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_verify_candidates(c.base, c.region), c.want);
  }
}

TEST(VerifyRules, WhichCodesMoveOn) {
  struct Case {
    const char* code;
    bool next;
  };
  // Codes are trimmed and compared without letter case. The underscore belongs to the prefix, so
  // "HTTP_ERROR" moves on but "HTTPX" does not. Codes about missing input or about the token
  // itself stop the search, as does an empty code.
  const Case cases[] = {
      {"", false},           {"  ", false},          {"TOKEN_MISSING", false}, {"base_url_missing", false},
      {"INVALID", false},    {"UNKNOWN", false},     {"OK", false},            {"LOCKED", false},
      {"HTTP_404", true},    {" http_503 ", true},   {"HTTP_ERROR", true},     {"NETWORK_TIMEOUT", true},
      {"network_x", true},   {"BAD_RESPONSE", true}, {"bad_response", true},   {"HTTPX", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(_should_try_next_candidate(c.code), c.next);
  }
}

TEST(VerifyRules, ReplyObjectsAreReadByTruthValue) {
  struct Case {
    const char* name;
    const char* body;
    bool ok;
    bool valid;
    const char* code;
    const char* reason;
    const char* server_time;
  };
  // Members count by truth value, not by type: 1, a filled object and even the text "no" are true,
  // while an empty text, an empty array and null are false. An absent ok is true but an absent
  // valid is false. False-like codes and reasons give way to defaults, so 0 becomes OK for a valid
  // reply, while 42 is kept as the text "42". A body that does not parse is read as {}, whereas
  // null and 7 do parse and are refused as BAD_RESPONSE.
  const Case cases[] = {
      {"absent members", "{}", true, false, "INVALID", "Token is invalid.", ""},
      {"valid one", "{\"valid\": 1}", true, true, "OK", "Token is valid.", ""},
      {"false-like valid", "{\"valid\": \"\", \"ok\": []}", false, false, "INVALID", "Token is invalid.", ""},
      {"true-like texts", "{\"valid\": \"no\", \"ok\": {\"a\": 1}}", true, true, "OK", "Token is valid.", ""},
      {"null ok", "{\"ok\": null, \"valid\": true}", false, true, "OK", "Token is valid.", ""},
      {"site texts trimmed", "{\"valid\": false, \"reason_code\": \" EXPIRED \", \"reason\": \" Expired.\\n \"}", true,
       false, "EXPIRED", "Expired.", ""},
      {"false-like site texts use defaults", "{\"valid\": true, \"reason_code\": 0, \"reason\": null}", true, true,
       "OK", "Token is valid.", ""},
      {"non-text members as text", "{\"valid\": false, \"reason_code\": 42, \"server_time\": 1714557600}", true,
       false, "42", "Token is invalid.", "1714557600"},
      {"unparsable body", "{valid: true", true, false, "INVALID", "Token is invalid.", ""},
      {"null body", "null", false, false, "BAD_RESPONSE", "Invalid server response.", ""},
      {"number body", "7", false, false, "BAD_RESPONSE", "Invalid server response.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VerifyResult r = _reply_result(c.body, "http://h");
    // ok and valid are read independently: a null ok beside a true valid gives ok false and still
    // the code OK.
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.reason_code, c.code);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.server_time, c.server_time);
  }
}

TEST(VerifyRules, TimestampForm) {
  static const QRegularExpression form(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?\\+00:00$"));
  const QString ts = _utc_timestamp_now();
  EXPECT_TRUE(form.match(ts).hasMatch()) << ts.toStdString();
  // The first 19 characters end with the seconds, as in "2024-05-01T10:00:00". That drops the
  // optional fraction and the offset, and the added Z makes Qt read the rest as UTC.
  const QDateTime parsed = QDateTime::fromString(ts.left(19) + "Z", Qt::ISODate);
  ASSERT_TRUE(parsed.isValid());
  // Both sides are UTC, so a stamp taken from local time would miss by the zone's whole offset;
  // five seconds leave room for a slow machine.
  EXPECT_LE(std::abs(parsed.toSecsSinceEpoch() - QDateTime::currentDateTimeUtc().toSecsSinceEpoch()), 5);
}

}  // namespace
}  // namespace orvanta::auth
