/*
 * Keeps one history client and one live client per symbol and timeframe pair and turns their
 * messages into chart signals. Requests are recorded by id and queued on the pair's history
 * client; replies are matched back by that id. Live and history tails merge into a per-pair cache,
 * wait in a mailbox until a chart on the pair is ready, and go out in quota-limited flushes. State
 * shared between threads sits behind one non-recursive mutex, so store calls, client calls and
 * signals happen after it is released. Clients appear when targets are set or a request is sent,
 * and stop() removes them.
 */
#include "feeds/dp_chart_feed.h"

#include <algorithm>
#include <stdexcept>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <QVariant>

#include "core/text_limits.h"
#include "feeds/candle_feed_store.h"
#include "feeds/pair_history_client.h"
#include "feeds/pair_live_client.h"

namespace orvanta {

namespace {

// The result points into obj, so it must not outlive it. A key holding JSON null still gives a
// non-null pointer, which is why callers that care test is_null() themselves.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A count or broker time of a reply: absent or null is 0; anything that is not
// a whole number fails the reply.
std::int64_t reply_whole_number(const Json& payload, const char* key) {
  // Missing and null both mean 0, while true, false and unreadable values throw, which ends the
  // handler before it has emitted anything for that reply.
  const Json* v = member(payload, key);
  if (!v || v->is_null()) return 0;
  if (v->is_boolean()) throw std::runtime_error(std::string("malformed ") + key + ": not a whole number");
  const auto n = dp_read_whole_number(*v);
  if (!n) throw std::runtime_error(std::string("malformed ") + key + ": not a whole number");
  return *n;
}

// An absent mode comes back empty, and the batch handler takes that as the cue to use the mode of
// the recorded request.
QString lowered_mode(const Json& payload) {
  const Json* v = member(payload, "mode");
  return v ? dp_text_of(*v).trimmed().toLower() : QString();
}

// Traffic counters are in bytes, not characters: "é" is one QString unit but adds 2 here.
qsizetype utf8_length(const QString& text) { return text.toUtf8().size(); }

// Seconds with a fractional part, the unit that the freshness test in get_stats() subtracts in.
double system_wall_clock() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

}  // namespace

DpChartFeed::DpChartFeed(std::shared_ptr<DpFeedStore> store, std::function<QString()> api_base_provider,
                         QObject* parent)
    : QObject(parent),
      _store(std::move(store)),
      _api_base_provider(std::move(api_base_provider)),
      _wall_clock(system_wall_clock) {
  // Queued signal delivery copies its arguments through Qt's metatype system, so the payload types
  // are registered before this object can emit anything.
  qRegisterMetaType<orvanta::HistoryBatchPayload>("orvanta::HistoryBatchPayload");
  qRegisterMetaType<orvanta::HistoryResetPayload>("orvanta::HistoryResetPayload");
  qRegisterMetaType<orvanta::BarList>("orvanta::BarList");
  qRegisterMetaType<orvanta::BarRecord>("orvanta::BarRecord");
  // The queued connection makes the slot run in this object's own thread whichever thread emits,
  // and lets the emitter return before any flush work starts. The zero timer started in the slot
  // depends on that thread's event loop.
  connect(this, &DpChartFeed::_adaptive_flush_requested, this, &DpChartFeed::_schedule_adaptive_flush,
          Qt::QueuedConnection);
}

DpChartFeed::DpChartFeed(CandleStore& store, std::function<QString()> api_base_provider, QObject* parent)
    : DpChartFeed(std::make_shared<CandleFeedStore>(store), std::move(api_base_provider), parent) {}

// Clients are moved out under the lock but detached and destroyed without it. A client's
// destructor waits for its threads, and a thread that needs _lock to finish a call into the feed
// would otherwise never end.
DpChartFeed::~DpChartFeed() {
  _stop.store(true);
  std::vector<std::unique_ptr<PairSocketClient>> clients;
  {
    std::lock_guard<std::mutex> guard(_lock);
    for (auto& [pair, client] : _pair_clients) clients.push_back(std::move(client));
    for (auto& [pair, client] : _live_clients) clients.push_back(std::move(client));
    _pair_clients.clear();
    _live_clients.clear();
  }
  for (auto& c : clients) c->detach();
  for (auto& c : _retired_clients) c->detach();
  // Each client waits for its own threads; every wait they do is interrupted
  // by the stop, so this is short.
  clients.clear();
  _retired_clients.clear();
}

void DpChartFeed::set_wall_clock(std::function<double()> clock) {
  std::lock_guard<std::mutex> guard(_lock);
  // An empty function restores the system clock, so _wall_clock can be called without a check. It
  // is called with _lock held, so a supplied clock must not call back into the feed.
  _wall_clock = clock ? std::move(clock) : std::function<double()>(system_wall_clock);
}

// ---------------------------------------------------------------- addresses

QString DpChartFeed::_api_base() {
  {
    // The override wins over the provider. The provider runs after the lock is released, so it may
    // call the feed, and if it is missing or throws the base is empty.
    std::lock_guard<std::mutex> guard(_lock);
    if (!_api_base_override.isEmpty()) return _api_base_override;
  }
  if (!_api_base_provider) return {};
  try {
    return dp_clean_api_base(_api_base_provider());
  } catch (...) {
    return {};
  }
}

// Both socket addresses are worked out again on each call, so a changed base takes effect the next
// time a client asks for one.
QString DpChartFeed::_history_ws_url() { return dp_socket_url(_api_base(), DP_HISTORY_PATH); }

QString DpChartFeed::_live_ws_url() { return dp_socket_url(_api_base(), DP_LIVE_PATH); }

DpHeaderLines DpChartFeed::_header_lines() {
  QString token;
  if (_store) {
    // A store that fails here costs the token, not the connection attempt: the header lines are
    // then built from an empty token.
    try {
      token = _store->desktop_token().trimmed();
    } catch (...) {
      token.clear();
    }
  }
  return dp_header_lines(token);
}

void DpChartFeed::set_api_base_url(const QString& api_base) {
  const QString cleaned = dp_clean_api_base(api_base);
  {
    std::lock_guard<std::mutex> guard(_lock);
    // An unchanged address returns early so that sockets are not restarted for nothing. An address
    // that cleans to empty removes the override, and _api_base() goes back to the provider.
    if (cleaned == _api_base_override) return;
    _api_base_override = cleaned;
  }
  _restart_all_clients(false);
}

// ---------------------------------------------------------------- lifecycle

void DpChartFeed::start() {
  // Lowers the stop flag and frees finished clients, but opens nothing. After stop() the client
  // maps are empty, so clients come back when targets are set or a request is sent.
  _stop.store(false);
  _reap_retired();
}

void DpChartFeed::stop() {
  // The flag goes up first, so the flush below cannot schedule a follow-up. That flush still
  // delivers the waiting tails its quota allows before the clients are taken away.
  _stop.store(true);
  _flush_adaptive_mailbox();
  _restart_all_clients(true);
}

void DpChartFeed::_retire(std::unique_ptr<PairSocketClient> client) {
  // A null client is accepted because _drop_pair() passes one for each kind the pair did not have.
  // Parking the detached client, instead of destroying it here, keeps the caller from waiting for
  // its threads.
  if (!client) return;
  client->detach();
  _retired_clients.push_back(std::move(client));
}

void DpChartFeed::_reap_retired() {
  // Clients with a running thread stay parked for a later call, so the destructors run here have
  // no thread left to wait for.
  _retired_clients.erase(std::remove_if(_retired_clients.begin(), _retired_clients.end(),
                                        [](const std::unique_ptr<PairSocketClient>& c) {
                                          return !c->has_running_thread();
                                        }),
                         _retired_clients.end());
}

void DpChartFeed::_restart_all_clients(bool clear) {
  // Without clear, the same client objects are stopped and started again, so the maps and cached
  // tails survive. The pointers are gathered under the lock and used after it, since stop() and
  // start() may call back into the feed.
  if (!clear) {
    std::vector<PairSocketClient*> history, live;
    {
      std::lock_guard<std::mutex> guard(_lock);
      for (auto& [pair, client] : _pair_clients) history.push_back(client.get());
      for (auto& [pair, client] : _live_clients) live.push_back(client.get());
    }
    // Client maps change on the GUI thread only, so the pointers stay valid here.
    for (auto* c : history) c->stop();
    for (auto* c : live) c->stop();
    for (auto* c : history) c->start();
    for (auto* c : live) c->start();
    return;
  }
  // With clear, clients and the state derived from their streams go: connection marks, recent
  // tails, newest bars and owner times. Chart targets and ready marks stay.
  std::vector<std::unique_ptr<PairSocketClient>> clients;
  {
    std::lock_guard<std::mutex> guard(_lock);
    for (auto& [pair, client] : _pair_clients) clients.push_back(std::move(client));
    for (auto& [pair, client] : _live_clients) clients.push_back(std::move(client));
    _pair_clients.clear();
    _live_clients.clear();
    _pair_connected.clear();
    _live_connected.clear();
    _pair_recent_tail.clear();
    _pair_recent_live.clear();
    _current_pack_tail_owner_times.clear();
  }
  for (auto& c : clients) _retire(std::move(c));
  _reap_retired();
}

// ---------------------------------------------------------------- targets

void DpChartFeed::set_live_chart_targets(const LiveChartTargets& targets) {
  // Entries with a blank id or symbol are skipped. If two ids become equal once trimmed, the later
  // one in iteration order replaces the earlier.
  LiveChartTargets cleaned;
  for (const auto& [raw_id, raw_pair] : targets) {
    const QString id = raw_id.trimmed();
    const DpPairKey pair = dp_normalize_pair(raw_pair.first, raw_pair.second);
    if (id.isEmpty() || pair.first.isEmpty()) continue;
    cleaned[id] = pair;
  }
  std::set<DpPairKey> with_clients;
  std::set<DpPairKey> targeted;
  for (const auto& [id, pair] : cleaned) targeted.insert(pair);
  {
    std::lock_guard<std::mutex> guard(_lock);
    const LiveChartTargets previous = std::move(_chart_targets_by_id);
    _chart_targets_by_id = cleaned;
    for (auto it = _ready_chart_ids.begin(); it != _ready_chart_ids.end();) {
      const auto now_it = cleaned.find(*it);
      const auto before_it = previous.find(*it);
      // A chart keeps its ready mark only if it had the same pair before and still has it. A chart
      // moved from M1 to M5 loses the mark and gets no tail on its own account until it is marked
      // ready again.
      const bool keep = now_it != cleaned.end() && before_it != previous.end() && before_it->second == now_it->second;
      it = keep ? std::next(it) : _ready_chart_ids.erase(it);
    }
    // This also collects pairs whose client was created by a request alone. Such a pair is dropped
    // here unless some chart targets it.
    for (const auto& [pair, c] : _pair_clients) with_clients.insert(pair);
    for (const auto& [pair, c] : _live_clients) with_clients.insert(pair);
  }
  for (const DpPairKey& pair : with_clients)
    if (!targeted.count(pair)) _drop_pair(pair);
  // Runs after the lock is released because the ensure calls take it themselves. Pairs are a set,
  // so two charts on one pair share its clients, and start() is also called on clients that were
  // already there.
  for (const DpPairKey& pair : targeted) {
    _ensure_history_client(pair)->start();
    _ensure_live_client(pair)->start();
  }
  _reap_retired();
}

void DpChartFeed::_drop_pair(const DpPairKey& pair) {
  std::unique_ptr<PairHistoryClient> history;
  std::unique_ptr<PairLiveClient> live;
  {
    // All per-pair state leaves in one locked step, so no other thread sees a pair with its client
    // gone but its old tail still cached.
    std::lock_guard<std::mutex> guard(_lock);
    if (auto it = _pair_clients.find(pair); it != _pair_clients.end()) {
      history = std::move(it->second);
      _pair_clients.erase(it);
    }
    if (auto it = _live_clients.find(pair); it != _live_clients.end()) {
      live = std::move(it->second);
      _live_clients.erase(it);
    }
    _pair_connected.erase(pair);
    _live_connected.erase(pair);
    _pair_recent_tail.erase(pair);
    _pair_recent_live.erase(pair);
    _current_pack_tail_owner_times.erase(pair);
  }
  // This takes _lock itself, so it has to stay outside the block above; locking a std::mutex twice
  // on one thread is undefined and usually hangs.
  _clear_pending_pair(pair);
  _retire(std::move(history));
  _retire(std::move(live));
}

PairHistoryClient* DpChartFeed::_ensure_history_client(const DpPairKey& pair) {
  {
    std::lock_guard<std::mutex> guard(_lock);
    if (auto it = _pair_clients.find(pair); it != _pair_clients.end()) return it->second.get();
  }
  // The client is built without the lock and the slot is checked again afterwards. If another call
  // filled it meanwhile, that client is kept and this one is discarded. The returned pointer is
  // borrowed and holds until the pair is dropped or the clients are cleared.
  auto client = std::make_unique<PairHistoryClient>(static_cast<DpClientOwner&>(*this), pair.first, pair.second);
  std::lock_guard<std::mutex> guard(_lock);
  auto& slot = _pair_clients[pair];
  if (!slot) slot = std::move(client);
  return slot.get();
}

PairLiveClient* DpChartFeed::_ensure_live_client(const DpPairKey& pair) {
  {
    std::lock_guard<std::mutex> guard(_lock);
    if (auto it = _live_clients.find(pair); it != _live_clients.end()) return it->second.get();
  }
  // Same pattern as for history clients: build unlocked, then let the first client in the slot
  // win.
  auto client = std::make_unique<PairLiveClient>(static_cast<DpClientOwner&>(*this), pair.first, pair.second);
  std::lock_guard<std::mutex> guard(_lock);
  auto& slot = _live_clients[pair];
  if (!slot) slot = std::move(client);
  return slot.get();
}

// The caller must hold _lock. Readiness is stored per chart, so a pair counts as ready as soon as
// one of its charts is.
bool DpChartFeed::_is_pair_ready_locked(const DpPairKey& pair) const {
  for (const QString& id : _ready_chart_ids) {
    const auto it = _chart_targets_by_id.find(id);
    if (it != _chart_targets_by_id.end() && it->second == pair) return true;
  }
  return false;
}

void DpChartFeed::mark_stream_pending(const QString& chart_id) {
  std::lock_guard<std::mutex> guard(_lock);
  // Tails for the pair are still merged and cached while the chart is pending. If another chart on
  // the pair is ready, they also go on being emitted.
  _ready_chart_ids.erase(chart_id.trimmed());
}

void DpChartFeed::mark_stream_pending(const QString& full_symbol, const QString& timeframe) {
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  std::lock_guard<std::mutex> guard(_lock);
  for (const auto& [id, target] : _chart_targets_by_id)
    if (target == pair) _ready_chart_ids.erase(id);
}

void DpChartFeed::mark_stream_ready(const QString& chart_id) {
  const QString id = chart_id.trimmed();
  DpPairKey pair;
  BarList tail;
  {
    std::lock_guard<std::mutex> guard(_lock);
    const auto it = _chart_targets_by_id.find(id);
    // Unknown ids are ignored, so the ready set holds only ids that are current targets;
    // set_live_chart_targets() prunes it to keep that true.
    if (it == _chart_targets_by_id.end()) return;
    _ready_chart_ids.insert(id);
    pair = it->second;
    if (auto t = _pair_recent_tail.find(pair); t != _pair_recent_tail.end()) tail = t->second;
  }
  // Replays the cached tail so a newly ready chart need not wait for the next tick. It is copied
  // under the lock and queued after it, because queueing locks again.
  if (!tail.isEmpty()) _queue_live_tail_emit(pair, tail);
}

void DpChartFeed::mark_stream_ready(const QString& full_symbol, const QString& timeframe) {
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  bool any = false;
  BarList tail;
  {
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& [id, target] : _chart_targets_by_id) {
      if (target != pair) continue;
      _ready_chart_ids.insert(id);
      any = true;
    }
    if (any)
      if (auto t = _pair_recent_tail.find(pair); t != _pair_recent_tail.end()) tail = t->second;
  }
  // One emit is enough for all charts of the pair, since the signal is addressed by pair and not
  // by chart id.
  if (any && !tail.isEmpty()) _queue_live_tail_emit(pair, tail);
}

// ---------------------------------------------------------------- requests

bool DpChartFeed::_valid_request_pair(const QString& full_symbol, const QString& timeframe) {
  // Tested on the raw text before normalizing, so a blank symbol or timeframe creates neither a
  // client nor a pending entry.
  return !full_symbol.trimmed().isEmpty() && !timeframe.trimmed().isEmpty();
}

void DpChartFeed::_send_pair_action(const DpPairKey& pair, const PendingRequest& request, const Json& action) {
  {
    std::lock_guard<std::mutex> guard(_lock);
    // The request is recorded before it is queued. A reply handled on another thread could
    // otherwise come first, find no entry, and lose the fallback mode and the has_more answer.
    _pending_requests[request.request_id] = request;
  }
  _ensure_history_client(pair)->enqueue(action);
}

QString DpChartFeed::send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                                          std::optional<int> count) {
  if (!_valid_request_pair(full_symbol, timeframe)) return {};
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  // No count or 0 means 300, and a negative count is raised to 1; a count of 50 stays 50.
  const std::int64_t limit = std::max<std::int64_t>(1, (!count || *count == 0) ? 300 : *count);
  PendingRequest request;
  request.action = QStringLiteral("preload");
  request.request_id = dp_new_request_id();
  request.symbol = pair.first;
  request.timeframe = pair.second;
  request.limit = limit;
  request.tag = QStringLiteral("init");
  _send_pair_action(pair, request, dp_preload_action(request.request_id, limit));
  return request.request_id;
}

void DpChartFeed::request_bars(const QString& full_symbol, const QString& timeframe, int count, const QString&) {
  // The tag is ignored and the new request id is not returned. A count of 0 becomes 100 here,
  // before the handshake could turn it into 300.
  send_chart_handshake(full_symbol, timeframe, count == 0 ? 100 : count);
}

void DpChartFeed::request_history_before(const QString& full_symbol, const QString& timeframe,
                                         std::int64_t before_t, int count, const QString& req_id,
                                         const QString& tag) {
  if (!_valid_request_pair(full_symbol, timeframe)) return;
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  std::int64_t broker = 0;
  // The request is bounded by broker open time, so the store translates the given time first. With
  // no store, no match or a match of 0, the given time is used as it stands.
  if (_store) broker = _store->lookup_broker_open_ts(pair.first, pair.second, before_t).value_or(0);
  if (broker == 0) broker = before_t;
  request_history_before_broker(full_symbol, timeframe, broker, count, req_id, tag);
}

void DpChartFeed::request_history_before_broker(const QString& full_symbol, const QString& timeframe,
                                                std::int64_t before_broker_open_ts, int count,
                                                const QString& req_id, const QString& tag) {
  if (!_valid_request_pair(full_symbol, timeframe)) return;
  // Without a positive bound nothing is sent and no signal follows, so a caller must not wait for
  // a reply.
  if (before_broker_open_ts <= 0) return;
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  PendingRequest request;
  request.action = QStringLiteral("older");
  request.request_id = req_id.trimmed().isEmpty() ? dp_new_request_id() : req_id.trimmed();
  request.symbol = pair.first;
  request.timeframe = pair.second;
  request.before_broker_open_ts = before_broker_open_ts;
  request.count = std::max<std::int64_t>(1, count == 0 ? 2000 : count);
  request.tag = tag.isEmpty() ? QStringLiteral("lazy") : tag;
  _send_pair_action(pair, request, dp_older_action(request.request_id, before_broker_open_ts, request.count));
}

QString DpChartFeed::request_chart_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_t,
                                        int limit, const QString&, bool, std::optional<QString> sync_id, bool,
                                        bool, std::optional<int>, std::optional<std::int64_t> baseline_t) {
  if (!_valid_request_pair(full_symbol, timeframe)) return {};
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  std::optional<std::int64_t> broker;
  const auto positive = [](std::optional<std::int64_t> v) {
    return v && *v > 0 ? v : std::optional<std::int64_t>();
  };
  // Picks the start of the recovery, trying the baseline, then from_t, then the last stored
  // history bar; lookups that give zero or less count as missing. If the first two find nothing
  // and the last stored bar is at 7200, recovery starts at 7200. If all fail, 0 is passed on and a
  // snapshot is requested.
  if (_store) {
    if (baseline_t && *baseline_t > 0)
      broker = positive(_store->lookup_broker_open_ts(pair.first, pair.second, *baseline_t));
    if (!broker) broker = positive(_store->lookup_broker_open_ts(pair.first, pair.second, from_t));
    if (!broker) broker = positive(_store->get_last_history_broker_open_ts(pair.first, pair.second));
  }
  return request_chart_sync_broker(full_symbol, timeframe, broker.value_or(0), limit, sync_id);
}

QString DpChartFeed::request_chart_sync_broker(const QString& full_symbol, const QString& timeframe,
                                               std::int64_t from_broker_open_ts, int limit,
                                               std::optional<QString> sync_id) {
  // In the snapshot case below, a limit of 100 becomes 300 while 600 stays 600. The handshake also
  // makes its own request id, so a caller has to track the returned id and not the sync_id it
  // passed.
  if (!_valid_request_pair(full_symbol, timeframe)) return {};
  // Nothing to recover from: a fresh snapshot instead.
  if (from_broker_open_ts <= 0) return send_chart_handshake(full_symbol, timeframe, std::max(300, limit));
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  PendingRequest request;
  request.action = QStringLiteral("recover_from");
  const QString given = sync_id ? sync_id->trimmed() : QString();
  request.request_id = given.isEmpty() ? dp_new_request_id() : given;
  request.symbol = pair.first;
  request.timeframe = pair.second;
  request.from_broker_open_ts = from_broker_open_ts;
  _send_pair_action(pair, request, dp_recover_action(request.request_id, from_broker_open_ts));
  return request.request_id;
}

QString DpChartFeed::request_sync(const QString& full_symbol, const QString& timeframe,
                                  std::int64_t from_open_time) {
  return request_chart_sync(full_symbol, timeframe, from_open_time, 600, QStringLiteral("sync"), true,
                            std::nullopt, true, true);
}

bool DpChartFeed::has_pending_request(const QString& request_id) const {
  std::lock_guard<std::mutex> guard(_lock);
  return _pending_requests.count(request_id) > 0;
}

// ---------------------------------------------------------------- replies

void DpChartFeed::_handle_history_batch(const QString& symbol, const QString& timeframe, const Json& message) {
  const DpPairKey pair = dp_normalize_pair(symbol, timeframe);
  HistoryBatchPayload out;
  if (const Json* id = member(message, "request_id")) out.request_id = dp_text_of(*id).trimmed();
  std::optional<PendingRequest> pending;
  {
    // The entry is taken out before the payload is read, so a malformed reply that throws further
    // down still settles its request.
    std::lock_guard<std::mutex> guard(_lock);
    if (auto it = _pending_requests.find(out.request_id); it != _pending_requests.end()) {
      pending = it->second;
      _pending_requests.erase(it);
    }
  }
  static const Json empty_object = Json::object();
  const Json* payload_ptr = member(message, "payload");
  const Json& payload = payload_ptr && payload_ptr->is_object() ? *payload_ptr : empty_object;

  // The reply's own mode decides which signals follow. Only when it is missing does the recorded
  // action stand in, for example "older" for a request made by request_history_before_broker().
  out.mode = lowered_mode(payload);
  if (out.mode.isEmpty() && pending) out.mode = pending->action;
  if (const Json* v = member(payload, "source")) out.source = dp_text_of(*v);
  if (const Json* bars = member(payload, "bars")) {
    if (bars->is_number() || bars->is_boolean()) throw std::runtime_error("malformed bars: not a list");
    out.bars = _normalize_dp_bars(*bars);
  }
  // The numbers are read before the first emit, so a bad one rejects the whole reply instead of
  // leaving receivers with half of it.
  out.gap_count = reply_whole_number(payload, "gap_count");
  out.latest_broker_open_ts = reply_whole_number(payload, "latest_broker_open_ts");
  out.oldest_broker_open_ts = reply_whole_number(payload, "oldest_broker_open_ts");

  if (out.mode == QStringLiteral("preload")) {
    const BarList bars = out.bars;
    // A preload emits three signals in a fixed order: the batch with its details, the plain bars,
    // then the notice that history is synced.
    emit history_batch(pair.first, pair.second, out);
    emit bars_snapshot(pair.first, pair.second, bars);
    emit history_synced(pair.first, pair.second);
  } else if (out.mode == QStringLiteral("older")) {
    // A full page suggests that older bars remain: 2000 asked and 2000 received gives true, 1500
    // received gives false. A reply that matches no recorded request has no count to compare with
    // and gives false.
    out.has_more = pending && pending->count > 0 && out.bars.size() >= pending->count;
    emit history_before(pair.first, pair.second, out);
  } else {
    // Other modes, "recover_from" among them, go out as a plain batch without the snapshot and
    // synced signals.
    emit history_batch(pair.first, pair.second, out);
  }
}

void DpChartFeed::_handle_history_reset(const QString& symbol, const QString& timeframe, const Json& message) {
  const DpPairKey pair = dp_normalize_pair(symbol, timeframe);
  HistoryResetPayload out;
  if (const Json* id = member(message, "request_id")) out.request_id = dp_text_of(*id).trimmed();
  {
    // A reset settles its request as a batch does, but the recorded action is not consulted, so a
    // reply without a mode is passed on with an empty one.
    std::lock_guard<std::mutex> guard(_lock);
    _pending_requests.erase(out.request_id);
  }
  static const Json empty_object = Json::object();
  const Json* payload_ptr = member(message, "payload");
  const Json& payload = payload_ptr && payload_ptr->is_object() ? *payload_ptr : empty_object;
  out.mode = lowered_mode(payload);
  out.gap_count = reply_whole_number(payload, "gap_count");
  out.latest_broker_open_ts = reply_whole_number(payload, "latest_broker_open_ts");
  emit history_reset_required(pair.first, pair.second, out);
}

// ---------------------------------------------------------------- tails

void DpChartFeed::_handle_live_tick(const QString& symbol, const QString& timeframe, const Json& message) {
  const DpPairKey pair = dp_normalize_pair(symbol, timeframe);
  const Json* payload = member(message, "payload");
  if (!payload || !payload->is_object() || payload->empty()) return;
  const Json* current_pack = member(*payload, "current_pack");
  const Json* bars = member(*payload, "bars");
  const Json* packs = member(*payload, "packs");
  // The payload needs a truthy current_pack or a list under bars or packs. Anything else returns
  // before the cached tail or the live timestamp is touched.
  const bool usable = (current_pack && dp_truthy(*current_pack)) || (bars && bars->is_array()) ||
                      (packs && packs->is_array());
  if (!usable) return;
  const BarList rows = _current_pack_rows_from_live_payload(*payload, pair.first, pair.second);
  if (rows.isEmpty()) return;

  BarList merged;
  bool ready = false;
  {
    std::lock_guard<std::mutex> guard(_lock);
    BarList& tail = _pair_recent_tail[pair];
    // The in-place merge is tried first; when it reports false, the tail is rebuilt by the general
    // merge.
    if (!_merge_bars_in_place(tail, rows, 11)) tail = _merge_bars_by_time(tail, rows, 11);
    merged = tail;
    if (!merged.isEmpty()) {
      _pair_recent_live[pair] = merged.last();
      // Remembers the times of the two newest merged bars, or of one if there is just one.
      // _handle_history_tail() uses the smallest as its upper limit.
      std::set<std::int64_t> owners;
      for (qsizetype i = std::max<qsizetype>(0, merged.size() - 2); i < merged.size(); ++i)
        owners.insert(dp_bar_time(merged[i]));
      _current_pack_tail_owner_times[pair] = std::move(owners);
    }
    // The current pack supersedes whatever tail was still waiting.
    _pending_live_tail.erase(pair);
    ready = _is_pair_ready_locked(pair);
  }
  // Counted even when no chart is ready, because the line state tells whether live data arrives
  // and not whether it is shown.
  _mark_live_data_seen(QStringLiteral("current_pack"));
  if (ready) _queue_live_tail_emit(pair, merged);
}

void DpChartFeed::_handle_history_tail(const QString& symbol, const QString& timeframe, const Json& message) {
  const DpPairKey pair = dp_normalize_pair(symbol, timeframe);
  BarList bars;
  if (const Json* payload = member(message, "payload"))
    if (const Json* rows = member(*payload, "bars")) bars = _normalize_dp_bars(*rows);
  for (BarRecord& bar : bars) {
    // These marks are set before merging, so a bar from this path can be told apart in the shared
    // tail.
    bar["confirmed"] = false;
    bar["source"] = "dp-history-tail";
  }
  BarList merged;
  bool ready = false;
  {
    std::lock_guard<std::mutex> guard(_lock);
    std::int64_t floor = 0;
    // The set is ordered, so its first element is the older of the owned times. With 1200 and 1260
    // owned, a history bar at 1140 is kept while those at 1200 and 1260 are dropped. A floor of 0
    // means no live pack has claimed bars yet, and the whole tail is accepted.
    if (auto it = _current_pack_tail_owner_times.find(pair); it != _current_pack_tail_owner_times.end() &&
                                                             !it->second.empty())
      floor = *it->second.begin();
    if (floor > 0) {
      // The live stream owns its two newest bars; the history tail never overwrites them.
      BarList kept;
      for (const BarRecord& bar : bars) {
        const std::int64_t t = dp_bar_time(bar);
        if (t > 0 && t < floor) kept.append(bar);
      }
      bars = std::move(kept);
    }
    if (bars.isEmpty()) return;
    BarList& tail = _pair_recent_tail[pair];
    tail = _merge_bars_by_time(tail, bars, 11);
    merged = tail;
    // History sets the newest-bar state only while the live stream owns nothing; after that,
    // _handle_live_tick() sets it.
    if (floor <= 0 && !merged.isEmpty()) _pair_recent_live[pair] = merged.last();
    ready = _is_pair_ready_locked(pair);
  }
  if (ready) _queue_live_tail_emit(pair, merged);
}

BarList DpChartFeed::recent_tail(const QString& full_symbol, const QString& timeframe) const {
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  std::lock_guard<std::mutex> guard(_lock);
  const auto it = _pair_recent_tail.find(pair);
  return it == _pair_recent_tail.end() ? BarList() : it->second;
}

std::vector<DpPairKey> DpChartFeed::client_pairs() const {
  // A pair that has both kinds of client is listed once, and the result is in sorted order.
  std::set<DpPairKey> pairs;
  std::lock_guard<std::mutex> guard(_lock);
  for (const auto& [pair, c] : _pair_clients) pairs.insert(pair);
  for (const auto& [pair, c] : _live_clients) pairs.insert(pair);
  return {pairs.begin(), pairs.end()};
}

std::optional<BarRecord> DpChartFeed::_current_live_bar0_state(const QString& full_symbol,
                                                               const QString& timeframe) const {
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  std::lock_guard<std::mutex> guard(_lock);
  const auto it = _pair_recent_live.find(pair);
  if (it == _pair_recent_live.end()) return std::nullopt;
  return it->second;
}

void DpChartFeed::_update_live_bar0_state(const QString& full_symbol, const QString& timeframe,
                                          const BarRecord& bar) {
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  const std::int64_t t = dp_bar_time(bar);
  std::lock_guard<std::mutex> guard(_lock);
  // The newest known time comes from the live bar, else from the end of the cached tail, else it
  // is 0. An older bar is refused and an equal time replaces: with 1200 kept, 1140 is ignored and
  // another 1200 is taken.
  std::int64_t kept = 0;
  if (auto it = _pair_recent_live.find(pair); it != _pair_recent_live.end()) {
    kept = dp_bar_time(it->second);
  } else if (auto tail = _pair_recent_tail.find(pair); tail != _pair_recent_tail.end() && !tail->second.isEmpty()) {
    kept = dp_bar_time(tail->second.last());
  }
  if (kept > t) return;
  _pair_recent_live[pair] = bar;
}

// ---------------------------------------------------------------- mailbox

void DpChartFeed::_queue_live_tail_emit(const DpPairKey& raw_pair, const BarList& bars) {
  const DpPairKey pair = dp_normalize_pair(raw_pair.first, raw_pair.second);
  // Shared, not copied, when every bar is an object (the usual case).
  BarList objects;
  if (std::all_of(bars.begin(), bars.end(), [](const BarRecord& bar) { return bar.is_object(); })) {
    objects = bars;
  } else {
    for (const BarRecord& bar : bars)
      if (bar.is_object()) objects.append(bar);
  }
  {
    std::lock_guard<std::mutex> guard(_lock);
    // A tail already waiting for the pair is merged with the new one, not queued twice. Three
    // calls before a flush count as 3 produced and 2 coalesced, and leave one entry to emit.
    auto it = _pending_live_tail.find(pair);
    if (it != _pending_live_tail.end()) {
      ++_adaptive_coalesced;
      it->second = _merge_bars_by_time(it->second, objects, 11);
    } else {
      _pending_live_tail.emplace(pair, _merge_bars_by_time(BarList(), objects, 11));
    }
    ++_adaptive_produced;
  }
  _request_adaptive_flush();
}

void DpChartFeed::_request_adaptive_flush() {
  // After a stop, queued tails stay in the mailbox and no flush is scheduled for them.
  if (_stop.load()) return;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // At most one flush is outstanding. The flush clears this flag itself, so tails that arrive
    // until then join the waiting entries.
    if (_adaptive_flush_scheduled) return;
    _adaptive_flush_scheduled = true;
  }
  // Without an application object there is no event loop to deliver the queued signal, so the
  // flush runs at once on the calling thread.
  if (!QCoreApplication::instance()) {
    _flush_adaptive_mailbox();
    return;
  }
  emit _adaptive_flush_requested();
}

void DpChartFeed::_schedule_adaptive_flush() {
  // A zero timer fires once the event loop has handled what is already waiting, which gives
  // close-together ticks a chance to merge.
  QTimer::singleShot(0, this, &DpChartFeed::_flush_adaptive_mailbox);
}

std::vector<DpPairKey> DpChartFeed::_ordered_adaptive_pairs(std::vector<DpPairKey> pairs,
                                                            const std::optional<DpPairKey>& cursor) {
  // Sorts the pairs, then starts just after the last one served so that none is starved. With A, B
  // and C waiting and the cursor at B the order is C, A, B; a cursor that is not among the waiting
  // pairs leaves plain sorted order.
  std::sort(pairs.begin(), pairs.end());
  if (pairs.size() <= 1 || !cursor) return pairs;
  const auto at = std::find(pairs.begin(), pairs.end(), *cursor);
  if (at == pairs.end()) return pairs;
  std::rotate(pairs.begin(), std::next(at), pairs.end());
  return pairs;
}

void DpChartFeed::_flush_adaptive_mailbox() {
  std::map<DpPairKey, BarList> taken;
  std::vector<DpPairKey> served, deferred;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // Takes the whole mailbox in one step and clears the flag with it, so a tail queued while
    // signals are being emitted can schedule a flush of its own.
    taken.swap(_pending_live_tail);
    _adaptive_flush_scheduled = false;
    std::vector<DpPairKey> keys;
    keys.reserve(taken.size());
    for (const auto& [pair, bars] : taken) keys.push_back(pair);
    const auto ordered = _ordered_adaptive_pairs(std::move(keys), _adaptive_pair_cursor);
    // The quota is at least 1, so each flush makes progress. With a quota of 2 and A, B and C
    // waiting, A and B are served and C is deferred.
    const size_t quota = static_cast<size_t>(std::max(1, _adaptive_max_pairs_per_flush));
    for (size_t i = 0; i < ordered.size(); ++i) (i < quota ? served : deferred).push_back(ordered[i]);
  }
  std::uint64_t emitted = 0;
  // Emits without holding _lock, so a directly connected receiver may call back into the feed.
  for (const DpPairKey& pair : served) {
    const BarList bars = _merge_bars_by_time(taken[pair], BarList(), 11);
    if (bars.isEmpty()) continue;
    ++emitted;
    try {
      emit live_tail_batch(pair.first, pair.second, bars);
    } catch (...) {
      // One failing receiver does not hold back the other pairs.
    }
  }
  bool again = false;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // A deferred tail returns to the mailbox unless a newer one for its pair was queued during the
    // emits; that newer one was built from the pair's merged cache and takes its place.
    for (const DpPairKey& pair : deferred)
      if (!_pending_live_tail.count(pair)) _pending_live_tail[pair] = std::move(taken[pair]);
    if (!served.empty()) _adaptive_pair_cursor = served.back();
    // Flush count and timestamp move only when something was emitted, so an empty flush leaves the
    // statistics alone.
    if (emitted > 0) {
      _adaptive_consumed += emitted;
      ++_adaptive_flush_count;
      _adaptive_last_flush_wall_ts = _wall_clock();
    }
    again = !_pending_live_tail.empty();
  }
  // Asked for after the lock is released, because the request takes it again. This is what carries
  // deferred pairs to the next flush.
  if (again) _request_adaptive_flush();
}

void DpChartFeed::_clear_pending_pair(const DpPairKey& raw_pair) {
  const DpPairKey pair = dp_normalize_pair(raw_pair.first, raw_pair.second);
  std::lock_guard<std::mutex> guard(_lock);
  _pending_live_tail.erase(pair);
  // With the owner times gone, a history tail may write the newest bars again until the next live
  // pack claims them.
  _current_pack_tail_owner_times.erase(pair);
}

void DpChartFeed::set_push_coalesce_ms(int) {
  {
    std::lock_guard<std::mutex> guard(_lock);
    // The requested interval is ignored and stays 0, since merging is done by the mailbox. The
    // call still triggers a flush request.
    _push_coalesce_ms = 0;
  }
  _request_adaptive_flush();
}

// ---------------------------------------------------------------- statistics

void DpChartFeed::_note_send(const QString& text) {
  const qsizetype n = utf8_length(text);
  std::lock_guard<std::mutex> guard(_lock);
  ++_request_count;
  _bytes_up += static_cast<std::uint64_t>(n);
}

void DpChartFeed::_note_recv(const QString& message) {
  const qsizetype n = utf8_length(message);
  std::lock_guard<std::mutex> guard(_lock);
  _bytes_down += static_cast<std::uint64_t>(n);
}

void DpChartFeed::_mark_error(const QString& text) {
  QString clean = text;
  // The desktop token never shows in an error text, whoever wrote it.
  if (_store) {
    QString token;
    try {
      token = _store->desktop_token().trimmed();
    } catch (...) {
      token.clear();
    }
    if (!token.isEmpty()) clean.replace(token, QStringLiteral("***"));
  }
  // Cut to length after the masking above: cutting first could split the token, and the remaining
  // part would no longer match. The store is also asked before _lock is taken.
  const QString kept = truncate_code_points(clean, 2000);
  std::lock_guard<std::mutex> guard(_lock);
  ++_error_count;
  _last_error = kept;
}

void DpChartFeed::_mark_live_data_seen(const QString& kind) {
  std::lock_guard<std::mutex> guard(_lock);
  // get_stats() compares this time with the same clock, so after set_wall_clock() the two readings
  // may come from different clocks until the next live pack.
  _last_live_data_wall_ts = _wall_clock();
  _last_live_data_kind = kind.trimmed().toLower();
}

void DpChartFeed::_note_pair_connection(const DpPairKey& pair, bool connected) {
  std::lock_guard<std::mutex> guard(_lock);
  // Kept as a set of pairs and not a counter, so repeated reports of the same state change
  // nothing.
  if (connected) _pair_connected.insert(pair);
  else _pair_connected.erase(pair);
}

void DpChartFeed::_note_live_connection(const DpPairKey& pair, bool connected) {
  std::lock_guard<std::mutex> guard(_lock);
  if (connected) _live_connected.insert(pair);
  else _live_connected.erase(pair);
}

FeedStats DpChartFeed::get_stats() {
  FeedStats s;
  std::lock_guard<std::mutex> guard(_lock);
  s.connected = (!_pair_connected.empty() || !_live_connected.empty()) ? 1.0 : 0.0;
  s.requests = static_cast<double>(_request_count);
  s.errors = static_cast<double>(_error_count);
  s.bytes_up = static_cast<double>(_bytes_up);
  s.bytes_down = static_cast<double>(_bytes_down);
  s.last_latency_ms = _last_latency_ms;
  s.max_latency_ms = _max_latency_ms;
  std::set<DpPairKey> pairs;
  // Counts distinct pairs, not charts: three charts on two pairs give 2.
  for (const auto& [id, pair] : _chart_targets_by_id) pairs.insert(pair);
  s.stream_targets = static_cast<double>(pairs.size());
  s.source = _source_name;
  s.mode = _mode_name;
  s.last_error = _last_error;
  s.last_live_data_wall_ts = _last_live_data_wall_ts;
  s.last_live_data_kind = _last_live_data_kind;
  // Red means no socket is connected, and yellow means history alone is connected or live data has
  // gone quiet. Green needs a live socket and data at most 6 seconds old: 5 seconds ago is green,
  // 7 is yellow. The time is shared by all pairs, so one active pair keeps the state green.
  if (_live_connected.empty()) {
    s.live_line_state = _pair_connected.empty() ? QStringLiteral("red") : QStringLiteral("yellow");
  } else {
    const bool fresh = _last_live_data_wall_ts > 0.0 && _wall_clock() - _last_live_data_wall_ts <= 6.0;
    s.live_line_state = fresh ? QStringLiteral("green") : QStringLiteral("yellow");
  }
  s.adaptive_produced = static_cast<double>(_adaptive_produced);
  s.adaptive_consumed = static_cast<double>(_adaptive_consumed);
  s.adaptive_coalesced = static_cast<double>(_adaptive_coalesced);
  // This is the number of pairs waiting right now, unlike the produced, consumed and coalesced
  // figures, which are running totals.
  s.adaptive_pending_pairs = static_cast<double>(_pending_live_tail.size());
  s.adaptive_flush_count = static_cast<double>(_adaptive_flush_count);
  s.adaptive_last_flush_wall_ts = _adaptive_last_flush_wall_ts;
  s.adaptive_max_pairs_per_flush = static_cast<double>(_adaptive_max_pairs_per_flush);
  return s;
}

}  // namespace orvanta
