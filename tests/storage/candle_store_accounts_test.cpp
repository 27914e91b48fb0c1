// Trading-account caches and per-account symbol mappings.

#include "core/store_error.h"
#include "storage/candle_store_fixture.h"

namespace orvanta::test {
namespace {

class CandleStoreAccountsTest : public CandleStoreTest {
 protected:
  void SetUp() override {
    CandleStoreTest::SetUp();
    open_store();
  }
  CandleStore& store() { return *store_; }
  QString stored_cache() { return store().get_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE); }
  ScopedFakeSealer sealer_;
};

TEST_F(CandleStoreAccountsTest, RemoteItemsAreNormalised) {
  struct Case {
    const char* name;
    Json item;
    Json want;  // fields to compare
  };
  const Case cases[] = {
      {"display name from the account number",
       {{"id", "7"}, {"account_number", 1001}},
       {{"id", 7}, {"display_name", "1001"}, {"account_number", "1001"}, {"login", "1001"}, {"server_name", ""}}},
      {"display name from nothing", {{"id", 7}}, {{"display_name", "Remote-7"}, {"is_active", true}}},
      {"display name from account and server",
       {{"id", 3}, {"login", " 55 "}, {"broker_server_name", " Srv "}},
       {{"display_name", "55 / Srv"}, {"server_name", "Srv"}, {"broker_server_name", "Srv"}}},
      {"endpoint split into host and port",
       {{"id", 1}, {"proxy_endpoint", "proxy.local:8900"}},
       {{"proxy_host", "proxy.local"}, {"proxy_port", 8900}, {"ip_address", "proxy.local:8900"}}},
      {"endpoint with a non-numeric port is not split",
       {{"id", 1}, {"proxy_endpoint", "proxy.local:abc"}},
       {{"proxy_host", ""}, {"proxy_port", 0}}},
      {"endpoint with two colons is not split",
       {{"id", 1}, {"proxy_endpoint", "a:b:8900"}},
       {{"proxy_host", ""}, {"proxy_port", 0}, {"proxy_endpoint", "a:b:8900"}}},
      {"endpoint port out of range keeps the host only",
       {{"id", 1}, {"proxy_endpoint", "h:70000"}},
       {{"proxy_host", "h"}, {"proxy_port", 0}}},
      {"endpoint built from host and port",
       {{"id", 1}, {"proxy_host", " 10.0.0.2 "}, {"proxy_port", "9100"}, {"ip_address", " 1.2.3.4 "}},
       {{"proxy_endpoint", "10.0.0.2:9100"}, {"proxy_port", 9100}, {"ip_address", "1.2.3.4"}}},
      {"everything present can connect",
       {{"id", 2}, {"account_number", "9"}, {"server_name", "S"}, {"trading_password", "pw"},
        {"proxy_host", "h"}, {"proxy_port", 1}, {"status", " Active "}, {"is_active", 0},
        {"assigned_slot_no", "4"}, {"container_name", " c1 "}, {"extra", {1, 2}}},
       {{"can_connect", true}, {"password", "pw"}, {"status", "active"}, {"is_active", false},
        {"assigned_slot_no", 4}, {"container_name", "c1"}, {"extra", {1, 2}}}},
      {"an empty password cannot connect",
       {{"id", 2}, {"account_number", "9"}, {"server_name", "S"}, {"password", ""}, {"proxy_host", "h"},
        {"proxy_port", 1}},
       {{"can_connect", false}, {"password", ""}}},
      {"a password is not trimmed", {{"id", 2}, {"password", " p w "}}, {{"password", " p w "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Json> got = CandleStore::_normalize_remote_account_cache_item(c.item);
    ASSERT_TRUE(got);
    for (const auto& [key, value] : c.want.items()) {
      EXPECT_EQ((*got)[key], value) << key;
    }
  }
  for (const Json& bad : {Json{{"id", 0}}, Json{{"id", "x"}}, Json{{"name", "no id"}}, Json("text"), Json(5)}) {
    EXPECT_EQ(CandleStore::_normalize_remote_account_cache_item(bad), std::nullopt) << bad.dump();
  }
}

TEST_F(CandleStoreAccountsTest, PasswordsAreSealedAtRestAndListedBack) {
  const Json items = Json::array({
      {{"id", 2}, {"display_name", "beta"}, {"password", "s3cret-b"}, {"trading_password", "s3cret-b"}},
      {{"id", 1}, {"display_name", "Alpha"}, {"trading_password", "s3cret-a"}},
      {{"id", 0}, {"display_name", "dropped"}, {"password", "never"}},
      {{"id", "x"}},
  });
  EXPECT_EQ(store().replace_remote_accounts_cache(items), 2);
  const QString at_rest = stored_cache();
  EXPECT_FALSE(at_rest.contains("s3cret"));
  EXPECT_FALSE(at_rest.contains("never"));
  EXPECT_TRUE(at_rest.contains(SecretSealer::SEALED_MARKER));
  // Written with ordinary separators.
  EXPECT_TRUE(at_rest.contains("\"id\": 1, "));

  const std::vector<Json> listed = store().list_remote_accounts_cache();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["display_name"], "Alpha");
  EXPECT_EQ(listed[0]["password"], "s3cret-a");
  EXPECT_EQ(listed[0]["trading_password"], "s3cret-a");
  EXPECT_EQ(listed[1]["password"], "s3cret-b");
  EXPECT_EQ(listed[1]["trading_password"], "s3cret-b");

  EXPECT_EQ((*store().get_remote_account_cache(2))["password"], "s3cret-b");
  EXPECT_EQ(store().get_remote_account_cache(3), std::nullopt);
  EXPECT_EQ(store().get_remote_account_cache(0), std::nullopt);

  EXPECT_EQ(store().replace_remote_accounts_cache(Json::array()), 0);
  EXPECT_EQ(stored_cache(), "[]");
  EXPECT_TRUE(store().list_remote_accounts_cache().empty());
  EXPECT_THROW(store().replace_remote_accounts_cache(Json::object()), ValueError);
}

TEST_F(CandleStoreAccountsTest, ALegacyPlainCacheReadsUnchangedAndIsSealedByTheNextReplace) {
  store().set_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE,
                    R"([{"id": 4, "display_name": "Old", "password": "plain-pw", "trading_password": "plain-pw"}])");
  std::vector<Json> listed = store().list_remote_accounts_cache();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["password"], "plain-pw");
  EXPECT_EQ(listed[0]["trading_password"], "plain-pw");

  store().replace_remote_accounts_cache(Json::array({listed[0]}));
  EXPECT_FALSE(stored_cache().contains("plain-pw"));
  EXPECT_EQ(store().list_remote_accounts_cache()[0]["password"], "plain-pw");

  for (const char* junk : {"", "not json", "{\"id\": 1}", "[1, \"x\", {\"id\": -1}]"}) {
    SCOPED_TRACE(junk);
    store().set_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE, junk);
    EXPECT_TRUE(store().list_remote_accounts_cache().empty());
  }
}

TEST_F(CandleStoreAccountsTest, RemoteListIsCappedAt200) {
  Json items = Json::array();
  for (int i = 1; i <= 205; ++i) {
    items.push_back({{"id", i}, {"display_name", QString("acc%1").arg(i, 3, 10, QChar('0')).toStdString()}});
  }
  EXPECT_EQ(store().replace_remote_accounts_cache(items), 205);
  EXPECT_EQ(store().list_remote_accounts_cache(500).size(), 200u);
  EXPECT_EQ(store().list_remote_accounts_cache().size(), 10u);
  EXPECT_EQ(store().list_remote_accounts_cache(0).size(), 1u);
  EXPECT_TRUE(store().get_remote_account_cache(200).has_value());
  EXPECT_EQ(store().get_remote_account_cache(201), std::nullopt);  // sorted beyond the 200th
}

TEST_F(CandleStoreAccountsTest, DemoAccountsCache) {
  const Json accounts = Json::array({
      {{"account_no", " 12 "}, {"display_name", "Twelve"}, {"initial_margin", 500}, {"leverage", "100"},
       {"fetched_at", 1700000000}},
      {{"login", "9"}, {"name", "Nine"}, {"balance", "250.5"}},
      {{"account_no", "100"}, {"leverage", "x"}, {"initial_margin", "abc"}},
      {{"account_no", ""}},
      "junk",
  });
  EXPECT_EQ(store().replace_demo_accounts_cache(accounts), 3);
  const std::vector<DemoAccountCacheRow> rows = store().list_demo_accounts_cache();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].account_no, "9");
  EXPECT_EQ(rows[1].account_no, "12");
  EXPECT_EQ(rows[2].account_no, "100");
  EXPECT_EQ(rows[0].display_name, "Nine");
  EXPECT_EQ(rows[0].initial_margin, 250.5);
  EXPECT_GT(rows[0].fetched_at, 1600000000);
  EXPECT_EQ(rows[1].leverage, 100);
  EXPECT_EQ(rows[1].fetched_at, 1700000000);
  EXPECT_EQ(rows[1].raw["display_name"], "Twelve");
  EXPECT_EQ(rows[2].display_name, "Ovt-Demo-100");
  EXPECT_EQ(rows[2].leverage, 0);
  EXPECT_EQ(rows[2].initial_margin, 0.0);
  EXPECT_EQ(store().list_demo_accounts_cache(2).size(), 2u);
  EXPECT_EQ(store().get_demo_account_cache(" 12 ")->display_name, "Twelve");
  EXPECT_EQ(store().get_demo_account_cache("13"), std::nullopt);

  // Two elements with one account number: nothing changes.
  EXPECT_EQ(store().replace_demo_accounts_cache(Json::array({{{"account_no", "1"}}, {{"login", "1"}}})), 0);
  EXPECT_EQ(store().list_demo_accounts_cache().size(), 3u);
  EXPECT_EQ(store().replace_demo_accounts_cache(Json("nope")), 0);
  EXPECT_EQ(store().list_demo_accounts_cache().size(), 3u);

  raw().exec("UPDATE demo_accounts_cache SET raw_json = '[1]' WHERE account_no = '9'");
  EXPECT_EQ(store().get_demo_account_cache("9")->raw, Json::object());
}

TEST_F(CandleStoreAccountsTest, SymbolMappings) {
  struct Case {
    const char* name;
    std::int64_t account;
    QString system;
    QString broker;
    QString result;
  };
  const Case cases[] = {
      {"stored upper-cased", 5, "xauusd", "gold", "GOLD"},
      {"replaced", 5, "XAUUSD", " gold.m ", "GOLD.M"},
      {"another account", 6, "XAUUSD", "XAU", "XAU"},
      {"second symbol", 5, "eurusd", "EURUSD.X", "EURUSD.X"},
      {"mapping to itself deletes", 5, "xauusd", "XAUUSD", ""},
      {"empty broker deletes", 5, "eurusd", "  ", ""},
      {"bad account", 0, "EURUSD", "E", ""},
      {"empty system symbol", 5, " ", "E", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store().set_remote_account_symbol_mapping(c.account, c.system, c.broker), c.result);
  }
  EXPECT_TRUE(store().list_remote_account_symbol_mappings(5).empty());
  EXPECT_EQ(store().list_remote_account_symbol_mappings(6), (std::map<QString, QString>{{"XAUUSD", "XAU"}}));

  // Rows written behind the store's back are cleaned on reading.
  raw().exec(
      "INSERT INTO remote_account_symbol_mappings (account_id, system_symbol, broker_symbol) VALUES"
      " (7, 'abc', 'ABC'), (7, 'gbpusd', ''), (7, 'US30', 'dj30'), (7, 'us30', 'other')");
  EXPECT_EQ(store().list_remote_account_symbol_mappings(7), (std::map<QString, QString>{{"US30", "DJ30"}}));
  EXPECT_TRUE(store().list_remote_account_symbol_mappings(-1).empty());
  store().close();
  EXPECT_THROW(store().set_remote_account_symbol_mapping(5, "A", "B"), StoreError);
  EXPECT_TRUE(store().list_demo_accounts_cache().empty());
}

}  // namespace
}  // namespace orvanta::test
