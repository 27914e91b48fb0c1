// Care of the local candle cache on the fallback path: pruning impossible
// cached bars, refusing pages with stale provisional bars, the repair
// requests, the cached chart load, and the live attach and history expansion
// of a panel that already shows bars.

#include <algorithm>
#include <cmath>
#include <set>

#include <QDateTime>
#include <QPointer>

#include "charting/view/native_chart_view.h"
#include "core/general_settings.h"
#include "core/symbol_text.h"
#include "feeds/bar_guard.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_fallback_feed.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Smallest history depth used for expansion, startup repair and the saved view estimate.
constexpr int STARTUP_SEED = 300;
constexpr int LOCAL_PAGE = 300;
// Upper limit for the desired depth and for the size of a startup repair request.
constexpr int MAX_BARS_PER_LOAD = 2000;
// Extra bars added to a computed need, both in the startup repair request and in the saved view
// estimate.
constexpr int REPAIR_MARGIN = 120;
constexpr int TAIL_SYNC_LIMIT = 600;
constexpr int TAIL_PRUNE_SAMPLE = 768;
constexpr int STARTUP_REPAIR_DELAY_MS = 80;
constexpr int EXPAND_DELAY_MS = 30;
constexpr int EXPAND_PAGE_DELAY_MS = 20;
constexpr int VIEW_HYDRATION_CAP = 2400;

QString upper_tf(const QString& timeframe) {
  const QString tf = timeframe.trimmed().toUpper();
  return tf.isEmpty() ? QStringLiteral("M1") : tf;
}

// Returns 0 for a non-object, a missing key or a non-numeric value. Callers treat any time of zero
// or less as unusable.
std::int64_t json_time(const Json& bar, const char* key = "time") {
  if (!bar.is_object()) return 0;
  const auto it = bar.find(key);
  if (it == bar.end() || !it->is_number()) return 0;
  return it->get<std::int64_t>();
}

double wall_now() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// Allowance for bars dated ahead of the clock: two bar lengths, but at least 10 seconds. Bars of
// 60 seconds get 120, bars of 1 second get 10.
std::int64_t grace_for(std::int64_t tf_s) { return std::max<std::int64_t>(10, 2 * tf_s); }

}  // namespace

// ---- pruning ----

bool WindowChartLoading::_is_reasonable_current_bar_time(const QString&, const QString& timeframe, std::int64_t bar_t,
                                                         std::int64_t last_history_t) {
  // A time must be positive, not too far ahead of the clock, and within two bars of the last
  // stored history bar. With 60-second bars and a last history time of 6000, the range is 5880 to
  // 6120. A check whose reference value is not positive is skipped.
  if (bar_t <= 0) return false;
  const std::int64_t tf_s = _tf_seconds_for_bar_guard(timeframe);
  const std::int64_t now = _trusted_now();
  if (now > 0 && bar_t > now + grace_for(tf_s)) return false;
  if (last_history_t > 0) {
    if (bar_t > last_history_t + 2 * tf_s) return false;
    if (bar_t < std::max<std::int64_t>(0, last_history_t - 2 * tf_s)) return false;
  }
  return true;
}

// Returns true only after a row was really deleted. A failed read, a missing row, a plausible time
// and a failed delete all give false.
bool WindowChartLoading::_prune_invalid_cached_current_bar(const QString& full_symbol, const QString& timeframe) {
  const QString full = full_symbol.trimmed().toUpper();
  const QString tf = upper_tf(timeframe);
  std::optional<CurrentBarRow> current;
  try {
    current = w._store.get_current_bar(full, tf);
  } catch (...) {
    return false;
  }
  if (!current || current->time <= 0) return false;
  std::int64_t last_history = 0;
  // A last history time of 0 turns off the comparison with history, leaving just the check against
  // the clock.
  guarded([&] { last_history = w._store.get_last_history_bar_time(full, tf).value_or(0); });
  if (_is_reasonable_current_bar_time(full, tf, current->time, last_history)) return false;
  try {
    w._store.delete_current_bar(full, tf);
  } catch (...) {
    return false;
  }
  guarded([&] {
    _chart_diag["last_pruned_current_symbol"] = display_symbol_from_full(full).toUpper().toStdString();
    _chart_diag["last_pruned_current_tf"] = tf.toStdString();
    _chart_diag["last_pruned_current_time"] = current->time;
    _chart_diag["last_pruned_current_at"] = wall_now();
  });
  guarded([&] { _refresh_chart_diag_labels(); });
  return true;
}

// Works in two stages. The first removes bars dated beyond the clock plus its allowance. The
// second compares the newest sampled time with the tail that survives the series guard, and cuts
// the store back to that tail when the gap is too large.
void WindowChartLoading::_prune_invalid_cached_history_tail(const QString& full_symbol, const QString& timeframe,
                                                            int sample_limit) {
  const QString full = full_symbol.trimmed().toUpper();
  const QString tf = upper_tf(timeframe);
  const int sample_size = std::max(64, sample_limit);
  auto read_sample = [&]() -> Json {
    try {
      Json bars = w._store.get_recent_bars_with_current(full, tf, sample_size);
      return bars.is_array() ? bars : Json::array();
    } catch (...) {
      return Json::array();
    }
  };
  Json sample = read_sample();
  if (sample.empty()) return;
  const std::int64_t tf_s = _tf_seconds_for_bar_guard(tf);
  const std::int64_t now = _trusted_now();

  bool hard = false;
  // Without a usable clock this stage is skipped, and the second one judges the tail from the
  // series alone.
  if (now > 0) {
    const std::int64_t cutoff = now + grace_for(tf_s);
    std::int64_t last_history = 0;
    guarded([&] { last_history = w._store.get_last_history_bar_time(full, tf).value_or(0); });
    if (last_history > cutoff) {
      try {
        w._store.delete_bars_after(full, tf, cutoff);
      } catch (...) {
        return;
      }
      hard = true;
    }
    std::optional<CurrentBarRow> current;
    guarded([&] { current = w._store.get_current_bar(full, tf); });
    if (current && current->time > cutoff) {
      guarded([&] { w._store.delete_current_bar(full, tf); });
      hard = true;
    }
    if (hard) {
      // The sample still holds the bars just deleted, and they would distort the newest time
      // below, so it is read again.
      sample = read_sample();
      if (sample.empty()) return;
    }
  }

  std::int64_t raw_newest = 0;
  // Takes the largest time instead of the last element, so the result does not depend on the order
  // of the sample.
  for (const Json& bar : sample) raw_newest = std::max(raw_newest, json_time(bar));
  if (raw_newest <= 0) return;
  const Json sanitized = _guard_series_json(full, tf, sample);
  // If the guard keeps nothing, there is no tail to cut back to, and the stored bars stay.
  if (sanitized.empty()) return;
  const std::int64_t kept_tail = json_time(sanitized.back());
  if (kept_tail <= 0) return;
  // A gap of up to two bars is tolerated. With 60-second bars and a kept tail of 6000, a newest
  // time of 6120 changes nothing, while 6180 removes what lies after 6000.
  if (raw_newest <= kept_tail + 2 * tf_s) return;

  try {
    w._store.delete_bars_after(full, tf, kept_tail);
  } catch (...) {
    return;
  }
  guarded([&] {
    // The current bar has its own delete call. It goes only when it, too, lies more than two bars
    // past the kept tail.
    const std::optional<CurrentBarRow> current = w._store.get_current_bar(full, tf);
    if (current && current->time > kept_tail + 2 * tf_s) w._store.delete_current_bar(full, tf);
  });
  guarded([&] {
    _chart_diag["last_pruned_history_symbol"] = display_symbol_from_full(full).toUpper().toStdString();
    _chart_diag["last_pruned_history_tf"] = tf.toStdString();
    _chart_diag["last_pruned_history_time"] = raw_newest;
    _chart_diag["last_pruned_history_kept_tail"] = kept_tail;
    // Tells whether the clock stage also deleted something during this run.
    _chart_diag["last_pruned_history_hard"] = hard;
    _chart_diag["last_pruned_history_at"] = wall_now();
  });
  guarded([&] { _refresh_chart_diag_labels(); });
}

// True for a bar explicitly flagged as not confirmed although it opened at least two bar lengths
// ago. With a clock of 10000 and 60-second bars, that means a time of 9880 or earlier.
bool WindowChartLoading::_cached_bar_is_mature_unconfirmed(const QString& timeframe, const Json& bar) {
  if (!bar.is_object()) return false;
  // A missing flag counts as confirmed, so the current bar never qualifies.
  const auto flag = bar.find("confirmed");
  if (flag == bar.end() || flag->is_null()) return false;
  // Booleans are taken as they are and numbers count as confirmed unless zero. A flag of any other
  // type, such as a string, also counts as confirmed.
  const bool confirmed = flag->is_boolean() ? flag->get<bool>() : (flag->is_number() ? flag->get<double>() != 0.0 : true);
  if (confirmed) return false;
  const std::int64_t t = json_time(bar);
  if (t <= 0) return false;
  const std::int64_t now = _trusted_now(&bar);
  return now > 0 && t <= now - 2 * _tf_seconds_for_bar_guard(timeframe);
}

// Keeps the usable bars in their original order. The stale ones are not handed back; the window
// describes them by the oldest time, that bar's broker open time and a count, which is what a
// repair request needs.
std::pair<Json, WindowChartLoading::DirtyWindow> WindowChartLoading::_split_mature_unconfirmed_cached_bars(
    const QString& timeframe, const Json& bars) {
  Json clean = Json::array();
  Json dirty = Json::array();
  if (bars.is_array()) {
    for (const Json& bar : bars) {
      // Entries that are not objects end up in neither group.
      if (!bar.is_object()) continue;
      (_cached_bar_is_mature_unconfirmed(timeframe, bar) ? dirty : clean).push_back(bar);
    }
  }
  DirtyWindow window;
  if (dirty.empty()) return {clean, window};
  // Sorting puts the oldest stale bar first, and the window start is read from there.
  std::stable_sort(dirty.begin(), dirty.end(), [](const Json& a, const Json& b) { return json_time(a) < json_time(b); });
  window.first_t = json_time(dirty.front());
  window.first_broker_open_ts = json_time(dirty.front(), "broker_open_ts");
  // A set counts distinct times, so stale bars at 60, 60 and 120 give a count of 2.
  std::set<std::int64_t> times;
  for (const Json& bar : dirty)
    if (json_time(bar) > 0) times.insert(json_time(bar));
  window.count = static_cast<int>(times.size());
  return {clean, window};
}

// The second value tells whether the store holds still older bars. Any failure returns an empty
// page with false, which looks the same to the caller as the end of local history.
std::pair<Json, bool> WindowChartLoading::_get_cached_history_before(const QString& full_symbol,
                                                                      const QString& timeframe, std::int64_t before_t,
                                                                      int count) {
  const QString full = full_symbol.trimmed().toUpper();
  const QString tf = upper_tf(timeframe);
  std::pair<Json, bool> page{Json::array(), false};
  try {
    page = w._store.get_bars_before_page(full, tf, before_t, count);
  } catch (...) {
    return {Json::array(), false};
  }
  if (!page.first.is_array()) return {Json::array(), false};
  // One stale provisional bar refuses the whole page: the caller sees the
  // local history as ended and goes to the server.
  for (const Json& bar : page.first)
    if (_cached_bar_is_mature_unconfirmed(tf, bar)) return {Json::array(), false};
  // The guard may shorten the page, but the flag for older bars is passed on as the store gave it.
  return {_guard_series_json(full, tf, page.first), page.second};
}

// ---- repair requests ----

void WindowChartLoading::_request_unconfirmed_cached_repair(const QString& full_symbol, const QString& timeframe,
                                                            const DirtyWindow& window, int limit) {
  // Without stale bars, a valid start time or a connection there is nothing to send.
  if (window.empty() || window.first_t <= 0 || !_chart_feed_connected()) return;
  const QString tf = upper_tf(timeframe);
  const std::int64_t tf_s = _tf_seconds_for_bar_guard(tf);
  // A limit of zero or less means 600, and smaller positive limits rise to 300: 0 gives 600, 100
  // gives 300 and 900 stays.
  const int asked = std::max(300, limit <= 0 ? 600 : limit);
  guarded([&] {
    // The request starts two bars before the oldest stale one, held at zero, while the last
    // argument names the stale bar itself.
    _fallback_feed()->request_chart_sync(full_symbol.trimmed().toUpper(), tf,
                                         std::max<std::int64_t>(0, window.first_t - 2 * tf_s), asked,
                                         QStringLiteral("unconfirmed_cache"), window.first_t);
  });
}

void WindowChartLoading::_request_chart_tail_sync(const QString& full_symbol, const QString& timeframe, int limit,
                                                  std::optional<std::int64_t> baseline_t) {
  const QString full = full_symbol.trimmed().toUpper();
  const QString tf = upper_tf(timeframe);
  if (full.isEmpty()) return;
  // Pruning comes before the store is read for a base, so an impossible bar time cannot become the
  // starting point of the sync.
  guarded([&] { _prune_invalid_cached_history_tail(full, tf, std::max(limit, TAIL_PRUNE_SAMPLE)); });
  std::int64_t last_history = 0;
  guarded([&] { last_history = w._store.get_last_history_bar_time(full, tf).value_or(0); });
  // Runs after the history tail is pruned, because the current bar is judged against the last
  // history time.
  guarded([&] { _prune_invalid_cached_current_bar(full, tf); });
  std::int64_t current_t = 0;
  guarded([&] {
    if (const auto current = w._store.get_current_bar(full, tf)) current_t = current->time;
  });
  // The base is the caller's baseline if positive, else the last history bar, else the current
  // bar. With none of them no sync is sent. A base of 6000 with 60-second bars asks from 5880.
  std::int64_t base = baseline_t.value_or(0);
  if (base <= 0) base = last_history > 0 ? last_history : current_t;
  if (base <= 0 || !_chart_feed_connected()) return;
  const std::int64_t tf_s = _tf_seconds_for_bar_guard(tf);
  guarded([&] {
    _fallback_feed()->request_chart_sync(full, tf, std::max<std::int64_t>(0, base - 2 * tf_s), std::max(limit, 300),
                                         QStringLiteral("startup_local"), base);
  });
}

void WindowChartLoading::_schedule_panel_startup_repair(ChartPanel* panel, int desired) {
  const int idx = _panel_index(panel);
  if (idx < 0) return;
  // Raising the token makes an earlier repair timer for the same panel index return without
  // sending anything.
  const int token = ++_panel_startup_repair_tokens[idx];
  // The panel may be destroyed before the timer fires, and the guarded pointer then reads as null.
  QPointer<ChartPanel> guard(panel);
  _after(STARTUP_REPAIR_DELAY_MS, [this, guard, token, desired] {
    if (ChartPanel* target = guard.data()) _run_panel_startup_repair(target, token, desired);
  });
}

// Asks the feed for the whole range the panel shows, starting two bars before its oldest candle.
// It depends on bars already being in the view and returns when there are none.
void WindowChartLoading::_run_panel_startup_repair(ChartPanel* panel, int token, int desired) {
  const int idx = _panel_index(panel);
  if (idx < 0) return;
  const auto stored = _panel_startup_repair_tokens.find(idx);
  if (stored == _panel_startup_repair_tokens.end() || stored->second != token) return;
  if (!_chart_feed_connected()) return;
  const PairKey pair = _panel_pair(panel);
  if (pair.first.isEmpty() || panel->view == nullptr) return;
  const QList<Candle>& candles = panel->view->_all_candles;
  if (candles.isEmpty() || candles.front().time <= 0) return;
  // With 1000 candles shown and 1000 desired, the request is for 1120 bars. With 1950 candles the
  // margin would give 2070, so the cap of 2000 applies.
  const int wanted = std::max({static_cast<int>(candles.size()), desired, STARTUP_SEED});
  const std::int64_t tf_s = _tf_seconds_for_bar_guard(pair.second);
  guarded([&] {
    _fallback_feed()->request_chart_sync(pair.first, pair.second,
                                         std::max<std::int64_t>(0, candles.front().time - 2 * tf_s),
                                         std::max(300, std::min(MAX_BARS_PER_LOAD, wanted + REPAIR_MARGIN)),
                                         QStringLiteral("startup_repair"), std::nullopt);
  });
}

// ---- cached chart load ----

bool WindowChartLoading::_load_cached_chart_into_panel(ChartPanel* panel, const QString& full_symbol,
                                                       const QString& timeframe, int count, bool reset_view) {
  if (panel == nullptr) return false;
  const QString tf = upper_tf(timeframe);
  const QString full = full_symbol.trimmed().toUpper();
  // Both prunes must run before the read below, otherwise the bars they remove would still reach
  // the panel.
  guarded([&] { _prune_invalid_cached_current_bar(full, tf); });
  guarded([&] { _prune_invalid_cached_history_tail(full, tf, std::max(2 * count, TAIL_PRUNE_SAMPLE)); });
  Json bars = Json::array();
  guarded([&] { bars = w._store.get_recent_bars_with_current(full, tf, count); });
  // Stale provisional bars are kept off the chart, and their window is used for a repair request
  // on both the empty and the successful path.
  auto [clean, dirty] = _split_mature_unconfirmed_cached_bars(tf, bars);
  const Json shown = _guard_series_json(full, tf, clean);
  const int repair_limit = std::max(count, TAIL_SYNC_LIMIT);
  // A cache holding nothing but stale bars ends here. The repair is still requested, and false
  // tells the caller that no cached chart is shown.
  if (shown.empty()) {
    _request_unconfirmed_cached_repair(full, tf, dirty, repair_limit);
    _clear_panel_startup_view_restore(panel);
    guarded([&] { panel->set_loading(false); });
    return false;
  }
  guarded([&] {
    const auto it = shown.back().find("close");
    const double close = it != shown.back().end() && it->is_number() ? it->get<double>() : 0.0;
    const auto [digits, min_move] = _precision_for(full, close);
    panel->set_precision(digits, min_move);
  });
  guarded([&] {
    if (panel->view != nullptr) panel->view->set_context(panel->symbol().trimmed().toUpper(), tf);
  });
  std::optional<Json> plan;
  guarded([&] { plan = _plan_panel_startup_view_restore(panel, full, tf, static_cast<int>(shown.size()), reset_view); });
  // The saved view is staged only if enough bars are at hand. A view that needs 1200 bars is not
  // staged when 1000 are available.
  const bool defer = plan && plan->value("defer", false);
  if (!defer) _stage_saved_view(panel);
  try {
    if (!panel->set_bars(shown)) return false;
  } catch (...) {
    return false;
  }
  guarded([&] { _rebuild_trade_history_overlays_if_shown(); });
  guarded([&] { _refresh_price_alerts_for_symbol(panel->symbol().trimmed().toUpper()); });
  guarded([&] { panel->set_loading(false); });
  BarList shown_list;
  for (const Json& bar : shown) shown_list.append(bar);
  guarded([&] { _mark_chart_snapshot_arrived(full, tf, shown_list); });
  // No caller keeps the saved view, so no restore is ever deferred.
  _clear_panel_startup_view_restore(panel);
  // Has to come after the bars are set, because the expansion gives up on a view without candles.
  guarded([&] { _schedule_panel_history_expand(panel, _desired_chart_history_depth()); });
  _request_unconfirmed_cached_repair(full, tf, dirty, repair_limit);
  if (reset_view) _schedule_reset_view(panel, 180, true);
  return true;
}

// Raises the restore token and drops the state kept on the panel. A panel without an index in the
// window still has its state cleared.
void WindowChartLoading::_clear_panel_startup_view_restore(ChartPanel* panel) {
  if (panel == nullptr) return;
  const int idx = _panel_index(panel);
  if (idx >= 0) ++_startup_view_restore_tokens[idx];
  panel->_startup_view_restore_state.reset();
}

std::optional<Json> WindowChartLoading::_plan_panel_startup_view_restore(ChartPanel* panel, const QString& full_symbol,
                                                                         const QString& timeframe, int available,
                                                                         bool reset_view) {
  // The old plan is cleared before the checks, so a call that returns no plan also leaves no
  // earlier one behind.
  _clear_panel_startup_view_restore(panel);
  if (panel == nullptr || reset_view || panel->_force_reset_view_once || panel->_skip_saved_view_once)
    return std::nullopt;
  const QString tf = upper_tf(timeframe);
  const QString saved = _get_saved_view_state(panel->symbol(), tf);
  if (saved.isEmpty()) return std::nullopt;
  // The estimate decides the defer flag below: it is set when the saved view needs more bars than
  // are available.
  const int target = _estimate_saved_view_target_bars(tf, saved);
  return Json{{"defer", target > available},
              {"view_state", saved.toStdString()},
              {"target_bars", target},
              {"page_size", LOCAL_PAGE},
              {"full_symbol", full_symbol.trimmed().toUpper().toStdString()},
              {"timeframe", tf.toStdString()},
              {"has_more_local", true}};
}

// Converts the saved horizontal range into a bar count, adds the margin and holds the result
// between 300 and 2400. A time range of 36000 seconds with 60-second bars gives 600 + 120 = 720.
int WindowChartLoading::_estimate_saved_view_target_bars(const QString& timeframe, const QString& view_state) {
  auto held = [](double bars) {
    return static_cast<int>(std::clamp(bars, static_cast<double>(STARTUP_SEED), static_cast<double>(VIEW_HYDRATION_CAP)));
  };
  const std::optional<Json> parsed = json_parse(view_state);
  if (!parsed || !parsed->is_object()) return STARTUP_SEED;
  // Accepts an array of exactly two numbers. The absolute difference makes the order of the two
  // ends irrelevant.
  auto span_of = [&](const char* key) -> std::optional<double> {
    const auto it = parsed->find(key);
    if (it == parsed->end() || !it->is_array() || it->size() != 2) return std::nullopt;
    if (!(*it)[0].is_number() || !(*it)[1].is_number()) return std::nullopt;
    return std::fabs((*it)[1].get<double>() - (*it)[0].get<double>());
  };
  const double tf_s = static_cast<double>(_tf_seconds_for_bar_guard(timeframe));
  // The time range is preferred, and an absent or zero one falls through to the plain range.
  if (const auto span = span_of("x_time"); span && *span > 0.0) return held(std::ceil(*span / tf_s) + REPAIR_MARGIN);
  if (parsed->contains("x")) {
    // This range already counts in bars, so it is not divided by the bar length: a span of 500.4
    // gives 501 + 120 = 621.
    const auto span = span_of("x");
    return span ? held(std::ceil(*span) + REPAIR_MARGIN) : STARTUP_SEED;
  }
  return STARTUP_SEED;
}

// ---- live attach and history expansion ----

int WindowChartLoading::_desired_chart_history_depth() {
  // Also the value used when the setting cannot be read. The result lies between 300 and 2000, so
  // a setting of 100 gives 300 and 5000 gives 2000.
  int configured = 1000;
  try {
    configured = get_chart_load_candles(w._store);
  } catch (...) {
    configured = 1000;
  }
  return std::clamp(std::max(configured, STARTUP_SEED), 1, MAX_BARS_PER_LOAD);
}

// Returns nothing when the view is empty or its last candle has no positive time, so a returned
// bar always carries a usable time.
std::optional<Json> WindowChartLoading::_panel_last_visible_bar(ChartPanel* panel) {
  if (panel == nullptr || panel->view == nullptr || panel->view->_all_candles.isEmpty()) return std::nullopt;
  const Candle& last = panel->view->_all_candles.back();
  if (last.time <= 0) return std::nullopt;
  return Json{{"time", last.time},   {"open", last.open},   {"high", last.high},
              {"low", last.low},     {"close", last.close}, {"volume", last.volume}};
}

bool WindowChartLoading::_panel_has_visible_chart_data(ChartPanel* panel) {
  return panel != nullptr && panel->view != nullptr && !panel->view->_all_candles.isEmpty();
}

bool WindowChartLoading::_panel_has_cached_chart_data(ChartPanel* panel) {
  const PairKey pair = _panel_pair(panel);
  if (pair.first.isEmpty()) return false;
  try {
    // One bar is enough to answer the question, and a failed read counts as no cached data.
    const Json bars = w._store.get_recent_bars_with_current(pair.first, pair.second, 1);
    return bars.is_array() && !bars.empty();
  } catch (...) {
    return false;
  }
}

// Switches a panel with visible or cached bars over to live updates and drops the waiting state of
// its load. With neither kind of bars it returns false before changing anything.
bool WindowChartLoading::_attach_live_feed_to_loaded_panel(ChartPanel* panel, bool request_sync) {
  const PairKey pair = _panel_pair(panel);
  if (pair.first.isEmpty() || pair.second.isEmpty()) return false;
  if (!_panel_has_visible_chart_data(panel) && !_panel_has_cached_chart_data(panel)) return false;
  const std::optional<Json> last = _panel_last_visible_bar(panel);
  // Stays 0 when bars exist only in the cache. The tail sync then gets no baseline and picks its
  // own from the store.
  const std::int64_t last_t = last ? json_time(*last) : 0;
  const QString display = display_symbol_from_full(pair.first).toUpper();

  guarded([&] { panel->set_loading(false); });
  _clear_panel_startup_view_restore(panel);
  guarded([&] { _fallback_feed()->seed_chart_anchor(pair.first, pair.second, last.value_or(Json::object())); });
  guarded([&] { panel->arm_live_feed(display, pair.second); });
  _update_stream_targets();
  guarded([&] { _fallback_feed()->mark_pair_stream_ready(pair.first, pair.second); });
  // The two maps use different keys: this one takes the display symbol with the timeframe, the
  // next one the full symbol and timeframe joined by a bar character.
  _poll_snapshot_state.erase({display, pair.second});
  if (const auto it = _stream_load_state.find(pair.first + QLatin1Char('|') + pair.second); it != _stream_load_state.end()) {
    // The timer is stopped while the entry still gives access to it.
    if (it->second.timer) it->second.timer->stop();
    _stream_load_state.erase(it);
  }
  if (request_sync) {
    _request_chart_tail_sync(pair.first, pair.second, TAIL_SYNC_LIMIT,
                             last_t > 0 ? std::optional<std::int64_t>(last_t) : std::nullopt);
    _schedule_panel_history_expand(panel, _desired_chart_history_depth());
  }
  return true;
}

void WindowChartLoading::_schedule_panel_history_expand(ChartPanel* panel, int desired) {
  const int idx = _panel_index(panel);
  if (idx < 0) return;
  _panel_history_expand_targets[idx] = std::max(STARTUP_SEED, desired);
  // A new expansion may ask the server again, even if an earlier one had marked the older history
  // as exhausted.
  _panel_history_expand_remote_exhausted.erase(idx);
  // The token ties the timer and its follow-up passes to this request, so a newer schedule for the
  // same index ends the older chain.
  const int token = ++_panel_history_expand_tokens[idx];
  QPointer<ChartPanel> guard(panel);
  _after(EXPAND_DELAY_MS, [this, guard, token, desired] {
    if (ChartPanel* target = guard.data()) _run_panel_history_expand(target, token, desired);
  });
}

// Each pass takes one step: finish with a repair if the view is deep enough, else prepend one
// local page, else ask the server. Going from 300 candles to 1000 with full local pages takes
// pages of 300, 300 and 100, and then a last pass that schedules the repair.
void WindowChartLoading::_run_panel_history_expand(ChartPanel* panel, int token, int desired) {
  const int idx = _panel_index(panel);
  if (idx < 0) return;
  const auto stored = _panel_history_expand_tokens.find(idx);
  if (stored == _panel_history_expand_tokens.end() || stored->second != token) return;
  const PairKey pair = _panel_pair(panel);
  if (pair.first.isEmpty() || panel->view == nullptr || panel->view->_all_candles.isEmpty()) return;
  const int current = static_cast<int>(panel->view->_all_candles.size());
  const int wanted = std::max(STARTUP_SEED, desired);
  if (current >= wanted) {
    _schedule_panel_startup_repair(panel, current);
    return;
  }
  const std::int64_t oldest = panel->view->_all_candles.front().time;
  if (oldest <= 0) return;
  const int missing = std::max(1, wanted - current);
  // Pages end before the oldest shown candle and are capped at 300, so 700 missing bars are
  // fetched in several passes.
  const auto [page, has_more] = _get_cached_history_before(pair.first, pair.second, oldest, std::min(LOCAL_PAGE, missing));
  if (!page.empty()) {
    try {
      // The chain stops if the view rejects the page with an exception; no further pass is
      // scheduled.
      panel->view->prepend_candles(page, QStringLiteral("startup_expand_local_%1_%2").arg(idx).arg(token), has_more);
    } catch (...) {
      return;
    }
    // After the last local page the expansion ends here.
    if (has_more) {
      // The next pass runs from a timer, so the event loop gets a turn between pages. It carries
      // the same token and measures the view again.
      QPointer<ChartPanel> guard(panel);
      _after(EXPAND_PAGE_DELAY_MS, [this, guard, token, desired] {
        if (ChartPanel* target = guard.data()) _run_panel_history_expand(target, token, desired);
      });
    }
    return;
  }
  // When the server has nothing older or cannot be reached, the depth stays as it is and just the
  // shown range is repaired.
  if (_panel_history_expand_remote_exhausted[idx] || !_chart_feed_connected()) {
    _schedule_panel_startup_repair(panel, current);
    return;
  }
  const QString req_id = QStringLiteral("startup_expand_remote_%1_%2").arg(idx).arg(token);
  std::map<QString, int>& registry = w.chart_history()._lazy_req_to_panel;
  // Entered before the request goes out, so that a reply arriving right away can be matched to its
  // panel by id.
  registry[req_id] = idx;
  try {
    _fallback_feed()->request_history_before(pair.first, pair.second, oldest, missing, req_id,
                                             QStringLiteral("startup_expand"));
  } catch (...) {
    // A request that failed to go out will get no reply, so its entry is removed again.
    registry.erase(req_id);
  }
}

}  // namespace orvanta
