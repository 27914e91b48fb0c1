/*
 * Checks a polling chart feed, mainly against an in-process simulator of the trading proxy: what
 * it sends, what it emits and how it counts failures. Replies are scripted and request lines read
 * back through sim.run, while the feed's signals are collected under one mutex. Some calls go
 * through the feed and need waiting; calls on the core are inspected as soon as they return. The
 * time zone is process-wide state, so tests that compare range texts pin it for a scope.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "feeds/proxy_chart_feed.h"
#include "feeds/proxy_chart_feed_core.h"
#include "sim/sim_server_thread.h"
#include "sim/trading_proxy.h"
#include "storage/candle_store.h"

#include "feed_fixture.h"

namespace orvanta {
namespace {

using sim::SimServer;
using test::wait_for_sim;

const QString FULL = QStringLiteral(":BTCUSD");
const ProxyChartFeedCore::Pair PAIR{FULL, QStringLiteral("M1")};

// Sets TZ for one scope and puts the old value back.
class TzScope {
 public:
  explicit TzScope(const char* tz) {
    // The old value is copied because setenv may invalidate the pointer getenv returned. An unset
    // TZ leaves _old empty, and the destructor then removes the variable instead of setting it to
    // an empty text.
    if (const char* old = std::getenv("TZ")) _old = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TzScope() {
    if (_old) {
      ::setenv("TZ", _old->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> _old;
};

// A polling feed on a temporary store against the simulator's trading
// proxy, which knows the session "sess-1".
struct ProxyRig {
  ProxyRig() {
    EXPECT_TRUE(dir.isValid());
    store = std::make_unique<CandleStore>(dir.filePath(QStringLiteral("cache.sqlite")));
    sim.run([this](SimServer& s) {
      s.state()["trading_proxy"]["sessions"]["sess-1"] = "1001";
      port = sim::SimTradingProxy::of(s)->port();
    });
    // The getter takes the same non-recursive mutex that guards events and pages, so a test must
    // not hold it while calling into the feed.
    feed = std::make_unique<ProxyChartFeed>(store.get(), [this] {
      std::lock_guard<std::mutex> guard(mutex);
      return connection;
    });
    // The blanks around the host are test input: requests from this rig are expected to arrive, so
    // the feed has to trim them.
    connection = {QStringLiteral(" 127.0.0.1 "), port, QStringLiteral("sess-1")};
    // These connections have no context object, so each slot runs directly in the thread that
    // emits the signal; hence the lock around the shared vectors.
    QObject::connect(feed.get(), &ProxyChartFeed::history_synced, [this](const QString& s, const QString& tf) {
      record("history_synced " + (s + " " + tf).toStdString());
    });
    QObject::connect(feed.get(), &ProxyChartFeed::bars_snapshot, [this](const QString&, const QString&, const BarList& b) {
      record("bars_snapshot " + std::to_string(b.size()));
    });
    QObject::connect(feed.get(), &ProxyChartFeed::last_bar, [this](const QString&, const QString&, const BarRecord& b) {
      record("last_bar " + b.dump());
    });
    QObject::connect(feed.get(), &ProxyChartFeed::history_before, [this](const QString&, const QString&, const Json& page) {
      std::lock_guard<std::mutex> guard(mutex);
      pages.push_back(page);
    });
  }
  // events and pages are declared after feed and so are destroyed before it; the feed is stopped
  // here while the vectors its slots write to still exist.
  ~ProxyRig() { feed->stop(); }

  ProxyChartFeedCore& core() { return feed->core(); }
  void record(const std::string& e) {
    std::lock_guard<std::mutex> guard(mutex);
    events.push_back(e);
  }
  std::vector<std::string> recorded() {
    std::lock_guard<std::mutex> guard(mutex);
    return events;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    sim.run([&](SimServer& s) {
      for (const auto& l : s.state()["trading_proxy"]["lines"]) out.push_back(l.get<std::string>());
    });
    return out;
  }
  void script(const std::vector<Json>& replies) {
    sim.run([&](SimServer& s) {
      Json list = Json::array();
      for (const auto& r : replies) list.push_back(json_ordinary(r));
      s.state()["trading_proxy"]["next_reply"] = list;
    });
  }
  // Builds a successful reply of n one-minute bars in ascending order. With first 1700000000 and n
  // 3 the newest bar opens at 1700000120.
  static Json candles(std::int64_t first, int n, double close = 1.5) {
    Json rows = Json::array();
    for (int i = 0; i < n; ++i)
      rows.push_back(Json{{"time", first + 60 * i}, {"open", 1.0}, {"high", 2.0}, {"low", 0.5}, {"close", close},
                          {"tick_volume", 3}});
    return Json{{"ok", true}, {"data", Json{{"candles", rows}}}};
  }

  sim::SimServerThread sim;
  QTemporaryDir dir;
  std::unique_ptr<CandleStore> store;
  int port = 0;
  std::mutex mutex;
  ProxyChartConnection connection;
  std::unique_ptr<ProxyChartFeed> feed;
  std::vector<std::string> events;
  std::vector<Json> pages;
};

TEST(ProxyChartFeed, RequestLineAndSnapshotSignals) {
  ProxyRig r;
  // Blanks must be trimmed and both names upper-cased. The signals then carry ":BTCUSD", while the
  // request line carries "BTCUSD" without the colon.
  r.feed->request_bars(QStringLiteral(" :btcusd "), QStringLiteral("m1"), 5);
  ASSERT_TRUE(wait_for_sim([&] { return r.recorded().size() >= 2; }));
  EXPECT_EQ(r.recorded(), (std::vector<std::string>{"bars_snapshot 5", "history_synced :BTCUSD M1"}));
  const auto lines = r.lines();
  ASSERT_EQ(lines.size(), 1u);
  // The pattern pins key order and the blank after each colon and comma, not just the content;
  // only the id may vary.
  static const QRegularExpression shape(
      R"(^\{"cmd": "candles\.get", "symbol": "BTCUSD", "timeframe": "M1", "start_pos": 0, "count": 5, )"
      R"("id": "[0-9a-f]{32}", "session": "sess-1"\}$)");
  EXPECT_TRUE(shape.match(QString::fromStdString(lines[0])).hasMatch()) << lines[0];
  const Json stats = r.feed->get_stats_map();
  // The extra byte is the newline that ends the request line.
  EXPECT_EQ(stats["bytes_up"], static_cast<double>(lines[0].size() + 1));
  EXPECT_EQ(stats["requests"], 1.0);
  EXPECT_EQ(stats["errors"], 0.0);
  EXPECT_GT(stats["bytes_down"].get<double>(), 100.0);
  const Json stored = r.store->get_bars(FULL, QStringLiteral("M1"));
  EXPECT_EQ(stored.size(), 5u);
  EXPECT_TRUE(r.store->get_current_bar(FULL, QStringLiteral("M1")).has_value());
}

TEST(ProxyChartFeed, NewestBarOnlyWhenItChanged) {
  ProxyRig r;
  const std::int64_t t = 1'700'000'000;
  // All three replies have the same bar times, and only the third changes a price. The first call
  // emits since nothing was emitted before, the second is suppressed, and the third emits because
  // close went from 1.5 to 1.75.
  r.script({ProxyRig::candles(t, 3), ProxyRig::candles(t, 3), ProxyRig::candles(t, 3, 1.75)});
  r.core()._emit_last_bar(PAIR);
  r.core()._emit_last_bar(PAIR);
  EXPECT_EQ(r.recorded().size(), 1u) << "the same time and prices emit nothing";
  r.core()._emit_last_bar(PAIR);
  const auto events = r.recorded();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[1].find("\"close\":1.75"), std::string::npos) << events[1];
  EXPECT_NE(events[1].find("\"time\":1700000120"), std::string::npos);
}

TEST(ProxyChartFeed, OlderPageRangeAndCut) {
  ProxyRig r;
  TzScope utc("UTC");
  const std::int64_t before = 1'700'000'000;
  struct Case {
    const char* name;
    std::int64_t count;
    int rows;
    std::int64_t span;
    std::size_t kept;
    bool has_more;
    const char* from_text;
  };
  // The span is twice the count in bar steps: 2 * 2000 * 60 = 240000 seconds. For count 10 that
  // would be 1200, so a floor of fifty steps applies and gives 50 * 60 = 3000. has_more is true
  // only where the full count was kept.
  const std::vector<Case> cases = {
      {"M1 x 2000", 2000, 2500, 240000, 2000, true, "2023-11-12 03:33:19"},
      {"1999 rows", 2000, 1999, 240000, 1999, false, "2023-11-12 03:33:19"},
      {"count 10: fifty steps", 10, 4, 3000, 4, false, "2023-11-14 21:23:19"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r.sim.run([](SimServer& s) { s.state()["trading_proxy"]["lines"] = Json::array(); });
    {
      std::lock_guard<std::mutex> guard(r.mutex);
      r.pages.clear();
    }
    r.script({ProxyRig::candles(before - 60 * c.rows, c.rows)});
    r.core()._emit_history_before(PAIR, before, c.count, QStringLiteral("req-9"));
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 1u);
    const Json sent = *json_parse(lines[0]);
    // The range ends one second before the requested time, which keeps a bar opening exactly at
    // before out of the page.
    EXPECT_EQ(sent["to"], ProxyChartFeedCore::_unix_to_proxy_dt(before - 1).toStdString());
    EXPECT_EQ(sent["from"], ProxyChartFeedCore::_unix_to_proxy_dt(before - 1 - c.span).toStdString());
    EXPECT_EQ(sent["to"], "2023-11-14 22:13:19");
    EXPECT_EQ(sent["from"], c.from_text);
    // No count goes out, so the feed itself cuts a reply that is too long; the check of the last
    // bar below shows that it keeps the newest rows.
    EXPECT_FALSE(sent.contains("count"));
    std::lock_guard<std::mutex> guard(r.mutex);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0]["req_id"], "req-9");
    EXPECT_EQ(r.pages[0]["bars"].size(), c.kept);
    EXPECT_EQ(r.pages[0]["has_more"], c.has_more);
    EXPECT_EQ(r.pages[0]["bars"].back()["time"], before - 60);
  }
  r.sim.run([](SimServer& s) { s.state()["trading_proxy"]["lines"] = Json::array(); });
  r.core()._emit_history_before(PAIR, 0, 10, QString());
  EXPECT_TRUE(r.lines().empty()) << "a before time of 0 sends nothing";
}

TEST(ProxyChartFeed, RangeTextsFollowTheLocalZone) {
  const std::int64_t t = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
  QString in_utc;
  QString in_tokyo;
  {
    // Each text is made in its own scope because the zone is read at conversion time: Tokyo is
    // nine hours ahead, which moves 22:13:20 on the 14th to 07:13:20 on the 15th.
    TzScope tz("UTC");
    in_utc = ProxyChartFeedCore::_unix_to_proxy_dt(t);
  }
  {
    TzScope tz("Asia/Tokyo");
    in_tokyo = ProxyChartFeedCore::_unix_to_proxy_dt(t);
  }
  EXPECT_EQ(in_utc, QStringLiteral("2023-11-14 22:13:20"));
  EXPECT_EQ(in_tokyo, QStringLiteral("2023-11-15 07:13:20"));
  // And the simulator, reading them back in the same zone, finds the bars.
  ProxyRig r;
  TzScope tz("Asia/Tokyo");
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  r.core()._emit_history_before(PAIR, now - 3600, 10, QStringLiteral("z"));
  std::lock_guard<std::mutex> guard(r.mutex);
  ASSERT_EQ(r.pages.size(), 1u);
  ASSERT_EQ(r.pages[0]["bars"].size(), 10u);
  // The newest bar must open before the requested time but at most two minutes earlier. If one
  // side used another zone, the range would be hours off and this window would be missed.
  EXPECT_LT(r.pages[0]["bars"].back()["time"].get<std::int64_t>(), now - 3600);
  EXPECT_GE(r.pages[0]["bars"].back()["time"].get<std::int64_t>(), now - 3600 - 120);
}

TEST(ProxyChartFeed, ReplyRowsAndFailures) {
  ProxyRig r;
  // Of five unsorted rows three survive, sorted by time: the row with time 0 and the one whose
  // open is not a number are dropped. The text "1.25" is accepted as a number, missing prices
  // become 0, and tick_volume comes first for the volume, so 9 wins over 2 in the last row.
  const Json rows = Json::array({
      Json{{"time", 180}, {"open", 1.0}, {"high", 2.0}, {"low", 0.5}, {"close", 1.5}, {"tick_volume", 0}, {"real_volume", 7}},
      Json{{"time", 0}, {"open", 1.0}, {"close", 1.0}},
      Json{{"time", 120}, {"open", "1.25"}, {"volume", 4}},
      Json{{"time", 60}, {"open", "x"}, {"close", 1.0}},
      Json{{"time", 240}, {"open", 1.0}, {"tick_volume", 9}, {"volume", 2}},
  });
  const Json bars = r.core()._normalize_bars(PAIR, Json{{"ok", true}, {"data", Json{{"candles", rows}}}});
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0], (Json{{"time", 120}, {"open", 1.25}, {"high", 0.0}, {"low", 0.0}, {"close", 0.0}, {"volume", 4.0}}));
  EXPECT_EQ(bars[1]["volume"], 7.0) << "a zero tick volume passes on to the real volume";
  EXPECT_EQ(bars[2]["volume"], 9.0);

  struct Case {
    const char* name;
    Json reply;  // null: an empty line
    std::string error;
  };
  // ok must be the boolean true; the text "true" counts as a failure even though data is present.
  const std::vector<Case> cases = {
      {"ok false", Json{{"ok", false}, {"error", Json{{"message", "no"}}}}, "candles.get failed"},
      {"ok is text", Json{{"ok", "true"}, {"data", Json::object()}}, "candles.get failed"},
      {"empty line", Json(), "empty response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply.is_null()) {
      r.sim.run([](SimServer& s) { s.state()["trading_proxy"]["empty"] = 1; });
    } else {
      r.script({c.reply});
    }
    EXPECT_FALSE(r.core()._call_candles_latest(PAIR, 3).has_value());
    EXPECT_EQ(r.core().last_error().toStdString(), c.error);
  }
  r.sim.run([](SimServer& s) { s.state()["trading_proxy"]["next_reply"] = "{\"ok\": false}"; });
  r.core()._emit_history_before(PAIR, 1'700'000'000, 10, QString());
  EXPECT_EQ(r.core().last_error(), QStringLiteral("history_before failed"));
  const Json stats = r.feed->get_stats_map();
  // Four failed requests, one error each: the three cases and the history call. Normalizing rows
  // directly sends nothing and is not counted.
  EXPECT_EQ(stats["errors"], 4.0);
  EXPECT_EQ(stats["requests"], 4.0);
  EXPECT_EQ(stats["source"], "remote_terminal");
  EXPECT_EQ(stats["mode"], "proxy-jsonl");
  EXPECT_EQ(stats["bps_up"], 0.0);
}

TEST(ProxyChartFeed, WithoutASessionNothingIsSent) {
  ProxyRig r;
  {
    std::lock_guard<std::mutex> guard(r.mutex);
    r.connection.session = QStringLiteral("  ");
  }
  r.core()._poll_interval_s = 0.2;
  r.feed->set_stream_targets({{FULL, QStringLiteral("M1")}});
  r.core()._emit_snapshot(PAIR, 5);
  EXPECT_TRUE(r.recorded().empty());
  EXPECT_TRUE(r.lines().empty());
  Json stats = r.feed->get_stats_map();
  EXPECT_EQ(stats["connected"], 0.0);
  // The one error comes from the direct snapshot call; requests stays 0 because that call gives up
  // before sending.
  EXPECT_EQ(stats["errors"], 1.0);
  EXPECT_EQ(stats["requests"], 0.0);
  EXPECT_EQ(stats["last_error"], "proxy connection is not ready");
  EXPECT_EQ(stats["stream_targets"], 1.0);
  // The poll worker waits without counting; with a session it polls at once.
  {
    std::lock_guard<std::mutex> guard(r.mutex);
    r.connection.session = QStringLiteral("sess-1");
  }
  ASSERT_TRUE(wait_for_sim([&] { return !r.recorded().empty(); }));
  EXPECT_EQ(r.feed->get_stats_map()["errors"], 1.0);
  ASSERT_TRUE(wait_for_sim([&] { return r.lines().size() >= 3; }));
  const auto lines = r.lines();
  EXPECT_NE(lines[0].find("\"count\": 2000"), std::string::npos) << "a full snapshot first";
  EXPECT_NE(lines[1].find("\"count\": 3"), std::string::npos) << "then newest-bar checks";
  EXPECT_NE(lines[2].find("\"count\": 3"), std::string::npos);
  // Leaving the targets stops the job and forgets the pair's newest bar.
  r.feed->set_stream_targets({});
  // The count is read without waiting, so the job must be gone from it by the time
  // set_stream_targets returns.
  EXPECT_EQ(r.core().job_count(), 0u);
  EXPECT_EQ(r.feed->get_stats_map()["stream_targets"], 0.0);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

TEST(ProxyChartFeed, FailuresNeverCarryTheSession) {
  int closed_port = 0;
  {
    // Port 0 lets the system pick a free port. Leaving the scope closes the server, so the number
    // is left without a listener and connecting to it fails.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closed_port = probe.serverPort();
  }
  const QString secret = QStringLiteral("secret-session-42");
  ProxyChartFeed feed(nullptr, [&] { return ProxyChartConnection{QStringLiteral("127.0.0.1"), closed_port, secret}; });
  EXPECT_FALSE(feed.core()._call_candles_latest(PAIR, 3).has_value());
  const QString error = feed.core().last_error();
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(error.contains(secret)) << error.toStdString();
  EXPECT_EQ(feed.get_stats_map()["requests"], 1.0);
  // The request line counts as sent although the connection fails, whereas nothing is read back.
  EXPECT_GT(feed.get_stats_map()["bytes_up"].get<double>(), 0.0);
  EXPECT_EQ(feed.get_stats_map()["bytes_down"], 0.0);
  // The getter's failure counts as no connection.
  ProxyChartFeed broken(nullptr, []() -> ProxyChartConnection { throw std::runtime_error("no window"); });
  // get_stats_map is the only call made on this feed, so an exception from the getter must not
  // escape it.
  EXPECT_EQ(broken.get_stats_map()["connected"], 0.0);
}

}  // namespace
}  // namespace orvanta
