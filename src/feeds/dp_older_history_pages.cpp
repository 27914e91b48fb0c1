// Older-history pages of a pair session: the local page first when it joins
// the chart, the server for the rest, a non-joining local page held in
// reserve.

#include <algorithm>
#include <set>
#include <tuple>

#include "core/store_error.h"
#include "feeds/dp_load_coordinator.h"
#include "feeds/dp_pair_session.h"
#include "feeds/dp_pair_session_internal.h"
#include "storage/chart_cache_writer_v2.h"

namespace orvanta {

using namespace dp_session_detail;

namespace {

// Entries that are not objects are dropped, so the result can be shorter than the input; a source
// tag that is already there is kept.
BarList confirmed_older(const BarList& bars) {
  BarList out;
  out.reserve(bars.size());
  for (const BarRecord& bar : bars) {
    if (!bar.is_object()) continue;
    BarRecord copy = bar;
    copy["confirmed"] = true;
    if (source_empty(copy)) copy["source"] = "dp-older";
    out.append(std::move(copy));
  }
  return out;
}

}  // namespace

LazyRequest* PairSession::_pending_lazy_for(const QString& req_id) {
  for (LazyRequest& lazy : pending_lazy)
    if (lazy.req_id == req_id) return &lazy;
  return nullptr;
}

void PairSession::_erase_pending_lazy(const QString& req_id) {
  pending_lazy.erase(std::remove_if(pending_lazy.begin(), pending_lazy.end(),
                                    [&](const LazyRequest& lazy) { return lazy.req_id == req_id; }),
                     pending_lazy.end());
}

// Finds the broker-time cursor for chart time t. A bar exactly at t settles it, even when its
// broker time is not positive, which gives 0. Otherwise the last earlier bar with a broker time
// wins, then the first later one. With bars at 100, 200 and 400, t=300 takes the broker time of
// 200 and t=50 that of 100.
std::int64_t PairSession::_lookup_broker_before(std::int64_t t) const {
  if (t <= 0) return 0;
  for (auto it = base_snapshot.crbegin(); it != base_snapshot.crend(); ++it)
    if (bar_time(*it) == t) return std::max<std::int64_t>(0, broker_open_ts(*it));
  std::int64_t older = 0;
  std::int64_t newer = 0;
  for (const BarRecord& bar : base_snapshot) {
    const std::int64_t bt = bar_time(bar);
    const std::int64_t broker = broker_open_ts(bar);
    if (bt <= 0 || broker <= 0) continue;
    if (bt < t) {
      older = broker;
    } else if (newer == 0) {
      newer = broker;
    }
  }
  return older > 0 ? older : newer;
}

void PairSession::request_lazy(int panel_idx, std::int64_t before_t, std::int64_t count, const QString& req_id) {
  if (!_subscriber_for_idx(panel_idx)) return;
  // A count of 0 asks for the coordinator's default page size.
  const int page_size = coordinator->lazy_request_count(count == 0 ? coordinator->lazy_page_size() : count);

  Json local_json = Json::array();
  bool local_more = false;
  try {
    std::tie(local_json, local_more) = _cache().get_bars_before_page(full_symbol, timeframe, before_t, page_size);
  } catch (const StoreError& e) {
    // After a failed read the page stays empty, so the request goes on with the snapshot and then
    // the server.
    coordinator->cache_read_failed(e);
  }
  BarList page = _guard_bars(bar_list_of(local_json));
  bool has_more = local_more;
  if (page.isEmpty()) {
    has_more = false;
    if (before_t > 0) {
      BarList before;
      for (const BarRecord& bar : base_snapshot)
        if (bar_time(bar) < before_t) before.append(bar);
      // The cache's own flag says nothing about the snapshot, so it is worked out again: 250 older
      // bars with a page size of 200 give true, exactly 200 give false.
      has_more = before.size() > page_size;
      page = newest(before, page_size);
    }
  }
  // A page with an old provisional bar is never used.
  if (std::any_of(page.cbegin(), page.cend(), [this](const BarRecord& bar) { return _is_mature_unconfirmed(bar); })) {
    // With the page empty nothing attaches and nothing is held in reserve, so the server is asked
    // for the full page size.
    page.clear();
    has_more = false;
  }

  bool attaches = false;
  if (!page.isEmpty() && before_t > 0) {
    std::int64_t cursor = _lookup_broker_before(before_t);
    std::int64_t newest_open = broker_open_ts(page.back());
    // Both sides of the comparison must come from one clock. If either broker time is missing,
    // both are swapped for chart times.
    if (cursor <= 0 || newest_open <= 0) {
      cursor = before_t;
      newest_open = bar_time(page.back());
    }
    // The page joins only if its last bar opens exactly one timeframe before the cursor: with 60
    // seconds and a cursor of 6000, 5940 joins and 5880 does not.
    attaches = newest_open > 0 && cursor - newest_open == _tf_seconds();
  }

  std::int64_t remaining = page_size;
  std::int64_t server_before = before_t;
  std::int64_t server_broker_before = 0;
  BarList fallback;
  bool fallback_has_more = false;
  if (attaches) {
    // The server only fills what the local page lacks. With a page size of 200 and 150 local bars,
    // 50 remain, and the cursor moves back to the oldest local bar so that the two parts do not
    // overlap.
    remaining = std::max<qsizetype>(0, page_size - page.size());
    const std::int64_t first_t = bar_time(page.front());
    server_before = first_t > 0 ? first_t : before_t;
    server_broker_before = broker_open_ts(page.front());
    const bool view_more = has_more || remaining > 0 || page.size() >= page_size;
    guarded([&] {
      if (DpLoadPanel* panel = _panel_for_idx(panel_idx))
        if (DpLoadChartView* view = panel->chart_view()) view->prepend_candles(page, req_id, view_more);
    });
    // Nothing is stored in pending_lazy on this path, so no reply or timeout is awaited for this
    // req_id.
    if (has_more || remaining == 0) return;
  } else if (!page.isEmpty()) {
    // The reserve travels with the request; on_history_before decides whether it is shown once the
    // reply is known.
    fallback = page;
    fallback_has_more = has_more;
  }

  LazyRequest lazy;
  lazy.req_id = req_id;
  lazy.panel_idx = panel_idx;
  lazy.before_t = server_before;
  lazy.count = std::max<std::int64_t>(1, remaining > 0 ? remaining : page_size);
  lazy.before_broker_open_ts =
      server_broker_before > 0 ? server_broker_before : _lookup_broker_before(server_before);
  lazy.fallback_bars = std::move(fallback);
  lazy.fallback_has_more = fallback_has_more;
  // A repeated req_id overwrites its entry, which keeps one entry per id.
  if (LazyRequest* existing = _pending_lazy_for(req_id)) {
    *existing = lazy;
  } else {
    pending_lazy.push_back(lazy);
  }
  coordinator->request_lazy(shared_from_this(), lazy);
}

void PairSession::start_lazy(const LazyRequest& lazy) {
  // Each start takes a new token, so the timer of an earlier start returns without effect.
  ++lazy_token;
  const std::int64_t token = lazy_token;
  const int count = static_cast<int>(lazy.count == 0 ? coordinator->lazy_page_size() : lazy.count);
  const QString tag = QStringLiteral("dp_lazy");
  const bool taken = guarded([&] {
    if (lazy.before_broker_open_ts > 0) {
      _feed().request_history_before_broker(full_symbol, timeframe, lazy.before_broker_open_ts, count, lazy.req_id,
                                            tag);
    } else {
      _feed().request_history_before(full_symbol, timeframe, lazy.before_t, count, lazy.req_id, tag);
    }
  });
  if (!taken) {
    // No timer is armed after a failed send, so the entry and the lazy slot have to be given up
    // here.
    _erase_pending_lazy(lazy.req_id);
    coordinator->release_lazy(shared_from_this());
    return;
  }
  _arm_lazy_timeout(lazy.req_id, token);
}

void PairSession::_arm_lazy_timeout(const QString& req_id, std::int64_t token) {
  std::shared_ptr<PairSession> self = shared_from_this();
  coordinator->single_shot(coordinator->lazy_timeout_ms(),
                           [self, req_id, token] { self->on_lazy_timeout(req_id, token); });
}

void PairSession::on_lazy_timeout(const QString& req_id, std::int64_t expected_token) {
  if (lazy_token != expected_token) return;
  LazyRequest* lazy = _pending_lazy_for(req_id);
  if (!lazy) return;
  // Read before the erase, which invalidates the pointer into pending_lazy.
  const int panel_idx = lazy->panel_idx;
  _erase_pending_lazy(req_id);
  guarded([&] {
    if (DpLoadPanel* panel = _panel_for_idx(panel_idx))
      if (DpLoadChartView* view = panel->chart_view()) view->lazy_load_error(req_id);
  });
  coordinator->release_lazy(shared_from_this());
}

// True when the server page holds the reserve's newest time, or when its first later bar follows
// one timeframe on. With a reserve ending at 1200 and 60-second bars, a page holding 1200 or
// continuing at 1260 reaches it; one continuing at 1320 does not.
bool PairSession::_remote_page_reaches_fallback(const BarList& page, const BarList& fallback) {
  if (page.isEmpty() || fallback.isEmpty()) return false;
  std::int64_t fallback_newest = 0;
  for (const BarRecord& bar : fallback) fallback_newest = std::max(fallback_newest, continuity_time(bar));
  if (fallback_newest <= 0) return false;
  std::set<std::int64_t> times;
  for (const BarRecord& bar : page)
    if (continuity_time(bar) > 0) times.insert(continuity_time(bar));
  if (times.empty()) return false;
  if (times.count(fallback_newest)) return true;
  const auto after = times.upper_bound(fallback_newest);
  return after != times.end() && *after - fallback_newest == _tf_seconds();
}

bool PairSession::_remote_has_bars_after_fallback(const BarList& page, const BarList& fallback) {
  std::int64_t fallback_newest = 0;
  for (const BarRecord& bar : fallback) fallback_newest = std::max(fallback_newest, continuity_time(bar));
  return std::any_of(page.cbegin(), page.cend(),
                     [&](const BarRecord& bar) { return continuity_time(bar) > fallback_newest; });
}

void PairSession::on_history_before(const HistoryBatchPayload& payload) {
  const QString req_id = payload.request_id.trimmed();
  LazyRequest* pending = _pending_lazy_for(req_id);
  if (req_id.isEmpty() || !pending) return;
  // Copied because the entry is erased next. A reply that comes after the timeout finds no entry
  // and is dropped above.
  const LazyRequest lazy = *pending;
  _erase_pending_lazy(req_id);

  BarList page = confirmed_older(_guard_bars(payload.bars));
  // Noted before the page can be cleared below, so that a discarded page is not mistaken for an
  // empty reply.
  const bool server_returned = !page.isEmpty();
  if (server_returned) _enqueue_upsert(page);

  const BarList& fallback = lazy.fallback_bars;
  const bool has_fallback = !fallback.isEmpty();
  // Drops a page that lies wholly before the reserve's newest bar, such as one ending at 1140
  // against a reserve ending at 1200. Its bars have already gone to the cache writer.
  if (has_fallback && !page.isEmpty() && !_remote_page_reaches_fallback(page, fallback) &&
      !_remote_has_bars_after_fallback(page, fallback)) {
    page.clear();
  }
  BarList shown = page;
  bool fallback_used = false;
  if (has_fallback) {
    if (_remote_page_reaches_fallback(page, fallback)) {
      shown = merge_series(fallback, page);
      fallback_used = true;
    } else if (!server_returned) {
      shown = fallback;
      fallback_used = true;
    }
  }
  if (!shown.isEmpty()) base_snapshot = merge_series(shown, base_snapshot);

  // Once reserve bars are shown, more history is reported whatever the server said.
  const bool has_more = fallback_used ? true : payload.has_more;
  guarded([&] {
    if (DpLoadPanel* panel = _panel_for_idx(lazy.panel_idx))
      if (DpLoadChartView* view = panel->chart_view()) view->prepend_candles(shown, req_id, has_more);
  });
  coordinator->release_lazy(shared_from_this());
}

}  // namespace orvanta
