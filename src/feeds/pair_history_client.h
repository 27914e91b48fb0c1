#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "feeds/pair_socket_client.h"

namespace orvanta {

// The history socket of one pair: subscribes on every connect and writes the
// owner's actions only once the server confirmed the subscription on that
// connection, in the order they were enqueued.
class PairHistoryClient final : public PairSocketClient {
 public:
  PairHistoryClient(DpClientOwner& owner, const QString& symbol, const QString& timeframe);
  ~PairHistoryClient() override;

  // Starts the client when needed and queues a copy of the action.
  void enqueue(const Json& action);
  // Connected and subscribed.
  bool is_connected() const;

 protected:
  QString _socket_url() override;
  const char* _kind() const override { return "history"; }
  // A 2,000-bar history_batch is about 600 KB.
  qint64 _max_message_bytes() const override { return 16LL << 20; }
  QString _thread_name() const override;
  void _note_connection(bool connected) override;
  void _on_open(Run& run, DpSocketLink& link) override;
  void _on_receive_timeout(Run& run, DpSocketLink& link) override;
  void _on_message(Run& run, DpSocketLink& link, const QString& text) override;

 private:
  void _send_now(DpSocketLink& link, const Json& action);
  void _flush_outgoing(Run& run, DpSocketLink& link);

  // The outgoing queue and the parked actions belong to the client, not to a
  // run: they survive reconnects.
  std::mutex _queue_mutex;
  std::deque<Json> _outgoing;
  std::vector<Json> _parked;
};

}  // namespace orvanta
