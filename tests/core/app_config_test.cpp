#include "core/app_config.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/http_stub.h"
#include "support/temp_home.h"

namespace orvanta::config {
namespace {

using test::HttpStub;
using test::ScopedEnv;
using test::StubResponse;

SiteSettings test_sites() {
  SiteSettings s;
  s.site_host_ir = "ir.example.test";
  s.site_host_out = "out.example.test";
  s.server_list = {"https://ir.example.test", "https://out.example.test"};
  s.emergency_server_list = {"10.9.9.9"};
  return s;
}

// Known site settings, no override, a fresh current site set.
class SiteRulesTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    set_site_settings_for_testing(test_sites());
    reset_current_site_for_testing();
  }
  void TearDown() override {
    set_site_settings_for_testing(std::nullopt);
    reset_current_site_for_testing();
  }
  ScopedEnv no_override_ = ScopedEnv::unset(SITE_BASE_OVERRIDE_ENV);
};

TEST(AppConfig, Constants) {
  EXPECT_STREQ(APP_NAME, "Orvanta");
  EXPECT_FALSE(QString(APP_VERSION).trimmed().isEmpty());
  EXPECT_EQ(default_symbols(), (QStringList{"XAUUSD", "EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "NZDUSD", "USDCAD",
                                            "DJIUSD", "BTCUSD", "ETHUSD"}));
  const SiteSettings built = build_site_settings();
  ASSERT_EQ(built.server_list.size(), 2);
  EXPECT_EQ(built.server_list[0], "https://" + built.site_host_ir);
  EXPECT_EQ(built.server_list[1], "https://" + built.site_host_out);
  EXPECT_FALSE(built.emergency_server_list.isEmpty());
}

TEST(AppConfig, PathsFollowTheCurrentHome) {
  test::TempHome first;
  const QString in_first = db_file();
  EXPECT_EQ(data_dir(), QDir(first.home()).filePath(".orvanta"));
  EXPECT_EQ(in_first, QDir(first.home()).filePath(".orvanta/orvanta_cache.sqlite"));
  EXPECT_EQ(diag_dir(), QDir(first.home()).filePath(".orvanta/diagnosis"));
  EXPECT_EQ(installed_version_file(), QDir(first.home()).filePath(".orvanta/installed_version.txt"));
  test::TempHome second;
  EXPECT_EQ(db_file(), QDir(second.home()).filePath(".orvanta/orvanta_cache.sqlite"));
  EXPECT_NE(db_file(), in_first);
}

TEST(AppConfig, NormalizeBaseUrl) {
  struct Case {
    const char* raw;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"localhost:8000/api/", "http://localhost:8000/api"},
      {"LOCALHOST", "http://LOCALHOST"},
      {"example.com/", "https://example.com"},
      {"Example.com:8443/x/", "https://Example.com:8443/x"},
      {"10.0.0.5:8000", "http://10.0.0.5:8000"},
      {" 192.168.1.2 ", "http://192.168.1.2"},
      {"999.1.1.1", "https://999.1.1.1"},
      {"HTTPS://Example.COM/", "HTTPS://Example.COM"},
      {"Http://a.b//", "Http://a.b"},
      {"https://host/path///", "https://host/path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(_normalize_base_url(c.raw), c.want);
  }
}

TEST(AppConfig, BaseToHost) {
  struct Case {
    const char* base;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"https://Example.com:443/x", "Example.com"},
      {"HTTP://10.0.0.5:80", "10.0.0.5"},
      {"example.com/x", "example.com"},
      {"  localhost:9 ", "localhost"},
      {"http://[::1]:8000/", "::1"},
      {"[fe80::1]", "fe80::1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(_base_to_host(c.base), c.want);
  }
}

TEST(AppConfig, PrivateOrLocalHosts) {
  struct Case {
    const char* host;
    bool want;
  };
  const Case cases[] = {
      {"", false},
      {"localhost", true},
      {" LocalHost ", true},
      {"::1", true},
      {"127.0.0.1", true},
      {"127.5.6.7", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"192.168.0.10", true},
      {"169.254.1.1", true},
      {"100.64.0.1", true},
      {"0.0.0.0", true},
      {"192.0.2.1", true},
      {"198.18.0.1", true},
      {"255.255.255.255", true},
      {"192.0.0.9", false},
      {"8.8.8.8", false},
      {"1.1.1.1", false},
      {"fc00::1", true},
      {"FD12:3456::1", true},
      {"fe80::1", true},
      {"2001:db8::1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"2606:4700::1111", false},
      {"example.com", false},
      {"localhost.localdomain", false},
      {"10.0.0", false},
      {"127.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(_is_private_local_host(c.host), c.want);
  }
}

TEST(AppConfig, RegionTexts) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"Global", "out"}, {" CO ", "out"},  {"o", "out"},   {"OUTSIDE", "out"}, {"intl", "out"}, {"int", "out"},
      {"out", "out"},    {"", "ir"},       {"fa", "ir"},   {"FA", "ir"},       {"iran", "ir"},  {"ir", "ir"},
      {"i", "ir"},       {"europe", "ir"}, {"outs", "ir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize_auth_region(c.text), c.want);
  }
}

TEST(AppConfig, DerivedUrls) {
  struct Case {
    const char* base;
    const char* ws;
    const char* api;
    const char* manifest;
  };
  const Case cases[] = {
      {"HTTPS://Example.COM/", "wss://Example.COM/ws/market/", "HTTPS://Example.COM/backend/api",
       "HTTPS://Example.COM/updates/latest.json"},
      {"http://10.0.0.5:8000/prefix/", "ws://10.0.0.5:8000/prefix/ws/market/", "http://10.0.0.5:8000/prefix/backend/api",
       "http://10.0.0.5:8000/prefix/updates/latest.json"},
      {" example.com ", "ws://example.com/ws/market/", "example.com/backend/api", "example.com/updates/latest.json"},
      {"", "", "", ""},
      {"  / ", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(ws_url_for(c.base), c.ws);
    EXPECT_EQ(api_base_for(c.base), c.api);
    EXPECT_EQ(update_manifest_url_for(c.base), c.manifest);
  }
}

TEST_F(SiteRulesTest, CandidatesPerRegion) {
  struct Case {
    const char* name;
    QStringList server_list;
    QStringList emergency;
    const char* region;
    QStringList want;
  };
  const QStringList sites = {"https://ir.example.test", "https://out.example.test"};
  const Case cases[] = {
      {"ir", sites, {"10.9.9.9"}, "ir", {"https://ir.example.test", "http://10.9.9.9"}},
      {"out", sites, {"10.9.9.9"}, " Global ", {"https://out.example.test", "http://10.9.9.9"}},
      {"empty region is ir", sites, {"10.9.9.9"}, "", {"https://ir.example.test", "http://10.9.9.9"}},
      {"subdomain entry counts", {"https://api.ir.example.test/", "https://out.example.test"}, {"10.9.9.9"}, "ir",
       {"https://api.ir.example.test", "http://10.9.9.9"}},
      {"suffix without a dot does not", {"https://badir.example.test", "https://out.example.test"}, {"10.9.9.9"}, "ir",
       {"https://ir.example.test", "http://10.9.9.9"}},
      {"host compared without case", {"HTTPS://IR.Example.Test/", "https://out.example.test"}, {"10.9.9.9"}, "ir",
       {"HTTPS://IR.Example.Test", "http://10.9.9.9"}},
      {"bare entries normalised", {"ir.example.test:8443", ""}, {"10.9.9.9:8000/"}, "ir",
       {"https://ir.example.test:8443", "http://10.9.9.9:8000"}},
      {"repeats removed", sites, {"10.9.9.9", "http://10.9.9.9/", " "}, "ir", {"https://ir.example.test", "http://10.9.9.9"}},
      {"no emergency", sites, {}, "out", {"https://out.example.test"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SiteSettings s = test_sites();
    s.server_list = c.server_list;
    s.emergency_server_list = c.emergency;
    set_site_settings_for_testing(s);
    EXPECT_EQ(get_auth_server_candidates(c.region), c.want);
    EXPECT_EQ(get_bootstrap_server_candidates(c.region), c.want);
  }
  set_site_settings_for_testing(test_sites());
  EXPECT_EQ(preferred_site_host_for_region("out"), "out.example.test");
  EXPECT_EQ(preferred_site_host_for_region("anything"), "ir.example.test");
  EXPECT_EQ(preferred_site_host_for_region(), "ir.example.test");
}

TEST_F(SiteRulesTest, OverrideRules) {
  struct Case {
    const char* override_value;
    QStringList want_candidates;
    bool skip_probe;
  };
  const Case cases[] = {
      {"10.0.0.5:8000", {"http://10.0.0.5:8000"}, true},
      {"http://127.0.0.1:9/", {"http://127.0.0.1:9"}, true},
      {"localhost:7000", {"http://localhost:7000"}, true},
      {"http://[::1]:7000", {"http://[::1]:7000"}, true},
      {"https://192.168.1.20", {"https://192.168.1.20"}, true},
      {"public.example.org", {"https://public.example.org"}, false},
      {"http://8.8.8.8", {"http://8.8.8.8"}, false},
      {"   ", {"https://ir.example.test", "http://10.9.9.9"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.override_value);
    ScopedEnv env(SITE_BASE_OVERRIDE_ENV, c.override_value);
    for (const char* region : {"ir", "out"}) {
      if (QString(c.override_value).trimmed().isEmpty() && QString(region) == "out") continue;
      EXPECT_EQ(get_auth_server_candidates(region), c.want_candidates) << region;
    }
    EXPECT_EQ(should_skip_startup_probe(), c.skip_probe);
    EXPECT_EQ(get_site_base_override(), QString(c.override_value).trimmed().isEmpty() ? "" : c.want_candidates[0]);
  }
}

TEST_F(SiteRulesTest, OverrideAlwaysWinsTheCurrentSite) {
  ScopedEnv env(SITE_BASE_OVERRIDE_ENV, "10.0.0.5:8000");
  EXPECT_EQ(set_server_default("https://other.example.test"), "http://10.0.0.5:8000");
  EXPECT_EQ(get_site_base_url(), "http://10.0.0.5:8000");
  EXPECT_EQ(get_api_base_url(), "http://10.0.0.5:8000/backend/api");
  EXPECT_EQ(get_update_manifest_url(), "http://10.0.0.5:8000/updates/latest.json");
  EXPECT_EQ(current_site_set().ws_url, "ws://10.0.0.5:8000/ws/market/");
}

TEST_F(SiteRulesTest, LoadTimeSetAndSetServerDefault) {
  const SiteSet loaded = site_set_at_load();
  EXPECT_EQ(loaded.server_default, "https://ir.example.test");
  EXPECT_EQ(loaded.ws_url, "wss://ir.example.test/ws/market/");
  EXPECT_EQ(loaded.api_base_url, "https://ir.example.test/backend/api");
  EXPECT_EQ(loaded.update_manifest_url, "https://ir.example.test/updates/latest.json");
  EXPECT_EQ(get_site_base_url(), "https://ir.example.test");

  EXPECT_EQ(set_server_default("10.1.1.1:90/"), "http://10.1.1.1:90");
  const SiteSet now = current_site_set();
  EXPECT_EQ(now.server_default, "http://10.1.1.1:90");
  EXPECT_EQ(now.ws_url, "ws://10.1.1.1:90/ws/market/");
  EXPECT_EQ(now.api_base_url, "http://10.1.1.1:90/backend/api");
  EXPECT_EQ(now.update_manifest_url, "http://10.1.1.1:90/updates/latest.json");
  EXPECT_EQ(get_site_base_url(), "http://10.1.1.1:90");
  EXPECT_EQ(get_api_base_url(), "http://10.1.1.1:90/backend/api");

  // An empty base changes nothing; the load-time set never moves.
  EXPECT_EQ(set_server_default("  "), "http://10.1.1.1:90");
  EXPECT_EQ(current_site_set().server_default, "http://10.1.1.1:90");
  EXPECT_EQ(site_set_at_load().ws_url, "wss://ir.example.test/ws/market/");

  // With an override in the environment at load, the override is the set.
  ScopedEnv env(SITE_BASE_OVERRIDE_ENV, "127.0.0.1:5555");
  reset_current_site_for_testing();
  EXPECT_EQ(site_set_at_load().server_default, "http://127.0.0.1:5555");
}

// A program start without an override loads the set on its first read; that
// read takes the site settings, which must not dead-lock on the state lock.
TEST_F(SiteRulesTest, FirstReadWithoutOverrideLoadsTheFirstSite) {
  ScopedEnv no_override = ScopedEnv::unset(SITE_BASE_OVERRIDE_ENV);
  for (int reader = 0; reader < 3; ++reader) {
    SCOPED_TRACE(reader);
    forget_current_site_for_testing();
    const SiteSet s = reader == 0 ? current_site_set() : reader == 1 ? site_set_at_load() : SiteSet{};
    if (reader == 2) {
      EXPECT_EQ(set_server_default("10.2.2.2"), "http://10.2.2.2");
      EXPECT_EQ(site_set_at_load().server_default, "https://ir.example.test");
      continue;
    }
    EXPECT_EQ(s.server_default, "https://ir.example.test");
  }
}

TEST_F(SiteRulesTest, ReadersNeverSeeAMixedSiteSet) {
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) set_server_default(i % 2 ? "https://a.example.test" : "10.2.2.2:81");
    stop = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        const SiteSet s = current_site_set();
        if (s.ws_url != ws_url_for(s.server_default) || s.api_base_url != api_base_for(s.server_default) ||
            s.update_manifest_url != update_manifest_url_for(s.server_default)) {
          ++mixed;
        }
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(mixed.load(), 0);
}

TEST_F(SiteRulesTest, ProbeAnswers) {
  struct Case {
    const char* name;
    std::vector<int> statuses;  // manifest, root, API base; missing ones 404
    bool reachable;
    std::vector<QByteArray> want_paths;
  };
  const Case cases[] = {
      {"404 everywhere counts", {404}, true, {"/updates/latest.json"}},
      {"200 manifest", {200}, true, {"/updates/latest.json"}},
      {"401 counts", {401}, true, {"/updates/latest.json"}},
      {"root answers after a 500", {500, 200}, true, {"/updates/latest.json", "/"}},
      {"API base answers last", {503, 502, 404}, true, {"/updates/latest.json", "/", "/backend/api"}},
      {"three 5xx do not", {502, 503, 500}, false, {"/updates/latest.json", "/", "/backend/api"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpStub stub;
    const QByteArray paths[] = {"/updates/latest.json", "/", "/backend/api"};
    for (size_t i = 0; i < c.statuses.size(); ++i) stub.set_route(paths[i], StubResponse(c.statuses[i]));
    EXPECT_EQ(is_server_reachable(stub.base_url(), 2.0), c.reachable);
    EXPECT_EQ(stub.request_paths(), c.want_paths);
    const auto first = stub.requests().at(0);
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.header("User-Agent"), "Orvanta-NEXO");
    EXPECT_EQ(first.header("Accept"), "*/*");
    EXPECT_EQ(first.header("Cache-Control"), "no-cache");
  }
}

TEST_F(SiteRulesTest, ProbeEdges) {
  HttpStub stub;
  // A redirect to a 404 counts; the base's path stays in front.
  stub.set_route("/site/updates/latest.json", StubResponse::redirect(302, "/moved"));
  EXPECT_TRUE(is_server_reachable(stub.url("/site/"), 2.0));
  EXPECT_EQ(stub.request_paths(), (std::vector<QByteArray>{"/site/updates/latest.json", "/moved"}));

  // A server that never answers costs three time-outs and is not reachable.
  stub.clear_requests();
  StubResponse hang;
  hang.hang = true;
  stub.set_default(hang);
  stub.set_route("/site/updates/latest.json", hang);
  EXPECT_FALSE(is_server_reachable(stub.base_url(), 0.2));
  EXPECT_EQ(stub.request_count(), 3u);

  quint16 closed_port;
  {
    HttpStub gone;
    closed_port = gone.port();
  }
  EXPECT_FALSE(is_server_reachable(QStringLiteral("127.0.0.1:%1").arg(closed_port), 1.0));
  EXPECT_FALSE(is_server_reachable("   ", 1.0));
  EXPECT_FALSE(_probe_url("", 1.0));
  EXPECT_EQ(urlopen_kwargs_for("https://x", 1.8).timeout_s, 1.8);
  EXPECT_EQ(urlopen_kwargs_for("https://x").timeout_s, 2.0);
}

TEST_F(SiteRulesTest, VersionMarker) {
  const QString running = QString(APP_VERSION).trimmed();
  auto marker = [] {
    QFile f(installed_version_file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  auto write_marker = [](const QByteArray& bytes) { test::write_test_file(installed_version_file(), bytes); };

  struct Case {
    const char* name;
    std::optional<QByteArray> before;
    QByteArray after;
  };
  const QByteArray v = running.toUtf8();
  const Case cases[] = {
      {"missing marker is written", std::nullopt, v},
      {"older version is rewritten", QByteArray("0.0.1"), v},
      {"newer version is rewritten too", QByteArray("99.0.0"), v},
      {"same version with blanks is left", " " + v + "\n", " " + v + "\n"},
      {"undecodable bytes are dropped", "\xff" + v, "\xff" + v},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(installed_version_file());
    if (c.before) write_marker(*c.before);
    EXPECT_EQ(get_current_version(), running);
    EXPECT_EQ(marker(), c.after);
  }

  EXPECT_TRUE(set_installed_version("  1.2.3 "));
  EXPECT_EQ(marker(), "1.2.3");
  EXPECT_TRUE(set_installed_version("   "));
  EXPECT_EQ(marker(), "1.2.3");
}

TEST(AppConfig, VersionWhenTheMarkerCannotBeWritten) {
  test::TempHome home;
  // The data folder is a plain file, so nothing can be written under it.
  QFile blocker(QDir(home.home()).filePath(".orvanta"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QString error;
  EXPECT_FALSE(set_installed_version("1.0.0", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(get_current_version(), QString(APP_VERSION).trimmed());
}

TEST(AppConfig, Utf8DecodingDropsInvalidBytes) {
  struct Case {
    QByteArray in;
    QString want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\xff" "b", "ab"},
      {"\xc3\xa9t\xc3", QString::fromUtf8("\xc3\xa9t")},
      {"\xe2\x82\xac", QString::fromUtf8("\xe2\x82\xac")},
      {"\xf0\x9f\x98\x80!", QString::fromUtf8("\xf0\x9f\x98\x80!")},
      {"\xc0\xaf", ""},          // overlong
      {"\xed\xa0\x80x", "x"},    // surrogate half
      {"\x80\x80ok", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toHex().toStdString());
    EXPECT_EQ(decode_utf8_dropping_invalid(c.in), c.want);
  }
}

}  // namespace
}  // namespace orvanta::config
