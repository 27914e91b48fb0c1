// The chart source decision and the chart diagnostics record with its two
// status-bar labels, and the feed-connected test of the repair paths.

#include <cmath>

#include <QDateTime>
#include <QLabel>

#include "core/symbol_text.h"
#include "feeds/dp_chart_feed.h"
#include "feeds/proxy_chart_feed.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_fallback_feed.h"
#include "ui/window/chart_source_router.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Keeps a JSON record of how chart data arrives and turns it into two status-bar texts, one for
// the source and one for the timings. A reload start is stored per symbol and timeframe pair, the
// matching snapshot consumes it to get a load time, and live updates measure the gap between one
// another; the labels are then redrawn from the record. The source refresh writes the source
// fields, empties the standby proxy feed's targets, and then updates the stream targets or goes
// through the panels. Pairs are trimmed and upper-cased here, with a blank timeframe read as M1.
WindowChartLoading::PairKey diag_pair(const QString& full_symbol, const QString& timeframe) {
  QString tf = timeframe.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  return {full_symbol.trimmed().toUpper(), tf};
}

// A missing key and a value of another type both read as 0.0, so callers take 0 to mean nothing
// recorded yet.
double number_at(const Json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

QString text_at(const Json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}

// Whole milliseconds, halves to even; "-" for nothing measured.
QString ms_text(double value) {
  // The negated test also sends NaN to the dash, since NaN > 0.0 is false.
  if (!(value > 0.0)) return QStringLiteral("-");
  // In the default rounding mode 12.5 gives 12ms and 13.5 gives 14ms; 0.4 is above zero and still
  // shows 0ms.
  return QString::number(static_cast<long long>(std::nearbyint(value))) + QStringLiteral("ms");
}

}  // namespace

void WindowChartLoading::_mark_chart_reload_started(const QString& full_symbol, const QString& timeframe) {
  const PairKey pair = diag_pair(full_symbol, timeframe);
  if (pair.first.isEmpty()) return;
  const double now = _monotonic_now();
  // A second start for the same pair overwrites the first, so the load time counts from the latest
  // request.
  _chart_reload_started[pair] = now;
  _chart_diag["last_reload_started_at"] = now;
}

void WindowChartLoading::_mark_chart_snapshot_arrived(const QString& full_symbol, const QString& timeframe,
                                                      const BarList& bars) {
  const PairKey pair = diag_pair(full_symbol, timeframe);
  double started = 0.0;
  if (const auto it = _chart_reload_started.find(pair); it != _chart_reload_started.end()) {
    started = it->second;
    // A start is used once. Another snapshot of the pair without a new reload finds none and
    // records 0, which the label shows as a dash.
    _chart_reload_started.erase(it);
  }
  // Seconds become milliseconds: a start at 100.0 and a snapshot at 100.25 give 250.
  const double elapsed = started > 0.0 ? std::max(0.0, (_monotonic_now() - started) * 1000.0) : 0.0;
  // Assigning by key throws on a JSON value that is neither null nor an object, so such a value is
  // replaced first.
  if (!_chart_diag.is_object()) _chart_diag = Json::object();
  _chart_diag["last_snapshot_ms"] = elapsed;
  _chart_diag["last_snapshot_symbol"] = display_symbol_from_full(pair.first).toUpper().toStdString();
  _chart_diag["last_snapshot_tf"] = pair.second.toStdString();
  _chart_diag["last_snapshot_count"] = bars.size();
  _refresh_chart_diag_labels();
}

void WindowChartLoading::_mark_chart_live_update(const QString& full_symbol, const QString& timeframe) {
  const PairKey pair = diag_pair(full_symbol, timeframe);
  if (!_chart_diag.is_object()) _chart_diag = Json::object();
  const double now = _monotonic_now();
  // One clock for all pairs: the gap since the last live update of any pair.
  const double last = number_at(_chart_diag, "last_live_at");
  // The old stamp has to be read before last_live_at is overwritten, or the gap would be 0.
  // Updates at 50.0 and 50.5 record 500; the first update has no predecessor and records 0.
  const double gap = last > 0.0 ? std::max(0.0, (now - last) * 1000.0) : 0.0;
  _chart_diag["last_live_at"] = now;
  _chart_diag["last_live_gap_ms"] = gap;
  _chart_diag["last_live_symbol"] = display_symbol_from_full(pair.first).toUpper().toStdString();
  _chart_diag["last_live_tf"] = pair.second.toStdString();
  _refresh_chart_diag_labels();
}

void WindowChartLoading::_refresh_chart_diag_labels() {
  if (!_chart_diag.is_object()) return;
  WindowStatusBar& status = w.status();
  QString source = text_at(_chart_diag, "source_display");
  if (source.isEmpty()) source = QStringLiteral("Orvanta");
  const QString reason = text_at(_chart_diag, "source_reason");
  // With no reason recorded, the source name doubles as the second text.
  guarded([&] { status._set_chart_source_label(QStringLiteral("Chart : ") + source, reason.isEmpty() ? source : reason); });
  const QString snap = ms_text(number_at(_chart_diag, "last_snapshot_ms"));
  const QString live = ms_text(number_at(_chart_diag, "last_live_gap_ms"));
  QString symbol = text_at(_chart_diag, "last_live_symbol");
  // Symbol and timeframe each prefer the live field and fall back on their own to the snapshot
  // field, so before the first live update the text names the last loaded pair.
  if (symbol.isEmpty()) symbol = text_at(_chart_diag, "last_snapshot_symbol");
  if (symbol.isEmpty()) symbol = QStringLiteral("-");
  QString tf = text_at(_chart_diag, "last_live_tf");
  if (tf.isEmpty()) tf = text_at(_chart_diag, "last_snapshot_tf");
  if (tf.isEmpty()) tf = QStringLiteral("-");
  guarded([&] {
    status._set_chart_diag_label(QStringLiteral("snap:%1 | live:%2").arg(snap, live),
                                 QStringLiteral("snapshot=%1 | live_gap=%2 | symbol=%3 | tf=%4").arg(snap, live, symbol, tf));
  });
}

// A null feed, a feed that does not exist and a throwing call all read as not connected.
bool WindowChartLoading::_chart_feed_connected() {
  try {
    ChartFallbackFeed* feed = _fallback_feed();
    return feed != nullptr && feed->exists() && feed->get_stats().connected > 0.5;
  } catch (...) {
    return false;
  }
}

// The nested handlers separate two failures. A selection that cannot be read or parsed becomes no
// selection and still goes to the router; a throw from the router itself gives the fixed decision
// at the end.
WindowChartLoading::ChartSourceDecision WindowChartLoading::_resolve_chart_source_decision() {
  try {
    std::optional<SelectedTradeAccount> selection;
    try {
      selection = parse_selected_trade_account_state(w.trade_accounts()._get_selected_trade_account_state());
    } catch (...) {
      selection.reset();
    }
    return decide_chart_source(selection);
  } catch (...) {
    return {QString::fromLatin1(CHART_SOURCE_ORVANTA), QStringLiteral("Orvanta"),
            QStringLiteral("chart source router fallback"), true};
  }
}

// Asks the router afresh on each call instead of reading the stored _chart_source_decision.
bool WindowChartLoading::_chart_feed_should_use_proxy() {
  return _resolve_chart_source_decision().key == QLatin1String(CHART_SOURCE_REMOTE);
}

void WindowChartLoading::_refresh_active_chart_feed(bool reload_charts) {
  WindowFeeds& feeds = w.feeds();
  // The old pointer and the old key are taken before either is changed, because the switch test
  // below compares both.
  ChartFeedInterface* previous = feeds.feed;
  const QString previous_key = text_at(_chart_diag, "source_key");
  if (feeds._vexapp_chart_feed) feeds.feed = feeds._vexapp_chart_feed.get();
  _chart_source_decision = {QString::fromLatin1(CHART_SOURCE_ORVANTA), QStringLiteral("VUZO"),
                            QStringLiteral("history on-demand via fx_data_proxy"), false};
  // A new pointer or a new key is enough, and one call adds at most one switch.
  if (feeds.feed != previous || previous_key != _chart_source_decision.key) {
    _chart_diag["source_switches"] = static_cast<std::int64_t>(number_at(_chart_diag, "source_switches")) + 1;
    // Wall-clock seconds since the epoch, unlike last_live_at, which comes from the monotonic
    // clock; the two cannot be subtracted from each other.
    _chart_diag["last_switch_at"] = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  }
  _chart_diag["source_key"] = _chart_source_decision.key.toStdString();
  _chart_diag["source_display"] = _chart_source_decision.display.toStdString();
  _chart_diag["source_reason"] = _chart_source_decision.reason.toStdString();
  _refresh_chart_diag_labels();
  guarded([&] {
    if (ProxyChartFeed* standby = feeds._proxy_chart_feed.get()) {
      standby->set_stream_targets({}, 0);
      standby->set_poll_targets({}, 0, 1000);
    }
  });
  if (!reload_charts) {
    _update_stream_targets();
    return;
  }
  // A copy of the list, so a change to the workspace's own list during the loop does not alter
  // what is walked here.
  const QList<ChartPanel*> panels = w.workspace()._panels;
  for (int idx = 0; idx < panels.size(); ++idx) {
    guarded([&] {
      // The full reload is kept for panels where attaching the live feed to the loaded chart
      // reports false.
      if (!_attach_live_feed_to_loaded_panel(panels.at(idx), true))
        reload_chart_data(idx, false, false, QStringLiteral("source-change"));
    });
  }
}

// Nothing reaches this: the data-proxy feed never reports a provider state.
void WindowChartLoading::_on_chart_provider_state(const QVariant&) {}

}  // namespace orvanta
