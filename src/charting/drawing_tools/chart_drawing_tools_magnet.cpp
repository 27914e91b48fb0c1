// The magnet of the drawing companion: snapping points to bar times and to
// candle values, the hover position, and the magnet button with its menu.

#include <algorithm>
#include <cmath>
#include <limits>

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidget>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"
#include "core/contained_call.h"

namespace orvanta {

namespace {

// Pulls a point to the nearest bar time and, while the magnet is on, to a nearby open, high, low
// or close. Hovering goes through _magnet_hover_values to _magnet_snap_point, which asks
// _nearest_candle_for_snap for a candle and compares pixel distances with the active threshold.
// The on/off flag, the mode and both thresholds live in the view, and the button and menu only
// mirror them. A menu choice enters through _set_magnet_state, which stores the new state first,
// then refreshes what depends on it and finally syncs the controls.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A plot dimension in pixels: the viewport's, else the widget's, else 240;
// never below 80 so a collapsed plot does not blow the thresholds up.
double plot_pixels(const NativeChartView& view, bool vertical) {
  double px = 0.0;
  if (canvas::PlotCanvas* plot = view.plot_widget()) {
    if (QWidget* vp = plot->viewport()) px = vertical ? vp->height() : vp->width();
    if (px <= 0.0) px = vertical ? plot->height() : plot->width();
  }
  if (px <= 0.0) px = 240.0;
  return std::max(px, 80.0);
}

}  // namespace

// Anything unknown, including an empty string, becomes soft. Readers of the view's mode normalize
// it again, so they do not depend on what was stored.
QString ChartDrawingTools::_normalize_magnet_mode(const QString& mode) {
  const QString m = mode.trimmed().toLower();
  return VALID_MAGNET_MODES.contains(m) ? m : QStringLiteral("soft");
}

double ChartDrawingTools::_active_magnet_threshold_px() const {
  if (_normalize_magnet_mode(_view._magnet_mode) == QLatin1String("hard")) {
    // Hard mode does not reach less far than soft: with a soft threshold of 12 and a hard one of 8
    // the result is 12.
    return std::max(_view._magnet_snap_threshold_px, _view._magnet_hard_threshold_px);
  }
  return _view._magnet_snap_threshold_px;
}

QString ChartDrawingTools::_magnet_mode_label() const {
  return _normalize_magnet_mode(_view._magnet_mode) == QLatin1String("hard") ? QStringLiteral("Hard")
                                                                              : QStringLiteral("Soft");
}

// ---- snapping --------------------------------------------------------------------------

std::pair<std::optional<Candle>, double> ChartDrawingTools::_nearest_candle_for_snap(double time_value) const {
  const auto range = _view._view_range();
  QList<Candle> candidates;
  if (range) candidates = _view._visible_candles_for_range(range->x.lo, range->x.hi);
  // With no view range, or none of its candles found, the search falls back to the wider candle
  // list.
  if (candidates.isEmpty()) {
    const std::span<const Candle> shown = _view._shown_or_all_candles();
    candidates = QList<Candle>(shown.begin(), shown.end());
  }
  if (candidates.isEmpty()) return {std::nullopt, kInfinity};

  // The binary search relies on the candles being in ascending time order.
  const auto first_not_before = std::lower_bound(
      candidates.cbegin(), candidates.cend(), time_value,
      [](const Candle& c, double t) { return static_cast<double>(c.time) < t; });
  const Candle* chosen = nullptr;
  if (first_not_before == candidates.cbegin()) {
    chosen = &candidates.first();
  } else if (first_not_before == candidates.cend()) {
    chosen = &candidates.last();
  } else {
    const Candle& after = *first_not_before;
    const Candle& before = *(first_not_before - 1);
    // An exact middle goes to the earlier candle: between 100 and 160, a time of 130 picks 100.
    chosen = (time_value - static_cast<double>(before.time)) <= (static_cast<double>(after.time) - time_value) ? &before
                                                                                                                : &after;
  }
  const Candle candle = *chosen;
  if (!range) return {candle, kInfinity};
  const double span = std::max({range->x.span(), 0.7, 1.0});
  // Plot units are scaled to pixels: on a plot 600 px wide that spans 100 units, half a unit is 3
  // px. The floor on span keeps the divisor from reaching zero.
  const double dx = std::abs(_view._plot_x_for_time(static_cast<double>(candle.time), false) -
                             _view._plot_x_for_time(time_value, false)) *
                    plot_pixels(_view, false) / span;
  return {candle, std::isfinite(dx) ? dx : kInfinity};
}

std::pair<qint64, double> ChartDrawingTools::_magnet_snap_point(const QString& tool, double x, double y,
                                                               bool allow_magnet) const {
  // The time snaps to a bar whatever the magnet's state. Every early return below keeps the raw
  // price with that snapped time.
  const qint64 time = _view._snap_time(x, false);
  if (!allow_magnet || !_view._magnet_enabled || !MAGNET_ALLOWED_TOOLS.contains(tool.trimmed().toLower())) {
    return {time, y};
  }
  try {
    const auto [candle, dx_px] = _nearest_candle_for_snap(static_cast<double>(time));
    if (!candle) return {time, y};
    const auto range = _view._view_range();
    if (!range) return {time, y};
    const double min_move = _view._price_min_move > 0.0 ? _view._price_min_move : 0.01;
    // Converts the pixel threshold into a price distance: a range of 50 to 60 on 400 px is 0.025
    // per pixel, so 10 px allow 0.25. The floor from the minimum move keeps the threshold above
    // zero on a flat range.
    const double price_per_px = std::max(std::abs(range->y.hi - range->y.lo) / plot_pixels(_view, true), min_move / 8.0);
    const double threshold_px = _active_magnet_threshold_px();
    const double price_threshold = price_per_px * threshold_px;
    // Ties go to the earlier of open, high, low, close.
    double best = candle->open;
    for (double v : {candle->high, candle->low, candle->close}) {
      if (std::abs(v - y) < std::abs(best - y)) best = v;
    }
    // Both directions must be close enough. Sideways the limit is looser, at least 18 px: a
    // threshold of 10 gives max(15, 18) = 18.
    if (dx_px <= std::max(1.5 * threshold_px, 18.0) && std::abs(best - y) <= price_threshold) return {time, best};
  } catch (...) {
  }
  return {time, y};
}

std::tuple<double, double, qint64> ChartDrawingTools::_magnet_hover_values(double x_value, double y_value) const {
  const qint64 time = _view._snap_time(x_value, false);
  // With trading mode on or the magnet off the position stays exactly under the pointer, though
  // the returned time is still that of a bar.
  if (_view._magic_trade_enabled || !_view._magnet_enabled) return {x_value, y_value, time};
  const QString tool = _view._tool_mode.isEmpty() ? QStringLiteral("cursor") : _view._tool_mode;
  const auto [t, p] = _magnet_snap_point(tool, x_value, y_value);
  double px = x_value;
  try {
    const double mapped = _view._plot_x_for_time(static_cast<double>(t), false);
    // A mapping that throws or is not finite leaves the raw x in place.
    if (std::isfinite(mapped)) px = mapped;
  } catch (...) {
  }
  return {px, p, t};
}

// ---- state, button and menu --------------------------------------------------------------

void ChartDrawingTools::_set_magnet_state(bool enabled, const std::optional<QString>& mode) {
  // No mode means keep the current one, so switching off does not forget whether the magnet was
  // soft or hard.
  if (mode) _view._magnet_mode = _normalize_magnet_mode(*mode);
  _view._magnet_enabled = enabled;
  // A shape being drawn is rendered again at once, so its preview does not wait for the next mouse
  // move.
  if (_view._draft_shape) guarded([&] { _render_draft_preview(); });
  if (_view._tool_mode == QLatin1String("cursor")) {
    guarded([&] { _view._show_cursor_immediately(); });
  } else if (_view._tool_mode == QLatin1String("pointer")) {
    guarded([&] { _view._refresh_pointer_hover_state(); });
    guarded([&] { _view._hide_local_crosshair(); });
  }
  _sync_tool_action_states();
}

void ChartDrawingTools::_configure_magnet_action_button(QToolButton* button) {
  if (!button) return;
  try {
    button->setCheckable(true);
    // The press opens the menu; only the menu switches the magnet.
    button->setPopupMode(QToolButton::InstantPopup);
    if (QMenu* menu = _ensure_magnet_action_menu()) button->setMenu(menu);
  } catch (...) {
  }
  _sync_tool_action_states();
}

QMenu* ChartDrawingTools::_ensure_magnet_action_menu() {
  // Built once and then reused. The tools panel is the menu's parent and owns it, so without a
  // panel there is nothing to build yet.
  if (_view._magnet_action_menu) return _view._magnet_action_menu;
  if (!_view._tools_panel) return nullptr;
  auto* menu = new QMenu(_view._tools_panel);
  NativeChartView* view = &_view;
  const auto add = [&](const char* key, const QString& label, bool on, const char* mode) {
    QAction* action = menu->addAction(label);
    action->setCheckable(true);
    // The view is the connection's context, so the handler goes away with it. The companion is
    // looked up at each trigger instead of being captured, and `mode` may be kept as a bare
    // pointer because callers pass string literals.
    QObject::connect(action, &QAction::triggered, view, [view, on, mode] {
      try {
        if (ChartDrawingTools* tools = view->drawing_tools()) {
          tools->_set_magnet_state(on, mode ? std::optional<QString>(QLatin1String(mode)) : std::nullopt);
        }
      } catch (...) {
      }
    });
    // These keys must equal the normalized mode names plus "off", since _sync_magnet_menu_actions
    // compares them to choose the checked entry.
    _view._magnet_menu_actions.insert(QLatin1String(key), action);
  };
  add("off", QStringLiteral("Off"), false, nullptr);
  menu->addSeparator();
  add("soft", QStringLiteral("Soft"), true, "soft");
  add("hard", QStringLiteral("Hard"), true, "hard");
  _view._magnet_action_menu = menu;
  _sync_magnet_menu_actions();
  return menu;
}

void ChartDrawingTools::_refresh_magnet_action_menu_labels() {
  const auto px = [](double v) { return QString::number(std::llround(v)); };
  if (QAction* a = _view._magnet_menu_actions.value(QStringLiteral("off"), nullptr)) a->setText(QStringLiteral("Off"));
  if (QAction* a = _view._magnet_menu_actions.value(QStringLiteral("soft"), nullptr)) {
    a->setText(QStringLiteral("Soft (%1 px)").arg(px(_view._magnet_snap_threshold_px)));
  }
  if (QAction* a = _view._magnet_menu_actions.value(QStringLiteral("hard"), nullptr)) {
    a->setText(QStringLiteral("Hard (%1 px)").arg(px(_view._magnet_hard_threshold_px)));
  }
}

void ChartDrawingTools::_sync_magnet_menu_actions() {
  _refresh_magnet_action_menu_labels();
  // Off wins over the stored mode, so at most one entry ends up checked.
  const QString checked = _view._magnet_enabled ? _normalize_magnet_mode(_view._magnet_mode) : QStringLiteral("off");
  for (auto it = _view._magnet_menu_actions.cbegin(); it != _view._magnet_menu_actions.cend(); ++it) {
    if (!it.value()) continue;
    const QSignalBlocker block(it.value());
    it.value()->setChecked(it.key() == checked);
  }
}

void ChartDrawingTools::_sync_tool_action_states() {
  try {
    if (QToolButton* button = _view._tool_action_buttons.value(QStringLiteral("magnet"), nullptr)) {
      {
        // The blocker covers only the check mark and ends with this scope, so the calls after it
        // notify as usual.
        const QSignalBlocker block(button);
        button->setChecked(_view._magnet_enabled);
      }
      button->setEnabled(true);
      button->setToolTip(QStringLiteral("Magnet %1 (%2) | Click: Off / Soft / Hard")
                             .arg(_view._magnet_enabled ? QStringLiteral("On") : QStringLiteral("Off"),
                                  _magnet_mode_label()));
    }
    _sync_magnet_menu_actions();
  } catch (...) {
  }
}

}  // namespace orvanta
