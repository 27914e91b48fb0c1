/*
 * Delivers a call at once if the interval has passed; otherwise a single-shot timer delivers the
 * latest stored arguments, and pushes made while it runs only replace them.
 */
#include "charting/canvas/rate_limited_relay.h"

#include <algorithm>

namespace orvanta::canvas {

RateLimitedRelay::RateLimitedRelay(int rateLimit, QObject* parent)
    : QObject(parent), rate_(std::max(1, rateLimit)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &RateLimitedRelay::deliverPending);
}

int RateLimitedRelay::intervalMs() const { return std::max(1, 1000 / rate_); }

void RateLimitedRelay::push(const QVariantList& args) {
  args_ = args;
  pending_ = true;
  if (timer_.isActive()) return;
  const qint64 elapsed = delivered_once_ ? since_last_.elapsed() : intervalMs();
  if (elapsed >= intervalMs()) {
    deliverPending();
  } else {
    // Waits only for the rest of the interval: at rate 30 it is 33 ms, so 10 ms after a delivery
    // the timer gets 23.
    timer_.start(static_cast<int>(intervalMs() - elapsed));
  }
}

void RateLimitedRelay::deliverPending() {
  if (!pending_) return;
  // The state is reset before the emit, so a slot may call push() again without losing its
  // arguments.
  pending_ = false;
  delivered_once_ = true;
  since_last_.start();
  const QVariantList args = std::move(args_);
  args_.clear();
  emit delivered(args);
}

}  // namespace orvanta::canvas
