/*
 * Checks the symbol catalog sync from its candidate URLs up to the stored tables. The first tests
 * call the URL, header and reply-reading functions directly, and the fetch tests run the blocking
 * fetches against a local HTTP stub. The CatalogSyncTest cases drive SymbolCatalogSync over a real
 * CandleStore and read back its tables, status keys and log file. A result gets there in one of
 * two ways: through a worker, in which case the test must run the event loop until the sync is
 * idle, or through a direct apply_result call with a result built by hand.
 */
#include "servers/symbol_catalog_sync.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "servers/servers_fixture.h"
#include "sim/sim_server_thread.h"
#include "storage/candle_store.h"
#include "support/http_stub.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

using servers_testing::ServersTest;
using servers_testing::wait_until;
using test::HttpStub;
using test::StubRequest;
using test::StubResponse;

// ---- candidates -----------------------------------------------------------------

TEST(CatalogCandidates, UrlsPerApiBase) {
  // Both lists are compared with their order, because the fetches try the URLs in that order and
  // stop at the first one that gives rows.
  struct Case {
    const char* name;
    QString api_base;
    QStringList catalog;
    QStringList metadata;
  };
  const std::vector<Case> cases = {
      {"a server base with /backend/api",
       "http://s.test/backend/api/",
       {"http://s.test/api/proxy/catalog/", "http://s.test/backend/api/catalog/symbols?selected=1&status=active&visible=1",
        "http://s.test/backend/api/catalog/"},
       {"http://s.test/api/proxy/catalog/", "http://s.test/backend/api/chart/symbol-metadata",
        "http://s.test/backend/api/catalog/"}},
      {"an API base ending with /api/proxy tries the shared URL once",
       " http://s.test/api/proxy ",
       {"http://s.test/api/proxy/catalog/", "http://s.test/api/proxy/catalog/symbols?selected=1&status=active&visible=1"},
       {"http://s.test/api/proxy/catalog/", "http://s.test/api/proxy/chart/symbol-metadata"}},
      {"another letter case is cut too, but the URLs differ",
       "http://s.test/API/Proxy",
       {"http://s.test/api/proxy/catalog/", "http://s.test/API/Proxy/catalog/symbols?selected=1&status=active&visible=1",
        "http://s.test/API/Proxy/catalog/"},
       {"http://s.test/api/proxy/catalog/", "http://s.test/API/Proxy/chart/symbol-metadata",
        "http://s.test/API/Proxy/catalog/"}},
      {"any other API base is its own root",
       "http://s.test/v2",
       {"http://s.test/v2/api/proxy/catalog/", "http://s.test/v2/catalog/symbols?selected=1&status=active&visible=1",
        "http://s.test/v2/catalog/"},
       {"http://s.test/v2/api/proxy/catalog/", "http://s.test/v2/chart/symbol-metadata", "http://s.test/v2/catalog/"}},
      {"an empty root drops the first candidate",
       "/backend/api",
       {"/backend/api/catalog/symbols?selected=1&status=active&visible=1", "/backend/api/catalog/"},
       {"/backend/api/chart/symbol-metadata", "/backend/api/catalog/"}},
      {"no API base, no candidates", "  ", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(symbol_catalog_candidate_urls(c.api_base), c.catalog);
    EXPECT_EQ(chart_symbol_metadata_candidate_urls(c.api_base), c.metadata);
  }
  EXPECT_EQ(_server_root_from_api_base(QStringLiteral("http://s.test//backend/api")), QStringLiteral("http://s.test"));
}

TEST(CatalogCandidates, UniqueUrlsTrimAndKeepTheFirst) {
  EXPECT_EQ(_unique_urls({" http://a ", "", "http://b", "http://a", "   ", "http://b "}),
            (QStringList{"http://a", "http://b"}));
}

TEST(CatalogCandidates, HeadersCarryTheTokenOnlyWhenThereIsOne) {
  EXPECT_EQ(catalog_request_headers(QString()),
            (HttpHeaders{{"User-Agent", "Orvanta-NEXO"}, {"Accept", "application/json"}}));
  // The token is trimmed, then repeated in three headers, with the "Bearer " prefix only in
  // Authorization. A null token leaves out all three, so no empty credentials are sent.
  EXPECT_EQ(catalog_request_headers(QStringLiteral(" t1 ")),
            (HttpHeaders{{"User-Agent", "Orvanta-NEXO"},
                         {"Accept", "application/json"},
                         {"X-User-Token", "t1"},
                         {"X-Desktop-Token", "t1"},
                         {"Authorization", "Bearer t1"}}));
}

// ---- reading replies -----------------------------------------------------------------

Json catalog_row(const char* name, int priority, const char* display, const char* provider = nullptr,
                 const char* canonical = nullptr) {
  // Rows are compared as whole objects, so the texts a reply does not give must be present as
  // empty strings. A null provider or canonical stands for a reply that names only the symbol,
  // where the name fills both fields.
  return Json{{"name", name},
              {"priority", priority},
              {"provider_code", ""},
              {"broker_name", ""},
              {"broker_server_name", ""},
              {"account_type", ""},
              {"provider_symbol", provider ? provider : name},
              {"canonical_symbol", canonical ? canonical : name},
              {"display_symbol", display}};
}

// The "rows" list is used if it yields at least one entry; otherwise "symbols" is read. Symbol
// texts are turned into full rows, but when "symbols" holds an object, the object is passed on
// unchanged, lower case included, and a text beside it is dropped.
TEST(CatalogRows, ReadFromRowsOrSymbols) {
  struct Case {
    const char* name;
    const char* reply;
    Json expected;
  };
  // Priority counts from 1, but over different things. In "rows" it is the position in the list,
  // so the blank second entry uses up 2 and GBPUSD gets 3. In "symbols" the blank is removed
  // before counting, so GBPUSD gets 2, and the number 7 is left out because it is not a text.
  const std::vector<Case> cases = {
      {"rows keep the positions of skipped entries",
       R"({"rows": [{"symbol": "eurusd"}, {"symbol": "  "}, {"symbol": " gbpusd "}]})",
       Json::array({catalog_row("EURUSD", 1, "EURUSD"), catalog_row("GBPUSD", 3, "GBPUSD")})},
      {"symbol texts drop blanks before counting", R"({"symbols": ["eurusd", " ", "gbpusd", 7]})",
       Json::array({catalog_row("EURUSD", 1, "EURUSD"), catalog_row("GBPUSD", 2, "GBPUSD")})},
      {"empty rows fall back to symbols", R"({"rows": [], "symbols": ["xauusd"]})",
       Json::array({catalog_row("XAUUSD", 1, "XAUUSD")})},
      {"name and display name", R"({"rows": [{"name": "xauusd", "display_name": "gold"}]})",
       Json::array({catalog_row("XAUUSD", 1, "GOLD")})},
      {"provider and canonical symbols are upper-cased",
       R"({"rows": [{"symbol": "btcusd", "provider_symbol": " btcusd.x ", "canonical_symbol": "xbtusd", "provider_code": " p1 ", "account_type": "demo"}]})",
       [] {
         // Symbols are trimmed and upper-cased, " btcusd.x " becoming "BTCUSD.X", while the
         // provider code is only trimmed: " p1 " becomes "p1" and keeps its small letter.
         Json r = catalog_row("BTCUSD", 1, "BTCUSD", "BTCUSD.X", "XBTUSD");
         r["provider_code"] = "p1";
         r["account_type"] = "demo";
         return Json::array({r});
       }()},
      {"rows without symbols leave the symbol objects as they stand",
       R"({"rows": [{"x": 1}], "symbols": [{"display_symbol": "ethusd"}, "btcusd"]})",
       Json::array({Json{{"display_symbol", "ethusd"}}})},
      {"neither list gives nothing", R"({"data": [{"symbol": "eurusd"}]})", Json::array()},
      {"rows not a list", R"({"rows": {"symbol": "eurusd"}})", Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = json_parse(std::string_view(c.reply));
    // Has to be an ASSERT: an EXPECT would carry on and dereference an empty optional in the next
    // line.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(catalog_rows_from_reply(*reply), c.expected) << catalog_rows_from_reply(*reply).dump();
  }
}

// An entry is kept only with a symbol, nonzero digits and a nonzero point. One bad value drops its
// own entry and raises no error for the reply as a whole.
TEST(CatalogRows, MetadataFromRows) {
  struct Case {
    const char* name;
    const char* reply;
    Json expected;
  };
  const auto meta = [](const char* s, long long d, double p, double v) {
    return Json{{"symbol", s}, {"digits", d}, {"point", p}, {"point_value_usd", v}};
  };
  // Numbers may arrive as text, so "3" gives 3 digits, and fractions are cut, not rounded: 2.9
  // gives 2. A missing point value becomes 0.0 and the entry stays, but one that cannot be
  // converted, such as "x", drops the entry.
  const std::vector<Case> cases = {
      {"point_value stands in for point_value_usd", R"({"rows": [{"symbol": "eurusd", "digits": 5, "point": 0.00001, "point_value": 1}]})",
       Json::array({meta("EURUSD", 5, 0.00001, 1.0)})},
      {"point_value_usd wins over point_value",
       R"({"rows": [{"symbol": "usdjpy", "digits": "3", "point": "0.001", "point_value_usd": 0.67, "point_value": 100}]})",
       Json::array({meta("USDJPY", 3, 0.001, 0.67)})},
      {"zero digits, zero point and blank symbols are dropped",
       R"({"rows": [{"symbol": "a", "digits": 0, "point": 0.1}, {"symbol": "b", "digits": 2}, {"symbol": " ", "digits": 2, "point": 0.01}, {"symbol": "c", "digits": 2.9, "point": 0.01}]})",
       Json::array({meta("C", 2, 0.01, 0.0)})},
      {"values that do not convert drop the entry",
       R"({"rows": [{"symbol": "a", "digits": "two", "point": 0.1}, {"symbol": "b", "digits": 2, "point": [1]}, {"symbol": "d", "digits": 1, "point": 0.1, "point_value_usd": "x"}]})",
       Json::array()},
      {"without usable rows the symbol objects stand",
       R"({"rows": [], "symbols": [{"symbol": "x", "digits": 2, "point": 0.01, "point_value_usd": 1}, "y"]})",
       Json::array({Json{{"symbol", "x"}, {"digits", 2}, {"point", 0.01}, {"point_value_usd", 1}}})},
      {"only rows count", R"({"data": [{"symbol": "eurusd", "digits": 5, "point": 0.00001}]})", Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = json_parse(std::string_view(c.reply));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(chart_metadata_rows_from_reply(*reply), c.expected) << chart_metadata_rows_from_reply(*reply).dump();
  }
}

// ---- fetches --------------------------------------------------------------------------

TEST(CatalogFetch, FirstCandidateWithRowsWins) {
  HttpStub stub;
  // A 200 reply with no rows does not end the search; the fetch goes on to the next candidate.
  stub.set_route("/api/proxy/catalog/", StubResponse::json(200, R"({"rows": []})"));
  stub.set_route("/backend/api/catalog/symbols", StubResponse::json(200, R"({"rows": [{"symbol": "eurusd"}]})"));
  const QString api = stub.url("/backend/api");
  const CatalogFetchResult r = _fetch_symbol_catalog_blocking(api, QString());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.error, QString());
  // The result names the candidate that gave the rows, not the first one tried.
  EXPECT_EQ(r.url, api + QStringLiteral("/catalog/symbols?selected=1&status=active&visible=1"));
  const auto reqs = stub.requests();
  // Exactly two requests, as the third candidate must not be asked once the second has answered
  // with rows. The check is an ASSERT because reqs[1] is read below.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].query, QByteArray("selected=1&status=active&visible=1"));
  for (const StubRequest& q : reqs) {
    EXPECT_EQ(q.header("User-Agent"), QByteArray("Orvanta-NEXO"));
    EXPECT_FALSE(q.has_header("X-User-Token"));
    EXPECT_FALSE(q.has_header("Authorization"));
  }
}

TEST(CatalogFetch, FailuresFollowTheLastCandidateTried) {
  struct Case {
    const char* name;
    StubResponse third;
    // Anchored patterns pin the fixed codes the sync tells apart. The loose ones look for a
    // telling part of a longer description, such as the status number.
    QString error_pattern;
  };
  const std::vector<Case> cases = {
      {"an answer without rows", StubResponse::json(200, R"({"rows": []})"), "^empty$"},
      {"an empty body", StubResponse(200), "^empty$"},
      {"JSON that is not an object", StubResponse::json(200, "[1, 2]"), "^invalid_payload$"},
      {"unparsable JSON", StubResponse::json(200, "{nope"), "JSON"},
      {"an error status", StubResponse::json(503, "{}"), "503"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpStub stub;
    // The first two candidates fail in ways of their own, a 500 and a JSON array, so the test can
    // tell whether an earlier error leaks into the result. With an empty "rows" list from the
    // third, the error must be "empty", not something about the 500 before it.
    stub.set_route("/api/proxy/catalog/", StubResponse::json(500, "{}"));
    stub.set_route("/backend/api/chart/symbol-metadata", StubResponse::json(200, "[]"));
    stub.set_route("/backend/api/catalog/", c.third);
    const QString api = stub.url("/backend/api");
    const CatalogFetchResult r = _fetch_chart_symbol_metadata_blocking(api, QStringLiteral("tok"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_TRUE(r.error.contains(QRegularExpression(c.error_pattern))) << r.error.toStdString();
    EXPECT_EQ(r.url, api + QStringLiteral("/catalog/"));
    // Every candidate is tried before the fetch gives up.
    EXPECT_EQ(stub.request_count(), 3u);
    EXPECT_EQ(stub.requests()[0].header("X-Desktop-Token"), QByteArray("tok"));
  }
}

TEST(CatalogFetch, NoApiBaseMakesNoRequest) {
  // Trimming the blanks leaves "/", and dropping the slash at the end leaves nothing, so this
  // counts as no API base. The token makes no difference.
  const CatalogFetchResult r = _fetch_symbol_catalog_blocking(QStringLiteral(" / "), QStringLiteral("tok"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, QStringLiteral("no_api_base"));
  EXPECT_EQ(r.url, QString());
}

TEST(CatalogFetch, UnreachableServerIsAFailureWithItsDescription) {
  HttpStub stub;
  const QString api = stub.url("/backend/api");
  // The stub runs only to get a loopback URL. It is stopped before the sync, so nothing answers
  // there and the connection itself fails.
  stub.stop();
  const CatalogSyncResult r = run_symbol_catalog_sync(api, QString());
  EXPECT_FALSE(r.catalog_ok);
  EXPECT_FALSE(r.meta_ok);
  EXPECT_FALSE(r.catalog_err.isEmpty());
  // "empty" would mean that a server answered without rows, which must stay distinct from not
  // reaching one.
  EXPECT_NE(r.catalog_err, QStringLiteral("empty"));
  EXPECT_EQ(r.meta_url, api + QStringLiteral("/catalog/"));
  EXPECT_EQ(r.api_base, api);
}

// ---- the window's sync -------------------------------------------------------------------

const char* const STATUS_KEYS[] = {
    STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_URL,         STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS,
    STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_COUNT,       STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR,
    STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_URL,  STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE,
    STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS, STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_COUNT,
    STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR,
};

// Adds a seeded store to the server fixture, and hooks that record what the sync reports:
// busy_calls_ keeps each busy change with its message in order, and applied_ counts the calls of
// the applied hook. The tests that need a sync build it with make_sync, after setting api_base_ or
// before the sync first needs it.
class CatalogSyncTest : public ServersTest {
 protected:
  void SetUp() override {
    ServersTest::SetUp();
    store_ = std::make_unique<CandleStore>(config::db_file());
    // Three symbols but two metadata rows, so a kept count of 3 or 2 also shows which table it was
    // taken from.
    store_->replace_symbol_catalog(Json::array({Json{{"name", "AAA"}}, Json{{"name", "BBB"}}, Json{{"name", "CCC"}}}));
    store_->replace_chart_symbol_metadata(Json::array(
        {Json{{"symbol", "AAA"}, {"digits", 2}, {"point", 0.01}, {"point_value_usd", 1.0}},
         Json{{"symbol", "BBB"}, {"digits", 3}, {"point", 0.001}, {"point_value_usd", 1.0}}}));
  }
  void TearDown() override {
    // The sync was built on *store_, so it goes before the store. Leaving both to the destructor
    // would keep them alive past the base TearDown, which removes the site base and the sealer.
    sync_.reset();
    store_.reset();
    ServersTest::TearDown();
  }

  SymbolCatalogSync& make_sync(SymbolCatalogSync::Hooks extra = {}) {
    // Takes the token and start_worker hooks from the caller but replaces api_base, set_busy and
    // applied with the fixture's own, whatever was passed in. A second call destroys the previous
    // sync, so a reference returned earlier must not be used after it.
    SymbolCatalogSync::Hooks h = std::move(extra);
    // Reads the member at each call, so a test can change api_base_ on a sync that already exists.
    h.api_base = [this] { return api_base_; };
    if (!h.token) h.token = [] { return QString(); };
    h.set_busy = [this](bool busy, const QString& msg) { busy_calls_.push_back({busy, msg}); };
    h.applied = [this] { ++applied_; };
    sync_ = std::make_unique<SymbolCatalogSync>(*store_, std::move(h));
    return *sync_;
  }

  // The default tells a key that was never written from one stored as an empty text, which is what
  // a successful sync leaves as its last error.
  QString state(const char* key) { return store_->get_state(QString::fromLatin1(key), QStringLiteral("<unset>")); }

  QStringList log_messages() const {
    QFile f(symbol_catalog_sync_log_path());
    // With no log file the list is empty, so a test that expects messages fails in its own
    // comparison.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "));
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // EXPECT and not ASSERT, since the fatal form returns without a value and so compiles only
      // in functions returning void.
      EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
      // The stamp is 22 characters long: a bracket, 10 for the date, a space, 8 for the time, a
      // bracket and a space.
      out << line.mid(22);
    }
    return out;
  }

  // Both conditions are needed: a queued sync may be waiting while there is no worker, and a
  // worker may still be there with nothing queued.
  bool idle() const { return sync_ && !sync_->worker() && !sync_->sync_pending(); }

  std::unique_ptr<CandleStore> store_;
  std::unique_ptr<SymbolCatalogSync> sync_;
  QString api_base_;
  std::vector<std::pair<bool, QString>> busy_calls_;
  int applied_ = 0;
};

TEST_F(CatalogSyncTest, SyncAgainstTheSimulatorStoresBothTablesStatusAndLog) {
  sim::SimServerThread sim;
  api_base_ = sim.base_url() + QStringLiteral("/backend/api");
  SymbolCatalogSync::Hooks hooks;
  hooks.token = [] { return QStringLiteral("tok"); };
  SymbolCatalogSync& s = make_sync(std::move(hooks));
  int results = 0;
  // Connected before the sync starts, so the signal cannot be missed.
  QObject::connect(&s, &SymbolCatalogSync::result_applied, [&] { ++results; });

  s.sync_symbols_from_server(false);
  EXPECT_NE(s.worker(), nullptr);
  ASSERT_TRUE(wait_until([&] { return results == 1 && idle(); }));

  // Catalog and metadata both come from the shared proxy URL, the first candidate of each list, as
  // the simulator's reply there has usable rows for both.
  const QString url = sim.base_url() + QStringLiteral("/api/proxy/catalog/");
  EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_API_BASE), api_base_);
  EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_URL), url);
  EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS), QStringLiteral("ok"));
  EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_COUNT), QStringLiteral("10"));
  EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR), QString());
  EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_URL), url);
  EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE), api_base_);
  EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS), QStringLiteral("ok"));
  EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_COUNT), QStringLiteral("10"));
  EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_ERROR), QString());
  EXPECT_EQ(s.last_sync_base(), api_base_);

  EXPECT_EQ(store_->get_symbols(), config::default_symbols());
  struct Digits {
    const char* symbol;
    long long digits;
    double point;
  };
  // Digits and point must agree, the point being 10 to the power of minus digits: 5 digits go with
  // 0.00001 and 1 digit with 0.1.
  for (const Digits& d : {Digits{"XAUUSD", 2, 0.01}, Digits{"EURUSD", 5, 0.00001}, Digits{"USDJPY", 3, 0.001},
                          Digits{"BTCUSD", 2, 0.01}, Digits{"DJIUSD", 1, 0.1}}) {
    SCOPED_TRACE(d.symbol);
    const auto m = store_->get_chart_symbol_metadata(QString::fromLatin1(d.symbol));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->digits, d.digits);
    EXPECT_DOUBLE_EQ(m->point, d.point);
    EXPECT_GT(m->point_value_usd, 0.0);
  }

  EXPECT_EQ(log_messages(), (QStringList{QStringLiteral("start api_base='%1'").arg(api_base_),
                                         QStringLiteral("catalog ok count=10 url=%1").arg(url),
                                         QStringLiteral("chart_metadata ok count=10 url=%1").arg(url)}));
  // front() and back() are undefined on an empty vector, so an empty one has to end the test here.
  // Only the first and last calls are pinned, which leaves the sync free to report progress in
  // between.
  ASSERT_FALSE(busy_calls_.empty());
  EXPECT_EQ(busy_calls_.front(), (std::pair<bool, QString>{true, CATALOG_MSG_REFRESHING}));
  EXPECT_EQ(busy_calls_.back(), (std::pair<bool, QString>{false, QString()}));
  // One call for the whole result, although two tables were replaced.
  EXPECT_EQ(applied_, 1);
  const auto reqs = sim.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0].header("X-User-Token"), QByteArray("tok"));
}

// The codes "no_api_base" and "empty" are carried into the status after "fallback:", while any
// other text tried here becomes "fallback:error" and is found only in the error key and the log.
TEST_F(CatalogSyncTest, ResultsWithoutRowsKeepTheTablesAndRecordTheFallback) {
  struct Case {
    const char* name;
    QString error;
    QString url;
    QString status;
    QString stored_error;
    QString logged_error;
  };
  // Longer than both limits, so each cut shows: 2500 characters become 2000 in the state and 300
  // in the log.
  const QString long_error = QStringLiteral("x").repeated(2500);
  const std::vector<Case> cases = {
      {"no API base", "no_api_base", "", "fallback:no_api_base", "no_api_base", "no_api_base"},
      {"no rows", "empty", "http://s.test/backend/api/catalog/", "fallback:empty", "empty", "empty"},
      {"a failure", long_error, "http://s.test/backend/api/catalog/", "fallback:error", long_error.left(2000),
       long_error.left(300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log grows from one sync to the next, so the lines of the previous case must go before
    // the exact comparison below.
    QFile::remove(symbol_catalog_sync_log_path());
    api_base_ = c.error == QLatin1String("no_api_base") ? QString() : QStringLiteral("http://s.test/backend/api");
    SymbolCatalogSync& s = make_sync();
    CatalogSyncResult r;
    r.api_base = api_base_;
    r.catalog_err = r.meta_err = c.error;
    r.catalog_url = r.meta_url = c.url;
    s.apply_result(r);

    EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS), c.status);
    EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_COUNT), QStringLiteral("3"));
    EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR), c.stored_error);
    EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_URL), c.url);
    EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS), c.status);
    EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_COUNT), QStringLiteral("2"));
    // A fallback leaves this key alone, and last_sync_base() stays empty as well, so neither
    // claims a base that gave no rows.
    EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE), QStringLiteral("<unset>"));
    EXPECT_EQ(store_->get_symbols(), (QStringList{"AAA", "BBB", "CCC"}));
    EXPECT_EQ(store_->list_chart_symbol_metadata().size(), 2u);
    EXPECT_EQ(s.last_sync_base(), QString());
    EXPECT_EQ(log_messages(),
              (QStringList{QStringLiteral("%1 keep_existing=3 url=%2 err=%3").arg(c.status, c.url, c.logged_error),
                           QStringLiteral("%1 keep_existing_metadata=2 url=%2 err=%3").arg(c.status, c.url, c.logged_error)}));
  }
}

TEST_F(CatalogSyncTest, StaleResultWritesNothing) {
  api_base_ = QStringLiteral("http://new.test/backend/api");
  SymbolCatalogSync& s = make_sync();
  CatalogSyncResult r;
  // The base differs from the current one, as after a change of server during a fetch. The result
  // is otherwise complete and successful, so the base alone must be the reason to discard it. The
  // slash at the end is missing from the logged text, which shows that the base is normalized
  // first.
  r.api_base = QStringLiteral("http://old.test/backend/api/");
  r.catalog_ok = r.meta_ok = true;
  r.catalog_rows = Json::array({Json{{"name", "ZZZ"}}});
  r.meta_rows = Json::array({Json{{"symbol", "ZZZ"}, {"digits", 2}, {"point", 0.01}, {"point_value_usd", 1}}});
  r.catalog_url = r.meta_url = QStringLiteral("http://old.test/api/proxy/catalog/");
  s.apply_result(r);

  for (const char* key : STATUS_KEYS) EXPECT_EQ(state(key), QStringLiteral("<unset>")) << key;
  EXPECT_EQ(store_->get_symbols(), (QStringList{"AAA", "BBB", "CCC"}));
  EXPECT_EQ(store_->list_chart_symbol_metadata().size(), 2u);
  EXPECT_EQ(applied_, 0);
  // A discarded result must not touch the busy display either, not even to clear it.
  EXPECT_TRUE(busy_calls_.empty());
  EXPECT_EQ(log_messages(),
            QStringList{"ignore stale catalog result api_base='http://old.test/backend/api' "
                        "current='http://new.test/backend/api'"});
}

TEST_F(CatalogSyncTest, StoreFailureWhileReplacingRecordsAnErrorAndKeepsTheRows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(config::db_file().toUtf8().constData(), &db), SQLITE_OK);
  // A trigger belongs to the schema in the database file, so one created over this second
  // connection also fires for the store's own inserts. RAISE(ABORT) makes the insert fail with the
  // given message, which the test looks for in the stored error.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER block_symbols BEFORE INSERT ON symbols BEGIN SELECT RAISE(ABORT, 'blocked by test'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  api_base_ = QStringLiteral("http://s.test/backend/api");
  SymbolCatalogSync& s = make_sync();
  CatalogSyncResult r;
  r.api_base = api_base_;
  r.catalog_ok = r.meta_ok = true;
  r.catalog_rows = Json::array({Json{{"name", "ZZZ"}}});
  r.meta_rows = Json::array({Json{{"symbol", "ZZZ"}, {"digits", 2}, {"point", 0.01}, {"point_value_usd", 1}}});
  r.catalog_url = r.meta_url = QStringLiteral("http://s.test/api/proxy/catalog/");
  s.apply_result(r);

  EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS), QStringLiteral("fallback:error"));
  EXPECT_TRUE(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_ERROR).contains(QStringLiteral("blocked by test")));
  // Replacing must be all or nothing: the failed insert may not cost the three rows that were
  // there before.
  EXPECT_EQ(store_->get_symbols(), (QStringList{"AAA", "BBB", "CCC"}));
  EXPECT_EQ(s.last_sync_base(), QString());
  // The metadata half still applies.
  EXPECT_EQ(state(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_STATUS), QStringLiteral("ok"));
  // The single ZZZ row has replaced the two seeded ones, so the tables are saved independently and
  // a failure in the first does not stop the second.
  EXPECT_EQ(store_->list_chart_symbol_metadata().size(), 1u);
  const QStringList log = log_messages();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0], QStringLiteral("apply error while saving symbol catalog"));
  EXPECT_EQ(log[1], QStringLiteral("chart_metadata ok count=1 url=http://s.test/api/proxy/catalog/"));
}

// The first sync blocks in the server; every request made meanwhile
// collapses into one more forced sync.
TEST_F(CatalogSyncTest, ForcedRequestsDuringASyncCollapseIntoOneMore) {
  // Holds the stub's replies back until the test opens it. The mutex guards both open and entered,
  // as the handler and the test use them from different threads.
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int entered = 0;
  };
  // Shared ownership lets the handler keep its own reference, so the gate lives as long as either
  // side needs it.
  auto gate = std::make_shared<Gate>();
  HttpStub stub;
  stub.set_handler([gate](const StubRequest&) {
    std::unique_lock<std::mutex> lock(gate->mutex);
    ++gate->entered;
    gate->cv.notify_all();
    // The gate is never closed again, so the requests of the second sync pass straight through.
    gate->cv.wait(lock, [&] { return gate->open; });
    return StubResponse::json(200, R"({"rows": [{"symbol": "eurusd", "digits": 5, "point": 0.00001}]})");
  });
  api_base_ = stub.url("/backend/api");
  SymbolCatalogSync& s = make_sync();
  int started = 0;
  int results = 0;
  QObject::connect(&s, &SymbolCatalogSync::sync_started, [&] { ++started; });
  QObject::connect(&s, &SymbolCatalogSync::result_applied, [&] { ++results; });

  s.sync_symbols_from_server(false);
  {
    std::unique_lock<std::mutex> lock(gate->mutex);
    // Waits until a request is inside the handler; only then do the calls below surely fall within
    // a running sync. The time limit turns a sync that never sends anything into a failure, not a
    // hang.
    ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate->entered >= 1; }));
  }
  s.sync_symbols_from_server(true);
  s.sync_symbols_from_server(true);
  // An unforced call between the forced ones neither adds a run nor cancels the one already
  // queued.
  s.sync_symbols_from_server(false);
  s.sync_symbols_from_server(true);
  EXPECT_TRUE(s.sync_pending());
  EXPECT_EQ(started, 1);
  EXPECT_EQ(busy_calls_.back(), (std::pair<bool, QString>{true, CATALOG_MSG_QUEUED}));
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    // Set under the mutex, so the handler cannot check the old value and then miss the
    // notification before it starts waiting.
    gate->open = true;
  }
  gate->cv.notify_all();

  ASSERT_TRUE(wait_until([&] { return results == 2 && idle(); }));
  // One more turn of the event loop gives a surplus third sync the chance to start, so the counts
  // below would show it.
  QCoreApplication::processEvents();
  EXPECT_TRUE(wait_until([&] { return idle(); }));
  EXPECT_EQ(started, 2);
  EXPECT_EQ(results, 2);
  EXPECT_EQ(log_messages().filter(QRegularExpression(QStringLiteral("^start "))).size(), 2);
  EXPECT_EQ(busy_calls_.back(), (std::pair<bool, QString>{false, QString()}));
}

TEST_F(CatalogSyncTest, WorkerThatCannotStartSyncsOnTheCallingThread) {
  HttpStub stub;
  stub.set_default(StubResponse::json(200, R"({"rows": [{"symbol": "gbpusd", "digits": 5, "point": 0.00001}]})"));
  api_base_ = stub.url("/backend/api");
  std::vector<QThread*> offered;
  SymbolCatalogSync::Hooks hooks;
  // Returning false tells the sync that the worker did not start. The pointer is kept so that the
  // test can delete the thread.
  hooks.start_worker = [&](QThread* w) {
    offered.push_back(w);
    return false;
  };
  SymbolCatalogSync& s = make_sync(std::move(hooks));
  // No wait follows, because the fetch and the saving must both be finished when this call
  // returns.
  s.sync_symbols_from_server(true);
  EXPECT_EQ(offered.size(), 1u);
  EXPECT_EQ(s.worker(), nullptr);
  EXPECT_EQ(state(STATE_KEY_SYMBOL_CATALOG_SYNC_LAST_STATUS), QStringLiteral("ok"));
  EXPECT_EQ(store_->get_symbols(), QStringList{"GBPUSD"});
  EXPECT_EQ(applied_, 1);
  EXPECT_EQ(busy_calls_.back(), (std::pair<bool, QString>{false, QString()}));
  // The registry owns a worker it was offered.
  for (QThread* w : offered) delete w;
}

}  // namespace
}  // namespace orvanta
