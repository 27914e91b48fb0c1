/*
 * Answers JSON requests for price bars on a WebSocket and streams the forming bar to clients that
 * ask for it. Each client frame is logged and then dispatched on its "type", and the replies are
 * built from one generated history. Streaming requests only record what a connection wants; a
 * timer per connection then sends it in rounds. The history works in broker time while requests
 * and most reply fields use UTC, so the offset is added on the way in and taken off on the way
 * out. Options shared by all connections withhold, break or re-encode what is sent.
 */
#include "sim/market_socket_sim.h"

#include <algorithm>

#include <QDateTime>
#include <QTimer>
#include <QWebSocket>

#include "sim/sim_server.h"
#include "sim/trading_proxy_candles.h"

namespace orvanta::sim {

namespace {

constexpr const char* MARKET_PATH = "/ws/market/";
constexpr int MAX_ROWS = 5000;
// Rows carry the offset in minutes: 7200 s / 60 = 120.
constexpr std::int64_t OFFSET_MINUTES = SimPriceHistory::BROKER_OFFSET_S / 60;

// Yields an empty string for a missing key and for a value that isn't a string, so callers needn't
// tell the two apart.
QString text_of(const Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// Fractions are cut toward zero, so 300.9 gives 300. A number sent as a string counts as absent
// and gives the fallback.
std::int64_t whole(const Json& message, const char* key, std::int64_t fallback) {
  const auto it = message.find(key);
  if (it == message.end()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>());
  return fallback;
}

QString tf_of(const Json& message) {
  QString tf = text_of(message, "timeframe").trimmed().toUpper();
  return tf.isEmpty() ? QStringLiteral("M1") : tf;
}

}  // namespace

// The server owns this object as its QObject parent. The object name is the key that of() searches
// for, so the two literals must stay equal. Logged times count from the clock start here.
MarketSocketSim::MarketSocketSim(SimServer& server) : QObject(&server), _server(server) {
  setObjectName(QStringLiteral("orvanta-sim-market-socket"));
  _clock.start();
}

MarketSocketSim* MarketSocketSim::of(SimServer& server) {
  return server.findChild<MarketSocketSim*>(QStringLiteral("orvanta-sim-market-socket"), Qt::FindDirectChildrenOnly);
}

// Parses the whole log again on each call. Frames that aren't JSON objects are skipped, as are
// those already trimmed from the log.
std::vector<Json> MarketSocketSim::frames_of_type(const QString& type) const {
  std::vector<Json> out;
  for (const auto& f : _frames) {
    auto parsed = json_parse(f.text);
    if (parsed && parsed->is_object() && text_of(*parsed, "type") == type) out.push_back(*parsed);
  }
  return out;
}

// Leaves the recorded pushes, the connections and the clock as they are, so later times still
// compare with earlier ones.
void MarketSocketSim::clear_log() {
  _frames.clear();
  _events.clear();
}

void MarketSocketSim::drop_connections() {
  // Iterates over a copy of the keys, because closing a socket leads to the disconnected handler,
  // which removes its entry from _conns.
  const auto sockets = _conns.keys();
  for (QWebSocket* socket : sockets) {
    _events.push_back({QStringLiteral("drop"), false, _clock.elapsed()});
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
  }
}

// Changing provider_online alone tells no client; call this afterwards to announce it.
void MarketSocketSim::push_provider_state() {
  for (QWebSocket* socket : _conns.keys()) _send(socket, _provider_state());
}

// Bypasses _send, so binary_replies has no effect here. Text goes through QString, which turns
// invalid UTF-8 into replacement characters; use binary to deliver exact bytes.
void MarketSocketSim::send_raw_to_all(const QByteArray& bytes, bool binary) {
  for (QWebSocket* socket : _conns.keys()) {
    if (binary) {
      socket->sendBinaryMessage(bytes);
    } else {
      socket->sendTextMessage(QString::fromUtf8(bytes));
    }
  }
}

std::int64_t MarketSocketSim::_now_broker_ms() const {
  return QDateTime::currentMSecsSinceEpoch() + SimPriceHistory::BROKER_OFFSET_S * 1000;
}

// The frame kind follows the option and not the kind of frame the client sent.
void MarketSocketSim::_send(QWebSocket* socket, const Json& message) {
  const QString text = QString::fromStdString(json_compact(message));
  if (_options.binary_replies) {
    socket->sendBinaryMessage(text.toUtf8());
  } else {
    socket->sendTextMessage(text);
  }
}

Json MarketSocketSim::_provider_state() const {
  return Json{{"type", "provider_state"},
              {"online", _options.provider_online},
              {"last_seen_ms", _options.provider_online ? QDateTime::currentMSecsSinceEpoch() : 0},
              {"preload_completed_at_ms", _options.preload_completed_at_ms}};
}

Json MarketSocketSim::_snapshot_rows(const std::vector<SimPriceHistory::Bar>& bars, const QString& symbol) const {
  Json rows = Json::array();
  (void)symbol;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const auto& b = bars[i];
    Json row = Json::object();
    // Rows 1, 6, 11 and so on carry only UTC "time", so a client has to handle both time forms
    // within one snapshot.
    if (i % 5 == 1) {
      row["time"] = b.utc_open;  // UTC, no offset
    } else {
      row["open_time"] = b.broker_open_ts;
      row["utc_offset"] = OFFSET_MINUTES;
    }
    row["open"] = b.open;
    row["high"] = b.high;
    row["low"] = b.low;
    row["close"] = b.close;
    row["volume"] = b.volume;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Despite the name, open_time is broker time. A client gets UTC by subtracting the offset:
// 1641168000 with 120 minutes is 1641160800.
Json MarketSocketSim::_utc_rows(const std::vector<SimPriceHistory::Bar>& bars, const QString&) const {
  Json rows = Json::array();
  for (const auto& b : bars) {
    rows.push_back(Json{{"open_time", b.broker_open_ts},
                        {"utc_offset", OFFSET_MINUTES},
                        {"open", b.open},
                        {"high", b.high},
                        {"low", b.low},
                        {"close", b.close},
                        {"volume", b.volume}});
  }
  return rows;
}

// The entry must exist before messages arrive, since _on_message ignores sockets it can't find.
// Both disconnected and destroyed remove it, and the second removal does nothing. The socket
// pointer serves only as a key there, so it is never dereferenced after destruction.
void MarketSocketSim::handle(QWebSocket* socket, const SimRequest&) {
  _conns.insert(socket, Conn{});
  _events.push_back({QStringLiteral("open"), false, _clock.elapsed()});
  connect(socket, &QObject::destroyed, this, [this, socket] { _conns.remove(socket); });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { _conns.remove(socket); });
  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, socket](const QString& text) { _on_message(socket, text, false); });
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [this, socket](const QByteArray& bytes) { _on_message(socket, QString::fromUtf8(bytes), true); });
}

void MarketSocketSim::_on_message(QWebSocket* socket, const QString& text, bool binary) {
  // Bounds the log: at 20000 frames the oldest 10000 go, and the new one makes 10001. Logging
  // comes before parsing, so malformed and withheld requests are recorded too.
  if (_frames.size() >= 20000) _frames.erase(_frames.begin(), _frames.begin() + 10000);
  _frames.push_back({text, binary, _clock.elapsed()});
  auto it = _conns.find(socket);
  if (it == _conns.end()) return;
  const auto parsed = json_parse(text);
  if (!parsed || !parsed->is_object()) return;
  const Json& msg = *parsed;
  const QString type = text_of(msg, "type");
  const QString symbol = text_of(msg, "symbol").trimmed().toUpper();
  const QString tf = tf_of(msg);
  const std::int64_t tf_s = SimPriceHistory::timeframe_seconds(tf);
  const std::int64_t now_broker = _now_broker_ms() / 1000;
  const std::int64_t now_utc = now_broker - SimPriceHistory::BROKER_OFFSET_S;

  if (type == QLatin1String("provider_state")) {
    _send(socket, _provider_state());
  } else if (type == QLatin1String("chart_handshake")) {
    // The count is clamped to 1..5000, so 0 or a negative number still gives one bar at most and
    // not an error.
    const int count = static_cast<int>(std::clamp<std::int64_t>(whole(msg, "count", 300), 1, MAX_ROWS));
    const auto bars = _history.recent(symbol, tf, now_broker, count);
    _send(socket, Json{{"type", "chart_snapshot"},
                       {"symbol", symbol.toStdString()},
                       {"timeframe", tf.toStdString()},
                       {"bars", _snapshot_rows(bars, symbol)}});
  } else if (type == QLatin1String("get")) {
    const int count = static_cast<int>(std::clamp<std::int64_t>(whole(msg, "count", 100), 1, MAX_ROWS));
    const auto bars = _history.recent(symbol, tf, now_broker, count);
    _send(socket, Json{{"type", "bar_batch"},
                       {"symbol", symbol.toStdString()},
                       {"timeframe", tf.toStdString()},
                       {"tag", text_of(msg, "tag").toStdString()},
                       {"bars", _utc_rows(bars, symbol)}});
  } else if (type == QLatin1String("chart_sync")) {
    if (_options.hold_chart_sync) return;
    std::int64_t from_t = whole(msg, "from_t", 0);
    // A start past the UTC clock was read off broker-time rows.
    if (from_t > now_utc + tf_s) from_t -= SimPriceHistory::BROKER_OFFSET_S;
    const int limit = static_cast<int>(std::clamp<std::int64_t>(whole(msg, "limit", 600), 1, MAX_ROWS));
    auto bars = _history.from(symbol, tf, from_t + SimPriceHistory::BROKER_OFFSET_S, now_broker, MAX_ROWS);
    const auto newest = _history.slot_at_or_before(symbol, tf, now_broker);
    // Bars are ascending, so the cut keeps the oldest ones. A client that is far behind sees
    // server_last_t ahead of its last row and can ask again from there.
    if (static_cast<int>(bars.size()) > limit) bars.resize(static_cast<std::size_t>(limit));
    _send(socket, Json{{"type", "chart_delta"},
                       {"symbol", symbol.toStdString()},
                       {"timeframe", tf.toStdString()},
                       {"tag", text_of(msg, "tag").toStdString()},
                       {"from_t", whole(msg, "from_t", 0)},
                       {"limit", limit},
                       {"server_last_t", newest ? *newest - SimPriceHistory::BROKER_OFFSET_S : 0},
                       {"bars", _utc_rows(bars, symbol)}});
  } else if (type == QLatin1String("history_before")) {
    const std::int64_t before_t = whole(msg, "before_t", 0);
    const int count = static_cast<int>(std::clamp<std::int64_t>(whole(msg, "count", 2000), 1, MAX_ROWS));
    if (_options.hold_history_before) return;
    auto bars = _history.before(symbol, tf, before_t + SimPriceHistory::BROKER_OFFSET_S, now_broker, count);
    if (_options.history_depth > 0) {
      const auto newest = _history.recent(symbol, tf, now_broker, _options.history_depth);
      // The oldest of the newest history_depth bars marks where the history seems to begin;
      // anything earlier is dropped from the page.
      const std::int64_t floor = newest.empty() ? 0 : newest.front().broker_open_ts;
      std::erase_if(bars, [floor](const SimPriceHistory::Bar& b) { return b.broker_open_ts < floor; });
    }
    Json rows = _utc_rows(bars, symbol);
    for (std::size_t i = 0; i < bars.size(); ++i) rows[i]["bar_time_utc_sec"] = bars[i].utc_open;
    _send(socket, Json{{"type", "history_before"},
                       {"symbol", symbol.toStdString()},
                       {"timeframe", tf.toStdString()},
                       {"req_id", text_of(msg, "req_id").toStdString()},
                       {"before_t", before_t},
                       {"has_more", static_cast<int>(bars.size()) >= count},
                       {"bars", rows}});
  } else if (type == QLatin1String("load_complete") || type == QLatin1String("subscribe")) {
    if (type == QLatin1String("load_complete")) {
      // A set, so repeating the request doesn't double the pushes. The symbol and timeframe were
      // upper-cased above, so differently cased requests meet in one entry.
      it->pushing.insert({symbol, tf});
    } else {
      it->ticking.insert(symbol);
    }
    // One timer serves all subscriptions of the connection, and its first round comes one interval
    // later. The interval is read only here, so a later option change affects new timers alone. As
    // a child of the socket, the timer is destroyed with it.
    if (it->timer == nullptr) {
      it->timer = new QTimer(socket);
      it->timer->setInterval(_options.push_interval_ms);
      connect(it->timer, &QTimer::timeout, this, [this, socket] { _push_round(socket); });
      it->timer->start();
    }
  } else if (type == QLatin1String("chart_unsubscribe")) {
    // Only the bar pushes stop; ticks for the symbol and the timer itself go on.
    it->pushing.erase({symbol, tf});
  }
}

void MarketSocketSim::_push_round(QWebSocket* socket) {
  auto it = _conns.find(socket);
  // The timer may still fire between the disconnect, which removes the entry, and the destruction
  // of the socket.
  if (it == _conns.end()) return;
  const std::int64_t now_broker_ms = _now_broker_ms();
  const std::int64_t now_broker = now_broker_ms / 1000;
  const std::int64_t now_utc_us = (now_broker_ms - SimPriceHistory::BROKER_OFFSET_S * 1000) * 1000;
  for (const auto& [symbol, tf] : it->pushing) {
    const std::int64_t tf_s = SimPriceHistory::timeframe_seconds(tf);
    const auto slot = _history.slot_at_or_before(symbol, tf, now_broker);
    // Over a weekend the lookup returns the last open slot, which has already ended. A 60 s slot
    // at 1200 is pushed at 1259 and skipped at 1260.
    if (!slot || *slot + tf_s <= now_broker) continue;  // market closed
    auto last = it->last_slot.find({symbol, tf});
    // The closing bar goes out before the first update of the new slot. The first round for a pair
    // has no earlier slot and sends none. Skipped rounds leave last_slot alone, so the last bar
    // before a weekend is sent when the market reopens.
    if (last != it->last_slot.end() && last->second != *slot) {
      const auto closed = _history.bar_at(symbol, tf, last->second, now_broker_ms);
      _send(socket, Json{{"type", "chart_update_batch"},
                         {"symbol", symbol.toStdString()},
                         {"timeframe", tf.toStdString()},
                         {"bars", _utc_rows({closed}, symbol)}});
    }
    it->last_slot[{symbol, tf}] = *slot;
    // The countdown is shared by all connections and pairs. A broken push is always a text frame,
    // uses no sequence number and isn't recorded in _pushes.
    if (_options.malformed_pushes > 0) {
      --_options.malformed_pushes;
      const std::string broken = "{\"type\":\"chart_update\",\"symbol\":\"" + symbol.toStdString() +
                                 "\",\"timeframe\":\"" + tf.toStdString() + "\",\"bar\":{\"open_time\":";
      socket->sendTextMessage(QString::fromStdString(broken));
      continue;
    }
    const auto bar = _history.bar_at(symbol, tf, *slot, now_broker_ms);
    // The sequence belongs to the connection, not the pair: with two pairs pushed each round, one
    // gets 1, 3, 5 and the other 2, 4, 6.
    ++it->seq;
    Json row = _utc_rows({bar}, symbol).front();
    row["open_tick_us"] = (bar.utc_open) * 1000000;
    row["close_tick_us"] = now_utc_us;
    row["tick_time_us"] = now_utc_us;
    row["tick_seq"] = it->seq;
    if (_pushes.size() >= 50) _pushes.erase(_pushes.begin());
    // Stores a copy, because the row is moved into the message below. The list spans all
    // connections.
    _pushes.push_back(row);
    _send(socket, Json{{"type", "chart_update"},
                       {"symbol", symbol.toStdString()},
                       {"timeframe", tf.toStdString()},
                       {"bar", std::move(row)}});
  }
  for (const QString& symbol : it->ticking) {
    const auto slot = _history.slot_at_or_before(symbol, QStringLiteral("M1"), now_broker);
    if (!slot || *slot + 60 <= now_broker) continue;
    const auto bar = _history.bar_at(symbol, QStringLiteral("M1"), *slot, now_broker_ms);
    // The ask lies 0.01 % above the bid: a close of 2000 gives 2000.2.
    const double spread = bar.close * 0.0001;
    _send(socket, Json{{"type", "tick"},
                       {"symbol", symbol.toStdString()},
                       {"bid", bar.close},
                       {"ask", bar.close + spread},
                       {"time", now_utc_us / 1000}});
  }
}

void register_market_socket_routes(SimServer& server) {
  // The server's child list owns the object, so the raw pointer in the route handler needs no
  // delete.
  auto* market = new MarketSocketSim(server);
  server.add_ws_route(QString::fromLatin1(MARKET_PATH),
                      [market](QWebSocket* socket, const SimRequest& upgrade) { market->handle(socket, upgrade); });
  // The trading proxy's candles come from the same history; its line comes
  // earlier in the route list, so the proxy exists by now.
  register_trading_proxy_candles_routes(server);
}

}  // namespace orvanta::sim
