/*
 * Takes one symbol and timeframe from a load request to a live chart, using cached bars first and
 * the server for what is missing. request_load checks the cache and renders usable bars;
 * _after_local_render then goes live, recovers a gap or preloads afresh. Server work is described
 * in the pending_remote fields before a coordinator slot is requested, and start_bootstrap reads
 * them to send it. Replies are matched against state, mode and request id, then merged into or put
 * in place of base_snapshot. remote_token ties timers to one attempt, and a finished bootstrap
 * must release its slot.
 */
#include "feeds/dp_pair_session.h"

#include <algorithm>
#include <set>

#include "core/store_error.h"
#include "feeds/dp_load_coordinator.h"
#include "feeds/dp_pair_session_internal.h"
#include "storage/chart_cache_writer_v2.h"

namespace orvanta {

using namespace dp_session_detail;

namespace {

// Replies are trimmed and lower-cased before they are compared with these, so both must stay in
// lower case.
const QString MODE_PRELOAD = QStringLiteral("preload");
const QString MODE_RECOVER = QStringLiteral("recover");
const QString WAITING_FOR_LIVE = QStringLiteral("waiting for first live pack...");

QString fresh_bars_message(int n) { return QStringLiteral("Loading fresh %1 bars from server...").arg(n); }

}  // namespace

QString dp_session_state_name(DpSessionState state) {
  switch (state) {
    case DpSessionState::idle: return QStringLiteral("idle");
    case DpSessionState::render_local: return QStringLiteral("render_local");
    case DpSessionState::preload_needed: return QStringLiteral("preload_needed");
    case DpSessionState::stale_local: return QStringLiteral("stale_local");
    case DpSessionState::recover_needed: return QStringLiteral("recover_needed");
    case DpSessionState::preloading: return QStringLiteral("preloading");
    case DpSessionState::recovering: return QStringLiteral("recovering");
    case DpSessionState::live: return QStringLiteral("live");
    case DpSessionState::preload_render_failed: return QStringLiteral("preload_render_failed");
  }
  return QString();
}

// Several states share one label, which also goes into status texts such as "Recovery in
// progress...".
QString dp_session_state_label(DpSessionState state) {
  switch (state) {
    case DpSessionState::idle: return QStringLiteral("Idle");
    case DpSessionState::render_local: return QStringLiteral("Local render");
    case DpSessionState::preload_needed:
    case DpSessionState::stale_local:
    case DpSessionState::preloading: return QStringLiteral("Preload");
    case DpSessionState::recover_needed:
    case DpSessionState::recovering: return QStringLiteral("Recovery");
    case DpSessionState::live: return QStringLiteral("Live");
    case DpSessionState::preload_render_failed: return QStringLiteral("Loading");
  }
  return QString();
}

// The seed count starts at 60 or more. The pair is normalized first because display_symbol is
// derived from the normalized symbol, not from the argument.
PairSession::PairSession(DpLoadCoordinator& owner, const QString& symbol, const QString& tf)
    : coordinator(&owner), bootstrap_seed_count(std::max(60, owner.seed_count())) {
  const DpPairKey pair = dp_normalize_pair(symbol, tf);
  full_symbol = pair.first;
  timeframe = pair.second;
  display_symbol = dp_server_symbol(full_symbol);
  health.reason = QStringLiteral("empty");
}

DpLoadHost& PairSession::_host() { return coordinator->host(); }
DpLoadFeed& PairSession::_feed() { return coordinator->feed(); }
ChartCacheStoreV2& PairSession::_cache() { return coordinator->cache(); }
ChartCacheWriterV2& PairSession::_writer() { return coordinator->writer(); }

// ---------------------------------------------------------------- bars

std::int64_t PairSession::_tf_seconds() {
  try {
    // The floor of 1 matters because _gap_bars_from_control divides by this value. If the host
    // throws, 60 seconds are assumed.
    return std::max<std::int64_t>(1, _host()._tf_seconds_for_bar_guard(timeframe));
  } catch (...) {
    return 60;
  }
}

// The host decides which bars are fit for the chart. If it throws, the bars are still used, with
// only the non-objects filtered out.
BarList PairSession::_guard_bars(const BarList& bars) {
  try {
    return _host()._sanitize_bar_series_for_chart(full_symbol, timeframe, bars);
  } catch (...) {
    BarList out;
    for (const BarRecord& bar : bars)
      if (bar.is_object()) out.append(bar);
    return out;
  }
}

BarList PairSession::_local_seed() {
  try {
    return _guard_bars(
        bar_list_of(_cache().get_recent_bars_with_current(full_symbol, timeframe, bootstrap_seed_count)));
  } catch (const StoreError& e) {
    // A failed read looks like an empty seed to the callers, which then turn to the server's bars.
    coordinator->cache_read_failed(e);
    return BarList();
  }
}

namespace {

// Copies confirmed, tagged with `source` where they carry no tag.
BarList confirmed_history(const BarList& bars, const char* source) {
  BarList out;
  out.reserve(bars.size());
  for (const BarRecord& bar : bars) {
    if (!bar.is_object()) continue;
    BarRecord copy = bar;
    copy["confirmed"] = true;
    if (source_empty(copy)) copy["source"] = source;
    out.append(std::move(copy));
  }
  return out;
}

}  // namespace

// Tells whether a bar is old enough that it should have been confirmed. The tests run from the
// strongest evidence to the weakest: a newer broker bar in health, the broker clock, then the wall
// clock. The clock tests want two full timeframes since the open: with 60 seconds and a broker
// time of 10000, a bar opened at 9880 is mature and one at 9881 is not.
bool PairSession::_bar_is_mature(const BarRecord& bar) {
  const std::int64_t t = bar_time(bar);
  // A bar without a positive time is never mature, so it cannot start a repair.
  if (t <= 0) return false;
  const std::int64_t broker = broker_open_ts(bar);
  if (broker > 0 && health.latest_broker_open_ts > broker) return true;
  const std::int64_t tfs = _tf_seconds();
  std::int64_t msc = 0;
  try {
    msc = coordinator->control().latest_broker_time_msc();
  } catch (...) {
    msc = 0;
  }
  if (msc > 0 && broker > 0) {
    const std::int64_t broker_now = msc / 1000;  // msc is positive: division floors
    return broker <= broker_now - 2 * tfs;
  }
  // Chart time goes with the wall clock here, as broker times are only compared with the broker
  // clock.
  return t <= coordinator->wall_clock_seconds() - 2 * tfs;
}

bool PairSession::_is_mature_unconfirmed(const BarRecord& bar) {
  return bar.is_object() && !confirmed_flag(bar) && _bar_is_mature(bar);
}

// Sums up the mature unconfirmed bars, or returns nullopt if there are none. The broker time
// belongs to the earliest of them, and duplicates count once: bars at 300, 180 and 180 give
// first_t 180, last_t 300 and a count of 2.
std::optional<UnconfirmedWindow> PairSession::_unconfirmed_window(const BarList& bars) {
  BarList dirty;
  for (const BarRecord& bar : bars)
    if (_is_mature_unconfirmed(bar)) dirty.append(bar);
  if (dirty.isEmpty()) return std::nullopt;
  std::stable_sort(dirty.begin(), dirty.end(),
                   [](const BarRecord& a, const BarRecord& b) { return bar_time(a) < bar_time(b); });
  UnconfirmedWindow w;
  w.first_t = bar_time(dirty.front());
  w.last_t = bar_time(dirty.back());
  w.first_broker_open_ts = broker_open_ts(dirty.front());
  std::set<std::int64_t> times;
  for (const BarRecord& bar : dirty)
    if (bar_time(bar) > 0) times.insert(bar_time(bar));
  w.count = static_cast<std::int64_t>(times.size());
  return w;
}

// Walks back from the last bar while each step is exactly one timeframe. With 60-second bars at
// 60, 120, 240 and 300 it keeps 240 and 300. The input has to be in ascending order, and a
// repeated time also ends the run.
BarList PairSession::_latest_contiguous_tail(const BarList& bars) {
  BarList kept;
  for (const BarRecord& bar : bars)
    if (bar.is_object() && continuity_time(bar) > 0) kept.append(bar);
  if (kept.size() < 2) return kept;
  const std::int64_t tfs = _tf_seconds();
  qsizetype start = kept.size() - 1;
  while (start > 0 && continuity_time(kept[start]) - continuity_time(kept[start - 1]) == tfs) --start;
  return kept.mid(start);
}

// Counts the bars between the newest cached one and the bar now open at the broker; -1 means that
// one of the two times is unknown.
std::int64_t PairSession::_gap_bars_from_control() {
  std::int64_t msc = 0;
  try {
    msc = coordinator->control().latest_broker_time_msc();
  } catch (...) {
    msc = 0;
  }
  if (msc <= 0 || health.latest_broker_open_ts <= 0) return -1;
  const std::int64_t tfs = _tf_seconds();
  const std::int64_t broker_now = msc / 1000;
  // Rounds down to the open of the current bar. With 60 seconds, a broker time of 10030 gives
  // 10020, so a newest cached bar at 9840 is 3 bars behind and one at 10020 is 0 behind.
  const std::int64_t bucket = broker_now - (broker_now % tfs);
  return std::max<std::int64_t>(0, bucket - health.latest_broker_open_ts) / tfs;
}

// ---------------------------------------------------------------- load requests

bool PairSession::_bootstrap_pending() {
  // The mode is tested before the state because _give_up_bootstrap clears the mode but leaves the
  // state at preloading or recovering. A reload after that must start afresh, not join.
  if (pending_remote_mode != MODE_PRELOAD && pending_remote_mode != MODE_RECOVER) return false;
  switch (state) {
    case DpSessionState::preloading:
    case DpSessionState::recovering:
    case DpSessionState::stale_local:
    case DpSessionState::preload_needed:
    case DpSessionState::recover_needed: return true;
    default: break;
  }
  // Covers a request queued while the state says otherwise, as after on_reset_required, which
  // leaves the state as it was.
  return coordinator->bootstrap_pending_for(key());
}

void PairSession::_clear_pending_remote() {
  pending_remote_mode.clear();
  pending_remote_baseline_t = 0;
  pending_remote_baseline_broker_open_ts = 0;
  pending_remote_message.clear();
}

// Leaves state and base_snapshot alone; request_load sets both on the path it takes next.
void PairSession::_reset_for_load() {
  bootstrap_seed_count = coordinator->zoom_aware_seed_count();
  live_ready = false;
  base_ready = false;
  live_window.clear();
  _last_live_apply_signature.clear();
  _clear_pending_remote();
  pending_dirty_repair_t = 0;
  pending_dirty_repair_broker_open_ts = 0;
  pending_dirty_repair_count = 0;
  replace_on_preload = false;
  remote_attempts = 0;
  expected_remote_request_id.clear();
  expected_remote_mode.clear();
}

void PairSession::request_load(const QString& /*reason*/) {
  if (!has_subscribers()) return;
  // A load during a running bootstrap joins it. A reset would wipe the request id that the reply
  // is matched against.
  if (_bootstrap_pending()) {
    _join_existing_bootstrap();
    return;
  }
  _reset_for_load();
  try {
    health = _cache().assess_pair_health(full_symbol, timeframe, _tf_seconds(), bootstrap_seed_count,
                                         coordinator->min_local_usable_bars());
  } catch (const StoreError& e) {
    // An unreadable cache is taken as an empty one: the feed fills the chart.
    coordinator->cache_read_failed(e);
    health = CacheHealth{};
    health.reason = QStringLiteral("empty");
  }
  _mark_stream_pending();

  if (health.usable) {
    BarList local = _local_seed();
    // Mature unconfirmed bars are taken out and noted for repair. The holes they leave are
    // accepted, since recovery starts from the first of them. Without such bars nothing would fill
    // an older hole, so only the unbroken tail is kept.
    if (const auto dirty = _unconfirmed_window(local)) {
      pending_dirty_repair_t = dirty->first_t;
      pending_dirty_repair_broker_open_ts = dirty->first_broker_open_ts;
      pending_dirty_repair_count = dirty->count;
      BarList clean;
      for (const BarRecord& bar : local)
        if (!_is_mature_unconfirmed(bar)) clean.append(bar);
      local = std::move(clean);
    } else {
      local = _latest_contiguous_tail(local);
    }
    if (!local.isEmpty()) {
      state = DpSessionState::render_local;
      base_snapshot = local;
      _set_overlay(false, QStringLiteral("Loading local cache..."));
      _set_live_status(QStringLiteral("Checking local cache health..."), false);
      base_ready = _render_snapshot_to_all(base_snapshot);
      if (!base_ready) {
        // A seed that cannot be drawn is discarded, and the preload that follows will replace the
        // cached series.
        _to_preload_needed(true);
        return;
      }
      _after_local_render();
      return;
    }
  }
  // Reached when the cache is unusable or no bar survived the filter. A repair noted above is
  // dropped, because the preload fetches a whole new seed.
  pending_dirty_repair_t = 0;
  pending_dirty_repair_broker_open_ts = 0;
  pending_dirty_repair_count = 0;
  _to_preload_needed(health.bar_count == 0);
}

// Drops the local base and sets up a preload. The replace flag is kept until _accept_preload,
// where it selects between replacing the cached series and updating it.
void PairSession::_to_preload_needed(bool replace) {
  state = DpSessionState::preload_needed;
  base_snapshot.clear();
  live_window.clear();
  _last_live_apply_signature.clear();
  base_ready = false;
  live_ready = false;
  replace_on_preload = replace;
  pending_remote_mode = MODE_PRELOAD;
  pending_remote_baseline_t = 0;
  pending_remote_baseline_broker_open_ts = 0;
  pending_remote_message = fresh_bars_message(bootstrap_seed_count);
  _set_overlay(true, pending_remote_message);
  _set_live_status(pending_remote_message, false);
  // Comes last because start_bootstrap takes its mode and message from the fields set above.
  coordinator->request_bootstrap(shared_from_this());
}

// Chooses the next step once local bars are on screen. A repair goes first, whatever the gap.
// Otherwise, with a seed count of 300, a gap of 450 means a preload, 0 means live at once, and 12
// or an unknown gap of -1 means a recovery.
void PairSession::_after_local_render() {
  const std::int64_t gap = _gap_bars_from_control();
  const std::int64_t tfs = _tf_seconds();
  QString message;
  if (pending_dirty_repair_t > 0) {
    state = DpSessionState::recover_needed;
    pending_remote_mode = MODE_RECOVER;
    // Starts two bars ahead of the first unconfirmed one, so 6000 with 60-second bars becomes
    // 5880. start_bootstrap uses this chart time only when there is no broker time.
    pending_remote_baseline_t = std::max<std::int64_t>(0, pending_dirty_repair_t - 2 * tfs);
    pending_remote_baseline_broker_open_ts = pending_dirty_repair_broker_open_ts;
    message = QStringLiteral("Repairing %1 unconfirmed local candle(s)...")
                  .arg(std::max<std::int64_t>(1, pending_dirty_repair_count));
  } else if (gap > bootstrap_seed_count) {
    // More bars are missing than a preload brings, so the reply takes the place of the rendered
    // bars and is not merged with them.
    state = DpSessionState::stale_local;
    pending_remote_mode = MODE_PRELOAD;
    pending_remote_baseline_t = 0;
    pending_remote_baseline_broker_open_ts = 0;
    message = QStringLiteral("Local gap is %1 bars. Loading fresh %2 bars...").arg(gap).arg(bootstrap_seed_count);
  } else if (gap == 0) {
    state = DpSessionState::live;
    // Nothing is missing, so the session goes live without asking the coordinator for a slot.
    _clear_pending_remote();
    _set_overlay(false, QString());
    _promote_live_ready(WAITING_FOR_LIVE);
    _set_reload_guard(false);
    return;
  } else {
    state = DpSessionState::recover_needed;
    pending_remote_mode = MODE_RECOVER;
    pending_remote_baseline_t = health.latest_utc_time;
    pending_remote_baseline_broker_open_ts = health.latest_broker_open_ts;
    message = gap > 0 ? QStringLiteral("Recovering %1 bars from server...").arg(gap)
                      : QStringLiteral("Recovering recent bars from server...");
  }
  // The cached bars were good enough to draw, so a preload from here updates the stored series and
  // does not replace it.
  replace_on_preload = false;
  pending_remote_message = message;
  _set_live_status(message, false);
  coordinator->request_bootstrap(shared_from_this());
}

// Shows the running bootstrap to the current subscribers without sending anything. The overlay is
// only raised when there is no rendered base to look at.
void PairSession::_join_existing_bootstrap() {
  _mark_stream_pending();
  if (base_ready && !base_snapshot.isEmpty()) _render_snapshot_to_all(base_snapshot);
  const QString message = pending_remote_message.isEmpty()
                              ? QStringLiteral("%1 in progress...").arg(dp_session_state_label(state))
                              : pending_remote_message;
  _set_live_status(message, false);
  const bool ready_base = base_ready && !base_snapshot.isEmpty();
  _set_overlay(!ready_base, message);
}

// Draws a panel from the snapshot the session already holds and returns false if that is not
// possible.
bool PairSession::attach_existing_panel(int idx) {
  Subscriber* sub = _subscriber_for_idx(idx);
  if (!sub) return false;
  if (!base_ready || base_snapshot.isEmpty()) return false;
  // A snapshot shorter than the current seed is refused: with a seed count of 300, 299 bars are
  // not enough.
  if (base_snapshot.size() < std::max(1, bootstrap_seed_count)) return false;
  DpLoadPanel* panel = sub->panel.get();
  if (!panel) return false;
  const bool reset_view = sub->reset_view;
  if (!_render_snapshot_to_panel(panel, base_snapshot, reset_view, idx)) return false;
  if (live_ready) {
    _accept_live_status(WAITING_FOR_LIVE);
    _mark_stream_ready();
    _set_reload_guard(false);
  } else {
    _set_live_status(QStringLiteral("%1 in progress...").arg(dp_session_state_label(state)), false);
  }
  return true;
}

// ---------------------------------------------------------------- server requests

void PairSession::on_bootstrap_queued(int position) {
  if (position >= 1 && !pending_remote_message.isEmpty())
    _set_live_status(QStringLiteral("%1 Queued %2...").arg(pending_remote_message).arg(position), false);
}

void PairSession::_release_bootstrap() { coordinator->release_bootstrap(shared_from_this()); }

// Sends the pending request once the coordinator grants the slot. The mode may have been cleared
// while the request was queued; the slot is then handed straight back.
void PairSession::start_bootstrap() {
  if (pending_remote_mode != MODE_PRELOAD && pending_remote_mode != MODE_RECOVER) {
    _release_bootstrap();
    return;
  }
  expected_remote_request_id.clear();
  expected_remote_mode = pending_remote_mode;
  // The new token makes the timers of earlier attempts ineffective, and the attempt count is what
  // on_bootstrap_timeout checks against its limit.
  ++remote_token;
  ++remote_attempts;
  const std::int64_t token = remote_token;
  // A recovery may ask for more bars than the seed, with 600 as the lower bound of the limit.
  const int recover_limit = std::max(bootstrap_seed_count, 600);

  QString request_id;
  bool taken = true;
  try {
    if (pending_remote_mode == MODE_PRELOAD) {
      state = DpSessionState::preloading;
      // Bars already on screen stay visible during the preload, as in the stale_local case; the
      // overlay is for an empty base.
      _set_overlay(base_snapshot.isEmpty(), pending_remote_message);
      request_id = _feed().send_chart_handshake(full_symbol, timeframe, bootstrap_seed_count);
    } else {
      state = DpSessionState::recovering;
      _set_overlay(false, pending_remote_message);
      // The broker time is the preferred starting point, and the chart time serves only when there
      // is none.
      if (pending_remote_baseline_broker_open_ts > 0) {
        request_id = _feed().request_chart_sync_broker(full_symbol, timeframe, pending_remote_baseline_broker_open_ts,
                                                       recover_limit);
      } else {
        request_id = _feed().request_chart_sync(full_symbol, timeframe, pending_remote_baseline_t, recover_limit,
                                                QStringLiteral("dp_loader"), true, true, true,
                                                pending_remote_baseline_t);
      }
    }
  } catch (...) {
    taken = false;
  }
  request_id = request_id.trimmed();
  // An exception and a blank id are treated alike: no reply could be matched, so no timer is armed
  // and the slot is released. Clearing the mode lets the next request_load start over.
  if (!taken || request_id.isEmpty()) {
    _clear_pending_remote();
    _release_bootstrap();
    return;
  }
  expected_remote_request_id = request_id;
  _arm_bootstrap_timeout(token);
}

void PairSession::_arm_bootstrap_timeout(std::int64_t token) {
  // The callback owns a reference, so the session stays alive for as long as the timer holds it.
  std::shared_ptr<PairSession> self = shared_from_this();
  coordinator->single_shot(coordinator->bootstrap_timeout_ms(),
                           [self, token] { self->on_bootstrap_timeout(token); });
}

void PairSession::on_bootstrap_timeout(std::int64_t expected_token) {
  // Both checks are needed: the token rules out timers of earlier attempts, and the state rules
  // out a session that has moved on.
  if (remote_token != expected_token) return;
  if (state != DpSessionState::preloading && state != DpSessionState::recovering) return;
  // With a limit of 3, the first two timeouts queue the same request again and the third gives up.
  // The pending fields are kept for the retry.
  if (remote_attempts < coordinator->bootstrap_max_attempts()) {
    coordinator->requeue_bootstrap(shared_from_this());
    return;
  }
  _give_up_bootstrap();
}

void PairSession::_give_up_bootstrap() {
  // State and expected request id stay: a late reply is still accepted.
  _set_overlay(false, QString());
  _set_live_status(QStringLiteral("Server bootstrap timed out. Reload to retry."), false);
  _set_reload_guard(false);
  // With the mode cleared, a reload begins a new bootstrap and does not join this one.
  _clear_pending_remote();
  _release_bootstrap();
}

// A reply without a mode passes the mode checks, but once a request id is expected the reply must
// carry exactly that id. If no id is expected, a mode that does not conflict is enough.
bool PairSession::_matches_remote_payload(const HistoryBatchPayload& payload, const QString& mode) const {
  const QString reply_id = payload.request_id.trimmed();
  const QString reply_mode = payload.mode.trimmed().toLower();
  if (!reply_mode.isEmpty() && reply_mode != mode) return false;
  if (!expected_remote_mode.isEmpty() && !reply_mode.isEmpty() && expected_remote_mode != reply_mode) return false;
  if (!expected_remote_request_id.isEmpty())
    return !reply_id.isEmpty() && reply_id == expected_remote_request_id;
  return true;
}

void PairSession::on_preload_response(const HistoryBatchPayload& payload) {
  bool accepted = state == DpSessionState::preloading && _matches_remote_payload(payload, MODE_PRELOAD);
  if (!accepted && state == DpSessionState::recovering) {
    // A recovery without any broker time to start from goes out as a preload;
    // its reply carries the recovery's request id.
    const QString reply_id = payload.request_id.trimmed();
    const QString reply_mode = payload.mode.trimmed().toLower();
    // Stricter than the usual match: the id and an explicit preload mode are both required, since
    // the state by itself calls for a recovery batch.
    accepted = !expected_remote_request_id.isEmpty() && reply_id == expected_remote_request_id &&
               reply_mode == MODE_PRELOAD;
  }
  if (!accepted) return;
  _accept_preload(payload);
}

void PairSession::_accept_preload(const HistoryBatchPayload& payload) {
  BarList bars = confirmed_history(_guard_bars(payload.bars), "dp-preload");
  // An empty reply changes nothing. The token stays valid, so the armed timeout can still retry or
  // give up.
  if (bars.isEmpty()) return;
  bars = newest(bars, bootstrap_seed_count);

  base_snapshot = bars;
  live_window = newest(bars, LIVE_WINDOW_LIMIT);
  _last_live_apply_signature.clear();
  const bool rendered = _render_snapshot_to_all(bars);
  if (!rendered) {
    // Bars that could not be drawn are not written to the cache. With base_ready false,
    // attach_existing_panel will not hand this snapshot to another panel.
    base_ready = false;
    state = DpSessionState::preload_render_failed;
    live_window.clear();
    _last_live_apply_signature.clear();
    _set_overlay(true, QString());
    _set_live_status(QStringLiteral("History render failed. Reload to retry."), false);
    _clear_pending_remote();
    expected_remote_request_id.clear();
    expected_remote_mode.clear();
    ++remote_token;
    _release_bootstrap();
    return;
  }
  base_ready = true;
  state = DpSessionState::live;
  // The flag was set in _to_preload_needed: true when the cache held no bars or its seed failed to
  // render.
  if (replace_on_preload) {
    _enqueue_replace(bars);
  } else {
    _enqueue_upsert(bars);
  }
  _set_overlay(false, QString());
  guarded([&] { _host()._mark_chart_snapshot_arrived(full_symbol, timeframe, bars); });
  _promote_live_ready(WAITING_FOR_LIVE);
  _clear_pending_remote();
  pending_dirty_repair_t = 0;
  pending_dirty_repair_broker_open_ts = 0;
  pending_dirty_repair_count = 0;
  expected_remote_request_id.clear();
  expected_remote_mode.clear();
  // Disarms the timeout of the request just answered.
  ++remote_token;
  _release_bootstrap();
}

// Only the bars are filled in, so the usual match still applies: a blank request id fails it while
// an id is expected.
void PairSession::on_preload_snapshot(const BarList& bars) {
  HistoryBatchPayload payload;
  payload.bars = bars;
  on_preload_response(payload);
}

void PairSession::on_recover_batch(const HistoryBatchPayload& payload) {
  // Batches are only taken while recovering, so a second copy of a batch finds the state at live
  // and is ignored.
  if (state != DpSessionState::recovering || !_matches_remote_payload(payload, MODE_RECOVER)) return;
  const BarList bars = confirmed_history(_guard_bars(payload.bars), "dp-recover");
  // Unlike a preload, an empty batch is a valid answer: there was nothing to recover, and the
  // session still goes live.
  if (!bars.isEmpty()) {
    BarList base = base_snapshot;
    // If the base is gone, it is read from the cache again, so that the chart does not end up with
    // the recovered bars alone.
    if (base.isEmpty()) base = _local_seed();
    base_snapshot = merge_series(base, bars);
    live_window = newest(base_snapshot, LIVE_WINDOW_LIMIT);
    _last_live_apply_signature.clear();
    _enqueue_upsert(bars);
    // Also brings back repaired bars that the local render left out.
    _apply_live_tail(bars);
  }
  state = DpSessionState::live;
  _set_overlay(false, QString());
  _promote_live_ready(WAITING_FOR_LIVE);
  _clear_pending_remote();
  pending_dirty_repair_t = 0;
  pending_dirty_repair_broker_open_ts = 0;
  pending_dirty_repair_count = 0;
  expected_remote_request_id.clear();
  expected_remote_mode.clear();
  // The timer of this recovery may still fire; the new token makes it return at once.
  ++remote_token;
  _release_bootstrap();
  _set_reload_guard(false);
}

// Switches to a preload when the recovery window is exceeded. State and base_snapshot are left as
// they are, so bars already drawn stay visible until the reply; start_bootstrap changes the state
// when the request goes out.
void PairSession::on_reset_required() {
  base_ready = false;
  live_ready = false;
  live_window.clear();
  _last_live_apply_signature.clear();
  _last_trade_quote_signature.clear();
  // The preload gets its full number of attempts, whatever the earlier request used up.
  remote_attempts = 0;
  pending_remote_mode = MODE_PRELOAD;
  pending_remote_baseline_t = 0;
  pending_remote_baseline_broker_open_ts = 0;
  pending_dirty_repair_t = 0;
  pending_dirty_repair_broker_open_ts = 0;
  pending_dirty_repair_count = 0;
  // Refreshed before the message is built, because the text quotes the count that start_bootstrap
  // will request.
  bootstrap_seed_count = coordinator->zoom_aware_seed_count();
  expected_remote_request_id.clear();
  expected_remote_mode.clear();
  pending_remote_message = QStringLiteral("Recovery window exceeded. Loading fresh %1 bars...").arg(bootstrap_seed_count);
  _set_live_status(pending_remote_message, false);
  _mark_stream_pending();
  coordinator->request_bootstrap(shared_from_this());
}

// ---------------------------------------------------------------- cache writes

void PairSession::_enqueue_upsert(const BarList& bars) {
  // The result of guarded is not checked, so the session goes on whether or not the write was
  // queued.
  guarded([&] { _writer().enqueue_upsert(full_symbol, timeframe, bars); });
}

// Used by _accept_preload when replace_on_preload is set; recovered and older bars go through
// _enqueue_upsert.
void PairSession::_enqueue_replace(const BarList& bars) {
  guarded([&] { _writer().enqueue_replace(full_symbol, timeframe, bars); });
}

}  // namespace orvanta
