/*
 * Feeds small JSON literals to the two account normalisers and checks the members of the object
 * that comes back. A normaliser returns nothing when the item has no usable key, which is an
 * account number for demo items and a positive id for remote ones. Otherwise it fills a set of
 * members from several alternative names and keeps unrelated ones as they were.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "desktop_api/demo_accounts.h"
#include "desktop_api/remote_accounts.h"

namespace orvanta {
namespace {

// The parse result is dereferenced at once, so a literal passed here has to be valid JSON.
Json parse(const char* text) { return *json_parse(std::string_view(text)); }

TEST(DemoAccountNormalize, MembersSetFromTheirAlternatives) {
  struct Case {
    const char* name;
    const char* item;
    const char* account_no;
    const char* display_name;
    double initial_margin;
    std::int64_t leverage;
  };
  // An alternative is skipped when it is missing, null, blank or zero: account_no 0 gives way to "
  // 12 ", and a margin of 0 to the balance 2500.5. Text that is not a number is not skipped, so
  // the margin "plenty" ends as 0.0 although a balance of 9 is there. A leverage number is cut,
  // 100.9 to 100, but the text "2.5" is not a whole number and gives 0.
  const Case cases[] = {
      {"only login", R"({"login": 4711})", "4711", "Ovt-Demo-4711", 0.0, 0},
      {"zero number falls through", R"({"account_no": 0, "accountNumber": " 12 "})", "12", "Ovt-Demo-12", 0.0, 0},
      {"name before display_name", R"({"acc_no": "5", "name": " Mine ", "display_name": "Other"})", "5", "Mine", 0.0, 0},
      {"display_name when no name", R"({"account": "6", "name": "", "display_name": "Other"})", "6", "Other", 0.0, 0},
      {"margin from balance", R"({"login": "1", "initial_margin": 0, "balance": 2500.5})", "1", "Ovt-Demo-1", 2500.5, 0},
      {"margin as text", R"({"login": "1", "initialMargin": "1500.25"})", "1", "Ovt-Demo-1", 1500.25, 0},
      {"margin not a number", R"({"login": "1", "margin": "plenty", "balance": 9})", "1", "Ovt-Demo-1", 0.0, 0},
      {"fractional leverage cut", R"({"login": "1", "leverage": 100.9})", "1", "Ovt-Demo-1", 0.0, 100},
      {"leverage text", R"({"login": "1", "leverage": "200"})", "1", "Ovt-Demo-1", 0.0, 200},
      {"leverage fractional text", R"({"login": "1", "leverage": "2.5"})", "1", "Ovt-Demo-1", 0.0, 0},
      {"lever fallback", R"({"login": "1", "leverage": null, "lever": 50})", "1", "Ovt-Demo-1", 0.0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Json> out = normalize_demo_account(parse(c.item));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ((*out)["account_no"], c.account_no);
    EXPECT_EQ((*out)["display_name"], c.display_name);
    // The type is checked on its own, because comparing by value cannot tell 0 from 0.0.
    EXPECT_TRUE((*out)["initial_margin"].is_number_float());
    EXPECT_DOUBLE_EQ((*out)["initial_margin"].get<double>(), c.initial_margin);
    EXPECT_EQ((*out)["leverage"], c.leverage);
  }
}

TEST(DemoAccountNormalize, KeepsOtherMembersAndStampsTime) {
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const std::optional<Json> out = normalize_demo_account(parse(R"({"login": "9", "currency": "USD"})"));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ((*out)["currency"], "USD");
  EXPECT_EQ((*out)["login"], "9");
  // The stamp is in whole seconds, so it must lie between clock readings taken before and after
  // the call, both ends included.
  EXPECT_GE((*out)["fetched_at"].get<qint64>(), before);
  EXPECT_LE((*out)["fetched_at"].get<qint64>(), QDateTime::currentSecsSinceEpoch());
}

TEST(DemoAccountNormalize, DropsItemsWithoutAnAccount) {
  // An item is dropped if it is not an object or gives no usable account number. A name alone is
  // not enough, and false counts as absent.
  for (const char* item : {R"([1, 2])", R"("9001")", R"(null)", R"({})", R"({"login": "  ", "name": "x"})",
                           R"({"account_no": false, "login": ""})"}) {
    SCOPED_TRACE(item);
    EXPECT_FALSE(normalize_demo_account(parse(item)).has_value());
  }
}

TEST(RemoteAccountNormalize, IdMustBeAWholeNumberAboveZero) {
  struct Case {
    const char* item;
    std::optional<std::int64_t> id;
  };
  // Numbers are cut to whole ones, 3.9 to 3, while text must be whole already, so "1.5" is
  // refused. A login does not stand in for a missing id.
  const Case cases[] = {
      {R"({"id": "7"})", 7}, {R"({"id": 12})", 12},  {R"({"id": 3.9})", 3},    {R"({"id": 0})", std::nullopt},
      {R"({"id": -4})", std::nullopt}, {R"({"id": "x"})", std::nullopt}, {R"({"id": "1.5"})", std::nullopt},
      {R"({"login": "1"})", std::nullopt}, {R"([{"id": 1}])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const std::optional<Json> out = normalize_remote_account(parse(c.item));
    ASSERT_EQ(out.has_value(), c.id.has_value());
    if (out) {
      EXPECT_EQ((*out)["id"], *c.id);
    }
  }
}

TEST(RemoteAccountNormalize, DisplayNameAndAliases) {
  struct Case {
    const char* item;
    const char* display_name;
    const char* account_number;
    const char* server_name;
  };
  // A given display name wins, then number and server joined by " / ", then whichever of the two
  // exists, and last "Remote-" with the id.
  const Case cases[] = {
      {R"({"id": 7, "display_name": " Main "})", "Main", "", ""},
      {R"({"id": 7, "account_number": 1001, "server_name": "Srv"})", "1001 / Srv", "1001", "Srv"},
      {R"({"id": 7, "login": "1001"})", "1001", "1001", ""},
      {R"({"id": 7, "account_no": " 1002 ", "broker_server_name": "Srv2"})", "1002 / Srv2", "1002", "Srv2"},
      {R"({"id": 7, "broker_server_name": "OnlyServer"})", "OnlyServer", "", "OnlyServer"},
      {R"({"id": "7"})", "Remote-7", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const Json out = *normalize_remote_account(parse(c.item));
    EXPECT_EQ(out["display_name"], c.display_name);
    EXPECT_EQ(out["account_number"], c.account_number);
    // The alternative names are written with the same value, empty if none was given, so the item
    // reads alike under either name.
    EXPECT_EQ(out["login"], c.account_number);
    EXPECT_EQ(out["server_name"], c.server_name);
    EXPECT_EQ(out["broker_server_name"], c.server_name);
  }
}

TEST(RemoteAccountNormalize, ProxyAddress) {
  struct Case {
    const char* name;
    const char* item;
    const char* host;
    std::int64_t port;
    const char* endpoint;
  };
  // The endpoint counts only while host or port is missing. With host h and endpoint e:6000 both
  // parts come from the endpoint, but :6000 has no host and leaves h in place. A port of 70000 is
  // above 65535 and becomes 0 with the host kept, whereas h:abc and a:b:5555 are ignored as a
  // whole.
  const Case cases[] = {
      {"host and port", R"({"id": 1, "proxy_host": " px ", "proxy_port": "7000"})", "px", 7000, "px:7000"},
      {"endpoint fills both", R"({"id": 1, "proxy_endpoint": "proxy.example:5555"})", "proxy.example", 5555,
       "proxy.example:5555"},
      {"endpoint fills the port", R"({"id": 1, "proxy_host": "h", "proxy_endpoint": ":6000"})", "h", 6000, "h:6000"},
      {"endpoint host replaces", R"({"id": 1, "proxy_host": "h", "proxy_endpoint": "e:6000"})", "e", 6000, "e:6000"},
      {"port out of range", R"({"id": 1, "proxy_endpoint": "h:70000"})", "h", 0, "h"},
      {"port not a number", R"({"id": 1, "proxy_endpoint": "h:abc"})", "", 0, ""},
      {"two colons", R"({"id": 1, "proxy_endpoint": "a:b:5555"})", "", 0, ""},
      {"set address wins", R"({"id": 1, "proxy_host": "h", "proxy_port": 1, "proxy_endpoint": "e:2"})", "h", 1, "h:1"},
      {"host without port", R"({"id": 1, "proxy_host": "h"})", "h", 0, "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json out = *normalize_remote_account(parse(c.item));
    EXPECT_EQ(out["proxy_host"], c.host);
    EXPECT_EQ(out["proxy_port"], c.port);
    EXPECT_EQ(out["proxy_endpoint"], c.endpoint);
    EXPECT_EQ(out["ip_address"], c.endpoint);
  }
}

TEST(RemoteAccountNormalize, CanConnectNeedsEveryPiece) {
  const Json full = parse(R"({"id": 1, "account_number": "5001", "server_name": "S", "password": "pw",
                              "proxy_host": "127.0.0.1", "proxy_port": 7000})");
  // The complete item has to pass first; otherwise a false below would not show that the removed
  // member was the cause.
  EXPECT_TRUE((*normalize_remote_account(full))["can_connect"].get<bool>());
  for (const char* missing : {"account_number", "server_name", "password", "proxy_host", "proxy_port"}) {
    SCOPED_TRACE(missing);
    Json item = full;
    item.erase(missing);
    EXPECT_FALSE((*normalize_remote_account(item))["can_connect"].get<bool>());
  }
}

TEST(RemoteAccountNormalize, OtherMembers) {
  const Json out = *normalize_remote_account(parse(R"({
      "id": 2, "trading_password": " p w ", "status": " Active ", "broker_name": " Broker ",
      "portal_url": " https://portal/ ", "assigned_slot_no": "3", "assigned_host_name": " h1 ",
      "container_name": " c1 ", "has_vnc_setup": 1, "extra": {"kept": true}})"));
  // Passwords keep their spaces, since a space may be part of one; the other padded texts here are
  // trimmed, and status is lower-cased too.
  EXPECT_EQ(out["password"], " p w ");
  EXPECT_EQ(out["trading_password"], " p w ");
  EXPECT_EQ(out["status"], "active");
  EXPECT_EQ(out["broker_name"], "Broker");
  EXPECT_EQ(out["portal_url"], "https://portal/");
  EXPECT_EQ(out["setup_url"], "https://portal/");
  EXPECT_EQ(out["assigned_slot_no"], 3);
  EXPECT_EQ(out["assigned_host_name"], "h1");
  EXPECT_EQ(out["container_name"], "c1");
  EXPECT_EQ(out["has_vnc_setup"], true);
  EXPECT_EQ(out["is_active"], true);
  EXPECT_EQ(out["extra"]["kept"], true);

  // When both passwords are given, password wins and overwrites trading_password. A given
  // setup_url is kept rather than filled from portal_url as above, and a slot that is not a number
  // becomes 0.
  const Json other = *normalize_remote_account(
      parse(R"({"id": 2, "password": "a", "trading_password": "b", "is_active": false, "setup_url": "s",
                "portal_url": "p", "assigned_slot_no": "x"})"));
  EXPECT_EQ(other["password"], "a");
  EXPECT_EQ(other["trading_password"], "a");
  EXPECT_EQ(other["is_active"], false);
  EXPECT_EQ(other["has_vnc_setup"], false);
  EXPECT_EQ(other["setup_url"], "s");
  EXPECT_EQ(other["assigned_slot_no"], 0);
}

}  // namespace
}  // namespace orvanta
