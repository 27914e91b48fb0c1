#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

class QLabel;
class QWidget;

namespace orvanta {

class ChartPanel;

// What the workspace calls in the other feature areas of the window. Each
// entry is a plain function so that the areas stay apart and tests can see
// or replace a single call; the defaults (window_workspace_links.cpp) reach
// the real operations, or do the least that keeps the workspace sound where
// an area does not offer the operation yet.
struct WorkspaceLinks {
  // Chart loading.
  std::function<void(int slot, const QString& reason)> load_panel_data;
  std::function<void(int slot, const QString& symbol, const QString& tf)> remember_panel_symbol_pair;
  // The symbol last remembered for the slot; none when nothing is.
  std::function<std::optional<QString>(int slot)> remembered_symbol;
  std::function<void(int slot, const QString& symbol, const QString& tf)> arm_symbol_change_reload;
  // Empties the remembered pairs, the guard generations and the fired marks.
  std::function<void()> clear_symbol_change_state;
  std::function<bool()> chart_bodies_allowed;
  // Symbols.
  std::function<QStringList()> active_symbols;
  std::function<void(const QString& symbol)> sync_symbol_dock_selection;
  // Drawings, trading, sessions, appearance.
  std::function<void()> flush_open_chart_states;
  std::function<bool(int slot)> load_sync_tools_enabled;
  std::function<Json(int chart_id)> load_trade_ui_state;
  std::function<void(int chart_id)> schedule_chart_flush;
  std::function<void()> wire_panel_toggles;
  std::function<void()> apply_perf_tuning_to_all;
  std::function<void(ChartPanel* panel)> apply_perf_tuning_to_panel;
  std::function<void()> apply_sessions_to_all;
  std::function<void(ChartPanel* panel)> refresh_panel_session_time_context;
  std::function<void(const QString& symbol)> refresh_price_alerts_for_symbol;
  std::function<void()> apply_theme;
  std::function<QString()> api_base_url;
  std::function<Json(int slot)> panel_overrides;
  std::function<Json()> chart_panel_settings;
  std::function<Json()> sessions_settings;
};

// Where the panels' signals go. Every handler learns the slot (and, for the
// trade bar, the chart id) its panel had when it was wired. The defaults run
// the window's operation of the same name through the window's safe
// dispatch, so an operation that no area offers yet does nothing.
struct PanelSignalTargets {
  // Panel signals.
  std::function<void(int chart_id, const Json& state)> _on_trade_ui_changed;
  std::function<void(int chart_id, const Json& payload)> _on_trade_action_requested;
  std::function<void(int slot)> _on_load_data;
  std::function<void(int slot)> _on_chart_panel_replay_requested;
  std::function<void(int slot, bool enabled)> _on_sync_tools_toggled;
  std::function<void(int slot)> _on_chart_properties;
  std::function<void(int slot)> _on_price_alerts;
  std::function<void(const Json& times)> _on_panel_session_times_updated;
  // Chart view and signal hub.
  std::function<void(int slot, const QString& symbol, const QString& tf, double price)> _on_price_alert_add_from_chart;
  std::function<void(int slot, int alert_id, double price)> _on_price_alert_update_from_chart;
  std::function<void(int slot, int alert_id)> _on_price_alert_delete_from_chart;
  std::function<void(int slot, int alert_id)> _on_price_alert_edit_from_chart;
  std::function<void(int slot, const QString& symbol, const QString& tf, qint64 before, int count,
                     const QString& request_id)>
      _on_lazy_load_requested;
  std::function<void(int slot, const QString& symbol, const QString& tf, qint64 time, double price, bool visible)>
      _on_panel_crosshair;
  std::function<void(int slot, const QString& symbol, const QString& tf, const QString& event, qint64 time)>
      _on_chart_replay_event;
  std::function<void(int slot, const QString& symbol, const QString& tf, const QString& json)> _on_panel_drawings;
  std::function<void(int slot, const QString& tag, double price)> _on_pending_order_set_requested;
  std::function<void(int slot, const QString& tag, qint64 ticket, const QString& symbol)>
      _on_pending_order_cancel_requested;
  std::function<void(int slot, const QString& tag, qint64 ticket, const QString& symbol, const QString& action)>
      _on_pending_order_line_action;
  std::function<void(int slot, qint64 ticket, const QString& symbol, const QString& action)> _on_trade_line_action;
  std::function<void(int slot, const QString& symbol, const QString& json)> _on_panel_trade_positions;
  std::function<void(int slot, double entry, double stop, const QString& order_type)> _on_magic_trade_requested;
  std::function<void(int slot, double stop)> _on_parallel_trade_requested;
  std::function<void(int slot, const QString& tool, bool active)> _on_chart_trade_tool_mode_changed;
  std::function<void(int slot)> _on_undo_requested;
  std::function<void(int slot)> _on_redo_requested;
  std::function<void(int slot, const QString& symbol, const QString& tf, const QString& json)> _on_panel_view_state;
};

// The chart workspace: the placeholder shown while no chart is open, the
// splitter container of the active layout and the open chart panels in slot
// order, the overlay shown while a layout is being built, and the wiring of
// every panel's signals. Activations replace the whole workspace; panels are
// created without chart bodies, which the body attach queue adds later, one
// at a time.
class WindowWorkspace : public WindowFeature {
 public:
  static constexpr const char* DEFAULT_LOADING_TEXT = "Preparing NEXO plan ...";

  explicit WindowWorkspace(MainWindow& window);
  ~WindowWorkspace() override;

  QLabel* _placeholder = nullptr;
  QPointer<QWidget> _container;
  QList<ChartPanel*> _panels;  // open chart panels in slot order
  QPointer<QWidget> _nexo_plan_loading_overlay;
  QPointer<QLabel> _nexo_plan_loading_label;
  // Raised while the window itself sets a panel's selection.
  bool _suppress_force_reset = false;

  WorkspaceLinks links;
  PanelSignalTargets targets;

  // Constructor step 29: the empty workspace with its placeholder.
  void build_workspace();

  // ---- activation -----------------------------------------------------------
  void _activate_single(const QString& symbol, const QString& tf);
  void _activate_plan(std::int64_t plan_id);
  // The change callback of the panel in `slot`.
  void _on_panel_changed(int slot, const QString& symbol, const QString& tf);
  // The hidden single-symbol selector's index change. Nothing triggers it
  // today: the selector is editable and hidden, and the window moves its
  // index only with its signals blocked.
  void _on_single_symbol_changed(int index);
  void _set_placeholder(const QString& text);
  void _clear_container();

  // ---- preparing overlay ----------------------------------------------------
  QWidget* _ensure_nexo_plan_loading_overlay();
  void _show_nexo_plan_loading(const QString& message = QString::fromLatin1(DEFAULT_LOADING_TEXT));
  void _hide_nexo_plan_loading();

  // ---- panel signal wiring --------------------------------------------------
  // The panel's own signals, for its slot and chart id.
  void _wire_panel_signals(ChartPanel* panel, int slot, int chart_id);
  // The chart view's and its hub's signals; once per panel, only with a body.
  void _wire_panel_view_signals(ChartPanel* panel, int slot);
  // Brings a panel whose chart body was just created up to the window's state.
  void _apply_panel_runtime_after_body_attach(int slot, ChartPanel* panel);

  // The symbols a new panel offers: the active list, else the defaults.
  QStringList _panel_symbols();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  void _install_default_links();
  void _install_default_targets();
  ChartPanel* _create_panel(QWidget* parent, const QStringList& symbols, int slot);
  void _configure_panel(ChartPanel* panel, int slot, int chart_id);
  void _select_without_reset(ChartPanel* panel, const QString& symbol, const QString& tf);
  void _apply_panel_list_settings();
  void _replace_central_item(QWidget* container);
  void _set_single_symbol_text(const QString& symbol);
  void _hide_single_symbol_combo();
  bool _slot_sync_tools_flag(int slot);
};

}  // namespace orvanta
