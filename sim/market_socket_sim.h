#pragma once

// The data server's market socket under /ws/market/, from the same seeded
// history as the /ws/proxy/ streams (SimPriceHistory).
//
//   chart_handshake  -> chart_snapshot (rows with broker-time `open_time` and
//                       `utc_offset` in minutes; every fifth row carries the
//                       UTC `time` alone)
//   get              -> bar_batch tagged as asked ("poll")
//   chart_sync       -> chart_delta (`server_last_t`, `from_t`, `limit`, `tag`)
//   history_before   -> history_before (`req_id`, `before_t`, `has_more`; rows
//                       also carry `bar_time_utc_sec`)
//   provider_state   -> provider_state (`online`, `last_seen_ms`,
//                       `preload_completed_at_ms`)
//   load_complete    -> a chart_update of the forming bar about every 250 ms
//                       (tick microseconds and sequences), and a
//                       chart_update_batch with the closed bar at each close
//   subscribe        -> a tick of the symbol with every push round
//   chart_unsubscribe stops the pushes of the pair.
//
// Tests reach the running instance with MarketSocketSim::of(server) on the
// server's thread: every client frame is logged, and the options drop
// connections, take the provider offline and back, hold chart_sync replies
// and send malformed or binary frames.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include "core/json_text.h"
#include "sim/data_server_ws.h"

class QWebSocket;
class QTimer;

namespace orvanta::sim {

class SimServer;
struct SimRequest;

class MarketSocketSim : public QObject {
  Q_OBJECT

 public:
  struct Options {
    int push_interval_ms = 250;
    bool provider_online = true;
    std::int64_t preload_completed_at_ms = 0;
    bool hold_chart_sync = false;  // chart_sync is logged but not answered
    int malformed_pushes = 0;      // the next N pushes are broken JSON
    bool binary_replies = false;   // replies and pushes go out as binary frames
    bool hold_history_before = false;  // history_before is logged but not answered
    int history_depth = 0;             // > 0: only the newest N bars exist for history_before
  };

  struct Frame {
    QString text;
    bool binary = false;
    qint64 at_ms = 0;  // on the simulator's monotonic clock
  };

  explicit MarketSocketSim(SimServer& server);
  static MarketSocketSim* of(SimServer& server);

  Options& options() { return _options; }
  const std::vector<Frame>& frames() const { return _frames; }
  // Client frames of one type, parsed, in arrival order.
  std::vector<Json> frames_of_type(const QString& type) const;
  // The bars of the last chart_update pushes sent (at most 50), oldest first.
  const std::vector<Json>& pushes() const { return _pushes; }
  // When connections opened and were dropped.
  const std::vector<Frame>& events() const { return _events; }
  void clear_log();
  qint64 now_ms() const { return _clock.elapsed(); }
  int open_connections() const { return static_cast<int>(_conns.size()); }
  void drop_connections();
  // Sends the provider's state to every open connection unasked.
  void push_provider_state();
  // Sends a text (or binary) frame as it is to every open connection.
  void send_raw_to_all(const QByteArray& bytes, bool binary);

  void handle(QWebSocket* socket, const SimRequest& upgrade);

 private:
  struct Conn {
    std::set<std::pair<QString, QString>> pushing;  // (symbol, timeframe) after load_complete
    std::set<QString> ticking;                      // subscribed symbols
    std::map<std::pair<QString, QString>, std::int64_t> last_slot;
    std::int64_t seq = 0;
    QTimer* timer = nullptr;
  };

  std::int64_t _now_broker_ms() const;
  void _send(QWebSocket* socket, const Json& message);
  void _on_message(QWebSocket* socket, const QString& text, bool binary);
  void _push_round(QWebSocket* socket);
  Json _snapshot_rows(const std::vector<SimPriceHistory::Bar>& bars, const QString& symbol) const;
  Json _utc_rows(const std::vector<SimPriceHistory::Bar>& bars, const QString& symbol) const;
  Json _provider_state() const;

  SimServer& _server;
  Options _options;
  SimPriceHistory _history;
  QElapsedTimer _clock;
  QHash<QWebSocket*, Conn> _conns;
  std::vector<Frame> _frames;
  std::vector<Frame> _events;
  std::vector<Json> _pushes;
};

void register_market_socket_routes(SimServer& server);

}  // namespace orvanta::sim
