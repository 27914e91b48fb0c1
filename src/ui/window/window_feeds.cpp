/*
 * Builds, connects, stops and deletes the services that bring bars and control data to the charts.
 * The chart feeds and the control session must be built before the load coordinator, which takes
 * references to both and is left out when either is missing. Signals from the data-proxy feed and
 * the session are passed to the chart loading area through guarded handlers tied to the window.
 * Settings reach the services through shared values that outlive a single call, so a later change
 * needs no rebuild. Stopping leaves the objects alive; deletion is a separate, ordered step.
 */
#include "ui/window/window_feeds.h"

#include "feeds/candle_feed_store.h"
#include "feeds/dp_chart_feed.h"
#include "feeds/dp_control_session.h"
#include "feeds/dp_load_coordinator.h"
#include "feeds/live_feed.h"
#include "feeds/proxy_chart_feed.h"
#include "storage/candle_store.h"
#include "trading/demo/demo_facade.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_load_host.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowFeeds::WindowFeeds(MainWindow& window) : WindowFeature(window), _demo_push_live_bar(demo::demo_push_live_bar) {}

// Does nothing more if the window has already called `destroy_services`, since the pointers are
// empty by then.
WindowFeeds::~WindowFeeds() { destroy_services(); }

// The data servers, trade accounts and chart loading areas must already exist, as all three are
// used here.
void WindowFeeds::build_chart_feeds() {
  WindowDataServers& servers = w.data_servers();
  // Set before any feed is built, because the providers made below return this copy.
  _api_base_value->set(servers._api_base_url);

  // Built with the store and the current socket URL, never started.
  _data_feed = std::make_unique<LiveFeed>(&w._store, servers._ws_url);

  // Fills the shared connection first, so the polling feed's getter has a value from its first
  // call.
  _on_proxy_connection_changed();
  // The getter captures the shared pointer by value, so it keeps the connection alive by itself
  // and never reaches into the window.
  auto connection_value = _proxy_connection_value;
  _proxy_chart_feed = std::make_unique<ProxyChartFeed>(&w._store, [connection_value] { return connection_value->get(); });

  auto provider_value = _api_base_value;
  _vexapp_chart_feed = std::make_unique<DpChartFeed>(std::make_shared<CandleFeedStore>(w._store),
                                                     [provider_value] { return provider_value->get(); });
  _vexapp_chart_feed->set_api_base_url(servers._api_base_url);

  WindowChartLoading* loading = &w.chart_loading();
  DpChartFeed* dp = _vexapp_chart_feed.get();
  // The window is the context object of this and the following connections: Qt runs the handlers
  // in the window's thread and drops them when the window goes. `destroy_services` also relies on
  // it to cut them all at once.
  QObject::connect(dp, &DpChartFeed::live_tail_batch, &w,
                   [loading](const QString& symbol, const QString& tf, const BarList& bars) {
                     guarded([&] { loading->on_live_tail_batch(symbol, tf, bars); });
                   });
  QObject::connect(dp, &DpChartFeed::bars_snapshot, &w,
                   [loading](const QString& symbol, const QString& tf, const BarList& bars) {
                     guarded([&] { loading->on_bars_snapshot(symbol, tf, bars); });
                   });
  QObject::connect(dp, &DpChartFeed::history_before, &w,
                   [loading](const QString& symbol, const QString& tf, const HistoryBatchPayload& payload) {
                     guarded([&] { loading->on_history_before(symbol, tf, payload); });
                   });
  QObject::connect(dp, &DpChartFeed::history_batch, &w,
                   [loading](const QString& symbol, const QString& tf, const HistoryBatchPayload& payload) {
                     guarded([&] { loading->on_vexapp_history_batch(symbol, tf, payload); });
                   });
  QObject::connect(dp, &DpChartFeed::history_reset_required, &w,
                   [loading](const QString& symbol, const QString& tf, const HistoryResetPayload& payload) {
                     guarded([&] { loading->on_vexapp_history_reset_required(symbol, tf, payload); });
                   });
  QObject::connect(dp, &DpChartFeed::history_synced, &w, [loading](const QString& symbol, const QString& tf) {
    guarded([&] { loading->on_history_synced(symbol, tf); });
  });
  QObject::connect(dp, &DpChartFeed::last_bar, &w,
                   [loading](const QString& symbol, const QString& tf, const BarRecord& bar) {
                     guarded([&] { loading->on_last_bar(symbol, tf, bar); });
                   });
  QObject::connect(dp, &DpChartFeed::snapshot_failed, &w,
                   [loading](const QString& symbol, const QString& tf, const QString& message) {
                     guarded([&] { loading->_on_vexapp_snapshot_failed(symbol, tf, message); });
                   });
  QObject::connect(dp, &DpChartFeed::provider_state_changed, &w, [loading](const QVariant& state) {
    guarded([&] { loading->_on_chart_provider_state(state); });
  });
  // Started after all connections are made, so that no early signal is lost.
  _vexapp_chart_feed->start();
}

void WindowFeeds::_on_proxy_connection_changed() {
  // The copy is replaced as a whole after the read, so if reading the account settings fails the
  // previous connection stays in use.
  guarded([this] {
    const WindowTradeAccounts::ProxyConnection c = w.trade_accounts()._get_proxy_chart_connection();
    _proxy_connection_value->set(ProxyChartConnection{c.host.trimmed(), c.port, c.session.trimmed()});
  });
}

void WindowFeeds::build_control_session() {
  // Starts with its three sections present but empty, so a reader finds them before the first
  // snapshot arrives.
  _dp_control_snapshot = Json{{"storage_state", Json::object()},
                              {"storage_time", Json::object()},
                              {"catalog", Json::object()}};
  auto provider_value = _api_base_value;
  _dp_control_session =
      std::make_unique<DpControlSession>(&w._store, [provider_value] { return provider_value->get(); });
  // A non-empty base differs from the session's initial one, so this already
  // starts its thread.
  _dp_control_session->set_api_base_url(w.data_servers()._api_base_url);
  WindowChartLoading* loading = &w.chart_loading();
  QObject::connect(_dp_control_session.get(), &DpControlSession::snapshot_changed, &w,
                   [loading](const ControlSnapshot& snapshot) {
                     guarded([&] { loading->_on_dp_control_snapshot(snapshot.to_json()); });
                   });
  // Covers an empty base, where setting the base above changes nothing and so starts nothing.
  _dp_control_session->start();
}

void WindowFeeds::build_load_coordinator() {
  // An earlier coordinator goes first, so if one of the checks below ends the call, none is left
  // over from before.
  _dp_load_coordinator.reset();
  if (!_vexapp_chart_feed || !_dp_control_session) return;
  try {
    // The host is made once and kept when the coordinator is rebuilt. It has to exist first
    // because the coordinator is given a reference to it.
    if (!_load_host) _load_host = std::make_unique<WindowLoadHost>(w);
    // Placed after the host, so windows built this way still have one.
    if (build_without_coordinator_for_tests) return;
    // Opens the chart cache store and starts the chart cache writer thread.
    DpLoadCoordinatorOptions options;
    // A copy, so the member stays callable by the chart loading while there is no coordinator.
    options.demo_push_live_bar = _demo_push_live_bar;
    _dp_load_coordinator = std::make_unique<DpLoadCoordinator>(*_load_host, *_vexapp_chart_feed,
                                                               *_dp_control_session, w._store.db_path,
                                                               std::move(options));
  } catch (...) {
    // A failed build is not fatal: `_dp_loader_active` then answers false.
    _dp_load_coordinator.reset();
  }
}

// A plain pointer that owns nothing; it is valid until `destroy_services` clears it. Selecting
// before the feeds are built would leave it null.
void WindowFeeds::select_data_proxy_feed() { feed = _vexapp_chart_feed.get(); }

bool WindowFeeds::_dp_loader_active() const {
  // The null check matters because a missing feed and a missing selection would otherwise compare
  // equal. The cast compares both as the interface, whose address can differ from that of the full
  // object.
  return feed != nullptr && feed == static_cast<ChartFeedInterface*>(_vexapp_chart_feed.get()) &&
         _dp_load_coordinator != nullptr;
}

void WindowFeeds::stop_standby_market_feed() {
  if (_data_feed) _data_feed->stop();
}

void WindowFeeds::stop_standby_proxy_feed() {
  if (_proxy_chart_feed) _proxy_chart_feed->stop();
}

// Only stops the feed. `feed` still points to it, so `_dp_loader_active` is not changed by this.
void WindowFeeds::stop_data_proxy_feed() {
  if (_vexapp_chart_feed) _vexapp_chart_feed->stop();
}

void WindowFeeds::stop_control_session() {
  if (_dp_control_session) _dp_control_session->stop();
}

void WindowFeeds::close_load_coordinator() {
  if (_dp_load_coordinator) _dp_load_coordinator->close();
}

void WindowFeeds::destroy_services() {
  // Cut the window's handlers first: a service may still emit while it goes.
  auto cut = [this](QObject* sender) {
    if (sender != nullptr) QObject::disconnect(sender, nullptr, &w, nullptr);
  };
  // All four are cut before the first reset, because deleting one service may make another emit.
  cut(_vexapp_chart_feed.get());
  cut(_dp_control_session.get());
  cut(_data_feed.get());
  cut(_proxy_chart_feed.get());
  // Cleared before the feed it points to is deleted, so no caller can follow it to a dead object.
  feed = nullptr;
  // The coordinator holds references to the host, the feed and the session, so it goes before
  // them. Each reset is guarded on its own, so that trouble in one does not keep the others alive.
  guarded([this] { _dp_load_coordinator.reset(); });
  guarded([this] { _load_host.reset(); });
  guarded([this] { _dp_control_session.reset(); });
  guarded([this] { _vexapp_chart_feed.reset(); });
  guarded([this] { _proxy_chart_feed.reset(); });
  guarded([this] { _data_feed.reset(); });
}

}  // namespace orvanta
