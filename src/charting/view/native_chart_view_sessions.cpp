// The sessions overlay of the chart view: the configuration, the two caches
// (candles grouped once per candle set, scene projection per view) and the
// payload the overlay item paints.

#include <algorithm>
#include <cmath>

#include "charting/view/chart_sessions_overlay_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "charting/view/session_overlay_builder.h"

namespace orvanta {

namespace {

// Times are shown unless the config holds a boolean false: a missing key, a config that is no
// object, and a value of another type such as 0 all count as true.
bool show_times_of(const Json& cfg) {
  if (!cfg.is_object()) return true;
  const auto it = cfg.find("show_times");
  return it == cfg.end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace

// Anything but an object is stored as an empty one, so the later lookups always work on an object.
// Both caches are dropped, and the payload is rebuilt before the call returns.
void NativeChartView::set_sessions_config(const Json& cfg) {
  _sessions_cfg = cfg.is_object() ? cfg : Json::object();
  _reset_session_overlay_cache(true);
  _rebuild_session_overlay_payload();
}

// Clearing only the index key makes the next rebuild project again from the grouped candles;
// clear_source makes it group them again too. The payload itself stays in place until that rebuild
// replaces it.
void NativeChartView::_reset_session_overlay_cache(bool clear_source) {
  _session_overlay_index_key.clear();
  if (!clear_source) return;
  _session_overlay_source_key.clear();
  _session_overlay_source_cache = SessionOverlaySource{};
}

bool NativeChartView::_session_overlay_visible() const { return SessionOverlayBuilder::overlay_visible(_sessions_cfg); }

std::optional<int> NativeChartView::_parse_session_time_minutes(const QString& value) {
  return SessionOverlayBuilder::parse_time_minutes(value);
}

bool NativeChartView::_session_in_window(int minute, std::optional<int> start, std::optional<int> end) {
  return SessionOverlayBuilder::in_window(minute, start, end);
}

// Goes from time to plot x to scene. The 0.0 is only a placeholder height, since just the x of the
// mapped point is used; a result that is not finite becomes nullopt so callers can skip the item.
std::optional<double> NativeChartView::_scene_x_for_time(double time) const {
  if (!std::isfinite(time)) return std::nullopt;
  const double x = _plot_x_for_time(time, false);
  const auto p = _scene_pos_for_plot_point(x, 0.0);
  if (!p || !std::isfinite(p->x())) return std::nullopt;
  return p->x();
}

// Works in two stages, each guarded by its own key: grouping the candles, which does not depend on
// the view, and projecting the groups into scene coordinates. Panning or zooming therefore repeats
// only the second. Every way out syncs the overlay item.
void NativeChartView::_rebuild_session_overlay_payload() {
  using B = SessionOverlayBuilder;
  auto sync = [this] {
    if (_sessions_overlay) _sessions_overlay->sync_geometry();
  };
  const bool show_times = show_times_of(_sessions_cfg);
  // An empty payload replaces the old one, so nothing stale is left to paint. The index key must
  // go with it: if kept, showing the overlay again in an unchanged view would match the key and
  // leave the empty payload in place.
  if (!_session_overlay_visible() || _all_candles.isEmpty()) {
    auto empty = std::make_shared<SessionOverlayPayload>();
    empty->show_times = show_times;
    _session_overlay_payload_cache = std::move(empty);
    _session_overlay_index_key.clear();
    sync();
    return;
  }

  // Every loaded candle: a replay cut does not narrow the overlay.
  const std::span<const Candle> candles(_all_candles.constData(), static_cast<std::size_t>(_all_candles.size()));
  const B::Zones zones = B::resolve_zones(_sessions_cfg);
  const B::Minutes minutes = B::parse_minutes(_sessions_cfg);
  const QString source_key = B::source_key(candles, _sessions_cfg, zones, minutes);
  const double tf_seconds = _safe_tf_to_seconds(_ctx_tf);
  if (source_key != _session_overlay_source_key) {
    double step = _infer_candle_spacing(_all_candles);
    // The negated test also catches NaN. The fallback is the timeframe but at least a minute: 300
    // stays 300, while 0 becomes 60.
    if (!(step > 0)) step = std::max(60.0, tf_seconds);
    _session_overlay_source_cache = B::build_source(candles, _sessions_cfg, zones, minutes, step);
    _session_overlay_source_key = source_key;
    ++_session_overlay_source_builds;
  }

  const auto range = _view_range();
  const QRectF rect = _plot_data_scene_rect();
  const QString text_color = _chart_price_text_color();
  QString key = source_key;
  // Fixed decimals make the key a plain text compare, and movements too small to show in them
  // reuse the projection. Without a range this part is left out and nothing is clipped by time
  // below.
  if (range) {
    key += QLatin1Char('|') + QString::number(range->x.lo, 'f', 6) + QLatin1Char(',') +
           QString::number(range->x.hi, 'f', 6) + QLatin1Char('|') + QString::number(range->y.lo, 'f', 8) +
           QLatin1Char(',') + QString::number(range->y.hi, 'f', 8);
  }
  // The payload stores scene coordinates, the text colour and the times flag, so a change in any
  // of them has to alter the key.
  key += QLatin1Char('|') + QString::number(rect.left(), 'f', 2) + QLatin1Char(',') +
         QString::number(rect.top(), 'f', 2) + QLatin1Char(',') + QString::number(rect.width(), 'f', 2) +
         QLatin1Char(',') + QString::number(rect.height(), 'f', 2) + QLatin1Char('|') + text_color +
         (show_times ? QStringLiteral("|1") : QStringLiteral("|0"));
  if (key == _session_overlay_index_key) {
    sync();
    return;
  }

  const SessionOverlaySource& src = _session_overlay_source_cache;
  std::optional<std::pair<double, double>> window;
  if (range) {
    // Plot x is turned back into time so that records can be rejected before they are projected.
    // The ends are put in order for the searches below, then padded: with a step of 900 and a
    // timeframe of 300 the pad is max(1800, 1200) = 1800 seconds. If either end is not finite the
    // window stays unset and everything is projected.
    double a = _time_value_for_plot_x(range->x.lo, false);
    double b = _time_value_for_plot_x(range->x.hi, false);
    if (std::isfinite(a) && std::isfinite(b)) {
      if (a > b) std::swap(a, b);
      const double pad = std::max(2.0 * src.step_sec, 4.0 * tf_seconds);
      window = std::make_pair(a - pad, b + pad);
    }
  }
  auto inside = [&window](double lo, double hi) { return !window || (hi >= window->first && lo <= window->second); };

  auto payload = std::make_shared<SessionOverlayPayload>();
  payload->show_times = show_times;
  const auto enabled_it = _sessions_cfg.find("enabled");
  // Only a boolean true turns the boxes on. The flag does not govern the separators, which have
  // their own switches further down.
  const bool enabled = enabled_it != _sessions_cfg.end() && enabled_it->is_boolean() && enabled_it->get<bool>();
  if (enabled) {
    for (const SessionRecord& r : src.sessions) {
      // One step is added so that the box reaches past end_t by a bar: 36000 with a step of 300
      // ends at 36300.
      const double end = static_cast<double>(r.end_t) + src.step_sec;
      if (!inside(static_cast<double>(r.start_t), end)) continue;
      const auto left = _scene_x_for_time(static_cast<double>(r.start_t));
      const auto right = _scene_x_for_time(end);
      const auto top = _scene_y_for_price(r.hi);
      const auto bottom = _scene_y_for_price(r.lo);
      // Scene y grows downwards, so a proper box has bottom greater than top. A session whose high
      // equals its low has no height and is dropped here.
      if (!left || !right || !top || !bottom || *right <= *left || *bottom <= *top) continue;
      payload->sessions.push_back(SessionBoxEntry{*left, *right, *top, *bottom, (*top + *bottom) / 2.0, r.fill, r.fill,
                                                  r.alpha, r.label, text_color});
    }
  }
  // Paired by index with B::separators(), so the order must match and a kind added there needs its
  // list here.
  const std::vector<qint64>* lists[] = {&src.day, &src.week, &src.month};
  for (std::size_t i = 0; i < B::separators().size(); ++i) {
    const B::SeparatorKind& kind = B::separators()[i];
    // Taken before the on/off test, so the payload has an entry for each kind, empty when that
    // kind is off.
    std::vector<SeparatorEntry>& out = payload->separators[QString::fromLatin1(kind.name)];
    if (!B::separator_on(_sessions_cfg, kind.name)) continue;
    const auto [color, opacity] = B::separator_style(_sessions_cfg, kind);
    const std::vector<qint64>& times = *lists[i];
    // Sorted by time: only the slice inside the window is projected.
    auto first = times.begin();
    auto last = times.end();
    if (window) {
      // Both ends are inclusive: for a window of 1000 to 2000 and times 900, 1000, 1500, 2000,
      // 2100 the slice is 1000, 1500, 2000.
      first = std::lower_bound(times.begin(), times.end(), window->first,
                               [](qint64 t, double v) { return static_cast<double>(t) < v; });
      last = std::upper_bound(first, times.end(), window->second,
                              [](double v, qint64 t) { return v < static_cast<double>(t); });
    }
    for (auto it = first; it != last; ++it) {
      const qint64 t = *it;
      const auto x = _scene_x_for_time(static_cast<double>(t));
      if (!x) continue;
      out.push_back(SeparatorEntry{*x, color, opacity, B::separator_label(kind, t, zones.calendar), text_color});
    }
  }
  _session_overlay_payload_cache = std::move(payload);
  // Stored together with its payload, because a matching key makes the next call return without
  // building one.
  _session_overlay_index_key = key;
  sync();
}

}  // namespace orvanta
