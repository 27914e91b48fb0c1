/*
 * Builds the trade history dock, hands its panel the state to draw and answers the panel's
 * controls. A redraw copies the feature's fields into one view state, so the panel draws from a
 * snapshot, and then rebuilds the chart overlays. Control signals travel by name through the
 * window's dispatcher to handlers that change the sort order, expanded ids, selected id or overlay
 * switch, then redraw what depends on them. Dock and panel are held in pointers that turn null
 * when Qt deletes the widgets, so handlers test them first.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/history/row_outline_table_widget.h"
#include "ui/history/trade_history_panel.h"
#include "ui/history/trade_history_table_model.h"
#include "ui/window/main_window.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

QDockWidget* WindowTradeHistory::_build_trade_history_dock() {
  auto* dock = new QDockWidget(QStringLiteral("Trade History"));
  dock->setObjectName(QStringLiteral("tradeHistoryDock"));
  // Stored first: configuring binds the bottom edge tab that looks it up.
  _trade_history_window = dock;
  w.docks()._configure_dock_widget(dock, Qt::BottomDockWidgetArea);
  auto* content = new QWidget(dock);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(0);
  auto* panel = new TradeHistoryPanel(std::max(1, _trade_history_rr_candles), content);
  layout->addWidget(panel, 1);
  dock->setWidget(content);
  dock->setMinimumSize(420, 210);
  dock->resize(1380, 330);
  // Must be set before the steps at the end of this method, since the header label update goes
  // through this pointer without a null test.
  _trade_history_panel = panel;

  // Every control reaches the window by name, so a failing handler stays inside.
  MainWindow* mw = &w;
  // The window is the context object of these connections, so Qt drops them when it is destroyed
  // and no lambda runs with a dangling pointer.
  QObject::connect(panel, &TradeHistoryPanel::range_changed, mw,
                   [mw] { mw->_safe_call(QStringLiteral("_on_trade_history_range_changed")); });
  QObject::connect(panel, &TradeHistoryPanel::datetime_edited, mw,
                   [mw] { mw->_safe_call(QStringLiteral("_on_trade_history_datetime_edited")); });
  QObject::connect(panel, &TradeHistoryPanel::refresh_clicked, mw,
                   [mw] { mw->_safe_call(QStringLiteral("_on_trade_history_refresh_clicked")); });
  QObject::connect(panel, &TradeHistoryPanel::header_clicked, mw,
                   [mw](int section) { mw->_safe_call(QStringLiteral("_on_trade_history_header_clicked"), {section}); });
  QObject::connect(panel, &TradeHistoryPanel::cell_clicked, mw, [mw](int row, int column) {
    mw->_safe_call(QStringLiteral("_on_trade_history_table_cell_clicked"), {row, column});
  });
  QObject::connect(panel, &TradeHistoryPanel::show_on_chart_toggled, mw, [mw](bool checked) {
    mw->_safe_call(QStringLiteral("_on_trade_history_show_on_chart_toggled"), {checked});
  });
  QObject::connect(panel, &TradeHistoryPanel::rr_candles_changed, mw,
                   [mw] { mw->_safe_call(QStringLiteral("_on_trade_history_rr_candles_input_changed")); });
  QObject::connect(dock, &QDockWidget::visibilityChanged, mw, [mw](bool visible) {
    mw->_safe_call(QStringLiteral("_on_trade_history_dock_visibility_changed"), {visible});
  });
  // The signal's argument says whether the dock floats, which is not what the handler needs, so
  // the dock's current visibility is passed instead.
  QObject::connect(dock, &QDockWidget::topLevelChanged, mw, [mw, dock](bool) {
    mw->_safe_call(QStringLiteral("_on_trade_history_dock_visibility_changed"), {dock->isVisible()});
  });

  // If the saved preference cannot be applied, the range falls back to today. Both flags are false
  // there: no fetch starts, and the stored preference is not overwritten by the fallback.
  try {
    _trade_history_apply_saved_pref(false);
  } catch (...) {
    guarded([this] { _trade_history_set_preset(QStringLiteral("today"), false, false); });
  }
  guarded([this] { _trade_history_panel->_update_trade_history_header_labels(_trade_history_sort_specs); });
  return dock;
}

// Builds the dock on first use, or again after Qt has deleted it, then shows it, redraws the rows
// already held and forces a fetch. The redraw and the fetch are guarded separately, so a failure
// in the first does not prevent the second.
void WindowTradeHistory::_open_trade_history_window() {
  if (_trade_history_window.isNull()) {
    QDockWidget* dock = _build_trade_history_dock();
    QDockWidget* live = w.trade_monitor()._live_trades_window;
    // Tabbing needs both docks; without a live trades dock this one stays where it was configured.
    if (dock != nullptr && live != nullptr) w.tabifyDockWidget(live, dock);
    guarded([this] { _apply_trade_history_theme(); });
  }
  if (_trade_history_window.isNull()) return;
  // Set before the redraw is requested, because a redraw skips the panel while this flag is false.
  _trade_history_window_opened = true;
  w.docks()._show_dock(_trade_history_window);
  guarded([this] { _refresh_trade_history_window(true); });
  guarded([this] { _trade_history_refresh(true); });
}

void WindowTradeHistory::_on_trade_history_dock_visibility_changed(bool visible) {
  // Visibility is read again from the dock itself, so a call with true does nothing if the dock is
  // not visible by now.
  if (!visible || _trade_history_window.isNull() || !_trade_history_window->isVisible()) return;
  _trade_history_window_opened = true;
  guarded([this] { _refresh_trade_history_window(false); });
  // Fetches only to fill a gap: 12 rows and no error start nothing, while no rows, or 12 rows with
  // an error, start a fetch unless one is in flight.
  if (!_gate.inflight() && (_trade_history_rows.empty() || !_trade_history_last_error.isEmpty())) {
    MainWindow* mw = &w;
    // The zero delay lets the visibility change finish first; the fetch starts from the event
    // loop.
    QTimer::singleShot(0, mw, [mw] { mw->_safe_call(QStringLiteral("_trade_history_refresh"), {true}); });
  }
}

// With allow_defer the call only schedules a redraw, after 30 ms while a chart is in use and
// otherwise 0 ms. Without it the drawing happens before the call returns.
void WindowTradeHistory::_refresh_trade_history_window(bool allow_defer) {
  if (_trade_history_window.isNull() || _trade_history_panel.isNull()) return;
  if (allow_defer) {
    _schedule_trade_history_window_refresh(_trade_history_chart_interaction_active() ? 30 : 0);
    return;
  }
  // Cleared before drawing, because the overlay rebuild at the end can itself schedule another
  // redraw while a chart is being used.
  _trade_history_window_refresh_pending = false;
  if (!_trade_history_window_opened || !_trade_history_window->isVisible()) {
    // Overlays live on the charts, not in the dock, so they must follow new rows even while the
    // dock is hidden.
    if (_trade_history_show_on_chart_enabled) guarded([this] { _refresh_trade_history_chart_overlays(); });
    return;
  }
  TradeHistoryViewState state;
  // If the lookup throws, the view state keeps its default connection value and the redraw goes
  // on.
  guarded([&] { state.connected = w.trade_accounts()._selected_trade_account_is_proxy_connected(); });
  state.rows = _trade_history_rows;
  state.inflight = _gate.inflight();
  state.last_error = _trade_history_last_error;
  state.last_range_text = _trade_history_last_range_text;
  state.last_update_ms = _trade_history_last_update_ms;
  state.show_on_chart = _trade_history_show_on_chart_enabled;
  state.sort_specs = _trade_history_sort_specs;
  state.expanded_ids = _trade_history_expanded_ids;
  state.selected_trade_id = _trade_history_selected_trade_id;
  state.theme = w._theme;
  guarded([&] { _trade_history_panel->refresh(state); });
  // Runs even if the panel failed to draw. With the overlay switch off, this call clears the
  // overlays.
  guarded([this] { _refresh_trade_history_chart_overlays(); });
}

void WindowTradeHistory::_apply_trade_history_theme() {
  if (_trade_history_window.isNull() || _trade_history_panel.isNull()) return;
  _trade_history_panel->_apply_trade_history_theme(w._theme == QLatin1String("light"));
  // Overlay items are built with the theme, so existing ones would keep the old look without a
  // rebuild.
  if (_trade_history_show_on_chart_enabled) guarded([this] { _refresh_trade_history_chart_overlays(); });
}

void WindowTradeHistory::_on_trade_history_header_clicked(int section) {
  const Qt::KeyboardModifiers mods = _keyboard_modifiers ? _keyboard_modifiers() : QGuiApplication::keyboardModifiers();
  // The Ctrl state is passed along with the clicked section. A false result ends here, with labels
  // and rows left alone.
  if (!_trade_history_apply_header_click(_trade_history_sort_specs, section, mods.testFlag(Qt::ControlModifier))) {
    return;
  }
  // Labels change at once, while the rows follow with the scheduled redraw.
  if (_trade_history_panel) _trade_history_panel->_update_trade_history_header_labels(_trade_history_sort_specs);
  _refresh_trade_history_window(true);
}

void WindowTradeHistory::_on_trade_history_table_cell_clicked(int row, int column) {
  if (_trade_history_panel.isNull()) return;
  const Json meta = _trade_history_panel->row_meta(row);
  // Works on the row's metadata and the feature's own selected id and expanded set; the result
  // says which parts of the view must follow.
  const TradeHistoryCellClick click = _trade_history_apply_cell_click(meta, column, _trade_history_selected_trade_id,
                                                                      _trade_history_expanded_ids);
  if (!click.handled) return;
  if (click.outline) _trade_history_panel->table()->set_outline_row(row);
  // The selected id is an input of the overlay items, so a handled click rebuilds them; the table
  // itself is redrawn only when a row was toggled.
  if (_trade_history_show_on_chart_enabled) guarded([this] { _refresh_trade_history_chart_overlays(); });
  if (click.toggled) _refresh_trade_history_window(true);
}

void WindowTradeHistory::_on_trade_history_show_on_chart_toggled(bool checked) {
  // Stored first, since the overlay rebuild below reads this field to choose between drawing and
  // clearing.
  _trade_history_show_on_chart_enabled = checked;
  if (_trade_history_panel) {
    QCheckBox* box = _trade_history_panel->show_on_chart_check();
    if (box->isChecked() != checked) {
      // Without the blocker, setting the box would emit its toggle signal and could lead back into
      // this handler.
      const QSignalBlocker block(box);
      box->setChecked(checked);
    }
  }
  if (!checked) {
    // Off: no redraw is due any more.
    _trade_history_window_refresh_pending = false;
    if (_trade_history_window_refresh_timer != nullptr) _trade_history_window_refresh_timer->stop();
    guarded([this] { _clear_trade_history_chart_overlays(); });
    return;
  }
  // Uses the rows already held; switching the overlays on starts no fetch.
  guarded([this] { _refresh_trade_history_chart_overlays(); });
}

}  // namespace orvanta
