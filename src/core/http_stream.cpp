/*
 * Runs a streaming GET with libcurl and hands the last reply to the caller's sink while it
 * arrives. http_stream uses a fresh easy handle for each hop; during curl_easy_perform, curl calls
 * on_header and on_body, which share one Hop that decides which head and which bytes reach the
 * sink. A redirect ends its hop, and the target is checked before the loop opens the next one. The
 * trusted PEM is shared between calls, so it is kept under a mutex and copied once per call.
 */
#include "core/http_stream.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QUrl>

#include <cmath>
#include <memory>
#include <mutex>

namespace orvanta {

namespace {

std::mutex g_trust_mutex;
QByteArray g_trusted_ca_pem;

// Returns a copy made under the lock, so a later set_trusted_ca_pem does not touch the bytes a
// running transfer works with.
QByteArray trusted_ca_pem() {
  std::lock_guard<std::mutex> lock(g_trust_mutex);
  return g_trusted_ca_pem;
}

// call_once makes threads that arrive during the first call wait until libcurl is ready, so no
// handle is created before that.
void ensure_curl_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Loopback never goes through a proxy from the environment.
QByteArray no_proxy_list() {
  QByteArray list = qgetenv("NO_PROXY");
  if (list.isEmpty()) list = qgetenv("no_proxy");
  // curl takes "*" as a wildcard only when it is the whole string; appending the loopback names
  // would end that meaning.
  if (list.trimmed() == "*") return "*";
  if (!list.isEmpty()) list += ',';
  list += "localhost,127.0.0.1,::1";
  return list;
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_https(const QString& url) { return url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive); }

// One hop of the transfer: the head being read, and whether its body is the
// one the sink wants.
struct Hop {
  const HttpStreamSink* sink = nullptr;
  HttpResponse head;
  int status = 0;
  // Without a Location there is nothing to follow, so such a redirect status counts as a final
  // reply.
  bool has_location = false;
  bool final_reply = false;   // the head of a reply that is not followed
  // Records that the sink refused, because curl itself only reports a generic write error for
  // that.
  bool sink_stopped = false;
};

// curl passes one complete header line per call, and returning anything but n aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  if (hop->final_reply) return n;  // trailers after a chunked body
  QByteArray line(data, static_cast<qsizetype>(n));
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.startsWith("HTTP/")) {
    // A new status line: an interim reply came before; keep the latest head.
    hop->head = HttpResponse{};
    hop->has_location = false;
    const QList<QByteArray> parts = line.split(' ');
    hop->status = parts.value(1).toInt();
    // For "HTTP/1.1 404 Not Found" the blanks are at 8 and 12, so the reason is everything from 13
    // on, inner blanks included. A line without a reason leaves it empty.
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (second > 0) hop->head.reason = QString::fromUtf8(line.mid(second + 1)).trimmed();
    hop->head.status = hop->status;
    return n;
  }
  if (line.isEmpty()) {
    // End of a head. Interim replies and followed redirects are skipped.
    if (hop->status < 200 || (is_redirect_status(hop->status) && hop->has_location)) return n;
    // From here on body bytes go to the sink and further header lines are ignored, so on_head runs
    // at most once per hop. A 302 without Location gets here too.
    hop->final_reply = true;
    // An unset on_head counts as consent. The 0 returned on refusal differs from the line's
    // length, which makes curl stop.
    if (hop->sink->on_head && !hop->sink->on_head(hop->head)) {
      hop->sink_stopped = true;
      return 0;
    }
    return n;
  }
  const qsizetype colon = line.indexOf(':');
  if (colon <= 0) return n;
  const QByteArray name = line.left(colon).trimmed();
  if (name.compare("Location", Qt::CaseInsensitive) == 0) hop->has_location = true;
  hop->head.headers.append({name, line.mid(colon + 1).trimmed()});
  return n;
}

// Called once per piece as bytes arrive. The data belongs to curl and is valid only during the
// call, so a sink that needs it later must copy it.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  if (!hop->final_reply) return n;  // a redirect's own body
  if (hop->sink->on_data && !hop->sink->on_data(data, static_cast<qsizetype>(n))) {
    hop->sink_stopped = true;
    return 0;
  }
  return n;
}

// Frees the handle on every way out of a hop, early returns included.
struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

HttpResponse failure(HttpErrorKind kind, const QString& text) {
  HttpResponse r;
  r.error = kind;
  r.error_text = text;
  return r;
}

// Zero, negative, NaN and infinite values take the fallback. The floor of 1 matters because curl
// does not read 0 as "at once": 0.0002 s rounds to 0 and is raised to 1 ms.
long to_ms(double seconds, double fallback) {
  if (!std::isfinite(seconds) || seconds <= 0) seconds = fallback;
  return std::max(1L, static_cast<long>(std::lround(seconds * 1000.0)));
}

}  // namespace

bool http_same_origin(const QString& from, const QString& to) {
  const QUrl a(from.trimmed());
  const QUrl b(to.trimmed());
  if (!a.isValid() || !b.isValid()) return false;
  const QString scheme = a.scheme().toLower();
  const int default_port = scheme == QLatin1String("https") ? 443 : 80;
  return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(default_port) == b.port(default_port);
}

// Blocks until the transfer ends, and the sink's functions run on the calling thread from inside
// curl_easy_perform.
HttpResponse http_stream(const HttpStreamRequest& request, const HttpStreamSink& sink) {
  const QString origin = request.url.trimmed();
  if (origin.isEmpty()) return failure(HttpErrorKind::Other, QStringLiteral("empty URL"));
  if (request.https_only && !is_https(origin)) {
    return failure(HttpErrorKind::Other, QStringLiteral("not an HTTPS address"));
  }
  ensure_curl_global_init();

  QElapsedTimer clock;
  clock.start();
  // Zero stands for no overall limit; the clock started above covers all hops together.
  const long total_ms = request.total_timeout_s > 0 ? to_ms(request.total_timeout_s, 1.0) : 0;
  const long connect_ms = to_ms(request.connect_timeout_s, 30.0);
  // curl counts this limit in whole seconds, so fractions round up: 0.2 becomes 1 and 2.5 becomes
  // 3.
  const long read_s = std::max(1L, static_cast<long>(std::ceil(
                                       std::isfinite(request.read_timeout_s) && request.read_timeout_s > 0
                                           ? request.read_timeout_s
                                           : 30.0)));
  const QByteArray no_proxy = no_proxy_list();
  const QByteArray ca_pem = trusted_ca_pem();
  const char* protocols = request.https_only ? "https" : "http,https";

  // Worked out once, since every hop sends the same headers. Either a credential known to the
  // client or a name listed by the caller is enough.
  bool guarded = http_detail::carries_credentials(origin, request.headers);
  for (const auto& h : request.headers) {
    for (const QByteArray& name : request.credential_headers) {
      if (name.trimmed().compare(h.first.trimmed(), Qt::CaseInsensitive) == 0) guarded = true;
    }
  }

  QString url = origin;
  for (int hop_index = 0;; ++hop_index) {
    std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    if (!easy) return failure(HttpErrorKind::Other, QStringLiteral("could not create an HTTP handle"));
    CURL* c = easy.get();

    char errbuf[CURL_ERROR_SIZE] = {0};
    Hop hop;
    hop.sink = &sink;
    const QByteArray url_bytes = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url_bytes.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    // curl must stop at each redirect, so that the checks at the end of the loop run before
    // anything is sent to the target.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A set PEM replaces the default authorities for this handle; an empty one leaves them in
    // force. CURL_BLOB_COPY gives curl its own copy of the bytes.
    if (!ca_pem.isEmpty()) {
      curl_blob blob{const_cast<char*>(ca_pem.constData()), static_cast<size_t>(ca_pem.size()), CURL_BLOB_COPY};
      curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    // No byte for read_s seconds ends the transfer: each read is bounded,
    // not the whole download.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, read_s);
    if (total_ms > 0) {
      // Each hop gets what the earlier ones left over: of 10 s with 4 s spent, 6000 ms remain.
      // Zero must not reach curl, which would take it as no limit.
      const long left = total_ms - static_cast<long>(clock.elapsed());
      if (left <= 0) return failure(HttpErrorKind::Timeout, QStringLiteral("timed out: transfer took too long"));
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, left);
    }
    curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);

    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& h : request.headers) {
      const QByteArray name = h.first.trimmed();
      if (name.isEmpty()) continue;
      // In curl's header list "Name:" without a value removes a header, while "Name;" sends it
      // with an empty value.
      QByteArray line = h.second.isEmpty() ? name + ';' : name + ": " + h.second;
      // A line break inside a value would otherwise begin another header line.
      line.replace('\r', ' ').replace('\n', ' ');
      header_list.reset(curl_slist_append(header_list.release(), line.constData()));
    }
    // curl keeps only the pointer, so header_list has to live until the transfer is over.
    if (header_list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());

    const CURLcode code = curl_easy_perform(c);
    // Must come before the test of code: a refusal by the sink also makes curl fail and would be
    // reported as a transport error.
    if (hop.sink_stopped) return failure(HttpErrorKind::Other, QStringLiteral("stopped by the receiver"));
    if (code != CURLE_OK) {
      long os_errno = 0;
      curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_errno);
      QString detail = QString::fromUtf8(errbuf).trimmed();
      if (detail.isEmpty()) detail = QString::fromUtf8(curl_easy_strerror(code));
      const auto kind = http_detail::classify_transport_error(code, os_errno, detail);
      return failure(kind.kind, kind.text);
    }
    // An HTTP error status is not a transport error; a 404 comes back here as an ordinary head.
    if (hop.final_reply) return hop.head;

    // A redirect: its target, resolved by curl against this hop's address.
    char* target = nullptr;
    // The string belongs to the handle, so it is copied into next before the handle is freed at
    // the end of this pass.
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target);
    const QString next = target ? QString::fromUtf8(target) : QString();
    if (next.isEmpty()) return hop.head;
    // hop_index equals the redirects already followed. With a limit of 10 the eleventh redirect
    // fails; with 0 the first one does.
    if (hop_index >= request.max_redirects) {
      return failure(HttpErrorKind::Other, QStringLiteral("too many redirects"));
    }
    if (request.https_only && !is_https(next)) {
      return failure(HttpErrorKind::Other, QStringLiteral("redirect to a non-HTTPS address refused"));
    }
    // Compared with the first address, not the previous hop, so a chain cannot drift away step by
    // step.
    if (guarded && !http_same_origin(origin, next)) return http_detail::redirect_refused(origin, next);
    url = next;
  }
}

namespace http_testing {

// Affects transfers that start afterwards, since http_stream reads the PEM once at its beginning.
void set_trusted_ca_pem(const QByteArray& pem) {
  std::lock_guard<std::mutex> lock(g_trust_mutex);
  g_trusted_ca_pem = pem;
}

}  // namespace http_testing

}  // namespace orvanta
