// The chart body attach queue (one body at a time, each from its own
// zero-delay timer), the panels' reload guards, the Reload Data button and
// the symbol-change reload guard.

#include <algorithm>

#include <QPointer>

#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Floor for the first wait and for each retry wait of the symbol-change guard. A configured delay
// of 100 is raised to 250, while 400 stays 400.
constexpr int GUARD_MIN_DELAY_MS = 250;
// A panel with at least this many candles counts as loaded, so the guard leaves it alone at 60 and
// may still reload it at 59.
constexpr int GUARD_MIN_CANDLES = 60;

// The guard compares timeframes as plain strings, so both sides must pass through here first. " m5
// " becomes "M5" and a blank value becomes "M1".
QString upper_timeframe(const QString& timeframe) {
  const QString tf = timeframe.trimmed().toUpper();
  return tf.isEmpty() ? QStringLiteral("M1") : tf;
}

}  // namespace

// Keeps one pending job per panel. A second request for the same index overwrites the options of
// the first but keeps its place in the queue, so the latest reset and clear flags win. A panel
// that already has a body is left as it is, without a data reload.
void WindowChartLoading::_queue_panel_body_attach(int idx, bool reset_view, bool clear_existing,
                                                  const QString& reason) {
  ChartPanel* panel = _panel_at(idx);
  if (panel == nullptr) return;
  bool has_body = false;
  guarded([&] { has_body = panel->has_chart_body(); });
  if (has_body) return;

  PanelBodyAttachJob job;
  job.seq = ++_panel_body_attach_sequence;
  job.idx = idx;
  job.reset_view = reset_view;
  job.clear_existing = clear_existing;
  job.reason = reason.trimmed().isEmpty() ? QStringLiteral("load") : reason;
  _panel_body_attach_pending_by_panel[idx] = job;

  // An index already queued or active is not appended again. The waiting execution picks up the
  // pending job written above, so the new options still take effect.
  if (!_panel_body_attach_active_by_panel.count(idx) && !_panel_body_attach_queue.contains(idx))
    _panel_body_attach_queue.append(idx);

  guarded([&] {
    panel->set_loading_message(QStringLiteral("Preparing chart..."));
    panel->set_loading(true);
  });
  // Must follow the bookkeeping above, because the busy flag is computed from the pending, queued
  // and active entries.
  guarded([&] { _sync_panel_reload_guard_state(idx); });
  // Until the UI is ready, jobs just collect here with the loading message showing. The pump
  // checks the same flag itself.
  if (_ui_ready_for_chart_body_attach) _pump_panel_body_attach_queue();
}

void WindowChartLoading::_pump_panel_body_attach_queue() {
  if (!_ui_ready_for_chart_body_attach) return;
  // The floor of one keeps the queue moving when the setting is 0, and stops a negative value from
  // turning into a huge unsigned limit in the cast.
  const std::size_t concurrency = static_cast<std::size_t>(std::max(1, _panel_body_attach_concurrency));
  while (_panel_body_attach_active_by_panel.size() < concurrency) {
    if (_panel_body_attach_queue.isEmpty()) return;
    const int idx = _panel_body_attach_queue.takeFirst();
    PanelBodyAttachJob active;
    active.idx = idx;
    // The pending entry is copied, not removed, so a request that arrives before the timer fires
    // can still replace the options.
    if (auto it = _panel_body_attach_pending_by_panel.find(idx); it != _panel_body_attach_pending_by_panel.end())
      active = it->second;
    // The slot is taken before the timer runs. Otherwise the loop condition would not see it and
    // the whole queue would be started at once.
    _panel_body_attach_active_by_panel[idx] = active;
    _zero_delay([this, idx] { _execute_panel_body_attach(idx); });
  }
}

void WindowChartLoading::_execute_panel_body_attach(int idx) {
  // Every way out of the execution must call this. With a concurrency of one, an active entry left
  // behind would block all further attaches. The next pump runs from its own timer, after this
  // call has unwound.
  auto finish = [this, idx] {
    _panel_body_attach_active_by_panel.erase(idx);
    _zero_delay([this] { _pump_panel_body_attach_queue(); });
  };

  ChartPanel* panel = _panel_at(idx);
  if (panel == nullptr) {
    // The workspace changed after the request. Its options go too, so that
    // no attach bookkeeping outlives the execution.
    _panel_body_attach_pending_by_panel.erase(idx);
    finish();
    return;
  }

  PanelBodyAttachJob job;
  job.idx = idx;
  // The pending job comes first because it may be newer than the copy stored when the slot was
  // taken. That copy is the fallback, and a job holding just the index is the last resort.
  if (auto it = _panel_body_attach_pending_by_panel.find(idx); it != _panel_body_attach_pending_by_panel.end()) {
    job = it->second;
    _panel_body_attach_pending_by_panel.erase(it);
  } else if (auto act = _panel_body_attach_active_by_panel.find(idx); act != _panel_body_attach_active_by_panel.end()) {
    job = act->second;
  }
  if (job.reason.trimmed().isEmpty()) job.reason = QStringLiteral("load");

  bool attached = false;
  try {
    // The body may have appeared since the request was queued, so it is checked again before
    // creation. The second check covers a creation that returns without producing a body.
    if (!panel->has_chart_body()) panel->ensure_chart_body();
    if (panel->has_chart_body()) {
      if (_apply_panel_runtime_after_body_attach) _apply_panel_runtime_after_body_attach(idx, panel);
      attached = true;
      reload_chart_data(idx, job.reset_view, job.clear_existing, job.reason);
    }
  } catch (...) {
    // A throw from any step above lands here, the data reload included, and leads to the error
    // overlay.
    attached = false;
  }
  if (!attached) guarded([&] { panel->set_error_overlay(QStringLiteral("Chart engine failed to load")); });

  finish();
  _zero_delay([this, idx] { _sync_panel_reload_guard_state(idx); });
}

// A slot value that does not convert to an integer selects panel 0.
void WindowChartLoading::_on_load_data(const QVariant& slot) {
  bool ok = false;
  int idx = slot.toInt(&ok);
  if (!ok) idx = 0;
  if (_dp_loader_active()) {
    reload_chart_data(idx, true, true, QStringLiteral("reload"));
    return;
  }
  guarded([&] { _queue_vexapp_init_load(idx, true, true); });
}

// A panel is busy while it is active, pending or queued in either of two pipelines, the body
// attach or the init load.
bool WindowChartLoading::_panel_reload_guard_busy(int idx) const {
  if (_panel_body_attach_active_by_panel.count(idx) || _panel_body_attach_pending_by_panel.count(idx) ||
      _panel_body_attach_queue.contains(idx))
    return true;
  return _vexapp_init_active_by_panel.count(idx) || _vexapp_init_pending_by_panel.count(idx) ||
         _vexapp_init_queue.contains(idx);
}

// Nothing here watches the queues, so code that changes them has to call this afterwards to bring
// the panel's flag up to date.
void WindowChartLoading::_sync_panel_reload_guard_state(int idx) {
  ChartPanel* panel = _panel_at(idx);
  if (panel == nullptr) return;
  panel->set_reload_in_progress(_panel_reload_guard_busy(idx), panel->symbol(), panel->timeframe());
}

void WindowChartLoading::_remember_panel_symbol_pair(int idx, const QString& symbol, const QString& timeframe) {
  QString sym = symbol.trimmed().toUpper();
  QString tf = upper_timeframe(timeframe);
  // With a blank symbol both values come from the panel, and the timeframe argument is ignored. If
  // reading them throws, the remembered pair stays unchanged.
  if (sym.isEmpty()) {
    ChartPanel* panel = _panel_at(idx);
    if (panel == nullptr) return;
    try {
      sym = panel->symbol().trimmed().toUpper();
      tf = upper_timeframe(panel->timeframe());
    } catch (...) {
      return;
    }
  }
  _panel_symbol_change_pairs[idx] = {sym, tf};
}

int WindowChartLoading::_panel_rendered_candle_count(ChartPanel* panel) {
  if (panel == nullptr || panel->view == nullptr) return 0;
  // Replay can shorten the shown list below the full one.
  return static_cast<int>(std::max(panel->view->_all_candles.size(), panel->view->_current_candles.size()));
}

// A guard timer that finds no generation for its panel returns without reloading.
void WindowChartLoading::clear_symbol_change_memory() {
  _panel_symbol_change_pairs.clear();
  _symbol_change_reload_generation.clear();
  _symbol_change_reload_fired.clear();
}

void WindowChartLoading::_schedule_symbol_change_reload_guard(int idx, const QString& symbol,
                                                              const QString& timeframe) {
  if (!_dp_loader_active()) return;
  const QString sym = symbol.trimmed().toUpper();
  if (sym.isEmpty()) return;
  const QString tf = upper_timeframe(timeframe);
  // Each schedule raises the panel's generation, which retires earlier timers: once it is 4, a
  // timer carrying 3 returns at once.
  const int generation = ++_symbol_change_reload_generation[idx];
  _symbol_change_reload_fired.erase(idx);
  _after(std::max(GUARD_MIN_DELAY_MS, _symbol_change_reload_delay_ms),
         [this, idx, sym, tf, generation] { _maybe_symbol_change_reload_guard(idx, sym, tf, generation, 0); });
}

void WindowChartLoading::_maybe_symbol_change_reload_guard(int idx, const QString& symbol, const QString& timeframe,
                                                           int generation, int attempt) {
  const auto current = _symbol_change_reload_generation.find(idx);
  if (current == _symbol_change_reload_generation.end() || current->second != generation) return;
  if (!_dp_loader_active()) return;
  ChartPanel* panel = _panel_at(idx);
  if (panel == nullptr) return;
  // The expected pair was normalized when scheduled, so the panel's values need the same
  // treatment. A mismatch means the panel has moved on to another chart.
  if (panel->symbol().trimmed().toUpper() != symbol || upper_timeframe(panel->timeframe()) != timeframe) return;
  if (auto fired = _symbol_change_reload_fired.find(idx);
      fired != _symbol_change_reload_fired.end() && fired->second == generation)
    return;
  if (_panel_rendered_candle_count(panel) >= GUARD_MIN_CANDLES) return;

  bool busy = false;
  guarded([&] { busy = panel->is_reload_in_progress(); });
  if (!busy) busy = _panel_reload_guard_busy(idx);
  // Waiting is bounded. With a maximum of 3, attempts 0, 1 and 2 reschedule, and attempt 3 goes on
  // to reload even if the panel is still busy.
  if (busy && attempt < _symbol_change_reload_max_wait_attempts) {
    _after(std::max(GUARD_MIN_DELAY_MS, _symbol_change_reload_retry_ms),
           [this, idx, symbol, timeframe, generation, attempt] {
             _maybe_symbol_change_reload_guard(idx, symbol, timeframe, generation, attempt + 1);
           });
    return;
  }
  // Recorded before the reload starts, so another check with the same generation stops instead of
  // reloading twice.
  _symbol_change_reload_fired[idx] = generation;
  reload_chart_data(idx, true, true, QStringLiteral("symbol-change-guard"));
}

}  // namespace orvanta
