// The candle model of the chart view: precision and price quantising, the
// cleaning of incoming candles, merging, spacing and the gapless time index.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <vector>

#include <QFontMetricsF>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "charting/view/price_axis.h"

namespace orvanta {

namespace {

// Turns incoming price candles into a clean, ordered list and maps between candle times and plot
// positions. Parsing first sorts and merges the candles by time, then sanitises each against the
// medians of up to 240 accepted before it, and finally infers the bar spacing. The price precision
// and minimum move set beforehand decide both the price grid and the rejection limits. The time
// index puts bar i at i times the bar step, so closed-market gaps take no width; the two mapping
// directions and the zoom limits share that rule and must change together.
constexpr int kStatsWindow = 240;

// The nearest decimal with `places` places to the binary value (exact halves
// to even), read back as a double: what "%.*f" followed by strtod gives.
double round_to_places(double value, int places) {
  // Powers of ten up to 1e22 are exactly representable as doubles, so scaling adds only the
  // rounding error of a single multiplication or division. More places than that go through the
  // text path.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (places <= 22) {
    const double scale = kPow10[places];
    const double scaled = value * scale;
    // The bound also keeps the cast to qint64 in range, and a NaN fails the comparison and goes to
    // the text path.
    if (std::fabs(scaled) < 4e15) {
      // Below 2^53 the integer cut is exact: a floor without a libm call.
      double floor = scaled == 0.0 ? scaled : static_cast<double>(static_cast<qint64>(scaled));
      // The cast cuts toward zero, so a negative value needs one more step down: -1.237 at 2
      // places scales to -123.7, is cut to -123, becomes -124 with a fraction of 0.3, and gives
      // -1.24.
      if (floor > scaled) floor -= 1.0;
      const double frac = scaled - floor;
      // Far enough from a half that the product's rounding error cannot flip
      // the choice: k / 10^p is then exactly what strtod gives for k e-p.
      if (std::fabs(frac - 0.5) > std::fabs(scaled) * 4e-16 + 1e-300) {
        const double k = frac < 0.5 ? floor : floor + 1.0;
        return k / scale;
      }
    }
  }
  char buf[512];
  // Near-halves end up here because the scaled product cannot be relied on. 1.005 at 2 places
  // scales to about 100.49999999999999, too close to 100.5 to decide, while the exact decimal
  // expansion lies just below the half and prints 1.00.
  std::snprintf(buf, sizeof(buf), "%.*f", std::min(places, 340), value);
  return std::strtod(buf, nullptr);
}

// nearbyint in the default rounding mode: adding and taking away 1.5 * 2^52
// rounds a smaller value to a whole number, halves to even, without a libm call.
double round_half_even(double x) {
  // The negated comparison also sends NaN to nearbyint. Below 2^51 the sum stays where doubles are
  // spaced by 1, so the addition itself does the rounding: 2.5 gives 2 and 3.5 gives 4.
  if (!(std::fabs(x) < 0x1p51)) return std::nearbyint(x);
  const double r = (x + 0x1.8p52) - 0x1.8p52;
  return r == 0.0 ? std::copysign(0.0, x) : r;  // nearbyint keeps the sign of a zero
}

// The extreme (least or greatest, by `before`) of the values pushed with
// index >= some floor: a monotonic queue, O(1) amortised per value.
template <typename Before>
class ExtremeWindow {
 public:
  // Drops from the back what the new value beats or equals, since the newer entry also expires
  // later. The live entries thus stay strictly ordered with the extreme at the front. Indexes must
  // be pushed in ascending order, or expiry from the front breaks.
  void push(qsizetype index, double value) {
    while (_items.size() > _head && !Before{}(_items.back().second, value)) _items.pop_back();
    _items.emplace_back(index, value);
  }
  void expire_below(qsizetype floor) {
    while (_head < _items.size() && _items[_head].first < floor) ++_head;
    // Expired entries are only skipped by moving the head. They are erased once they are numerous
    // and fill more than half of the vector, so the cost of moving the rest stays amortised.
    if (_head > 4096 && _head * 2 > _items.size()) {
      _items.erase(_items.begin(), _items.begin() + static_cast<std::ptrdiff_t>(_head));
      _head = 0;
    }
  }
  // Needs at least one live entry. In the cleaning loop the newest accepted candle is always
  // inside the window, so the front exists whenever it is read.
  double value() const { return _items[_head].second; }

 private:
  std::vector<std::pair<qsizetype, double>> _items;
  std::size_t _head = 0;
};

// Takes the vector by value because nth_element reorders it. With an even count the higher of the
// two middle values is returned, so 1, 2, 3, 4 gives 3. The list must not be empty: the iterator
// would then point past the end, so callers check first.
double upper_median(std::vector<double> values) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

// Looks at the four prices only; the volume is passed on unexamined.
bool finite_candle(const Candle& c) {
  return std::isfinite(c.open) && std::isfinite(c.high) && std::isfinite(c.low) && std::isfinite(c.close);
}

// Text is trimmed and parsed, other types go through QVariant's own conversion. Infinity and NaN
// count as no value, so callers apply their default for them too.
std::optional<double> real_of(const QVariant& v) {
  bool ok = false;
  const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

// ---- precision ---------------------------------------------------------------------

void NativeChartView::set_price_precision(const QVariant& precision, const QVariant& min_move) {
  const auto p = real_of(precision);
  // Clamped before the cast, because converting a double outside the int range is undefined.
  // Fractions are cut and negatives become 0, so 2.9 gives 2 and -3 gives 0; an unreadable value
  // gives 2.
  _price_precision = p ? std::max(0, static_cast<int>(std::trunc(std::clamp(*p, -1e6, 1e6)))) : 2;
  const auto m = real_of(min_move);
  // A zero or negative minimum move is stored as 0, which turns off tick rounding in
  // _quantize_price, while the sanitising limits then use 0.01 instead.
  _price_min_move = m ? std::max(0.0, *m) : 0.01;
  _update_right_axis_width();
  if (_right_axis) _right_axis->update();
  if (_plot_widget) {
    _plot_widget->relayout();
    canvas::note_direct_repaint(_plot_widget);
    _plot_widget->viewport()->update();
  }
  _refresh_price_alert_items();
  _update_last_price_line();
}

// Rounds to the nearest tick, then to the displayed decimals, which removes the binary noise of
// the multiplication. With a tick of 0.25 and 2 places, 101.13 is 404.52 ticks, goes to 405 and
// gives 101.25. A non-finite price gives 0.0, so sanitising tests for finite values before it
// calls this.
double NativeChartView::_quantize_price(double value) const {
  if (!std::isfinite(value)) return 0.0;
  double v = value;
  if (_price_min_move > 0) v = round_half_even(v / _price_min_move) * _price_min_move;
  return round_to_places(v, std::max(0, _price_precision));
}

// ---- cleaning ----------------------------------------------------------------------

std::optional<std::pair<double, double>> NativeChartView::_recent_reference_stats(
    const QList<Candle>* reference) const {
  // Only a null reference selects the view's own candles. An empty list that is passed in yields
  // no statistics, and the candle is then judged without limits.
  const std::span<const Candle> source =
      reference ? std::span<const Candle>(reference->constData(), reference->size()) : _shown_or_all_candles();
  if (source.empty()) return std::nullopt;
  const std::size_t n = std::min<std::size_t>(kStatsWindow, source.size());
  return _reference_stats_of(source.subspan(source.size() - n));
}

// Returns the median close and the median high-low span of a non-empty window. The span is kept at
// or above the minimum move and 1e-8, so a run of flat candles cannot shrink the limits to
// nothing.
std::pair<double, double> NativeChartView::_reference_stats_of(std::span<const Candle> recent) const {
  std::vector<double> closes;
  std::vector<double> spans;
  closes.reserve(recent.size());
  spans.reserve(recent.size());
  for (const Candle& c : recent) {
    closes.push_back(c.close);
    spans.push_back(std::max(0.0, c.high - c.low));
  }
  const double move = _price_min_move > 0 ? _price_min_move : 0.01;
  return std::make_pair(upper_median(std::move(closes)), std::max(upper_median(std::move(spans)), std::max(move, 1e-8)));
}

namespace {

// Returns the quantised candle, with over-long wicks clipped, or nothing when it lies too far from
// the recent median close. Without statistics only the finite check, the rounding and the high-low
// repair apply.
std::optional<Candle> sanitize_with(const NativeChartView& view, const Candle& candle,
                                    const std::optional<std::pair<double, double>>& stats) {
  if (!finite_candle(candle)) return std::nullopt;
  const double o = view._quantize_price(candle.open);
  const double c = view._quantize_price(candle.close);
  double h = view._quantize_price(candle.high);
  double l = view._quantize_price(candle.low);
  // Open, high, low and close are rounded separately, so the extremes are widened afterwards to
  // cover the body again.
  h = std::max({h, o, c});
  l = std::min({l, o, c});
  if (stats) {
    const double move = view._price_min_move > 0 ? view._price_min_move : 0.01;
    const auto [median_close, median_span] = *stats;
    // Each limit is the largest of three measures, so it works for quiet, volatile and high-priced
    // series. With a median close of 100, a median span of 0.5 and a move of 0.01, jump is max(60,
    // 15, 3) = 60 and wick is max(12, 4, 0.8) = 12.
    const double jump = std::max({120.0 * median_span, 1500.0 * move, 0.03 * std::fabs(median_close)});
    const double wick = std::max({24.0 * median_span, 400.0 * move, 0.008 * std::fabs(median_close)});
    // An open or close beyond the limit discards the candle, whereas a long wick alone is
    // shortened. With the limits 60 and 12 around 100, a body of 100 to 101 with a high of 130
    // keeps a high of 113.
    if (std::fabs(o - median_close) > jump || std::fabs(c - median_close) > jump) return std::nullopt;
    h = std::min(h, std::max(o, c) + wick);
    l = std::max(l, std::min(o, c) - wick);
    // A clipped wick can still pass the limit when the body is near it: with the same numbers a
    // close of 155 allows a high of 167, which is 67 from the median, so the candle is dropped.
    if (std::fabs(h - median_close) > jump || std::fabs(l - median_close) > jump ||
        std::fabs(o - median_close) > jump || std::fabs(c - median_close) > jump) {
      return std::nullopt;
    }
  }
  return Candle{candle.time, o, std::max({h, o, c}), std::min({l, o, c}), c, candle.volume};
}

}  // namespace

// Recomputes the medians on every call. For a run of candles against one reference,
// _sanitize_candle_with takes statistics worked out once.
std::optional<Candle> NativeChartView::_sanitize_candle(const Candle& candle, const QList<Candle>* reference) const {
  return sanitize_with(*this, candle, _recent_reference_stats(reference));
}

std::optional<Candle> NativeChartView::_sanitize_candle_with(
    const Candle& candle, const std::optional<std::pair<double, double>>& stats) const {
  return sanitize_with(*this, candle, stats);
}

QList<Candle> NativeChartView::_sanitize_candle_list(const QList<Candle>& candles) const {
  // Each candle is judged against the last 240 accepted ones. Their medians
  // are needed only when the candle comes near a limit: the median close lies
  // between the window's least and greatest close and the median span is at
  // least its floor, which bounds both limits from below. A candle inside
  // those bounds passes unclipped whatever the medians are (every step is
  // monotonic), so only the rare others pay for the exact statistics.
  QList<Candle> accepted;
  accepted.reserve(candles.size());
  ExtremeWindow<std::less<double>> least;
  ExtremeWindow<std::greater<double>> greatest;
  const double move = _price_min_move > 0 ? _price_min_move : 0.01;
  const double span_floor = std::max(move, 1e-8);
  for (const Candle& candle : candles) {
    std::optional<Candle> clean;
    const qsizetype n = accepted.size();
    if (n > 0 && finite_candle(candle)) {
      // The window counts accepted candles, not input positions, so rejected ones neither fill it
      // nor shift the medians.
      const qsizetype first = std::max<qsizetype>(0, n - kStatsWindow);
      least.expire_below(first);
      greatest.expire_below(first);
      const double lo = least.value();
      const double hi = greatest.value();
      // The smallest absolute value the median close can have: the least close when all are
      // positive, the negated greatest when all are negative, and 0 when the window touches or
      // spans zero.
      const double abs_floor = lo > 0 ? lo : (hi < 0 ? -hi : 0.0);
      const double jump = std::max({120.0 * span_floor, 1500.0 * move, 0.03 * abs_floor});
      const double wick = std::max({24.0 * span_floor, 400.0 * move, 0.008 * abs_floor});
      const double o = _quantize_price(candle.open);
      const double c = _quantize_price(candle.close);
      const double h = std::max({_quantize_price(candle.high), o, c});
      const double l = std::min({_quantize_price(candle.low), o, c});
      // With closes from 100 to 102 and a move of 0.01, jump is 15 and wick is 4. A candle from
      // 100 to 103 with a body of 101 to 102 passes: 103 - 100 and 102 - 100 are within 15, and
      // both wicks are within 4. Open and close need no test of their own, as they lie between low
      // and high.
      if (h - lo <= jump && hi - l <= jump && h <= std::max(o, c) + wick && l >= std::min(o, c) - wick) {
        clean = Candle{candle.time, o, h, l, c, candle.volume};
      } else {
        const qsizetype m = std::min<qsizetype>(kStatsWindow, n);
        clean = sanitize_with(*this, candle,
                              _reference_stats_of(std::span<const Candle>(accepted.constData() + n - m,
                                                                          static_cast<std::size_t>(m))));
      }
    } else if (n == 0) {
      // The first accepted candle has nothing to be compared with and becomes the reference for
      // the next. A later non-finite candle reaches neither branch and is skipped.
      clean = sanitize_with(*this, candle, std::nullopt);
    }
    if (!clean) continue;
    // Pushed before the append, so the size is the index the candle is about to get. Both windows
    // must receive each accepted close, or their indexes no longer match the list.
    least.push(accepted.size(), clean->close);
    greatest.push(accepted.size(), clean->close);
    accepted.append(*clean);
  }
  return accepted;
}

QList<Candle> NativeChartView::_coalesce_candles(const QList<Candle>& candles) const {
  // Series arrive clean almost always (ascending, one per time, high and low
  // already covering open and close): such a list is its own result.
  const bool clean = std::adjacent_find(candles.cbegin(), candles.cend(), [](const Candle& a, const Candle& b) {
                       return !(a.time < b.time);
                     }) == candles.cend() &&
                     std::all_of(candles.cbegin(), candles.cend(), [](const Candle& c) {
                       return finite_candle(c) && c.high == std::max({c.high, c.open, c.close}) &&
                              c.low == std::min({c.low, c.open, c.close});
                     });
  if (clean) return candles;
  const auto by_time = [](const Candle& a, const Candle& b) { return a.time < b.time; };
  // Only an unsorted list pays for a copy and a sort.
  QList<Candle> sorted;
  const bool ascending = std::is_sorted(candles.cbegin(), candles.cend(), by_time);
  if (!ascending) {
    sorted = candles;
    // The sort must be stable: it keeps candles of equal time in input order, on which the
    // last-wins rule below depends.
    std::stable_sort(sorted.begin(), sorted.end(), by_time);
  }
  const QList<Candle>& source = ascending ? candles : sorted;
  QList<Candle> out;
  out.reserve(source.size());
  for (const Candle& c : source) {
    // Dropped before the duplicate test, so a broken repeat cannot replace a valid candle of the
    // same time.
    if (!finite_candle(c)) continue;
    Candle copy = c;
    copy.high = std::max({c.high, c.open, c.close});
    copy.low = std::min({c.low, c.open, c.close});
    if (!out.isEmpty() && out.constLast().time == copy.time) {
      out.last() = copy;  // the last in input order wins
    } else {
      out.append(copy);
    }
  }
  return out;
}

// Merging comes first, because the sanitising window is meaningful only in time order. Payloads
// that are not an array, or that leave no candle, give an empty list and leave _timeframe_seconds
// as it was.
QList<Candle> NativeChartView::_parse_candles(const Json& payloads) {
  QList<Candle> converted;
  if (payloads.is_array()) {
    converted.reserve(static_cast<qsizetype>(payloads.size()));
    for (const Json& p : payloads) {
      if (auto c = Candle::from_mapping(p)) converted.append(*c);
    }
  }
  QList<Candle> result = _sanitize_candle_list(_coalesce_candles(converted));
  if (!result.isEmpty()) {
    const int spacing = _infer_candle_spacing(result);
    if (spacing > 0) _timeframe_seconds = spacing;
  }
  return result;
}

// Uses the median distance, so occasional gaps do not count: steps of 60, 60 and 3600 seconds give
// 60. With fewer than two candles or no positive step, the context timeframe decides.
int NativeChartView::_infer_candle_spacing(const QList<Candle>& candles) const {
  const int fallback = _safe_tf_to_seconds(_ctx_tf);
  if (candles.size() < 2) return fallback;
  std::vector<double> diffs;
  diffs.reserve(static_cast<std::size_t>(candles.size()));
  for (qsizetype i = 1; i < candles.size(); ++i) {
    const qint64 d = candles.at(i).time - candles.at(i - 1).time;
    if (d > 0) diffs.push_back(static_cast<double>(d));
  }
  if (diffs.empty()) return fallback;
  return static_cast<int>(upper_median(std::move(diffs)));
}

// ---- gapless time index --------------------------------------------------------------

void NativeChartView::_rebuild_gapless_time_index() {
  // The times are read from the bars: only what depends on them is redone.
  _after_time_index_changed();
}

// The index is notified before the limits and overlays that follow from it are refreshed. The
// context key holds the trimmed upper-case symbol and timeframe, with an empty timeframe standing
// for M1.
void NativeChartView::_after_time_index_changed() {
  _timestamps.changed();
  QString tf = _ctx_tf.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  _plot_time_index_context_key = std::make_pair(_ctx_symbol.trimmed().toUpper(), tf);
  _apply_x_zoom_limits();
  if (_trading_layer) _trading_layer->refresh_history_trade_overlays();
}

void NativeChartView::_apply_x_zoom_limits() {
  if (!_view_box) return;
  const double step = std::max(_plot_bar_step, 1e-6);
  const double n = static_cast<double>(_timestamps.size());
  const int right_bars = std::max({120, _future_pan_right_slack_bars, _max_visible_candles,
                                   _default_visible_candles + _default_right_margin_bars});
  canvas::ViewLimits limits = _view_box->limits();
  limits.xMin = -step * std::max(8, _lazy_history_left_slack_bars);
  // With 500 bars, a step of 1 and 120 bars of slack, the right limit is 499 + 120 = 619. With no
  // bars the first term would be negative and is held at 0, leaving just the slack.
  limits.xMax = std::max(0.0, (n - 1) * step) + step * right_bars;
  const double min_span = std::max(step * _min_visible_candles, 2 * step);
  limits.minXRange = min_span;
  // Held at or above the minimum span, so the limits stay consistent even when the configured
  // maximum is smaller.
  limits.maxXRange = std::max(min_span, step * std::max(_min_visible_candles, _max_visible_candles));
  _view_box->setLimits(limits);
}

// Bars at 0, 60 and 600 with a timeframe of 60 and a step of 1 sit at x 0, 1 and 2. Time 90 maps
// to 1.5, and 660 lies one bar past the end at 3, or at 2 when clamped. Without bars the time
// itself serves as x, as in the reverse mapping.
double NativeChartView::_plot_x_for_time(double time_value, bool clamp) const {
  const double step = std::max(_plot_bar_step, 1e-6);
  const double tf = std::max(_timeframe_seconds, 1.0);
  const qsizetype n = _timestamps.size();
  if (n == 0) return std::isfinite(time_value) ? time_value : 0.0;
  // The bound stays below the qint64 maximum of about 9.22e18, so the cast is defined. Times that
  // fail it are treated as 0.
  const qint64 ts = std::isfinite(time_value) && std::fabs(time_value) < 9e18
                        ? static_cast<qint64>(std::nearbyint(time_value))
                        : 0;
  const qsizetype i = std::lower_bound(_timestamps.cbegin(), _timestamps.cend(), ts) - _timestamps.cbegin();
  if (i < n && _timestamps.at(i) == ts) return static_cast<double>(i) * _plot_bar_step;  // a held bar time
  if (i == 0) return clamp ? 0.0 : static_cast<double>(ts - _timestamps.first()) / tf * step;
  if (i == n) {
    const double last = static_cast<double>(n - 1) * step;
    return clamp ? last : last + static_cast<double>(ts - _timestamps.last()) / tf * step;
  }
  // Measured in timeframes from the bar on the left and capped at one slot. With bars at 60 and
  // 600, time 300 is four timeframes on and lands on the next bar's position, keeping the mapping
  // ascending across a gap.
  const double offset = std::clamp(static_cast<double>(ts - _timestamps.at(i - 1)) / tf, 0.0, 1.0);
  return (static_cast<double>(i - 1) + offset) * step;
}

// Continuous reverse of _plot_x_for_time, without snapping: for bars at 0, 60 and 600, x 1.5 gives
// 60 + 0.5 * 60 = 90. Inside a gap it advances by the timeframe only, so x 1.9 gives 114 and the
// jump to 600 comes at x 2.
double NativeChartView::_time_value_for_plot_x(double x, bool clamp) const {
  const qsizetype n = _timestamps.size();
  if (n == 0) return std::isfinite(x) ? x : 0.0;
  if (!std::isfinite(x)) x = 0.0;
  const double step = std::max(_plot_bar_step, 1e-6);
  const double tf = std::max(_timeframe_seconds, 1.0);
  const double slot = x / step;
  const double first = static_cast<double>(_timestamps.first());
  const double last = static_cast<double>(_timestamps.last());
  if (slot <= 0) return clamp ? first : first + slot * tf;
  if (slot >= static_cast<double>(n - 1)) return clamp ? last : last + (slot - static_cast<double>(n - 1)) * tf;
  const auto left = static_cast<qsizetype>(std::floor(slot));
  const double frac = std::clamp(slot - static_cast<double>(left), 0.0, 1.0);
  return static_cast<double>(_timestamps.at(left)) + frac * tf;
}

// Snaps to a held bar between the first and last one, unlike _time_value_for_plot_x. Beyond them
// it extrapolates by the timeframe and rounds to a whole number unless clamped.
qint64 NativeChartView::_time_for_plot_x(double x, bool clamp) const {
  const qsizetype n = _timestamps.size();
  auto rounded = [](double v) -> qint64 {
    if (!std::isfinite(v) || std::fabs(v) > 9e18) return 0;
    return static_cast<qint64>(std::nearbyint(v));
  };
  if (n == 0) return rounded(x);
  if (!std::isfinite(x)) x = 0.0;
  const double step = std::max(_plot_bar_step, 1e-6);
  const double tf = std::max(_timeframe_seconds, 1.0);
  const double slot = x / step;
  if (slot <= 0) return clamp ? _timestamps.first() : rounded(static_cast<double>(_timestamps.first()) + slot * tf);
  if (slot >= static_cast<double>(n - 1)) {
    return clamp ? _timestamps.last()
                 : rounded(static_cast<double>(_timestamps.last()) + (slot - static_cast<double>(n - 1)) * tf);
  }
  const auto left = static_cast<qsizetype>(std::floor(slot));
  const qsizetype right = std::min(n - 1, left + 1);
  // Exactly halfway goes to the left bar: for bars at 0, 60 and 600, x 1.5 gives 60 and x 1.6
  // gives 600.
  return (slot - static_cast<double>(left)) <= 0.5 ? _timestamps.at(left) : _timestamps.at(right);
}

// Measures elapsed time rather than bar count, so gaps in view are included: x 0 to 2 over bars at
// 0, 60 and 600 gives 600. Left unclamped, so empty space beside the bars counts too. The result
// is at least one timeframe and at least a minute.
qint64 NativeChartView::_visible_time_span_seconds() const {
  const qint64 floor = static_cast<qint64>(std::max(_timeframe_seconds, 60.0));
  if (_timestamps.size() < 2) return floor;
  const auto range = _view_range();
  if (!range) return floor;
  const qint64 span = std::llabs(_time_for_plot_x(range->x.hi, false) - _time_for_plot_x(range->x.lo, false));
  return std::max(span, floor);
}

}  // namespace orvanta
