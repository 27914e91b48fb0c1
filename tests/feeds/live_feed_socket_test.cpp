/*
 * Runs a started feed over real WebSocket connections and checks the frames it sends and the
 * signals it emits. MarketRig ties together a simulator server, a candle store in a temporary
 * directory and the feed; signals go into one mutex-guarded list, and simulator state is reached
 * through callbacks passed to sim.run. Streaming tests set their targets before start() and then
 * poll with wait_for_sim, because the feed's threads advance independently of the test. The last
 * test replaces the simulator with a small TCP server that accepts the upgrade and then stays
 * silent.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "feeds/live_feed.h"
#include "sim/market_socket_sim.h"
#include "sim/sim_server_thread.h"
#include "storage/candle_store.h"

#include "feed_fixture.h"

namespace orvanta {
namespace {

using sim::MarketSocketSim;
using sim::SimServer;
using test::wait_for_sim;

// A started feed against the simulator's market route, with its signals
// recorded in the order the processing worker emitted them.
struct MarketRig {
  MarketRig() {
    EXPECT_TRUE(dir.isValid());
    store = std::make_unique<CandleStore>(dir.filePath(QStringLiteral("cache.sqlite")));
    feed = std::make_unique<LiveFeed>(store.get(), sim.ws_base_url() + QStringLiteral("/ws/market/"));
    // Connected without a context object, so Qt runs the lambda directly in the emitting thread.
    // That is why record() takes a lock, and why the list keeps the emission order.
    QObject::connect(feed.get(), &LiveFeed::history_synced, [this](const QString& s, const QString& tf) {
      record("history_synced " + (s + " " + tf).toStdString());
    });
    QObject::connect(feed.get(), &LiveFeed::bars_snapshot, [this](const QString& s, const QString& tf, const BarList&) {
      record("bars_snapshot " + (s + " " + tf).toStdString());
    });
    QObject::connect(feed.get(), &LiveFeed::last_bar, [this](const QString& s, const QString& tf, const BarRecord&) {
      record("last_bar " + (s + " " + tf).toStdString());
    });
    QObject::connect(feed.get(), &LiveFeed::provider_state_changed, [this](const Json&) { record("provider_state"); });
  }
  ~MarketRig() {
    feed->stop();
    // The threads end on their own; wait so none outlives the store.
    wait_for_sim([this] { return !feed->engine().is_running(); }, 5000);
  }

  void record(const std::string& e) {
    std::lock_guard<std::mutex> guard(mutex);
    events.push_back(e);
  }
  // Returns a copy made under the lock, so callers can iterate while the worker keeps appending.
  std::vector<std::string> recorded() {
    std::lock_guard<std::mutex> guard(mutex);
    return events;
  }
  int count(const std::string& e) {
    const auto all = recorded();
    return static_cast<int>(std::count(all.begin(), all.end(), e));
  }
  // Client frames the simulator logged, as text.
  std::vector<std::string> frames() {
    std::vector<std::string> out;
    // The result is read straight after run(), so this relies on run() finishing the callback
    // before it returns.
    sim.run([&](SimServer& s) {
      for (const auto& f : MarketSocketSim::of(s)->frames()) out.push_back(f.text.toStdString());
    });
    return out;
  }
  std::vector<Json> frames_of(const char* type) {
    std::vector<Json> out;
    sim.run([&](SimServer& s) { out = MarketSocketSim::of(s)->frames_of_type(QString::fromLatin1(type)); });
    return out;
  }
  std::vector<Json> syncs_tagged(const std::string& tag) {
    std::vector<Json> out;
    for (const auto& f : frames_of("chart_sync"))
      if (f.value("tag", std::string()) == tag) out.push_back(f);
    return out;
  }
  // Changes grouped in one fn, such as option, push, option, push, reach the simulator within a
  // single callback.
  void on_sim(const std::function<void(MarketSocketSim&)>& fn) {
    sim.run([&](SimServer& s) { fn(*MarketSocketSim::of(s)); });
  }

  // Members are destroyed in reverse order: the feed goes before the store it points to, and the
  // store before the directory that holds its file.
  sim::SimServerThread sim;
  QTemporaryDir dir;
  std::unique_ptr<CandleStore> store;
  std::unique_ptr<LiveFeed> feed;
  std::mutex mutex;
  std::vector<std::string> events;
};

// The symbols carry a colon and one timeframe is lower case; the expected frames have bare symbols
// and M5.
const FeedPairList TWO_PAIRS = {{QStringLiteral(":BTCUSD"), QStringLiteral("M1")},
                                {QStringLiteral(":ETHUSD"), QStringLiteral("m5")}};

TEST(LiveFeedSocket, FirstConnectSendsHandshakesThenProviderState) {
  MarketRig r;
  r.feed->set_stream_targets(TWO_PAIRS, 50);
  r.feed->start();
  ASSERT_TRUE(wait_for_sim([&] { return r.frames().size() >= 3; }));
  // The state loop asks for the provider state on its own too; its frames
  // may fall anywhere, so the connect actions are read without them.
  std::vector<std::string> connect_actions;
  // Becomes true when a provider_state follows both handshakes. In the sequence state, BTC, ETH,
  // state, the leading one is skipped because connect_actions is still empty, and the last one
  // sets the flag.
  bool provider_after_handshakes = false;
  for (const auto& f : r.frames()) {
    if (f == R"({"type":"provider_state"})") {
      if (connect_actions.size() == 2) provider_after_handshakes = true;
      continue;
    }
    if (f.find("chart_handshake") != std::string::npos) connect_actions.push_back(f);
  }
  EXPECT_EQ(connect_actions, (std::vector<std::string>{
                                 R"({"type":"chart_handshake","symbol":"BTCUSD","timeframe":"M1","count":50})",
                                 R"({"type":"chart_handshake","symbol":"ETHUSD","timeframe":"M5","count":50})"}));
  EXPECT_TRUE(provider_after_handshakes);
  EXPECT_EQ(r.feed->get_stats_map()["connected"], 1.0);
}

TEST(LiveFeedSocket, SnapshotSignalsInOrderAndAsksForItsCatchUp) {
  MarketRig r;
  r.feed->set_stream_targets({{QStringLiteral(":BTCUSD"), QStringLiteral("M1")}}, 40);
  r.feed->start();
  // last_bar is the third signal of a snapshot, so once it is seen the other two must already be
  // recorded.
  ASSERT_TRUE(wait_for_sim([&] { return r.count("last_bar :BTCUSD M1") >= 1; }));
  const auto events = r.recorded();
  ASSERT_GE(events.size(), 3u);
  // Compares just the first three entries, since live bars may add more at any moment.
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
            (std::vector<std::string>{"history_synced :BTCUSD M1", "bars_snapshot :BTCUSD M1", "last_bar :BTCUSD M1"}));
  ASSERT_TRUE(wait_for_sim([&] { return !r.syncs_tagged("post_snapshot").empty(); }));
  const Json sync = r.syncs_tagged("post_snapshot").front();
  EXPECT_EQ(sync["limit"], 10);
  EXPECT_EQ(sync["symbol"], "BTCUSD");
  EXPECT_EQ(sync["resubscribe"], true);
  EXPECT_GE(r.store->get_bars(QStringLiteral(":BTCUSD"), QStringLiteral("M1")).size(), 39u);
}

TEST(LiveFeedSocket, DropReconnectsAfterAboutASecondWithCatchUpOrHandshake) {
  MarketRig r;
  const FeedPairList pairs = {{QStringLiteral(":BTCUSD"), QStringLiteral("M1")},
                              {QStringLiteral(":ETHUSD"), QStringLiteral("M1")}};
  r.feed->set_stream_targets(pairs, 30);
  r.feed->start();
  ASSERT_TRUE(wait_for_sim([&] { return r.count("history_synced :ETHUSD M1") == 1 && r.count("history_synced :BTCUSD M1") == 1; }));
  r.feed->mark_stream_ready(QStringLiteral(":BTCUSD"), QStringLiteral("M1"));  // only this one was rendered
  // load_complete in the log shows that the ready mark went out; dropping the connection earlier
  // would race with it.
  ASSERT_TRUE(wait_for_sim([&] { return !r.frames_of("load_complete").empty(); }));
  qint64 dropped_at = 0;
  std::size_t before = 0;
  // The frame count and the time are taken in the same callback as the drop, so entries from index
  // before onwards were logged after it.
  r.on_sim([&](MarketSocketSim& m) {
    m.options().hold_chart_sync = true;  // the catch-up stays pending
    before = m.frames().size();
    dropped_at = m.now_ms();
    m.drop_connections();
  });
  ASSERT_TRUE(wait_for_sim([&] { return !r.syncs_tagged("reconnect").empty(); }));
  qint64 first_after = 0;
  std::vector<std::string> after;
  r.on_sim([&](MarketSocketSim& m) {
    first_after = m.frames()[before].at_ms;
    for (std::size_t i = before; i < m.frames().size(); ++i) after.push_back(m.frames()[i].text.toStdString());
  });
  // Both times come from the simulator. The bound leaves 100 ms of slack below the 1.0 s wait, and
  // the upper one leaves room for a slow machine.
  EXPECT_GE(first_after - dropped_at, 900) << "the loop waits 1.0 s before it connects again";
  EXPECT_LT(first_after - dropped_at, 5000);
  const Json sync = r.syncs_tagged("reconnect").front();
  EXPECT_EQ(sync["symbol"], "BTCUSD");
  EXPECT_EQ(sync["limit"], 600);
  const auto rec = r.feed->engine().pending_chart_sync({QStringLiteral(":BTCUSD"), QStringLiteral("M1")});
  // Stops the test here if there is no record, because dereferencing an empty optional is
  // undefined.
  ASSERT_TRUE(rec.has_value());
  ASSERT_TRUE(rec->min_bars.has_value());
  EXPECT_GE(*rec->min_bars, 3);
  EXPECT_LE(*rec->min_bars, 25);
  int eth_handshakes = 0;
  int btc_handshakes = 0;
  for (const auto& f : after) {
    // The pair that was not marked ready must repeat its full handshake. For BTCUSD the match
    // ignores timeframe and count, so a handshake of whatever size would be noticed.
    if (f == R"({"type":"chart_handshake","symbol":"ETHUSD","timeframe":"M1","count":30})") ++eth_handshakes;
    if (f.find(R"("chart_handshake","symbol":"BTCUSD")") != std::string::npos) ++btc_handshakes;
  }
  EXPECT_EQ(eth_handshakes, 1);
  EXPECT_EQ(btc_handshakes, 0);
}

TEST(LiveFeedSocket, ProviderBackForcesOneCatchUpPerSecond) {
  MarketRig r;
  r.feed->set_stream_targets({{QStringLiteral(":BTCUSD"), QStringLiteral("M1")}}, 30);
  r.feed->start();
  ASSERT_TRUE(wait_for_sim([&] { return r.count("history_synced :BTCUSD M1") == 1; }));
  // Raised to 1001 and then 1002. A cycle pushes two states, but the test expects one recorded
  // signal per cycle.
  std::int64_t preload = 1000;
  auto cycle = [&] {
    r.on_sim([&](MarketSocketSim& m) {
      m.options().provider_online = false;
      m.push_provider_state();
      m.options().provider_online = true;
      m.options().preload_completed_at_ms = ++preload;  // its signal tells the state was applied
      m.push_provider_state();
    });
  };
  cycle();
  ASSERT_TRUE(wait_for_sim([&] { return r.count("provider_state") == 1; }));
  ASSERT_TRUE(wait_for_sim([&] { return r.syncs_tagged("provider_back").size() == 1; }));
  cycle();
  ASSERT_TRUE(wait_for_sim([&] { return r.count("provider_state") == 2; }));
  // Anything the second cycle sent is on the wire before this probe.
  r.feed->request_bars(QStringLiteral(":BTCUSD"), QStringLiteral("M1"), 1, QStringLiteral("probe"));
  ASSERT_TRUE(wait_for_sim([&] {
    for (const auto& f : r.frames_of("get"))
      if (f.value("tag", std::string()) == "probe") return true;
    return false;
  }));
  // Still one: the second return to online came within a second of the first, so its catch-up was
  // held back.
  EXPECT_EQ(r.syncs_tagged("provider_back").size(), 1u);
}

TEST(LiveFeedSocket, BinaryAndMalformedFramesFromTheServer) {
  MarketRig r;
  // Set before start(), so the first snapshot already arrives as a binary frame.
  r.on_sim([](MarketSocketSim& m) {
    m.options().binary_replies = true;
    m.options().malformed_pushes = 2;
  });
  r.feed->set_stream_targets({{QStringLiteral(":BTCUSD"), QStringLiteral("M1")}}, 20);
  r.feed->start();
  ASSERT_TRUE(wait_for_sim([&] { return r.count("history_synced :BTCUSD M1") == 1; })) << "a binary snapshot is read";
  // The length is given explicitly: two bytes that are not valid UTF-8 plus nine characters of
  // text make 11.
  r.on_sim([](MarketSocketSim& m) { m.send_raw_to_all(QByteArray("\xff\xfe{not json", 11), true); });
  r.feed->mark_stream_ready(QStringLiteral(":BTCUSD"), QStringLiteral("M1"));
  // The two broken pushes are held and dropped; the good ones after them land.
  ASSERT_TRUE(wait_for_sim([&] {
    int pushes = 0;
    r.on_sim([&](MarketSocketSim& m) { pushes = static_cast<int>(m.pushes().size()); });
    const auto bar = r.store->get_current_bar(QStringLiteral(":BTCUSD"), QStringLiteral("M1"));
    // The snapshot accounts for one last_bar, so a second one proves that a later bar got through.
    return pushes >= 2 && bar && r.count("last_bar :BTCUSD M1") >= 2;
  }));
  EXPECT_EQ(r.feed->get_stats_map()["connected"], 1.0);
}

TEST(LiveFeedSocket, NewUrlIsUsedByTheNextConnection) {
  MarketRig r;
  sim::SimServerThread other;
  r.feed->start();
  // No targets are set, so provider_state is the frame that shows a connection is up.
  ASSERT_TRUE(wait_for_sim([&] { return !r.frames_of("provider_state").empty(); }));
  r.feed->set_ws_url(other.ws_base_url() + QStringLiteral("/ws/market/"));
  int on_other = 0;
  ASSERT_TRUE(wait_for_sim([&] {
    other.run([&](SimServer& s) { on_other = static_cast<int>(MarketSocketSim::of(s)->frames_of_type("provider_state").size()); });
    return on_other >= 1;
  })) << "the open socket is closed and the loop connects to the new address";
  // Starts at 1 so the check passes only if the callback really wrote 0.
  int open_on_first = 1;
  r.on_sim([&](MarketSocketSim& m) { open_on_first = m.open_connections(); });
  EXPECT_EQ(open_on_first, 0);
}

// Completes the WebSocket upgrade and then says nothing, pongs included.
class SilentPeer {
 public:
  // Port 0 lets the system choose a free port, which url() reads back. The server lives in the
  // creating thread, whose event loop must run for connections to be accepted and read.
  SilentPeer() {
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several waiting sockets, so the queue is emptied.
      // Accept order is kept, which makes index 0 the first connection.
      while (QTcpSocket* s = _server.nextPendingConnection()) {
        _sockets.push_back(s);
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] { on_read(s); });
      }
    });
  }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1/ws/market/").arg(_server.serverPort()); }
  int connections() const { return static_cast<int>(_sockets.size()); }
  bool first_closed() const { return !_sockets.empty() && _sockets[0]->state() == QAbstractSocket::UnconnectedState; }

 private:
  void on_read(QTcpSocket* s) {
    QByteArray& buf = _buffers[s];
    // A blank line already in the buffer means the upgrade was answered, so whatever comes later
    // is WebSocket traffic to discard.
    if (buf.endsWith("\r\n\r\n") || buf.contains("\r\n\r\n")) {
      s->readAll();  // pings go unanswered
      return;
    }
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    // The request may arrive in pieces; the part read so far stays buffered until the next
    // readyRead.
    if (end < 0) return;
    QByteArray key;
    for (const QByteArray& line : buf.left(end).split('\n')) {
      // Header names are case-insensitive. 18 is the length of the name with its colon, and
      // trimmed() also removes the carriage return left by splitting at newlines.
      if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
    }
    // The WebSocket standard requires this digest of the client's key; a client rejects the
    // upgrade if it does not match.
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
  }

  QTcpServer _server;
  std::vector<QTcpSocket*> _sockets;
  std::map<QTcpSocket*, QByteArray> _buffers;
};

TEST(LiveFeedSocket, SilentPeerIsDroppedOnceNoPongComes) {
  // Declared before the feed, so it outlives it.
  SilentPeer peer;
  LiveFeed feed(nullptr, peer.url());
  // Shortened before start(): a ping after 0.2 s and a 0.3 s time-out end the connection well
  // inside the 5 s wait.
  feed.engine()._ping_interval_s = 0.2;
  feed.engine()._pong_timeout_s = 0.3;
  feed.start();
  ASSERT_TRUE(wait_for_sim([&] { return feed.engine().is_connected(); }));
  ASSERT_TRUE(wait_for_sim([&] { return peer.first_closed(); }, 5000)) << "no pong within the time-out ends the connection";
  EXPECT_TRUE(wait_for_sim([&] { return peer.connections() >= 2; }, 5000)) << "and the loop connects again";
  feed.stop();
  wait_for_sim([&] { return !feed.engine().is_running(); }, 5000);
}

}  // namespace
}  // namespace orvanta
