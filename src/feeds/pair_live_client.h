#pragma once

#include "feeds/pair_socket_client.h"

namespace orvanta {

// The live socket of one pair: subscribes and hands every live tick to the
// owner. It never sends anything else.
class PairLiveClient final : public PairSocketClient {
 public:
  PairLiveClient(DpClientOwner& owner, const QString& symbol, const QString& timeframe);
  ~PairLiveClient() override;

 protected:
  QString _socket_url() override;
  const char* _kind() const override { return "live"; }
  // A live_tick carries a pack of at most 11 bars, a few KB.
  qint64 _max_message_bytes() const override { return 1LL << 20; }
  QString _thread_name() const override;
  void _note_connection(bool connected) override;
  void _on_open(Run& run, DpSocketLink& link) override;
  void _on_message(Run& run, DpSocketLink& link, const QString& text) override;
  void _after_connection(bool current) override;
};

}  // namespace orvanta
