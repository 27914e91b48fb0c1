/*
 * Sets up the chart panel's starting state and gives its callers a fixed set of entry points.
 * Button handlers for loading, replay, properties and alerts only emit signals, so the work is
 * done by whoever is connected. Precision, the reload flag and the live-feed flag are kept in
 * members by their setters. The load link created in the constructor is how loading code reaches
 * the panel.
 */
#include "ui/chart_panel.h"

#include <QEvent>
#include <QResizeEvent>
#include <QToolButton>

#include "ui/chart_panel_load_link.h"

namespace orvanta {

// Trims and upper-cases the code before comparing, so " m5 " is looked up as "M5"; names in the
// table must therefore be in upper case to be found. The table is searched from the start and the
// first match wins.
int tf_to_minutes(const QString& code) {
  const QString key = code.trimmed().toUpper();
  for (const auto& [name, minutes] : TF_TO_MINUTES) {
    if (name == key) return minutes;
  }
  // An unknown or empty code yields 1 and not 0, so a caller can divide by this fallback.
  return 1;
}

// The starting configuration has sessions and all three separators off, time labels on, and no
// times or colours. The session toggles and apply_sessions_settings write to these same keys, so a
// renamed key has to change there too. It also serves as the replacement when the stored
// configuration is not an object.
Json initial_sessions_config() {
  // The braces become a JSON object only because each entry is a pair that starts with a string;
  // one bare value among them would turn the whole list into an array.
  return Json{{"enabled", false},
              {"separators", {{"day", false}, {"week", false}, {"month", false}}},
              {"times", Json::object()},
              {"colors", Json::object()},
              {"show_times", true},
              {"base_tz", "fixed:+03:30"}};
}

ChartPanel::ChartPanel(const QStringList&, ChangeCallback on_change, QWidget* parent, bool defer_view)
    : QWidget(parent), _on_change(std::move(on_change)), _defer_view(defer_view), _sessions_cfg(initial_sessions_config()) {
  // The object name lets a style sheet or findChild address this panel apart from other widgets.
  setObjectName(QStringLiteral("chartPanelRoot"));
  // The link refers back to the panel that owns it, so it must not outlive the panel. The pointer
  // from load_panel() is borrowed and becomes invalid when the panel is destroyed.
  _load_link = std::make_unique<ChartPanelLoadLink>(*this);
}

// Destroying the unique_ptr needs the complete ChartPanelLoadLink type, which the include above
// provides in this file.
ChartPanel::~ChartPanel() = default;

// A null view means that there is no chart body yet. Code that calls into the view has to test
// this first.
bool ChartPanel::has_chart_body() const { return view != nullptr; }
bool ChartPanel::ensure_chart_body() { return view != nullptr; }
void ChartPanel::_wire_internal_view_signals() {}
DpLoadPanel* ChartPanel::load_panel() { return _load_link.get(); }

void ChartPanel::set_chart_id(const QVariant&) {}
void ChartPanel::set_panel_id(const QVariant&) {}
void ChartPanel::set_api_base_url(const QString&) {}
void ChartPanel::apply_sessions_settings(const Json&) {}
void ChartPanel::_push_sessions_cfg() {}
void ChartPanel::_on_sessions_toggled(bool) {}
void ChartPanel::_on_day_sep_toggled(bool) {}
void ChartPanel::_on_week_sep_toggled(bool) {}
void ChartPanel::_on_month_sep_toggled(bool) {}
Json ChartPanel::_ensure_session_times() { return Json::object(); }
void ChartPanel::_on_alerts() { emit alerts_requested(); }

QString ChartPanel::symbol() const { return {}; }
QString ChartPanel::timeframe() const { return QStringLiteral("M1"); }
// Derived from timeframe() on each call and not stored, so the code and its minutes cannot drift
// apart.
int ChartPanel::timeframe_minutes() const { return tf_to_minutes(timeframe()); }
void ChartPanel::set_symbols(const QStringList&) {}
void ChartPanel::set_selection(const QString&, const QString&) {}
void ChartPanel::set_symbol_tooltips(const QMap<QString, QString>&) {}
void ChartPanel::_apply_symbol_combo_tooltips() {}
void ChartPanel::_apply_symbol_combo_best_fit_width() {}
void ChartPanel::_emit_change() {}
void ChartPanel::_on_timeframe_minutes_requested(int) {}

// Both values are kept as one pair, so they are replaced together and a later call overwrites an
// earlier one that has not been used.
void ChartPanel::set_precision(int digits, double min_move) { _pending_precision = std::make_pair(digits, min_move); }
bool ChartPanel::set_bars(const Json&) { return false; }
bool ChartPanel::apply_live_tail_updates(const Json&) { return false; }
void ChartPanel::set_panel_overrides(const Json&) {}
void ChartPanel::apply_chart_panel_settings(const Json&, const QString&) {}
void ChartPanel::set_reset_view_defaults(const QVariant&, const QVariant&) {}
void ChartPanel::reset_view_to_default() {}
void ChartPanel::apply_replay_default_position() {}

void ChartPanel::_on_reset_view() {}
void ChartPanel::_on_clear_all() {}
void ChartPanel::_on_load_data() { emit load_data_requested(); }
void ChartPanel::_on_properties() { emit properties_requested(); }
void ChartPanel::_toggle_tools() {}
void ChartPanel::_on_sync_tools_toggled(bool) {}
void ChartPanel::set_sync_tools_enabled(bool, bool) {}
void ChartPanel::_on_price_scale_toggled(bool) {}
void ChartPanel::_on_chart_replay() { emit replay_requested(); }
void ChartPanel::_sync_toggle_pair(QAbstractButton*, QAbstractButton*, bool) {}

void ChartPanel::set_loading(bool) {}
void ChartPanel::set_loading_message(const QString&) {}
void ChartPanel::set_error_overlay(const QString&) {}
void ChartPanel::_reposition_loading() {}

QToolButton* ChartPanel::_mk_top_btn(const QString&, const QString&, std::function<void()>) { return nullptr; }
QToolButton* ChartPanel::_mk_text_toggle_btn(const QString&, const QString&) { return nullptr; }
void ChartPanel::_position_header() {}
void ChartPanel::_update_overlay_content_margins() {}
void ChartPanel::_position_bottom_bar() {}
void ChartPanel::_position_trade_panel() {}
void ChartPanel::_position_live_feed_status() {}
void ChartPanel::_position_full_loading() {}
void ChartPanel::_sync_native_tools_panel_anchor() {}
void ChartPanel::_apply_styles() {}
void ChartPanel::_apply_toolbar_theme() {}
std::optional<QString> ChartPanel::_resolve_bundled_icon_path(const QStringList&) { return std::nullopt; }

void ChartPanel::apply_theme(const QString&) {}
void ChartPanel::_apply_status_badge_theme(QLabel*, const QString&, const QString&) {}
void ChartPanel::_apply_live_feed_status_theme() {}
void ChartPanel::show_status_toast(const QString&, int, const std::optional<QString>&) {}
void ChartPanel::hide_status_toast(bool) {}
void ChartPanel::_position_status_toast() {}
void ChartPanel::_apply_status_toast_style() {}

// The state is described as open while the member records collapsed, hence the negation:
// _trade_collapsed true gives "open" false.
Json ChartPanel::trade_ui_state() const { return Json{{"open", !_trade_collapsed}, {"trade_type", "market"}}; }
void ChartPanel::set_trade_ui_state(const Json&, bool) {}
void ChartPanel::set_magic_tool_active(bool, bool, bool) {}
void ChartPanel::set_parallel_tool_active(bool, bool, bool, bool) {}
void ChartPanel::clear_trade_tools(bool) {}
void ChartPanel::clear_parallel_trade_draft() {}
void ChartPanel::_on_trade_tool_mode_changed(const QString&, bool) {}
void ChartPanel::_update_trade_tool_visibility() {}
void ChartPanel::_set_trade_collapsed(bool, bool) {}
void ChartPanel::_position_trade_toggle_btn() {}
void ChartPanel::_update_trade_toggle_icon() {}
void ChartPanel::_update_trade_mini_icons() {}
void ChartPanel::_install_trade_panel_magic_cancel_filters() {}
bool ChartPanel::_is_trade_panel_related_object(QObject*) const { return false; }
void ChartPanel::_cancel_magic_trade_from_overlay_release() {}

void ChartPanel::reset_live_feed_status(const std::optional<QString>&, const std::optional<QString>&, bool accept_live,
                                        const std::optional<QString>&) {
  _live_feed_accepting = accept_live;
}
// Arming is a reset with accept_live set to true, so both go through one path. Afterwards
// _live_feed_accepting is true whatever it was before; a reset with false closes it again.
void ChartPanel::arm_live_feed(const std::optional<QString>& symbol, const std::optional<QString>& timeframe) {
  reset_live_feed_status(symbol, timeframe, true, QStringLiteral("waiting for first live pack..."));
}
void ChartPanel::set_live_feed_status(const QString&, const QString&, const Json&) {}
void ChartPanel::set_global_live_line_state(const QString&, const std::optional<QString>&,
                                            const std::optional<QString>&) {}
void ChartPanel::set_live_feed_error(const QString&, const std::optional<QString>&, const std::optional<QString>&) {}
// This is a plain flag and not a counter: two calls with true followed by one with false leave it
// false, so overlapping reloads need their own bookkeeping.
void ChartPanel::set_reload_in_progress(bool busy, const std::optional<QString>&, const std::optional<QString>&) {
  _reload_in_progress = busy;
}
// Symbol and timeframe are returned together, so a caller compares against both from a single
// call.
ChartPanel::ReloadTarget ChartPanel::reload_target() const { return {_reload_target_symbol, _reload_target_timeframe}; }
QStringList ChartPanel::_compact_live_feed_status_lines() const { return {}; }
void ChartPanel::_refresh_live_feed_status_text() {}

void ChartPanel::seed_live_countdown(const QString&, const QString&, const Json&) {}
void ChartPanel::update_candle_countdown_clock(const Json&) {}
void ChartPanel::_refresh_candle_close_status_countdown() {}
void ChartPanel::_clear_candle_close_status() {}
void ChartPanel::_position_candle_close_status() {}
void ChartPanel::_refresh_candle_close_status_text() {}
void ChartPanel::_push_last_price_countdown_text(const QString&) {}
qint64 ChartPanel::_timeframe_seconds_for_close_status(const QString&) const { return 0; }

// The base implementation returns false, which lets the watched object go on to handle the event
// itself.
bool ChartPanel::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void ChartPanel::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
void ChartPanel::_build_full_loading_overlay() {}
void ChartPanel::_build_status_toast() {}

}  // namespace orvanta
