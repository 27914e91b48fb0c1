/*
 * Polls candles from the trading proxy, with one detached thread per followed pair and one more
 * per single request. Each call opens a socket, sends one JSON line and reads one line back; the
 * rows are then checked, sorted, written to the store and emitted through the owner. Two locks
 * divide the state: _lock covers jobs, targets and counters, and _emit_mutex covers the owner
 * pointer. Threads hold a shared pointer to the core, so it outlives a stop that gives up waiting.
 * After a stop, start must come before new stream targets, because a worker that finds the stop
 * flag set ends at once.
 */
#include "feeds/proxy_chart_feed_core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include <QTcpSocket>
#include <QUuid>

#include "core/symbol_text.h"
#include "storage/candle_store.h"

namespace orvanta {

namespace {

// Qt reads a wait of -1 as no time limit, so the result is kept at 1 ms or more: 0.8 gives 800,
// 0.0001 gives 1.
int millis(double seconds) { return std::max(1, static_cast<int>(std::lround(seconds * 1000.0))); }

// A whole number of a reply value: integers, reals truncated, numeric text.
std::optional<std::int64_t> whole_of(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Casting a real beyond the 64-bit range is undefined, so the size is checked before the cast.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  if (v.is_string()) {
    bool ok = false;
    const QString text = QString::fromStdString(v.get<std::string>()).trimmed();
    const qlonglong n = text.toLongLong(&ok);
    if (ok) return n;
    // Text such as "12.9" fails as an integer, is read as a real here and gives 12.
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(std::trunc(d));
  }
  return std::nullopt;
}

// Accepts finite numbers and numeric text; null, booleans and other text give nothing, which lets
// the caller tell a bad value from a zero.
std::optional<double> real_of(const Json& v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// Bytes that are not valid UTF-8 decode to the replacement character and are dropped, so one
// broken byte in a text need not spoil the whole reply.
std::string clean_utf8(const QByteArray& raw) {
  QString text = QString::fromUtf8(raw);
  text.remove(QChar::ReplacementCharacter);
  return text.trimmed().toStdString();
}

QString upper_tf(const QString& tf) {
  const QString out = tf.trimmed().toUpper();
  return out.isEmpty() ? QStringLiteral("M1") : out;
}

// Zero, booleans and unreadable values take the fallback, while negative counts become 1. With a
// fallback of 2000, "250" gives 250, 0 gives 2000 and -3 gives 1.
std::int64_t count_of(const Json& value, std::int64_t fallback) {
  const auto n = value.is_boolean() ? std::nullopt : whole_of(value);
  if (!n || *n == 0) return fallback;
  return std::max<std::int64_t>(1, *n);
}

}  // namespace

ProxyChartFeedCore::ProxyChartFeedCore(CandleStore* store, ProxyConnectionProvider provider)
    : _store(store), _connection_provider(std::move(provider)) {}

// Takes the same mutex as _emitting, so the call returns only when no other thread is still using
// the old owner.
void ProxyChartFeedCore::set_owner(ProxyChartFeed* owner) {
  std::lock_guard<std::recursive_mutex> guard(_emit_mutex);
  _owner = owner;
}

// The owner is tested and used under one lock, so it can't be cleared in between. The mutex is
// recursive because a directly connected slot runs inside this call and may lead back here on the
// same thread. Exceptions from slots stop here and don't end the worker.
template <typename Fn>
void ProxyChartFeedCore::_emitting(Fn&& fn) {
  std::lock_guard<std::recursive_mutex> guard(_emit_mutex);
  if (_owner == nullptr) return;
  try {
    fn(*_owner);
  } catch (...) {
  }
}

double ProxyChartFeedCore::_mono() {
  using namespace std::chrono;
  // A steady clock keeps latencies and refresh times right when the wall clock is changed.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- conversions --------------------------------------------------------------

std::int64_t ProxyChartFeedCore::_tf_seconds(const QString& timeframe) {
  // Used to size the history window, so MN1 may be a flat 30 days. Unknown names count as one
  // minute.
  static const std::map<QString, std::int64_t> table = {
      {"M1", 60},     {"M2", 120},    {"M3", 180},    {"M4", 240},     {"M5", 300},    {"M6", 360},
      {"M10", 600},   {"M12", 720},   {"M15", 900},   {"M20", 1200},   {"M30", 1800},  {"H1", 3600},
      {"H2", 7200},   {"H3", 10800},  {"H4", 14400},  {"H6", 21600},   {"H8", 28800},  {"H12", 43200},
      {"D1", 86400},  {"W1", 604800}, {"MN1", 2592000}};
  auto it = table.find(timeframe.trimmed().toUpper());
  return it == table.end() ? 60 : it->second;
}

// Only the request carries this form; the store and the signals keep the full symbol of the pair.
QString ProxyChartFeedCore::_to_proxy_symbol(const QString& full_symbol) {
  return display_symbol_from_full(full_symbol.toUpper());
}

QString ProxyChartFeedCore::_unix_to_proxy_dt(std::int64_t epoch_s) {
  // The C library follows the TZ variable as it is now, not as it was when
  // the program started.
  ::tzset();
  const std::time_t t = static_cast<std::time_t>(epoch_s);
  std::tm local{};
  // localtime_r fills the caller's own struct, so threads converting at the same time don't
  // overwrite each other. A failed conversion gives an empty text.
  if (::localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return QString::fromLatin1(text, static_cast<qsizetype>(n));
}

std::optional<ProxyChartFeedCore::Pair> ProxyChartFeedCore::_pair(const QString& symbol, const QString& timeframe) {
  // Both parts are trimmed and put in upper case, so " eurusd" with "m5" and "EURUSD" with "M5"
  // share one key and one job. An empty timeframe becomes M1; an empty symbol gives no pair, and
  // callers then do nothing.
  const QString s = symbol.trimmed().toUpper();
  const QString tf = upper_tf(timeframe);
  if (s.isEmpty() || tf.isEmpty()) return std::nullopt;
  return Pair{s, tf};
}

// ---- one call -------------------------------------------------------------------

ProxyChartConnection ProxyChartFeedCore::_get_connection() {
  // The provider is asked anew for every call, so a changed session counts from the next request.
  // It runs on worker threads, perhaps several at once, and without _lock held. If it is missing
  // or throws, the empty result fails _ready.
  try {
    if (!_connection_provider) return {};
    ProxyChartConnection c = _connection_provider();
    c.host = c.host.trimmed();
    c.session = c.session.trimmed();
    return c;
  } catch (...) {
    return {};
  }
}

bool ProxyChartFeedCore::_ready(const ProxyChartConnection& c) {
  return !c.host.isEmpty() && !c.session.isEmpty() && c.port > 0;
}

std::string ProxyChartFeedCore::_request_line(const Json& payload, const QString& session) {
  Json line = payload.is_object() ? payload : Json::object();
  // Keys already in the payload win. A new id is 32 hex digits without dashes.
  if (!line.contains("id")) line["id"] = QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
  if (!line.contains("session")) line["session"] = session.toStdString();
  return json_ordinary(line) + "\n";
}

// Blocks the calling thread for the whole exchange. With no usable connection it returns before
// anything is counted as a request, though callers still record the error.
ProxyJsonCallResult ProxyChartFeedCore::_json_call(const Json& payload) {
  const ProxyChartConnection conn = _get_connection();
  if (!_ready(conn)) return {false, Json(), QStringLiteral("proxy connection is not ready")};
  double connect_s = 5.0;
  double read_s = 25.0;
  {
    // The time-outs are copied so that _lock is free during the network waits.
    std::lock_guard<std::mutex> guard(_lock);
    connect_s = _connect_timeout_s;
    read_s = _read_timeout_s;
  }
  const std::string line = _request_line(payload, conn.session);
  const double started = _mono();
  ProxyJsonCallResult result;
  std::int64_t received = 0;
  {
    QTcpSocket socket;
    try {
      // The cap stops the narrowing cast from wrapping: 70000 becomes 65535, not 4464.
      socket.connectToHost(conn.host, static_cast<quint16>(std::min(conn.port, 65535)));
      if (!socket.waitForConnected(millis(connect_s))) throw std::runtime_error(socket.errorString().toStdString());
      const QByteArray bytes = QByteArray::fromStdString(line);
      qint64 written = 0;
      while (written < bytes.size()) {
        const qint64 n = socket.write(bytes.constData() + written, bytes.size() - written);
        if (n < 0) throw std::runtime_error(socket.errorString().toStdString());
        written += n;
      }
      // No event loop runs for this socket, so the buffered bytes go out only while these waits
      // run. The time-out applies to each wait, not to the sum.
      while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(millis(read_s))) throw std::runtime_error(socket.errorString().toStdString());
      }
      QByteArray reply;
      for (;;) {
        if (reply.contains('\n')) break;
        // Buffered bytes are taken before the connection state is looked at, so data that arrived
        // just before the peer closed still counts.
        if (socket.bytesAvailable() == 0) {
          if (socket.state() != QAbstractSocket::ConnectedState) break;
          if (!socket.waitForReadyRead(millis(read_s))) {
            if (socket.error() == QAbstractSocket::RemoteHostClosedError ||
                socket.state() != QAbstractSocket::ConnectedState) {
              break;  // the peer closed: what came is the reply
            }
            throw std::runtime_error(socket.errorString().toStdString());
          }
        }
        const QByteArray chunk = socket.read(4096);
        received += chunk.size();
        reply += chunk;
        // Checked after each chunk, so the buffer passes the limit by at most 4096 bytes before
        // the call fails.
        if (reply.size() > PROXY_CHART_REPLY_MAX_BYTES) throw std::runtime_error("reply too long");
      }
      // Anything after the first newline is dropped; without a newline, all that came before the
      // close is the reply.
      const qsizetype nl = reply.indexOf('\n');
      const std::string text = clean_utf8(nl < 0 ? reply : reply.left(nl));
      if (text.empty()) {
        result = {false, Json(), QStringLiteral("empty response")};
      } else {
        std::optional<Json> parsed = json_parse(std::string_view(text));
        if (!parsed) throw std::runtime_error("invalid JSON reply");
        const auto ok = parsed->is_object() ? parsed->find("ok") : parsed->end();
        // Only a boolean true counts as success; 1 or "true" does not. A refusal keeps the parsed
        // reply but has an empty error text, so callers supply their own.
        const bool good = parsed->is_object() && ok != parsed->end() && ok->is_boolean() && ok->get<bool>();
        result = {good, std::move(*parsed), QString()};
      }
    } catch (const std::exception& e) {
      QString text = QString::fromUtf8(e.what());
      if (text.isEmpty()) text = QStringLiteral("proxy call failed");
      result = {false, Json(), text};
    } catch (...) {
      result = {false, Json(), QStringLiteral("proxy call failed")};
    }
    socket.abort();
  }
  // Failed exchanges get here too and count as requests, with their latency.
  const double latency = std::max(0.0, (_mono() - started) * 1000.0);
  std::lock_guard<std::mutex> guard(_lock);
  _request_count += 1;
  _bytes_up += static_cast<std::int64_t>(line.size());
  _bytes_down += received;
  _last_latency_ms = latency;
  _max_latency_ms = std::max(_max_latency_ms, latency);
  return result;
}

// Takes _lock, which is not recursive, so the caller must not hold it.
void ProxyChartFeedCore::_count_error(const QString& text) {
  std::lock_guard<std::mutex> guard(_lock);
  _error_count += 1;
  _last_error = text;
}

// ---- bars -----------------------------------------------------------------------

Json ProxyChartFeedCore::_normalize_bars(const Pair& pair, const Json& reply) {
  Json bars = Json::array();
  // Rows are expected under data.candles. Any other shape gives an empty array and leaves the
  // store untouched.
  const Json* rows = nullptr;
  if (reply.is_object()) {
    auto data = reply.find("data");
    if (data != reply.end() && data->is_object()) {
      auto candles = data->find("candles");
      if (candles != data->end() && candles->is_array()) rows = &*candles;
    }
  }
  if (rows == nullptr) return bars;
  std::vector<Json> kept;
  for (const Json& row : *rows) {
    if (!row.is_object()) continue;
    auto t_it = row.find("time");
    // A missing time becomes 0 and is dropped with the other times that are not positive. A bad
    // row costs only itself; the rest of the reply is kept.
    const auto t = t_it == row.end() ? std::optional<std::int64_t>(0) : whole_of(*t_it);
    if (!t || *t <= 0) continue;
    bool good = true;
    // A missing or null price counts as 0.0, but a value that can't be read as a number marks the
    // whole row as bad.
    auto price = [&](const char* name) {
      auto it = row.find(name);
      if (it == row.end() || it->is_null()) return 0.0;
      const auto v = real_of(*it);
      if (!v) good = false;
      return v.value_or(0.0);
    };
    const double open = price("open");
    const double high = price("high");
    const double low = price("low");
    const double close = price("close");
    double volume = 0.0;
    // The first name with a truthy value decides. If that value is unreadable the row is dropped,
    // and the later names are not tried.
    for (const char* name : {"tick_volume", "real_volume", "volume"}) {
      auto it = row.find(name);
      if (it == row.end() || !json_truthy(*it)) continue;
      const auto v = real_of(*it);
      if (!v) good = false;
      volume = v.value_or(0.0);
      break;
    }
    if (!good) continue;
    kept.push_back(Json{{"time", *t}, {"open", open}, {"high", high}, {"low", low}, {"close", close},
                        {"volume", volume}});
  }
  // Oldest first is a rule that callers build on: they take back() as the newest bar and the tail
  // as the newest page. Rows with equal times are both kept, in the order of the reply.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Json& a, const Json& b) { return a["time"].get<std::int64_t>() < b["time"].get<std::int64_t>(); });
  for (auto& b : kept) bars.push_back(std::move(b));
  if (!bars.empty() && _store != nullptr) {
    // A store failure is swallowed so that the bars still reach the signals.
    try {
      _store->upsert_bars(pair.first, pair.second, bars);
      _store->upsert_current_bar(pair.first, pair.second, bars.back());
    } catch (...) {
    }
  }
  return bars;
}

// No value means the call failed and the error was counted; an empty array means the proxy
// answered without usable rows. _emit_snapshot treats the two differently.
std::optional<Json> ProxyChartFeedCore::_call_candles_latest(const Pair& pair, std::int64_t count) {
  const Json payload{{"cmd", "candles.get"},
                     {"symbol", _to_proxy_symbol(pair.first).toStdString()},
                     {"timeframe", pair.second.toUpper().toStdString()},
                     {"start_pos", 0},
                     {"count", std::max<std::int64_t>(1, count)}};
  const ProxyJsonCallResult r = _json_call(payload);
  if (!r.ok) {
    _count_error(r.error.isEmpty() ? QStringLiteral("candles.get failed") : r.error);
    return std::nullopt;
  }
  return _normalize_bars(pair, r.reply);
}

namespace {
BarList bar_list(const Json& bars) {
  BarList out;
  out.reserve(static_cast<qsizetype>(bars.size()));
  for (const Json& b : bars) out.push_back(b);
  return out;
}
}  // namespace

// An empty answer is still emitted, so receivers learn that the load has ended; a failed call
// emits nothing. The bars go out before history_synced, so a receiver has them when told that the
// history is ready.
void ProxyChartFeedCore::_emit_snapshot(const Pair& pair, std::int64_t count) {
  const auto bars = _call_candles_latest(pair, count);
  if (!bars) return;
  const BarList list = bar_list(*bars);
  _emitting([&](ProxyChartFeed& f) { emit f.bars_snapshot(pair.first, pair.second, list); });
  _emitting([&](ProxyChartFeed& f) { emit f.history_synced(pair.first, pair.second); });
}

// Unlike a full snapshot, an empty answer stays silent here.
void ProxyChartFeedCore::_emit_recent_sync(const Pair& pair) {
  const auto bars = _call_candles_latest(pair, 3);
  if (!bars || bars->empty()) return;
  const BarList list = bar_list(*bars);
  _emitting([&](ProxyChartFeed& f) { emit f.bars_snapshot(pair.first, pair.second, list); });
  _emitting([&](ProxyChartFeed& f) { emit f.history_synced(pair.first, pair.second); });
}

void ProxyChartFeedCore::_emit_history_before(const Pair& pair, std::int64_t before_t, std::int64_t count,
                                              const QString& req_id) {
  // Unreadable times arrive as 0 and end here, without a request or a page.
  if (before_t <= 0) return;
  count = std::max<std::int64_t>(1, count);
  const std::int64_t step = std::max<std::int64_t>(60, _tf_seconds(pair.second));
  // The window is twice the time the bars would fill, and at least 50 bars wide, because pauses in
  // trading leave holes. For H1 and 100 bars it is 3600 * 100 * 2 = 720000 s; for 10 bars, 72000 s
  // is raised to 180000 s.
  const std::int64_t span = std::max(step * count * 2, step * 50);
  // One second less leaves out the bar that opens at before_t, which the caller already has as its
  // limit.
  const std::int64_t to = before_t - 1;
  const std::int64_t from = std::max<std::int64_t>(1, to - span);
  const Json payload{{"cmd", "candles.get"},
                     {"symbol", _to_proxy_symbol(pair.first).toStdString()},
                     {"timeframe", pair.second.toUpper().toStdString()},
                     {"from", _unix_to_proxy_dt(from).toStdString()},
                     {"to", _unix_to_proxy_dt(to).toStdString()}};
  const ProxyJsonCallResult r = _json_call(payload);
  if (!r.ok) {
    // A failed request only counts the error; no page is emitted for its req_id.
    _count_error(r.error.isEmpty() ? QStringLiteral("history_before failed") : r.error);
    return;
  }
  const Json bars = _normalize_bars(pair, r.reply);
  Json kept = Json::array();
  // The wide window can return more than was asked for, so the oldest are cut: of 150 bars with a
  // count of 100, the first 50 are skipped.
  const std::size_t first = bars.size() > static_cast<std::size_t>(count) ? bars.size() - static_cast<std::size_t>(count) : 0;
  for (std::size_t i = first; i < bars.size(); ++i) kept.push_back(bars[i]);
  // An estimate: a full page is taken to mean that older bars exist, so 60 of 100 gives false.
  const bool has_more = static_cast<std::int64_t>(kept.size()) >= count;
  const Json page{{"req_id", req_id.toStdString()}, {"bars", std::move(kept)}, {"has_more", has_more}};
  _emitting([&](ProxyChartFeed& f) { emit f.history_before(pair.first, pair.second, page); });
}

void ProxyChartFeedCore::_emit_last_bar(const Pair& pair) {
  const auto bars = _call_candles_latest(pair, 3);
  if (!bars || bars->empty()) return;
  const Json& bar = bars->back();
  // The signature is the time and the four prices. A change in volume alone is therefore not
  // reported as a new last bar.
  const BarSig sig{bar["time"].get<std::int64_t>(), bar["open"].get<double>(), bar["high"].get<double>(),
                   bar["low"].get<double>(), bar["close"].get<double>()};
  {
    // Comparison and update share one lock, which is released before the store and the signal are
    // reached.
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _last_bar_sig.find(pair);
    if (it != _last_bar_sig.end() && it->second == sig) return;
    _last_bar_sig[pair] = sig;
  }
  if (_store != nullptr) {
    try {
      _store->upsert_current_bar(pair.first, pair.second, bar);
    } catch (...) {
    }
  }
  const BarRecord record = bar;
  _emitting([&](ProxyChartFeed& f) { emit f.last_bar(pair.first, pair.second, record); });
}

// ---- jobs -----------------------------------------------------------------------

void ProxyChartFeedCore::start() { _stop_event.clear(); }

// Ends the poll workers and forgets the targets; single requests already running are not waited
// for.
void ProxyChartFeedCore::stop() {
  _stop_event.set();
  std::map<Pair, Job> jobs;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // The jobs are moved out so that the waits below run without _lock, which the workers need to
    // finish their round.
    jobs.swap(_jobs);
    _stream_targets.clear();
  }
  // All jobs are told to stop before the first wait, so they wind down side by side. Each wait is
  // limited to 0.8 s; a thread still busy on its socket goes on alone and keeps the core alive.
  for (auto& [pair, job] : jobs) job.stop->set();
  for (auto& [pair, job] : jobs) job.done->wait_for(0.8);
}

void ProxyChartFeedCore::set_stream_targets(const FeedPairList& pairs, const Json& count) {
  // The set removes pairs that became equal after cleaning, and is then compared with the old one.
  // Going from {A, B} to {B, C} stops A and starts C, while B runs on and uses the new count at
  // its next full snapshot.
  std::set<Pair> cleaned;
  for (const auto& raw : pairs) {
    if (auto p = _pair(raw.first, raw.second)) cleaned.insert(*p);
  }
  const std::int64_t size = count_of(count, 2000);
  std::set<Pair> previous;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _stream_count = size;
    previous = _stream_targets;
    _stream_targets = cleaned;
  }
  // _lock is free again by now, because _stop_job and _start_job take it themselves.
  for (const auto& p : previous) {
    if (!cleaned.count(p)) _stop_job(p);
  }
  for (const auto& p : cleaned) {
    if (!previous.count(p)) _start_job(p);
  }
}

void ProxyChartFeedCore::_start_job(const Pair& pair) {
  Job job{std::make_shared<FeedStopEvent>(), std::make_shared<FeedStopEvent>()};
  {
    std::lock_guard<std::mutex> guard(_lock);
    // Looking up and adding under one lock keeps it to one registered job per pair, even with
    // callers on several threads.
    if (_jobs.count(pair)) return;
    _jobs[pair] = job;
  }
  try {
    // Works only while a shared_ptr owns the core, so it must not be built on the stack.
    auto self = shared_from_this();
    std::thread([self, pair, job] {
      try {
        self->_poll_worker(pair, job.stop);
      } catch (...) {
      }
      // Set after an exception too, or a stopping caller would wait out its full time.
      job.done->set();
    }).detach();
  } catch (...) {
    // No thread runs, so the entry just added is taken out again, along with the target.
    _stop_job(pair);
  }
}

void ProxyChartFeedCore::_stop_job(const Pair& pair) {
  Job job;
  {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _jobs.find(pair);
    // The target and the signature go even when no job is found. Without the signature, a pair
    // followed again reports its last bar anew.
    _stream_targets.erase(pair);
    _last_bar_sig.erase(pair);
    if (it == _jobs.end()) return;
    job = it->second;
    _jobs.erase(it);
  }
  // Waiting happens outside _lock, since the worker may need it to end.
  job.stop->set();
  job.done->wait_for(0.5);
}

void ProxyChartFeedCore::_poll_worker(const Pair& pair, const std::shared_ptr<FeedStopEvent>& job_stop) {
  // Makes the first ready round of each worker a full snapshot, even if _last_full_refresh_at
  // still holds a recent time from an earlier job for the same pair.
  bool reached = false;
  while (!_stop_event.is_set() && !job_stop->is_set()) {
    if (!_ready(_get_connection())) {
      // While the session is missing, the worker looks again every 0.25 s without counting errors.
      // It waits on the job's own event, which both stop paths set.
      job_stop->wait_for(0.25);
      continue;
    }
    std::int64_t size = 2000;
    std::optional<double> last_full;
    double full_refresh = 45.0;
    double interval = 0.8;
    {
      // Read again each round, so a new count or rhythm takes effect without restarting the job.
      std::lock_guard<std::mutex> guard(_lock);
      size = _stream_count == 0 ? 2000 : _stream_count;
      auto it = _last_full_refresh_at.find(pair);
      if (it != _last_full_refresh_at.end()) last_full = it->second;
      full_refresh = _full_refresh_s;
      interval = _poll_interval_s;
    }
    const double now = _mono();
    // With the last full snapshot at 100.0 and a refresh of 45, a round at 144.5 checks only the
    // last bar and one at 145.2 loads everything.
    if (!reached || !last_full || now - *last_full >= full_refresh) {
      reached = true;
      try {
        _emit_snapshot(pair, size);
      } catch (...) {
      }
      // A failed snapshot waits for the next round like a good one.
      std::lock_guard<std::mutex> guard(_lock);
      // This is the time from before the call, so a slow snapshot does not push the next one back.
      _last_full_refresh_at[pair] = now;
    } else {
      try {
        _emit_last_bar(pair);
      } catch (...) {
      }
    }
    // The pause starts after the call has ended and is at least 0.2 s, even with a shorter
    // interval set.
    job_stop->wait_for(std::max(0.2, interval));
  }
}

// The function must capture its values by copy, since it usually runs after the caller has
// returned.
void ProxyChartFeedCore::_spawn_request(std::function<void(ProxyChartFeedCore&)> fn) {
  auto self = shared_from_this();
  auto body = [self, fn] {
    try {
      fn(*self);
    } catch (...) {
    }
  };
  try {
    std::thread(body).detach();
  } catch (...) {
    // If no thread can be made, the request runs on the caller's thread and blocks it until the
    // exchange ends.
    body();
  }
}

// ---- requests -------------------------------------------------------------------

void ProxyChartFeedCore::send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                                              std::optional<Json> count) {
  const auto pair = _pair(full_symbol, timeframe);
  if (!pair) return;
  std::int64_t size = 2000;
  {
    std::lock_guard<std::mutex> guard(_lock);
    size = _stream_count;
  }
  // Without a usable count the handshake loads as many bars as the followed pairs do.
  const std::int64_t n = count ? count_of(*count, size) : size;
  _spawn_request([p = *pair, n](ProxyChartFeedCore& core) { core._emit_snapshot(p, n); });
}

void ProxyChartFeedCore::request_bars(const QString& symbol, const QString& timeframe, const Json& count) {
  const auto pair = _pair(symbol, timeframe);
  if (!pair) return;
  const std::int64_t n = count_of(count, 100);
  _spawn_request([p = *pair, n](ProxyChartFeedCore& core) { core._emit_snapshot(p, n); });
}

void ProxyChartFeedCore::request_history_before(const QString& full_symbol, const QString& timeframe,
                                                const Json& before_t, const Json& count, const QString& req_id) {
  const auto pair = _pair(full_symbol, timeframe);
  if (!pair) return;
  // A boolean or unreadable time becomes 0, which _emit_history_before ignores.
  const std::int64_t before = before_t.is_boolean() ? 0 : whole_of(before_t).value_or(0);
  const std::int64_t n = count_of(count, 2000);
  _spawn_request([p = *pair, before, n, req_id](ProxyChartFeedCore& core) {
    core._emit_history_before(p, before, n, req_id);
  });
}

void ProxyChartFeedCore::request_sync(const QString& symbol, const QString& timeframe) {
  const auto pair = _pair(symbol, timeframe);
  if (!pair) return;
  _spawn_request([p = *pair](ProxyChartFeedCore& core) { core._emit_recent_sync(p); });
}

Json ProxyChartFeedCore::get_stats() {
  // Connected means that host, port and session are present, not that a socket is open. The
  // provider is asked before _lock is taken, so it may itself call back into the core.
  const bool connected = _ready(_get_connection());
  std::lock_guard<std::mutex> guard(_lock);
  return Json{{"connected", connected ? 1.0 : 0.0},
              {"requests", static_cast<double>(_request_count)},
              {"errors", static_cast<double>(_error_count)},
              {"bytes_up", static_cast<double>(_bytes_up)},
              {"bytes_down", static_cast<double>(_bytes_down)},
              {"bps_up", 0.0},
              {"bps_down", 0.0},
              {"last_latency_ms", _last_latency_ms},
              {"max_latency_ms", _max_latency_ms},
              {"stream_targets", static_cast<double>(_stream_targets.size())},
              {"source", _source_name.toStdString()},
              {"mode", _mode_name.toStdString()},
              {"last_error", _last_error.toStdString()}};
}

std::set<ProxyChartFeedCore::Pair> ProxyChartFeedCore::stream_targets() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _stream_targets;
}

std::size_t ProxyChartFeedCore::job_count() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _jobs.size();
}

QString ProxyChartFeedCore::last_error() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _last_error;
}

}  // namespace orvanta
