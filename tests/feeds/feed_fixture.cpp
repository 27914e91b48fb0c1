/*
 * Backs feed tests with a store held in memory, helpers that pump Qt events while waiting, and a
 * builder for server bar rows. A test fills the store through its setters, and the feed reads the
 * values back through the overridden lookups. One mutex covers both maps and the token, so a test
 * may change them while another thread reads.
 */
#include "feeds/feed_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace orvanta::test {

std::optional<std::int64_t> FakeFeedStore::lookup_broker_open_ts(const QString& symbol, const QString& timeframe,
                                                                 std::int64_t utc_time) {
  std::lock_guard<std::mutex> guard(_mutex);
  // Lookups trim and upper-case the names but setters store them as given, so a test must set
  // "EURUSD", not " eurusd ". A miss on the exact time falls back to the pair's last broker time,
  // and then to no value.
  const auto it = _broker_by_utc.find({symbol.trimmed().toUpper(), timeframe.trimmed().toUpper(), utc_time});
  if (it != _broker_by_utc.end()) return it->second;
  const auto last = _last_broker.find({symbol.trimmed().toUpper(), timeframe.trimmed().toUpper()});
  if (last != _last_broker.end()) return last->second;
  return std::nullopt;
}

std::optional<std::int64_t> FakeFeedStore::get_last_history_broker_open_ts(const QString& symbol,
                                                                           const QString& timeframe) {
  std::lock_guard<std::mutex> guard(_mutex);
  const auto last = _last_broker.find({symbol.trimmed().toUpper(), timeframe.trimmed().toUpper()});
  if (last != _last_broker.end()) return last->second;
  return std::nullopt;
}

QString FakeFeedStore::desktop_token() {
  std::lock_guard<std::mutex> guard(_mutex);
  return _token;
}

void FakeFeedStore::set_broker_time(const QString& symbol, const QString& timeframe, std::int64_t utc,
                                    std::int64_t broker) {
  std::lock_guard<std::mutex> guard(_mutex);
  _broker_by_utc[{symbol, timeframe, utc}] = broker;
}

void FakeFeedStore::set_last_broker_time(const QString& symbol, const QString& timeframe, std::int64_t broker) {
  std::lock_guard<std::mutex> guard(_mutex);
  _last_broker[{symbol, timeframe}] = broker;
}

void FakeFeedStore::set_token(const QString& token) {
  std::lock_guard<std::mutex> guard(_mutex);
  _token = token;
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  // A short tick keeps the wait responsive to state that other threads change
  // without posting an event here.
  QTimer tick;
  // WaitForMoreEvents blocks while nothing is posted; without the running timer the loop might
  // never get back to the deadline check.
  tick.start(5);
  while (!condition()) {
    // One last check counts a condition that became true just as time ran out.
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool wait_for_sim(const std::function<bool()>& condition, int timeout_ms) {
  return wait_until(condition, timeout_ms);
}

Json server_row(std::int64_t broker_open_ts, double close, std::int64_t utc_open) {
  Json row = Json::object();
  row["broker_open_ts"] = broker_open_ts;
  // Zero or a negative value means no separate UTC time, so the broker time serves for both.
  row["open_time_utc"] = utc_open > 0 ? utc_open : broker_open_ts;
  row["open"] = close;
  row["high"] = close + 0.5;
  row["low"] = close - 0.5;
  row["close"] = close;
  row["volume"] = 10.0;
  row["confirmed"] = true;
  return row;
}

}  // namespace orvanta::test
