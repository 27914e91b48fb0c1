// The workspace's reach into the window's other feature areas, in one place.
// Where an area does not offer an operation yet, the default does the least
// that keeps the workspace sound (or runs the operation by name through the
// window's safe dispatch, which does nothing for an unknown name).

#include <optional>
#include <string>

#include <QSignalBlocker>
#include <QToolButton>
#include <QVariantList>

#include "core/json_text.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_chart_panel_settings.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_sessions.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

// Each function captures the window and asks it for the area when called, not now, so installing
// the links in the constructor touches no other area. Assigning a different function to one entry
// changes that call alone.
void WindowWorkspace::_install_default_links() {
  MainWindow* win = &w;

  // ---- chart loading ----
  links.load_panel_data = [win](int slot, const QString& reason) {
    win->chart_loading()._load_panel_data(slot, reason);
  };
  links.remember_panel_symbol_pair = [win](int slot, const QString& symbol, const QString& tf) {
    win->chart_loading()._remember_panel_symbol_pair(slot, symbol, tf);
  };
  // The map holds a symbol and timeframe pair per slot, and only the symbol is returned. Looking
  // it up with find adds no entry, so an unknown slot stays unknown and gives no value;
  // _on_panel_changed then does not treat its first symbol as a change.
  links.remembered_symbol = [win](int slot) -> std::optional<QString> {
    const auto& pairs = win->chart_loading()._panel_symbol_change_pairs;
    const auto it = pairs.find(slot);
    if (it == pairs.end()) return std::nullopt;
    return it->second.first;
  };
  links.arm_symbol_change_reload = [win](int slot, const QString& symbol, const QString& tf) {
    win->chart_loading()._schedule_symbol_change_reload_guard(slot, symbol, tf);
  };
  links.clear_symbol_change_state = [win] { win->chart_loading().clear_symbol_change_memory(); };
  // Reads the flag at the moment of the call. The activations ask only after their panels are
  // built, so a flag raised in the meantime counts.
  links.chart_bodies_allowed = [win] { return win->chart_loading()._ui_ready_for_chart_body_attach; };

  // ---- symbols ----
  links.active_symbols = [win] { return win->symbols()._get_active_symbols_for_ui(); };
  links.sync_symbol_dock_selection = [win](const QString& symbol) {
    win->symbols()._sync_symbol_dock_selection(symbol);
  };

  // ---- drawings, trading, sessions, appearance ----
  links.flush_open_chart_states = [win] { win->drawings()._flush_open_chart_states_best_effort(); };
  links.load_sync_tools_enabled = [win](int slot) { return win->drawings()._load_sync_tools_enabled(slot); };
  links.load_trade_ui_state = [win](int chart_id) { return win->chart_trading()._load_trade_ui_state(chart_id); };
  // Takes the chart id, which is the slot plus one, and not the slot itself.
  links.schedule_chart_flush = [win](int chart_id) {
    win->_safe_call(QStringLiteral("_schedule_chart_flush"), {chart_id});
  };
  links.wire_panel_toggles = [win] { win->sessions()._wire_panel_toggles(); };
  links.apply_perf_tuning_to_all = [win] { win->_safe_call(QStringLiteral("_apply_perf_tuning_to_all")); };
  // The tuning is fetched anew on each call, so the panel gets the values in force now and not
  // those from when the links were installed.
  links.apply_perf_tuning_to_panel = [win](ChartPanel* panel) {
    WindowChartPanelSettings& settings = win->chart_panel_settings();
    settings._apply_perf_tuning_to_panel(panel, settings._current_perf_tuning());
  };
  links.apply_sessions_to_all = [win] { win->sessions()._apply_sessions_to_all(); };
  links.refresh_panel_session_time_context = [win](ChartPanel* panel) {
    win->sessions()._refresh_panel_session_time_context(panel);
  };
  links.refresh_price_alerts_for_symbol = [win](const QString& symbol) {
    win->plans()._refresh_price_alerts_for_symbol(symbol);
  };
  // Applies the theme the window has selected at the time of the call, which is how newly built
  // panels get their look after an activation.
  links.apply_theme = [win] { win->theme().apply_theme(win->_theme); };
  links.api_base_url = [win] { return win->data_servers()._api_base_url; };
  // Overrides are stored in an object whose keys are slot numbers as text, so slot 2 is looked up
  // as "2". The checks run from left to right, and the key is read only from an object that has
  // it. A missing or malformed entry gives an empty object, so the caller can rely on receiving an
  // object.
  links.panel_overrides = [win](int slot) {
    const Json& all = win->chart_panel_settings()._chart_panel_overrides;
    const std::string key = std::to_string(slot);
    if (all.is_object() && all.contains(key) && all[key].is_object()) return all[key];
    return Json::object();
  };
  // This and the next link return copies: changing the result does not alter the settings, and a
  // result that is kept does not follow later changes.
  links.chart_panel_settings = [win] { return win->chart_panel_settings()._chart_panel_settings; };
  links.sessions_settings = [win] { return win->sessions()._sessions_settings; };
}

// Targets made with by_name send their arguments as a list whose order is the contract with the
// receiving operation, which reads them by position. The compiler checks neither the name nor the
// order, so a change here must be matched where the operation is registered. Targets that call an
// area directly are checked at compile time.
void WindowWorkspace::_install_default_targets() {
  MainWindow* win = &w;
  // Keeps only the character pointer, so the name must outlive the target; the string literals
  // used below do.
  auto by_name = [win](const char* name) {
    return [win, name](const QVariantList& args) { win->_safe_call(QString::fromLatin1(name), args); };
  };
  // Wraps the value under its own type, and the receiver must take it out as the same type.
  // Numbers, flags and strings convert to list entries without this.
  auto json_arg = [](const Json& value) { return QVariant::fromValue(value); };

  // The first argument is the chart id, unlike in most targets below, where it is the slot. The
  // panel in slot 0 therefore reports as 1 here and in the next target.
  targets._on_trade_ui_changed = [call = by_name("_on_trade_ui_changed"), json_arg](int c, const Json& s) {
    call({c, json_arg(s)});
  };
  targets._on_trade_action_requested = [call = by_name("_on_trade_action_requested"), json_arg](int c,
                                                                                                 const Json& p) {
    call({c, json_arg(p)});
  };
  targets._on_load_data = [call = by_name("_on_load_data")](int i) { call({i}); };
  // Calls the area's method directly, so renaming the method breaks the build; a by-name target
  // would silently stop matching.
  targets._on_chart_panel_replay_requested = [win](int i) {
    win->chart_loading()._on_chart_panel_replay_requested(i);
  };
  targets._on_sync_tools_toggled = [call = by_name("_on_sync_tools_toggled")](int i, bool on) { call({i, on}); };
  targets._on_chart_properties = [call = by_name("_on_chart_properties")](int i) { call({i}); };
  targets._on_price_alerts = [win](int i) { win->plans()._on_price_alerts(i); };
  // Carries only the times, with no slot, so the receiver cannot tell from the arguments which
  // panel sent them.
  targets._on_panel_session_times_updated = [call = by_name("_on_panel_session_times_updated"),
                                             json_arg](const Json& t) { call({json_arg(t)}); };

  // ---- price alerts ----
  targets._on_price_alert_add_from_chart = [win](int i, const QString& s, const QString& tf, double p) {
    win->plans()._on_price_alert_add_from_chart(i, s, tf, p);
  };
  targets._on_price_alert_update_from_chart = [win](int i, int id, double p) {
    win->plans()._on_price_alert_update_from_chart(i, id, p);
  };
  targets._on_price_alert_delete_from_chart = [win](int i, int id) {
    win->plans()._on_price_alert_delete_from_chart(i, id);
  };
  targets._on_price_alert_edit_from_chart = [win](int i, int id) {
    win->plans()._on_price_alert_edit_from_chart(i, id);
  };
  // `before` is a 64-bit number and has to be read as one from position 3; `count` at position 4
  // is a plain int.
  targets._on_lazy_load_requested = [call = by_name("_on_lazy_load_requested")](
                                        int i, const QString& s, const QString& tf, qint64 before, int count,
                                        const QString& req) { call({i, s, tf, before, count, req}); };
  // Time comes before price in the list, at positions 3 and 4, and both are numeric, so swapping
  // them would go unnoticed by the conversion.
  targets._on_panel_crosshair = [call = by_name("_on_panel_crosshair")](int i, const QString& s, const QString& tf,
                                                                        qint64 t, double p, bool visible) {
    call({i, s, tf, t, p, visible});
  };
  targets._on_chart_replay_event = [win](int i, const QString& s, const QString& tf, const QString& ev, qint64 t) {
    win->chart_loading()._on_chart_replay_event(i, s, tf, ev, t);
  };
  // The drawings travel as JSON text and are not parsed here, unlike the trade bar's state, which
  // is passed as a wrapped Json value.
  targets._on_panel_drawings = [call = by_name("_on_panel_drawings")](int i, const QString& s, const QString& tf,
                                                                      const QString& j) { call({i, s, tf, j}); };
  targets._on_pending_order_set_requested = [call = by_name("_on_pending_order_set_requested")](
                                                int i, const QString& tag, double p) { call({i, tag, p}); };
  // The 64-bit ticket is at position 2, behind the tag.
  targets._on_pending_order_cancel_requested = [call = by_name("_on_pending_order_cancel_requested")](
                                                   int i, const QString& tag, qint64 ticket, const QString& s) {
    call({i, tag, ticket, s});
  };
  targets._on_pending_order_line_action = [call = by_name("_on_pending_order_line_action")](
                                              int i, const QString& tag, qint64 ticket, const QString& s,
                                              const QString& a) { call({i, tag, ticket, s, a}); };
  // There is no tag here, so the entries sit one place earlier than in the pending order line
  // action: the ticket is at position 1 instead of 2.
  targets._on_trade_line_action = [call = by_name("_on_trade_line_action")](int i, qint64 ticket, const QString& s,
                                                                            const QString& a) {
    call({i, ticket, s, a});
  };
  // No timeframe is sent, so the JSON text is at position 2, while the drawings and view state
  // targets have it at position 3.
  targets._on_panel_trade_positions = [call = by_name("_on_panel_trade_positions")](int i, const QString& s,
                                                                                    const QString& j) {
    call({i, s, j});
  };
  // Entry and stop are both doubles at positions 1 and 2. The parallel trade target sends only a
  // stop, which is at position 1 there.
  targets._on_magic_trade_requested = [call = by_name("_on_magic_trade_requested")](int i, double entry, double stop,
                                                                                    const QString& type) {
    call({i, entry, stop, type});
  };
  targets._on_parallel_trade_requested = [call = by_name("_on_parallel_trade_requested")](int i, double stop) {
    call({i, stop});
  };
  targets._on_chart_trade_tool_mode_changed = [call = by_name("_on_chart_trade_tool_mode_changed")](
                                                  int i, const QString& tool, bool active) {
    call({i, tool, active});
  };
  // The slot is sent along, but the operations registered under the undo and redo names take no
  // arguments, so it is dropped.
  targets._on_undo_requested = [call = by_name("_on_undo_requested")](int i) { call({i}); };
  targets._on_redo_requested = [call = by_name("_on_redo_requested")](int i) { call({i}); };
  // Same layout as the drawings target: slot, symbol, timeframe, then the state as unparsed JSON
  // text.
  targets._on_panel_view_state = [call = by_name("_on_panel_view_state")](int i, const QString& s,
                                                                          const QString& tf, const QString& j) {
    call({i, s, tf, j});
  };
}

}  // namespace orvanta
