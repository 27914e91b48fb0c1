/*
 * Keeps frames sent by the feed in memory and runs the feed on two clocks that move only when a
 * test moves them.
 */
#include "live_feed_fixture.h"

namespace orvanta::test {

bool CapturingSocket::send_text(const std::string& text) {
  std::lock_guard<std::mutex> guard(_mutex);
  _frames.push_back(text);
  return true;
}

void CapturingSocket::close() { ++_closes; }

std::vector<std::string> CapturingSocket::frames() const {
  std::lock_guard<std::mutex> guard(_mutex);
  return _frames;
}

std::vector<Json> CapturingSocket::of_type(const std::string& type) const {
  std::vector<Json> out;
  // frames() returns a copy, so parsing runs with the lock released; text that fails to parse or
  // isn't an object is skipped.
  for (const auto& text : frames()) {
    auto parsed = json_parse(text);
    if (parsed && parsed->is_object() && parsed->value("type", std::string()) == type) out.push_back(*parsed);
  }
  return out;
}

void CapturingSocket::clear() {
  std::lock_guard<std::mutex> guard(_mutex);
  _frames.clear();
}

LiveFeedRig::LiveFeedRig(CandleStore* store, bool connect, double wall_start)
    : wall(std::make_shared<std::atomic<double>>(wall_start)), mono(std::make_shared<std::atomic<double>>(1000.0)) {
  feed = std::make_unique<LiveFeed>(store, QStringLiteral("ws://127.0.0.1:9/ws/market/"));
  auto w = wall;
  auto m = mono;
  // The lambdas hold their own shared_ptr copies, so the clocks live as long as the engine keeps
  // these callbacks.
  feed->engine().set_clocks({[w] { return w->load(); }, [m] { return m->load(); }, {}});
  if (connect) feed->engine()._attach_socket(socket);
}

void LiveFeedRig::advance(double seconds) {
  wall->store(wall->load() + seconds);
  mono->store(mono->load() + seconds);
}

}  // namespace orvanta::test
