/*
 * Loads trade history for the selected account, keeps the resulting rows and last error, and
 * manages the date range and candle-count preferences behind the panel. A refresh settles pending
 * input, checks the connection and takes a token from _gate. The fetch then runs on a worker or on
 * the calling thread, and both routes end in _apply_trade_history_result. That method finishes the
 * token, stores the outcome, redraws and drains a refresh queued meanwhile. Redraws requested
 * through the scheduler wait until chart interaction ends. Preferences are stored per scope key of
 * the selected account.
 */
#include "ui/window/window_trade_history.h"

#include <algorithm>
#include <exception>

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include "charting/view/native_chart_view.h"
#include "storage/candle_store.h"
#include "trading/demo/demo_facade.h"
#include "trading/demo/demo_support.h"
#include "ui/history/trade_history_panel.h"
#include "ui/history/trade_history_summary.h"
#include "ui/history/trade_level_trace_recorder.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_workspace.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Wait after the last change of the candle count. Changes at 0, 100 and 250 ms lead to one apply
// at about 430 ms, because each change restarts the timer.
constexpr int RR_CANDLES_DEBOUNCE_MS = 180;
constexpr int WINDOW_REFRESH_DELAY_MS = 30;
constexpr int WINDOW_REFRESH_MIN_MS = 10;
// Used to parse the stored custom range; text that does not fit gives an invalid QDate, and the
// saved-preference code then falls back to "today".
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

// Item data wins over the visible text, and the result is trimmed and lower-cased. With no data
// and the text " Custom " the key is "custom"; a null combo or a blank key gives the fallback.
QString combo_key(const QComboBox* combo, const QString& fallback) {
  if (combo == nullptr) return fallback;
  QString key = combo->currentData().toString();
  if (key.isEmpty()) key = combo->currentText();
  key = key.trimmed().toLower();
  return key.isEmpty() ? fallback : key;
}

// A key that matches no item's data leaves the selection as it was. Signals are blocked so that a
// selection made by code is not handled as a user's choice.
void select_key(QComboBox* combo, const QString& key) {
  const int index = combo->findData(key);
  if (index < 0) return;
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

// Blocks the edit's signals: a handler such as _on_trade_history_datetime_edited would otherwise
// take a date set by code for a manual edit and switch the preset to custom.
void set_date(QDateEdit* edit, const QDate& date) {
  const QSignalBlocker block(edit);
  edit->setDate(date);
}

}  // namespace

// The recorder is given the address of the window's store, so the store has to outlive it.
WindowTradeHistory::WindowTradeHistory(MainWindow& window)
    : WindowFeature(window), _recorder(std::make_unique<TradeLevelTraceRecorder>(&window._store)) {}

// Defaulted in this file, where TradeLevelTraceRecorder is a complete type, which std::unique_ptr
// needs in order to delete it.
WindowTradeHistory::~WindowTradeHistory() = default;

TradeLevelTraceRecorder& WindowTradeHistory::recorder() { return *_recorder; }

// An injected _now_ms replaces the system clock. Both the last-update stamp and _today() go
// through here, so they follow the same time source.
std::int64_t WindowTradeHistory::_clock_ms() const {
  return _now_ms ? _now_ms() : QDateTime::currentMSecsSinceEpoch();
}

// Creates the redraw and debounce timers, both owned by the window as their parent. Until this has
// run, candle-count changes apply at once and redraws go through separate one-shot timers.
void WindowTradeHistory::init_state_and_timers() {
  _trade_history_window_refresh_timer = new QTimer(&w);
  _trade_history_window_refresh_timer->setSingleShot(true);
  QObject::connect(_trade_history_window_refresh_timer, &QTimer::timeout, &w,
                   [this] { guarded([this] { _drain_trade_history_window_refresh_queue(); }); });

  _trade_history_rr_candles_apply_timer = new QTimer(&w);
  _trade_history_rr_candles_apply_timer->setSingleShot(true);
  QObject::connect(_trade_history_rr_candles_apply_timer, &QTimer::timeout, &w,
                   [this] { guarded([this] { _apply_trade_history_rr_candles_from_ui(); }); });
}

// ---- Fetch ----------------------------------------------------------------------------

void WindowTradeHistory::_trade_history_refresh(bool force) {
  // Typed dates are taken before the preset is examined. A changed date switches the combo to
  // custom, so the check below sees that choice; in the reverse order the dynamic sync could
  // overwrite what was typed.
  guarded([this] { _trade_history_commit_pending_input_edits(); });
  if (TradeHistoryRanges::_trade_history_is_dynamic_preset(_trade_history_selected_preset())) {
    // Recomputes the dates from the current day, so a panel left open past midnight does not keep
    // asking for the old range. The new dates are then saved.
    guarded([this] { _trade_history_sync_dynamic_range(); });
    guarded([this] { _trade_history_save_pref(); });
  }
  // Checked after the preferences are saved, so the edits are kept even when the fetch has to
  // wait. The queued refresh later runs this method from the top and reads the range again.
  if (_gate.inflight()) {
    _queue_trade_history_refresh(force);
    return;
  }
  WindowTradeAccounts& accounts = w.trade_accounts();
  // A missing connection is shown as an empty history without an error, and the update time is
  // reset to 0.
  if (!accounts._selected_trade_account_is_proxy_connected()) {
    _trade_history_rows = Json::array();
    _trade_history_expanded_ids.clear();
    _trade_history_last_error.clear();
    _trade_history_last_update_ms = 0;
    guarded([this] { _refresh_trade_history_window(); });
    return;
  }
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  const bool demo = demo::is_demo_session(c.session);
  // A demo session needs no endpoint. For other sessions an empty host or a port of 0 or below
  // counts as not ready, which is reported as an error.
  if (c.session.isEmpty() || (!demo && (c.host.isEmpty() || c.port <= 0))) {
    _trade_history_rows = Json::array();
    _trade_history_last_error = QStringLiteral("proxy connection is not ready");
    guarded([this] { _refresh_trade_history_window(); });
    return;
  }
  const auto [from, to] = _trade_history_current_range();
  TradeHistoryRequest request;
  request.host = c.host;
  request.port = c.port;
  request.session = c.session;
  request.shown_from = from.toSecsSinceEpoch();
  request.shown_to = to.toSecsSinceEpoch();
  request.fetch_from = request.shown_from;
  request.fetch_to = request.shown_to;

  // The token is taken after the early returns above. One taken sooner and then abandoned would
  // leave the gate in flight, and later refreshes would only be queued.
  const std::optional<std::int64_t> token = _gate.begin(force);
  if (!token) return;  // cannot happen: checked above
  request.token = *token;
  _trade_history_last_error.clear();
  // The instants are converted to _zone before their dates are taken, since one instant can fall
  // on different days in different zones.
  _trade_history_last_range_text = TradeHistoryRanges::range_text(from.toTimeZone(_zone).date(),
                                                                   to.toTimeZone(_zone).date());
  guarded([this] { _refresh_trade_history_window(); });

  if (demo) {
    _run_trade_history_fetch_now(request, true);
    return;
  }
  auto* worker = new TradeHistoryWorker(request, _deals_call);
  // Connected before the worker starts, so a quick result cannot be missed. The queued connection
  // with the window as context runs the handler on the window's thread, and destroying the window
  // drops the connection.
  QObject::connect(
      worker, &TradeHistoryWorker::resultReady, &w,
      [this](qint64 t, bool ok, const LiveTradesPayload& rows, const QString& error) {
        guarded([&] { _apply_trade_history_result(t, ok, rows.value, error, false); });
      },
      Qt::QueuedConnection);
  // When the worker cannot be started, the fetch runs here under the same token, blocking the
  // caller until it ends. Without this fallback the token would stay open.
  if (!w.workers().start_background_worker(worker, QString::fromLatin1(SLOT_TRADE_HISTORY_WORKER))) {
    // The registry has already unregistered and released it.
    _run_trade_history_fetch_now(request, false);
  }
}

// Runs the fetch on the calling thread and passes the outcome to the same method the worker's
// signal reaches. In the demo branch an exception becomes ok = false with its text, so the token
// is still finished.
void WindowTradeHistory::_run_trade_history_fetch_now(const TradeHistoryRequest& request, bool demo) {
  bool ok = false;
  Json rows = Json::array();
  QString error;
  if (demo) {
    try {
      const ProxyCallResult r =
          demo::demo_history_rows_call(request.session, Json(request.shown_from), Json(request.shown_to));
      ok = r.ok;
      error = r.error;
      // A successful reply that is not an array leaves rows as the empty array set above.
      if (r.ok && r.result.is_array()) rows = r.result;
    } catch (const std::exception& e) {
      ok = false;
      error = QString::fromUtf8(e.what());
    } catch (...) {
      ok = false;
      error = QStringLiteral("error");
    }
  } else {
    TradeHistoryFetchResult r = run_trade_history_fetch(_deals_call, request);
    ok = r.ok;
    rows = std::move(r.rows);
    error = r.error;
  }
  _apply_trade_history_result(request.token, ok, rows, error, demo);
}

void WindowTradeHistory::_apply_trade_history_result(qint64 token, bool ok, const Json& rows, const QString& error,
                                                     bool demo) {
  // A token the gate no longer accepts belongs to a superseded fetch, so its rows and error are
  // dropped. The queue is still drained, or a refresh waiting behind it would not start.
  if (!_gate.finish(token)) {
    guarded([this] { _drain_trade_history_refresh_queue(); });
    return;
  }
  if (ok) {
    // Holds the plain rows first; if attaching traces throws, the assignment does not happen and
    // these rows remain.
    Json shown = rows.is_array() ? rows : Json::array();
    try {
      const QString key = w.trade_accounts()._get_trade_monitor_account_key().value_or(QString());
      shown = TradeHistorySummary::_attach_trade_history_traces(shown, key, recorder());
    } catch (...) {
      // The rows are shown without their traces.
    }
    _trade_history_rows = std::move(shown);
    _trade_history_last_error.clear();
    _trade_history_last_update_ms = _clock_ms();
  } else {
    // A failure clears the rows but leaves the last-update time alone, so it still tells when data
    // last arrived. An empty error text becomes "error", which keeps the failure distinguishable
    // from success.
    _trade_history_rows = Json::array();
    _trade_history_last_error = error.isEmpty() ? QStringLiteral("error") : error;
  }
  guarded([&] { _refresh_trade_history_window(!demo); });
  // Drained last, after the token is finished and the new state is stored, so a queued refresh
  // starts from a free gate.
  guarded([this] { _drain_trade_history_refresh_queue(); });
}

// The in-flight check matters: on an idle gate begin() would open a token that no fetch would ever
// finish.
void WindowTradeHistory::_queue_trade_history_refresh(bool force) {
  // With a fetch in flight the gate only marks the queue.
  if (_gate.inflight()) _gate.begin(force);
}

void WindowTradeHistory::_drain_trade_history_refresh_queue() {
  const std::optional<bool> force = _gate.take_queued();
  if (!force) return;
  const bool f = *force;
  // Posted to the event loop so that the next refresh starts after the current result handling has
  // returned, not nested inside it. The name must match the one added in register_operations.
  QTimer::singleShot(0, &w, [this, f] { w._safe_call(QStringLiteral("_trade_history_refresh"), {f}); });
}

// Does nothing and returns false while there is no history window. True means the refresh was
// called, not that rows have arrived.
bool WindowTradeHistory::_request_trade_history_refresh(bool force) {
  if (_trade_history_window.isNull()) return false;
  _trade_history_refresh(force);
  return true;
}

// The gate is invalidated together with the rows, so that a late result for the previous account
// is not accepted into the cleared state. It neither fetches nor redraws; that is left to the
// caller.
void WindowTradeHistory::_reset_trade_history_for_account_change() {
  _gate.invalidate();
  _trade_history_rows = Json::array();
  _trade_history_expanded_ids.clear();
  _trade_history_last_error.clear();
  _trade_history_last_update_ms = 0;
}

bool WindowTradeHistory::_trade_history_bootstrap_needed(const QString& account_key,
                                                         const QString& previous_account_key,
                                                         const Json& previous_tickets, const Json& new_tickets,
                                                         bool is_demo_monitor) {
  return _gate._trade_history_bootstrap_needed(account_key, previous_account_key, previous_tickets, new_tickets,
                                               is_demo_monitor);
}

// ---- Ranges and preferences ----------------------------------------------------------------

QDate WindowTradeHistory::_today() const { return TradeHistoryRanges::today_in(_zone, _clock_ms()); }

// Preferences are loaded and saved under this key, so selecting another account state can bring a
// different saved range.
QString WindowTradeHistory::_trade_history_scope_key() {
  return w.trade_accounts()._get_selected_trade_account_state();
}

QString WindowTradeHistory::_trade_history_pref_prefix() {
  return TradeHistoryRanges::_trade_history_pref_prefix(_trade_history_scope_key());
}

TradeHistoryRanges::Pref WindowTradeHistory::_trade_history_load_pref() {
  return TradeHistoryRanges::_trade_history_load_pref(w._store, _trade_history_scope_key());
}

TradeHistoryRanges::DateRange WindowTradeHistory::_trade_history_saved_range_dates() {
  return TradeHistoryRanges::_trade_history_saved_range_dates(_trade_history_load_pref(), _today());
}

// The panel's edits take precedence, even over a differing saved preference. The store is read
// only when there is no panel.
std::pair<QDateTime, QDateTime> WindowTradeHistory::_trade_history_current_range() {
  std::optional<TradeHistoryRanges::DateRange> edits;
  if (_trade_history_panel) {
    edits = TradeHistoryRanges::DateRange{_trade_history_panel->from_edit()->date(),
                                          _trade_history_panel->to_edit()->date()};
  }
  TradeHistoryRanges::Pref pref;
  if (!edits) pref = _trade_history_load_pref();
  return TradeHistoryRanges::_trade_history_current_range(edits, pref, _today(), _zone);
}

QString WindowTradeHistory::_trade_history_selected_preset() const {
  if (!_trade_history_panel) return QStringLiteral("custom");
  return combo_key(_trade_history_panel->range_combo(), QStringLiteral("custom"));
}

// Checks the preset itself, so it can be called for any selection: a preset that is not dynamic,
// or has no dates, leaves the edits untouched.
void WindowTradeHistory::_trade_history_sync_dynamic_range() {
  if (!_trade_history_panel) return;
  const QString preset = _trade_history_selected_preset();
  if (!TradeHistoryRanges::_trade_history_is_dynamic_preset(preset)) return;
  const auto dates = TradeHistoryRanges::_trade_history_dates_for_preset(preset, _today());
  if (!dates) return;
  set_date(_trade_history_panel->from_edit(), dates->first);
  set_date(_trade_history_panel->to_edit(), dates->second);
}

// The key is normalised first, so " Today " becomes "today" and a blank one also becomes "today".
// "custom" keeps the dates already in the edits. Another key without known dates returns early,
// with neither a save nor a refresh.
void WindowTradeHistory::_trade_history_set_preset(const QString& preset, bool refresh, bool persist) {
  TradeHistoryPanel* panel = _trade_history_panel;
  if (panel == nullptr) return;
  QString key = preset.trimmed().toLower();
  if (key.isEmpty()) key = QStringLiteral("today");
  select_key(panel->range_combo(), key);
  if (key != QLatin1String("custom")) {
    const auto dates = TradeHistoryRanges::_trade_history_dates_for_preset(key, _today());
    if (!dates) return;
    set_date(panel->from_edit(), dates->first);
    set_date(panel->to_edit(), dates->second);
  }
  panel->from_edit()->setEnabled(true);
  panel->to_edit()->setEnabled(true);
  // Saved after the combo and both edits are set, because the save reads its values back from
  // those widgets.
  if (persist) guarded([this] { _trade_history_save_pref(); });
  if (refresh) _trade_history_refresh(true);
}

void WindowTradeHistory::_trade_history_save_pref() {
  TradeHistoryPanel* panel = _trade_history_panel;
  if (panel == nullptr) return;
  const QString preset = combo_key(panel->range_combo(), QStringLiteral("today"));
  try {
    // The candle count is stored as at least 1, so a member value of 0 is written as 1.
    TradeHistoryRanges::_trade_history_save_pref(w._store, _trade_history_scope_key(), preset,
                                                 panel->from_edit()->date(), panel->to_edit()->date(),
                                                 std::max(1, _trade_history_rr_candles));
  } catch (...) {
    // A failed write keeps what was stored.
  }
}

// Restores the stored choice into the panel. A custom preset is used only if both dates parse: a
// stored end of "2024-02-30" is no real date, so the whole range falls back to "today".
void WindowTradeHistory::_trade_history_apply_saved_pref(bool refresh) {
  TradeHistoryPanel* panel = _trade_history_panel;
  if (panel == nullptr) return;
  const TradeHistoryRanges::Pref pref = _trade_history_load_pref();
  // A stored count below 1 becomes 3. The member is set before the saves below, since they write
  // it back.
  _trade_history_rr_candles = pref.rr_candles >= 1 ? pref.rr_candles : 3;
  {
    // Keeps the restored value from being reported as a user's change, which would start the
    // debounce.
    const QSignalBlocker block(panel->rr_candles_spin());
    panel->rr_candles_spin()->setValue(_trade_history_rr_candles);
  }
  QString preset = pref.preset;
  if (preset == QLatin1String("custom")) {
    const QDate from = QDate::fromString(pref.from_text, DATE_FORMAT);
    const QDate to = QDate::fromString(pref.to_text, DATE_FORMAT);
    if (from.isValid() && to.isValid()) {
      select_key(panel->range_combo(), QStringLiteral("custom"));
      set_date(panel->from_edit(), from);
      set_date(panel->to_edit(), to);
      guarded([this] { _trade_history_save_pref(); });
      if (refresh) _trade_history_refresh(true);
      return;
    }
    preset = QStringLiteral("today");
  }
  // persist is false because the save at the end of this method covers it.
  _trade_history_set_preset(preset, refresh, false);
  select_key(panel->range_combo(), preset);
  guarded([this] { _trade_history_save_pref(); });
}

// Works on the store alone, so it does not need the panel to exist.
void WindowTradeHistory::_apply_trade_history_startup_pref() {
  TradeHistoryRanges::_apply_trade_history_startup_pref(w._store, _trade_history_scope_key(), _today());
}

// ---- Controls ----------------------------------------------------------------------

void WindowTradeHistory::_on_trade_history_range_changed() {
  if (!_trade_history_panel) return;
  _trade_history_set_preset(combo_key(_trade_history_panel->range_combo(), QStringLiteral("custom")), true, true);
}

// A manually changed date no longer follows a preset, so the combo moves to custom before the
// save. No fetch starts here.
void WindowTradeHistory::_on_trade_history_datetime_edited() {
  TradeHistoryPanel* panel = _trade_history_panel;
  if (panel == nullptr) return;
  if (combo_key(panel->range_combo(), QString()) != QLatin1String("custom")) {
    select_key(panel->range_combo(), QStringLiteral("custom"));
  }
  _trade_history_save_pref();
}

// Takes over text that was typed into a date edit but not yet committed, and returns true if
// either date changed. A refresh calls it first, since date() would otherwise still give the old
// value.
bool WindowTradeHistory::_trade_history_commit_pending_input_edits() {
  TradeHistoryPanel* panel = _trade_history_panel;
  if (panel == nullptr) return false;
  bool changed = false;
  for (QDateEdit* edit : {panel->from_edit(), panel->to_edit()}) {
    const QDate before = edit->date();
    {
      // The change is handled once, below.
      const QSignalBlocker block(edit);
      edit->interpretText();
    }
    const QDate after = edit->date();
    if (before.isValid() != after.isValid() || before != after) changed = true;
  }
  if (!changed) return false;
  try {
    _on_trade_history_datetime_edited();
  } catch (...) {
    // If the edit handler throws, a second attempt is made to store the new dates.
    guarded([this] { _trade_history_save_pref(); });
  }
  return true;
}

// Makes the preset agree with the dates on screen. If the preset now yields the 11th but the edits
// show the 10th, the combo goes to custom; otherwise the refresh that follows could sync the edits
// to the 11th. An invalid date ends it without a save.
void WindowTradeHistory::_trade_history_prepare_refresh_from_visible_range() {
  TradeHistoryPanel* panel = _trade_history_panel;
  if (panel == nullptr) return;
  _trade_history_commit_pending_input_edits();
  const QDate from = panel->from_edit()->date();
  const QDate to = panel->to_edit()->date();
  if (!from.isValid() || !to.isValid()) return;
  const QString preset = _trade_history_selected_preset();
  const auto dates = TradeHistoryRanges::_trade_history_dates_for_preset(preset, _today());
  if (dates && (dates->first != from || dates->second != to)) select_key(panel->range_combo(), QStringLiteral("custom"));
  _trade_history_save_pref();
}

void WindowTradeHistory::_on_trade_history_refresh_clicked() {
  guarded([this] { _trade_history_prepare_refresh_from_visible_range(); });
  _trade_history_refresh(true);
}

void WindowTradeHistory::_on_trade_history_rr_candles_input_changed() {
  // Without the timer there is no debounce and the value is applied immediately.
  if (_trade_history_rr_candles_apply_timer == nullptr) {
    _apply_trade_history_rr_candles_from_ui();
    return;
  }
  _trade_history_rr_candles_apply_timer->start(RR_CANDLES_DEBOUNCE_MS);
}

// Values below 1 become 3, and an unchanged value ends here without a store write or redraw. The
// count affects the chart overlays, so no new fetch is made.
void WindowTradeHistory::_apply_trade_history_rr_candles_from_ui() {
  if (!_trade_history_panel) return;
  int value = _trade_history_panel->rr_candles_spin()->value();
  if (value < 1) value = 3;
  if (value == _trade_history_rr_candles) return;
  _trade_history_rr_candles = value;
  guarded([this] { _trade_history_save_pref(); });
  guarded([this] { _refresh_trade_history_chart_overlays(); });
}

// ---- Window redraw scheduling ------------------------------------------------------------

void WindowTradeHistory::_schedule_trade_history_window_refresh(int delay_ms) {
  _trade_history_window_refresh_pending = true;
  // A delay of 0 or less means the default of 30 ms, and positive ones are raised to at least 10:
  // 0 gives 30, 5 gives 10, 50 stays 50.
  const int delay = std::max(WINDOW_REFRESH_MIN_MS, delay_ms <= 0 ? WINDOW_REFRESH_DELAY_MS : delay_ms);
  if (_trade_history_window_refresh_timer != nullptr) {
    _trade_history_window_refresh_timer->start(delay);
    return;
  }
  // Several of these one-shots can be waiting together. The first to redraw clears the pending
  // flag, and the others then find nothing to do.
  QTimer::singleShot(delay, &w, [this] { guarded([this] { _drain_trade_history_window_refresh_queue(); }); });
}

void WindowTradeHistory::_drain_trade_history_window_refresh_queue() {
  if (!_trade_history_window_refresh_pending) return;
  // While a chart is being handled the redraw is put off by another 30 ms, again and again, with
  // the pending flag left set.
  if (_trade_history_chart_interaction_active()) {
    _schedule_trade_history_window_refresh(WINDOW_REFRESH_DELAY_MS);
    return;
  }
  // Cleared before the redraw, so a request made during it sets the flag anew and is not lost.
  _trade_history_window_refresh_pending = false;
  _refresh_trade_history_window(false);
}

// Decides from the left button and the views' own state. With the button held, any panel with a
// view counts as active. With it released, only a blocking interaction counts. With no panel that
// has a view, the answer is false even if the button is down.
bool WindowTradeHistory::_trade_history_chart_interaction_active() {
  std::optional<bool> left_held;  // none: the button state cannot be read
  try {
    const Qt::MouseButtons buttons = _mouse_buttons ? _mouse_buttons() : QGuiApplication::mouseButtons();
    left_held = buttons.testFlag(Qt::LeftButton);
  } catch (...) {
  }
  for (ChartPanel* panel : w.workspace()._panels) {
    if (panel == nullptr || panel->view == nullptr) continue;
    // The view reads the application's buttons itself; a held button from
    // the seam blocks the same way.
    if (left_held.value_or(false) || panel->view->has_blocking_chart_interaction()) return true;
    // Decisive only when the button state is unknown: a held button has already returned above,
    // and a released one makes this false. An active interaction is then believed without the
    // button to confirm it.
    if (left_held.value_or(true) && panel->view->has_active_chart_interaction()) return true;
  }
  return false;
}

// Makes these methods callable by name with a QVariantList. The lambdas capture this, so the
// dispatcher must not call them after this object is gone.
void WindowTradeHistory::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_trade_history_window"), [this] { _open_trade_history_window(); });
  // A call without an argument counts as a forced refresh.
  dispatch.add(QStringLiteral("_trade_history_refresh"),
               [this](const QVariantList& a) { _trade_history_refresh(a.value(0, true).toBool()); });
  dispatch.add_simple(QStringLiteral("_on_trade_history_range_changed"), [this] { _on_trade_history_range_changed(); });
  dispatch.add_simple(QStringLiteral("_on_trade_history_datetime_edited"),
                      [this] { _on_trade_history_datetime_edited(); });
  dispatch.add_simple(QStringLiteral("_on_trade_history_refresh_clicked"),
                      [this] { _on_trade_history_refresh_clicked(); });
  dispatch.add(QStringLiteral("_on_trade_history_header_clicked"),
               [this](const QVariantList& a) { _on_trade_history_header_clicked(a.value(0, -1).toInt()); });
  // Missing arguments arrive as row or column -1, which is no valid index, and not as cell 0.
  dispatch.add(QStringLiteral("_on_trade_history_table_cell_clicked"), [this](const QVariantList& a) {
    _on_trade_history_table_cell_clicked(a.value(0, -1).toInt(), a.value(1, -1).toInt());
  });
  // A missing argument is an invalid QVariant, which toBool() turns into false.
  dispatch.add(QStringLiteral("_on_trade_history_show_on_chart_toggled"),
               [this](const QVariantList& a) { _on_trade_history_show_on_chart_toggled(a.value(0).toBool()); });
  dispatch.add_simple(QStringLiteral("_on_trade_history_rr_candles_input_changed"),
                      [this] { _on_trade_history_rr_candles_input_changed(); });
  dispatch.add(QStringLiteral("_on_trade_history_dock_visibility_changed"),
               [this](const QVariantList& a) { _on_trade_history_dock_visibility_changed(a.value(0).toBool()); });
}

}  // namespace orvanta
