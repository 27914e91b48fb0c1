/*
 * Checks how the server manager gets its list of data servers, picks one and moves to another when
 * pings fail. Most tests drive single steps such as _load_servers and _run_cycle on the test's own
 * thread, so their effects are complete on return; the thread tests use start, stop and
 * refresh_from_server and wait for signals. The site is an HTTP stub, pings come from a table, and
 * the key-value store state_ holds the cached list, the current base and the pin, each with the
 * site it belongs to. That store must be filled before a manager is built, because the constructor
 * already restores from it.
 */
#include "servers/server_manager.h"

#include <QObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/general_settings.h"
#include "servers/server_panel.h"
#include "servers/servers_fixture.h"
#include "sim/sim_server_thread.h"
#include "support/http_stub.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

using servers_testing::ServersTest;
using servers_testing::wait_until;
using test::HttpStub;
using test::StubResponse;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Pings answered from a table per host; callable from the loop thread.
struct FakePings {
  // Guards both members below, since the loop thread pings while the test thread may change the
  // answers.
  std::mutex mutex;
  std::map<QString, bool> answers;
  std::vector<QString> asked;

  void set(const QString& host, bool ok) {
    std::lock_guard<std::mutex> g(mutex);
    answers[host] = ok;
  }
  PingResult ping(const QString& host) {
    std::lock_guard<std::mutex> g(mutex);
    asked.push_back(host);
    // A host without an entry counts as not answering, so a test only has to name the servers that
    // should be reachable.
    const bool ok = answers.count(host) ? answers[host] : false;
    return ok ? PingResult{true, 7.5} : PingResult{};
  }
};

ServerManagerOptions options_with(const std::shared_ptr<FakePings>& pings, double interval_s = 2.0) {
  ServerManagerOptions o;
  o.loop_interval_s = interval_s;
  // The function shares ownership of the table, so a manager thread that still pings can use it
  // after the test has let go. The time-out argument is ignored.
  o.ping = [pings](const QString& host, int) { return pings->ping(host); };
  return o;
}

// Records the manager's signals on the GUI thread (queued from its threads).
class Recorder : public QObject {
 public:
  // Passing this as the context makes delivery depend on the emitting thread: a signal from the
  // test's own thread arrives at once, one from a manager thread is queued until the event loop
  // runs. That is why the members need no lock.
  explicit Recorder(ServerManager& m) {
    connect(&m, &ServerManager::status_changed, this, [this](const QString& s) { statuses << s; });
    connect(&m, &ServerManager::server_selected, this,
            [this](const QString& b, const QString& r) { selections.push_back({b, r}); });
    connect(&m, &ServerManager::servers_updated, this, [this](const ServerSnapshotList& l) {
      ++updates;
      last = l;
    });
  }
  void clear() {
    statuses.clear();
    selections.clear();
    updates = 0;
  }
  QStringList statuses;
  std::vector<std::pair<QString, QString>> selections;
  int updates = 0;
  ServerSnapshotList last;
};

Json server_entry(const char* name, const char* base) { return Json{{"name", name}, {"base_url", base}}; }

// The port belongs to the base only. Pings and histories go by host, so this server is "a.test" in
// the ping table.
const char* const BASE_A = "http://a.test:8001";
const char* const BASE_B = "http://b.test";
const char* const BASE_C = "https://c.test";

Json three_servers() {
  return Json::array({server_entry("A", BASE_A), server_entry("B", BASE_B), server_entry("C", BASE_C)});
}

class ServerManagerTest : public ServersTest {
 protected:
  void SetUp() override {
    ServersTest::SetUp();
    use_site(site_.base_url());
    site_base_ = site_.base_url();
  }

  // Writes the list together with the site it came from; a list without the matching site is not
  // used.
  void cache_list(const Json& items, const QString& site) {
    state_.values[STATE_KEY_DATA_SERVERS_CACHE] = qs(json_ordinary(items));
    state_.values[STATE_KEY_DATA_SERVERS_CACHE_SITE_BASE] = site;
  }
  void store_current(const QString& base, const QString& site) {
    state_.values[STATE_KEY_SERVER_BASE_URL] = base;
    state_.values[STATE_KEY_SERVER_BASE_URL_SITE_BASE] = site;
  }
  // The pin is stored apart from the current base and carries its own site, so one can be restored
  // while the other is dropped.
  void store_pin(const QString& base, const QString& site) {
    state_.values[STATE_KEY_SERVER_MANUAL_BASE_URL] = base;
    state_.values[STATE_KEY_SERVER_MANUAL_BASE_URL_SITE_BASE] = site;
  }
  static QStringList bases(const ServerSnapshotList& list) {
    QStringList out;
    for (const ServerSnapshot& s : list) out << s.base_url;
    return out;
  }

  HttpStub site_;
  QString site_base_;
  std::shared_ptr<FakePings> pings_ = std::make_shared<FakePings>();
};

// ---- entries ------------------------------------------------------------------

TEST(DataServerEntry, NormalisesTheSitesMembers) {
  struct Case {
    const char* name;
    Json entry;
    std::optional<DataServer> expected;
  };
  const std::vector<Case> cases = {
      {"base and host given", Json{{"name", " Main "}, {"base_url", "https://m.test/"}, {"host", "m.test"}},
       DataServer{"Main", "https://m.test", "m.test"}},
      {"host, port 8080 and scheme HTTPS build the base",
       Json{{"host", "h.test"}, {"port", 8080}, {"scheme", "HTTPS"}}, DataServer{"Server", "https://h.test:8080", "h.test"}},
      {"port 0 gives no port part", Json{{"ip", "10.0.0.2"}, {"port", 0}}, DataServer{"Server", "http://10.0.0.2", "10.0.0.2"}},
      {"port as text", Json{{"hostname", "t.test"}, {"port", "9000"}, {"proto", "ftp"}},
       DataServer{"Server", "http://t.test:9000", "t.test"}},
      {"port that is not a number", Json{{"host", "t.test"}, {"port", "abc"}}, DataServer{"Server", "http://t.test", "t.test"}},
      {"host read from the base", Json{{"title", "T"}, {"url", "http://u.test:81/x/"}},
       DataServer{"T", "http://u.test:81/x", "u.test"}},
      {"later name members count when earlier ones are empty",
       Json{{"name", ""}, {"server_name", "S"}, {"base_url", "http://s.test"}}, DataServer{"S", "http://s.test", "s.test"}},
      {"is_active false drops even with active true",
       Json{{"is_active", false}, {"active", true}, {"base_url", "http://x.test"}}, std::nullopt},
      {"active false without is_active drops", Json{{"active", 0}, {"base_url", "http://x.test"}}, std::nullopt},
      {"is_active true keeps even with active false",
       Json{{"is_active", 1}, {"active", false}, {"base_url", "http://x.test"}}, DataServer{"Server", "http://x.test", "x.test"}},
      {"no host and no base", Json{{"name", "N"}, {"port", 80}}, std::nullopt},
      {"a base without a scheme gives no host", Json{{"base_url", "x.test"}}, std::nullopt},
      {"not an object", Json("http://x.test"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = normalize_data_server_entry(c.entry);
    // Has to stop the test on a mismatch, as the comparisons below read both optionals.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->name, c.expected->name);
      EXPECT_EQ(got->base_url, c.expected->base_url);
      EXPECT_EQ(got->host, c.expected->host);
    }
  }
}

TEST(DataServerEntry, FalseLikeValues) {
  // Zero, null, empty text and empty containers count as false. The second list marks the border:
  // a single blank is not empty text, and an array that holds a 0 is not an empty array.
  for (const Json& v : {Json(false), Json(nullptr), Json(0), Json(0.0), Json(""), Json::array(), Json::object()}) {
    EXPECT_TRUE(json_false_like(v)) << v.dump();
  }
  for (const Json& v : {Json(true), Json(1), Json(" "), Json::array({0}), Json{{"a", 0}}}) {
    EXPECT_FALSE(json_false_like(v)) << v.dump();
  }
}

TEST(DataServerAddresses, MarketSocketAndApiBase) {
  // The socket scheme follows the base: https gives wss, while http or no scheme gives ws. Blanks,
  // a trailing slash and upper-case letters in the scheme make no difference.
  const std::vector<std::pair<QString, QString>> ws = {
      {"", ""},
      {"https://d.test/", "wss://d.test/ws/market/"},
      {" HTTP://d.test:8000 ", "ws://d.test:8000/ws/market/"},
      {"d.test", "ws://d.test/ws/market/"},
  };
  for (const auto& [base, url] : ws) EXPECT_EQ(ServerManager::ws_url_for(base), url) << base.toStdString();
  EXPECT_EQ(ServerManager::api_base_for(QStringLiteral("http://d.test/")), QStringLiteral("http://d.test/backend/api"));
  // Without a base the API address is still a path, whereas ws_url_for gives an empty string.
  EXPECT_EQ(ServerManager::api_base_for(QString()), QStringLiteral("/backend/api"));
}

// ---- list request and cache -----------------------------------------------------

TEST_F(ServerManagerTest, ListRequestCarriesTheTokenHeadersToTheSite) {
  set_desktop_token(state_, QStringLiteral("tok-1"));
  site_.set_route("/api/public/data-servers/", StubResponse::json(200, R"([{"base_url": "http://a.test"}])"));
  ServerManager m(state_, options_with(pings_));
  // Called directly, so the request is finished when the items are returned and no loop is
  // running.
  const Json items = m._fetch_server_items();
  ASSERT_EQ(items.size(), 1u);
  const auto reqs = site_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, QByteArray("/api/public/data-servers/"));
  EXPECT_EQ(reqs[0].header("User-Agent"), QByteArray("Orvanta-NEXO"));
  EXPECT_EQ(reqs[0].header("Accept"), QByteArray("application/json"));
  // The same token goes out in three headers, the last one with the Bearer prefix.
  EXPECT_EQ(reqs[0].header("X-User-Token"), QByteArray("tok-1"));
  EXPECT_EQ(reqs[0].header("X-Desktop-Token"), QByteArray("tok-1"));
  EXPECT_EQ(reqs[0].header("Authorization"), QByteArray("Bearer tok-1"));
}

TEST_F(ServerManagerTest, WithoutATokenTheFallbackListIsAskedWithoutCredentials) {
  site_.set_route("/backend/api/data-servers", StubResponse::json(200, R"({"servers": [{"host": "f.test"}]})"));
  ServerManager m(state_, options_with(pings_));
  const Json items = m._fetch_server_items();
  ASSERT_EQ(items.size(), 1u);
  const auto reqs = site_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Without a token the public list is not tried first: this is the one request made, and it goes
  // to the fallback path under another user agent.
  EXPECT_EQ(reqs[0].path, QByteArray("/backend/api/data-servers"));
  EXPECT_EQ(reqs[0].header("User-Agent"), QByteArray("Mozilla/5.0"));
  EXPECT_FALSE(reqs[0].has_header("X-User-Token"));
  EXPECT_FALSE(reqs[0].has_header("X-Desktop-Token"));
  EXPECT_FALSE(reqs[0].has_header("Authorization"));
}

TEST_F(ServerManagerTest, ReplyShapesGiveTheListOrKeepThePreviousOne) {
  struct Case {
    const char* name;
    StubResponse reply;
    QStringList expected;
  };
  const QStringList previous = {"http://prev.test"};
  const QStringList fresh = {"http://new.test"};
  HttpStub elsewhere;  // another origin, which must never see the token
  elsewhere.set_default(StubResponse::json(200, R"([{"base_url": "http://new.test"}])"));
  // Well-formed JSON, but 100000 arrays deep; the reply has to be refused for its depth rather
  // than for its syntax.
  const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
  // "fresh" means that the reply replaced the list, "previous" that the cached one stayed. An
  // empty list counts with the failures, so a site that returns nothing does not wipe out the
  // known servers.
  const std::vector<Case> cases = {
      {"array", StubResponse::json(200, R"([{"base_url": "http://new.test"}])"), fresh},
      {"servers member", StubResponse::json(200, R"({"servers": [{"base_url": "http://new.test"}]})"), fresh},
      {"data member", StubResponse::json(200, R"({"data": [{"base_url": "http://new.test"}]})"), fresh},
      {"neither member", StubResponse::json(200, R"({"rows": [{"base_url": "http://new.test"}]})"), previous},
      {"servers not a list", StubResponse::json(200, R"({"servers": {"base_url": "http://new.test"}})"), previous},
      {"empty list", StubResponse::json(200, "[]"), previous},
      {"empty body", StubResponse(200), previous},
      {"not JSON", StubResponse::json(200, "<html>"), previous},
      {"undecodable body", StubResponse(200, {}, QByteArray("[{\"base_url\": \"http://new.test\", \"name\": \"\xff\"}]")),
       previous},
      {"error status", StubResponse::json(500, R"([{"base_url": "http://new.test"}])"), previous},
      {"nested too deep", StubResponse::json(200, deep), previous},
      {"over the body bound", StubResponse::json(200, QByteArray(HTTP_MAX_BODY_BYTES + 1, ' ') + "[]"), previous},
      {"redirect to another origin", StubResponse::redirect(307, elsewhere.url("/api/public/data-servers/").toUtf8()),
       previous},
      {"redirect on the same origin", StubResponse::redirect(302, "/moved"), fresh},
  };
  site_.set_route("/moved", StubResponse::json(200, R"([{"base_url": "http://new.test"}])"));
  set_desktop_token(state_, QStringLiteral("tok"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored again for every case, because a good reply overwrites the cache and would leave the
    // next case with the wrong previous list.
    cache_list(Json::array({server_entry("P", "http://prev.test")}), site_base_);
    site_.set_route("/api/public/data-servers/", c.reply);
    ServerManager m(state_, options_with(pings_));
    // False accepts the stored list and true asks the site regardless, so the second call starts
    // from a manager that already has servers to lose.
    m._load_servers(false);  // the cache
    m._load_servers(true);
    EXPECT_EQ(bases(m.get_servers_snapshot()), c.expected);
    // The stored copy has to agree with the list in memory: a refused reply must not reach the
    // cache either, or it would come back at the next start.
    const auto cached = json_parse(state_.values.value(STATE_KEY_DATA_SERVERS_CACHE));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(qs((*cached)[0]["base_url"].get<std::string>()), c.expected[0]);
  }
  // Covers the redirect case: the request carries the token, so a redirect to another origin must
  // not be followed at all.
  EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(ServerManagerTest, StoredListCountsOnlyForTheSameSiteBase) {
  struct Case {
    const char* name;
    QString cache_site;
    bool request_expected;
  };
  // The site is compared in its normalised form, so blanks and a trailing slash do not cost a
  // request. A list with no recorded site is treated like one from another site.
  const std::vector<Case> cases = {
      {"same site", site_base_, false},
      {"same site written with a slash and blanks", QStringLiteral(" ") + site_base_ + QStringLiteral("/ "), false},
      {"another site", QStringLiteral("https://other.test"), true},
      {"no site recorded", QString(), true},
  };
  set_desktop_token(state_, QStringLiteral("tok"));
  site_.set_route("/api/public/data-servers/", StubResponse::json(200, R"([{"name": "Site", "base_url": "http://site.test"}])"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.clear_requests();
    cache_list(Json::array({server_entry("Cached", "http://cached.test")}), c.cache_site);
    ServerManager m(state_, options_with(pings_));
    m._load_servers(false);
    EXPECT_EQ(site_.request_count(), c.request_expected ? 1u : 0u);
    const QString expected = c.request_expected ? QStringLiteral("http://site.test") : QStringLiteral("http://cached.test");
    EXPECT_EQ(bases(m.get_servers_snapshot()), QStringList{expected});
    if (c.request_expected) {
      // A fetched list is stored under the present site, so the next load can use it without a
      // request.
      EXPECT_EQ(state_.values.value(STATE_KEY_DATA_SERVERS_CACHE_SITE_BASE), site_base_);
    }
  }
}

TEST_F(ServerManagerTest, CurrentAndPinnedBasesAreRestoredOnlyForTheSameSite) {
  // The blanks and the slash are there to be stripped on restoring. The pin belongs to another
  // site and must be dropped while the current base is kept.
  store_current(QStringLiteral(" http://a.test/ "), site_base_);
  store_pin(QStringLiteral("http://p.test"), QStringLiteral("https://old-site.test"));
  {
    ServerManager m(state_, options_with(pings_));
    EXPECT_EQ(m.get_current_base_url(), QStringLiteral("http://a.test"));
    EXPECT_EQ(m.manual_base_url(), QString());
  }
  store_current(QStringLiteral("http://a.test"), QStringLiteral("https://old-site.test"));
  // Now the other way round: the pin matches the site and the current base does not. The block
  // above has ended its manager before the store changes, since a manager reads these keys when it
  // is built.
  store_pin(QStringLiteral("http://p.test"), site_base_);
  {
    ServerManager m(state_, options_with(pings_));
    EXPECT_EQ(m.get_current_base_url(), QString());
    EXPECT_EQ(m.manual_base_url(), QStringLiteral("http://p.test"));
  }
  // A store that cannot be read must leave the manager without a base, not make its construction
  // fail.
  state_.fail_reads = true;
  ServerManager m(state_, options_with(pings_));
  EXPECT_EQ(m.get_current_base_url(), QString());
}

TEST_F(ServerManagerTest, DuplicateBasesKeepTheFirstAndHostsGetHistories) {
  ServerManager m(state_, options_with(pings_));
  Recorder rec(m);
  // The first two entries have the same base once the slash is removed. The earlier one stays,
  // with its name, so two servers remain, and the whole list is announced with a single update.
  m._set_servers_from_items(Json::array({server_entry("First", "http://d.test/"), server_entry("Second", "http://d.test"),
                                         server_entry("Other", "http://o.test")}));
  const ServerSnapshotList snap = m.get_servers_snapshot();
  ASSERT_EQ(snap.size(), 2);
  EXPECT_EQ(snap[0].name, QStringLiteral("First"));
  EXPECT_TRUE(snap[0].hist.isEmpty());
  EXPECT_FALSE(snap[0].rtt_ms.has_value());
  EXPECT_EQ(rec.updates, 1);
}

// ---- ranking and failover ---------------------------------------------------------

TEST_F(ServerManagerTest, CycleRanksOverTheLastFivePingsAndFailsOver) {
  using H = QList<bool>;
  // The histories are what the servers had before the cycle, oldest flag first; the ping values
  // are the answers that the cycle itself adds.
  struct Case {
    const char* name;
    H hist_a, hist_b, hist_c;
    bool ping_a, ping_b, ping_c;
    QString current;
    QString pinned;
    QString expect_selected;  // empty: no selection
    QString expect_status;    // the last status of the cycle
  };
  const H none;
  // Four flags leave room for the one that the cycle adds, which makes five.
  const H f4 = {false, false, false, false};
  const H t4 = {true, true, true, true};
  // In the first case A ends at 0/5, B at two old successes plus a new one, 3/5, and C at 5/5. In
  // the third, B has four successes in six flags but three in the last five, so C wins with 4/5.
  // With no success anywhere the scores tie at 0 and the first server is chosen; if it is already
  // the current one, nothing is selected and the status is "disconnected".
  const std::vector<Case> cases = {
      {"A 0/5 current, B 3/5, C 5/5 gives C", f4, {true, true, false, false}, t4, false, true, true, BASE_A, "", BASE_C,
       "connecting"},
      {"a tie goes to the earlier server", f4, t4, t4, false, true, true, BASE_A, "", BASE_B, "connecting"},
      {"flags older than the last five do not count", f4, {true, true, true, true, false}, {false, true, true, true},
       false, false, true, BASE_A, "", BASE_C, "connecting"},
      {"a pinned server that fails stays current", f4, t4, t4, false, true, true, BASE_A, BASE_A, "", "disconnected"},
      {"the current server answering is connected", f4, t4, t4, true, true, true, BASE_A, "", "", "connected"},
      {"all failing fails over to the first server", none, none, none, false, false, false, BASE_C, "", BASE_A,
       "connecting"},
      {"all failing with the first current is disconnected", none, none, none, false, false, false, BASE_A, "", "",
       "disconnected"},
      {"no current server yet selects the best", none, none, none, false, true, false, "", "", BASE_B, "connecting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failover writes the new base to the store, so without this the next case would start from
    // the last case's choice.
    state_.values.clear();
    cache_list(three_servers(), site_base_);
    if (!c.current.isEmpty()) store_current(c.current, site_base_);
    if (!c.pinned.isEmpty()) store_pin(c.pinned, site_base_);
    pings_->set("a.test", c.ping_a);
    pings_->set("b.test", c.ping_b);
    pings_->set("c.test", c.ping_c);
    ServerManager m(state_, options_with(pings_));
    m._load_servers(false);
    m._set_ping_history("a.test", c.hist_a);
    m._set_ping_history("b.test", c.hist_b);
    m._set_ping_history("c.test", c.hist_c);
    // Attached after the load, so the update that the load makes is not recorded and the count of
    // 1 below belongs to the cycle.
    Recorder rec(m);

    m._run_cycle();

    EXPECT_EQ(rec.updates, 1);
    ASSERT_FALSE(rec.statuses.isEmpty());
    EXPECT_EQ(rec.statuses.last(), c.expect_status);
    if (c.expect_selected.isEmpty()) {
      EXPECT_TRUE(rec.selections.empty());
      // A cycle without a selection must leave the base as it was, including the pinned server
      // that has just failed.
      EXPECT_EQ(m.get_current_base_url(), c.current);
    } else {
      ASSERT_EQ(rec.selections.size(), 1u);
      EXPECT_EQ(rec.selections[0].first, c.expect_selected);
      EXPECT_EQ(rec.selections[0].second, QStringLiteral("failover"));
      EXPECT_EQ(m.get_current_base_url(), c.expect_selected);
      // The choice has to reach the store with its site, otherwise the next manager could not
      // restore it.
      EXPECT_EQ(state_.values.value(STATE_KEY_SERVER_BASE_URL), c.expect_selected);
      EXPECT_EQ(state_.values.value(STATE_KEY_SERVER_BASE_URL_SITE_BASE), site_base_);
    }
  }
}

TEST_F(ServerManagerTest, HistoryKeepsFiveFlagsAndAFailedPingClearsTheRoundTrip) {
  cache_list(Json::array({server_entry("A", BASE_A)}), site_base_);
  ServerManager m(state_, options_with(pings_));
  m._load_servers(false);
  // Eight cycles here and a failed one after them give nine flags, more than are kept.
  for (bool ok : {true, true, true, true, true, true, false, true}) {
    pings_->set("a.test", ok);
    m._run_cycle();
  }
  pings_->set("a.test", false);
  m._run_cycle();
  const ServerSnapshot s = m.get_servers_snapshot().at(0);
  // The nine results were six successes, a failure, a success and a failure; the last five of
  // them, oldest first, remain.
  EXPECT_EQ(s.hist, (QList<bool>{true, true, false, true, false}));
  // Earlier pings had set a round trip. It must not outlive the failure, or a dead server would
  // still show a time.
  EXPECT_FALSE(s.rtt_ms.has_value());
  EXPECT_TRUE(s.to_json()["rtt_ms"].is_null());
  pings_->set("a.test", true);
  m._run_cycle();
  ASSERT_TRUE(m.get_servers_snapshot().at(0).rtt_ms.has_value());
  EXPECT_DOUBLE_EQ(*m.get_servers_snapshot().at(0).rtt_ms, 7.5);
}

TEST_F(ServerManagerTest, EmptyListLoadsAgainInsteadOfPinging) {
  ServerManager m(state_, options_with(pings_));
  Recorder rec(m);
  // Nothing is cached, so the cycle has no host to ping and spends itself on one request for the
  // list.
  m._run_cycle();
  EXPECT_TRUE(pings_->asked.empty());
  EXPECT_EQ(site_.request_count(), 1u);
  EXPECT_TRUE(rec.selections.empty());
}

// ---- selection and pins ---------------------------------------------------------------

TEST_F(ServerManagerTest, ReselectingTheCurrentBaseEmitsNothing) {
  store_current(QString::fromLatin1(BASE_A), site_base_);
  ServerManager m(state_, options_with(pings_));
  Recorder rec(m);
  // The slash makes the text differ from the stored base, yet after normalising it is the same
  // server. Comparing the raw text would announce a change that did not happen.
  m._select_base(QStringLiteral("http://a.test:8001/"), QStringLiteral("auto"));
  m.select_manual(QStringLiteral(" http://a.test:8001 "));
  // An empty base is ignored and does not remove the pin: the call before has pinned A, and A is
  // still pinned at the end.
  m.select_manual(QString());
  EXPECT_TRUE(rec.statuses.isEmpty());
  EXPECT_TRUE(rec.selections.empty());
  EXPECT_EQ(m.manual_base_url(), QString::fromLatin1(BASE_A));
}

TEST_F(ServerManagerTest, PinningSelectsAndStoresThePinForTheSite) {
  store_current(QString::fromLatin1(BASE_A), site_base_);
  ServerManager m(state_, options_with(pings_));
  Recorder rec(m);
  m.select_manual(QStringLiteral("http://b.test/"));
  // Pinning reports "connecting" at once and does not wait for a ping to confirm the server.
  EXPECT_EQ(rec.statuses, QStringList{"connecting"});
  ASSERT_EQ(rec.selections.size(), 1u);
  EXPECT_EQ(rec.selections[0], (std::pair<QString, QString>{BASE_B, "manual"}));
  EXPECT_EQ(state_.values.value(STATE_KEY_SERVER_MANUAL_BASE_URL), QString::fromLatin1(BASE_B));
  EXPECT_EQ(state_.values.value(STATE_KEY_SERVER_MANUAL_BASE_URL_SITE_BASE), site_base_);
  EXPECT_EQ(state_.values.value(STATE_KEY_SERVER_BASE_URL), QString::fromLatin1(BASE_B));
}

TEST_F(ServerManagerTest, StoreFailuresStillChangeTheStateInMemory) {
  ServerManager m(state_, options_with(pings_));
  // Set after the manager is built, so just the writes of the selection fail. The choice must
  // still apply and be announced; it is merely not remembered.
  state_.fail_writes = true;
  Recorder rec(m);
  m.select_manual(QString::fromLatin1(BASE_C));
  EXPECT_EQ(m.get_current_base_url(), QString::fromLatin1(BASE_C));
  EXPECT_EQ(rec.selections.size(), 1u);
}

TEST_F(ServerManagerTest, SignalsAreEmittedOutsideTheManagersLock) {
  ServerManager m(state_, options_with(pings_));
  QString seen_current;
  // Starts at -1 so that a signal that never came can be told from one that saw an empty list.
  qsizetype seen_servers = -1;
  // Direct connections: a receiver that reads the manager back would hang
  // if the lock were still held.
  QObject::connect(&m, &ServerManager::server_selected, &m, [&](const QString&, const QString&) {
    seen_current = m.get_current_base_url();
    seen_servers = m.get_servers_snapshot().size();
  }, Qt::DirectConnection);
  // The list was empty, so the added server becomes the choice and the signal fires within this
  // call, on this thread.
  m.add_local_server(ServerPanel::build_entry("", "10.9.9.9", "8080", "http"));
  EXPECT_EQ(seen_current, QStringLiteral("http://10.9.9.9:8080"));
  EXPECT_EQ(seen_servers, 1);
}

TEST_F(ServerManagerTest, AddingALocalServerExtendsTheCachedListAndChoosesAgain) {
  // Of the five cached entries two survive: the third repeats the base of A, the fourth is not an
  // object and the last has no address.
  cache_list(Json::array({server_entry("A", "http://a.test"),
                          Json{{"host", "b.test"}, {"port", 8080}, {"scheme", "HTTPS"}},
                          Json{{"url", "http://a.test/"}}, Json("junk"), Json{{"name", "no address"}}}),
             site_base_);
  ServerManager m(state_, options_with(pings_));
  Recorder rec(m);
  m.add_local_server(Json{{"name", "Mine"}, {"host", "c.test"}, {"port", 0}});

  const auto cached = json_parse(state_.values.value(STATE_KEY_DATA_SERVERS_CACHE));
  ASSERT_TRUE(cached && cached->is_array());
  // Two surviving entries plus the new one. The list is written back in normalised form, so the
  // parts of the second entry are now a base_url.
  ASSERT_EQ(cached->size(), 3u);
  EXPECT_EQ((*cached)[0]["base_url"], "http://a.test");
  EXPECT_EQ((*cached)[1]["base_url"], "https://b.test:8080");
  EXPECT_EQ((*cached)[2]["base_url"], "http://c.test");
  EXPECT_EQ((*cached)[2]["name"], "Mine");
  EXPECT_EQ(state_.values.value(STATE_KEY_DATA_SERVERS_CACHE_SITE_BASE), site_base_);
  EXPECT_EQ(bases(m.get_servers_snapshot()), (QStringList{"http://a.test", "https://b.test:8080", "http://c.test"}));
  ASSERT_EQ(rec.selections.size(), 1u);
  // Choosing again does not favour the added server: without any pings the scores tie and the
  // first in the list wins. Neither a request nor a ping was needed.
  EXPECT_EQ(rec.selections[0], (std::pair<QString, QString>{"http://a.test", "refresh"}));
  EXPECT_EQ(site_.request_count(), 0u);
  EXPECT_TRUE(pings_->asked.empty());
}

TEST_F(ServerManagerTest, AddingToAListOfAnotherSiteStartsAfresh) {
  cache_list(Json::array({server_entry("Old", "http://old.test")}), QStringLiteral("https://other-site.test"));
  ServerManager m(state_, options_with(pings_));
  // The stored list belongs to another site, so it must not be carried over and then recorded
  // under the present one.
  m.add_local_server(ServerPanel::build_entry("Mine", "m.test", "81", "http"));
  EXPECT_EQ(bases(m.get_servers_snapshot()), QStringList{"http://m.test:81"});
}

// ---- threads ----------------------------------------------------------------------------

TEST_F(ServerManagerTest, LoopChoosesTheBestServerThenReportsConnected) {
  cache_list(three_servers(), site_base_);
  // B alone answers, so A, chosen first because nothing has been pinged yet, has to lose its place
  // in a later cycle.
  pings_->set("b.test", true);
  ServerManager m(state_, options_with(pings_, 0.02));
  Recorder rec(m);
  m.start();
  m.start();  // a second start while the loop lives starts nothing
  // Two selections are the point to wait for: the first choice and the failover.
  ASSERT_TRUE(wait_until([&] { return rec.selections.size() >= 2; }));
  m.stop();
  EXPECT_TRUE(m._wait_for_threads(5000));
  // The threads have ended by now, but signals they emitted may still be queued for the recorder
  // and are delivered here.
  QCoreApplication::processEvents();
  // First the restored-less start picks A (no pings yet), then B wins.
  EXPECT_EQ(rec.selections[0], (std::pair<QString, QString>{BASE_A, "auto"}));
  EXPECT_EQ(rec.selections[1], (std::pair<QString, QString>{BASE_B, "failover"}));
  EXPECT_EQ(rec.statuses.first(), QStringLiteral("connecting"));
  // The cached list was enough; starting the loop must not ask the site when the stored list is
  // valid.
  EXPECT_EQ(site_.request_count(), 0u);
}

TEST_F(ServerManagerTest, RestoredBaseIsKeptWithoutASelection) {
  cache_list(three_servers(), site_base_);
  store_current(QString::fromLatin1(BASE_C), site_base_);
  pings_->set("c.test", true);
  ServerManager m(state_, options_with(pings_, 0.02));
  Recorder rec(m);
  m.start();
  // A restored base is confirmed by its ping, so "connected" is awaited here and not a selection.
  ASSERT_TRUE(wait_until([&] { return rec.statuses.contains(QStringLiteral("connected")); }));
  m.stop();
  EXPECT_TRUE(m._wait_for_threads(5000));
  EXPECT_TRUE(rec.selections.empty());
  EXPECT_EQ(m.get_current_base_url(), QString::fromLatin1(BASE_C));
}

TEST_F(ServerManagerTest, RefreshFetchesDespiteTheCacheAndChoosesWithReasonRefresh) {
  set_desktop_token(state_, QStringLiteral("tok"));
  cache_list(Json::array({server_entry("Cached", "http://cached.test")}), site_base_);
  site_.set_route("/api/public/data-servers/", StubResponse::json(200, R"([{"name": "Fresh", "base_url": "http://fresh.test"}])"));
  ServerManager m(state_, options_with(pings_));
  Recorder rec(m);
  // True forces the fetch although a valid list is cached. The work is done on another thread,
  // hence the wait for the recorded selection.
  m.refresh_from_server(true);
  ASSERT_TRUE(wait_until([&] { return !rec.selections.empty(); }));
  EXPECT_TRUE(m._wait_for_threads(5000));
  EXPECT_EQ(rec.selections[0], (std::pair<QString, QString>{"http://fresh.test", "refresh"}));
  EXPECT_EQ(rec.statuses.first(), QStringLiteral("connecting"));
  EXPECT_EQ(site_.request_count(), 1u);
  EXPECT_EQ(bases(rec.last), QStringList{"http://fresh.test"});
}

TEST_F(ServerManagerTest, StopThenStartAgainKeepsTheLoopRunning) {
  cache_list(Json::array({server_entry("A", BASE_A)}), site_base_);
  pings_->set("a.test", true);
  ServerManager m(state_, options_with(pings_, 0.02));
  Recorder rec(m);
  m.start();
  m.stop();
  // Started again straight after the stop, when the first loop may not have ended yet. The new
  // start must not be taken for a second start of a living loop, nor be ended by the earlier stop.
  m.start();
  // Waiting for two reports shows a loop that goes on, as a single one could come from a last
  // cycle before it ends.
  ASSERT_TRUE(wait_until([&] { return rec.statuses.count(QStringLiteral("connected")) >= 2; }));
  m.stop();
  EXPECT_TRUE(m._wait_for_threads(5000));
}

// A thread still pinging when the manager goes away finishes on its own
// data and touches neither the manager nor the store.
TEST_F(ServerManagerTest, ThreadOutlivingTheManagerPublishesNothing) {
  cache_list(Json::array({server_entry("A", BASE_A), server_entry("B", BASE_B)}), site_base_);
  store_current(QString::fromLatin1(BASE_A), site_base_);
  // "entered" tells the test that the thread is inside the ping, and "open" lets it out again.
  // Both are read and written under the mutex.
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  // Its value is never used; the reference count shows whether a copy of the ping function still
  // exists.
  auto probe = std::make_shared<int>(0);
  ServerManagerOptions o;
  o.loop_interval_s = 0.0;
  // A blocks until the gate opens and then fails; B answers, so the cycle
  // would fail over to B and store it.
  o.ping = [gate, probe](const QString& host, int) {
    if (host != QLatin1String("a.test")) return PingResult{true, 1.0};
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->entered = true;
    gate->cv.notify_all();
    gate->cv.wait(lock, [&] { return gate->open; });
    return PingResult{};
  };
  auto m = std::make_unique<ServerManager>(state_, std::move(o));
  // Clears what the move may have left in the options, so this frame holds no further reference to
  // the probe through the ping function.
  o = {};
  m->start();
  {
    std::unique_lock<std::mutex> lock(gate->mutex);
    // Without this wait the manager could be destroyed before the thread reaches the ping, and the
    // test would prove nothing.
    ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate->entered; }));
  }
  m.reset();  // gives up on the blocked thread after its short wait
  // Counted after the manager is gone and before the gate opens, so a later access to the store
  // can only come from the thread left behind.
  const int calls_before = state_.calls;
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->open = true;
  }
  gate->cv.notify_all();
  // The core, and the ping function holding the probe, go when the thread ends.
  ASSERT_TRUE(wait_until([&] { return probe.use_count() == 1; }));
  // Delivers anything that the thread may have queued, so a late write to the store would be
  // counted by the checks below.
  QCoreApplication::processEvents();
  EXPECT_EQ(state_.calls, calls_before);
  EXPECT_EQ(state_.values.value(STATE_KEY_SERVER_BASE_URL), QString::fromLatin1(BASE_A));
}

TEST_F(ServerManagerTest, BindsToTheSimulatorAsItsDataServer) {
  // The options below set no ping function, so the system's ping is used and has to work on this
  // machine.
  if (!ping_host(QStringLiteral("127.0.0.1")).ok) GTEST_SKIP() << "the system ping does not answer here";
  sim::SimServerThread sim;
  use_site(sim.base_url());
  set_desktop_token(state_, QStringLiteral("tok"));
  ServerManagerOptions o;
  o.loop_interval_s = 0.05;
  ServerManager m(state_, o);
  Recorder rec(m);
  m.start();
  ASSERT_TRUE(wait_until([&] { return rec.statuses.contains(QStringLiteral("connected")); }, 10000));
  m.stop();
  ASSERT_FALSE(rec.selections.empty());
  // The simulator is both the site and the one server in the list it returns, so the chosen base
  // equals the site's address.
  EXPECT_EQ(rec.selections[0], (std::pair<QString, QString>{sim.base_url(), "auto"}));
  ASSERT_EQ(rec.last.size(), 1);
  EXPECT_EQ(rec.last[0].host, QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(rec.last[0].rtt_ms.has_value());
  // With a token set, the public list is the first thing asked for, as in the header test above.
  EXPECT_EQ(sim.request_paths().front(), QStringLiteral("/api/public/data-servers/"));
  EXPECT_TRUE(m._wait_for_threads(5000));
}

}  // namespace
}  // namespace orvanta
