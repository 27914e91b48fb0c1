// Storage > reset cache: after confirmation the coordinator is quieted, every
// cached bar of every pair is deleted, the window forgets its per-pair and
// per-panel loading state, and every open chart reloads.

#include <exception>

#include "core/prompt.h"
#include "feeds/dp_load_coordinator.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

QString WindowChartLoading::_grouped_count(std::int64_t value) {
  QString digits = QString::number(value < 0 ? -value : value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  return value < 0 ? QLatin1Char('-') + digits : digits;
}

void WindowChartLoading::_on_reset_storage_cache() {
  std::int64_t total = 0;
  try {
    total = w._store.count_candle_cache_records().total;
  } catch (...) {
    total = 0;
  }
  const QString title = QStringLiteral("Reset Cache");
  const QString question =
      QStringLiteral("This will delete %1 candle cache record(s) from the local database.\n\n"
                     "All charts will reload and rebuild candle data from scratch.\n\n"
                     "Do you want to continue?")
          .arg(_grouped_count(total));
  if (prompt().question(&w, title, question, PromptButton::Yes | PromptButton::No, PromptButton::No) !=
      PromptButton::Yes)
    return;

  CandleCacheCounts counts;
  QString failure;
  bool failed = true;
  try {
    counts = _reset_storage_cache_records();
    failed = false;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  if (failed) {
    prompt().warning(&w, title, QStringLiteral("Failed to reset cache:\n") + failure);
    // The coordinator already dropped its pair sessions: without a reload
    // the charts would silently stop taking live bars.
    const int count = static_cast<int>(w.workspace()._panels.size());
    for (int idx = 0; idx < count; ++idx)
      guarded([&] { reload_chart_data(idx, false, false, QStringLiteral("reload")); });
    return;
  }
  prompt().information(&w, title,
                       QStringLiteral("Deleted %1 candle cache record(s). Charts will reload now.")
                           .arg(_grouped_count(counts.total)));
}

CandleCacheCounts WindowChartLoading::_reset_storage_cache_records() {
  // Quieted first, so that bars its writer had queued land before the
  // deletion rather than after it.
  if (DpLoadCoordinator* coordinator = w.feeds()._dp_load_coordinator.get())
    guarded([&] { coordinator->reset_runtime_state(); });
  const CandleCacheCounts counts = w._store.clear_all_candle_cache();
  guarded([&] { _reset_chart_cache_runtime_state(); });
  guarded([&] { _reload_charts_after_storage_reset(); });
  return counts;
}

void WindowChartLoading::_reset_chart_cache_runtime_state() {
  for (auto& [key, state] : _stream_load_state)
    if (state.timer) guarded([&] { state.timer->stop(); });
  _poll_snapshot_state.clear();
  _stream_load_state.clear();
  _live_bar_state.clear();
  WindowChartHistory& history = w.chart_history();
  history._lazy_req_to_panel.clear();
  history._lazy_pending.clear();
  history._vexapp_lazy_request_meta.clear();
  _vexapp_live_retry_by_panel.clear();
  _panel_history_expand_remote_exhausted.clear();
  _panel_startup_repair_tokens.clear();
  _startup_view_restore_tokens.clear();
  history._vexapp_lazy_queue.clear();
  history._vexapp_lazy_active_req_id.clear();
}

void WindowChartLoading::_reload_charts_after_storage_reset() {
  const QList<ChartPanel*> panels = w.workspace()._panels;
  for (int idx = 0; idx < panels.size(); ++idx) {
    ChartPanel* panel = panels.at(idx);
    if (panel == nullptr) continue;
    guarded([&] {
      panel->set_loading_message(QStringLiteral("Loading ..."));
      panel->set_loading(true);
    });
    guarded([&] { panel->set_bars(Json::array()); });
    _set_status(panel, QStringLiteral("Cache reset. Reloading history..."));
    guarded([&] { reload_chart_data(idx, true, true, QStringLiteral("reset-cache")); });
  }
}

}  // namespace orvanta
