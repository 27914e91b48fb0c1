#pragma once

#include <QString>

#include "core/json_text.h"
#include "feeds/dp_feed_types.h"
#include "feeds/dp_stream_protocol.h"

namespace orvanta {

// What a pair socket client asks of its feed. Every call comes from a client
// thread; implementations guard their own state and must not block long.
class DpClientOwner {
 public:
  virtual ~DpClientOwner() = default;

  virtual QString _history_ws_url() = 0;  // empty: no address yet
  virtual QString _live_ws_url() = 0;
  virtual DpHeaderLines _header_lines() = 0;  // read afresh for every attempt
  virtual bool _feed_stop_is_set() const = 0;

  virtual void _note_pair_connection(const DpPairKey& pair, bool connected) = 0;
  virtual void _note_live_connection(const DpPairKey& pair, bool connected) = 0;
  virtual void _note_send(const QString& text) = 0;
  virtual void _note_recv(const QString& message) = 0;
  virtual void _mark_error(const QString& text) = 0;

  // Message handlers; an exception fails the client's connection.
  virtual void _handle_history_tail(const QString& symbol, const QString& timeframe, const Json& message) = 0;
  virtual void _handle_history_batch(const QString& symbol, const QString& timeframe, const Json& message) = 0;
  virtual void _handle_history_reset(const QString& symbol, const QString& timeframe, const Json& message) = 0;
  virtual void _handle_live_tick(const QString& symbol, const QString& timeframe, const Json& message) = 0;
};

}  // namespace orvanta
