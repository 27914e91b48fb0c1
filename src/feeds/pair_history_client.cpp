/*
 * Keeps one pair's history socket supplied with the owner's actions and routes the server's
 * replies back to the owner. Actions reach the run's thread through _outgoing; that thread
 * subscribes in _on_open and, after the confirmation, drains the queue whenever a message arrives
 * or a receive times out. _lock guards the connection state and _queue_mutex the two action lists;
 * neither is held during a send.
 */
#include "feeds/pair_history_client.h"

#include <stdexcept>

#include "core/text_limits.h"

namespace orvanta {

PairHistoryClient::PairHistoryClient(DpClientOwner& owner, const QString& symbol, const QString& timeframe)
    : PairSocketClient(owner, symbol, timeframe) {}

// The threads are joined here, before the queue members they use are destroyed.
PairHistoryClient::~PairHistoryClient() { _shutdown(); }

// Queuing does not wake the run's thread: on a subscribed connection the action leaves at the next
// message or receive time-out, so up to about 500 ms later.
void PairHistoryClient::enqueue(const Json& action) {
  start();
  std::lock_guard<std::mutex> guard(_queue_mutex);
  _outgoing.push_back(action);
}

bool PairHistoryClient::is_connected() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _connected && _subscribed;
}

QString PairHistoryClient::_socket_url() { return _owner._history_ws_url(); }

QString PairHistoryClient::_thread_name() const {
  return QStringLiteral("orvanta-dp-%1-%2").arg(_symbol, _timeframe);
}

void PairHistoryClient::_note_connection(bool connected) { _owner._note_pair_connection(_key, connected); }

void PairHistoryClient::_on_open(Run&, DpSocketLink& link) {
  _send_now(link, dp_subscribe_action(_symbol, _timeframe));
}

void PairHistoryClient::_on_receive_timeout(Run& run, DpSocketLink& link) { _flush_outgoing(run, link); }

void PairHistoryClient::_on_message(Run& run, DpSocketLink& link, const QString& text) {
  if (const auto message = dp_parse_message(text)) {
    const QString type = dp_message_type(*message);
    if (type == QStringLiteral("subscribed")) {
      bool mine = false;
      {
        std::lock_guard<std::mutex> guard(_lock);
        // Only a confirmation on the socket the client still holds counts; a stop() in between has
        // already set _socket to null.
        mine = _socket != nullptr && _socket == link.identity();
        if (mine) _subscribed = true;
      }
      if (mine) _note_connection(true);
    } else if (type == QStringLiteral("history_tail")) {
      _owner._handle_history_tail(_symbol, _timeframe, *message);
    } else if (type == QStringLiteral("history_batch")) {
      _owner._handle_history_batch(_symbol, _timeframe, *message);
    } else if (type == QStringLiteral("reset_required")) {
      _owner._handle_history_reset(_symbol, _timeframe, *message);
    } else if (type == QStringLiteral("error")) {
      const auto it = message->find("message");
      const QString detail = it == message->end() ? QString() : dp_text_of(*it);
      _owner._mark_error(QStringLiteral("dp history server error %1/%2: %3")
                             .arg(_symbol, _timeframe, truncate_code_points(detail, 500)));
    }
  } else {
    _note_unreadable(text);
  }
  _flush_outgoing(run, link);
}

void PairHistoryClient::_send_now(DpSocketLink& link, const Json& action) {
  bool has_socket = false, subscribed = false;
  {
    std::lock_guard<std::mutex> guard(_lock);
    has_socket = _socket != nullptr && _socket == link.identity();
    subscribed = _subscribed;
  }
  if (!has_socket) return;  // stopped meanwhile: the action is dropped
  const bool is_subscribe = action.value("action", std::string()) == "subscribe";
  // The subscribe action passes unconfirmed because it is what earns the confirmation; anything
  // else waits in _parked.
  if (!is_subscribe && !subscribed) {
    std::lock_guard<std::mutex> guard(_queue_mutex);
    _parked.push_back(action);
    return;
  }
  const QString text = dp_action_text(action);
  try {
    link.send_text(text);
  } catch (const std::exception& e) {
    const QString error = truncate_code_points(QString::fromUtf8(e.what()), 2000);
    {
      std::lock_guard<std::mutex> guard(_lock);
      _last_error = error;
    }
    _owner._mark_error(QStringLiteral("dp history send %1/%2: %3").arg(_symbol, _timeframe, error));
    // Rethrowing makes _run_loop end this connection and, unless stopped, reconnect.
    throw;
  }
  _owner._note_send(text);
}

void PairHistoryClient::_flush_outgoing(Run& run, DpSocketLink& link) {
  if (_run_should_stop(run)) return;
  {
    std::lock_guard<std::mutex> guard(_lock);
    if (!_subscribed || _socket != link.identity()) return;
  }
  std::vector<Json> parked;
  {
    std::lock_guard<std::mutex> guard(_queue_mutex);
    parked.swap(_parked);
  }
  // Parked actions left the queue earlier, so they go first: parked A with B and C queued is sent
  // as A, B, C.
  for (const Json& action : parked) _send_now(link, action);
  for (;;) {
    Json action;
    {
      std::lock_guard<std::mutex> guard(_queue_mutex);
      if (_outgoing.empty()) break;
      action = std::move(_outgoing.front());
      _outgoing.pop_front();
    }
    // _send_now may lock _queue_mutex itself to park an action, so the guard above must be
    // released first.
    _send_now(link, action);
  }
}

}  // namespace orvanta
