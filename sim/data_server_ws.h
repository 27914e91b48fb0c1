#pragma once

// The data server's history and live streams under /ws/proxy/, fed from a
// generated history: a seeded random walk per symbol at realistic prices,
// the same bars on every run, with weekend gaps where the market closes.
//
// History socket: "subscribe" -> "subscribed" (then a short history_tail);
// "preload", "older" and "recover_from" -> "history_batch" (a recovery too far
// back -> "reset_required"). Live socket: "subscribe" -> "subscribed", then a
// "live_tick" with the current pack (the last closed bar and the forming bar)
// about every 250 ms; a bar closes on its timeframe boundary.
//
// Tests reach the running instance with DataServerWs::of(server) on the
// server's thread and use its options to drop connections, delay the
// subscription answer or spoil the next reply.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include "core/json_text.h"

class QWebSocket;

namespace orvanta::sim {

class SimServer;
struct SimRequest;

// Deterministic bars of the simulated market.
class SimPriceHistory {
 public:
  // The broker clock runs this far ahead of UTC (the usual UTC+2 server time).
  static constexpr std::int64_t BROKER_OFFSET_S = 7200;
  // No bar opens before this broker time (2022-01-03, a Monday).
  static constexpr std::int64_t HISTORY_ORIGIN_BROKER = 1641168000;

  struct Bar {
    std::int64_t broker_open_ts = 0;
    std::int64_t utc_open = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    bool confirmed = true;
  };

  explicit SimPriceHistory(bool weekend_gaps = true) : _weekend_gaps(weekend_gaps) {}
  SimPriceHistory(const SimPriceHistory&) = delete;  // holds pointers into its own caches
  SimPriceHistory& operator=(const SimPriceHistory&) = delete;
  void set_weekend_gaps(bool on) { _weekend_gaps = on; }

  static std::int64_t timeframe_seconds(const QString& timeframe);  // 60 for unknown codes
  static int digits_of(const QString& symbol);
  static double base_price(const QString& symbol);
  // FX, metals and indices close at the weekend (broker Saturday and Sunday).
  bool closes_at_weekend(const QString& symbol) const;

  // The bar slot containing broker time t, or the newest open slot before it.
  std::optional<std::int64_t> slot_at_or_before(const QString& symbol, const QString& timeframe,
                                                std::int64_t broker_t) const;
  // The bar of a slot as known at broker time `now_broker` (forming when the
  // slot has not closed yet).
  Bar bar_at(const QString& symbol, const QString& timeframe, std::int64_t slot, std::int64_t now_broker);

  // The newest `limit` bars up to now, ascending, the forming one last.
  std::vector<Bar> recent(const QString& symbol, const QString& timeframe, std::int64_t now_broker, int limit);
  // Up to `count` bars opening before `before_broker`, ascending.
  std::vector<Bar> before(const QString& symbol, const QString& timeframe, std::int64_t before_broker,
                          std::int64_t now_broker, int count);
  // The bars opening at or after `from_broker` up to now, ascending, at most `cap`.
  std::vector<Bar> from(const QString& symbol, const QString& timeframe, std::int64_t from_broker,
                        std::int64_t now_broker, int cap);

  // The bar as a server row: broker_open_ts, open_time_utc, close_time_utc,
  // broker_open_time, prices, volume, confirmed and source.
  static Json row_of(const Bar& bar, const QString& timeframe, int digits);

 private:
  bool _slot_open(const QString& symbol, std::int64_t slot, std::int64_t tf_s) const;
  double _price_at_minute(const QString& symbol, std::int64_t minute_broker, double base, double sigma);
  double _log_anchor(const QString& symbol, std::int64_t day);
  const std::vector<double>& _bridge(const QString& symbol, std::int64_t day);

  bool _weekend_gaps;
  std::map<QString, std::vector<double>> _anchors;  // per symbol, per day since the origin
  std::map<std::pair<QString, std::int64_t>, std::vector<double>> _bridges;
  // The entries used last: bars read the same day many times in a row.
  std::vector<double>* _last_anchors = nullptr;
  QString _last_anchor_symbol;
  const std::vector<double>* _last_bridge = nullptr;
  std::int64_t _last_bridge_day = 0;
  QString _last_bridge_symbol;
};

class DataServerWs : public QObject {
  Q_OBJECT

 public:
  struct Options {
    int live_interval_ms = 250;
    std::int64_t clock_offset_s = 0;      // shifts the simulated clock
    bool weekend_gaps = true;
    int subscribe_delay_ms = 0;           // history: hold "subscribed" back this long
    int drop_history_after_subscribe = 0; // history: close the next N connections after "subscribed"
    bool malformed_next_batch = false;    // the next history_batch carries the gap_count "1.5"
    bool garbage_before_reply = false;    // send a non-JSON frame before every history reply
  };

  struct Frame {
    QString path;
    QString text;
    qint64 at_ms = 0;  // on the server's monotonic clock
  };

  explicit DataServerWs(SimServer& server);
  // The instance registered on this server, or null.
  static DataServerWs* of(SimServer& server);

  Options& options() { return _options; }
  // Frames received from clients, in arrival order.
  const std::vector<Frame>& frames() const { return _frames; }
  // When the server last sent "subscribed" on each path, and dropped a connection.
  const std::vector<Frame>& events() const { return _events; }
  void clear_log();
  qint64 now_ms() const { return _clock.elapsed(); }
  int open_connections() const { return static_cast<int>(_conns.size()); }
  // Closes every open socket whose path begins with the prefix.
  void drop_connections(const QString& path_prefix);

  void handle_history(QWebSocket* socket, const SimRequest& upgrade);
  void handle_live(QWebSocket* socket, const SimRequest& upgrade);

 private:
  struct Conn {
    QString path;
    QString symbol;
    QString timeframe;
    bool subscribed = false;
    std::int64_t last_slot = 0;
    std::int64_t tick_seq = 0;
  };

  std::int64_t _now_broker() const;
  void _log_frame(const QString& path, const QString& text);
  void _log_event(const QString& path, const QString& what);
  void _send(QWebSocket* socket, const Json& message);
  void _on_history_message(QWebSocket* socket, const QString& text);
  void _on_live_message(QWebSocket* socket, const QString& text);
  void _send_subscribed(QWebSocket* socket);
  void _send_live_tick(QWebSocket* socket);
  Json _rows(const std::vector<SimPriceHistory::Bar>& bars, const Conn& conn) const;
  void _track(QWebSocket* socket, const QString& path);

  SimServer& _server;
  Options _options;
  SimPriceHistory _history;
  QElapsedTimer _clock;
  QHash<QWebSocket*, Conn> _conns;
  std::vector<Frame> _frames;
  std::vector<Frame> _events;
};

void register_data_server_ws_routes(SimServer& server);

}  // namespace orvanta::sim
