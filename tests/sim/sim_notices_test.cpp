/*
 * Sends real HTTP requests to the simulated site and checks its public-message and bug-report
 * endpoints. Replies are steered through the simulator's state: a test writes an entry with
 * sim.run, and later requests follow it until it is replaced.
 */
#include <gtest/gtest.h>

#include "core/http_client.h"
#include "core/json_text.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"
#include "sim/site_auth.h"

namespace orvanta::sim {
namespace {

HttpResponse get(const QString& url, bool all_token_headers) {
  const QByteArray token = DEMO_DESKTOP_TOKEN;
  HttpRequest r;
  r.url = url;
  r.timeout_s = 5;
  r.headers = {{"X-User-Token", token}, {"X-Desktop-Token", token}};
  // Can be left out alone, so the 401 is shown to come from the missing Authorization header while
  // the other two are present.
  if (all_token_headers) r.headers.append({"Authorization", "Bearer " + token});
  return http_request(r);
}

TEST(SimNotices, MessagesNeedEveryTokenHeaderAndFollowTheKnobs) {
  SimServerThread sim;
  const QString main = sim.url(QStringLiteral("/api/desktop/public-messages/?since_id=0&limit=50"));
  const QString sa = sim.url(QStringLiteral("/sa/api/public-messages/"));
  EXPECT_EQ(get(main, false).status, 401);

  const HttpResponse plain = get(main, true);
  ASSERT_EQ(plain.status, 200);
  const auto body = json_parse(QString::fromUtf8(plain.body));
  ASSERT_TRUE(body && body->contains("results"));
  EXPECT_GE((*body)["results"].size(), 2u);
  for (const Json& m : (*body)["results"]) EXPECT_TRUE(m.contains("id") && m.contains("text"));

  // "status" governs the desktop path only: the /sa path still answers 200, with the value of
  // "reply" as its whole body.
  sim.run([](SimServer& s) { s.state()["public_messages"] = Json{{"status", 404}, {"reply", 7}}; });
  EXPECT_EQ(get(main, true).status, 404);
  const HttpResponse shaped = get(sa, true);
  EXPECT_EQ(shaped.status, 200);
  EXPECT_EQ(shaped.body, "7");
  // Replaces the whole entry, so the earlier status and reply no longer apply.
  sim.run([](SimServer& s) { s.state()["public_messages"] = Json{{"sa_status", 500}}; });
  EXPECT_EQ(get(sa, true).status, 500);
}

TEST(SimNotices, BugReportRepliesAndKeepsTheRequest) {
  SimServerThread sim;
  struct Case {
    Json knobs;
    int status;
    QByteArray body;
  };
  // The order matters: ids count up within one simulator, and the cases without knobs must run
  // before an entry is set.
  const Case cases[] = {
      {Json::object(), 200, "{\"id\":1}"},
      {Json::object(), 200, "{\"id\":2}"},
      {Json{{"reply", "rejected"}, {"error", "No."}}, 200, "{\"ok\":false,\"error\":\"No.\"}"},
      {Json{{"reply", "rejected"}}, 200, "{\"ok\":false}"},
      {Json{{"reply", "500"}}, 500, "{\"detail\":\"Simulated failure\"}"},
  };
  for (const auto& c : cases) {
    // Empty knobs write nothing, so they would not undo the entry of an earlier case.
    if (!c.knobs.empty()) sim.run([&](SimServer& s) { s.state()["bug_report"] = c.knobs; });
    HttpRequest r;
    r.method = "POST";
    r.url = sim.url(QStringLiteral("/api/public/bug-report/"));
    r.body = "{\"title\": \"t\", \"text\": \"x\"}";
    r.headers = {{"Content-Type", "application/json"}};
    const HttpResponse response = http_request(r);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
  sim.run([](SimServer& s) { s.state()["bug_report"] = Json{{"reply", "html"}}; });
  HttpRequest r;
  r.method = "POST";
  r.url = sim.url(QStringLiteral("/api/public/bug-report/"));
  r.body = "{}";
  const HttpResponse html = http_request(r);
  EXPECT_EQ(html.status, 200);
  EXPECT_TRUE(html.body.startsWith("<!doctype html>"));
  const auto requests = sim.requests();
  ASSERT_FALSE(requests.empty());
  // The request is recorded as sent, even when the reply is an HTML page.
  EXPECT_EQ(requests.back().body, "{}");
}

}  // namespace
}  // namespace orvanta::sim
