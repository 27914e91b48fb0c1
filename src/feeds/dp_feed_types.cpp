/*
 * Copies each FeedStats field into a JSON object under a key of the same name, so renaming a key
 * here changes what readers of the object must look for.
 */
#include "feeds/dp_feed_types.h"

namespace orvanta {

Json FeedStats::to_json() const {
  Json j = Json::object();
  // Keys stay in insertion order, so the order of these assignments is the order of the result.
  j["connected"] = connected;
  j["requests"] = requests;
  j["errors"] = errors;
  j["bytes_up"] = bytes_up;
  j["bytes_down"] = bytes_down;
  j["bps_up"] = bps_up;
  j["bps_down"] = bps_down;
  j["last_latency_ms"] = last_latency_ms;
  j["max_latency_ms"] = max_latency_ms;
  j["stream_targets"] = stream_targets;
  // Text goes through toStdString, which gives the JSON value UTF-8.
  j["source"] = source.toStdString();
  j["mode"] = mode.toStdString();
  j["last_error"] = last_error.toStdString();
  j["last_live_data_wall_ts"] = last_live_data_wall_ts;
  j["last_live_data_kind"] = last_live_data_kind.toStdString();
  j["live_line_state"] = live_line_state.toStdString();
  j["adaptive_produced"] = adaptive_produced;
  j["adaptive_consumed"] = adaptive_consumed;
  j["adaptive_coalesced"] = adaptive_coalesced;
  j["adaptive_pending_pairs"] = adaptive_pending_pairs;
  j["adaptive_flush_count"] = adaptive_flush_count;
  j["adaptive_last_flush_wall_ts"] = adaptive_last_flush_wall_ts;
  j["adaptive_max_pairs_per_flush"] = adaptive_max_pairs_per_flush;
  return j;
}

}  // namespace orvanta
