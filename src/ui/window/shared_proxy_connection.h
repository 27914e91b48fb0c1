#pragma once

#include <mutex>

#include "feeds/proxy_chart_feed.h"

namespace orvanta {

// The trading proxy host, port and session as the polling feed's threads
// read them: a copy the GUI thread refreshes on every connection change, so
// no worker ever reads the window's own fields.
class SharedProxyConnection {
 public:
  void set(const ProxyChartConnection& value) {
    std::lock_guard<std::mutex> lock(_mutex);
    _value = value;
  }
  ProxyChartConnection get() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _value;
  }

 private:
  mutable std::mutex _mutex;
  ProxyChartConnection _value;
};

}  // namespace orvanta
