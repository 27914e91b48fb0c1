/*
 * Gives each symbol and timeframe pair one PairSession shared by the panels that show it, and
 * limits how many sessions load at once. load_panel binds a panel to its session; a session then
 * asks for a bootstrap or lazy slot, a pump starts it when one is free, and the session must
 * release or requeue to free the slot. Feed messages are looked up by pair and passed on, or
 * dropped when the pair has no session. Sessions, queues and active sets share the normalized pair
 * as key and must be kept in step.
 */
#include "feeds/dp_load_coordinator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QDateTime>
#include <QSet>

#include "core/general_settings.h"
#include "core/store_error.h"
#include "feeds/dp_load_coordinator_adapters.h"
#include "feeds/dp_pair_session.h"
#include "feeds/dp_pair_session_internal.h"
#include "storage/chart_cache_store_v2.h"
#include "storage/chart_cache_writer_v2.h"
#include "storage/sqlite_db.h"

namespace orvanta {

using dp_session_detail::guarded;

namespace {

// Zero means not set and takes the fallback; anything below lower is then raised to it. For the
// seed count with its lower bound of 60, 10 becomes 60, and so does -5.
int bounded(int value, int fallback, int lower) { return std::max(value == 0 ? fallback : value, lower); }

// The pushes in this file ask this first, so a pair waits at most once in a queue.
bool contains(const std::deque<DpPairKey>& queue, const DpPairKey& key) {
  return std::find(queue.begin(), queue.end(), key) != queue.end();
}

// Reasons for which a panel of a pair already shown gets the session's
// snapshot without a request.
bool attach_reason(const QString& reason) {
  // The match is exact, so the reason must come trimmed and in lower case, as load_panel passes
  // it.
  static const QSet<QString> reasons = {QStringLiteral("initial-load"), QStringLiteral("load"),
                                        QStringLiteral("open"), QStringLiteral("initial"),
                                        QStringLiteral("startup")};
  return reasons.contains(reason);
}

}  // namespace

// The feed and the clock are only borrowed here and must outlive the coordinator.
DpLoadCoordinator::DpLoadCoordinator(DpLoadHost& host, DpLoadFeed& feed, DpStorageClock& control,
                                     const QString& db_path, DpLoadCoordinatorOptions options)
    : _host(host), _feed(&feed), _control(&control) {
  _init(db_path, options);
}

// Wraps the concrete feed and control session in adapters that the coordinator owns; the two
// wrapped objects stay the caller's.
DpLoadCoordinator::DpLoadCoordinator(DpLoadHost& host, DpChartFeed& feed, DpControlSession& control,
                                     const QString& db_path, DpLoadCoordinatorOptions options)
    : DpLoadCoordinator(host, std::make_unique<DpChartFeedLoadLink>(feed),
                        std::make_unique<DpControlStorageClock>(control), db_path, std::move(options)) {}

// Members are initialised in the order the class declares them, so the owned pointers must be
// declared before _feed and _control, which read them here.
DpLoadCoordinator::DpLoadCoordinator(DpLoadHost& host, std::unique_ptr<DpLoadFeed> owned_feed,
                                     std::unique_ptr<DpStorageClock> owned_control, const QString& db_path,
                                     DpLoadCoordinatorOptions options)
    : _host(host),
      _owned_feed(std::move(owned_feed)),
      _owned_control(std::move(owned_control)),
      _feed(_owned_feed.get()),
      _control(_owned_control.get()) {
  _init(db_path, options);
}

// Takes the options by reference because it moves the timers and callbacks out of them. Both slot
// limits end up at 1 or more; with 0 a pump could never start anything.
void DpLoadCoordinator::_init(const QString& db_path, DpLoadCoordinatorOptions& options) {
  _seed_count = bounded(options.seed_count, DEFAULT_SEED_COUNT, 60);
  _min_local_usable_bars = bounded(options.min_local_usable_bars, DEFAULT_MIN_LOCAL_USABLE_BARS, 1);
  _bootstrap_limit = bounded(options.bootstrap_limit, DEFAULT_BOOTSTRAP_LIMIT, 1);
  _lazy_limit = bounded(options.lazy_limit, DEFAULT_LAZY_LIMIT, 1);
  _bootstrap_timeout_ms = bounded(options.bootstrap_timeout_ms, DEFAULT_BOOTSTRAP_TIMEOUT_MS, 2000);
  _bootstrap_max_attempts = bounded(options.bootstrap_max_attempts, DEFAULT_BOOTSTRAP_MAX_ATTEMPTS, 1);
  _lazy_timeout_ms = bounded(options.lazy_timeout_ms, DEFAULT_LAZY_TIMEOUT_MS, 2000);
  _lazy_page_size = bounded(options.lazy_page_size, DEFAULT_LAZY_PAGE_SIZE, 50);
  _timers = options.timers ? std::move(options.timers) : std::make_shared<DpQtLoadTimers>();
  _wall_clock_seconds = std::move(options.wall_clock_seconds);
  _demo_push_live_bar = std::move(options.demo_push_live_bar);

  _cache = std::make_unique<ChartCacheStoreV2>(db_path);
  _writer = std::make_unique<ChartCacheWriterV2>(db_path);
  _writer->start();
}

DpLoadCoordinator::~DpLoadCoordinator() {
  // Ending _life first turns timer callbacks still pending into no-ops. The sessions go next,
  // while the cache, writer and timers they may reach through the coordinator still exist.
  _life.reset();
  _sessions.clear();
}

// ---------------------------------------------------------------- helpers

std::int64_t DpLoadCoordinator::wall_clock_seconds() {
  // A clock that throws is passed over, and the system clock answers instead.
  if (_wall_clock_seconds) {
    try {
      return _wall_clock_seconds();
    } catch (...) {
    }
  }
  return QDateTime::currentSecsSinceEpoch();
}

void DpLoadCoordinator::cache_read_failed(const std::exception& error) {
  // Only the first failure is reported. reset_runtime_state leaves this flag alone, so it holds
  // for the life of the coordinator.
  if (_cache_read_failure_reported) return;
  _cache_read_failure_reported = true;
  const QString what = QString::fromUtf8(error.what()).simplified();
  std::fprintf(stderr, "orvanta: cannot read the chart cache (%s); charts load from the server\n",
               what.toLocal8Bit().constData());
  std::fflush(stderr);
  QString reason = what;
  // The console line keeps the full error text, while the host's message gets the shorter result
  // text when the store error carries a code.
  if (const auto* store_error = dynamic_cast<const StoreError*>(&error); store_error && store_error->code() != 0) {
    reason = sqlite::result_text(store_error->code());
  }
  const QString message =
      QStringLiteral("Cannot read the chart cache: %1. Charts load from the server.").arg(reason);
  guarded([&] { _host._report_cache_read_failure(message); });
}

void DpLoadCoordinator::single_shot(int delay_ms, std::function<void()> callback) {
  // The callback may fire after the coordinator is gone. The weak pointer notices that without
  // touching the object, and the callback is then dropped.
  std::weak_ptr<int> life = _life;
  guarded([&] {
    _timers->single_shot(delay_ms, [life, callback = std::move(callback)] {
      if (life.expired()) return;
      guarded(callback);
    });
  });
}

DpLoadPanel* DpLoadCoordinator::_panel_at(int idx) {
  try {
    // The list is asked for afresh on each call, so an index is checked against the panels of this
    // moment. A throwing host counts as no panel.
    const QList<DpLoadPanel*> panels = _host._load_panels();
    if (idx < 0 || idx >= panels.size()) return nullptr;
    return panels[idx];
  } catch (...) {
    return nullptr;
  }
}

std::optional<DpPairKey> DpLoadCoordinator::_panel_pair(DpLoadPanel* panel) {
  if (!panel) return std::nullopt;
  try {
    const QString symbol = _host._full_symbol(panel->symbol()).trimmed().toUpper();
    const QString tf = panel->timeframe();
    // Checked after trimming, so a symbol of blanks alone gives no pair and no session.
    if (symbol.isEmpty()) return std::nullopt;
    return dp_normalize_pair(symbol, tf);
  } catch (...) {
    return std::nullopt;
  }
}

std::shared_ptr<PairSession> DpLoadCoordinator::session(const QString& full_symbol, const QString& timeframe) const {
  // Only looks up; _session_for is the one that creates.
  const auto it = _sessions.find(dp_normalize_pair(full_symbol, timeframe));
  return it == _sessions.end() ? nullptr : it->second;
}

std::optional<DpPairKey> DpLoadCoordinator::panel_pair(int idx) const {
  // Gives the pair recorded by the last load_panel, which can differ from what the panel shows
  // now.
  const auto it = _panel_pairs.find(idx);
  if (it == _panel_pairs.end()) return std::nullopt;
  return it->second;
}

bool DpLoadCoordinator::bootstrap_pending_for(const DpPairKey& key) const {
  return _bootstrap_active.count(key) > 0 || contains(_bootstrap_queue, key);
}

std::shared_ptr<PairSession> DpLoadCoordinator::_session_for(const DpPairKey& raw_key) {
  const DpPairKey key = dp_normalize_pair(raw_key.first, raw_key.second);
  // Inserts an empty slot when the pair is new. The key is normalized first, so differently
  // written names of one pair share a session.
  auto& slot = _sessions[key];
  if (!slot) slot = std::make_shared<PairSession>(*this, key.first, key.second);
  return slot;
}

void DpLoadCoordinator::_drop_session(const DpPairKey& key) {
  // Forgets the pair in the map, both active sets and both queues, so no pump meets it again. A
  // slot freed here is taken up at the next pump, as this function does not pump.
  _sessions.erase(key);
  _bootstrap_active.erase(key);
  _lazy_active.erase(key);
  const auto drop = [&](std::deque<DpPairKey>& queue) { queue.erase(std::remove(queue.begin(), queue.end(), key), queue.end()); };
  drop(_bootstrap_queue);
  drop(_lazy_queue);
}

// ---------------------------------------------------------------- panels

bool DpLoadCoordinator::load_panel(int idx, bool reset_view, bool clear_existing, const QString& reason) {
  // False is returned only when request_load throws. A missing panel, or one without a symbol,
  // counts as handled.
  DpLoadPanel* panel = _panel_at(idx);
  if (!panel) return true;
  bool has_body = false;
  guarded([&] { has_body = panel->has_chart_body(); });
  if (!has_body) {
    // Without a chart body nothing is bound yet; the host gets the same arguments to queue the
    // attach. A throwing has_chart_body ends up here too.
    guarded([&] { _host._queue_panel_body_attach(idx, reset_view, clear_existing, reason); });
    return true;
  }
  const std::optional<DpPairKey> pair = _panel_pair(panel);
  if (!pair) return true;

  const QString load_reason = reason.trimmed().toLower();
  const auto previous = _panel_pairs.find(idx);
  // Worked out before _panel_pairs is overwritten below, as the old pair is needed to leave its
  // session.
  const bool same_pair = previous != _panel_pairs.end() && previous->second == *pair;
  if (previous != _panel_pairs.end() && !same_pair) {
    const DpPairKey old_key = previous->second;
    if (const auto old = _sessions.find(old_key); old != _sessions.end()) {
      old->second->remove_panel(idx);
      // The last panel to leave takes the session with it, along with its queue places and slots.
      if (!old->second->has_subscribers()) _drop_session(old_key);
    }
  }
  _panel_pairs[idx] = *pair;
  const std::shared_ptr<PairSession> session = _session_for(*pair);

  guarded([&] { panel->set_loading_message(QStringLiteral("Checking local cache...")); });
  guarded([&] { panel->set_loading(true); });
  session->bind_panel(idx, panel, reset_view, load_reason);

  // Rebuilding the feed's targets clears the live readiness of changed
  // charts, so the session's readiness goes to the feed after it.
  if (!same_pair && attach_reason(load_reason)) {
    // Reached only when the panel changes pair for one of the listed reasons. If attaching fails
    // or throws, attached stays false and the ordinary request follows.
    bool attached = false;
    guarded([&] { attached = session->attach_existing_panel(idx); });
    if (attached) {
      guarded([&] { _host._update_stream_targets(); });
      session->sync_stream_binding();
      return true;
    }
  }
  try {
    session->request_load(load_reason);
  } catch (...) {
    // The panel stays bound to the session, but the stream targets are not rebuilt.
    return false;
  }
  guarded([&] { _host._update_stream_targets(); });
  session->sync_stream_binding();
  return true;
}

// The symbol and timeframe arguments are ignored: the pair is read from the panel itself. False
// means no panel, no pair, or a request that threw.
bool DpLoadCoordinator::handle_lazy_request(int idx, const QString& /*symbol*/, const QString& /*tf*/,
                                            std::int64_t before_t, std::int64_t count, const QString& req_id) {
  DpLoadPanel* panel = _panel_at(idx);
  if (!panel) return false;
  const std::optional<DpPairKey> pair = _panel_pair(panel);
  if (!pair) return false;
  const std::shared_ptr<PairSession> session = _session_for(*pair);
  // Later full renders of this panel restore its saved view.
  session->bind_panel(idx, panel, false, QStringLiteral("lazy"));
  try {
    // A count of 0 asks for the configured page size.
    session->request_lazy(idx, before_t, count == 0 ? _lazy_page_size : count, req_id);
  } catch (...) {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- feed messages

void DpLoadCoordinator::handle_history_batch(const QString& full_symbol, const QString& timeframe,
                                             const HistoryBatchPayload& payload) {
  // A reply for a pair whose session has been dropped ends here; no session is made for it.
  const std::shared_ptr<PairSession> s = session(full_symbol, timeframe);
  if (!s) return;
  // Modes other than these two are ignored.
  const QString mode = payload.mode.trimmed().toLower();
  if (mode == QLatin1String("preload")) {
    guarded([&] { s->on_preload_response(payload); });
  } else if (mode == QLatin1String("recover")) {
    guarded([&] { s->on_recover_batch(payload); });
  }
}

void DpLoadCoordinator::handle_history_before(const QString& full_symbol, const QString& timeframe,
                                              const HistoryBatchPayload& payload) {
  if (const std::shared_ptr<PairSession> s = session(full_symbol, timeframe))
    guarded([&] { s->on_history_before(payload); });
}

void DpLoadCoordinator::handle_history_reset_required(const QString& full_symbol, const QString& timeframe,
                                                      const HistoryResetPayload&) {
  // The payload is not used; the session learns only that a reset is needed.
  if (const std::shared_ptr<PairSession> s = session(full_symbol, timeframe))
    guarded([&] { s->on_reset_required(); });
}

void DpLoadCoordinator::handle_live_tail(const QString& full_symbol, const QString& timeframe, const BarList& bars) {
  if (const std::shared_ptr<PairSession> s = session(full_symbol, timeframe)) guarded([&] { s->on_live_tail(bars); });
}

void DpLoadCoordinator::handle_bars_snapshot(const QString& full_symbol, const QString& timeframe,
                                             const BarList& bars) {
  if (const std::shared_ptr<PairSession> s = session(full_symbol, timeframe))
    guarded([&] { s->on_preload_snapshot(bars); });
}

// ---------------------------------------------------------------- slots

void DpLoadCoordinator::request_bootstrap(const std::shared_ptr<PairSession>& session) {
  const DpPairKey key = session->key();
  // An active pair is not queued again, and a waiting one keeps its place.
  if (_bootstrap_active.count(key)) return;
  if (!contains(_bootstrap_queue, key)) _bootstrap_queue.push_back(key);
  _pump_bootstrap();
}

void DpLoadCoordinator::requeue_bootstrap(const std::shared_ptr<PairSession>& session) {
  const DpPairKey key = session->key();
  // The slot is given up before the pump, and the pair goes to the front, so a retry comes before
  // pairs still waiting. With a limit of 1, A active and B queued, the queue becomes A, B and A
  // starts again at once.
  _bootstrap_active.erase(key);
  if (!contains(_bootstrap_queue, key)) _bootstrap_queue.push_front(key);
  _pump_bootstrap();
}

void DpLoadCoordinator::release_bootstrap(const std::shared_ptr<PairSession>& session) {
  _bootstrap_active.erase(session->key());
  _pump_bootstrap();
}

void DpLoadCoordinator::_pump_bootstrap() {
  // A start may release its slot at once and pump from inside this loop, so
  // the queue and the slots are read afresh at every step.
  while (static_cast<int>(_bootstrap_active.size()) < _bootstrap_limit && !_bootstrap_queue.empty()) {
    const DpPairKey key = _bootstrap_queue.front();
    _bootstrap_queue.pop_front();
    const auto it = _sessions.find(key);
    // A pair whose session is gone or has no panels left loses its turn without using a slot.
    if (it == _sessions.end() || !it->second->has_subscribers()) continue;
    // Holds the session for the whole start, even if it is dropped from the map meanwhile.
    const std::shared_ptr<PairSession> s = it->second;
    // Must come before the start: a release made inside start_bootstrap would otherwise find
    // nothing to erase, and a later insert would keep the slot taken. The position counts this
    // pair too, so the first is 1.
    _bootstrap_active.insert(key);
    const int position = static_cast<int>(_bootstrap_active.size());
    guarded([&] { s->on_bootstrap_queued(position); });
    // A start that throws cannot be relied on to release, so the slot is freed here and the loop
    // moves on.
    if (!guarded([&] { s->start_bootstrap(); })) _bootstrap_active.erase(key);
  }
}

// The request argument is unused: the queue holds only pairs, and the pump takes the request from
// the session's pending_lazy.
void DpLoadCoordinator::request_lazy(const std::shared_ptr<PairSession>& session, const LazyRequest&) {
  const DpPairKey key = session->key();
  if (!contains(_lazy_queue, key) && !_lazy_active.count(key)) _lazy_queue.push_back(key);
  _pump_lazy();
}

void DpLoadCoordinator::release_lazy(const std::shared_ptr<PairSession>& session) {
  const DpPairKey key = session->key();
  _lazy_active.erase(key);
  // A session with more requests goes to the back, so pairs take turns. With a limit of 1, A
  // released with work left and B waiting, the queue is B, A and B runs next.
  if (session->has_pending_lazy() && !contains(_lazy_queue, key)) _lazy_queue.push_back(key);
  _pump_lazy();
}

void DpLoadCoordinator::_pump_lazy() {
  while (static_cast<int>(_lazy_active.size()) < _lazy_limit && !_lazy_queue.empty()) {
    const DpPairKey key = _lazy_queue.front();
    _lazy_queue.pop_front();
    const auto it = _sessions.find(key);
    if (it == _sessions.end() || !it->second->has_pending_lazy()) continue;
    const std::shared_ptr<PairSession> s = it->second;
    _lazy_active.insert(key);
    // A copy, so it stays valid if the session changes pending_lazy while starting. It is not
    // removed from the list here.
    const LazyRequest lazy = s->pending_lazy.front();
    if (!guarded([&] { s->start_lazy(lazy); })) _lazy_active.erase(key);
  }
}

// ---------------------------------------------------------------- sizes

int DpLoadCoordinator::zoom_aware_seed_count() {
  int zoom = DEFAULT_CHART_DEFAULT_ZOOM;
  int margin = DEFAULT_CHART_RIGHT_MARGIN_BARS;
  StateStore* store = nullptr;
  guarded([&] { store = _host._settings_store(); });
  if (store) {
    // Each setting falls back by itself, so one failed read does not cost the other its stored
    // value.
    if (!guarded([&] { zoom = get_chart_default_zoom(*store); })) zoom = DEFAULT_CHART_DEFAULT_ZOOM;
    if (!guarded([&] { margin = get_chart_right_margin_bars(*store); })) margin = DEFAULT_CHART_RIGHT_MARGIN_BARS;
  }
  // Spare bars beyond the visible ones: 35 percent of the zoom, at least 80. Zoom 400 with margin
  // 20 gives 400 + 20 + 140 = 560; at zoom 200 the share is only 70, so 80 is used.
  const long long headroom = std::max(80LL, static_cast<long long>(std::ceil(0.35 * zoom)));
  long long target = static_cast<long long>(zoom) + margin + headroom;
  target = std::max<long long>(target, _seed_count);
  // The cap follows the seed count, so a large configured seed cannot exceed it.
  target = std::min<long long>(target, MAX_CHART_LOAD_CANDLES);
  return static_cast<int>(std::max<long long>(target, 60));
}

int DpLoadCoordinator::lazy_request_count(std::int64_t requested) {
  // A small, zero or negative request is raised to the larger of the seed and the page size.
  // Asking for 30 with a seed of 560 and a page of 200 gives 560, subject to the cap below.
  std::int64_t n = std::max<std::int64_t>({requested, zoom_aware_seed_count(), _lazy_page_size});
  n = std::min<std::int64_t>(n, MAX_CHART_LOAD_CANDLES);
  return static_cast<int>(std::max<std::int64_t>(n, 50));
}

// ---------------------------------------------------------------- lifecycle

void DpLoadCoordinator::reset_runtime_state() {
  // Flushed before the sessions are dropped. _life is not renewed, so timers already set can still
  // fire afterwards.
  guarded([&] { _writer->flush(2.0); });
  _sessions.clear();
  // With no pairs recorded, the next load_panel treats its panel as new to the pair.
  _panel_pairs.clear();
  _bootstrap_queue.clear();
  _bootstrap_active.clear();
  _lazy_queue.clear();
  _lazy_active.clear();
}

void DpLoadCoordinator::close() {
  // The writer stops before the cache closes. Each step has its own guard, so a failing stop does
  // not keep the cache open.
  guarded([&] { _writer->stop(2.0); });
  guarded([&] { _cache->close(); });
}

}  // namespace orvanta
