/*
 * Fetches the demo and remote account lists from a simulated server and checks both the result and
 * the requests that reached the server. A test writes options into the server's state through
 * sim_.run, fetches, then reads the result or the request log. The two fetch functions are driven
 * through one table where they behave alike and called directly where their results differ. A
 * fetch asks for the identity first and then tries its list paths in order, moving on only after a
 * 404.
 */
#include <gtest/gtest.h>

#include <functional>

#include "desktop_api/demo_accounts.h"
#include "desktop_api/remote_accounts.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/site_auth.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

using sim::SimServer;
using sim::SimServerThread;

const QString SIM_TOKEN = QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN);
// Text that a 404 from the simulator turns into; it appears word for word in both the attempts and
// the error.
const QString NOT_FOUND = QStringLiteral("HTTP 404 Not Found - {\"detail\":\"Not Found\"}");

// One fetch function with what a test needs to predict its requests. The order of paths matters: a
// case's used_path is an index into it, and the expected list requests are its first entries, as
// many as the case has attempts.
struct Fetcher {
  const char* name;
  QStringList paths;
  const char* status_option;
  std::function<AccountsFetchResult(const QString& base, const QString& token)> fetch;
};

const Fetcher FETCHERS[] = {
    {"demo",
     {"api/desktop/demo-accounts/", "api/desktop/demo_accounts/", "api/desktop/accounts/demo/"},
     "demo_accounts_status",
     [](const QString& base, const QString& token) { return AccountsFetchResult(fetch_demo_accounts_detailed(base, token)); }},
    {"remote",
     {"api/desktop/remote-accounts/", "api/desktop/remote_accounts/", "api/desktop/accounts/remote/"},
     "remote_accounts_status",
     [](const QString& base, const QString& token) { return AccountsFetchResult(fetch_remote_accounts_detailed(base, token)); }},
};

class AccountFetchSim : public ::testing::Test {
 protected:
  // The value is a comma-separated list of statuses, used up one per request, and an empty one
  // leaves the normal reply. It stays set until overwritten, which is why the table loops set both
  // options for each case.
  void set_option(const char* name, const QString& value) {
    sim_.run([&](SimServer& s) { s.state()["options"][name] = value.toStdString(); });
  }
  // Empties the log first, so the returned paths are only those sent by fn, in order.
  std::vector<QString> paths_after_clear(const std::function<void()>& fn) {
    sim_.clear_requests();
    fn();
    return sim_.request_paths();
  }
  QString base() const { return sim_.base_url(); }
  SimServerThread sim_;
};

TEST_F(AccountFetchSim, PathFallbacksAndStops) {
  struct Case {
    const char* name;
    QString list_status;  // the list paths' answers, in order
    QString auth_status;
    bool ok;
    int used_path;  // index of the path that answered or failed; -1: none
    int status;
    int attempts;
  };
  // Only a 404 leads to the next path; 200, 401 or 500 ends the search. With 404,401,200 the
  // second path fails, so used_path is 1 and attempts is 2, and the 200 is never reached. When all
  // three paths give 404, no path counts as used, yet the status stays 404.
  const Case cases[] = {
      {"first path answers", "", "", true, 0, 200, 1},
      {"404 then 200", "404,200", "", true, 1, 200, 2},
      {"404, 404, 200", "404,404,200", "", true, 2, 200, 3},
      {"500 stops", "500,200", "", false, 0, 500, 1},
      {"404 then 401 stops", "404,401,200", "", false, 1, 401, 2},
      {"all 404, identity 401", "404,404,404", "401", false, -1, 404, 3},
      {"all 404, identity fine", "404,404,404", "", false, -1, 404, 3},
  };
  for (const Fetcher& f : FETCHERS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.name);
      set_option(f.status_option, c.list_status);
      set_option("auth_me_status", c.auth_status);
      AccountsFetchResult r;
      const std::vector<QString> sent = paths_after_clear([&] { r = f.fetch(base(), SIM_TOKEN); });

      // The identity request comes first, and the list paths are tried even in the case where it
      // fails.
      std::vector<QString> expected_sent = {QStringLiteral("/api/desktop/auth/me")};
      for (int i = 0; i < c.attempts; ++i) expected_sent.push_back(QLatin1Char('/') + f.paths[i]);
      EXPECT_EQ(sent, expected_sent);

      EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
      EXPECT_EQ(r.status_code, c.status);
      EXPECT_EQ(r.base_url, base());
      ASSERT_EQ(r.attempts.size(), c.attempts);
      // The last attempt is left out, since only the ones before it are sure to be 404s.
      for (int i = 0; i + 1 < c.attempts; ++i) EXPECT_EQ(r.attempts[i], f.paths[i] + " -> " + NOT_FOUND);
      const QString last = f.paths[c.attempts - 1];
      const QString used = c.used_path < 0 ? QString() : f.paths[c.used_path];
      // The endpoint is named on failure too: after a 500 it is the first path, while after three
      // 404s both endpoint and url are empty.
      EXPECT_EQ(r.endpoint, used);
      EXPECT_EQ(r.url, used.isEmpty() ? QString() : base() + "/" + used);
      EXPECT_EQ(r.auth_url, base() + "/api/desktop/auth/me");
      EXPECT_EQ(r.auth_endpoint, QStringLiteral("api/desktop/auth/me"));
      // Only the identity reply names the user here: no list reply was read.
      EXPECT_EQ(r.connected_email, c.auth_status.isEmpty() ? QString::fromLatin1(sim::SIM_ACCOUNT_EMAIL) : QString());
      if (c.ok) {
        EXPECT_EQ(r.attempts.back(), last + " -> HTTP 200");
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_EQ(r.api_count, 2);
        EXPECT_EQ(r.normalized_count, 2);
        EXPECT_EQ(r.items.size(), 2u);
      } else {
        EXPECT_TRUE(r.items.empty());
        // The error may end in the identity failure, after ". auth/me: ". The attempt line holds
        // only the list part, so the text is cut at that mark; without the mark, section returns
        // the whole error.
        EXPECT_EQ(r.attempts.back(), last + " -> " + r.error.section(QStringLiteral(". auth/me: "), 0, 0));
      }
      if (c.auth_status == QLatin1String("401")) {
        EXPECT_EQ(r.auth_status_code, 401);
        const QString auth_error = QStringLiteral("HTTP 401 Unauthorized - TOKEN_INVALID: Desktop token is invalid.");
        EXPECT_EQ(r.auth_error, auth_error);
        EXPECT_EQ(r.error, NOT_FOUND + ". auth/me: " + auth_error);
      } else {
        EXPECT_EQ(r.auth_status_code, 200);
        EXPECT_TRUE(r.auth_error.isEmpty());
      }
      if (!c.ok && c.used_path < 0 && c.auth_status.isEmpty()) {
        EXPECT_EQ(r.error, NOT_FOUND);
      }
      if (c.status == 500) {
        EXPECT_EQ(r.error, QStringLiteral("HTTP 500 Internal Server Error - {\"detail\":\"Simulated failure\"}"));
      }
    }
  }
}

TEST_F(AccountFetchSim, RequestsCarryTheDesktopCredentials) {
  for (const Fetcher& f : FETCHERS) {
    SCOPED_TRACE(f.name);
    sim_.clear_requests();
    // The trailing slash and the spaces round the token must be gone before sending: the headers
    // below are compared with the bare SIM_TOKEN.
    ASSERT_TRUE(f.fetch(base() + "/", QStringLiteral(" ") + SIM_TOKEN + QStringLiteral(" ")).ok);
    const std::vector<sim::SimRequest> requests = sim_.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const sim::SimRequest& r : requests) {
      EXPECT_EQ(r.method, "GET");
      EXPECT_EQ(QString::fromUtf8(r.header("User-Agent")), QStringLiteral("Orvanta-NEXO"));
      EXPECT_EQ(QString::fromUtf8(r.header("Accept")), QStringLiteral("application/json"));
      EXPECT_EQ(QString::fromUtf8(r.header("X-User-Token")), SIM_TOKEN);
      EXPECT_EQ(QString::fromUtf8(r.header("X-Desktop-Token")), SIM_TOKEN);
      EXPECT_EQ(QString::fromUtf8(r.header("Authorization")), QStringLiteral("Bearer ") + SIM_TOKEN);
    }
  }
}

TEST_F(AccountFetchSim, WrongTokenFailsAtTheFirstPath) {
  for (const Fetcher& f : FETCHERS) {
    SCOPED_TRACE(f.name);
    const AccountsFetchResult r = f.fetch(base(), QStringLiteral("not-the-token"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status_code, 401);
    EXPECT_EQ(r.auth_status_code, 401);
    EXPECT_EQ(r.attempts.size(), 1);
    // Identity and list request both get a 401 here, yet the message appears once, without the
    // auth/me part that is added when all paths give 404.
    EXPECT_EQ(r.error, QStringLiteral("HTTP 401 Unauthorized - TOKEN_INVALID: Desktop token is invalid."));
  }
}

TEST_F(AccountFetchSim, NormalisedAccountsFromTheSimulator) {
  sim_.run([](SimServer& s) { s.state()["trading_proxy_port"] = 7100; });
  Json expected_remote;
  sim_.run([&](SimServer& s) { expected_remote = sim::sim_remote_accounts(s); });

  const DemoAccountsFetchResult demo = fetch_demo_accounts_detailed(base(), SIM_TOKEN);
  ASSERT_TRUE(demo.ok) << demo.error.toStdString();
  ASSERT_EQ(demo.items.size(), 2u);
  EXPECT_EQ(demo.items[0]["account_no"], "9001001");
  EXPECT_EQ(demo.items[0]["display_name"], "Orvanta Sim Demo 1");
  EXPECT_EQ(demo.items[1]["initial_margin"], 20000.0);
  EXPECT_EQ(demo.items[1]["leverage"], 100);
  EXPECT_FALSE(demo.response_preview.isEmpty()) << "demo replies keep their preview";

  const RemoteAccountsFetchResult remote = fetch_remote_accounts_detailed(base(), SIM_TOKEN);
  ASSERT_TRUE(remote.ok) << remote.error.toStdString();
  EXPECT_TRUE(remote.response_preview.isEmpty()) << "a remote list reply carries passwords";
  ASSERT_EQ(remote.items.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Json& item = remote.items[i];
    EXPECT_EQ(item["password"], expected_remote[i]["password"]);
    EXPECT_EQ(item["trading_password"], expected_remote[i]["password"]);
    EXPECT_EQ(item["display_name"], expected_remote[i]["account_number"].get<std::string>() + " / OrvantaSim-Live");
    EXPECT_EQ(item["status"], "active");
    EXPECT_EQ(item["proxy_endpoint"], "127.0.0.1:7100");
    EXPECT_EQ(item["can_connect"], true);
  }
}

TEST_F(AccountFetchSim, NoSecretInTextsOfARemoteFetch) {
  Json remote_accounts;
  sim_.run([&](SimServer& s) { remote_accounts = sim::sim_remote_accounts(s); });
  const QString password = QString::fromStdString(remote_accounts[0]["password"].get<std::string>());
  // An empty password is contained in any text, so the searches below would fail without a leak.
  ASSERT_FALSE(password.isEmpty());

  struct Case {
    const char* name;
    QString list_status;
    QString auth_status;
    bool ok;
  };
  // Failures matter as much as success here, because error texts can quote what the server sent.
  const Case cases[] = {
      {"read", "", "", true},
      {"cut-off reply after a 404", "404,badjson", "401", false},
      {"all 404", "404,404,404", "401", false},
      {"server error", "500", "500", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_option("remote_accounts_status", c.list_status);
    set_option("auth_me_status", c.auth_status);
    const RemoteAccountsFetchResult r = fetch_remote_accounts_detailed(base(), SIM_TOKEN);
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    // Gathers the texts a caller might show or log; the items are left out because they have to
    // hold the password.
    QStringList texts = r.attempts;
    texts << r.error << r.response_preview << r.auth_error << r.auth_response_preview << r.url << r.auth_url
          << r.connected_email;
    for (const QString& text : texts) {
      EXPECT_FALSE(text.contains(SIM_TOKEN)) << text.toStdString();
      EXPECT_FALSE(text.contains(password)) << text.toStdString();
    }
    if (c.list_status.endsWith(QLatin1String("badjson"))) {
      // The second list reply came with status 200 and only its body was unusable, so the status
      // stays 200. The preview must be empty, as even a broken body may hold passwords.
      EXPECT_EQ(r.status_code, 200);
      EXPECT_TRUE(r.error.startsWith(QStringLiteral("invalid json response: "))) << r.error.toStdString();
      EXPECT_TRUE(r.response_preview.isEmpty());
    }
  }
}

// Account lists nested too deep, too long, or redirected to another server:
// a clear failure, no accounts, and the token reaches nobody else.
TEST_F(AccountFetchSim, HostileRepliesFailClearlyAndTheTokenStaysHome) {
  SimServerThread other;  // the same address on another port: another origin
  struct Case {
    QString attack;
    const char* error;
  };
  // The limit is 4 * 1024 * 1024 = 4194304 bytes, and 4200000 goes 5696 past it.
  const Case cases[] = {
      {"deep", "invalid json response: nested deeper than 128 levels"},
      {"huge:4200000", "reply body over 4194304 bytes"},
      {"redirect:" + other.base_url(), "redirect to another origin not followed"},
  };
  for (const Fetcher& f : FETCHERS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.attack.toStdString());
      // Without this, requests from an earlier case would be counted against this one.
      other.clear_requests();
      // The whole object is replaced, so no setting from the case before remains.
      sim_.run([&c](SimServer& s) { s.state()["attacks"] = Json{{"accounts", c.attack.toStdString()}}; });
      const AccountsFetchResult r = f.fetch(base(), SIM_TOKEN);
      EXPECT_FALSE(r.ok);
      EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.error))) << r.error.toStdString();
      EXPECT_TRUE(r.items.empty());
      EXPECT_TRUE(other.requests().empty());
    }
  }
  sim_.run([](SimServer& s) { s.state()["attacks"] = Json::object(); });
}

}  // namespace
}  // namespace orvanta
