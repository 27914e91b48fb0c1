/*
 * Subscribes to one pair's live stream as soon as the socket opens and passes ticks, server errors
 * and connection marks to the owner. The inherited _run_loop calls the hooks on the run's thread;
 * a send that throws in _on_open ends the connection there and leads to a retry.
 */
#include "feeds/pair_live_client.h"

#include "core/text_limits.h"

namespace orvanta {

PairLiveClient::PairLiveClient(DpClientOwner& owner, const QString& symbol, const QString& timeframe)
    : PairSocketClient(owner, symbol, timeframe) {}

PairLiveClient::~PairLiveClient() { _shutdown(); }

QString PairLiveClient::_socket_url() { return _owner._live_ws_url(); }

QString PairLiveClient::_thread_name() const {
  return QStringLiteral("orvanta-dp-live-%1-%2").arg(_symbol, _timeframe);
}

void PairLiveClient::_note_connection(bool connected) { _owner._note_live_connection(_key, connected); }

void PairLiveClient::_on_open(Run&, DpSocketLink& link) {
  const QString text = dp_action_text(dp_subscribe_action(_symbol, _timeframe));
  link.send_text(text);
  _owner._note_send(text);
}

void PairLiveClient::_on_message(Run& run, DpSocketLink&, const QString& text) {
  const auto message = dp_parse_message(text);
  if (!message) {
    _note_unreadable(text);
    return;
  }
  const QString type = dp_message_type(*message);
  if (type == QStringLiteral("connected") || type == QStringLiteral("subscribed")) {
    // A run that start() has replaced must not mark the pair connected.
    if (_is_current(run)) _note_connection(true);
  } else if (type == QStringLiteral("live_tick")) {
    _owner._handle_live_tick(_symbol, _timeframe, *message);
  } else if (type == QStringLiteral("error")) {
    const auto it = message->find("message");
    const QString detail = it == message->end() ? QString() : dp_text_of(*it);
    _owner._mark_error(QStringLiteral("dp live server error %1/%2: %3")
                           .arg(_symbol, _timeframe, truncate_code_points(detail, 500)));
  }
}

// Covers a connection that ends without an exception, when the loop sees the stop between two
// messages; after a failure the owner gets the mark a second time.
void PairLiveClient::_after_connection(bool current) {
  if (current) _note_connection(false);
}

}  // namespace orvanta
