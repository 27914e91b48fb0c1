/*
 * Supplies the fakes and the rig for testing DpLoadCoordinator without a window, network or real
 * timers. The fake panels, chart view and host record what they are told, ScriptedFeed records
 * requests instead of sending them, and ManualTimers keeps callbacks until a test fires them.
 * CoordinatorRig joins these to a cache database in its own directory and builds the coordinator
 * on first use, so the cache can be seeded before that. A test then reads the recorded requests
 * and builds their answers with reply().
 */
#include "feeds/dp_load_coordinator_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "feeds/bar_guard.h"
#include "storage/chart_cache_store_v2.h"
#include "storage/chart_cache_writer_v2.h"

namespace orvanta::test {

// A negative broker_open asks for the usual offset from utc_open; zero is kept as a real value.
// The bar is flat, with high and low half a point away: a close of 100 gives 100.5 and 99.5.
BarRecord make_bar(std::int64_t utc_open, double close, bool confirmed, std::int64_t broker_open) {
  BarRecord bar = Json::object();
  bar["time"] = utc_open;
  bar["broker_open_ts"] = broker_open < 0 ? utc_open + BROKER_OFFSET : broker_open;
  bar["open"] = close;
  bar["high"] = close + 0.5;
  bar["low"] = close - 0.5;
  bar["close"] = close;
  bar["volume"] = 10.0;
  bar["confirmed"] = confirmed;
  bar["source"] = "dp";
  return bar;
}

// Oldest bar first. With count 3 the opens are newest - 2 * TF, newest - TF and newest, and the
// closes rise by 0.001 a bar, so that each can be told apart.
BarList make_series(std::int64_t newest_open, int count, double first_close) {
  BarList out;
  for (int i = 0; i < count; ++i)
    out.append(make_bar(newest_open - TF * (count - 1 - i), first_close + 0.001 * i));
  return out;
}

// A bar without a time gives 0 and is not skipped, so positions match those in bars.
QList<std::int64_t> times_of(const BarList& bars) {
  QList<std::int64_t> out;
  for (const BarRecord& bar : bars) out.append(bar.value("time", std::int64_t{0}));
  return out;
}

// The default is only for a missing key; a stored empty string is returned as it is.
QString MemoryStateStore::get_state(const QString& key, const QString& default_value) {
  const auto it = values.find(key);
  return it == values.end() ? default_value : it->second;
}

void FakeChartView::set_context(const QString& symbol, const QString& timeframe) {
  context = symbol + QLatin1Char(' ') + timeframe;
}

void FakeChartView::prepend_candles(const BarList& bars, const QString& req_id, bool has_more) {
  prepends.push_back({bars, req_id, has_more});
}

// Refused calls are counted too, but they leave the earlier bars in place.
bool FakePanel::set_bars(const BarList& value) {
  ++set_bars_calls;
  if (!set_bars_result) return false;
  bars = value;
  return true;
}

// Updates are only recorded and not merged into bars. A refused call leaves no trace, unlike in
// set_bars.
bool FakePanel::apply_live_tail_updates(const BarList& value) {
  if (!live_tail_result) return false;
  live_tails.append(value);
  return true;
}

// Counts only while the latest reset allowed live data.
void FakePanel::set_live_feed_status(const QString&, const QString&, const BarRecord&) {
  if (status.accept_live) ++live_status_updates;
}

void FakePanel::reset_live_feed_status(const QString& symbol, const QString& timeframe, bool accept_live,
                                       const QString& message) {
  status = {symbol, timeframe, accept_live, message};
  statuses.append(status);
}

QList<DpLoadPanel*> FakeHost::_load_panels() {
  QList<DpLoadPanel*> out;
  for (FakePanel* panel : panels) out.append(panel);
  return out;
}

// " xauusd" becomes ":XAUUSD", "abc:xauusd" becomes "ABC:XAUUSD", and a blank symbol stays empty
// without a colon.
QString FakeHost::_full_symbol(const QString& symbol) {
  const QString s = symbol.trimmed().toUpper();
  if (s.isEmpty() || s.contains(QLatin1Char(':'))) return s;
  return QLatin1Char(':') + s;
}

// Drops entries that are not objects and sorts the rest by time. Bars with equal times are all
// kept in the order they came, and a bar without a time sorts as 0.
BarList FakeHost::_sanitize_bar_series_for_chart(const QString&, const QString&, const BarList& bars) {
  BarList out;
  for (const BarRecord& bar : bars)
    if (bar.is_object()) out.append(bar);
  std::stable_sort(out.begin(), out.end(), [](const BarRecord& a, const BarRecord& b) {
    return a.value("time", std::int64_t{0}) < b.value("time", std::int64_t{0});
  });
  return out;
}

std::int64_t FakeHost::_tf_seconds_for_bar_guard(const QString& timeframe) {
  // The qualification is needed: the bare name would find this method itself and recurse without
  // end.
  return orvanta::_tf_seconds_for_bar_guard(timeframe);
}

void FakeHost::_mark_chart_snapshot_arrived(const QString&, const QString&, const BarList& bars) {
  snapshots_arrived.append(bars.size());
}

void FakeHost::_maybe_check_price_alerts(const QString& symbol, double close, std::int64_t time, double, double) {
  alert_checks.push_back({symbol, close, time});
}

// A refusal gives an empty id, records nothing and uses up no number. An id from the caller is
// kept; otherwise the ids run id-1, id-2 and so on.
QString ScriptedFeed::_record(FeedRequest request) {
  if (refuse) return QString();
  request.req_id = request.req_id.isEmpty() ? QStringLiteral("id-%1").arg(++_next_id) : request.req_id;
  requests.push_back(request);
  return request.req_id;
}

QString ScriptedFeed::send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) {
  // For a preload the fourth field holds the bar count and the fifth is 0; the other requests put
  // a time in the fourth and their limit or count in the fifth.
  return _record({"preload", full_symbol, timeframe, count, 0, {}, 0});
}

QString ScriptedFeed::request_chart_sync_broker(const QString& full_symbol, const QString& timeframe,
                                                std::int64_t from_broker_open_ts, int limit) {
  return _record({"recover_broker", full_symbol, timeframe, from_broker_open_ts, limit, {}, 0});
}

QString ScriptedFeed::request_chart_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_t,
                                         int limit, const QString&, bool, bool, bool, std::int64_t baseline_t) {
  return _record({"recover_utc", full_symbol, timeframe, from_t, limit, {}, baseline_t});
}

void ScriptedFeed::request_history_before_broker(const QString& full_symbol, const QString& timeframe,
                                                 std::int64_t before_broker_open_ts, int count, const QString& req_id,
                                                 const QString&) {
  // These history requests return nothing, so a refusal has to be thrown where the others return
  // an empty id.
  if (refuse) throw std::runtime_error("refused");
  _record({"older_broker", full_symbol, timeframe, before_broker_open_ts, count, req_id, 0});
}

void ScriptedFeed::request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t,
                                          int count, const QString& req_id, const QString&) {
  if (refuse) throw std::runtime_error("refused");
  _record({"older_utc", full_symbol, timeframe, before_t, count, req_id, 0});
}

void ScriptedFeed::mark_stream_pending(const QString& full_symbol, const QString& timeframe) {
  // The normalized pair is the key, so different spellings of one pair share a mark and the latest
  // mark wins.
  stream_marks[dp_normalize_pair(full_symbol, timeframe)] = QStringLiteral("pending");
}

void ScriptedFeed::mark_stream_ready(const QString& full_symbol, const QString& timeframe) {
  stream_marks[dp_normalize_pair(full_symbol, timeframe)] = QStringLiteral("ready");
}

// The delay is only noted; no time passes until fire() is called.
void ManualTimers::single_shot(int delay_ms, std::function<void()> callback) {
  timers.push_back({delay_ms, std::move(callback), false});
}

// Firing a timer again does nothing. Fired entries stay in the vector, so indexes remain valid,
// and the flag is set before the callback so that armed() no longer lists this timer while it
// runs.
void ManualTimers::fire(std::size_t i) {
  ASSERT_LT(i, timers.size());
  if (timers[i].fired) return;
  timers[i].fired = true;
  // The callback may arm further timers, which may move the vector.
  std::function<void()> callback = timers[i].callback;
  callback();
}

std::vector<std::size_t> ManualTimers::armed() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < timers.size(); ++i)
    if (!timers[i].fired) out.push_back(i);
  return out;
}

CoordinatorRig::CoordinatorRig() {
  EXPECT_TRUE(dir.isValid());
  db_path = dir.filePath(QStringLiteral("orvanta_cache.sqlite"));
  options.timers = timers;
  // A fixed clock keeps results that depend on the time of day the same in each run.
  options.wall_clock_seconds = [] { return UTC_NOW; };
  options.demo_push_live_bar = [this](const QString& symbol, const QString& tf, const BarRecord& bar) {
    demo_pushes.push_back({{symbol, tf}, bar});
  };
}

CoordinatorRig::~CoordinatorRig() {
  // Closed here, while the members it was given, such as the host, feed and clock, still exist;
  // they are destroyed only after this body ends.
  if (coord) coord->close();
  coord.reset();
}

DpLoadCoordinator& CoordinatorRig::coordinator() {
  if (!coord) coord = std::make_unique<DpLoadCoordinator>(host, feed, clock, db_path, options);
  return *coord;
}

FakePanel& CoordinatorRig::add_panel(const QString& symbol, const QString& timeframe) {
  // Each panel is allocated on its own, so the host's pointers and the returned references stay
  // valid when the vector grows.
  owned_panels.push_back(std::make_unique<FakePanel>(symbol, timeframe));
  host.panels.append(owned_panels.back().get());
  return *owned_panels.back();
}

void CoordinatorRig::seed_cache(const QString& full_symbol, const QString& timeframe, const BarList& bars) {
  ChartCacheStoreV2 store(db_path);
  Json list = Json::array();
  for (const BarRecord& bar : bars) list.push_back(bar);
  store.upsert_bars(full_symbol, timeframe, list);
  store.close();
}

BarList CoordinatorRig::cached_bars(const QString& full_symbol, const QString& timeframe, int limit) {
  if (coord) {
    // Writes still queued in the coordinator's writer would be missed below. If the flush fails
    // the test is marked failed, but the read goes on.
    EXPECT_TRUE(coord->writer().flush(5.0));
  }
  ChartCacheStoreV2 store(db_path);
  const Json bars = store.get_recent_bars_with_current(full_symbol, timeframe, limit);
  store.close();
  BarList out;
  for (const Json& bar : bars) out.append(bar);
  return out;
}

std::shared_ptr<PairSession> CoordinatorRig::session_of(const QString& full_symbol, const QString& timeframe) {
  // Builds the coordinator if there is none yet.
  return coordinator().session(full_symbol, timeframe);
}

void CoordinatorRig::fire_only_timer() {
  const auto armed = timers->armed();
  // A failed ASSERT leaves only this helper; the calling test carries on with nothing fired.
  ASSERT_EQ(armed.size(), 1u);
  timers->fire(armed[0]);
}

HistoryBatchPayload reply(const QString& request_id, const QString& mode, const BarList& bars, bool has_more) {
  HistoryBatchPayload payload;
  payload.request_id = request_id;
  payload.mode = mode;
  payload.bars = bars;
  payload.has_more = has_more;
  return payload;
}

}  // namespace orvanta::test
