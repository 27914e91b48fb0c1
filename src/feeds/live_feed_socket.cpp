/*
 * Keeps one market WebSocket alive on the connection thread and turns its frames into queued or
 * parked messages. Each attempt builds a socket, timers and a local event loop, blocks until the
 * link ends, then pauses before the next one. Opening publishes a send handle and asks for
 * history; incoming chart updates are parked for merging when coalescing is on, and other parsed
 * messages go to the queue. Other threads reach the socket through the handle, which has to be
 * invalidated before the socket is destroyed.
 */
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>

#include <QAbstractSocket>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "core/symbol_text.h"
#include "feeds/live_feed_coercion.h"
#include "feeds/live_feed_engine.h"
#include "storage/candle_store.h"

namespace orvanta {

using namespace ws_feed;

namespace {

// How often the connection loop looks at the stop flag while it waits on
// the socket; the socket itself is closed at once by stop.
constexpr int STOP_CHECK_MS = 100;

// The open socket as the feed's other threads see it. A send from another
// thread is queued into the socket thread, where frames go out one at a time
// in the order they were queued; the socket thread itself sends directly.
class QtMarketSocket final : public MarketSocketHandle {
 public:
  explicit QtMarketSocket(QWebSocket* ws) : _ws(ws) {}

  bool send_text(const std::string& text) override {
    // Held through the check and the call, so invalidate cannot finish, nor the socket be
    // destroyed, while a send is under way.
    std::lock_guard<std::mutex> guard(_mutex);
    if (_ws == nullptr) return false;
    const QString frame = QString::fromStdString(text);
    if (QThread::currentThread() == _ws->thread()) return _ws->sendTextMessage(frame) > 0;
    QWebSocket* ws = _ws;
    // True here means the frame was queued, not that it was sent. Qt discards the call if the
    // socket is destroyed before it runs.
    return QMetaObject::invokeMethod(
        ws, [ws, frame] { ws->sendTextMessage(frame); }, Qt::QueuedConnection);
  }

  void close() override {
    std::lock_guard<std::mutex> guard(_mutex);
    if (_ws == nullptr) return;
    QWebSocket* ws = _ws;
    QMetaObject::invokeMethod(ws, [ws] { ws->close(); }, Qt::QueuedConnection);
  }

  // The socket is about to go: later sends and closes do nothing.
  void invalidate() {
    std::lock_guard<std::mutex> guard(_mutex);
    _ws = nullptr;
  }

 private:
  std::mutex _mutex;
  // Not owned: it points at a local of _run_connection, while this handle may be kept longer by
  // other holders.
  QWebSocket* _ws;
};

// Callbacks run inside the Qt event loop, which exceptions must not cross; a failure therefore
// costs just that one callback.
template <typename Fn>
void contained(Fn&& fn) {
  try {
    fn();
  } catch (...) {
  }
}

bool is_ws_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first `"key"\s*:\s*"([^"]+)"` in the frame: the captured bytes, or
// nothing. Every occurrence of the key is tried, as a regex search would.
std::optional<std::string_view> find_quoted(std::string_view frame, std::string_view quoted_key) {
  std::size_t at = frame.find(quoted_key);
  while (at != std::string_view::npos) {
    std::size_t i = at + quoted_key.size();
    while (i < frame.size() && is_ws_space(frame[i])) ++i;
    if (i < frame.size() && frame[i] == ':') {
      ++i;
      while (i < frame.size() && is_ws_space(frame[i])) ++i;
      if (i < frame.size() && frame[i] == '"') {
        const std::size_t start = i + 1;
        const std::size_t end = frame.find('"', start);
        // The result is a view into the frame and lasts only as long as the frame does. An empty
        // value does not match, and the search goes on to the next occurrence.
        if (end != std::string_view::npos && end > start) return frame.substr(start, end - start);
      }
    }
    at = frame.find(quoted_key, at + 1);
  }
  return std::nullopt;
}

// `"type"\s*:\s*"chart_update"` or the same under "event". The closing
// quote keeps "chart_update_batch" out.
bool matches_chart_update(std::string_view frame) {
  for (std::string_view key : {std::string_view("\"type\""), std::string_view("\"event\"")}) {
    std::size_t at = frame.find(key);
    while (at != std::string_view::npos) {
      std::size_t i = at + key.size();
      while (i < frame.size() && is_ws_space(frame[i])) ++i;
      if (i < frame.size() && frame[i] == ':') {
        ++i;
        while (i < frame.size() && is_ws_space(frame[i])) ++i;
        // 14 is the length of the word with both its quotes. At the end of the frame substr gives
        // an empty view, which does not match.
        if (frame.substr(i, 14) == "\"chart_update\"") return true;
      }
      at = frame.find(key, at + 1);
    }
  }
  return false;
}

// UTF-8 with invalid sequences left out.
std::string clean_utf8(std::string_view raw) {
  QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  text.remove(QChar::ReplacementCharacter);
  return text.toStdString();
}

QString captured_text(std::string_view bytes) {
  return QString::fromStdString(clean_utf8(bytes)).trimmed().toUpper();
}

// Text frames arrive through QString and are UTF-8 already; binary frames are raw bytes and may
// hold invalid sequences.
std::optional<Json> parse_frame(const std::string& frame, bool binary) {
  if (binary) return json_parse(clean_utf8(frame));
  return json_parse(std::string_view(frame));
}

std::int64_t code_points_of_utf8(const std::string& text) {
  std::int64_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

QString member_text(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

// ---- connection loop ----------------------------------------------------------

void LiveFeedEngine::_run() {
  _set_process_fn([this](const Json& msg) { _process_msg(msg); });
  while (!_stop_event.is_set()) {
    QString url;
    {
      std::lock_guard<std::mutex> guard(_lock);
      url = _ws_url;
    }
    try {
      _run_connection(url);
    } catch (...) {
    }
    double pause = 1.0;
    {
      std::lock_guard<std::mutex> guard(_lock);
      pause = _reconnect_delay_s;
    }
    if (_stop_event.wait_for(pause)) break;
  }
}

void LiveFeedEngine::_run_connection(const QString& url) {
  const QUrl target(url);
  if (url.isEmpty() || !target.isValid()) return;
  double ping_s = 25.0;
  double pong_s = 10.0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    ping_s = _ping_interval_s;
    pong_s = _pong_timeout_s;
  }
  QEventLoop loop;
  QWebSocket ws(QString(), QWebSocketProtocol::VersionLatest);
  ws.setMaxAllowedIncomingMessageSize(MARKET_SOCKET_MAX_MESSAGE_BYTES);
  auto handle = std::make_shared<QtMarketSocket>(&ws);
  QTimer ping;
  ping.setInterval(std::max(1, static_cast<int>(std::lround(ping_s * 1000.0))));
  QTimer pong_deadline;
  pong_deadline.setSingleShot(true);
  pong_deadline.setInterval(std::max(1, static_cast<int>(std::lround(pong_s * 1000.0))));
  QTimer stop_check;
  stop_check.setInterval(STOP_CHECK_MS);

  bool ended = false;
  auto end_connection = [&] {
    // Several signals can report the same end, and abort itself may emit disconnected, so only the
    // first call acts.
    if (ended) return;
    ended = true;
    ping.stop();
    pong_deadline.stop();
    loop.quit();
  };
  QObject::connect(&ws, &QWebSocket::connected, &loop, [&] {
    contained([&] { on_open(handle); });
    ping.start();
  });
  QObject::connect(&ws, &QWebSocket::disconnected, &loop, [&] { end_connection(); });
  QObject::connect(&ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &loop, [&](QAbstractSocket::SocketError) {
    contained([&] { on_error(handle, ws.errorString()); });
    // A failed connection attempt may never emit disconnected, so the loop is ended here; an error
    // on a socket still in another state leaves the end to later signals.
    if (ws.state() == QAbstractSocket::UnconnectedState) end_connection();
  });
  QObject::connect(&ws, &QWebSocket::textMessageReceived, &loop, [&](const QString& text) {
    contained([&] { on_message(handle, text.toStdString(), false); });
  });
  QObject::connect(&ws, &QWebSocket::binaryMessageReceived, &loop, [&](const QByteArray& bytes) {
    contained([&] { on_message(handle, bytes.toStdString(), true); });
  });
  QObject::connect(&ws, &QWebSocket::pong, &loop, [&](quint64, const QByteArray&) { pong_deadline.stop(); });
  QObject::connect(&ping, &QTimer::timeout, &loop, [&] {
    ws.ping();
    // The deadline runs from the oldest unanswered ping. Restarting it on each one would keep it
    // from expiring when pings come faster than the timeout, for example every 5 s against 10 s.
    if (!pong_deadline.isActive()) pong_deadline.start();
  });
  // No pong in time: the peer is gone even though the connection looks open.
  QObject::connect(&pong_deadline, &QTimer::timeout, &loop, [&] {
    // abort drops the link at once; close would begin a closing handshake with a peer that no
    // longer answers.
    ws.abort();
    end_connection();
  });
  QObject::connect(&stop_check, &QTimer::timeout, &loop, [&] {
    if (!_stop_event.is_set()) return;
    ws.abort();
    end_connection();
  });

  // Runs from before the open so a stop is also noticed while connecting.
  stop_check.start();
  ws.open(target);
  // If the connection ended during open, quit came before exec and had no effect, so entering the
  // loop would hang.
  if (!ended) loop.exec();
  // Order matters: senders are cut off first, the engine then forgets the handle, and the signals
  // are disconnected so the last abort cannot call back into these lambdas.
  handle->invalidate();
  contained([&] { on_close(handle); });
  QObject::disconnect(&ws, nullptr, &loop, nullptr);
  ws.abort();
}

// ---- connect actions ----------------------------------------------------------

void LiveFeedEngine::on_open(const std::shared_ptr<MarketSocketHandle>& ws) {
  bool reconnect = false;
  std::set<Pair> streams;
  std::set<Pair> polls;
  std::set<Pair> loaded;
  int stream_count = 300;
  int poll_count = 100;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _ws = ws;
    _connected = true;
    reconnect = _has_connected_once;
    _has_connected_once = true;
    _await_provider_back_sync = reconnect;
    _provider_back_force_ts = 0.0;
    // Marks made on the previous connection do not hold for a new one, so the pairs are subscribed
    // afresh below.
    _stream_subscribed.clear();
    _post_snapshot_done.clear();
    streams = _stream_targets;
    polls = _poll_targets.empty() ? _subs : _poll_targets;
    loaded = _stream_loaded;
    stream_count = _stream_count;
    poll_count = _poll_count;
  }
  if (!streams.empty()) {
    for (const auto& pair : streams) {
      contained([&] {
        QString tf = pair.second.trimmed().toUpper();
        if (tf.isEmpty()) tf = QStringLiteral("M1");
        const std::int64_t span = tf_seconds(tf);
        const bool rendered = loaded.count(pair) != 0;
        const QString full = _normalize_full_symbol(pair.first);
        std::int64_t last = 0;
        if (rendered) {
          // The newest known time comes from the stored bars or the current bar, whichever is
          // later; it stays 0 when neither exists.
          last = std::max<std::int64_t>(_store_last_bar_time(full, tf).value_or(0), 0);
          if (auto row = _store_current_bar(full, tf)) last = std::max(last, row->time);
        }
        if (reconnect && rendered && last > 0) {
          std::int64_t missing = 5;
          try {
            // Whole bars between the last one and the running one. With 60-second bars, last 600
            // and now 1250: 650 / 60 = 10, less 1 leaves 9, so min_bars becomes 12. No gap gives
            // 3, and a long one is capped at 25.
            missing = std::max<std::int64_t>(0, (_now_sec() - last) / span - 1);
          } catch (...) {
            missing = 5;
          }
          ChartSyncOptions opts;
          opts.limit = 600;
          opts.tag = QStringLiteral("reconnect");
          opts.force = true;
          opts.min_bars = std::min<std::int64_t>(std::max<std::int64_t>(2, missing + 3), 25);
          opts.baseline_t = last;
          request_chart_sync(pair.first, tf, Json(std::max<std::int64_t>(0, last - 2 * span)), opts);
          std::lock_guard<std::mutex> guard(_lock);
          _stream_subscribed.insert(pair);
        } else {
          send_chart_handshake(pair.first, tf, Json(stream_count));
        }
      });
    }
  } else {
    for (const auto& pair : polls) {
      contained([&] { request_bars(pair.first, pair.second, Json(poll_count), QStringLiteral("poll")); });
    }
  }
  _send(Json{{"type", "provider_state"}});
}

// May be reached more than once per connection, from errors and from the end of the run; after the
// first call _ws no longer matches and the later ones do nothing.
void LiveFeedEngine::on_close(const std::shared_ptr<MarketSocketHandle>& ws) {
  std::lock_guard<std::mutex> guard(_lock);
  // The end of an attempt that never opened leaves another socket alone.
  if (_ws != ws) return;
  _connected = false;
  _ws.reset();
}

void LiveFeedEngine::on_error(const std::shared_ptr<MarketSocketHandle>& ws, const QString&) { on_close(ws); }

// ---- receive path -------------------------------------------------------------

bool LiveFeedEngine::_fast_path(const std::string& frame, bool binary) {
  // True means the frame is parked and done with; false sends it down the ordinary path. The text
  // scan comes first so frames of other kinds are not parsed twice.
  const std::string_view view(frame);
  if (!matches_chart_update(view)) return false;
  const auto symbol = find_quoted(view, "\"symbol\"");
  if (!symbol) return false;
  auto timeframe = find_quoted(view, "\"timeframe\"");
  if (!timeframe) timeframe = find_quoted(view, "\"tf\"");
  if (!timeframe) return false;
  const QString sym = captured_text(*symbol);
  const QString tf = captured_text(*timeframe);
  if (sym.isEmpty() || tf.isEmpty()) return false;
  const std::optional<Json> parsed = parse_frame(frame, binary);
  if (parsed && parsed->is_object()) {
    auto bar = parsed->find("bar");
    if (bar != parsed->end() && bar->is_object()) {
      std::lock_guard<std::mutex> guard(_lock);
      _queue_coalesced_chart_update_locked(sym, tf, *parsed);
      return true;
    }
  }
  // A frame that does not parse or has no bar object is parked as text, for the worker to clean
  // and parse later.
  _park_raw_chart_update(sym, tf, frame);
  return true;
}

void LiveFeedEngine::on_message(const std::shared_ptr<MarketSocketHandle>&, const std::string& frame, bool binary) {
  int window = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _bytes_down += binary ? static_cast<std::int64_t>(frame.size()) : code_points_of_utf8(frame);
    window = _push_coalesce_ms;
  }
  if (window > 0) {
    try {
      if (_fast_path(frame, binary)) return;
    } catch (...) {
    }
  }
  std::optional<Json> parsed = parse_frame(frame, binary);
  if (!parsed) return;
  Json& msg = *parsed;
  QString type;
  if (msg.is_object()) {
    type = member_text(msg, "type");
    // The event member is consulted only when type is absent; a type that is not a string leaves
    // the kind empty.
    if (!msg.contains("type")) type = member_text(msg, "event");
    type = type.trimmed();
  }
  if (type == QLatin1String("chart_update")) {
    const QString sym = member_text(msg, "symbol").trimmed().toUpper();
    QString tf = member_text(msg, "timeframe");
    if (tf.trimmed().isEmpty()) tf = member_text(msg, "tf");
    tf = tf.trimmed().toUpper();
    auto bar = msg.find("bar");
    std::lock_guard<std::mutex> guard(_lock);
    if (_push_coalesce_ms > 0 && !sym.isEmpty() && !tf.isEmpty() && bar != msg.end() && bar->is_object()) {
      _queue_coalesced_chart_update_locked(sym, tf, msg);
      return;
    }
  } else if (type == QLatin1String("chart_update_batch")) {
    const QString sym = member_text(msg, "symbol").trimmed().toUpper();
    QString tf = member_text(msg, "timeframe");
    if (tf.trimmed().isEmpty()) tf = member_text(msg, "tf");
    tf = tf.trimmed().toUpper();
    if (!sym.isEmpty() && !tf.isEmpty()) {
      // The batch supersedes every parked push of its pair.
      std::lock_guard<std::mutex> guard(_lock);
      // The worker drains parked updates after taking a queued message, so older pushes left here
      // could reach the handler after the batch.
      std::erase_if(_push_pending, [&](const auto& e) { return e.first.symbol == sym && e.first.timeframe == tf; });
      std::erase_if(_push_pending_raw, [&](const auto& e) { return e.first.first == sym && e.first.second == tf; });
    }
  }
  // Also takes chart updates that could not be parked, for lack of a symbol, timeframe or bar or
  // because coalescing is off.
  _msg_q.put_drop_oldest(std::move(msg));
}

}  // namespace orvanta
