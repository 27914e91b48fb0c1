/*
 * Tests how the auth region is normalised, stored and read back, and how it selects the base URL
 * for the token check. The region tests use an in-memory store that can be told to throw, since a
 * failing store must not stop either function. The base URL tests install site settings that are
 * process-wide, so the fixture sets them before each test and takes them away afterwards.
 */
#include <QHash>
#include <gtest/gtest.h>

#include "auth/token_auth.h"
#include "core/app_config.h"
#include "core/state_store.h"
#include "core/store_error.h"
#include "support/temp_home.h"

namespace orvanta::auth {
namespace {

// A store held in a hash. A missing key gives the caller's default, and the two switches turn
// reads or writes into a StoreError without touching the values, so a test can still look at what
// was stored before the failure.
class MemoryState : public StateStore {
 public:
  QString get_state(const QString& key, const QString& default_value) override {
    if (fail_reads) throw StoreError("disk I/O error");
    return values.value(key, default_value);
  }
  void set_state(const QString& key, const QString& value) override {
    if (fail_writes) throw StoreError("database is locked", true);
    values.insert(key, value);
  }
  QHash<QString, QString> values;
  bool fail_reads = false;
  bool fail_writes = false;
};

TEST(AuthRegion, StoredRegionIsNormalised) {
  struct Case {
    std::optional<QString> stored;
    const char* want;
  };
  // Blanks and letter case don't count: " Global " and "CO" both read as "out". A missing, empty
  // or unknown value such as "martian" falls back to "ir".
  const Case cases[] = {
      {std::nullopt, "ir"}, {QString("out"), "out"},      {QString(" Global "), "out"}, {QString("FA"), "ir"},
      {QString(""), "ir"},  {QString("martian"), "ir"},   {QString("CO"), "out"},       {QString("iran"), "ir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<missing>").toStdString());
    MemoryState store;
    if (c.stored) store.values.insert("auth.region", *c.stored);
    EXPECT_EQ(get_auth_region(store), c.want);
  }
}

TEST(AuthRegion, ReadFailureGivesIr) {
  MemoryState store;
  // The stored value is "out" on purpose: the "ir" expected below can then come from the fallback
  // alone.
  store.values.insert("auth.region", "out");
  store.fail_reads = true;
  EXPECT_EQ(get_auth_region(store), "ir");
}

TEST(AuthRegion, SetStoresTheNormalisedRegion) {
  MemoryState store;
  EXPECT_EQ(set_auth_region(store, "  Outside "), "out");
  EXPECT_EQ(store.values.value("auth.region"), "out");
  // An unknown name is not refused; it is stored as "ir" and replaces the "out" written before.
  EXPECT_EQ(set_auth_region(store, "whatever"), "ir");
  EXPECT_EQ(store.values.value("auth.region"), "ir");
  EXPECT_STREQ(STATE_KEY_AUTH_REGION, "auth.region");

  store.fail_writes = true;
  // The caller gets the region it asked for while the store keeps "ir", so the return value does
  // not tell whether the write succeeded.
  EXPECT_EQ(set_auth_region(store, "o"), "out");  // the failure is swallowed
  EXPECT_EQ(store.values.value("auth.region"), "ir");
}

class AuthBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::SiteSettings s;
    s.site_host_ir = "ir.example.test";
    s.site_host_out = "out.example.test";
    s.server_list = {"https://ir.example.test/", "https://out.example.test"};
    s.emergency_server_list = {"10.9.9.9"};
    config::set_site_settings_for_testing(s);
    config::reset_current_site_for_testing();
  }
  void TearDown() override {
    config::set_site_settings_for_testing(std::nullopt);
    config::reset_current_site_for_testing();
  }
  // Being a member, it is built before SetUp and outlives TearDown, so an override in the
  // developer's environment cannot steer these tests.
  test::ScopedEnv no_override_ = test::ScopedEnv::unset(config::SITE_BASE_OVERRIDE_ENV);
};

TEST_F(AuthBaseTest, FirstCandidateOfTheRegion) {
  struct Case {
    const char* region;
    const char* override_value;  // nullptr: none
    const char* want;
  };
  const Case cases[] = {
      {"ir", nullptr, "https://ir.example.test"},
      {"out", nullptr, "https://out.example.test"},
      {"", nullptr, "https://ir.example.test"},
      {"out", "192.168.1.5:8000/", "http://192.168.1.5:8000"},
      {"ir", "https://site.example.org/", "https://site.example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    std::optional<test::ScopedEnv> env;
    if (c.override_value) env.emplace(config::SITE_BASE_OVERRIDE_ENV, c.override_value);
    EXPECT_EQ(auth_base_url_for_region(c.region), c.want);
  }
}

TEST_F(AuthBaseTest, NoCandidateFallsBackToTheCurrentSite) {
  config::SiteSettings empty;
  config::set_site_settings_for_testing(empty);
  // Empty settings leave the region without a candidate, so the current site set here is used, in
  // its normalised form.
  config::set_server_default("10.3.3.3:70/");
  EXPECT_EQ(auth_base_url_for_region("ir"), "http://10.3.3.3:70");
  EXPECT_EQ(get_auth_base_url(), "http://10.3.3.3:70");
}

}  // namespace
}  // namespace orvanta::auth
