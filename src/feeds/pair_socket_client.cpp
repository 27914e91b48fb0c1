/*
 * Runs a client's WebSocket on its own thread and reconnects after failures until stopped. start()
 * creates a Run and a thread for _run_loop, which opens a WsLink and calls the subclass hooks as
 * messages and time-outs come in; stop() sets the run's flag and wakes its event loop. An old run
 * may still be ending while a new one connects, so _run_loop compares _run under _lock before it
 * changes the socket handle and the flags. The thread list has a mutex of its own.
 */
#include "feeds/pair_socket_client.h"

#include <deque>
#include <functional>
#include <stdexcept>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "core/json_text.h"
#include "core/text_limits.h"

namespace orvanta {

namespace {

enum class WaitResult { Ready, TimedOut, Stopped };

// Runs the calling thread's events until `ready`, a stop, or the time-out.
// A stop posted from another thread wakes the wait at once.
WaitResult wait_for(const std::function<bool()>& should_stop, int timeout_ms,
                    const std::function<bool()>& ready) {
  QElapsedTimer clock;
  clock.start();
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  for (;;) {
    // A stop wins over a message that is already waiting.
    if (should_stop()) return WaitResult::Stopped;
    // With a null `ready` the wait is a plain pause that a stop can cut short.
    if (ready && ready()) return WaitResult::Ready;
    // Each pass waits only for the time left, since any event can end processEvents: with 500 ms
    // and an unrelated event at 120 ms, the timer is set again to 380 ms.
    const qint64 left = timeout_ms - clock.elapsed();
    if (left <= 0) return WaitResult::TimedOut;
    // Without the timer event, WaitForMoreEvents could block past the deadline on a silent socket.
    timer.start(static_cast<int>(left));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// Failure texts never carry the credentials sent on the handshake.
QString scrub_credentials(QString text, const DpHeaderLines& headers) {
  for (const auto& h : headers) {
    const QByteArray name = h.first.toLower();
    if (name != "x-user-token" && name != "x-desktop-token" && name != "authorization") continue;
    QString value = QString::fromUtf8(h.second);
    // The bare token is searched for, so it is also masked where it appears without the prefix: a
    // header "Bearer abc" turns "abc refused" into "*** refused".
    if (name == "authorization" && value.startsWith(QStringLiteral("Bearer "))) value = value.mid(7);
    // An empty value is skipped because replacing an empty string would insert the mask between
    // all characters.
    if (value.size() >= 1) text.replace(value, QStringLiteral("***"));
  }
  return text;
}

// Turns the signals of QWebSocket into blocking calls for the run's thread. It is built, used and
// destroyed on that thread, and the handlers run there too, so its members need no lock.
class WsLink final : public DpSocketLink {
 public:
  enum class Recv { Message, TimedOut, Closed, Stopped };

  WsLink() : _ws(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest)) {
    QObject::connect(_ws, &QWebSocket::connected, [this] { _open = true; });
    QObject::connect(_ws, &QWebSocket::disconnected, [this] { _closed = true; });
    QObject::connect(_ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [this](QAbstractSocket::SocketError) {
                       if (_error.isEmpty()) _error = _ws->errorString();
                     });
    QObject::connect(_ws, &QWebSocket::textMessageReceived,
                     [this](const QString& message) { _inbox.push_back(message); });
    QObject::connect(_ws, &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray& message) { _inbox.push_back(dp_decode_utf8_lossy(message)); });
  }

  ~WsLink() override {
    close();
    delete _ws;
  }

  void open(const QString& url, const DpHeaderLines& headers, int timeout_ms,
            const std::function<bool()>& should_stop, const char* kind, qint64 max_message_bytes) {
    _max_message_bytes = max_message_bytes;
    _ws->setMaxAllowedIncomingMessageSize(static_cast<quint64>(max_message_bytes));
    _ws->setMaxAllowedIncomingFrameSize(static_cast<quint64>(max_message_bytes));
    QNetworkRequest request{QUrl(url)};
    for (const auto& h : headers) request.setRawHeader(h.first, h.second);
    _ws->open(request);
    const WaitResult r =
        wait_for(should_stop, timeout_ms, [this] { return _open || _closed || !_error.isEmpty(); });
    if (_open && !_closed) return;
    // A message over the bound may close the socket as it opens.
    if (const QString refused = refusal(kind); !refused.isEmpty()) throw std::runtime_error(refused.toStdString());
    if (r == WaitResult::Stopped) throw std::runtime_error(std::string(kind) + " websocket closed");
    if (r == WaitResult::TimedOut) throw std::runtime_error("connect timed out");
    throw std::runtime_error(_error.isEmpty() ? std::string("connection closed during handshake")
                                              : _error.toStdString());
  }

  Recv receive(const std::function<bool()>& should_stop, int timeout_ms, QString& out) {
    const WaitResult r = wait_for(should_stop, timeout_ms, [this] { return !_inbox.empty() || _closed; });
    if (!_inbox.empty()) {
      // Messages received before a close are delivered first; Closed is reported once the inbox is
      // empty.
      out = std::move(_inbox.front());
      _inbox.pop_front();
      return Recv::Message;
    }
    if (r == WaitResult::Ready) return Recv::Closed;
    if (r == WaitResult::Stopped) return Recv::Stopped;
    return Recv::TimedOut;
  }

  void send_text(const QString& text) override {
    if (!_open || _closed || _ws->state() != QAbstractSocket::ConnectedState)
      throw std::runtime_error("websocket is not connected");
    if (_ws->sendTextMessage(text) <= 0) throw std::runtime_error("websocket send failed");
    _ws->flush();
  }

  const void* identity() const override { return this; }

  // Why the socket closed itself, when it refused a message over the bound;
  // empty for every other close.
  QString refusal(const char* kind) const {
    if (_ws->closeCode() != QWebSocketProtocol::CloseCodeTooMuchData) return {};
    QString text = QStringLiteral("%1 websocket message over %2 bytes refused")
                       .arg(QString::fromLatin1(kind))
                       .arg(_max_message_bytes);
    if (!_ws->closeReason().isEmpty()) text += QStringLiteral(": ") + _ws->closeReason();
    return text;
  }

  void close() {
    // _run_loop closes the link and the destructor calls close() again; the flag makes the second
    // call do nothing.
    if (_shut) return;
    _shut = true;
    // The handlers are cut off first, so abort() cannot call back into this object.
    QObject::disconnect(_ws, nullptr, nullptr, nullptr);
    _ws->abort();
  }

 private:
  QWebSocket* _ws;
  std::deque<QString> _inbox;
  QString _error;
  qint64 _max_message_bytes = 0;
  bool _open = false;
  bool _closed = false;
  bool _shut = false;
};

}  // namespace

// The mutex keeps the waker alive during the post: _run_loop clears the pointer under it before
// the QObject is destroyed. A null waker needs no event, because the thread either tests the stop
// flag before its first wait or has left the loop.
void PairSocketClient::Run::wake() {
  std::lock_guard<std::mutex> guard(wake_mutex);
  if (waker) QMetaObject::invokeMethod(waker, [] {}, Qt::QueuedConnection);
}

// _key is built from the two normalized members, so they must stay declared before it.
PairSocketClient::PairSocketClient(DpClientOwner& owner, const QString& symbol, const QString& timeframe)
    : _owner(owner),
      _symbol(dp_normalize_pair(symbol, timeframe).first),
      _timeframe(dp_normalize_pair(symbol, timeframe).second),
      _key(_symbol, _timeframe) {}

PairSocketClient::~PairSocketClient() { _shutdown(); }

void PairSocketClient::_shutdown() {
  stop();
  std::lock_guard<std::mutex> guard(_threads_mutex);
  // The joined threads must not need _threads_mutex, which stays locked during the wait.
  for (auto& t : _threads) t->wait();
  _threads.clear();
}

void PairSocketClient::start() {
  if (_detached.load()) return;
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // A run that ended through the owner's feed stop can have its own stop flag unset, so
    // `finished` is what allows a new one.
    if (_run && !_run->stop.load() && !_run->finished.load()) return;
    run = std::make_shared<Run>();
    _run = run;
  }
  std::lock_guard<std::mutex> guard(_threads_mutex);
  _reap_finished_threads();
  // The lambda holds its own reference, so the Run outlives a later start() that replaces _run.
  std::unique_ptr<QThread> thread(QThread::create([this, run] { _run_loop(run); }));
  thread->setObjectName(_thread_name());
  thread->start();
  _threads.push_back(std::move(thread));
}

void PairSocketClient::stop() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> guard(_lock);
    run = _run;
    if (!run) return;
    run->stop.store(true);
    // The run stays in _run, so it is still current while it ends and can report the disconnect.
    // Clearing the handle at once makes the history client drop sends on the old link.
    _socket = nullptr;
    _connected = false;
    _subscribed = false;
  }
  // Outside the lock: the run's thread closes its socket when it wakes.
  run->wake();
}

QString PairSocketClient::last_error() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _last_error;
}

bool PairSocketClient::has_running_thread() const {
  std::lock_guard<std::mutex> guard(_threads_mutex);
  for (const auto& t : _threads)
    if (!t->isFinished()) return true;
  return false;
}

bool PairSocketClient::wait_threads(int timeout_ms) {
  // One deadline covers all threads: if the first takes 300 of 1000 ms, 700 remain for the others.
  QDeadlineTimer deadline(timeout_ms);
  std::lock_guard<std::mutex> guard(_threads_mutex);
  for (const auto& t : _threads)
    if (!t->wait(deadline)) return false;
  return true;
}

// Call with _threads_mutex held; a finished thread is joined before its QThread is deleted.
void PairSocketClient::_reap_finished_threads() {
  for (auto it = _threads.begin(); it != _threads.end();) {
    if ((*it)->isFinished()) {
      (*it)->wait();
      it = _threads.erase(it);
    } else {
      ++it;
    }
  }
}

// A stopped run still counts as current until start() replaces it; after detach() none does.
bool PairSocketClient::_is_current(const Run& run) const {
  if (_detached.load()) return false;
  std::lock_guard<std::mutex> guard(_lock);
  return _run.get() == &run;
}

void PairSocketClient::detach() {
  // Set before stop(), so the run finds itself no longer current when the stop wakes it.
  _detached.store(true);
  stop();
}

bool PairSocketClient::_holds_link(const DpSocketLink& link) const {
  std::lock_guard<std::mutex> guard(_lock);
  return _socket != nullptr && _socket == link.identity();
}

bool PairSocketClient::_run_should_stop(const Run& run) const {
  return run.stop.load() || _owner._feed_stop_is_set();
}

void PairSocketClient::_record_failure(const QString& text) {
  const QString kept = truncate_code_points(text, 2000);
  {
    std::lock_guard<std::mutex> guard(_lock);
    _last_error = kept;
  }
  _owner._mark_error(QStringLiteral("dp %1 %2/%3: %4")
                         .arg(QString::fromLatin1(_kind()), _symbol, _timeframe, kept));
}

void PairSocketClient::_note_unreadable(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (!json_too_deep(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))) return;
  _owner._mark_error(QStringLiteral("dp %1 %2/%3: message of %4 bytes refused: nested deeper than %5 levels")
                         .arg(QString::fromLatin1(_kind()), _symbol, _timeframe)
                         .arg(utf8.size())
                         .arg(JSON_MAX_DEPTH));
}

void PairSocketClient::_run_loop(const std::shared_ptr<Run>& run) {
  QObject waker;
  {
    std::lock_guard<std::mutex> guard(run->wake_mutex);
    run->waker = &waker;
  }
  const std::function<bool()> should_stop = [this, &run] { return _run_should_stop(*run); };
  const QString closed_text = QString::fromLatin1(_kind()) + QStringLiteral(" websocket closed");

  while (!should_stop()) {
    // Address and headers are asked for again on each pass, so a reconnect uses the owner's
    // present values.
    const QString url = _socket_url();
    if (url.isEmpty()) {
      wait_for(should_stop, NO_ADDRESS_POLL_MS, nullptr);
      continue;
    }
    const DpHeaderLines headers = _owner._header_lines();
    WsLink link;
    QString failure;
    try {
      link.open(url, headers, CONNECT_TIMEOUT_MS, should_stop, _kind(), _max_message_bytes());
      bool current = false;
      {
        std::lock_guard<std::mutex> guard(_lock);
        // The handshake can take seconds; a run stopped or replaced meanwhile must not publish its
        // socket over that of a newer run.
        current = _run == run && !run->stop.load() && !_detached.load();
        if (current) {
          _socket = link.identity();
          _connected = true;
          _subscribed = false;
        }
      }
      if (current) _note_connection(true);
      _on_open(*run, link);
      while (!should_stop()) {
        QString text;
        const auto got = link.receive(should_stop, RECEIVE_TIMEOUT_MS, text);
        if (got == WsLink::Recv::TimedOut) {
          _on_receive_timeout(*run, link);
        } else if (got == WsLink::Recv::Message) {
          if (_detached.load()) continue;
          _owner._note_recv(text);
          _on_message(*run, link, text);
        } else {
          // A server close, a refused message and a stop from the GUI thread
          // all end the connection.
          const QString refused = link.refusal(_kind());
          // Thrown so that these endings share the failure path below: record, mark disconnected,
          // pause.
          throw std::runtime_error((refused.isEmpty() ? closed_text : refused).toStdString());
        }
      }
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
      if (failure.isEmpty()) failure = QStringLiteral("unknown failure");
    } catch (...) {
      failure = QStringLiteral("unknown failure");
    }
    if (!failure.isEmpty()) {
      // Scrubbed with the headers of this attempt, as newer ones could hold other credentials.
      _record_failure(scrub_credentials(failure, headers));
      if (_is_current(*run)) _note_connection(false);
      // A stopped run does not sit out the 800 ms; wait_for returns at once.
      wait_for(should_stop, RETRY_PAUSE_MS, nullptr);
    }
    bool current = false;
    {
      std::lock_guard<std::mutex> guard(_lock);
      // A replaced run leaves the flags alone, since they describe the newer run's connection.
      current = _run == run && !_detached.load();
      if (current) {
        if (_socket == link.identity()) _socket = nullptr;
        _connected = false;
        _subscribed = false;
      }
    }
    _after_connection(current);
    link.close();
  }
  {
    std::lock_guard<std::mutex> guard(run->wake_mutex);
    run->waker = nullptr;
  }
  run->finished.store(true);
}

}  // namespace orvanta
