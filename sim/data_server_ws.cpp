#include "sim/data_server_ws.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QTimeZone>
#include <QTimer>
#include <QWebSocket>

#include "sim/sim_server.h"

namespace orvanta::sim {

namespace {

constexpr const char* HISTORY_PATH = "/ws/proxy/history/";
constexpr const char* LIVE_PATH = "/ws/proxy/live/";
constexpr std::int64_t DAY = 86400;
constexpr std::int64_t WEEK = 7 * DAY;
constexpr std::int64_t MONDAY_SHIFT = 4 * DAY;  // 1970-01-05 was a Monday
constexpr int MAX_BARS = 5000;
constexpr size_t MAX_CACHED_BRIDGES = 600;

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t seed_of(const QString& symbol, std::uint64_t salt) {
  std::uint64_t h = 1469598103934665603ULL ^ salt;
  for (QChar c : symbol) h = (h ^ c.unicode()) * 1099511628211ULL;
  return splitmix(h);
}

double uniform(std::uint64_t seed, std::uint64_t index) {
  return (static_cast<double>(splitmix(seed ^ splitmix(index)) >> 11) + 0.5) / 9007199254740992.0;
}

double gaussian(std::uint64_t seed, std::uint64_t index) {
  const double u1 = uniform(seed, 2 * index);
  const double u2 = uniform(seed, 2 * index + 1);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t align(std::int64_t t, std::int64_t tf_s) {
  if (tf_s >= WEEK) return floor_div(t - MONDAY_SHIFT, WEEK) * WEEK + MONDAY_SHIFT;
  return floor_div(t, tf_s) * tf_s;
}

int weekday_of(std::int64_t t) {  // 0 = Monday
  return static_cast<int>(((floor_div(t, DAY) + 3) % 7 + 7) % 7);
}

double daily_sigma(const QString& symbol) {
  if (symbol.startsWith(QStringLiteral("BTC")) || symbol.startsWith(QStringLiteral("ETH"))) return 0.03;
  if (symbol.startsWith(QStringLiteral("XAU")) || symbol.startsWith(QStringLiteral("XAG"))) return 0.01;
  if (symbol.startsWith(QStringLiteral("DJI")) || symbol.startsWith(QStringLiteral("US30")) ||
      symbol.startsWith(QStringLiteral("NAS")) || symbol.startsWith(QStringLiteral("SPX")))
    return 0.01;
  return 0.005;
}

double round_to(double v, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::round(v * scale) / scale;
}

QString broker_text(std::int64_t broker_t) {
  return QDateTime::fromSecsSinceEpoch(broker_t, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::int64_t whole(const Json& message, const char* key, std::int64_t fallback) {
  const auto it = message.find(key);
  if (it == message.end()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>());
  if (it->is_string()) {
    bool ok = false;
    const qlonglong n = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return fallback;
}

QString text_of(const Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

// ---------------------------------------------------------------- history

std::int64_t SimPriceHistory::timeframe_seconds(const QString& timeframe) {
  static const std::map<QString, std::int64_t> table = {
      {"M1", 60},     {"M2", 120},    {"M3", 180},     {"M5", 300},   {"M10", 600}, {"M15", 900},
      {"M30", 1800},  {"H1", 3600},   {"H2", 7200},    {"H4", 14400}, {"H6", 21600}, {"H8", 28800},
      {"H12", 43200}, {"D1", 86400},  {"W1", 604800},
  };
  const auto it = table.find(timeframe.trimmed().toUpper());
  return it == table.end() ? 60 : it->second;
}

int SimPriceHistory::digits_of(const QString& symbol) {
  const QString s = symbol.toUpper();
  if (s.endsWith(QStringLiteral("JPY"))) return 3;
  if (s.startsWith(QStringLiteral("XAU")) || s.startsWith(QStringLiteral("BTC")) ||
      s.startsWith(QStringLiteral("ETH")))
    return 2;
  if (s.startsWith(QStringLiteral("DJI")) || s.startsWith(QStringLiteral("US30"))) return 1;
  if (s.size() == 6) return 5;
  return 2;
}

double SimPriceHistory::base_price(const QString& symbol) {
  static const std::map<QString, double> table = {
      {"XAUUSD", 2000.0}, {"XAGUSD", 24.0},  {"EURUSD", 1.08},  {"GBPUSD", 1.27},   {"USDJPY", 150.0},
      {"AUDUSD", 0.66},   {"NZDUSD", 0.61},  {"USDCAD", 1.36},  {"USDCHF", 0.88},   {"EURJPY", 162.0},
      {"DJIUSD", 38000.0}, {"US30", 38000.0}, {"BTCUSD", 60000.0}, {"ETHUSD", 3000.0},
  };
  const QString s = symbol.trimmed().toUpper();
  const auto it = table.find(s);
  if (it != table.end()) return it->second;
  return 1.0 + 99.0 * uniform(seed_of(s, 7), 0);
}

bool SimPriceHistory::closes_at_weekend(const QString& symbol) const {
  if (!_weekend_gaps) return false;
  const QString s = symbol.toUpper();
  return !(s.startsWith(QStringLiteral("BTC")) || s.startsWith(QStringLiteral("ETH")));
}

bool SimPriceHistory::_slot_open(const QString& symbol, std::int64_t slot, std::int64_t tf_s) const {
  if (slot < HISTORY_ORIGIN_BROKER) return false;
  if (tf_s >= WEEK || !closes_at_weekend(symbol)) return true;
  return weekday_of(slot) < 5;
}

std::optional<std::int64_t> SimPriceHistory::slot_at_or_before(const QString& symbol, const QString& timeframe,
                                                               std::int64_t broker_t) const {
  const std::int64_t tf_s = timeframe_seconds(timeframe);
  std::int64_t slot = align(broker_t, tf_s);
  for (int guard = 0; guard < 64; ++guard) {
    if (slot < HISTORY_ORIGIN_BROKER) return std::nullopt;
    if (_slot_open(symbol, slot, tf_s)) return slot;
    // Inside a weekend: jump to the last slot before Saturday.
    const std::int64_t day_start = floor_div(slot, DAY) * DAY;
    const int wd = weekday_of(slot);
    const std::int64_t saturday = day_start - (wd - 5) * DAY;
    slot = align(saturday - 1, tf_s);
  }
  return std::nullopt;
}

double SimPriceHistory::_log_anchor(const QString& symbol, std::int64_t day) {
  if (!_last_anchors || _last_anchor_symbol != symbol) {
    _last_anchors = &_anchors[symbol];
    _last_anchor_symbol = symbol;
  }
  auto& anchors = *_last_anchors;
  if (anchors.empty()) anchors.push_back(0.0);
  const std::uint64_t seed = seed_of(symbol, 1);
  const double sigma = daily_sigma(symbol);
  while (static_cast<std::int64_t>(anchors.size()) <= day) {
    const auto i = static_cast<std::uint64_t>(anchors.size());
    // A mean-reverting walk keeps prices near their usual level over years.
    anchors.push_back(0.985 * anchors.back() + sigma * gaussian(seed, i));
  }
  return anchors[static_cast<size_t>(day)];
}

const std::vector<double>& SimPriceHistory::_bridge(const QString& symbol, std::int64_t day) {
  if (_last_bridge && _last_bridge_day == day && _last_bridge_symbol == symbol) return *_last_bridge;
  const auto key = std::make_pair(symbol, day);
  auto it = _bridges.find(key);
  if (it != _bridges.end()) {
    _last_bridge = &it->second;
    _last_bridge_day = day;
    _last_bridge_symbol = symbol;
    return it->second;
  }
  if (_bridges.size() >= MAX_CACHED_BRIDGES) {
    _bridges.clear();
    _last_bridge = nullptr;
  }
  std::vector<double> w(1441, 0.0);
  const std::uint64_t seed = seed_of(symbol, 2);
  for (size_t k = 1; k < w.size(); ++k)
    w[k] = w[k - 1] + gaussian(seed, static_cast<std::uint64_t>(day) * 1441 + k) / std::sqrt(1440.0);
  const double end = w.back();
  for (size_t k = 0; k < w.size(); ++k) w[k] -= end * static_cast<double>(k) / 1440.0;
  _last_bridge = &_bridges.emplace(key, std::move(w)).first->second;
  _last_bridge_day = day;
  _last_bridge_symbol = symbol;
  return *_last_bridge;
}

double SimPriceHistory::_price_at_minute(const QString& symbol, std::int64_t minute_broker, double base,
                                         double sigma) {
  std::int64_t t = std::max(minute_broker * 60, HISTORY_ORIGIN_BROKER);
  const std::int64_t day = floor_div(t - HISTORY_ORIGIN_BROKER, DAY);
  const std::int64_t minute_of_day = floor_div(t - HISTORY_ORIGIN_BROKER - day * DAY, 60);
  const double a = _log_anchor(symbol, day);
  const double b = _log_anchor(symbol, day + 1);
  const double f = static_cast<double>(minute_of_day) / 1440.0;
  const double x = a + (b - a) * f + 0.8 * sigma * _bridge(symbol, day)[static_cast<size_t>(minute_of_day)];
  return base * std::exp(x);
}

SimPriceHistory::Bar SimPriceHistory::bar_at(const QString& symbol, const QString& timeframe, std::int64_t slot,
                                             std::int64_t now_broker_ms) {
  const QString s = symbol.trimmed().toUpper();
  const std::int64_t tf_s = timeframe_seconds(timeframe);
  const std::int64_t end_ms = (slot + tf_s) * 1000;
  const std::int64_t last_ms = std::clamp(now_broker_ms, slot * 1000, end_ms);
  const double base = base_price(s);
  const double sigma = daily_sigma(s);
  const auto price_ms = [&](std::int64_t ms) {
    const std::int64_t minute = floor_div(ms, 60000);
    const double frac = static_cast<double>(ms - minute * 60000) / 60000.0;
    const double p0 = _price_at_minute(s, minute, base, sigma);
    return frac == 0.0 ? p0 : p0 + (_price_at_minute(s, minute + 1, base, sigma) - p0) * frac;
  };
  Bar bar;
  bar.broker_open_ts = slot;
  bar.utc_open = slot - BROKER_OFFSET_S;
  bar.confirmed = now_broker_ms >= end_ms;
  bar.open = price_ms(slot * 1000);
  bar.close = price_ms(last_ms);
  bar.high = std::max(bar.open, bar.close);
  bar.low = std::min(bar.open, bar.close);
  const std::int64_t steps = std::clamp<std::int64_t>(tf_s / 60, 1, 48);
  const std::int64_t step_ms = tf_s * 1000 / steps;
  for (std::int64_t k = 1; k < steps; ++k) {
    const std::int64_t at = slot * 1000 + k * step_ms;
    if (at > last_ms) break;
    const double p = price_ms(at);
    bar.high = std::max(bar.high, p);
    bar.low = std::min(bar.low, p);
  }
  const std::uint64_t seed = seed_of(s, 3);
  const double wick = bar.open * daily_sigma(s) * 0.02 * std::sqrt(static_cast<double>(tf_s) / 60.0);
  bar.high += wick * uniform(seed, static_cast<std::uint64_t>(slot));
  bar.low -= wick * uniform(seed, static_cast<std::uint64_t>(slot) + 1);
  const double full_volume =
      std::round((40.0 + 200.0 * uniform(seed, static_cast<std::uint64_t>(slot) + 2)) *
                 std::sqrt(static_cast<double>(tf_s) / 60.0));
  const double elapsed = static_cast<double>(last_ms - slot * 1000) / static_cast<double>(tf_s * 1000);
  bar.volume = bar.confirmed ? full_volume : std::max(1.0, std::round(full_volume * elapsed));
  const int digits = digits_of(s);
  bar.open = round_to(bar.open, digits);
  bar.high = round_to(bar.high, digits);
  bar.low = round_to(bar.low, digits);
  bar.close = round_to(bar.close, digits);
  return bar;
}

std::vector<SimPriceHistory::Bar> SimPriceHistory::recent(const QString& symbol, const QString& timeframe,
                                                          std::int64_t now_broker, int limit) {
  return before(symbol, timeframe, now_broker + 1, now_broker, limit);
}

std::vector<SimPriceHistory::Bar> SimPriceHistory::before(const QString& symbol, const QString& timeframe,
                                                          std::int64_t before_broker, std::int64_t now_broker,
                                                          int count) {
  std::vector<Bar> out;
  const int n = std::clamp(count, 0, MAX_BARS);
  auto slot = slot_at_or_before(symbol, timeframe, std::min(before_broker - 1, now_broker));
  while (slot && static_cast<int>(out.size()) < n) {
    out.push_back(bar_at(symbol, timeframe, *slot, now_broker * 1000));
    slot = slot_at_or_before(symbol, timeframe, *slot - 1);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<SimPriceHistory::Bar> SimPriceHistory::from(const QString& symbol, const QString& timeframe,
                                                        std::int64_t from_broker, std::int64_t now_broker, int cap) {
  // Walk back from now, so the weekend rule is applied in one place.
  std::vector<Bar> out;
  auto slot = slot_at_or_before(symbol, timeframe, now_broker);
  std::vector<std::int64_t> opens;
  while (slot && *slot >= from_broker && static_cast<int>(opens.size()) <= cap) {
    opens.push_back(*slot);
    slot = slot_at_or_before(symbol, timeframe, *slot - 1);
  }
  std::reverse(opens.begin(), opens.end());
  for (std::int64_t s : opens) out.push_back(bar_at(symbol, timeframe, s, now_broker * 1000));
  return out;
}

Json SimPriceHistory::row_of(const Bar& bar, const QString& timeframe, int digits) {
  Json row = Json::object();
  row["broker_open_ts"] = bar.broker_open_ts;
  row["open_time_utc"] = bar.utc_open;
  row["close_time_utc"] = bar.utc_open + timeframe_seconds(timeframe);
  row["broker_open_time"] = broker_text(bar.broker_open_ts).toStdString();
  row["open"] = round_to(bar.open, digits);
  row["high"] = round_to(bar.high, digits);
  row["low"] = round_to(bar.low, digits);
  row["close"] = round_to(bar.close, digits);
  row["volume"] = bar.volume;
  row["confirmed"] = bar.confirmed;
  row["source"] = "sim";
  return row;
}

// ---------------------------------------------------------------- server

DataServerWs::DataServerWs(SimServer& server) : QObject(&server), _server(server) {
  setObjectName(QStringLiteral("orvanta-sim-data-server-ws"));
  _clock.start();
  const Json& state = server.state();
  const auto options = state.find("options");
  if (options != state.end() && options->is_object()) {
    _options.live_interval_ms =
        static_cast<int>(std::max<std::int64_t>(10, whole(*options, "dp_live_interval_ms", 250)));
    _options.clock_offset_s = whole(*options, "dp_clock_offset_s", 0);
    _options.weekend_gaps = text_of(*options, "dp_weekend_gaps") != QStringLiteral("0");
  }
}

DataServerWs* DataServerWs::of(SimServer& server) {
  return server.findChild<DataServerWs*>(QStringLiteral("orvanta-sim-data-server-ws"), Qt::FindDirectChildrenOnly);
}

void DataServerWs::clear_log() {
  _frames.clear();
  _events.clear();
}

void DataServerWs::drop_connections(const QString& path_prefix) {
  const auto sockets = _conns.keys();
  for (QWebSocket* socket : sockets) {
    if (!_conns.value(socket).path.startsWith(path_prefix)) continue;
    _log_event(_conns.value(socket).path, QStringLiteral("drop"));
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
  }
}

std::int64_t DataServerWs::_now_broker() const {
  return QDateTime::currentSecsSinceEpoch() + _options.clock_offset_s + SimPriceHistory::BROKER_OFFSET_S;
}

void DataServerWs::_log_frame(const QString& path, const QString& text) {
  if (_frames.size() >= 20000) _frames.erase(_frames.begin(), _frames.begin() + 10000);
  _frames.push_back({path, text, _clock.elapsed()});
}

void DataServerWs::_log_event(const QString& path, const QString& what) {
  if (_events.size() >= 20000) _events.erase(_events.begin(), _events.begin() + 10000);
  _events.push_back({path, what, _clock.elapsed()});
}

void DataServerWs::_send(QWebSocket* socket, const Json& message) {
  socket->sendTextMessage(QString::fromStdString(json_compact(message)));
}

void DataServerWs::_track(QWebSocket* socket, const QString& path) {
  Conn conn;
  conn.path = path;
  _conns.insert(socket, conn);
  connect(socket, &QObject::destroyed, this, [this, socket] { _conns.remove(socket); });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { _conns.remove(socket); });
}

Json DataServerWs::_rows(const std::vector<SimPriceHistory::Bar>& bars, const Conn& conn) const {
  Json rows = Json::array();
  const int digits = SimPriceHistory::digits_of(conn.symbol);
  for (const auto& bar : bars) rows.push_back(SimPriceHistory::row_of(bar, conn.timeframe, digits));
  return rows;
}

void DataServerWs::handle_history(QWebSocket* socket, const SimRequest&) {
  _track(socket, QString::fromLatin1(HISTORY_PATH));
  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, socket](const QString& text) { _on_history_message(socket, text); });
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [this, socket](const QByteArray& bytes) { _on_history_message(socket, QString::fromUtf8(bytes)); });
  _send(socket, Json{{"type", "connected"}});
}

void DataServerWs::handle_live(QWebSocket* socket, const SimRequest&) {
  _track(socket, QString::fromLatin1(LIVE_PATH));
  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, socket](const QString& text) { _on_live_message(socket, text); });
  _send(socket, Json{{"type", "connected"}});
}

void DataServerWs::_send_subscribed(QWebSocket* socket) {
  auto it = _conns.find(socket);
  if (it == _conns.end()) return;
  it->subscribed = true;
  const Conn conn = *it;
  _send(socket, Json{{"type", "subscribed"}, {"symbol", conn.symbol.toStdString()},
                     {"timeframe", conn.timeframe.toStdString()}});
  _log_event(conn.path, QStringLiteral("subscribed"));
  if (_options.drop_history_after_subscribe > 0) {
    --_options.drop_history_after_subscribe;
    _log_event(conn.path, QStringLiteral("drop"));
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    return;
  }
  _history.set_weekend_gaps(_options.weekend_gaps);
  const auto tail = _history.recent(conn.symbol, conn.timeframe, _now_broker(), 3);
  Json message = Json::object();
  message["type"] = "history_tail";
  message["payload"] = Json{{"bars", _rows(tail, conn)}};
  _send(socket, message);
}

void DataServerWs::_on_history_message(QWebSocket* socket, const QString& text) {
  _log_frame(QString::fromLatin1(HISTORY_PATH), text);
  auto it = _conns.find(socket);
  if (it == _conns.end()) return;
  const auto parsed = json_parse(text);
  if (!parsed || !parsed->is_object()) {
    _send(socket, Json{{"type", "error"}, {"message", "invalid json"}});
    return;
  }
  const Json& msg = *parsed;
  const QString action = text_of(msg, "action").trimmed().toLower();
  if (action == QStringLiteral("subscribe")) {
    it->symbol = text_of(msg, "symbol").trimmed().toUpper();
    it->timeframe = text_of(msg, "timeframe").trimmed().toUpper();
    if (it->timeframe.isEmpty()) it->timeframe = QStringLiteral("M1");
    if (_options.subscribe_delay_ms > 0) {
      QTimer::singleShot(_options.subscribe_delay_ms, socket, [this, socket] { _send_subscribed(socket); });
    } else {
      _send_subscribed(socket);
    }
    return;
  }
  if (!it->subscribed) {
    _send(socket, Json{{"type", "error"}, {"message", "subscribe first"}});
    return;
  }
  const Conn conn = *it;
  _history.set_weekend_gaps(_options.weekend_gaps);
  const std::string request_id = text_of(msg, "request_id").toStdString();
  const std::int64_t now = _now_broker();
  const auto latest = _history.slot_at_or_before(conn.symbol, conn.timeframe, now).value_or(0);
  if (_options.garbage_before_reply) socket->sendTextMessage(QStringLiteral("not json {"));

  std::vector<SimPriceHistory::Bar> bars;
  std::string mode;
  if (action == QStringLiteral("preload")) {
    mode = "preload";
    bars = _history.recent(conn.symbol, conn.timeframe, now, static_cast<int>(std::clamp<std::int64_t>(
                                                                 whole(msg, "limit", 300), 1, MAX_BARS)));
  } else if (action == QStringLiteral("older")) {
    mode = "older";
    bars = _history.before(conn.symbol, conn.timeframe, whole(msg, "before_broker_open_ts", now), now,
                           static_cast<int>(std::clamp<std::int64_t>(whole(msg, "count", 2000), 1, MAX_BARS)));
  } else if (action == QStringLiteral("recover_from")) {
    mode = "recover";
    const std::int64_t from = whole(msg, "from_broker_open_ts", 0);
    bars = from > 0 ? _history.from(conn.symbol, conn.timeframe, from, now, MAX_BARS)
                    : std::vector<SimPriceHistory::Bar>();
    if (from <= 0 || static_cast<int>(bars.size()) > MAX_BARS) {
      Json reset = Json::object();
      reset["type"] = "reset_required";
      reset["request_id"] = request_id;
      reset["payload"] = Json{{"mode", "recover"},
                              {"gap_count", static_cast<std::int64_t>(bars.size())},
                              {"latest_broker_open_ts", latest}};
      _send(socket, reset);
      return;
    }
  } else {
    _send(socket, Json{{"type", "error"}, {"message", "unknown action"}});
    return;
  }
  Json payload = Json::object();
  payload["mode"] = mode;
  payload["source"] = "sim";
  payload["bars"] = _rows(bars, conn);
  if (_options.malformed_next_batch) {
    _options.malformed_next_batch = false;
    payload["gap_count"] = "1.5";  // text that is no whole number
  } else {
    payload["gap_count"] = mode == "recover" ? static_cast<std::int64_t>(bars.size()) : 0;
  }
  payload["latest_broker_open_ts"] = latest;
  payload["oldest_broker_open_ts"] = bars.empty() ? 0 : bars.front().broker_open_ts;
  Json message = Json::object();
  message["type"] = "history_batch";
  message["request_id"] = request_id;
  message["payload"] = std::move(payload);
  _send(socket, message);
}

void DataServerWs::_on_live_message(QWebSocket* socket, const QString& text) {
  _log_frame(QString::fromLatin1(LIVE_PATH), text);
  auto it = _conns.find(socket);
  if (it == _conns.end()) return;
  const auto parsed = json_parse(text);
  if (!parsed || !parsed->is_object()) {
    _send(socket, Json{{"type", "error"}, {"message", "invalid json"}});
    return;
  }
  if (text_of(*parsed, "action").trimmed().toLower() != QStringLiteral("subscribe")) {
    _send(socket, Json{{"type", "error"}, {"message", "the live socket only takes subscribe"}});
    return;
  }
  const bool first = !it->subscribed;
  it->symbol = text_of(*parsed, "symbol").trimmed().toUpper();
  it->timeframe = text_of(*parsed, "timeframe").trimmed().toUpper();
  if (it->timeframe.isEmpty()) it->timeframe = QStringLiteral("M1");
  it->subscribed = true;
  _send(socket, Json{{"type", "subscribed"}});
  _log_event(it->path, QStringLiteral("subscribed"));
  if (!first) return;
  auto* timer = new QTimer(socket);
  timer->setInterval(_options.live_interval_ms);
  connect(timer, &QTimer::timeout, this, [this, socket] { _send_live_tick(socket); });
  timer->start();
  _send_live_tick(socket);
}

void DataServerWs::_send_live_tick(QWebSocket* socket) {
  auto it = _conns.find(socket);
  if (it == _conns.end() || !it->subscribed) return;
  const std::int64_t now_utc_ms = QDateTime::currentMSecsSinceEpoch() + _options.clock_offset_s * 1000;
  const std::int64_t now_broker_ms = now_utc_ms + SimPriceHistory::BROKER_OFFSET_S * 1000;
  const std::int64_t now_broker = floor_div(now_broker_ms, 1000);
  const QString& symbol = it->symbol;
  const QString& tf = it->timeframe;
  _history.set_weekend_gaps(_options.weekend_gaps);
  const auto slot = _history.slot_at_or_before(symbol, tf, now_broker);
  if (!slot) return;
  const std::int64_t tf_s = SimPriceHistory::timeframe_seconds(tf);
  if (*slot + tf_s <= now_broker) return;  // market closed: no ticks
  const auto previous = _history.slot_at_or_before(symbol, tf, *slot - 1);
  const int digits = SimPriceHistory::digits_of(symbol);
  ++it->tick_seq;
  Json rows = Json::array();
  for (const auto s : {previous, std::optional<std::int64_t>(*slot)}) {
    if (!s) continue;
    Json row = SimPriceHistory::row_of(_history.bar_at(symbol, tf, *s, now_broker_ms), tf, digits);
    const bool closed = row["confirmed"].get<bool>();
    row.erase("confirmed");  // live rows say it through their status
    row["status"] = closed ? "closed" : "forming";
    row["symbol"] = symbol.toStdString();
    row["timeframe"] = tf.toStdString();
    row["tick_time_msc"] = now_utc_ms;
    row["tick_seq"] = it->tick_seq;
    rows.push_back(std::move(row));
  }
  it->last_slot = *slot;
  Json tick = Json::object();
  tick["utc_time"] = QDateTime::fromMSecsSinceEpoch(now_utc_ms, QTimeZone::utc())
                         .toString(Qt::ISODateWithMs)
                         .toStdString();
  tick["utc_time_msc"] = now_utc_ms;
  tick["broker_time_msc"] = now_broker_ms;
  tick["broker_offset_minutes"] = SimPriceHistory::BROKER_OFFSET_S / 60;
  Json payload = Json::object();
  payload["current_pack"] = true;
  payload["symbol"] = symbol.toStdString();
  payload["timeframe"] = tf.toStdString();
  payload["bars"] = std::move(rows);
  payload["tick"] = std::move(tick);
  Json message = Json::object();
  message["type"] = "live_tick";
  message["payload"] = std::move(payload);
  _send(socket, message);
}

void register_data_server_ws_routes(SimServer& server) {
  auto* data_server = new DataServerWs(server);
  server.add_ws_route(QString::fromLatin1(HISTORY_PATH), [data_server](QWebSocket* socket, const SimRequest& upgrade) {
    data_server->handle_history(socket, upgrade);
  });
  server.add_ws_route(QString::fromLatin1(LIVE_PATH), [data_server](QWebSocket* socket, const SimRequest& upgrade) {
    data_server->handle_live(socket, upgrade);
  });
}

}  // namespace orvanta::sim
