// Chart replay: the selection line that picks the starting bar, the start,
// steps, play timer and stop, the follower sync, and the floating toolbar.

#include <algorithm>
#include <cmath>

#include <QTimer>

#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/region_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "charting/view/replay_controls.h"
#include "charting/view/time_axis_overlay_item.h"
#include "core/contained_call.h"

namespace orvanta {

namespace {

}  // namespace

// Runs the replay through selecting, active and playing, all held in _replay together with the
// current bar index and the speed. A change of the index in an active replay is followed by
// _render_current_data, which cuts the shown candles there, and then by the toolbar update.
// Starts, steps and stops can also send an event through the bridge, while a follower sync sends
// none. During play the timer calls the same forward step as the button until the last bar is
// reached.
void NativeChartView::_connect_replay_controls() {
  if (_replay_controls) {
    // Meant to run once per set of controls: a second call would add second connections, and one
    // click would then step twice.
    connect(_replay_controls, &ReplayControls::prev_requested, this, [this] { guarded([&] { _replay_step_back(); }); });
    connect(_replay_controls, &ReplayControls::next_requested, this,
            [this] { guarded([&] { _replay_step_forward(); }); });
    connect(_replay_controls, &ReplayControls::play_pause_requested, this,
            [this] { guarded([&] { _toggle_replay_play(); }); });
    connect(_replay_controls, &ReplayControls::close_requested, this,
            [this] { guarded([&] { stop_chart_replay(); }); });
    connect(_replay_controls, &ReplayControls::speed_requested, this,
            [this](int speed) { guarded([&] { _set_replay_speed(speed); }); });
  }
  if (_replay_timer) connect(_replay_timer, &QTimer::timeout, this, [this] { guarded([&] { _on_replay_timer(); }); });
}

// ---- bars under a position -------------------------------------------------------------

int NativeChartView::_index_for_plot_x(double x) const {
  // Picks the nearest bar and clamps to the series: with a step of 1 and 100 bars, 41.6 gives 42
  // and 250 gives 99. The result is -1 without bars or for a non-finite x.
  const qsizetype n = _all_candles.size();
  if (n == 0 || !std::isfinite(x)) return -1;
  const double step = _plot_bar_step > 0 ? _plot_bar_step : 1.0;
  const double i = std::nearbyint(x / step);  // an exact half goes to the even bar
  return static_cast<int>(std::clamp(i, 0.0, static_cast<double>(n - 1)));
}

// Tries the given x, the given scene position, the last mouse position and then the middle of the
// view. A position that does not map to a point falls through to the next; -1 means none worked.
int NativeChartView::_resolve_replay_target_index(std::optional<QPointF> scene_pos,
                                                  std::optional<double> x_value) const {
  if (_all_candles.isEmpty()) return -1;
  std::optional<double> x = x_value;
  if (!x && scene_pos) {
    if (const auto p = _scene_to_point(scene_pos)) x = p->x();
  }
  if (!x && _last_scene_mouse_pos) {
    if (const auto p = _scene_to_point(_last_scene_mouse_pos)) x = p->x();
  }
  if (!x) {
    if (const auto range = _view_range()) x = (range->x.lo + range->x.hi) / 2.0;
  }
  if (!x) return -1;
  return _index_for_plot_x(*x);
}

qint64 NativeChartView::_resolve_replay_target_time(std::optional<QPointF> scene_pos) const {
  if (_all_candles.isEmpty()) return 0;
  // Follows the same order as the index lookup, but ends at the time of the last bar when there is
  // no view range either.
  std::optional<QPointF> point = scene_pos ? _scene_to_point(scene_pos) : std::nullopt;
  if (!point && _last_scene_mouse_pos) point = _scene_to_point(_last_scene_mouse_pos);
  if (!point) {
    if (const auto range = _view_range()) return _time_for_plot_x((range->x.lo + range->x.hi) / 2.0);
    return _all_candles.constLast().time;
  }
  // Zero is taken as no time for this x, and the last bar is used instead.
  if (const qint64 t = _time_for_plot_x(point->x()); t != 0) return t;
  return _all_candles.constLast().time;
}

// Finds the last bar at or before the time, by binary search, so _timestamps must be ascending and
// match the candle indices. With bars at 100, 200 and 300, 250 gives 1, 200 gives 1 and 50 gives
// 0. An empty list also gives 0, so callers check for candles first.
int NativeChartView::_replay_index_for_time(qint64 replay_time) const {
  const auto it = std::upper_bound(_timestamps.cbegin(), _timestamps.cend(), replay_time);
  return std::max(0, static_cast<int>(it - _timestamps.cbegin()) - 1);
}

// ---- selection ---------------------------------------------------------------------------

void NativeChartView::enter_chart_replay_select_mode() {
  if (_all_candles.isEmpty()) return;
  _replay.selecting = true;
  _replay.active = false;
  _replay.playing = false;
  _replay.current_index = -1;
  _replay_preview_index = -1;
  _replay_preview_time.reset();
  if (_replay_controls) _replay_controls->hide();
  if (_selection_line) _selection_line->show();
  // No position is passed, so the line starts under the last mouse position or, failing that, in
  // the middle of the view.
  _replay_preview_index = _resolve_replay_target_index();
  if (_replay_preview_index >= 0 && _replay_preview_index < _all_candles.size()) {
    _replay_preview_time = _all_candles.at(_replay_preview_index).time;
  }
  _update_replay_mask();
}

void NativeChartView::_update_replay_mask() {
  if (_replay_mask) _replay_mask->hide();
  const qsizetype n = _all_candles.size();
  // Also called on each full render, so a preview index that a shorter series no longer has hides
  // the line and its label.
  const bool show = n > 0 && _replay.selecting && _replay_preview_index >= 0 && _replay_preview_index < n;
  if (!show) {
    if (_selection_line) _selection_line->hide();
    _set_replay_selection_axis_overlay(std::nullopt, false);
    return;
  }
  if (_selection_line) {
    // Uses index times step, the same plot position the bars are drawn at, so the line sits on its
    // bar.
    _selection_line->setValue(_replay_preview_index * _plot_bar_step);
    _selection_line->show();
  }
  _set_replay_selection_axis_overlay(static_cast<double>(_all_candles.at(_replay_preview_index).time), true);
}

void NativeChartView::_set_replay_selection_axis_overlay(std::optional<double> time_value, bool visible) {
  TimeAxisOverlayItem* label = _replay_selection_axis_overlay;
  if (!label) return;
  // Clears the label's state as well as hiding it, so no old time or text remains in it.
  auto hide_label = [label] {
    label->set_state(std::nullopt, QString(), QColor(), QColor(), QColor(), false);
    label->sync_geometry();
  };
  if (!visible || !time_value) {
    hide_label();
    return;
  }
  try {
    QColor line = palette().selection;
    if (!line.isValid()) line = QColor(QStringLiteral("#38bdf8"));
    // The text colour falls back from the last price text colour to the price text colour and then
    // to white.
    QColor text = parse_chart_color(_chart_last_price_text_color()).value_or(QColor());
    if (!text.isValid()) text = parse_chart_color(_chart_price_text_color()).value_or(QColor(Qt::white));
    label->set_state(time_value, _format_crosshair_time_value(*time_value), line, line, text, true);
    label->sync_geometry();
  } catch (...) {
    // A failure while building the label hides it, so it cannot stay at an earlier bar.
    hide_label();
  }
}

// ---- start, follower sync and stop ---------------------------------------------------------

void NativeChartView::start_chart_replay_at_index(int index, ReplayStartOptions options) {
  const qsizetype n = _all_candles.size();
  if (n == 0) return;
  index = std::clamp(index, 0, static_cast<int>(n - 1));
  // Read before the render below, so that the view can be moved relative to where it was.
  const std::optional<canvas::ViewRange> prev = _view_range();
  // Must be set before rendering, because _render_current_data takes the cut from it.
  _replay = ReplayState{true, false, false, index, 1};
  _replay_preview_index = -1;
  _replay_preview_time.reset();
  if (_selection_line) _selection_line->hide();
  const bool keep = options.preserve_view && prev.has_value();
  _render_current_data(false, keep);
  // When the view is not kept, the old range is shifted so that the cut does not leave mostly
  // empty space on the right.
  if (!keep) _restore_replay_view_after_cut(index, prev);
  _update_replay_ui(options.show_controls);
  if (options.emit_event) _emit_replay_event(QStringLiteral("started"), _all_candles.at(index).time);
}

void NativeChartView::start_chart_replay_at_time(qint64 replay_time, ReplayStartOptions options) {
  if (_all_candles.isEmpty()) return;
  start_chart_replay_at_index(_replay_index_for_time(replay_time), options);
}

void NativeChartView::start_chart_replay_from_current_position(bool show_controls, bool emit_event) {
  if (_all_candles.isEmpty()) return;
  int index = _resolve_replay_target_index();
  // With no position to go by, replay starts at the last bar, which shows the whole series.
  if (index < 0) index = static_cast<int>(_all_candles.size()) - 1;
  start_chart_replay_at_index(index, {.show_controls = show_controls, .preserve_view = true, .emit_event = emit_event});
}

void NativeChartView::toggle_chart_replay() {
  if (_replay.active || _replay.selecting) {
    stop_chart_replay();
  } else {
    enter_chart_replay_select_mode();
  }
}

// Moves the view left so that it ends at most three bars past the cut, keeping its width and price
// range. With a step of 1, a view of 400 to 600 and a cut at 500, it becomes 303 to 503.
void NativeChartView::_restore_replay_view_after_cut(int index, const std::optional<canvas::ViewRange>& prev_view) {
  if (!prev_view || !_view_box) return;
  double l = prev_view->x.lo;
  double r = prev_view->x.hi;
  const double step = _plot_bar_step > 0 ? _plot_bar_step : 1.0;
  // At least eight bars wide, so a strongly zoomed view still shows some context. The width
  // matters only if the view is shifted below.
  const double span = std::max(std::fabs(r - l), 8.0 * step);
  const double right_limit = index * step + 3.0 * step;
  if (r > right_limit) {
    r = right_limit;
    l = r - span;
  }
  // Near the start of the series the view is pinned at 0: a cut at 50 with a width of 200 gives 0
  // to 200, not -147 to 53.
  if (l < 0) {
    l = 0;
    r = span;
  }
  _view_box->setRange(canvas::Range{l, r}, prev_view->y, 0.0);
}

void NativeChartView::sync_chart_replay_to_time(qint64 replay_time, bool /*closed_only*/) {
  if (_all_candles.isEmpty()) return;
  _replay.active = true;
  // A time between two bars selects the earlier one, so the follower does not show a bar that
  // opens after the given time.
  _replay.current_index = _replay_index_for_time(replay_time);
  _render_current_data(false, true);
  // Keeps the toolbar as it was. isHidden() reports an explicit hide, so a toolbar in a window
  // that is not on screen still counts as shown.
  _update_replay_ui(_replay_controls && !_replay_controls->isHidden());
}

void NativeChartView::stop_chart_replay(ReplayStopOptions options) {
  if (_replay_timer) _replay_timer->stop();
  const bool was_active = _replay.active;
  const qsizetype n = _all_candles.size();
  // Read before the state is reset below. It stays 0 when no replay was active, as when only the
  // selection is cancelled.
  const qint64 stop_time = was_active && _replay.current_index >= 0 && _replay.current_index < n
                               ? _all_candles.at(_replay.current_index).time
                               : 0;
  // Leaving selection mode alone does not reset the view, since no replay had changed it.
  const bool restore = options.restore_full_view && was_active;
  _replay = ReplayState{};
  _replay_preview_index = -1;
  _replay_preview_time.reset();
  if (_selection_line) _selection_line->hide();
  if (_replay_controls) _replay_controls->hide();
  // Runs after the reset, so all candles are shown again. The view is either reset or kept, never
  // both.
  _render_current_data(restore, !restore);
  if (options.emit_event) _emit_replay_event(QStringLiteral("stopped"), stop_time);
}

// ---- steps, play and speed ---------------------------------------------------------------------

bool NativeChartView::_replay_step_forward() {
  const int n = static_cast<int>(_all_candles.size());
  // Returns false when inactive or already at the last bar; the play timer relies on this to know
  // when to stop.
  if (!_replay.active || _replay.current_index >= n - 1) return false;
  _replay.current_index = std::max(0, _replay.current_index + 1);
  _render_current_data(false, true);
  _update_replay_ui(_replay_controls && !_replay_controls->isHidden());
  _emit_replay_event(QStringLiteral("tick"), _all_candles.at(_replay.current_index).time);
  return true;
}

void NativeChartView::_replay_step_back() {
  const int n = static_cast<int>(_all_candles.size());
  if (!_replay.active || n == 0) return;
  // At the first bar the index stays 0 and a tick is still sent. An index past a shortened series
  // is pulled back to its last bar.
  _replay.current_index = std::clamp(_replay.current_index - 1, 0, n - 1);
  _render_current_data(false, true);
  _update_replay_ui(_replay_controls && !_replay_controls->isHidden());
  _emit_replay_event(QStringLiteral("tick"), _all_candles.at(_replay.current_index).time);
}

void NativeChartView::_toggle_replay_play() {
  if (!_replay.active) return;
  _replay.playing = !_replay.playing;
  if (_replay_controls) _replay_controls->set_playing(_replay.playing);
  // Pausing stops only the timer; the replay stays active at its bar and can still be stepped by
  // hand.
  if (_replay.playing) {
    _arm_replay_timer();
  } else if (_replay_timer) {
    _replay_timer->stop();
  }
}

void NativeChartView::_set_replay_speed(int speed) {
  _replay.speed = std::max(1, speed);
  if (_replay_controls) _replay_controls->set_speed(_replay.speed);
  // While paused the speed is only stored, and the next play arms the timer with it.
  if (_replay.playing) _arm_replay_timer();
}

void NativeChartView::_arm_replay_timer() {
  if (!_replay_timer) return;
  // Speed 1 gives 700 ms and speed 4 gives 175 ms. Speed 12 would give 58, so from there on the
  // interval stays at 60.
  _replay_timer->start(std::max(60, 700 / std::max(1, _replay.speed)));
}

void NativeChartView::_on_replay_timer() {
  // A timeout that comes after the replay has ended or paused stops the timer instead of moving
  // the bar.
  if (!_replay.active || !_replay.playing) {
    if (_replay_timer) _replay_timer->stop();
    return;
  }
  // At the last bar play ends but the replay stays active, so the user can still step back.
  if (!_replay_step_forward()) {
    _replay.playing = false;
    if (_replay_controls) _replay_controls->set_playing(false);
    if (_replay_timer) _replay_timer->stop();
  }
}

// ---- toolbar -------------------------------------------------------------------------------

void NativeChartView::_update_replay_ui(bool show_controls) {
  if (!_replay_controls) return;
  const qsizetype n = _all_candles.size();
  if (!_replay.active || _replay.current_index < 0 || _replay.current_index >= n) {
    _replay_controls->hide();
    return;
  }
  if (show_controls) {
    _replay_controls->show();
    _replay_controls->raise();
    // Comes after show(), because a hidden toolbar is only moved to a set default and does not get
    // the (20, 20) fallback.
    _position_replay_controls();
  } else {
    _replay_controls->hide();
  }
  // Set for a hidden toolbar too, so its buttons and status match the replay when it is shown.
  _replay_controls->set_playing(_replay.playing);
  _replay_controls->set_speed(_replay.speed);
  const QString when = _format_crosshair_time_value(static_cast<double>(_all_candles.at(_replay.current_index).time));
  _replay_controls->set_status(when.isEmpty() ? QStringLiteral("Ready") : when);
}

void NativeChartView::_position_replay_controls() {
  if (!_replay_controls) return;
  // While hidden, the toolbar follows the default position even if it was placed elsewhere before.
  if (_replay_controls->isHidden()) {
    if (_controls_default_position) _replay_controls->move(*_controls_default_position);
    return;
  }
  // A position the user dragged the toolbar to is kept.
  if (_replay_controls->pos() != QPoint(0, 0)) return;
  // A position of (0, 0) counts as not placed yet.
  _replay_controls->move(_controls_default_position.value_or(QPoint(20, 20)));
}

void NativeChartView::set_replay_controls_default_position(std::optional<int> left, std::optional<int> top) {
  // Both coordinates are needed; with one missing the earlier default stays.
  if (!left || !top) return;
  _controls_default_position = QPoint(*left, *top);
  // A visible toolbar is not moved by a new default, so it does not jump while in use.
  if (_replay_controls && _replay_controls->isHidden()) _position_replay_controls();
}

void NativeChartView::_emit_replay_event(const QString& event, qint64 time) {
  // Without a bridge the event is dropped. A time of 0 with "stopped" means there was no current
  // replay bar.
  if (_bridge) emit _bridge->replay_event(_ctx_symbol, _ctx_tf, event, time);
}

}  // namespace orvanta
