#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "core/json_text.h"
#include "feeds/live_feed.h"
#include "feeds/market_socket_handle.h"

namespace orvanta::test {

// Records every frame the feed sends.
class CapturingSocket : public MarketSocketHandle {
 public:
  bool send_text(const std::string& text) override;
  void close() override;

  std::vector<std::string> frames() const;
  // Parsed frames of one `type`.
  std::vector<Json> of_type(const std::string& type) const;
  void clear();
  int close_count() const { return _closes.load(); }

 private:
  mutable std::mutex _mutex;
  std::vector<std::string> _frames;
  std::atomic<int> _closes{0};
};

// A feed on a settable wall and monotonic clock, connected to a capturing
// socket unless asked otherwise.
struct LiveFeedRig {
  explicit LiveFeedRig(CandleStore* store = nullptr, bool connect = true, double wall = 1'700'000'000.0);

  LiveFeedEngine& engine() { return feed->engine(); }
  void advance(double seconds);

  std::shared_ptr<std::atomic<double>> wall;
  std::shared_ptr<std::atomic<double>> mono;
  std::shared_ptr<CapturingSocket> socket = std::make_shared<CapturingSocket>();
  std::unique_ptr<LiveFeed> feed;
};

}  // namespace orvanta::test
