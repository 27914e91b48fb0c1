/*
 * Answers the load coordinator's requests by handing them to the window's feature objects, reached
 * through the reference w. The bulk is plain forwarding and keeps no state here. Three requests do
 * work of their own: listing the load panels, guarding a bar series with the storage time from the
 * feeds' control snapshot, and staging a saved view on a chart view.
 */
#include "ui/window/window_load_host.h"

#include <QStatusBar>

#include <utility>

#include "feeds/bar_guard.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_workspace.h"

namespace orvanta {

// Keeps one entry per workspace slot: panels {A, null, B} give three entries with null in the
// middle. Skipping the null would shift B to index 1 and break the match between list index and
// slot, so callers test each entry instead.
QList<DpLoadPanel*> WindowLoadHost::_load_panels() {
  QList<DpLoadPanel*> out;
  for (ChartPanel* panel : w.workspace()._panels) out.append(panel != nullptr ? panel->load_panel() : nullptr);
  return out;
}

StateStore* WindowLoadHost::_settings_store() { return &w._store; }

void WindowLoadHost::_queue_panel_body_attach(int idx, bool reset_view, bool clear_existing, const QString& reason) {
  w.chart_loading()._queue_panel_body_attach(idx, reset_view, clear_existing, reason);
}

QString WindowLoadHost::_full_symbol(const QString& symbol) { return WindowChartLoading::_full_symbol(symbol); }

void WindowLoadHost::_update_stream_targets() { w.chart_loading()._update_stream_targets(); }

BarList WindowLoadHost::_sanitize_bar_series_for_chart(const QString& full_symbol, const QString& timeframe,
                                                       const BarList& bars) {
  BarGuardContext context;
  const Json& snapshot = w.feeds()._dp_control_snapshot;
  // The key is tested before it is read; without it the context keeps its default storage_time and
  // the guard still runs.
  if (snapshot.is_object() && snapshot.contains("storage_time")) context.storage_time = snapshot["storage_time"];
  // Every live tail passes here: the bars are read in place and the guarded
  // ones moved out, not copied.
  Json guarded = orvanta::_sanitize_bar_series_for_chart(context, full_symbol, timeframe, bars);
  BarList out;
  out.reserve(static_cast<qsizetype>(guarded.size()));
  // guarded is a local result, so its elements can be moved from; the loop must bind by non-const
  // reference, or the move would turn into a copy.
  for (Json& bar : guarded) out.append(std::move(bar));
  return out;
}

std::int64_t WindowLoadHost::_tf_seconds_for_bar_guard(const QString& timeframe) {
  // The orvanta:: qualifier picks the free function. The bare name would find this method again
  // and recurse without end.
  return orvanta::_tf_seconds_for_bar_guard(timeframe);
}

std::pair<int, double> WindowLoadHost::_precision_for(const QString& full_symbol, double last_close) {
  return w.chart_loading()._precision_for(full_symbol, last_close);
}

// The caller knows only the load panel, so the chart panel that owns it is found by comparing
// load_panel() pointers across the workspace.
void WindowLoadHost::_apply_view_state_to_panel_obj(DpLoadPanel* load_panel) {
  if (load_panel == nullptr) return;
  ChartPanel* panel = nullptr;
  for (ChartPanel* candidate : w.workspace()._panels)
    if (candidate != nullptr && candidate->load_panel() == load_panel) panel = candidate;
  DpLoadChartView* view = load_panel->chart_view();
  if (panel == nullptr || view == nullptr) return;
  // A one-shot reset wins over the saved view.
  if (panel->_force_reset_view_once || panel->_skip_saved_view_once) {
    // Replaces any state staged earlier. The two flags are read but not cleared here, so a
    // repeated call takes this branch until they are reset.
    view->set_pending_view_state(QString());
    return;
  }
  const QString saved = w.chart_loading()._get_saved_view_state(panel->symbol(), panel->timeframe());
  // With nothing saved, the view's pending state is left as it was.
  if (!saved.isEmpty()) view->set_pending_view_state(saved);
}
void WindowLoadHost::_apply_drawings_to_panel(int idx) { w.drawings()._apply_drawings_to_panel(idx); }
void WindowLoadHost::_refresh_price_alerts_for_symbol(const QString& symbol) {
  w.plans()._refresh_price_alerts_for_symbol(symbol);
}
void WindowLoadHost::_mark_chart_snapshot_arrived(const QString& full_symbol, const QString& timeframe,
                                                  const BarList& bars) {
  w.chart_loading()._mark_chart_snapshot_arrived(full_symbol, timeframe, bars);
}
void WindowLoadHost::_mark_chart_live_update(const QString& full_symbol, const QString& timeframe) {
  w.chart_loading()._mark_chart_live_update(full_symbol, timeframe);
}
void WindowLoadHost::_maybe_check_price_alerts(const QString& symbol, double close, std::int64_t time, double high,
                                               double low) {
  w.plans()._maybe_check_price_alerts(symbol, close, time, high, low);
}

void WindowLoadHost::_report_cache_read_failure(const QString& message) { w.statusBar()->showMessage(message, 10000); }

}  // namespace orvanta
