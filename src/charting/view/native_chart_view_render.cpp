// Candle rendering and the render window, the range-change handler, the
// view resets and view state the rendering relies on, and the full
// replacement of the series.

#include <algorithm>
#include <cmath>
#include <span>

#include <QTimer>

#include "charting/canvas/curve_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/candle_item.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"

namespace orvanta {

namespace {

// Cuts the shown candles to the replay position and records only the bars near the visible range,
// as candles or as a line of closes. _render_current_data is the full path: it sets the cut,
// refreshes what depends on it, settles the view and then forces a redraw.
// _refresh_candle_render_window can also run unforced, where it compares the wanted window with
// _render_window, the window last recorded, to avoid needless drawing. The view state leaves as
// JSON through the bridge and comes back through set_pending_view_state, which applies it once.
QColor color_or(const QString& text, const QColor& fallback) { return parse_chart_color(text).value_or(fallback); }

}  // namespace

std::optional<canvas::ViewRange> NativeChartView::_view_range() const {
  if (!_view_box) return std::nullopt;
  return _view_box->viewRange();
}

// ---- rendering -----------------------------------------------------------------------

void NativeChartView::_render_current_data(bool reset_view, bool keep_view) {
  // Read first, because applying a pending view state below can move the view.
  const std::optional<canvas::ViewRange> remembered = _view_range();

  const qsizetype n = _all_candles.size();
  // The replay index is inclusive, so index 0 shows one candle. An index outside the series shows
  // everything.
  if (_replay.active && _replay.current_index >= 0 && _replay.current_index < n) {
    _current_candles.show_first(_replay.current_index + 1);
  } else {
    _current_candles.show_all();
  }

  // Runs after the cut, since the line sits at the close of the last shown candle.
  _update_last_price_line();
  _update_replay_mask();
  _apply_pending_view_state();

  if (reset_view) {
    reset_view_to_last_zoom();
  } else if (keep_view && remembered && _view_box) {
    _view_box->setRange(remembered->x, remembered->y, 0.0);
  }
  // Forced, because the candles can differ while the window keeps the same bounds, and an unforced
  // call would then return early.
  _refresh_candle_render_window(true);
}

// Returns a half-open range of bar indices. For 1000 bars, a buffer of 24 and x from 100.4 to
// 200.2 it gives {76, 226}, so bar 225 is the last one drawn.
std::pair<int, int> NativeChartView::_render_window_for_view(std::optional<double> x_left,
                                                             std::optional<double> x_right) const {
  const int total = static_cast<int>(_current_candles.size());
  const int buffer = std::max(24, _render_buffer_bars);
  if (total == 0) return {0, 0};
  // Without a usable range the newest bars are taken: 1000 bars, 300 visible at most and a buffer
  // of 24 give {676, 1000}.
  if (!x_left || !x_right || !std::isfinite(*x_left) || !std::isfinite(*x_right)) {
    const int count = std::min(total, _max_visible_candles + buffer);
    return {total - count, total};
  }
  double left = *x_left;
  double right = *x_right;
  if (left > right) std::swap(left, right);
  // A view wholly right of the data gives start >= end: nothing to draw.
  const double lo = std::clamp(std::floor(left) - buffer, 0.0, 2e9);
  // The 2e9 bounds here and above keep both values within int, so the casts below are defined for
  // a view far off the data.
  const double hi = std::clamp(std::ceil(right) + buffer + 1, -2e9, static_cast<double>(total));
  const int start = static_cast<int>(lo);
  int end = static_cast<int>(hi);
  // A view far left of the data still gets bar 0: start is 0, end is negative and becomes 1.
  if (end <= start) end = std::min(total, start + 1);
  return {start, end};
}

// With force the early returns are skipped and the shared bars are not reused. first_changed is a
// bar index in the whole series, not in the window.
void NativeChartView::_refresh_candle_render_window(bool force, std::optional<qsizetype> first_changed) {
  if (!_candle_item) return;
  const QColor up = color_or(_chart_up_color(), palette().bull);
  const QColor down = color_or(_chart_down_color(), palette().bear);
  const bool line_mode = _chart_type == QLatin1String("line");
  const double move = _price_min_move > 0 ? _price_min_move : 0.01;
  // A tenth of the smallest price move, so 0.01 gives 0.001; the floor keeps it above zero.
  const double epsilon = std::max(move * 0.1, 1e-12);

  if (_current_candles.isEmpty()) {
    _candle_item->set_data({}, _candle_width_seconds, up, down, std::nullopt, _plot_bar_step, epsilon, _chart_type);
    if (_line_item) {
      _line_item->clear();
      _line_item->hide();
    }
    // An empty window is stored so that a later unforced call does not compare with bars that are
    // no longer drawn.
    _render_window = std::make_pair(0, 0);
    return;
  }

  std::pair<int, int> window;
  if (const auto range = _view_range()) {
    window = _render_window_for_view(range->x.lo, range->x.hi);
  } else {
    window = _render_window_for_view();
  }
  auto [start, end] = window;

  if (!force && _render_window) {
    const auto [prev_start, prev_end] = *_render_window;
    // With a buffer of 100 the pad is 50: after {100, 600} was recorded, {150, 550} keeps the
    // picture and {140, 550} redraws it.
    const int pad = std::max(32, _render_buffer_bars / 2);
    // The picture is in plot coordinates: a change of the price range alone
    // (a fit, a vertical pan) keeps it.
    if (start == prev_start && end == prev_end) return;
    // Only a zoom-in that pulls both edges in by at least pad bars keeps the
    // picture; a pan or a zoom-out always redraws.
    if (start >= prev_start + pad && end <= std::max(prev_start + 1, prev_end - pad)) return;
  }

  // Zero when start lies past the last shown candle; the pointer below is formed only for a
  // positive count.
  const int count = std::max(0, std::min(end, static_cast<int>(_current_candles.size())) - start);
  const std::span<const Candle> slice =
      count > 0 ? std::span<const Candle>(_current_candles.constData() + start, static_cast<std::size_t>(count))
                : std::span<const Candle>();
  // Bars of the window left of the first changed one, drawn from the same
  // start last time, need no new recording.
  qsizetype unchanged = 0;
  // With start at 200, a last window of {200, 500} and bar 450 changed, 250 bars are kept. The
  // count stops at 300, as later bars were not recorded.
  if (first_changed && _render_window && _render_window->first == start) {
    unchanged = std::clamp<qsizetype>(*first_changed - start, 0, _render_window->second - start);
  }
  // Unforced, only the view moved since the last recording: the bars both
  // windows share keep their drawing.
  const bool moved = !force && _render_window.has_value();
  // In line mode the candle item gets no bars, because the line item draws the closes instead.
  _candle_item->set_data(line_mode ? std::span<const Candle>() : slice, _candle_width_seconds, up, down,
                         static_cast<qsizetype>(start), _plot_bar_step, epsilon, _chart_type, unchanged, moved);
  if (_line_item) {
    if (line_mode) {
      QVector<double> xs;
      QVector<double> ys;
      xs.reserve(count);
      ys.reserve(count);
      for (int k = 0; k < count; ++k) {
        xs.append(static_cast<double>(start + k) * _plot_bar_step);  // bar i at i * step
        ys.append(slice[static_cast<std::size_t>(k)].close);
      }
      _line_item->setData(xs, ys);
      _line_item->show();
    } else {
      _line_item->clear();
      _line_item->hide();
    }
  }
  // Set only after a recording. The early returns leave it alone, so later calls still compare
  // with what is really drawn.
  _render_window = std::make_pair(start, end);
}

// ---- view state -----------------------------------------------------------------------

QString NativeChartView::get_view_state_json() const {
  const auto range = _view_range();
  if (!range) return QStringLiteral("{\"engine\":\"native\",\"x\":[],\"y\":[]}");
  // x holds plot positions, which depend on bar indices; x_time holds the same edges as times, so
  // the period can be found again in a changed series.
  const Json state{{"engine", "native"},
                   {"x", Json::array({range->x.lo, range->x.hi})},
                   {"x_time", Json::array({_time_for_plot_x(range->x.lo, false), _time_for_plot_x(range->x.hi, false)})},
                   {"y", Json::array({range->y.lo, range->y.hi})}};
  return _json_dumps(state);
}

void NativeChartView::set_pending_view_state(const std::optional<QString>& state) {
  // Missing and blank text both clear the pending state.
  const QString text = state ? state->trimmed() : QString();
  _pending_view_state = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  if (_pending_view_state) _apply_pending_view_state();
}

void NativeChartView::_apply_pending_view_state() {
  if (!_pending_view_state) return;
  const QString text = *_pending_view_state;
  // Cleared before parsing, so a malformed state is tried once and not again on each render. The
  // text is copied first because this destroys it.
  _pending_view_state.reset();
  const auto parsed = json_parse(text);
  if (!parsed || !parsed->is_object() || !_view_box) return;
  const Json& s = *parsed;
  const auto engine = s.find("engine");
  if (engine == s.end() || !engine->is_string() || engine->get<std::string>() != "native") return;
  // Accepts exactly two numbers, so the empty arrays written when there was no view range leave
  // the view unchanged.
  auto pair_of = [&s](const char* key) -> std::optional<std::pair<double, double>> {
    const auto it = s.find(key);
    if (it == s.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
      return std::nullopt;
    }
    return std::make_pair((*it)[0].get<double>(), (*it)[1].get<double>());
  };
  const auto x_time = pair_of("x_time");
  const auto x = pair_of("x");
  const auto y = pair_of("y");
  // Times win over plot positions. Either needs a valid y pair, or nothing is set.
  if (x_time && y) {
    _view_box->setRange(canvas::Range{_plot_x_for_time(x_time->first, false), _plot_x_for_time(x_time->second, false)},
                        canvas::Range{y->first, y->second}, 0.0);
  } else if (x && y) {
    _view_box->setRange(canvas::Range{x->first, x->second}, canvas::Range{y->first, y->second}, 0.0);
  }
}

void NativeChartView::_queue_view_state_emit() {
  if (!_view_state_emit_timer) {
    _emit_view_state_now();
    return;
  }
  // Starting a running timer restarts it, so a burst of calls keeps putting off the timeout. A
  // setting of 0 means 500 ms, and anything else below 50 becomes 50.
  _view_state_emit_timer->start(std::max(50, _view_state_persist_ms == 0 ? 500 : _view_state_persist_ms));
}

void NativeChartView::_emit_view_state_now() {
  emit _bridge->view_state_changed(_ctx_symbol, _ctx_tf, get_view_state_json());
}

}  // namespace orvanta
