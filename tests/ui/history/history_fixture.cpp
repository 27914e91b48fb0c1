/*
 * Gives the history tests a state store kept in a map and a builder that turns a DealSpec into a
 * JSON deal. A read is counted before the failure switch is looked at, a write after it, so a
 * refused write leaves both the counter and the map as they were.
 */
#include "history_fixture.h"

#include "core/store_error.h"

namespace orvanta::test {

QString CountingStateStore::get_state(const QString& key, const QString& default_value) {
  ++reads;
  if (fail_reads) throw StoreError("disk I/O error");
  const auto it = values.find(key);
  return it == values.end() ? default_value : it->second;
}

void CountingStateStore::set_state(const QString& key, const QString& value) {
  if (fail_writes) throw StoreError("database is locked", true);
  ++writes;
  values[key] = value;
}

Json deal(const DealSpec& s) {
  Json d = Json::object();
  d["ticket"] = s.ticket;
  d["position_id"] = s.position;
  d["symbol"] = s.symbol;
  d["type"] = s.type;
  // A negative value leaves the key out altogether, so the reader meets a missing member and not
  // the number -1.
  if (s.entry >= 0) d["entry"] = s.entry;
  if (s.reason >= 0) d["reason"] = s.reason;
  d["volume"] = s.volume;
  d["price"] = s.price;
  d["commission"] = s.commission;
  d["fee"] = 0.0;
  d["swap"] = 0.0;
  d["profit"] = s.profit;
  d["comment"] = "";
  d["time"] = s.time;
  // Milliseconds are the whole second times 1000, so two deals with equal time also tie here.
  d["time_msc"] = s.time * 1000;
  return d;
}

}  // namespace orvanta::test
