// Candle updates of the chart view: the full replacement, single and batch
// updates, the live-tail fast path, older pages put in front, and the
// older-history requests.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <QTimer>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/candle_item.h"
#include "charting/view/chart_sessions_overlay_item.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"

namespace orvanta {

namespace {

bool has_shapes(const Json& payload) {
  const auto it = payload.find("shapes");
  return it != payload.end() && it->is_array() && !it->empty();
}

}  // namespace

void NativeChartView::_after_candles_changed_overlays() {
  _rebuild_session_overlay_payload();
  if (has_shapes(_drawings_payload()) && _drawing_layer) _drawing_layer->_render_drawings();
}

// ---- full replacement ------------------------------------------------------------------

void NativeChartView::set_candles(const Json& bars) {
  // Range changes on the way (new zoom limits, the reset) belong to the
  // replacement: no older-history request until it is done.
  _candles_replacing = true;
  _all_candles = _parse_candles(bars);
  _rebuild_gapless_time_index();
  _reset_session_overlay_cache();
  _lazy_request_inflight = false;
  _lazy_history_exhausted = false;
  _reset_auto_fit_tracking();
  _render_window.reset();
  if (_replay.active) _replay.current_index = std::min(_replay.current_index, static_cast<int>(_all_candles.size()) - 1);
  _render_current_data(true, false);
  _candles_replacing = false;
  if (_lazy_history_suspended) suspend_lazy_history_temporarily(450);
  _after_candles_changed_overlays();
}

// ---- single and batch updates -------------------------------------------------------------

bool NativeChartView::_insert_candle(const Json& payload) {
  const auto converted = Candle::from_mapping(payload);
  if (!converted) return false;
  // Against the shown candles, or all of them when none are shown.
  const auto clean = _sanitize_candle(*converted);
  if (!clean) return false;
  // The series stays ascending with one cleaned candle per time, so no merge
  // of the whole series is needed; the index reads the bars' own times.
  if (_all_candles.isEmpty() || clean->time > _all_candles.constLast().time) {
    _all_candles.append(*clean);
  } else if (clean->time == _all_candles.constLast().time) {
    _all_candles.last() = *clean;
  } else {
    const qsizetype i =
        std::lower_bound(_timestamps.cbegin(), _timestamps.cend(), clean->time) - _timestamps.cbegin();
    if (_timestamps.at(i) == clean->time) {
      _all_candles[i] = *clean;
    } else {
      _all_candles.insert(i, *clean);
    }
  }
  return true;
}

// After single or batched updates: what a whole rebuild did besides the
// times, once.
void NativeChartView::_after_candle_updates(const std::optional<std::pair<double, double>>& newest_extent) {
  _after_time_index_changed();
  _reset_session_overlay_cache();
  _render_current_data(false, !_replay.active);
  bool refit = false;
  if (newest_extent && !_price_range_is_user_owned() && !_current_candles.isEmpty()) {
    // A bar of the batch that was the newest when it came may have left the
    // range before a later one arrived: fit as its own update would have.
    const auto range = _view_range();
    const double tick = std::max(_price_min_move > 0 ? _price_min_move : 0.01, 1e-12);
    refit = range && range->y.hi > range->y.lo &&
            (newest_extent->first >= range->y.hi - tick || newest_extent->second <= range->y.lo + tick);
  }
  if (refit) {
    _maybe_autofit_visible_y(true);
  } else {
    _ensure_live_price_visible();
  }
  _after_candles_changed_overlays();
}

void NativeChartView::update_candle(const Json& bar) {
  if (!_insert_candle(bar)) return;
  _after_candle_updates(std::nullopt);
}

void NativeChartView::update_candles_batch(const Json& bars) {
  if (!bars.is_array()) return;
  if (_replay.active) {
    // The replay cut decides the cleaning reference: apply in order.
    bool any = false;
    for (const Json& b : bars) any = _insert_candle(b) || any;
    if (any) _after_candle_updates(std::nullopt);
    return;
  }
  // Each bar is cleaned as its own update would be, against the series with
  // the bars accepted before it; then all are merged in one pass.
  std::map<qint64, Candle> accepted;
  std::vector<Candle> recent;
  recent.reserve(240);
  std::optional<std::pair<double, double>> newest_extent;
  for (const Json& b : bars) {
    const auto converted = Candle::from_mapping(b);
    if (!converted) continue;
    recent.clear();
    qsizetype held = _all_candles.size() - 1;
    auto extra = accepted.crbegin();
    while (recent.size() < 240 && (held >= 0 || extra != accepted.crend())) {
      if (extra != accepted.crend() && (held < 0 || extra->first >= _all_candles.at(held).time)) {
        if (held >= 0 && extra->first == _all_candles.at(held).time) --held;
        recent.push_back(extra->second);
        ++extra;
      } else {
        recent.push_back(_all_candles.at(held--));
      }
    }
    std::optional<std::pair<double, double>> stats;
    if (!recent.empty()) stats = _reference_stats_of(recent);
    const auto clean = _sanitize_candle_with(*converted, stats);
    if (!clean) continue;
    if (recent.empty() || clean->time >= recent.front().time) {  // the newest bar at its turn
      const double top = std::max({clean->high, clean->open, clean->close});
      const double bottom = std::min({clean->low, clean->open, clean->close});
      newest_extent = newest_extent ? std::make_pair(std::max(newest_extent->first, top),
                                                     std::min(newest_extent->second, bottom))
                                    : std::make_pair(top, bottom);
    }
    accepted[clean->time] = *clean;
  }
  if (accepted.empty()) return;

  std::vector<Candle> inserts;
  for (const auto& [time, candle] : accepted) {
    const qsizetype i = std::lower_bound(_timestamps.cbegin(), _timestamps.cend(), time) - _timestamps.cbegin();
    if (i < _timestamps.size() && _timestamps.at(i) == time) {
      _all_candles[i] = candle;
    } else {
      inserts.push_back(candle);
    }
  }
  if (!inserts.empty()) {
    // Merge from the back: only the bars after the oldest new one move, once.
    const qsizetype n = _all_candles.size();
    const auto k = static_cast<qsizetype>(inserts.size());
    _all_candles.resize(n + k);
    qsizetype held = n - 1;
    qsizetype add = k - 1;
    for (qsizetype w = n + k - 1; add >= 0; --w) {
      if (held >= 0 && _all_candles.at(held).time > inserts[static_cast<std::size_t>(add)].time) {
        _all_candles[w] = _all_candles.at(held);
        --held;
      } else {
        _all_candles[w] = inserts[static_cast<std::size_t>(add)];
        --add;
      }
    }
  }
  _after_candle_updates(newest_extent);
}

void NativeChartView::update_candles_live_tail(const Json& bars, const QString& update_mode) {
  Json entries = Json::array();
  if (bars.is_array()) {
    for (const Json& b : bars) {
      if (b.is_object()) entries.push_back(b);
    }
  }
  if (entries.empty()) return;
  if (update_mode.trimmed().toLower() != QLatin1String("live_tail") || _replay.active || _all_candles.isEmpty()) {
    update_candles_batch(entries);
    return;
  }
  QMap<qint64, Candle> by_time;  // one per time, the last given wins; ascending
  // Every bar is judged against the series as it stands before the tick, so
  // its medians are found once rather than once per bar of the window.
  const std::optional<std::pair<double, double>> stats = _recent_reference_stats();
  for (const Json& e : entries) {
    const auto converted = Candle::from_mapping(e);
    if (!converted) continue;
    const auto clean = _sanitize_candle_with(*converted, stats);
    if (clean) by_time.insert(clean->time, *clean);
  }
  if (by_time.isEmpty()) return;

  const qsizetype n = _all_candles.size();
  const qsizetype window = std::min<qsizetype>(n, std::max<qsizetype>(32, by_time.size() + 4));
  QHash<qint64, qsizetype> indexed;
  for (qsizetype i = n - window; i < n; ++i) indexed.insert(_all_candles.at(i).time, i);

  bool appended = false;
  qsizetype first_changed = n;
  // The prices the changed bars covered before and after: the part to repaint.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (const Candle& c : std::as_const(by_time)) {
    low = std::min({low, c.low, c.open, c.close});
    high = std::max({high, c.high, c.open, c.close});
    if (const auto it = indexed.constFind(c.time); it != indexed.constEnd()) {
      const Candle& old_bar = _all_candles.at(it.value());
      low = std::min({low, old_bar.low, old_bar.open, old_bar.close});
      high = std::max({high, old_bar.high, old_bar.open, old_bar.close});
      _all_candles[it.value()] = c;
      first_changed = std::min(first_changed, it.value());
    } else if (c.time > _all_candles.constLast().time) {
      _all_candles.append(c);
      indexed.insert(c.time, _all_candles.size() - 1);
      appended = true;
    } else {
      update_candles_batch(entries);
      return;
    }
  }
  _current_candles.show_all();
  if (appended) {
    _timestamps.changed();
    _apply_x_zoom_limits();
  }
  _update_last_price_line();
  // Only the changed bars' columns are repainted, not the whole plot.
  if (_candle_item) _candle_item->set_deferred_repaint(true);
  _refresh_candle_render_window(true, first_changed);
  if (_candle_item) _candle_item->set_deferred_repaint(false);
  _repaint_bar_columns(first_changed, _all_candles.size() - 1, low, high);
  _ensure_live_tail_y_visible();
}

void NativeChartView::_repaint_bar_columns(qsizetype first, qsizetype last, double low, double high) {
  if (!_plot_widget || first > last) return;
  const double half = std::max(0.5, _candle_width_seconds / 2.0) * _plot_bar_step;
  const auto a = _scene_pos_for_plot_point(static_cast<double>(first) * _plot_bar_step - half, high);
  const auto b = _scene_pos_for_plot_point(static_cast<double>(last) * _plot_bar_step + half, low);
  const QRectF data = _plot_data_scene_rect();
  if (!a || !b || data.isEmpty() || !std::isfinite(a->y()) || !std::isfinite(b->y())) {
    canvas::note_direct_repaint(_plot_widget);
    _plot_widget->viewport()->update();
    return;
  }
  // A few pixels of slack for the pixel snapping of the candle paint and the
  // least height of a flat bar.
  const QRectF column = QRectF(*a, *b).normalized().adjusted(-3.0, -4.0, 3.0, 4.0);
  const QRect pixels = _plot_widget->mapFromScene(column.intersected(data.adjusted(-3, -3, 3, 3))).boundingRect();
  if (pixels.isEmpty()) return;
  canvas::note_direct_repaint(_plot_widget);
  _plot_widget->viewport()->update(pixels.adjusted(-1, -1, 1, 1));
}

void NativeChartView::_ensure_live_price_visible() {
  if (_price_range_is_user_owned() || _current_candles.isEmpty()) return;
  const auto range = _view_range();
  if (!range || !(range->y.hi > range->y.lo)) return;
  const Candle& last = _current_candles.constLast();
  const double top = std::max({last.high, last.open, last.close});
  const double bottom = std::min({last.low, last.open, last.close});
  const double tick = std::max(_price_min_move > 0 ? _price_min_move : 0.01, 1e-12);
  if (top < range->y.hi - tick && bottom > range->y.lo + tick) return;
  _maybe_autofit_visible_y(true);
}

void NativeChartView::_ensure_live_tail_y_visible() {
  if (_price_range_is_user_owned() || _current_candles.isEmpty()) return;
  const auto range = _view_range();
  if (!range || !(range->y.hi > range->y.lo)) return;
  const qsizetype n = _current_candles.size();
  const double widen = std::max(_plot_bar_step, 1.0);
  const double lo = std::min(range->x.lo, range->x.hi) - widen;
  const double hi = std::max(range->x.lo, range->x.hi) + widen;
  double top = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  bool in_view = false;
  for (qsizetype i = std::max<qsizetype>(0, n - 2); i < n; ++i) {
    const Candle& c = _current_candles.at(i);
    const double x = _plot_x_for_time(static_cast<double>(c.time), false);
    if (x >= lo && x <= hi) in_view = true;
    top = std::max({top, c.high, c.open, c.close});
    bottom = std::min({bottom, c.low, c.open, c.close});
  }
  if (!in_view) return;
  const double tick = std::max(_price_min_move > 0 ? _price_min_move : 0.01, 1e-12);
  if (top < range->y.hi - tick && bottom > range->y.lo + tick) return;
  _maybe_autofit_visible_y(true);
}

// ---- older history ---------------------------------------------------------------------------

void NativeChartView::prepend_candles(const Json& bars, const QString& req_id, bool has_more) {
  Q_UNUSED(req_id);  // pages are not matched to requests
  if (_lazy_history_suspended) {
    _lazy_request_inflight = false;
    if (!has_more) _lazy_history_exhausted = false;
    return;
  }
  const QList<Candle> parsed = _parse_candles(bars);
  if (parsed.isEmpty()) {
    _lazy_request_inflight = false;
    if (!has_more) _lazy_history_exhausted = true;
    return;
  }
  QMap<qint64, Candle> merged;
  for (const Candle& c : std::as_const(_all_candles)) merged.insert(c.time, c);
  qsizetype added = 0;
  for (const Candle& c : parsed) {
    if (!merged.contains(c.time)) ++added;
    merged.insert(c.time, c);
  }
  const std::optional<canvas::ViewRange> remembered = _view_range();
  _all_candles = _coalesce_candles(QList<Candle>(merged.cbegin(), merged.cend()));
  if (_replay.active && _replay.current_index >= 0) _replay.current_index += static_cast<int>(added);
  _rebuild_gapless_time_index();
  _reset_session_overlay_cache();
  _reset_auto_fit_tracking();
  _render_window.reset();
  _render_current_data(false, true);
  _after_candles_changed_overlays();
  _lazy_request_inflight = false;
  _lazy_history_exhausted = !has_more;
  if (remembered && _view_box) {
    const double shift = static_cast<double>(added) * _plot_bar_step;
    _view_box->setXRange(remembered->x.lo + shift, remembered->x.hi + shift, 0.0);
  }
}

void NativeChartView::lazy_load_error(const QString& req_id) {
  Q_UNUSED(req_id);
  _lazy_request_inflight = false;
}

void NativeChartView::suspend_lazy_history_temporarily(int duration_ms) {
  _lazy_history_suspended = true;
  _lazy_request_inflight = false;
  const int ms = duration_ms == 0 ? 700 : std::max(120, duration_ms);
  if (_lazy_history_resume_timer) _lazy_history_resume_timer->start(ms);
}

void NativeChartView::_resume_lazy_history_after_transition() {
  _lazy_history_suspended = false;
  _lazy_request_inflight = false;
  _maybe_request_lazy_history();
}

int NativeChartView::_lazy_history_request_count() const {
  const auto range = _view_range();
  const double span = range ? std::fabs(range->x.hi - range->x.lo) : 0.0;
  qint64 visible = std::max<qint64>(_min_visible_candles, static_cast<qint64>(std::ceil(span)));
  if (visible <= 0) visible = std::max(_min_visible_candles, _default_visible_candles);
  const qint64 headroom = std::max<qint64>(80, static_cast<qint64>(std::ceil(0.35 * static_cast<double>(visible))));
  qint64 count = visible + _default_right_margin_bars + headroom;
  count = std::max<qint64>(count, 300);
  count = std::min<qint64>(count, 2000);
  count = std::min<qint64>(count, std::max(_min_visible_candles, _max_visible_candles));
  return static_cast<int>(std::max<qint64>(count, 1));
}

void NativeChartView::_maybe_request_lazy_history() {
  if (_candles_replacing || _lazy_history_suspended || _lazy_request_inflight || _lazy_history_exhausted ||
      _all_candles.size() < 2) {
    return;
  }
  // A series of another context (a restored view right after a context
  // change) must not ask for the new symbol with the old oldest time.
  QString tf = _ctx_tf.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  if (_plot_time_index_context_key != std::make_pair(_ctx_symbol.trimmed().toUpper(), tf)) return;
  const auto range = _view_range();
  if (!range) return;
  const double left = std::min(range->x.lo, range->x.hi);
  const double oldest_x = _plot_x_for_time(static_cast<double>(_all_candles.constFirst().time), false);
  const double threshold = oldest_x + _plot_bar_step * std::max(8, _lazy_history_trigger_bars);
  if (left > threshold) return;
  _lazy_request_inflight = true;
  ++_lazy_request_seq;
  const QString id = QStringLiteral("native_lazy_%1_%2").arg(_panel_id).arg(_lazy_request_seq);
  const int count = _lazy_history_request_count();
  emit _bridge->history_before_requested(_ctx_symbol, _ctx_tf, _all_candles.constFirst().time, count, id);
}

}  // namespace orvanta
