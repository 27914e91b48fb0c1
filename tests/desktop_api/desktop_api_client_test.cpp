/*
 * Drives the desktop account client against a local HTTP stub and compares what it returns with
 * exact texts and counts. The pure helpers come first: request headers, body preview, UTF-8
 * decoding, and picking the item list and email out of a reply. Next come single requests through
 * _http_json_get, whose ok, status, payload and error the fetch functions build on. The account
 * tests then run whole fetches, where an auth request and one or more list paths feed one result.
 * Each network test creates its own stub, so routes never carry over between tests.
 */
#include <gtest/gtest.h>

#include "desktop_api/demo_accounts.h"
#include "desktop_api/desktop_api_client.h"
#include "desktop_api/remote_accounts.h"
#include "support/http_stub.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

using test::HttpStub;
using test::StubResponse;

// Distinctive enough to be searched for: the last test looks for this exact text in the strings a
// fetch result exposes.
constexpr char TOKEN[] = "tok-SECRET-4242";

TEST(DesktopHeaders, CredentialsOnlyWithAToken) {
  struct Case {
    const char* name;
    QString token;
    HttpHeaders expected;
  };
  // These two headers are expected for a missing or blank token too; only the three credential
  // headers depend on it.
  const HttpHeaders base = {{"User-Agent", "Orvanta-NEXO"}, {"Accept", "application/json"}};
  HttpHeaders with_token = base;
  with_token.append({{"X-User-Token", "abc"}, {"X-Desktop-Token", "abc"}, {"Authorization", "Bearer abc"}});
  HttpHeaders injected = base;
  // Only the line break is removed from inside a token, the text after it stays. "abc\r\nX-Evil:
  // 1" becomes "abcX-Evil: 1", which remains a single header value, whereas a surviving line break
  // would start a header of its own.
  injected.append({{"X-User-Token", "abcX-Evil: 1"}, {"X-Desktop-Token", "abcX-Evil: 1"},
                   {"Authorization", "Bearer abcX-Evil: 1"}});
  const Case cases[] = {
      {"none", QString(), base},
      {"blank", QStringLiteral("  \t "), base},
      {"trimmed", QStringLiteral(" abc\n"), with_token},
      {"line break inside", QStringLiteral("abc\r\nX-Evil: 1"), injected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(make_desktop_headers(c.token), c.expected);
  }
}

TEST(BodyPreview, TrimsJoinsLinesAndCuts) {
  // 398 letters, two blanks and four letters make 404 characters. Cutting at 400 leaves the two
  // blanks at the end; they are removed before the dots are added, so the result holds 398 letters
  // and "...".
  const QString long_text = QString(398, QLatin1Char('a')) + QStringLiteral("  bbbb");
  struct Case {
    const char* name;
    QString text;
    QString expected;
  };
  // Carriage return and line feed each turn into one blank, so "\r\n" gives two. Exactly 400
  // characters pass without dots, 401 are cut. The accented letter takes two bytes in UTF-8, so
  // keeping 400 of them shows that the limit does not count bytes.
  const Case cases[] = {
      {"empty", QString(), QString()},
      {"trimmed", QStringLiteral("  {\"a\": 1}\n"), QStringLiteral("{\"a\": 1}")},
      {"line breaks", QStringLiteral("a\r\nb\nc"), QStringLiteral("a  b c")},
      {"exactly 400", QString(400, QLatin1Char('x')), QString(400, QLatin1Char('x'))},
      {"cut with trailing blanks removed", long_text, QString(398, QLatin1Char('a')) + QStringLiteral("...")},
      {"counts code points", QString(401, QChar(0x00E9)), QString(400, QChar(0x00E9)) + QStringLiteral("...")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_body_preview(c.text), c.expected);
  }
}

TEST(BodyDecode, DropsUndecodableBytes) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString expected;
  };
  // Ill-formed bytes vanish without a replacement character, and the valid text on both sides
  // closes up. The literals are split before "b" because b is a hex digit and would otherwise be
  // read as part of the escape. C0 AF is an overlong form of "/", and ED A0 80 encodes the
  // surrogate U+D800; UTF-8 allows neither.
  const Case cases[] = {
      {"plain", "abc", QStringLiteral("abc")},
      {"valid two-byte", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
      {"stray continuation", "a\x80" "b", QStringLiteral("ab")},
      {"cut sequence", "a\xe2\x82" "b", QStringLiteral("ab")},
      {"overlong", "a\xc0\xaf" "b", QStringLiteral("ab")},
      {"surrogate", "a\xed\xa0\x80" "b", QStringLiteral("ab")},
      {"truncated at end", "ab\xf0\x9f", QStringLiteral("ab")},
      {"four-byte", "\xf0\x9f\x98\x80", QString::fromUcs4(U"\U0001F600")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_decode_utf8_dropping_invalid(c.bytes), c.expected);
  }
}

TEST(HttpJsonGet, ErrorTexts) {
  struct Case {
    const char* name;
    StubResponse response;
    QString error;
  };
  // The phrase sent by the server is trimmed and used in place of a standard one for the status.
  StubResponse with_reason(418, {}, "{}");
  with_reason.reason = "  Short And Stout  ";
  // The text is built as status, phrase, then detail. A reason_code is joined to the message with
  // a colon; without a code, a filled "reason" wins over "message" and "error", and an empty one
  // is skipped. If none of these members is there, the body preview serves as detail, which is why
  // the HTML case shows double blanks: one from the line break, one already in the body. An empty
  // body leaves no dash behind.
  const Case cases[] = {
      {"code and message", StubResponse::json(403, R"({"reason_code": " NO_PLAN ", "message": " Buy a plan. "})"),
       QStringLiteral("HTTP 403 Forbidden - NO_PLAN: Buy a plan.")},
      {"reason before message", StubResponse::json(400, R"({"reason": "R", "message": "M", "error": "E"})"),
       QStringLiteral("HTTP 400 Bad Request - R")},
      {"error member only", StubResponse::json(401, R"({"reason": "", "error": "E"})"),
       QStringLiteral("HTTP 401 Unauthorized - E")},
      {"code only", StubResponse::json(500, R"({"reason_code": "BAD"})"),
       QStringLiteral("HTTP 500 Internal Server Error - BAD")},
      {"no detail: preview", StubResponse::json(404, R"({"detail": "Not found."})"),
       QStringLiteral("HTTP 404 Not Found - {\"detail\": \"Not found.\"}")},
      {"not json: preview", StubResponse(502, {}, "<html>\n upstream down \n</html>"),
       QStringLiteral("HTTP 502 Bad Gateway - <html>  upstream down  </html>")},
      {"empty body", StubResponse(503), QStringLiteral("HTTP 503 Service Unavailable")},
      {"own reason phrase", with_reason, QStringLiteral("HTTP 418 Short And Stout - {}")},
  };
  HttpStub stub;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path is the same for each case, so the reply is queued right before the request that is
    // to receive it.
    stub.enqueue("/x", c.response);
    const HttpJsonOutcome out = _http_json_get(stub.url("/x"), make_desktop_headers(TOKEN), 5);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status_code, c.response.status);
    EXPECT_EQ(out.error, c.error);
  }
}

TEST(HttpJsonGet, SuccessReplies) {
  HttpStub stub;
  // A 200 with no body counts as a success with an empty list, not as broken JSON.
  stub.enqueue("/x", StubResponse(200));
  HttpJsonOutcome out = _http_json_get(stub.url("/x"), {}, 5);
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.payload, Json::array());

  // An unparsable body fails the call but keeps the real status 200, so callers must test ok and
  // not the status alone. The error text leaves the body out, while body_preview carries it.
  stub.enqueue("/x", StubResponse(200, {}, "{\"a\": tru"));
  out = _http_json_get(stub.url("/x"), {}, 5);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.status_code, 200);
  EXPECT_TRUE(out.error.startsWith(QStringLiteral("invalid json response: "))) << out.error.toStdString();
  EXPECT_FALSE(out.error.contains(QStringLiteral("tru"))) << "the parser's message echoes the body";
  EXPECT_EQ(out.body_preview, QStringLiteral("{\"a\": tru"));

  // 201 is a success as well. With the last argument false, the successful reply leaves
  // body_preview empty.
  stub.enqueue("/x", StubResponse(201, {}, "[1]"));
  out = _http_json_get(stub.url("/x"), {}, 5, false);
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.payload, Json::array({1}));
  EXPECT_TRUE(out.body_preview.isEmpty());
}

TEST(HttpJsonGet, NoReplyIsATransportFailure) {
  HttpStub stub;
  StubResponse drop;
  drop.drop = true;
  stub.set_route("/x", drop);
  const HttpJsonOutcome out = _http_json_get(stub.url("/x"), {}, 5);
  EXPECT_FALSE(out.ok);
  // Status 0 means that no HTTP reply came at all. The payload then has no value, which differs
  // from the empty array of an empty 200 reply.
  EXPECT_EQ(out.status_code, 0);
  EXPECT_FALSE(out.payload.has_value());
}

TEST(ReplyShapes, ItemsAndEmail) {
  struct Case {
    const char* name;
    const char* payload;
    const char* items;
    const char* email;
  };
  // Items are taken from the first candidate member that really is an array, so a string under
  // "results" or an object under "data" is passed over. When "results" is an object, the search
  // goes on inside it, and there "accounts" comes before "data": [6] wins over [5]. For the email,
  // a non-empty user.email is preferred to the top-level one, and the chosen text is trimmed.
  const Case cases[] = {
      {"array", R"([{"a": 1}])", R"([{"a": 1}])", ""},
      {"results first", R"({"data": [2], "results": [1]})", "[1]", ""},
      {"skips non-arrays", R"({"results": "x", "data": {}, "accounts": [3], "items": [4]})", "[3]", ""},
      {"results object", R"({"results": {"data": [5], "accounts": [6]}})", "[6]", ""},
      {"nothing", R"({"results": {"count": 1}})", "[]", ""},
      {"scalar", R"(17)", "[]", ""},
      {"user email", R"({"user": {"email": " u@x "}, "email": "o@x"})", "[]", "u@x"},
      {"own email when user has none", R"({"user": {"email": ""}, "email": " o@x "})", "[]", "o@x"},
      {"user not an object", R"({"user": "u@x", "email": "o@x"})", "[]", "o@x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parse result is dereferenced without a check, so a new row must hold valid JSON in both
    // its payload and items texts.
    const Json payload = *json_parse(std::string_view(c.payload));
    EXPECT_EQ(_reply_items(payload), *json_parse(std::string_view(c.items)));
    EXPECT_EQ(_reply_email(payload), QString::fromLatin1(c.email));
  }
}

TEST(AccountFetch, MissingBaseOrTokenSendsNothing) {
  HttpStub stub;
  DemoAccountsFetchResult demo = fetch_demo_accounts_detailed(QStringLiteral("  "), TOKEN);
  EXPECT_FALSE(demo.ok);
  EXPECT_EQ(demo.error, QStringLiteral("desktop api base is not configured"));
  // The base is given with a slash and a blank at its end, and base_url comes back without them.
  // The base and auth endpoint are filled in even though the missing token ends the fetch before
  // the first request.
  RemoteAccountsFetchResult remote = fetch_remote_accounts_detailed(stub.base_url() + "/ ", QStringLiteral(" "));
  EXPECT_FALSE(remote.ok);
  EXPECT_EQ(remote.error, QStringLiteral("desktop token is missing"));
  EXPECT_EQ(remote.base_url, stub.base_url());
  EXPECT_EQ(remote.auth_endpoint, QStringLiteral("api/desktop/auth/me"));
  EXPECT_TRUE(remote.attempts.isEmpty());
  EXPECT_EQ(stub.request_count(), 0u);
}

TEST(AccountFetch, EmptyReplyAndEmailFromTheList) {
  HttpStub stub;
  // A failed auth request does not fail the fetch. Its status and error land in the auth fields,
  // while ok and error follow the list request.
  stub.set_route("/api/desktop/auth/me", StubResponse(502));
  stub.set_route("/api/desktop/demo-accounts/", StubResponse(200));
  const DemoAccountsFetchResult demo = fetch_demo_accounts_detailed(stub.base_url() + "/", TOKEN);
  EXPECT_TRUE(demo.ok);
  EXPECT_TRUE(demo.items.empty());
  EXPECT_EQ(demo.api_count, 0);
  EXPECT_EQ(demo.auth_status_code, 502);
  EXPECT_EQ(demo.auth_error, QStringLiteral("HTTP 502 Bad Gateway"));
  EXPECT_TRUE(demo.error.isEmpty());

  // The auth route still answers 502 here, so the email can only come from the list reply.
  // api_count counts the three raw entries; the one with id 0 and the bare 5 are then discarded,
  // leaving one. That record has no name, so its display name is built from the id.
  stub.set_route("/api/desktop/remote-accounts/",
                 StubResponse::json(200, R"({"email": "me@x", "results": {"accounts": [{"id": 1}, {"id": 0}, 5]}})"));
  const RemoteAccountsFetchResult remote = fetch_remote_accounts_detailed(stub.base_url(), TOKEN);
  EXPECT_TRUE(remote.ok);
  EXPECT_EQ(remote.connected_email, QStringLiteral("me@x"));
  EXPECT_EQ(remote.api_count, 3);
  EXPECT_EQ(remote.normalized_count, 1);
  ASSERT_EQ(remote.items.size(), 1u);
  EXPECT_EQ(remote.items[0]["display_name"], "Remote-1");
}

TEST(AccountFetch, ATransportFailureStopsTheFetch) {
  HttpStub stub;
  StubResponse drop;
  drop.drop = true;
  stub.set_route("/api/desktop/demo-accounts/", drop);
  const DemoAccountsFetchResult r = fetch_demo_accounts_detailed(stub.base_url(), TOKEN);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status_code, 0);
  EXPECT_FALSE(r.error.isEmpty());
  // A single attempt proves that the other list paths were not tried. A 404, in contrast, moves
  // the fetch on to the next path, as the demo case of the next test relies on.
  ASSERT_EQ(r.attempts.size(), 1);
  EXPECT_EQ(r.attempts[0], QStringLiteral("api/desktop/demo-accounts/ -> ") + r.error);
  EXPECT_EQ(r.endpoint, QStringLiteral("api/desktop/demo-accounts/"));
}

// A site that echoes what it was sent must not carry the token or a trading
// password into the texts the dialog shows.
TEST(AccountFetch, NoSecretInShownTexts) {
  const QByteArray token = TOKEN;
  const QByteArray password = "pw-VERY-SECRET-77";
  const QByteArray accounts = R"([{"id": 1, "password": ")" + password + R"("}])";
  struct Case {
    const char* name;
    bool remote;
    std::vector<std::pair<QByteArray, StubResponse>> routes;  // unlisted paths answer 404
    bool ok;
    int status;
  };
  // The first case cuts three characters, the closing quote, brace and bracket, so the JSON no
  // longer parses although the body still contains the whole password. The 500 case ends with 500
  // even though the next path would have answered 404. In the last case each list path answers
  // 404, so that is the status left at the end.
  const Case cases[] = {
      {"cut-off remote list",
       true,
       {{"/api/desktop/auth/me", StubResponse(401, {}, "rejected Bearer " + token)},
        {"/api/desktop/remote-accounts/", StubResponse(404, {}, "no list for " + token)},
        {"/api/desktop/remote_accounts/", StubResponse(200, {}, accounts.left(accounts.size() - 3))}},
       false,
       200},
      {"remote list read",
       true,
       {{"/api/desktop/auth/me", StubResponse::json(200, R"({"token": ")" + token + R"("})")},
        {"/api/desktop/remote-accounts/", StubResponse::json(200, accounts)}},
       true,
       200},
      {"remote server error", true, {{"/api/desktop/remote-accounts/", StubResponse(500, {}, "echo " + token)}},
       false, 500},
      {"every demo path echoes", false,
       {{"/api/desktop/auth/me", StubResponse::json(403, R"({"reason_code": ")" + token + R"("})")},
        {"/api/desktop/demo-accounts/", StubResponse(404, {}, token)},
        {"/api/desktop/demo_accounts/", StubResponse(404, {}, token)},
        {"/api/desktop/accounts/demo/", StubResponse(404, {}, "t=" + token)}},
       false, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpStub stub;
    for (const auto& [path, response] : c.routes) stub.set_route(path, response);
    // Both kinds of result are converted to the common type, so one set of checks serves them.
    const AccountsFetchResult r =
        c.remote ? AccountsFetchResult(fetch_remote_accounts_detailed(stub.base_url(), TOKEN))
                 : AccountsFetchResult(fetch_demo_accounts_detailed(stub.base_url(), TOKEN));
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    EXPECT_EQ(r.status_code, c.status);
    // A remote list body can contain passwords, so no preview of it is kept after a 200, even when
    // the body could not be parsed.
    if (c.remote && c.status == 200) {
      EXPECT_TRUE(r.response_preview.isEmpty());
    }
    if (c.ok) {
      ASSERT_EQ(r.items.size(), 1u);
      EXPECT_EQ(r.items[0]["password"], password.toStdString()) << "the items hand the password on";
    } else {
      EXPECT_FALSE(r.error.isEmpty());
    }
    QStringList texts = r.attempts;
    texts << r.error << r.response_preview << r.auth_error << r.auth_response_preview << r.url << r.auth_url;
    for (const QString& text : texts) {
      EXPECT_FALSE(text.contains(QString::fromLatin1(token))) << text.toStdString();
      // Only the cases that end with 200 have the password in a reply, so the search for it means
      // something only there.
      if (c.status == 200) {
        EXPECT_FALSE(text.contains(QString::fromLatin1(password))) << text.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace orvanta
