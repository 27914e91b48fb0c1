// Drag holds and the sync suspension that keeps a chart's trade lines still
// while the user drags one.

#include <cmath>

#include "ui/window/trade_rays_manager.h"

namespace orvanta {

// Reads the JSON number through _safe_float, then applies the same range test as the overload
// below, so JSON values and plain doubles follow one rule.
std::optional<double> TradeRaysManager::_normalize_level(const Json& value) {
  const std::optional<double> d = _safe_float(value);
  return _normalize_level(d);
}

// Zero, negative, NaN and infinite values all become nullopt, so "no level" has a single form and
// callers need only test has_value().
std::optional<double> TradeRaysManager::_normalize_level(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
  return value;
}

// Two absent levels count as equal, so 0 against nullopt is no change while 1.1 against nullopt is
// one. The 1e-12 tolerance absorbs floating-point noise.
bool TradeRaysManager::_levels_changed(std::optional<double> a, std::optional<double> b) {
  a = _normalize_level(a);
  b = _normalize_level(b);
  if (!a || !b) return a.has_value() != b.has_value();
  return std::fabs(*a - *b) > 1e-12;
}

// Chooses between the reported levels and the dragged ones, so that a report still carrying the
// old stop does not pull the line back. Both levels are returned from the same source, never one
// of each.
TradeRaysManager::LevelPair TradeRaysManager::_apply_position_drag_hold(int chart_id, const PositionUid& uid,
                                                                         std::optional<double> sl,
                                                                         std::optional<double> tp) {
  sl = _normalize_level(sl);
  tp = _normalize_level(tp);
  const auto it = _position_drag_state.find({chart_id, uid});
  if (it == _position_drag_state.end()) return {sl, tp};
  const PositionDragState& st = it->second;
  // The report has caught up with the drag and nothing is queued or in flight, so the hold ends
  // here even if hold_until_ms lies ahead.
  if (!_levels_changed(sl, st.desired_sl) && !_levels_changed(tp, st.desired_tp) && !st.dirty && !st.inflight) {
    _position_drag_state.erase(it);
    return {sl, tp};
  }
  // dirty and inflight keep the dragged levels whatever the clock says; the deadline matters once
  // both are false.
  if (st.dirty || st.inflight || st.hold_until_ms > _host->now_ms()) return {st.desired_sl, st.desired_tp};
  _position_drag_state.erase(it);
  return {sl, tp};
}

bool TradeRaysManager::_position_drag_active(int chart_id, const PositionUid& uid) {
  const auto it = _position_drag_state.find({chart_id, uid});
  if (it == _position_drag_state.end()) return false;
  const PositionDragState& st = it->second;
  return st.dirty || st.inflight || st.hold_until_ms > _host->now_ms();
}

void TradeRaysManager::_on_chart_trade_tool_mode_changed(int panel_index, const QString& mode, bool active) {
  const QString m = mode.trimmed().toLower();
  // Magic and Parallel interactions never hold the lines.
  if (m != QLatin1String("trade_line_drag") && m != QLatin1String("trade_bracket_drag") &&
      m != QLatin1String("pending_line_drag")) {
    return;
  }
  std::optional<int> chart;
  try {
    chart = _host->chart_id_at_index(panel_index);
  } catch (...) {
  }
  // Panel indexes start at 0 and chart ids at 1, so index 0 falls back to chart 1 when the host
  // throws or has no id.
  const int chart_id = chart.value_or(panel_index + 1);
  const std::int64_t now = _host->now_ms();
  if (active) {
    _trade_chart_sync_ui_modes[chart_id].insert(m);
    std::int64_t& hold = _trade_chart_sync_ui_hold_until_ms[chart_id];
    // std::max keeps a later deadline that is already set.
    hold = std::max(hold, now + 900);
    return;
  }
  auto modes = _trade_chart_sync_ui_modes.find(chart_id);
  if (modes != _trade_chart_sync_ui_modes.end()) {
    modes->second.erase(m);
    if (modes->second.empty()) _trade_chart_sync_ui_modes.erase(modes);
  }
  // Runs once no drag mode is left on the chart. This assigns rather than extends: a drag begun at
  // 0 ms and ended at 100 ms holds until 750, not 900.
  if (_trade_chart_sync_ui_modes.count(chart_id) == 0) _trade_chart_sync_ui_hold_until_ms[chart_id] = now + 650;
}

bool TradeRaysManager::_trade_chart_sync_is_suspended(int chart_id) {
  if (chart_id <= 0) return false;
  // One held position suspends the whole chart, because a flush rebuilds its lines together.
  for (const auto& [key, st] : _position_drag_state) {
    if (key.first == chart_id && (st.dirty || st.inflight || st.hold_until_ms > _host->now_ms())) return true;
  }
  const auto modes = _trade_chart_sync_ui_modes.find(chart_id);
  if (modes != _trade_chart_sync_ui_modes.end() && !modes->second.empty()) return true;
  const auto hold = _trade_chart_sync_ui_hold_until_ms.find(chart_id);
  return hold != _trade_chart_sync_ui_hold_until_ms.end() && hold->second > _host->now_ms();
}

}  // namespace orvanta
