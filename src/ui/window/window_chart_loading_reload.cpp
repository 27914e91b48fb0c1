// Chart reload routing, full symbols, trusted symbol metadata, price
// precision, scheduled view resets and the feed's stream targets.

#include <atomic>

#include <QStringList>

#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/symbol_text.h"
#include "feeds/dp_chart_feed.h"
#include "feeds/dp_load_coordinator.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

constexpr int RESET_VIEW_LAZY_SUSPEND_MS = 1500;

QString without_trailing_slash(QString text) {
  text = text.trimmed();
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

QString reason_or(const QString& reason, const char* fallback) {
  return reason.trimmed().isEmpty() ? QString::fromLatin1(fallback) : reason;
}

}  // namespace

void WindowChartLoading::reload_chart_data(int idx, bool reset_view, bool clear_existing, const QString& reason) {
  ChartPanel* panel = _panel_at(idx);
  if (panel == nullptr) return;
  const QString why = reason_or(reason, "reload");

  bool has_body = true;
  try {
    has_body = panel->has_chart_body();
  } catch (...) {
    has_body = true;  // a failing check lets the reload go on
  }
  if (!has_body) {
    _queue_panel_body_attach(idx, reset_view, clear_existing, why);
    return;
  }

  if (reset_view) {
    guarded([&] {
      if (panel->view != nullptr) panel->view->suspend_lazy_history_temporarily(RESET_VIEW_LAZY_SUSPEND_MS);
    });
  }

  if (_load_trace) guarded([&] { _load_trace(idx, reset_view, clear_existing, why); });
  if (_dp_loader_active()) {
    bool ok = false;
    try {
      ok = w.feeds()._dp_load_coordinator->load_panel(idx, reset_view, clear_existing, why);
    } catch (...) {
      ok = false;
    }
    if (!ok) guarded([&] { panel->set_loading(false); });
    return;
  }
  try {
    _queue_vexapp_init_load(idx, reset_view, clear_existing);
  } catch (...) {
    guarded([&] { panel->set_loading(false); });
  }
}

void WindowChartLoading::_load_panel_data(int idx, const QString& reason) {
  reload_chart_data(idx, true, true, reason_or(reason, "load"));
}

void WindowChartLoading::_schedule_reset_view(ChartPanel* panel, int delay_ms, bool force) {
  if (panel == nullptr) return;
  const int token = std::max(0, panel->_reset_view_token) + 1;
  panel->_reset_view_token = token;
  QPointer<ChartPanel> guard(panel);
  _after(delay_ms, [this, guard, token, force] {
    ChartPanel* target = guard.data();
    if (target == nullptr || target->_reset_view_token != token) return;
    if (!force) {
      const QString symbol = target->symbol();
      if (!symbol.isEmpty() && !_get_saved_view_state(symbol, target->timeframe()).isEmpty()) return;
    }
    target->reset_view_to_default();
  });
}

QString WindowChartLoading::_full_symbol(const QString& symbol) {
  const QString text = symbol.trimmed().toUpper();
  if (text.isEmpty()) return {};
  if (text.contains(QLatin1Char(':'))) return text;
  return QString::fromLatin1(config::DEFAULT_EXCHANGE) + QLatin1Char(':') + text;
}

std::optional<ChartSymbolMetadata> WindowChartLoading::_chart_symbol_metadata_for(const QString& full_symbol) {
  const QString display = display_symbol_from_full(full_symbol);
  if (display.isEmpty()) return std::nullopt;
  const QString current_base = without_trailing_slash(w.data_servers()._api_base_url);
  if (current_base.isEmpty()) return std::nullopt;

  const QString sync_base =
      without_trailing_slash(w._store.get_state(QStringLiteral("chart_symbol_metadata_sync_last_api_base")));
  const QString status =
      w._store.get_state(QStringLiteral("chart_symbol_metadata_sync_last_status")).trimmed().toLower();
  // Rows synced from another server count only when the last sync failed and
  // kept them.
  if ((sync_base.isEmpty() || sync_base != current_base) && !status.startsWith(QLatin1String("fallback:")))
    return std::nullopt;

  std::optional<ChartSymbolMetadata> row = w._store.get_chart_symbol_metadata(display);
  if (!row) return std::nullopt;
  // The store always holds a point value, so only digits and point can
  // disqualify a row.
  if (row->digits <= 0 || !(row->point > 0.0)) return std::nullopt;
  return row;
}

std::pair<int, double> WindowChartLoading::_precision_for(const QString& full_symbol, double last_close) {
  std::optional<ChartSymbolMetadata> meta;
  try {
    meta = _chart_symbol_metadata_for(full_symbol);
  } catch (...) {
    meta.reset();  // unreadable metadata falls back to the price rules
  }
  if (meta) return {static_cast<int>(meta->digits), meta->point};
  const QString display = display_symbol_from_full(full_symbol);
  if (display == QLatin1String("EURUSD") || display == QLatin1String("GBPUSD")) return {5, 0.00001};
  if (last_close > 0.0 && last_close < 5.0) return {5, 0.00001};
  if (last_close >= 5.0 && last_close < 50.0) return {3, 0.001};
  return {2, 0.01};
}

QString WindowChartLoading::_vexapp_chart_id(ChartPanel* panel) {
  if (panel == nullptr) return {};
  if (panel->_stream_chart_id.isEmpty()) {
    static std::atomic<long long> next_number{1};
    panel->_stream_chart_id = QStringLiteral("chart-%1").arg(next_number.fetch_add(1));
  }
  return panel->_stream_chart_id;
}

LiveChartTargets WindowChartLoading::_live_chart_targets() {
  LiveChartTargets targets;
  for (ChartPanel* panel : w.workspace()._panels) {
    guarded([&] {
      if (panel == nullptr) return;
      const QString symbol = panel->symbol().trimmed();
      QString timeframe = panel->timeframe().trimmed().toUpper();
      if (timeframe.isEmpty()) timeframe = QStringLiteral("M1");
      const QString full = _full_symbol(symbol).toUpper();
      if (full.isEmpty()) return;
      targets[_vexapp_chart_id(panel)] = DpPairKey{full, timeframe};
    });
  }
  return targets;
}

void WindowChartLoading::_update_stream_targets() {
  LiveChartTargets targets;
  guarded([&] { targets = _live_chart_targets(); });
  guarded([&] {
    if (DpChartFeed* feed = w.feeds()._vexapp_chart_feed.get()) feed->set_live_chart_targets(targets);
  });
}

QString WindowChartLoading::_get_saved_view_state(const QString& symbol, const QString& timeframe) {
  const QString sym = symbol.trimmed().toUpper();
  if (sym.isEmpty()) return {};
  QString tf = timeframe.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  std::map<QString, Json>& cache = w.drawings()._view_state_by_symbol_tf;
  const QString cache_key = sym + QLatin1Char('|') + tf;
  if (auto it = cache.find(cache_key); it != cache.end()) {
    if (it->second.is_string()) return QString::fromStdString(it->second.get<std::string>());
    if (!it->second.is_null()) return json_compact_q(it->second);
  }
  QString stored;
  guarded([&] { stored = w._store.get_kv(QStringLiteral("view_state:%1:%2").arg(sym, tf)).value_or(QString()); });
  if (!stored.isEmpty()) cache[cache_key] = stored.toStdString();
  return stored;
}

}  // namespace orvanta
