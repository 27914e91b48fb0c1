#include "feeds/live_feed.h"

namespace orvanta {

void LiveFeed::set_ws_url(const QString& url) {
  const QString cleaned = url.trimmed();
  if (cleaned.isEmpty()) return;
  std::lock_guard<std::mutex> guard(_lock);
  _ws_url = cleaned;
}

QString LiveFeed::ws_url() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _ws_url;
}

}  // namespace orvanta
