/*
 * Gives the chart loading code the window's store, normalized symbols and bars that went through
 * the bar guard. Bars are the one path with real work: they travel to the guard as a Json array
 * and come back as a BarList. The panel, drawing, stream and alert hooks have empty bodies and the
 * panel list is empty, so calls to them change nothing.
 */
#include "ui/window_load_host.h"

#include "core/symbol_text.h"
#include "feeds/bar_guard.h"
#include "storage/candle_store.h"
#include "ui/main_window.h"
#include "ui/window_feeds.h"

namespace orvanta {

QList<DpLoadPanel*> WindowLoadHost::_load_panels() { return {}; }

StateStore* WindowLoadHost::_settings_store() { return &w._store; }

void WindowLoadHost::_queue_panel_body_attach(int, bool, bool, const QString&) {}

QString WindowLoadHost::_full_symbol(const QString& symbol) { return normalize_symbol(symbol); }

void WindowLoadHost::_update_stream_targets() {}

BarList WindowLoadHost::_sanitize_bar_series_for_chart(const QString& full_symbol, const QString& timeframe,
                                                       const BarList& bars) {
  BarGuardContext context;
  // The key is read only from an object that has it; otherwise the context keeps its default
  // storage_time.
  const Json& snapshot = w.feeds()._dp_control_snapshot;
  if (snapshot.is_object() && snapshot.contains("storage_time")) context.storage_time = snapshot["storage_time"];
  Json list = Json::array();
  for (const BarRecord& bar : bars) list.push_back(bar);
  BarList out;
  // The orvanta:: prefix is needed, because inside this method the bare name finds the member
  // itself, which takes other arguments.
  for (const Json& bar : orvanta::_sanitize_bar_series_for_chart(context, full_symbol, timeframe, list)) {
    out.append(bar);
  }
  return out;
}

std::int64_t WindowLoadHost::_tf_seconds_for_bar_guard(const QString& timeframe) {
  return orvanta::_tf_seconds_for_bar_guard(timeframe);
}

// Both arguments are ignored. 0.00001 is 10 to the power of -5, so the two values agree and have
// to change together.
std::pair<int, double> WindowLoadHost::_precision_for(const QString&, double) { return {5, 0.00001}; }

void WindowLoadHost::_apply_view_state_to_panel_obj(DpLoadPanel*) {}
void WindowLoadHost::_apply_drawings_to_panel(int) {}
void WindowLoadHost::_refresh_price_alerts_for_symbol(const QString&) {}
void WindowLoadHost::_mark_chart_snapshot_arrived(const QString&, const QString&, const BarList&) {}
void WindowLoadHost::_mark_chart_live_update(const QString&, const QString&) {}
void WindowLoadHost::_maybe_check_price_alerts(const QString&, double, std::int64_t, double, double) {}

}  // namespace orvanta
