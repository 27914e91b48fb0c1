/*
 * Keeps a list of data servers, pings their hosts and decides which base URL is in use, publishing
 * changes through signals. A list comes from the stored cache or an HTTP request, passes through
 * normalize_data_server_entry and replaces the one in memory; the loop then pings its hosts,
 * records the outcomes and either confirms the current server or fails over to the best score.
 * Loop and refresh threads hold a shared_ptr to Core, which carries the state and its locks, so
 * they can outlive ServerManager. Stored values count only if saved under the same site base.
 */
#include "servers/server_manager.h"

#include <QDebug>
#include <QStringDecoder>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "auth/token_auth.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/http_client.h"
#include "core/settings_file.h"
#include "core/state_store.h"

namespace orvanta {

namespace {

QString strip_trailing_slashes(QString s) {
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

// Trims before stripping, because a trailing space would hide the slashes: "h1/ " gives "h1".
// Bases are compared as plain text after this step, so a difference in case still makes two bases
// distinct.
QString normalize_base(const QString& raw) { return strip_trailing_slashes(raw.trimmed()); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Text of a scalar member the way the site's loosely typed entries are read.
QString json_scalar_text(const Json& v) {
  if (v.is_string()) return qs(v.get<std::string>());
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
  if (v.is_number_integer()) return QString::number(v.get<long long>());
  if (v.is_number_unsigned()) return QString::number(v.get<unsigned long long>());
  if (v.is_number_float()) return qs(format_real(v.get<double>()));
  // Null, arrays and objects have no scalar text; callers treat the empty string as a missing
  // member.
  return QString();
}

// The first member of names with a true-like value, or null.
const Json& first_truthy(const Json& obj, std::initializer_list<const char*> names) {
  // Static because the function returns a reference. Other results point into obj, so obj must
  // stay alive while they are used. False-like members are passed over: {"name": "", "title": "A"}
  // gives "A".
  static const Json null_value;
  for (const char* n : names) {
    const auto it = obj.find(n);
    if (it != obj.end() && !json_false_like(*it)) return *it;
  }
  return null_value;
}

// A port as a whole number above zero; nothing otherwise.
std::optional<long long> whole_port(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    const long long p = v.get<long long>();
    return p > 0 ? std::optional<long long>(p) : std::nullopt;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The range is checked before the cast, since converting a double that does not fit is
    // undefined behaviour. 8080.0 passes as 8080; 80.5 and NaN give nothing.
    if (!std::isfinite(d) || d != std::trunc(d) || d <= 0 || d > 1e9) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (v.is_string()) {
    const auto p = parse_whole_decimal_text(qs(v.get<std::string>()));
    if (p && *p > 0) return p;
  }
  return std::nullopt;
}

QString text_member(const Json& obj, const char* name) {
  const auto it = obj.find(name);
  return it == obj.end() ? QString() : json_scalar_text(*it);
}

}  // namespace

// Strings are judged by emptiness alone, so "0" and "false" are not false-like.
bool json_false_like(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_boolean()) return !v.get<bool>();
  if (v.is_number_integer()) return v.get<long long>() == 0;
  if (v.is_number_unsigned()) return v.get<unsigned long long>() == 0;
  if (v.is_number_float()) return v.get<double>() == 0.0;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return v.empty();
  return false;
}

QString host_of_base(const QString& base_url) {
  const qsizetype sep = base_url.indexOf(QLatin1String("://"));
  if (sep < 0) return QString();
  QString rest = base_url.mid(sep + 3);
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  if (slash >= 0) rest = rest.left(slash);
  const qsizetype colon = rest.indexOf(QLatin1Char(':'));
  if (colon >= 0) rest = rest.left(colon);
  return rest;
}

std::optional<DataServer> normalize_data_server_entry(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto is_active = entry.find("is_active");
  // When is_active is present it decides alone, so {"is_active": true, "active": false} is kept.
  // An entry with neither member counts as active.
  if (is_active != entry.end()) {
    if (json_false_like(*is_active)) return std::nullopt;
  } else {
    const auto active = entry.find("active");
    if (active != entry.end() && json_false_like(*active)) return std::nullopt;
  }
  DataServer s;
  s.name = json_scalar_text(first_truthy(entry, {"name", "title", "server_name"})).trimmed();
  if (s.name.isEmpty()) s.name = QStringLiteral("Server");
  QString scheme = json_scalar_text(first_truthy(entry, {"scheme", "proto", "protocol"})).trimmed().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) scheme = QStringLiteral("http");
  QString base = json_scalar_text(first_truthy(entry, {"base_url", "url"})).trimmed();
  QString host =
      json_scalar_text(first_truthy(entry, {"host", "hostname", "ip", "ip_address", "address", "domain"})).trimmed();
  if (base.isEmpty() && !host.isEmpty()) {
    base = scheme + QStringLiteral("://") + host;
    const auto port = entry.find("port");
    if (port != entry.end()) {
      if (const auto p = whole_port(*port)) base += QLatin1Char(':') + QString::number(*p);
    }
  }
  // The base supplies the host only when no member named one. Pings and history go by host, so an
  // entry still without one is dropped.
  if (host.isEmpty() && base.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) host = host_of_base(base);
  if (host.isEmpty()) return std::nullopt;
  s.base_url = strip_trailing_slashes(base);
  s.host = host;
  return s;
}

Json ServerSnapshot::to_json() const {
  Json h = Json::array();
  for (bool f : hist) h.push_back(f);
  return Json{{"name", name.toStdString()},
              {"base_url", base_url.toStdString()},
              {"host", host.toStdString()},
              {"hist", h},
              {"rtt_ms", rtt_ms ? Json(*rtt_ms) : Json(nullptr)}};
}

// ---- the shared core ---------------------------------------------------------

struct ServerManager::Core {
  // Lifetime: owner and store are cleared when the manager goes away, so an
  // abandoned thread publishes nothing and touches no store.
  std::recursive_mutex emit_mutex;
  // Guarded by emit_mutex, which is held through the whole emission, so clearing the pointer waits
  // for a signal in progress. The mutex is recursive because a directly connected slot may call a
  // method that emits again on the same thread.
  ServerManager* owner = nullptr;
  std::mutex store_mutex;
  // Guarded by store_mutex. select_base takes that lock while holding the manager lock, so a
  // callback given to with_store must not take the manager lock, or two threads could block each
  // other.
  StateStore* store = nullptr;

  // Written in the constructor before a thread can start and only read afterwards, so threads use
  // it without a lock. The same holds for site_base and fallback_url.
  ServerManagerOptions options;

  // The manager's one lock.
  mutable std::mutex mutex;
  std::vector<DataServer> servers;
  // History and ping times are keyed by host, not by base URL, so two servers on one host share
  // both. Entries stay when a server leaves the list and apply again if it returns.
  std::map<QString, QList<bool>> hist;
  std::map<QString, std::optional<double>> rtt;
  QString current;
  QString manual;
  QString site_base;
  QString fallback_url;
  // True when the constructor found a stored base for this site; run_loop then keeps that server
  // instead of choosing by score.
  bool restored_current = false;

  // Threads.
  std::mutex thread_mutex;
  std::condition_variable thread_cv;
  // thread_mutex guards these three fields. stop is a request, loop_alive tells start() whether a
  // loop is there to carry on, and threads_running counts loop and refresh threads together, so it
  // can be above zero with no loop alive.
  bool stop = false;
  bool loop_alive = false;
  int threads_running = 0;

  void emit_status(const QString& status) {
    std::lock_guard<std::recursive_mutex> g(emit_mutex);
    if (owner) emit owner->status_changed(status);
  }
  void emit_servers(const ServerSnapshotList& list) {
    std::lock_guard<std::recursive_mutex> g(emit_mutex);
    if (owner) emit owner->servers_updated(list);
  }
  void emit_selected(const QString& base, const QString& reason) {
    std::lock_guard<std::recursive_mutex> g(emit_mutex);
    if (owner) emit owner->server_selected(base, reason);
  }
  // Store failures are ignored: the state in memory still changes.
  template <class F>
  bool with_store(F&& fn) {
    std::lock_guard<std::mutex> g(store_mutex);
    if (!store) return false;
    try {
      fn(*store);
      return true;
    } catch (...) {
      return false;
    }
  }

  // A stored value that counts only for the manager's site base.
  std::optional<QString> matching_state(const QString& key, const QString& site_key) {
    std::optional<QString> out;
    with_store([&](StateStore& st) {
      const QString site = normalize_base(st.get_state(site_key, QString()));
      // An empty stored site never matches, even when site_base is empty too. A match may still
      // yield an empty string, so callers check the text again.
      if (site.isEmpty() || site != site_base) return;
      out = st.get_state(key, QString());
    });
    return out;
  }

  void put_with_site(const QString& key, const QString& value, const QString& site_key) {
    // Both writes happen under one hold of the store lock, so matching_state on another thread
    // cannot pair a new value with the old site.
    with_store([&](StateStore& st) {
      st.set_state(key, value);
      st.set_state(site_key, site_base);
    });
  }

  // The caller must hold the manager lock. std::mutex is not recursive, so this must not lock it
  // again; snapshot() is the variant for callers without it. A host with no record gives an empty
  // history and no time.
  ServerSnapshotList snapshot_locked() const {
    ServerSnapshotList out;
    out.reserve(static_cast<qsizetype>(servers.size()));
    for (const DataServer& s : servers) {
      ServerSnapshot snap{s.name, s.base_url, s.host, {}, std::nullopt};
      if (const auto h = hist.find(s.host); h != hist.end()) snap.hist = h->second;
      if (const auto r = rtt.find(s.host); r != rtt.end()) snap.rtt_ms = r->second;
      out.push_back(std::move(snap));
    }
    return out;
  }
  ServerSnapshotList snapshot() const {
    std::lock_guard<std::mutex> g(mutex);
    return snapshot_locked();
  }

  int score_locked(const DataServer& s) const {
    const auto h = hist.find(s.host);
    if (h == hist.end()) return 0;
    const QList<bool>& flags = h->second;
    int score = 0;
    // Only the newest SERVER_HISTORY_LENGTH flags count: true, false, true, true scores 3. A host
    // not pinged yet scores 0, the same as one whose pings all failed.
    for (qsizetype i = std::max<qsizetype>(0, flags.size() - SERVER_HISTORY_LENGTH); i < flags.size(); ++i) {
      if (flags[i]) ++score;
    }
    return score;
  }
  // Highest score; the earlier server wins a tie.
  std::optional<DataServer> best_locked(const std::vector<DataServer>& list) const {
    std::optional<DataServer> best;
    // Starting below zero lets a server with score 0 win, so a non-empty list always gives a
    // result.
    int best_score = -1;
    for (const DataServer& s : list) {
      const int score = score_locked(s);
      if (score > best_score) {
        best = s;
        best_score = score;
      }
    }
    return best;
  }

  Json fetch_items() {
    try {
      QString token;
      // Only the token is read under the store lock; the request below runs without it and does
      // not hold up store calls on other threads.
      with_store([&](StateStore& st) { token = get_desktop_token(st).trimmed(); });
      const QString site = normalize_base(auth::get_auth_base_url());
      const QByteArray tok = token.toUtf8();
      HttpRequest request;
      request.method = "GET";
      // The site's own list needs both a token and a site. Otherwise the fallback URL is used,
      // still with the token if there is one, and with no URL no request is made.
      if (!token.isEmpty() && !site.isEmpty()) {
        request.url = site + QString::fromLatin1(DATA_SERVERS_PATH);
        request.headers = {{"User-Agent", "Orvanta-NEXO"},
                           {"Accept", "application/json"},
                           {"X-User-Token", tok},
                           {"X-Desktop-Token", tok},
                           {"Authorization", "Bearer " + tok}};
      } else {
        request.url = (fallback_url.isEmpty() ? get_server_list_url() : fallback_url).trimmed();
        if (request.url.isEmpty()) return Json::array();
        request.headers = {{"User-Agent", "Mozilla/5.0"}, {"Accept", "application/json"}};
        if (!token.isEmpty()) {
          request.headers.append({"X-User-Token", tok});
          request.headers.append({"X-Desktop-Token", tok});
          request.headers.append({"Authorization", "Bearer " + tok});
        }
      }
      request.timeout_s = config::urlopen_kwargs_for(request.url, 5.0).timeout_s;
      // With a token in the headers, redirects are limited to the same origin so that the token is
      // not carried to another one.
      request.same_origin_redirects_only = !token.isEmpty();
      const HttpResponse response = http_request(request);
      if (!response.transport_ok()) {
        // Refusals are worth a line; a plain failure is the usual offline case.
        if (response.body_over_bound || response.error_text.startsWith(QLatin1String("redirect to another origin"))) {
          qWarning().noquote() << "orvanta: data-server list refused:" << response.error_text;
        }
        return Json::array();
      }
      if (response.status < 200 || response.status > 299) return Json::array();
      // Strict UTF-8: a body that does not decode fails the fetch.
      QStringDecoder decoder(QStringDecoder::Utf8);
      const QString text = decoder.decode(response.body);
      if (decoder.hasError()) return Json::array();
      std::string why;
      // An empty body is read as {}, which holds no list and so ends as an empty array.
      const std::optional<Json> parsed = json_parse(text.isEmpty() ? QStringLiteral("{}") : text, &why);
      if (!parsed) {
        qWarning().noquote() << "orvanta: data-server list unreadable:" << QString::fromStdString(why);
        return Json::array();
      }
      if (parsed->is_array()) return *parsed;
      if (parsed->is_object()) {
        // Besides a bare array, {"servers": [...]} and {"data": [...]} are accepted. A "servers"
        // member that is not an array does not block "data"; other shapes fall through to the
        // empty array.
        const auto servers_member = parsed->find("servers");
        if (servers_member != parsed->end() && servers_member->is_array()) return *servers_member;
        const auto data_member = parsed->find("data");
        if (data_member != parsed->end() && data_member->is_array()) return *data_member;
      }
    } catch (...) {
    }
    return Json::array();
  }

  void set_servers_from_items(const Json& items) {
    std::vector<DataServer> list;
    std::set<QString> seen;
    if (items.is_array()) {
      for (const Json& item : items) {
        auto s = normalize_data_server_entry(item);
        // Entries with the same normalised base collapse into the first. The order is kept because
        // best_locked settles ties by it.
        if (!s || seen.count(s->base_url)) continue;
        seen.insert(s->base_url);
        list.push_back(std::move(*s));
      }
    }
    ServerSnapshotList snap;
    {
      std::lock_guard<std::mutex> g(mutex);
      servers = std::move(list);
      // try_emplace leaves an existing history alone, so reloading the list does not reset the
      // scores of known hosts.
      for (const DataServer& s : servers) hist.try_emplace(s.host);
      snap = snapshot_locked();
    }
    // Emitted after the lock is released, because a directly connected slot may call
    // get_servers_snapshot, which takes the same lock.
    emit_servers(snap);
  }

  std::optional<Json> matching_cache_array() {
    const auto text = matching_state(QString::fromLatin1(STATE_KEY_DATA_SERVERS_CACHE),
                                     QString::fromLatin1(STATE_KEY_DATA_SERVERS_CACHE_SITE_BASE));
    if (!text) return std::nullopt;
    const auto parsed = json_parse(*text);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    return parsed;
  }

  void load_servers(bool force) {
    // Without force, a non-empty cache for this site ends the call with no request. run_refresh
    // passes true to get past it.
    if (!force) {
      const auto cached = matching_cache_array();
      if (cached && !cached->empty()) {
        set_servers_from_items(*cached);
        return;
      }
    }
    const Json items = fetch_items();
    // fetch_items returns an empty array for a failure as well as for an empty list, so in both
    // cases the list in memory and the cache stay as they were.
    if (!items.is_array() || items.empty()) return;
    // The items are cached as fetched, not as normalised servers, so cached and fresh lists go
    // through the same normalisation.
    put_with_site(QString::fromLatin1(STATE_KEY_DATA_SERVERS_CACHE), qs(json_ordinary(items, false)),
                  QString::fromLatin1(STATE_KEY_DATA_SERVERS_CACHE_SITE_BASE));
    set_servers_from_items(items);
  }

  void select_base(const QString& raw, const QString& reason) {
    const QString base = normalize_base(raw);
    if (base.isEmpty()) return;
    {
      std::lock_guard<std::mutex> g(mutex);
      // Choosing the base already in use writes nothing and emits nothing. Comparing and assigning
      // under one lock means two threads choosing the same base announce it once.
      if (base == current) return;
      // Memory and store change under one hold of the manager lock, so when two threads choose
      // different bases, the later one is last in both places.
      current = base;
      // Manager lock first, store lock second.
      put_with_site(QString::fromLatin1(STATE_KEY_SERVER_BASE_URL), base,
                    QString::fromLatin1(STATE_KEY_SERVER_BASE_URL_SITE_BASE));
    }
    emit_status(QString::fromLatin1(SERVER_STATUS_CONNECTING));
    emit_selected(base, reason);
  }

  // A pinned base beats the scores and replaces the given reason with "manual". Without a pin,
  // best is missing only when the list is empty, which is reported as disconnected.
  void pick_best(const QString& reason) {
    QString pinned;
    std::optional<DataServer> best;
    {
      std::lock_guard<std::mutex> g(mutex);
      pinned = manual;
      best = best_locked(servers);
    }
    if (!pinned.isEmpty()) {
      select_base(pinned, QStringLiteral("manual"));
      return;
    }
    if (!best) {
      emit_status(QString::fromLatin1(SERVER_STATUS_DISCONNECTED));
      return;
    }
    select_base(best->base_url, reason);
  }

  void run_cycle() {
    std::vector<DataServer> list;
    QString cur;
    QString pinned;
    {
      // The cycle works on copies so that the lock is free during the pings, which can block. A
      // list replaced meanwhile is pinged from the next cycle on.
      std::lock_guard<std::mutex> g(mutex);
      list = servers;
      cur = current;
      pinned = manual;
    }
    // Loading takes the place of pinging here; servers found this way get their first ping in the
    // next cycle.
    if (list.empty()) {
      load_servers(false);
      return;
    }
    for (const DataServer& s : list) {
      PingResult r;
      // An exception from the ping counts as a failed ping instead of ending the loop thread.
      try {
        r = options.ping ? options.ping(s.host, options.ping_timeout_ms) : ping_host(s.host, options.ping_timeout_ms);
      } catch (...) {
        r = {};
      }
      // Taken only after the ping and released at the end of each pass, so readers can get in
      // between two hosts.
      std::lock_guard<std::mutex> g(mutex);
      QList<bool>& flags = hist[s.host];
      flags.append(r.ok);
      while (flags.size() > SERVER_HISTORY_LENGTH) flags.removeFirst();
      rtt[s.host] = r.ok ? r.duration_ms : std::nullopt;
    }
    emit_servers(snapshot());

    if (!cur.isEmpty()) {
      const QString host = host_of_base(cur);
      bool answered = false;
      if (!host.isEmpty()) {
        std::lock_guard<std::mutex> g(mutex);
        for (const DataServer& s : list) {
          if (s.host != host) continue;
          const auto h = hist.find(s.host);
          // The last flag alone decides whether the current server counts as connected; older
          // failures affect only its score. A current base whose host is not in the list has no
          // match and is treated as not answering.
          if (h != hist.end() && !h->second.isEmpty() && h->second.last()) answered = true;
        }
      }
      if (answered) {
        emit_status(QString::fromLatin1(SERVER_STATUS_CONNECTED));
        return;
      }
    }
    // A pinned server is never left by failover.
    if (!pinned.isEmpty()) {
      emit_status(QString::fromLatin1(SERVER_STATUS_DISCONNECTED));
      return;
    }
    std::optional<DataServer> best;
    {
      std::lock_guard<std::mutex> g(mutex);
      best = best_locked(list);
    }
    // The best server can be the current one although its last ping failed: four successes and
    // then a failure score 4 and beat a host with three successes. The base then stays and only
    // the status changes.
    if (best && best->base_url != cur) {
      select_base(best->base_url, QStringLiteral("failover"));
    } else {
      emit_status(QString::fromLatin1(SERVER_STATUS_DISCONNECTED));
    }
  }

  // Sleeps one loop interval; false when the loop is to end. A start() that
  // clears the flag before the loop sees it keeps this loop running.
  bool sleep_interval() {
    std::unique_lock<std::mutex> lock(thread_mutex);
    const auto interval = std::chrono::duration<double>(std::max(0.0, options.loop_interval_s));
    // The predicate matters because thread_done notifies the same condition variable: a finished
    // refresh wakes this wait but does not cut the interval short. Only stop does.
    thread_cv.wait_for(lock, interval, [this] { return stop; });
    if (stop) {
      // Cleared under the same lock hold that saw stop, so start() finds either a loop that will
      // carry on or none at all, and never relies on one that is about to end.
      loop_alive = false;
      return false;
    }
    return true;
  }

  // Called once by each counted thread when its work is over. The notification lets
  // _wait_for_threads see the new count.
  void thread_done() {
    std::lock_guard<std::mutex> lock(thread_mutex);
    --threads_running;
    thread_cv.notify_all();
  }

  static void run_loop(const std::shared_ptr<Core>& self) {
    try {
      self->emit_status(QString::fromLatin1(SERVER_STATUS_CONNECTING));
      self->load_servers(false);
      bool restored = false;
      {
        std::lock_guard<std::mutex> g(self->mutex);
        restored = self->restored_current;
      }
      // A restored server is kept without scoring; the pings of the first cycle decide whether it
      // is confirmed or left.
      if (!restored) self->pick_best(QStringLiteral("auto"));
      while (self->sleep_interval()) self->run_cycle();
    } catch (...) {
      // Without this reset, start() would take the ended loop for a live one and launch nothing.
      // thread_done sits after the try block, so the count drops on both paths.
      std::lock_guard<std::mutex> lock(self->thread_mutex);
      self->loop_alive = false;
    }
    self->thread_done();
  }

  // Does not look at the stop flag, so a refresh once begun runs to its end. If the fetch brings
  // nothing, pick_best works on the list already in memory.
  static void run_refresh(const std::shared_ptr<Core>& self) {
    try {
      self->emit_status(QString::fromLatin1(SERVER_STATUS_CONNECTING));
      self->load_servers(true);
      self->pick_best(QStringLiteral("refresh"));
    } catch (...) {
    }
    self->thread_done();
  }
};

// ---- the manager -----------------------------------------------------------

ServerManager::ServerManager(StateStore& store, ServerManagerOptions options, QObject* parent)
    : QObject(parent), core_(std::make_shared<Core>()) {
  // Signals are emitted from worker threads while receivers may live on another one; queued
  // connections can carry these types only once they are registered.
  qRegisterMetaType<ServerSnapshot>();
  qRegisterMetaType<ServerSnapshotList>();
  Core& c = *core_;
  c.owner = this;
  // Only the address is kept, so the store must outlive the manager.
  c.store = &store;
  c.options = std::move(options);

  QString site = normalize_base(auth::get_auth_base_url());
  if (site.isEmpty()) site = normalize_base(config::get_site_base_url());
  c.site_base = site;
  c.fallback_url = get_server_list_url();

  // site_base has to be set before these two calls, because matching_state compares the stored
  // site with it.
  const auto cur = c.matching_state(QString::fromLatin1(STATE_KEY_SERVER_BASE_URL),
                                    QString::fromLatin1(STATE_KEY_SERVER_BASE_URL_SITE_BASE));
  const auto pin = c.matching_state(QString::fromLatin1(STATE_KEY_SERVER_MANUAL_BASE_URL),
                                    QString::fromLatin1(STATE_KEY_SERVER_MANUAL_BASE_URL_SITE_BASE));
  c.current = cur ? normalize_base(*cur) : QString();
  c.manual = pin ? normalize_base(*pin) : QString();
  c.restored_current = !c.current.isEmpty();
  c.emit_status(QString::fromLatin1(SERVER_STATUS_DISCONNECTED));
}

ServerManager::~ServerManager() {
  // The loop looks at stop only between cycles, so a cycle over many hosts can outlast the 1500
  // ms. Clearing owner and store under their own mutexes then waits for an emission or store call
  // in progress and shuts out later ones.
  stop();
  _wait_for_threads(1500);
  {
    std::lock_guard<std::recursive_mutex> g(core_->emit_mutex);
    core_->owner = nullptr;
  }
  std::lock_guard<std::mutex> g(core_->store_mutex);
  core_->store = nullptr;
}

QString ServerManager::get_current_base_url() const {
  std::lock_guard<std::mutex> g(core_->mutex);
  return core_->current;
}

ServerSnapshotList ServerManager::get_servers_snapshot() const { return core_->snapshot(); }

QString ServerManager::site_base() const {
  std::lock_guard<std::mutex> g(core_->mutex);
  return core_->site_base;
}

QString ServerManager::manual_base_url() const {
  std::lock_guard<std::mutex> g(core_->mutex);
  return core_->manual;
}

void ServerManager::start() {
  std::shared_ptr<Core> core = core_;
  {
    std::lock_guard<std::mutex> lock(core->thread_mutex);
    core->stop = false;
    if (core->loop_alive) return;
    core->loop_alive = true;
    // Counted before the thread exists, so _wait_for_threads cannot miss one just launched. If
    // creating the thread throws, the handler below takes back both changes.
    ++core->threads_running;
  }
  try {
    // The lambda holds its own shared_ptr, which keeps Core alive after detach even if the manager
    // is destroyed first.
    std::thread([core] { Core::run_loop(core); }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(core->thread_mutex);
    core->loop_alive = false;
    --core->threads_running;
    core->thread_cv.notify_all();
  }
}

void ServerManager::stop() {
  std::lock_guard<std::mutex> lock(core_->thread_mutex);
  core_->stop = true;
  core_->thread_cv.notify_all();
}

void ServerManager::refresh_from_server(bool /*checked*/) {
  std::shared_ptr<Core> core = core_;
  {
    // A refresh already running is not checked for: two quick calls give two threads, and the list
    // set last is the one that stays.
    std::lock_guard<std::mutex> lock(core->thread_mutex);
    ++core->threads_running;
  }
  try {
    std::thread([core] { Core::run_refresh(core); }).detach();
  } catch (...) {
    core->thread_done();
  }
}

void ServerManager::add_local_server(const Json& entry) {
  Core& c = *core_;
  try {
    // Builds on the cached items, not on the list in memory. With no cache for this site it begins
    // empty, and the new entry may become the only server.
    Json items = c.matching_cache_array().value_or(Json::array());
    // Appended last, so when its base is already in the cache the older entry wins below and the
    // new one is dropped.
    if (entry.is_object()) items.push_back(entry);
    Json result = Json::array();
    std::set<QString> seen;
    for (Json item : items) {
      if (!item.is_object()) continue;
      QString base = normalize_base(json_scalar_text(first_truthy(item, {"base_url", "url"})));
      if (base.isEmpty()) {
        const QString host = json_scalar_text(first_truthy(item, {"host", "ip"})).trimmed();
        if (!host.isEmpty()) {
          const bool https = text_member(item, "scheme").trimmed().toLower() == QLatin1String("https");
          base = (https ? QStringLiteral("https://") : QStringLiteral("http://")) + host;
          const auto port = item.find("port");
          if (port != item.end()) {
            if (const auto p = whole_port(*port)) base += QLatin1Char(':') + QString::number(*p);
          }
          item["base_url"] = base.toStdString();
        }
      }
      if (base.isEmpty() || seen.count(base)) continue;
      seen.insert(base);
      result.push_back(std::move(item));
    }
    c.put_with_site(QString::fromLatin1(STATE_KEY_DATA_SERVERS_CACHE), qs(json_ordinary(result, false)),
                    QString::fromLatin1(STATE_KEY_DATA_SERVERS_CACHE_SITE_BASE));
    c.set_servers_from_items(result);
    c.pick_best(QStringLiteral("refresh"));
  } catch (...) {
  }
}

void ServerManager::select_manual(const QString& base_url) {
  Core& c = *core_;
  const QString base = normalize_base(base_url);
  if (base.isEmpty()) return;
  {
    // The scope ends before select_base, which takes the same non-recursive lock. The pin is
    // stored even when the base is already current, in which case no signal follows.
    std::lock_guard<std::mutex> g(c.mutex);
    c.manual = base;
    c.put_with_site(QString::fromLatin1(STATE_KEY_SERVER_MANUAL_BASE_URL), base,
                    QString::fromLatin1(STATE_KEY_SERVER_MANUAL_BASE_URL_SITE_BASE));
  }
  c.select_base(base, QStringLiteral("manual"));
}

QString ServerManager::ws_url_for(const QString& base_url) {
  const QString b = normalize_base(base_url);
  if (b.isEmpty()) return QString();
  QString out;
  if (b.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    out = QStringLiteral("wss://") + b.mid(8);
  } else if (b.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
    out = QStringLiteral("ws://") + b.mid(7);
  } else {
    out = QStringLiteral("ws://") + b;
  }
  return out + QStringLiteral("/ws/market/");
}

QString ServerManager::api_base_for(const QString& base_url) {
  return normalize_base(base_url) + QStringLiteral("/backend/api");
}

// These forwards do their work on the calling thread, so loading the list may block the caller for
// the length of a request.
void ServerManager::_load_servers(bool force) { core_->load_servers(force); }
void ServerManager::_pick_best(const QString& reason) { core_->pick_best(reason); }
void ServerManager::_select_base(const QString& base_url, const QString& reason) {
  core_->select_base(base_url, reason);
}
void ServerManager::_run_cycle() { core_->run_cycle(); }
Json ServerManager::_fetch_server_items() { return core_->fetch_items(); }
void ServerManager::_set_servers_from_items(const Json& items) { core_->set_servers_from_items(items); }

// Keeps the newest flags: of seven, the first two go. The host's last ping time is left as it was.
void ServerManager::_set_ping_history(const QString& host, const QList<bool>& hist) {
  std::lock_guard<std::mutex> g(core_->mutex);
  QList<bool> flags = hist;
  while (flags.size() > SERVER_HISTORY_LENGTH) flags.removeFirst();
  core_->hist[host] = flags;
}

bool ServerManager::_wait_for_threads(int timeout_ms) {
  std::shared_ptr<Core> core = core_;
  std::unique_lock<std::mutex> lock(core->thread_mutex);
  // The condition is tested before waiting, so with no thread running this returns true at once,
  // even for a time-out of 0. Negative values count as 0.
  return core->thread_cv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeout_ms)),
                                  [&core] { return core->threads_running == 0; });
}

}  // namespace orvanta
