// The chart's viewport: the range-change handler, the x clamp, the price fit
// of the visible candles, pan steps, the view resets and the viewport
// contract.

#include <algorithm>
#include <cmath>
#include <span>

#include <QTimer>

#include "charting/canvas/plot_canvas.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/chart_sessions_overlay_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"

namespace orvanta {

namespace {

// Margin added below and above a price range. A real range gets an eighth of its height on each
// side, but at least one price move: 100 to 108 gives 1.0, so the candles fill 8 of 10 units. A
// flat range would give a zero-height view, so it takes 0.2 % of the price instead: 0.2 at a price
// of 100, and never under 0.01.
double pad_for(double low, double high, double move) {
  return high <= low ? std::max({std::fabs(high) * 0.002, move, 0.01}) : std::max((high - low) * 0.125, move);
}

}  // namespace

// The viewport's width is preferred, then the widget's, then 240 when neither has a size yet. The
// floor of 80 lets callers divide by the result without a zero check.
double NativeChartView::_plot_pixel_width() const {
  double w = 0;
  if (_plot_widget) {
    w = _plot_widget->viewport() ? _plot_widget->viewport()->width() : 0;
    if (w <= 0) w = _plot_widget->width();
  }
  if (w <= 0) w = 240;
  return std::max(80.0, w);
}

double NativeChartView::_plot_pixel_height() const {
  double h = 0;
  if (_plot_widget) {
    h = _plot_widget->viewport() ? _plot_widget->viewport()->height() : 0;
    if (h <= 0) h = _plot_widget->height();
  }
  if (h <= 0) h = 240;
  return std::max(80.0, h);
}

// ---- range changes ------------------------------------------------------------------

// Steps 5 to 15 of a handled range change, in order; each asks the overlay
// it names to follow the new range.
const QList<NativeChartView::RangeChangedStep>& NativeChartView::_range_changed_steps() {
  // Built once and shared by every view, so the steps capture nothing and act only on the view
  // they are given. The layer and grid pointers are tested on each run because they may be null.
  static const QList<RangeChangedStep> steps = {
      {"right_axis_width", [](NativeChartView& v) { v._update_right_axis_width(); }},
      {"grid", [](NativeChartView& v) { if (v._grid_overlay) v._grid_overlay->sync_geometry(); }},
      {"sessions", [](NativeChartView& v) { v._rebuild_session_overlay_payload(); }},
      {"runtime_lines", [](NativeChartView& v) { v._sync_runtime_line_geometry(); }},
      {"last_price", [](NativeChartView& v) { v._update_last_price_line(); }},
      {"crosshair_badges", [](NativeChartView& v) { v._update_crosshair_badges(); }},
      {"price_alerts", [](NativeChartView& v) { v._refresh_price_alert_items(); }},
      {"managed_trades",
       [](NativeChartView& v) { if (v._trading_layer) v._trading_layer->_refresh_managed_trade_overlays(); }},
      {"dynamic_drawings",
       [](NativeChartView& v) { if (v._drawing_layer) v._drawing_layer->_refresh_dynamic_drawing_overlays(); }},
      {"drawing_focus",
       [](NativeChartView& v) { if (v._drawing_layer) v._drawing_layer->_refresh_drawing_focus_ui(false); }},
      {"replay_line", [](NativeChartView& v) { v._update_replay_mask(); }},
  };
  return steps;
}

void NativeChartView::_on_range_changed() {
  // Range changes made by the fit or the clamp below stop here, otherwise a fit could start
  // another fit.
  if (_auto_fit_reentry || _x_range_clamp_reentry) return;
  if (_clamp_x_range_to_limits()) return;
  _refresh_candle_render_window(false);
  // The price fit runs before the steps, so the overlays are placed against the price range it may
  // have set.
  _maybe_autofit_visible_y(false);
  for (const RangeChangedStep& step : _range_changed_steps()) step.run(*this);
  _queue_view_state_emit();
  _maybe_request_lazy_history();
}

// Brings a time span outside the bar limits back to the nearest limit, keeping the middle of the
// view. With one unit per bar and a limit of 1500, a view of 0 to 1600 becomes 50 to 1550. Returns
// true only when the span was out of range and the view box took the new one.
bool NativeChartView::_clamp_x_range_to_limits() {
  const auto range = _view_range();
  if (!range) return false;
  const double span = std::max(std::fabs(range->x.hi - range->x.lo), 1e-6);
  const double step = std::max(_plot_bar_step, 1e-6);
  // At least two bars always stay in view. The maximum is raised to the minimum if the configured
  // counts are the wrong way round, so one target cannot violate the other limit.
  const double minimum = std::max(step * _min_visible_candles, 2 * step);
  const double maximum = std::max(minimum, step * std::max(_min_visible_candles, _max_visible_candles));
  double target = 0;
  // Half a bar of slack on both sides keeps rounding in the span from causing a correction: with a
  // limit of 1500 bars, 1500.4 is left alone.
  if (span > maximum + 0.5 * step) {
    target = maximum;
  } else if (span < std::max(minimum - 0.5 * step, 2 * step)) {
    target = minimum;
  } else {
    return false;
  }
  const double mid = (range->x.lo + range->x.hi) / 2.0;
  _x_range_clamp_reentry = true;
  const bool ok = _view_box->setXRange(mid - target / 2.0, mid + target / 2.0, 0.0);
  _x_range_clamp_reentry = false;
  return ok;
}

bool NativeChartView::_price_range_is_user_owned() const {
  return _vertical_pan_unlocked || _price_scale_drag_active || _manual_y_zoom_locked;
}

// Fits the price axis to the candles in view, but only once the view has moved or zoomed far
// enough since the last fit. The centre and span of that fit are the baseline for the comparison;
// force skips the comparison.
void NativeChartView::_maybe_autofit_visible_y(bool force) {
  // This test stops a forced fit too, which is why _reset_price_scale_gesture clears its flags
  // before it queues one.
  if (_price_range_is_user_owned() || _current_candles.isEmpty()) return;
  const auto range = _view_range();
  if (!range) return;
  const double left = range->x.lo;
  const double right = range->x.hi;
  const double span = std::max({std::fabs(right - left), _candle_width_seconds, 1.0});
  const double center = (left + right) / 2.0;
  // With no baseline, an unforced call only records one and leaves the prices alone. A forced call
  // goes on to fit.
  if (!_last_auto_fit_center_x || !_last_auto_fit_span_x) {
    _last_auto_fit_center_x = center;
    _last_auto_fit_span_x = span;
    if (!force) return;
  }
  const double width = _plot_pixel_width();
  // The shift of the centre in pixels: 2 units in a view 100 units and 800 pixels wide make 16
  // pixels.
  const double moved = std::fabs(center - *_last_auto_fit_center_x) * width / span;
  const double change = std::fabs(span - *_last_auto_fit_span_x) / std::max(*_last_auto_fit_span_x, 1.0);
  // The baseline stays put on this return, so many small pans add up until they pass the
  // threshold. The same holds for zooms: a span going from 100 to 105 is skipped, and a later one
  // at 110 is fitted.
  if (!force && moved < _auto_fit_drag_threshold_px && change < 0.08) return;
  const QList<Candle> visible = _visible_candles_for_range(left, right);
  // Without candles in view the price range stays as it is, but the baseline still moves on.
  if (visible.isEmpty()) {
    _last_auto_fit_center_x = center;
    _last_auto_fit_span_x = span;
    return;
  }
  double low = visible.first().low;
  double high = visible.first().high;
  for (const Candle& c : visible) {
    low = std::min(low, c.low);
    high = std::max(high, c.high);
  }
  const double pad = pad_for(low, high, _price_min_move > 0 ? _price_min_move : 0.01);
  _auto_fit_reentry = true;
  _view_box->setYRange(low - pad, high + pad, 0.0);
  _auto_fit_reentry = false;
  _last_auto_fit_center_x = center;
  _last_auto_fit_span_x = span;
}

// Copies the candles between two x positions, which are read as indexes into the shown candles.
// One more candle is taken on each side so those cut by the edge count: 10.3 to 20.6 gives indexes
// 9 to 22. A reversed range is accepted.
QList<Candle> NativeChartView::_visible_candles_for_range(double left, double right) const {
  const std::span<const Candle> source = _shown_or_all_candles();
  if (left > right) std::swap(left, right);
  const qsizetype n = source.size();
  if (n == 0 || !std::isfinite(left) || !std::isfinite(right)) return {};
  // Clamping is done on the doubles, after the finite check, because converting a double that does
  // not fit the integer type is undefined.
  const double lo = std::clamp(std::floor(left) - 1.0, 0.0, static_cast<double>(n));
  const double hi = std::clamp(std::ceil(right) + 2.0, 0.0, static_cast<double>(n));
  const auto start = static_cast<qsizetype>(lo);
  const auto end = static_cast<qsizetype>(hi);
  if (end <= start) return {};
  return QList<Candle>(source.begin() + start, source.begin() + end);
}

// Shifts the view by one drag step so that the content follows the pointer. Dragging 80 pixels
// right on a plot 800 pixels wide showing 100 units moves the range by -10 at speed 1. A false
// result means nothing was moved, and NativeViewBox then passes the event to its base class.
bool NativeChartView::_apply_view_box_pan_drag(double delta_x_px, double delta_y_px) {
  const auto range = _view_range();
  if (!range || !std::isfinite(delta_x_px) || !std::isfinite(delta_y_px)) return false;
  const double width = _plot_pixel_width();
  const double height = _plot_pixel_height();
  const double move = _price_min_move > 0 ? _price_min_move : 0.01;
  const double x_span = std::max({std::fabs(range->x.hi - range->x.lo), _plot_bar_step, 1.0});
  const double y_span = std::max({std::fabs(range->y.hi - range->y.lo), move, 1e-6});
  // The floor of 0.1 keeps a zero or negative speed from stopping or reversing the pan.
  const double speed_x = std::isfinite(_pan_speed_x) ? std::max(0.1, _pan_speed_x) : 1.0;
  const double speed_y = std::isfinite(_pan_speed_y) ? std::max(0.1, _pan_speed_y) : 1.0;
  const double shift_x = -(delta_x_px / width) * x_span * speed_x;
  const double shift_y = _vertical_pan_unlocked ? (delta_y_px / height) * y_span * speed_y : 0.0;
  if (!_view_box->setRange(canvas::Range{range->x.lo + shift_x, range->x.hi + shift_x},
                           canvas::Range{range->y.lo + shift_y, range->y.hi + shift_y}, 0.0)) {
    return false;
  }
  // A vertical shift makes the price range the user's, which ends automatic fitting until a reset.
  // A purely horizontal pan leaves it on.
  if (std::fabs(shift_y) > 1e-12) _manual_y_zoom_locked = true;
  _maybe_request_lazy_history();
  return true;
}

// After this, the next unforced fit only records a new baseline; a forced one still fits.
void NativeChartView::_reset_auto_fit_tracking() {
  _last_auto_fit_center_x.reset();
  _last_auto_fit_span_x.reset();
}

// Shows the given x range with prices fitted to the given candles, or to the shown ones if the
// list is null or empty. The prices come from the whole list, not just from the part between left
// and right.
void NativeChartView::_set_view_window(double left, double right, const QList<Candle>* candles) {
  const std::span<const Candle> use =
      (candles && !candles->isEmpty()) ? std::span<const Candle>(candles->constData(), candles->size())
                                       : _shown_or_all_candles();
  if (use.empty() || !_view_box) return;
  double low = use.front().low;
  double high = use.front().high;
  for (const Candle& c : use) {
    low = std::min(low, c.low);
    high = std::max(high, c.high);
  }
  const double pad = pad_for(low, high, _price_min_move > 0 ? _price_min_move : 0.01);
  // If the view box refuses both ranges together, each axis is tried alone so that one can still
  // be applied.
  if (!_view_box->setRange(canvas::Range{left, right}, canvas::Range{low - pad, high + pad}, 0.0)) {
    _view_box->setXRange(left, right, 0.0);
    _view_box->setYRange(low - pad, high + pad, 0.0);
  }
}

// ---- view resets -----------------------------------------------------------------------

void NativeChartView::_reset_price_scale_gesture() {
  // The flags go first, since the fit queued at the end gives up while the price range still
  // counts as the user's.
  _set_vertical_pan_enabled(false);
  _price_scale_drag_active = false;
  _price_scale_drag_start_range.reset();
  _price_scale_hover = false;
  _manual_y_zoom_locked = false;
  _reset_auto_fit_tracking();
  // A failing cursor refresh must not keep the fit below from being queued.
  if (_trading_layer) {
    try {
      _trading_layer->_refresh_magic_trade_cursor();
    } catch (...) {
    }
  }
  // One forced fit once the current event is done.
  QTimer::singleShot(0, this, [this] { _maybe_autofit_visible_y(true); });
}

// Common end of the resets. The first and last bar give the ends of the window, so bars must be in
// time order. The end_span value matters only if the window would be empty or reversed: with left
// at 10 and a span of 220, right becomes 230.
void NativeChartView::_reset_view_to_bars(const QList<Candle>& bars, double left_pad, double right_pad,
                                          std::optional<int> end_span) {
  if (bars.isEmpty()) return;
  const double left = _plot_x_for_time(static_cast<double>(bars.first().time), false) - left_pad;
  double right = _plot_x_for_time(static_cast<double>(bars.last().time), false) + right_pad;
  if (end_span && right <= left) right = left + std::max(*end_span, 2);
  // Cleared before the window moves, so a range change handled meanwhile only records a baseline
  // and does not refit over the prices set here.
  _reset_auto_fit_tracking();
  _set_view_window(left, right, &bars);
  _reset_price_scale_gesture();
}

// Shows 24 bars per zoom unit but no fewer than 60: zoom 5 gives 120, zoom 2 gives 60. With fewer
// candles than that, all are used.
void NativeChartView::reset_view_to_last_zoom(int zoom) {
  if (_current_candles.isEmpty()) return;
  const qsizetype bars = std::max(60, zoom * 24);
  const qsizetype n = _current_candles.size();
  _reset_view_to_bars(_current_candles.mid(std::max<qsizetype>(0, n - bars)), 2.0, 15.0, std::nullopt);
}

void NativeChartView::reset_view_to_chart_end(int visible_bars, int right_margin_bars) {
  const std::span<const Candle> source = _shown_or_all_candles();
  if (source.empty()) return;
  // Suspended before the window moves, because handling a range change ends in a request for lazy
  // history.
  suspend_lazy_history_temporarily(700);
  // Zero or a negative count means 200, and a count of 1 is raised to 2. With 1000 candles and a
  // count of 200, the window starts at index 800.
  const int visible = std::max(2, visible_bars > 0 ? visible_bars : 200);
  const int margin = std::max(0, right_margin_bars);
  const auto n = static_cast<qsizetype>(source.size());
  _reset_view_to_bars(QList<Candle>(source.begin() + std::max<qsizetype>(0, n - visible), source.end()), 0.5,
                      margin + 0.5, visible + margin);
}

void NativeChartView::reset_view_to_chart_start(int visible_bars, int right_margin_bars) {
  const std::span<const Candle> source = _shown_or_all_candles();
  if (source.empty()) return;
  suspend_lazy_history_temporarily(700);
  const int visible = std::max(2, visible_bars > 0 ? visible_bars : 200);
  const int margin = std::max(0, right_margin_bars);
  _reset_view_to_bars(QList<Candle>(source.begin(), source.begin() + std::min<qsizetype>(visible, source.size())), 0.5,
                      margin + 0.5, visible + margin);
}

// Works on all candles rather than the shown ones, and a list shorter than 120 is used whole.
void NativeChartView::reset_view_to_first_zoom120() {
  if (_all_candles.isEmpty()) return;
  _reset_view_to_bars(_all_candles.mid(0, 120), 1.0, 2.0, std::nullopt);
}

void NativeChartView::set_viewport_contract(const QVariant& default_visible_bars, const QVariant& right_margin_bars) {
  // Reads a number or numeric text and cuts its fraction, so "150.9" gives 150. Values beyond 1e9
  // are refused, which keeps the casts to int below in range and lets two such values be added
  // without overflow.
  auto whole = [](const QVariant& v) -> std::optional<qint64> {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 1e9) return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
  };
  // 0, absent or unreadable all mean the default of 200.
  const auto visible = whole(default_visible_bars);
  // Small and negative counts end up at 10, as 5 and -3 both do.
  _default_visible_candles = static_cast<int>(std::max<qint64>(10, (!visible || *visible == 0) ? 200 : *visible));
  const auto margin = whole(right_margin_bars);
  // Here 0 is a real choice and is kept; only an absent or unreadable margin becomes 20.
  _default_right_margin_bars = margin ? static_cast<int>(std::max<qint64>(0, *margin)) : 20;
  // The zoom-out limit grows with the default window and stays between 1500 and 10000 bars.
  // Defaults of 200 and 20 give 1020, raised to 1500; 1000 and 20 give 5020; 3000 and 20 give
  // 15020, cut to 10000.
  const double cap = _default_visible_candles + _default_right_margin_bars +
                     std::max(600.0, std::ceil(4.0 * _default_visible_candles));
  _max_visible_candles = static_cast<int>(std::max(1500.0, std::min(10000.0, cap)));
  _apply_x_zoom_limits();
}

}  // namespace orvanta
