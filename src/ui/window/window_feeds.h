#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "core/json_text.h"
#include "feeds/dp_feed_types.h"
#include "ui/window/shared_proxy_connection.h"
#include "ui/window/shared_text.h"
#include "ui/window/window_feature.h"

namespace orvanta {

class ChartFeedInterface;
class DpChartFeed;
class DpLoadCoordinator;
class DpControlSession;
class LiveFeed;
class ProxyChartFeed;
class WindowLoadHost;

// The services that feed the charts: the standby market feed and polling
// feed (built, re-targeted and stopped, never started), the data-proxy chart
// feed, the control session and the load coordinator. The feeds' providers
// read the API base from a shared copy, never from the window.
class WindowFeeds : public WindowFeature {
 public:
  explicit WindowFeeds(MainWindow& window);
  ~WindowFeeds() override;

  std::unique_ptr<LiveFeed> _data_feed;
  std::unique_ptr<ProxyChartFeed> _proxy_chart_feed;
  std::unique_ptr<DpChartFeed> _vexapp_chart_feed;
  // The one chart feed the loading code uses: the data-proxy feed.
  ChartFeedInterface* feed = nullptr;
  Json _dp_control_snapshot = Json::object();
  std::unique_ptr<DpControlSession> _dp_control_session;
  std::unique_ptr<WindowLoadHost> _load_host;
  std::unique_ptr<DpLoadCoordinator> _dp_load_coordinator;  // nothing when it could not be built
  // The demo broker's intake of live bars: handed to the load coordinator
  // and, while there is none, called by the chart loading's feed handlers.
  std::function<void(const QString&, const QString&, const BarRecord&)> _demo_push_live_bar;

  // Constructor step 16: the two standby feeds and the data-proxy feed,
  // wired for its nine signals and started.
  void build_chart_feeds();
  // Step 17: the control session with its base, wired and started.
  void build_control_session();
  // Step 18: the load coordinator, or nothing when it cannot be built.
  void build_load_coordinator();
  // Test-only: windows built while set get no load coordinator, so their
  // charts load through the fallback paths.
  static inline bool build_without_coordinator_for_tests = false;
  // Step 19.
  void select_data_proxy_feed();
  // True exactly when the chart feed is the data-proxy feed and the load
  // coordinator exists.
  bool _dp_loader_active() const;

  // Shutdown steps; each does nothing for a service that does not exist.
  void stop_standby_market_feed();
  void stop_standby_proxy_feed();
  void stop_data_proxy_feed();
  void stop_control_session();
  void close_load_coordinator();

  // Deletes the services before the rest of the window goes away.
  void destroy_services();

  // What the providers return, mirrored from the window's API base.
  std::shared_ptr<SharedText> api_base_value() const { return _api_base_value; }

  // Copies the window's trading proxy connection (`_get_proxy_chart_connection`)
  // for the polling feed's getter. GUI thread; called when the feeds are
  // built and after every change of the proxy host, port or session.
  void _on_proxy_connection_changed();
  std::shared_ptr<SharedProxyConnection> proxy_connection_value() const { return _proxy_connection_value; }

 private:
  std::shared_ptr<SharedText> _api_base_value = std::make_shared<SharedText>();
  std::shared_ptr<SharedProxyConnection> _proxy_connection_value = std::make_shared<SharedProxyConnection>();
};

}  // namespace orvanta
