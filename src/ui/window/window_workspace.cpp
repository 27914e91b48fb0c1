/*
 * Builds and replaces the chart panels shown in the window, one panel in single mode or a grid for
 * a stored plan, and handles symbol and timeframe changes in them. An activation shows a covering
 * overlay, records the new mode, clears the old container, creates the panels under a new one, and
 * only then puts that container into the root layout and requests data. The change handler relies
 * on state the activations leave behind: the panel list, the mode and plan id held by the plans
 * area, and the symbol remembered per slot. Work in other areas is reached through replaceable
 * `links` functions, so the order of steps is decided here while the work is done elsewhere.
 */
#include "ui/window/window_workspace.h"

#include <map>
#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/app_config.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_plans.h"
#include "widgets/better_combo_box.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Keeps a child covering its parent whenever the parent is resized: the
// central widget also changes size without a window resize (a restyle
// changes the menu bar, the status bar or a dock).
class CoverParent : public QObject {
 public:
  // The filter is a child of the widget it resizes, so both go together and nobody has to keep a
  // pointer to it. It watches the parent the child has at this moment; a child without a parent
  // gets no filter.
  explicit CoverParent(QWidget* child) : QObject(child), _child(child) {
    if (QWidget* parent = child->parentWidget()) parent->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The comparison drops resizes of a former parent, and also guarantees that the parent used in
    // the block is not null.
    if (event->type() == QEvent::Resize && watched == _child->parentWidget()) {
      guarded([&] { _child->setGeometry(_child->parentWidget()->rect()); });
    }
    // False passes the event on, so the parent still handles its own resize and lays out its
    // children.
    return false;
  }

 private:
  QWidget* _child;
};

// The splitters of a plan's grid, inside the container and made before the
// panels, so that each panel is built where it stays: a panel moved into a
// splitter, or a splitter into the window, has every widget restyled once
// more for its new parent. One row: one horizontal splitter; otherwise one
// column: one vertical splitter; otherwise one horizontal splitter per row.
QList<QSplitter*> make_grid_splitters(QWidget* container, int rows, int columns) {
  QList<QSplitter*> out;
  // Tested before the column case, so a 1 by 1 layout gets one horizontal splitter and each result
  // with one splitter covers the whole grid.
  if (rows == 1) {
    out << new QSplitter(Qt::Horizontal, container);
  } else if (columns == 1) {
    out << new QSplitter(Qt::Vertical, container);
  } else {
    for (int r = 0; r < rows; ++r) out << new QSplitter(Qt::Horizontal, container);
  }
  return out;
}

// Finds the splitter that a slot's panel is created in. With 2 rows and 3 columns there are two
// splitters: slot 2 gives 2 / 3 = 0, the first row, and slot 4 gives 4 / 3 = 1, the second. A
// single splitter takes every slot, whichever way it runs. The fallback argument is evaluated on
// each call, so the list must not be empty.
QSplitter* splitter_for_slot(const QList<QSplitter*>& splitters, int slot, int columns) {
  if (splitters.size() == 1) return splitters.front();
  return splitters.value(columns > 0 ? slot / columns : 0, splitters.back());
}

// The panels in slot order, none collapsible, each with stretch 1.
void fill_splitter(QSplitter* splitter, const QList<ChartPanel*>& panels) {
  splitter->setChildrenCollapsible(false);
  for (int i = 0; i < panels.size(); ++i) {
    // The panels are already children of this splitter; adding them again in slot order fixes
    // their positions, so index i in the next line is the panel just added.
    splitter->addWidget(panels[i]);
    splitter->setStretchFactor(i, 1);
  }
}

// Hides the preparing overlay however an activation ends, and forgets the
// new panels when their container never made it into the window.
class ActivationEnd {
 public:
  ActivationEnd(WindowWorkspace& workspace, std::unique_ptr<QWidget>& container)
      : workspace_(workspace), container_(container) {}
  ~ActivationEnd() {
    // The pointer is set only between creating the container and releasing it into the layout. It
    // is null after a completed activation, and also after an early return before anything was
    // built, where the panels still on screen must stay in the list.
    if (container_) workspace_._panels.clear();  // deleted with their container
    guarded([this] { workspace_._hide_nexo_plan_loading(); });
  }
  ActivationEnd(const ActivationEnd&) = delete;
  ActivationEnd& operator=(const ActivationEnd&) = delete;

 private:
  WindowWorkspace& workspace_;
  std::unique_ptr<QWidget>& container_;
};

}  // namespace

// Only stores functions. The widgets come later from build_workspace, which needs the window's
// root widget and root layout.
WindowWorkspace::WindowWorkspace(MainWindow& window) : WindowFeature(window) {
  _install_default_links();
  _install_default_targets();
}

WindowWorkspace::~WindowWorkspace() = default;

// Expects the message bar to be in the root layout already: the placeholder is appended after it
// and so lands at index 1, the position _replace_central_item works on.
void WindowWorkspace::build_workspace() {
  _placeholder = new QLabel(QString(), w._root);
  _placeholder->setAlignment(Qt::AlignCenter);
  w._root_layout->addWidget(_placeholder, 1);
  _container = nullptr;
  _panels.clear();
  // A new chart body is brought up to the window's state before it loads.
  w.chart_loading()._apply_panel_runtime_after_body_attach = [this](int slot, ChartPanel* panel) {
    _apply_panel_runtime_after_body_attach(slot, panel);
  };
}

QStringList WindowWorkspace::_panel_symbols() {
  QStringList symbols;
  guarded([&] { symbols = links.active_symbols(); });
  if (symbols.isEmpty()) symbols = config::default_symbols();
  return symbols;
}

// ---- small steps -------------------------------------------------------------

void WindowWorkspace::_set_single_symbol_text(const QString& symbol) {
  BetterComboBox* combo = w.menus().single_symbol_combo;
  if (combo == nullptr) return;
  // Setting the text would otherwise signal a change, and a display update made by the window
  // would be handled like a new choice of symbol.
  const QSignalBlocker blocker(combo);
  combo->setCurrentText(symbol.trimmed().toUpper());
}

void WindowWorkspace::_hide_single_symbol_combo() {
  guarded([this] {
    if (BetterComboBox* combo = w.menus().single_symbol_combo) combo->hide();
  });
}

// Asks the open panel first, since it holds the current value, then the stored flag for the slot,
// and settles on true if that fails too. An exception from the panel falls through to the stored
// flag instead of ending the lookup.
bool WindowWorkspace::_slot_sync_tools_flag(int slot) {
  if (slot >= 0 && slot < _panels.size() && _panels[slot] != nullptr) {
    try {
      return _panels[slot]->sync_tools_enabled();
    } catch (...) {
    }
  }
  try {
    return links.load_sync_tools_enabled(slot);
  } catch (...) {
    return true;
  }
}

// The callback captures the slot by value, so a panel reports under the same slot for its whole
// life; moving it to another position in the list would make its changes land in the wrong slot.
// The parent given here owns the panel.
ChartPanel* WindowWorkspace::_create_panel(QWidget* parent, const QStringList& symbols, int slot) {
  auto on_change = [this, slot](const QString& symbol, const QString& tf) {
    guarded([&] { _on_panel_changed(slot, symbol, tf); });
  };
  return new ChartPanel(symbols, on_change, parent, /*defer_view=*/true);
}

// Slots count from 0 and chart ids from 1. Overrides, panel id and the sync flag go by slot, while
// the trade state goes by chart id, so swapping the two would load a neighbour's trade state.
void WindowWorkspace::_configure_panel(ChartPanel* panel, int slot, int chart_id) {
  guarded([&] { panel->set_panel_overrides(links.panel_overrides(slot)); });
  guarded([&] { panel->set_api_base_url(links.api_base_url()); });
  guarded([&] { panel->set_panel_id(slot); });
  guarded([&] { panel->set_chart_id(chart_id); });
  guarded([&] { panel->set_trade_ui_state(links.load_trade_ui_state(chart_id), /*emit=*/false); });
  guarded([&] { _wire_panel_signals(panel, slot, chart_id); });
  // Signals are wired by now, so emit=false matters here: restoring the stored flag must not reach
  // the handlers as if the user had toggled it.
  guarded([&] { panel->set_sync_tools_enabled(links.load_sync_tools_enabled(slot), /*emit=*/false); });
}

// While the flag is up, _on_panel_changed does not request a view reset. That works only for a
// callback made during set_selection; one delivered later finds the flag down. Exceptions are
// swallowed so that the flag is lowered in each case. It is set to false, not back to its earlier
// value, so these calls must not be nested.
void WindowWorkspace::_select_without_reset(ChartPanel* panel, const QString& symbol, const QString& tf) {
  _suppress_force_reset = true;
  try {
    panel->set_selection(symbol, tf);
  } catch (...) {
  }
  _suppress_force_reset = false;
}

// These links receive no panel argument, so _panels has to be filled first; both activations call
// this straight after assigning the list.
void WindowWorkspace::_apply_panel_list_settings() {
  guarded([this] { links.wire_panel_toggles(); });
  guarded([this] { links.apply_perf_tuning_to_all(); });
  guarded([this] { links.apply_sessions_to_all(); });
}

// The container is already a child of the root widget, which owns it once the caller has released
// it. Index 1 keeps it below the message bar, and _clear_container has already removed an earlier
// container, so what is left there on the first activation is the placeholder.
void WindowWorkspace::_replace_central_item(QWidget* container) {
  QVBoxLayout* layout = w._root_layout;
  // The message bar is the first item; whatever follows it is the old
  // central item (the placeholder the first time).
  if (layout->count() > 1) {
    QLayoutItem* item = layout->takeAt(1);
    delete item;  // the widget itself is the placeholder or an old container
  }
  // Out of the layout the placeholder would keep its old geometry and stay visible among the
  // panels.
  if (_placeholder != nullptr) _placeholder->hide();
  layout->insertWidget(1, container, 1);
  _container = container;
}

// ---- activation ---------------------------------------------------------------

void WindowWorkspace::_activate_single(const QString& symbol_in, const QString& tf_in) {
  const QString symbol = symbol_in.trimmed().toUpper();
  QString tf = tf_in.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");

  std::unique_ptr<QWidget> container;
  // Must be declared after `container`: locals are destroyed in reverse order, so this destructor
  // still finds the pointer intact and empties the list before the panels are deleted.
  const ActivationEnd end(*this, container);
  guarded([this] { _show_nexo_plan_loading(); });
  WindowPlans& plans = w.plans();
  // The mode changes before any panel exists. A change callback raised while building is then
  // filed under single mode and not written into the plan that was open before.
  plans._active_mode = QStringLiteral("single");
  plans._active_plan_id.reset();
  _hide_single_symbol_combo();
  w._store.set_state(QStringLiteral("mode"), QStringLiteral("single"));
  w._store.set_state(QStringLiteral("single_symbol"), symbol);
  w._store.set_state(QStringLiteral("single_tf"), tf);

  _clear_container();
  guarded([this] { links.clear_symbol_change_state(); });
  guarded([&] { _set_single_symbol_text(symbol); });

  const QStringList symbols = _panel_symbols();
  // Built inside the window's root: a container moved in afterwards would
  // have every widget of its panel restyled once more for the new parent.
  container = std::make_unique<QWidget>(w._root);
  ChartPanel* panel = _create_panel(container.get(), symbols, 0);
  _configure_panel(panel, 0, 1);
  _select_without_reset(panel, symbol, tf);
  // Sets the baseline that _on_panel_changed compares with. It is read back from the panel, so it
  // holds what the panel really shows.
  guarded([&] { links.remember_panel_symbol_pair(0, panel->symbol(), panel->timeframe()); });
  guarded([&] { w._store.upsert_chart(1, symbol, tf, panel->sync_tools_enabled()); });

  _panels = {panel};
  _apply_panel_list_settings();

  auto* layout = new QVBoxLayout(container.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel, 1);
  // Releasing hands the container to the root widget and also tells the guard object that the
  // activation succeeded.
  _replace_central_item(container.release());

  guarded([this] { links.apply_theme(); });
  guarded([&] { links.sync_symbol_dock_selection(symbol); });
  // Requested last, when the panel is in the list and on screen. While chart bodies are not
  // allowed, no load is requested here.
  if (links.chart_bodies_allowed()) guarded([this] { links.load_panel_data(0, QStringLiteral("load")); });
}

// The plan is looked up before anything changes, so an unknown id only produces a message: mode,
// stored state and open panels stay as they were. After that the order matches _activate_single,
// with one panel per grid cell.
void WindowWorkspace::_activate_plan(std::int64_t plan_id) {
  std::unique_ptr<QWidget> container;
  const ActivationEnd end(*this, container);
  guarded([this] { _show_nexo_plan_loading(); });
  std::optional<PlanRecord> plan;
  for (const PlanRecord& record : w._store.get_plans()) {
    if (record.id == plan_id) {
      plan = record;
      break;
    }
  }
  if (!plan) {
    _set_placeholder(QStringLiteral("No plans."));
    return;
  }

  WindowPlans& plans = w.plans();
  plans._active_mode = QStringLiteral("plan");
  plans._active_plan_id = plan_id;
  _hide_single_symbol_combo();
  w._store.set_state(QStringLiteral("mode"), QStringLiteral("plan"));
  w._store.set_state(QStringLiteral("last_plan_id"), QString::number(plan_id));

  _clear_container();
  guarded([this] { links.clear_symbol_change_state(); });

  const auto [rows, columns] = _layout_slots(plan->layout_code);
  const int count = rows * columns;
  const QStringList symbols = _panel_symbols();
  const QString first_symbol = symbols.value(0).trimmed().toUpper();
  std::map<std::int64_t, PlanChart> saved;
  guarded([&] { saved = w._store.get_plan_charts(plan_id); });

  container = std::make_unique<QWidget>(w._root);
  const QList<QSplitter*> splitters = make_grid_splitters(container.get(), rows, columns);
  QList<ChartPanel*> panels;
  for (int slot = 0; slot < count; ++slot) {
    // A layout of 2 by 2 has slots 0 to 3 and chart ids 1 to 4. Chart ids start at 1 in single
    // mode too, so slot 0 of a plan and the single chart share chart record 1.
    const int chart_id = slot + 1;
    ChartPanel* panel = _create_panel(splitter_for_slot(splitters, slot, columns), symbols, slot);
    panels.append(panel);
    _configure_panel(panel, slot, chart_id);
    QString symbol = first_symbol;
    QString tf = QStringLiteral("M1");
    // Symbol and timeframe fall back separately: a saved entry with an empty symbol and "h1" gives
    // the first offered symbol on H1. A slot with no entry gets that symbol on M1.
    if (auto it = saved.find(slot); it != saved.end()) {
      const QString saved_symbol = it->second.symbol.trimmed().toUpper();
      const QString saved_tf = it->second.tf.trimmed().toUpper();
      if (!saved_symbol.isEmpty()) symbol = saved_symbol;
      if (!saved_tf.isEmpty()) tf = saved_tf;
    }
    _select_without_reset(panel, symbol, tf);
    guarded([&] { w._store.upsert_chart(chart_id, panel->symbol(), panel->timeframe(), panel->sync_tools_enabled()); });
    guarded([&] { links.remember_panel_symbol_pair(slot, panel->symbol(), panel->timeframe()); });
  }

  _panels = panels;
  _apply_panel_list_settings();

  auto* layout = new QVBoxLayout(container.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  if (splitters.size() == 1) {
    fill_splitter(splitters.front(), panels);
    layout->addWidget(splitters.front(), 1);
  } else {
    for (int r = 0; r < splitters.size(); ++r) {
      // Takes the same row that splitter_for_slot chose at creation: with 3 columns, r = 1 starts
      // at 3 and takes slots 3, 4 and 5. If the two disagreed, panels would be moved to another
      // splitter here.
      fill_splitter(splitters[r], panels.mid(r * columns, columns));
      layout->addWidget(splitters[r], 1);
    }
  }
  _replace_central_item(container.release());

  guarded([this] { links.apply_theme(); });
  if (!panels.isEmpty()) {
    const QString first = panels.front()->symbol();
    guarded([&] { _set_single_symbol_text(first); });
    guarded([&] { links.sync_symbol_dock_selection(first); });
  }
  // Loading starts only after the whole grid is in place, so each slot number already refers to
  // its final panel.
  if (links.chart_bodies_allowed()) {
    for (int slot = 0; slot < count; ++slot) {
      guarded([&] { links.load_panel_data(slot, QStringLiteral("load")); });
    }
  }
}

// Runs when a panel reports a new symbol or timeframe: it stores the choice, reloads the slot and
// refreshes what depends on the symbol. An empty symbol is ignored, an empty timeframe means M1,
// and a negative slot counts as 0.
void WindowWorkspace::_on_panel_changed(int slot, const QString& symbol_in, const QString& tf_in) {
  const QString symbol = symbol_in.trimmed().toUpper();
  if (symbol.isEmpty()) return;
  QString tf = tf_in.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  if (slot < 0) slot = 0;

  // The pair the slot showed before: a symbol change re-arms the guard, a
  // timeframe change does not.
  std::optional<QString> previous_symbol;
  // Has to be read before remember_panel_symbol_pair overwrites it below; afterwards the
  // comparison would never find a change. A slot with nothing remembered does not count as
  // changed.
  guarded([&] { previous_symbol = links.remembered_symbol(slot); });
  const bool symbol_changed = previous_symbol.has_value() && *previous_symbol != symbol;

  // During an activation the list is still empty, so a callback arriving then gets a null panel
  // and the steps that need one are skipped.
  ChartPanel* panel = (slot < _panels.size()) ? _panels[slot] : nullptr;
  if (slot == 0) guarded([&] { _set_single_symbol_text(symbol); });
  if (!_suppress_force_reset && panel != nullptr) panel->_force_reset_view_once = true;

  const int chart_id = slot + 1;
  auto flush_trade_lines = [&] {
    if (panel != nullptr && panel->chart_id > 0) guarded([&] { links.schedule_chart_flush(panel->chart_id); });
  };
  WindowPlans& plans = w.plans();
  // Single mode has one panel, so this branch writes to slot 0 and chart record 1 whatever slot
  // was reported.
  if (plans._active_mode == QLatin1String("single")) {
    guarded([&] {
      w._store.set_state(QStringLiteral("single_symbol"), symbol);
      w._store.set_state(QStringLiteral("single_tf"), tf);
    });
    guarded([&] { w._store.upsert_chart(1, symbol, tf, _slot_sync_tools_flag(0)); });
    guarded([&] { links.load_panel_data(0, QStringLiteral("context-change")); });
    guarded([&] { links.remember_panel_symbol_pair(0, symbol, tf); });
    if (symbol_changed) guarded([&] { links.arm_symbol_change_reload(0, symbol, tf); });
    flush_trade_lines();
    if (panel != nullptr) guarded([&] { links.refresh_panel_session_time_context(panel); });
    guarded([&] { links.refresh_price_alerts_for_symbol(symbol); });
    guarded([&] { links.sync_symbol_dock_selection(symbol); });
    return;
  }
  // With neither single mode nor an open plan there is nowhere to store the choice, so nothing is
  // saved or loaded.
  if (!plans._active_plan_id) return;
  const std::int64_t plan_id = *plans._active_plan_id;
  // This is the plan's own entry for the slot, which _activate_plan reads back; the upsert below
  // updates the chart record that is keyed by chart id.
  guarded([&] { w._store.set_plan_chart(plan_id, slot, symbol, tf); });
  guarded([&] { links.load_panel_data(slot, QStringLiteral("context-change")); });
  guarded([&] { links.remember_panel_symbol_pair(slot, symbol, tf); });
  if (symbol_changed) guarded([&] { links.arm_symbol_change_reload(slot, symbol, tf); });
  flush_trade_lines();
  if (panel != nullptr) guarded([&] { links.refresh_panel_session_time_context(panel); });
  guarded([&] { links.refresh_price_alerts_for_symbol(symbol); });
  guarded([&] { w._store.upsert_chart(chart_id, symbol, tf, _slot_sync_tools_flag(slot)); });
  if (slot == 0) guarded([&] { links.sync_symbol_dock_selection(symbol); });
}

// Ignores the index and reads the text, because an editable selector can hold a symbol that is not
// one of its entries.
void WindowWorkspace::_on_single_symbol_changed(int) {
  if (w.plans()._active_mode != QLatin1String("single") || _panels.isEmpty() || _panels[0] == nullptr) return;
  BetterComboBox* combo = w.menus().single_symbol_combo;
  if (combo == nullptr) return;
  const QString symbol = combo->currentText().trimmed().toUpper();
  if (symbol.isEmpty()) return;
  ChartPanel* panel = _panels[0];
  // Read before the new selection is made, so the symbol changes and the timeframe stays.
  const QString tf = panel->timeframe();
  _select_without_reset(panel, symbol, tf);
  guarded([&] { w._store.set_state(QStringLiteral("single_symbol"), symbol); });
  guarded([&] { links.load_panel_data(0, QStringLiteral("context-change")); });
  guarded([&] { links.remember_panel_symbol_pair(0, symbol, tf); });
  guarded([&] { links.arm_symbol_change_reload(0, symbol, tf); });
}

void WindowWorkspace::_set_placeholder(const QString& text) {
  if (_placeholder == nullptr) return;
  _placeholder->setText(text);
  // Once a workspace is on screen the placeholder is out of the root layout:
  // shown, it would float over the kept panels, so the status bar says it.
  if (w._root_layout != nullptr && w._root_layout->indexOf(_placeholder) < 0) {
    _placeholder->hide();
    // The timeout is in milliseconds, so the text disappears after 7 seconds.
    guarded([&] { w.statusBar()->showMessage(text, 7000); });
    return;
  }
  _placeholder->show();
}

void WindowWorkspace::_clear_container() {
  // Must come first, while the panels are still listed and alive; once the list is empty there is
  // no open chart left to find through it.
  guarded([this] { links.flush_open_chart_states(); });
  if (QWidget* old = _container.data()) {
    guarded([&] { w._root_layout->removeWidget(old); });
    // It stays a hidden child of the window until it goes, so a window that
    // closes first still takes it (and its panels) along.
    old->hide();
    // Deletion waits for the event loop, so a handler of an old panel that led to this call can
    // still return into a living object. The list is emptied at once, which keeps later code away
    // from panels about to go.
    old->deleteLater();
  }
  _container = nullptr;
  _panels.clear();
}

// ---- preparing overlay ----------------------------------------------------------

QWidget* WindowWorkspace::_ensure_nexo_plan_loading_overlay() {
  // Built on first use and then reused. The pointer clears itself if the overlay is destroyed with
  // its parent, in which case the next call builds a new one. Null means it could not be made, and
  // the caller then goes on without an overlay.
  if (_nexo_plan_loading_overlay) return _nexo_plan_loading_overlay.data();
  QWidget* root = w.centralWidget();
  if (root == nullptr) return nullptr;
  try {
    auto* overlay = new QWidget(root);
    overlay->setObjectName(QStringLiteral("nexoPlanLoadingOverlay"));
    overlay->setAttribute(Qt::WA_StyledBackground, true);
    overlay->setStyleSheet(QStringLiteral(
        "QWidget#nexoPlanLoadingOverlay { background: rgba(0, 0, 0, 150); }"
        "QLabel#nexoPlanLoadingLabel { color: #ffffff; background: rgba(8, 12, 16, 190);"
        " border: 1px solid rgba(255, 255, 255, 90); border-radius: 14px; padding: 12px 22px;"
        " font-size: 18px; font-weight: 700; }"));
    auto* layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QString::fromLatin1(DEFAULT_LOADING_TEXT), overlay);
    label->setObjectName(QStringLiteral("nexoPlanLoadingLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignCenter);
    overlay->hide();
    new CoverParent(overlay);
    // Stored only after construction has finished, so a failure above leaves both pointers unset
    // and the next call tries again.
    _nexo_plan_loading_overlay = overlay;
    _nexo_plan_loading_label = label;
    return overlay;
  } catch (...) {
    return nullptr;
  }
}

void WindowWorkspace::_show_nexo_plan_loading(const QString& message) {
  QWidget* overlay = _ensure_nexo_plan_loading_overlay();
  if (overlay == nullptr) return;
  if (_nexo_plan_loading_label) {
    _nexo_plan_loading_label->setText(message.isEmpty() ? QString::fromLatin1(DEFAULT_LOADING_TEXT) : message);
  }
  // CoverParent reacts only to later resizes, so the current size has to be set here.
  if (QWidget* root = w.centralWidget()) overlay->setGeometry(root->rect());
  overlay->raise();
  overlay->show();
  // Paint it before the blocking rebuild; user input waits.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WindowWorkspace::_hide_nexo_plan_loading() {
  if (_nexo_plan_loading_overlay) _nexo_plan_loading_overlay->hide();
}

// Makes these methods callable by name. Arguments are read by position, and a missing one reads as
// an empty value: leaving out the timeframe gives an empty string, which the activation turns into
// M1.
void WindowWorkspace::register_operations(SafeDispatch& dispatch) {
  dispatch.add(QStringLiteral("_activate_single"), [this](const QVariantList& a) {
    _activate_single(a.value(0).toString(), a.value(1).toString());
  });
  // An argument that is not a number reads as 0 and is looked up like any other plan id.
  dispatch.add(QStringLiteral("_activate_plan"),
               [this](const QVariantList& a) { _activate_plan(a.value(0).toLongLong()); });
  // The symbol dock changes panel 0 through this; a slot that is not a
  // number counts as slot 0.
  dispatch.add(QStringLiteral("_on_panel_changed"), [this](const QVariantList& a) {
    bool ok = false;
    const int slot = a.value(0).toInt(&ok);
    _on_panel_changed(ok ? slot : 0, a.value(1).toString(), a.value(2).toString());
  });
  // The chart bridge declares undo and redo requests that no chart sends; the
  // panel targets still route them here, where they do nothing.
  dispatch.add_simple(QStringLiteral("_on_undo_requested"), [] {});
  dispatch.add_simple(QStringLiteral("_on_redo_requested"), [] {});
}

}  // namespace orvanta
