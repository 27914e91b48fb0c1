/*
 * Runs a background thread that fetches one HTTP report and then listens on the control websocket,
 * folding both into a snapshot that is stored and emitted as a copy. start() hands the thread
 * shared holds on Core and on a Run stamped with a fresh generation; stop() sets the run's flag,
 * raises the generation, wakes the thread and waits a bounded time. The thread rereads address and
 * token before each connection and pauses between connections. When both mutexes are needed,
 * `gate` is taken before `lock`. A thread that outlasts the wait is parked and deleted after it
 * finishes.
 */
#include "feeds/dp_control_session.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QDebug>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/http_client.h"
#include "core/state_store.h"
#include "feeds/dp_json_reader.h"
#include "feeds/dp_stream_protocol.h"

namespace orvanta {

// Shared by the session and every thread it started. `gate` orders a
// thread's "am I still current?" check with what it does next (publish, call
// the provider or read the token, connect); stop bumps the generation under it,
// so a thread told to stop can do none of these afterwards.
struct DpControlSession::Core {
  // Not recursive, and publish() holds it while emitting: a slot run directly on the control
  // thread must not call start() or stop().
  std::mutex gate;
  // Atomic so that run_generation() can read it without the gate.
  std::atomic<std::uint64_t> generation{0};  // written under the gate
  // Null once the session is destroyed; a thread that outlives the session still shares this Core.
  DpControlSession* owner = nullptr;
  StateStore* store = nullptr;
  ApiBaseProvider provider;

  // Guards the snapshot and the override; held only to copy.
  mutable std::mutex lock;
  ControlSnapshot snapshot;
  // Empty means that the provider is asked instead.
  QString override_base;
  // Holds the latest failure or refusal; a later success does not clear it.
  QString last_error;
};

// One per started thread. The generation is set before the thread begins and stays fixed; the flag
// is atomic so that sleeps and the event loop can look at it without the gate.
struct DpControlSession::Run {
  std::uint64_t generation = 0;
  std::atomic<bool> stop{false};
};

namespace {

using Core = DpControlSession::Core;
using Run = DpControlSession::Run;

// How often a sleeping thread looks at its stop flag: well inside the 2 s a
// stop waits (at 25 ms it woke 40 times a second for nothing).
constexpr int STOP_POLL_MS = 200;

// A listening thread is woken by the stop itself; its own look at the flag is
// only the receive time-out's, and an idle connection wakes for little else.
std::atomic<int>& listen_stop_check_ms() {
  static std::atomic<int> ms{DpControlSession::RECEIVE_TIMEOUT_MS};
  return ms;
}

// Threads abandoned at a stop time-out; deleted once they have finished.
// Never destroyed itself: a running QThread must not be.
std::mutex& graveyard_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<QThread*>& graveyard() {
  static auto* threads = new std::vector<QThread*>;
  return *threads;
}

// Takes over the thread object; reap_finished() deletes it later.
void bury(QThread* thread) {
  std::lock_guard guard(graveyard_mutex());
  graveyard().push_back(thread);
}

// Finished threads are moved out under the mutex, but joined and deleted after it is released, so
// no join holds up another caller.
void reap_finished() {
  std::vector<QThread*> done;
  {
    std::lock_guard guard(graveyard_mutex());
    auto& threads = graveyard();
    for (auto it = threads.begin(); it != threads.end();) {
      if ((*it)->isFinished()) {
        done.push_back(*it);
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (QThread* thread : done) {
    thread->wait();
    delete thread;
  }
}

QString control_url_for(const QString& base) { return dp_socket_url(base, DP_CONTROL_PATH); }

// The path is appended as it stands, so a base with a trailing slash would give two in a row.
QString report_url_for(const QString& base) {
  return base.isEmpty() ? QString() : base + QStringLiteral("/report/");
}

// Reads made in the control thread; every one first checks that the run is
// still current, under the gate.
bool is_current_locked(const Core& core, const Run& run) {
  // The generation changes at each stop() and at each start() that begins a thread. A run begun as
  // 1 is stale once stop() makes it 2, and the next run gets 3.
  return !run.stop.load() && core.generation == run.generation;
}

// The override wins over the provider, and a provider that throws counts as no address. `lock` is
// released before the provider is called. api_base() comes here without the gate while the control
// thread may be here too, so the provider must bear calls from two threads at once.
QString api_base_of(Core& core) {
  QString base;
  {
    std::lock_guard guard(core.lock);
    base = core.override_base;
  }
  if (base.isEmpty() && core.provider) {
    try {
      base = dp_clean_api_base(core.provider());
    } catch (...) {
      base.clear();
    }
  }
  return base;
}

// nullopt once the run is no longer current.
std::optional<QString> current_api_base(Core& core, const Run& run) {
  // Held through the provider call, so stop() cannot return in the middle of one; a slow provider
  // delays stop() by as long.
  std::lock_guard gate(core.gate);
  if (!is_current_locked(core, run)) return std::nullopt;
  return api_base_of(core);
}

// nullopt means the run is over and the caller must leave. Empty text means no store or a failed
// read, and the caller goes on with that.
std::optional<QString> current_token(Core& core, const Run& run) {
  std::lock_guard gate(core.gate);
  if (!is_current_locked(core, run)) return std::nullopt;
  try {
    if (core.store) return get_desktop_token(*core.store);
  } catch (...) {
  }
  return QString();
}

// A part left unset keeps what the snapshot already has.
struct Update {
  std::optional<Json> storage_state;
  std::optional<Json> storage_time;
  std::optional<Json> catalog;
};

// Stores the update and emits a copy; false (and nothing done) once the run
// is no longer current.
bool publish(Core& core, const Run& run, const Update& update) {
  // Kept until the emit returns: once stop() has had the gate, no further snapshot of this run can
  // go out.
  std::lock_guard gate(core.gate);
  if (!is_current_locked(core, run)) return false;
  ControlSnapshot copy;
  {
    std::lock_guard guard(core.lock);
    ControlSnapshot next = core.snapshot;
    if (update.storage_state && update.storage_state->is_object()) next.storage_state = *update.storage_state;
    if (update.storage_time && update.storage_time->is_object()) next.storage_time = *update.storage_time;
    if (update.catalog && update.catalog->is_object()) next.catalog = *update.catalog;
    core.snapshot = next;
    copy = std::move(next);
  }
  // `lock` is free again here, so a directly connected receiver may call snapshot() without
  // deadlock.
  if (core.owner) emit core.owner->snapshot_changed(copy);
  return true;
}

// Refused input is recorded and logged by its kind and size, never its text.
void record_refusal(Core& core, const QString& text) {
  {
    std::lock_guard guard(core.lock);
    core.last_error = text;
  }
  qWarning().noquote() << "orvanta: control session:" << text;
}

// Sleeps up to ms; true when the run was told to stop meanwhile.
bool sleep_unless_stopped(const Run& run, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!run.stop.load()) {
    const qint64 left = ms - clock.elapsed();
    if (left <= 0) return false;
    // Sleeps in slices to notice a stop early: a 500 ms pause goes as about 200, 200 and 100 ms.
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, STOP_POLL_MS)));
  }
  return true;
}

// The result points into the caller's buffer and is valid only as long as that is.
std::string_view trimmed(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Absent and null members both give nullptr. The pointer leads into `record`, which must outlive
// it unchanged.
const Json* member(const Json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return (it == record.end() || it->is_null()) ? nullptr : &*it;
}

// A whole number from the wire: absent, null and blank text give 0, fractions
// are cut toward zero; none when the value cannot be read so.
std::optional<std::int64_t> whole_number(const Json* value) {
  if (!value) return 0;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_float()) {
    const double cut = std::trunc(value->get<double>());
    // 9.2e18 lies just below the 64-bit limit of about 9.223e18, so the cast stays in range;
    // infinities and NaN are turned away too.
    if (!std::isfinite(cut) || cut >= 9.2e18 || cut <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(cut);
  }
  if (value->is_string()) {
    std::string_view text = trimmed(value->get_ref<const std::string&>());
    if (text.empty()) return 0;
    const bool negative = text.front() == '-';
    if (text.front() == '+' || negative) text.remove_prefix(1);
    // Eighteen digits reach at most 999999999999999999, which fits, so the loop below cannot
    // overflow. Leading zeros count toward the eighteen, and a lone sign is refused.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      // For "-042" n goes 0, 4, 42 and is returned as -42.
      n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
  }
  // Booleans, lists and objects end here.
  return std::nullopt;
}

// A member as the server sent it; empty text when absent.
Json as_sent(const Json& record, const char* key) {
  const Json* value = member(record, key);
  return value ? *value : Json("");
}

// Values other than strings come back as their JSON text, so the number 7 gives "7".
QString text_of(const Json* value) {
  if (!value) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(value->dump());
}

// Blank text counts as missing. Other strings are returned with their outer spaces, and a number 3
// becomes the text "3".
Json text_or(const Json& record, const char* key, const char* fallback) {
  const Json* value = member(record, key);
  if (!value || text_of(value).trimmed().isEmpty()) return Json(fallback);
  return value->is_string() ? *value : Json(text_of(value).toStdString());
}

// Any nullopt leaves the snapshot untouched. An object must hold a `storage` object; a reply of
// another JSON kind, such as a list, goes on with empty storage and gives phase "unknown" and a
// count of 0.
std::optional<Update> seed_from_report(const HttpResponse& response) {
  if (!response.transport_ok() || response.status < 200 || response.status >= 300) return std::nullopt;
  const auto reply = json_parse(std::string_view(response.body.constData(), static_cast<size_t>(response.body.size())));
  if (!reply) return std::nullopt;
  Json storage = Json::object();
  if (reply->is_object()) {
    const auto it = reply->find("storage");
    if (it == reply->end() || !it->is_object()) return std::nullopt;
    storage = *it;
  }
  const auto symbol_count = whole_number(member(storage, "runtime_symbol_count"));
  if (!symbol_count) return std::nullopt;

  Json state = Json::object();
  state["phase"] = text_or(storage, "phase", "unknown");
  state["control_mode"] = text_or(storage, "control_mode", "unknown");
  state["snapshot_status"] = text_or(storage, "snapshot_status", "");
  state["active_run_id"] = as_sent(storage, "active_run_id");
  state["runtime_symbol_count"] = *symbol_count;

  Json clock = Json::object();
  clock["broker_time_text"] = as_sent(storage, "reference_tick_time_broker_text");
  clock["utc_time"] = as_sent(storage, "reference_tick_time_utc_iso");
  // Zero is also what latest_broker_time_msc() returns for an unknown time; a storage_time frame
  // later replaces this whole object.
  clock["broker_time_msc"] = 0;
  return Update{std::move(state), std::move(clock), std::nullopt};
}

QString lower_trimmed_type(const Json& record) {
  const Json* type = member(record, "type");
  if (!type || !type->is_string()) return {};
  return QString::fromStdString(type->get<std::string>()).trimmed().toLower();
}

// Ignored keeps the connection, Update is published, and Unreadable ends the connection so that
// the loop opens a new one after its pause.
enum class FrameOutcome { Ignored, Update, Unreadable };

// One frame of the control channel.
FrameOutcome read_frame(const QString& text, Update& update) {
  const QByteArray utf8 = text.toUtf8();
  const auto message = dp_json_parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  if (!message || !message->is_object()) return FrameOutcome::Ignored;
  if (lower_trimmed_type(*message) != QLatin1String("control_state")) return FrameOutcome::Ignored;
  const Json* payload_member = member(*message, "payload");
  const Json payload = (payload_member && payload_member->is_object()) ? *payload_member : Json::object();
  const QString kind = lower_trimmed_type(payload);
  if (kind == QLatin1String("storage_time")) {
    const auto broker_msc = whole_number(member(payload, "broker_time_msc"));
    const auto offset = whole_number(member(payload, "broker_offset_minutes"));
    // Absent numbers were read as 0, so only a value that is present but unreadable, such as
    // "12a", gets here.
    if (!broker_msc || !offset) return FrameOutcome::Unreadable;
    Json clock = Json::object();
    clock["broker_time_msc"] = *broker_msc;
    clock["broker_time_text"] = as_sent(payload, "broker_time_text");
    clock["utc_time"] = as_sent(payload, "utc_time");
    clock["broker_offset_minutes"] = *offset;
    clock["symbol"] = as_sent(payload, "symbol");
    clock["updated_at"] = as_sent(payload, "updated_at");
    update.storage_time = std::move(clock);
  } else if (kind == QLatin1String("catalog_refresh")) {
    update.catalog = payload;
  } else {
    // Any other kind, or none, counts as storage state and replaces the stored one whole.
    update.storage_state = payload;
  }
  return FrameOutcome::Update;
}

// Tried once per run, so with no address at this moment the run goes without a report. The request
// itself runs outside the gate, leaving stop() free to mark the run stale meanwhile.
void seed(Core& core, const Run& run) {
  const auto base = current_api_base(core, run);
  if (!base || base->isEmpty()) return;
  const auto token = current_token(core, run);
  if (!token) return;
  HttpRequest request;
  request.url = report_url_for(*base);
  request.headers = dp_header_lines(*token);
  request.timeout_s = config::urlopen_kwargs_for(request.url, DpControlSession::REPORT_TIMEOUT_S).timeout_s;
  request.same_origin_redirects_only = true;  // the headers carry the token
  const HttpResponse response = http_request(request);
  if (response.body_over_bound) {
    record_refusal(core, QStringLiteral("report refused: ") + response.error_text);
  } else if (response.transport_ok() && json_too_deep(std::string_view(response.body.constData(),
                                                                       static_cast<size_t>(response.body.size())))) {
    record_refusal(core, QStringLiteral("report of %1 bytes refused: nested deeper than %2 levels")
                             .arg(response.body.size())
                             .arg(JSON_MAX_DEPTH));
  }
  // publish() checks the run again, because a stop may have come while the request was under way.
  if (const auto update = seed_from_report(response)) publish(core, run, *update);
}

// One connection: connect, then handle frames until a failure or the stop
// flag. Sends nothing.
void listen_once(Core& core, const Run& run, const QString& url, const HttpHeaders& headers) {
  QWebSocket socket;
  QEventLoop loop;
  bool connected = false;
  bool done = false;
  // The flag is needed besides quit(), since a quit before exec() is lost; the test ahead of
  // exec() relies on it.
  const auto finish = [&] {
    done = true;
    loop.quit();
  };

  // Limits only the time to connect; it is stopped as soon as the socket is up.
  QTimer connect_timer;
  connect_timer.setSingleShot(true);
  QObject::connect(&connect_timer, &QTimer::timeout, &loop, [&] {
    if (!connected) finish();
  });
  // A second way out beside the quit() that stop() sends to the thread, which also ends this
  // nested loop.
  QTimer stop_poll;
  QObject::connect(&stop_poll, &QTimer::timeout, &loop, [&] {
    if (run.stop.load()) finish();
  });
  QObject::connect(&socket, &QWebSocket::connected, &loop, [&] {
    connected = true;
    connect_timer.stop();
  });
  QObject::connect(&socket, &QWebSocket::disconnected, &loop, [&] {
    if (socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
      record_refusal(core, QStringLiteral("control websocket message over %1 bytes refused: %2")
                               .arg(DpControlSession::MAX_MESSAGE_BYTES)
                               .arg(socket.closeReason()));
    }
    finish();
  });
  QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &loop, [&](QAbstractSocket::SocketError) {
    // Once connected, errors are left to the disconnected handler, which reads the close code.
    if (connected) return;
    std::lock_guard guard(core.lock);
    core.last_error = QStringLiteral("control websocket: ") + socket.errorString();
    finish();
  });
  const auto handle = [&](const QString& text) {
    // Drops frames that still arrive after the connection was given up.
    if (done || run.stop.load()) return;
    Update update;
    switch (read_frame(text, update)) {
      case FrameOutcome::Ignored:
        // Ignored covers foreign types as well as text that did not parse; only too deep nesting
        // is recorded, and listening goes on.
        if (const QByteArray utf8 = text.toUtf8();
            json_too_deep(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))) {
          record_refusal(core, QStringLiteral("control message of %1 bytes refused: nested deeper than %2 levels")
                                   .arg(utf8.size())
                                   .arg(JSON_MAX_DEPTH));
        }
        return;
      case FrameOutcome::Unreadable:
        finish();
        return;
      case FrameOutcome::Update:
        if (!publish(core, run, update)) finish();
        return;
    }
  };
  QObject::connect(&socket, &QWebSocket::textMessageReceived, &loop, [&](const QString& text) {
    // An empty text frame is how the channel reports its end.
    if (text.isEmpty()) {
      finish();
      return;
    }
    handle(text);
  });
  // Treated like text after decoding, except that an empty binary frame does not end the
  // connection.
  QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &loop, [&](const QByteArray& bytes) {
    handle(dp_decode_utf8_lossy(bytes));
  });

  QNetworkRequest request{QUrl(url)};
  for (const auto& [name, value] : headers) {
    if (!value.isEmpty()) request.setRawHeader(name, value);
  }
  {
    // The last check before a connection is opened.
    std::lock_guard gate(core.gate);
    // The gate is not held through open(), so a stop landing after this check is met by quit() and
    // the stop timer.
    if (!is_current_locked(core, run)) return;
  }
  // One bound is for a message joined from several frames, the next for a single frame; both must
  // be in place before open().
  socket.setMaxAllowedIncomingMessageSize(static_cast<quint64>(DpControlSession::MAX_MESSAGE_BYTES));
  socket.setMaxAllowedIncomingFrameSize(static_cast<quint64>(DpControlSession::MAX_MESSAGE_BYTES));
  connect_timer.start(DpControlSession::CONNECT_TIMEOUT_MS);
  stop_poll.start(listen_stop_check_ms().load());
  socket.open(request);
  // open() may fail at once and call finish() before the loop runs; exec() would then wait for a
  // quit already spent.
  if (!done) loop.exec();
  connect_timer.stop();
  stop_poll.stop();
  // Must come before close(), or the closing itself would run the handlers above.
  QObject::disconnect(&socket, nullptr, &loop, nullptr);
  socket.close();
  // close() only begins the closing handshake; with the loop ended nobody waits for the reply, so
  // the socket is dropped.
  socket.abort();
}

// The shared pointers keep Core and Run alive even when the thread outlives the session.
void control_loop(const std::shared_ptr<Core>& core, const std::shared_ptr<Run>& run) {
  try {
    seed(*core, *run);
    while (!run->stop.load()) {
      // Address and token are read anew each round, so a change from the provider or the store
      // takes effect at the next connection.
      const auto base = current_api_base(*core, *run);
      if (!base) break;
      const QString url = control_url_for(*base);
      if (url.isEmpty()) {
        sleep_unless_stopped(*run, DpControlSession::NO_BASE_POLL_MS);
        continue;
      }
      const auto token = current_token(*core, *run);
      if (!token) break;
      listen_once(*core, *run, url, dp_header_lines(*token));
      if (run->stop.load()) break;
      // Follows every ended connection, orderly or failed, so that a server closing at once is not
      // called in a tight loop.
      sleep_unless_stopped(*run, DpControlSession::RETRY_PAUSE_MS);
    }
  } catch (...) {
    // Nothing leaves the thread: it ends, and the next start begins a new one.
  }
}

}  // namespace

Json ControlSnapshot::to_json() const {
  return Json{{"storage_state", storage_state}, {"storage_time", storage_time}, {"catalog", catalog}};
}

// Starts no thread; start() does. `store` is kept as a bare pointer and must outlive the session.
DpControlSession::DpControlSession(StateStore* store, ApiBaseProvider api_base_provider, QObject* parent)
    : QObject(parent), _core(std::make_shared<Core>()) {
  // Snapshots are emitted on the control thread, and a queued connection to a receiver elsewhere
  // needs the registered type.
  qRegisterMetaType<orvanta::ControlSnapshot>("orvanta::ControlSnapshot");
  _core->owner = this;
  _core->store = store;
  _core->provider = std::move(api_base_provider);
}

// stop() may leave a parked thread that still shares Core, so the pointers are cleared under the
// gate that guards their use.
DpControlSession::~DpControlSession() {
  stop();
  std::lock_guard gate(_core->gate);
  _core->owner = nullptr;
  _core->store = nullptr;
  _core->provider = nullptr;
}

// An unchanged address does nothing; a new one restarts the thread, or starts it if none ran.
// Empty text returns to the provider. `lock` is dropped before stop(), which takes the gate: the
// control thread locks in the opposite order and could deadlock with it.
void DpControlSession::set_api_base_url(const QString& url) {
  const QString base = dp_clean_api_base(url);
  {
    std::lock_guard guard(_core->lock);
    if (base == _core->override_base) return;
    _core->override_base = base;
  }
  stop();
  start();
}

// Does nothing while a thread runs, and joins one that ended by itself before replacing it.
// `_thread` and `_run` have no lock, so start(), stop() and is_running() belong on one thread.
void DpControlSession::start() {
  reap_finished();
  if (_thread && _thread->isRunning()) return;
  if (_thread) {
    _thread->wait();
    delete _thread;
    _thread = nullptr;
  }
  auto run = std::make_shared<Run>();
  {
    std::lock_guard gate(_core->gate);
    // Raised before the thread exists, so its first check already finds the run current.
    run->generation = ++_core->generation;
  }
  _run = run;
  std::shared_ptr<Core> core = _core;
  _thread = QThread::create([core, run] { control_loop(core, run); });
  _thread->setObjectName(QLatin1String(THREAD_NAME));
  _thread->start();
}

// Zero or a negative value restores the default. A connection reads the figure as it opens, so one
// already open keeps the old interval.
void DpControlSession::set_listen_stop_check_ms_for_tests(int ms) {
  listen_stop_check_ms().store(ms > 0 ? ms : RECEIVE_TIMEOUT_MS);
}

void DpControlSession::stop() {
  {
    std::lock_guard gate(_core->gate);
    if (_run) _run->stop.store(true);
    ++_core->generation;
  }
  if (_thread) {
    // Ends the wait of a listening thread now rather than at its next look
    // at the flag; a thread elsewhere finds the flag as before.
    _thread->quit();
    // Waited for without the gate, which the thread itself may need on its way out.
    if (_thread->wait(QDeadlineTimer(STOP_WAIT_MS))) {
      delete _thread;
    } else {
      // Happens when the thread is still blocked, for instance in the report request; its run is
      // stale, so it can no longer publish.
      bury(_thread);
    }
    _thread = nullptr;
  }
  _run.reset();
  reap_finished();
}

// Gives 0 until a storage_time frame brings a number, so 0 must be read as unknown.
std::int64_t DpControlSession::latest_broker_time_msc() const {
  std::lock_guard guard(_core->lock);
  const Json* value = member(_core->snapshot.storage_time, "broker_time_msc");
  if (!value || value->is_boolean() || !value->is_number()) return 0;
  return whole_number(value).value_or(0);
}

ControlSnapshot DpControlSession::snapshot() const {
  std::lock_guard guard(_core->lock);
  return _core->snapshot;
}

Json DpControlSession::latest_storage_state() const {
  std::lock_guard guard(_core->lock);
  return _core->snapshot.storage_state;
}

QString DpControlSession::last_error() const {
  std::lock_guard guard(_core->lock);
  return _core->last_error;
}

// Worked out at each call on the caller's thread, so it can differ from the address of the open
// connection.
QString DpControlSession::api_base() const { return api_base_of(*_core); }

QString DpControlSession::report_url() const { return report_url_for(api_base()); }

QString DpControlSession::control_socket_url() const { return control_url_for(api_base()); }

// Tells whether the thread runs, not whether the socket is connected.
bool DpControlSession::is_running() const { return _thread && _thread->isRunning(); }

// Every stop() adds one, even with nothing running, so a stop and start together add two.
std::uint64_t DpControlSession::run_generation() const { return _core->generation.load(); }

}  // namespace orvanta
