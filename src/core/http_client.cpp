/*
 * Runs blocking HTTP requests on libcurl and turns each outcome into a response or a classified
 * failure. A request takes one of two paths: libcurl follows redirects itself, or, when the
 * request carries credentials or asks to stay on its origin, a loop here performs one hop at a
 * time and checks each target first. Each exchange has its own handle and a Transfer record
 * through which the header and body callbacks fill the response and note why they ended the
 * transfer early. Those notes must be looked at before libcurl's result code, because a deliberate
 * stop also shows up as a write error.
 */
#include "core/http_client.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>

namespace orvanta {

namespace {

// Shared by libcurl's own redirect handling and the loop in http_request, so both paths give up at
// the same number.
constexpr long HTTP_MAX_REDIRECTS = 10;

void ensure_curl_global_init() {
  // Global setup is not thread-safe in every libcurl build, and requests may start on several
  // threads at once; call_once makes later callers wait until the first has finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared by perform and the two callbacks during one exchange. It lives on perform's stack
// and points at the response there, which is enough because libcurl calls back only while
// curl_easy_perform runs.
struct Transfer {
  HttpResponse* response = nullptr;
  // Taken from the status line by on_header, as a Content-Length is judged differently for
  // redirects and final answers.
  int head_status = 0;  // status of the head being read
  bool keep_body = true;
  qint64 max_body = HTTP_MAX_BODY_BYTES;  // <= 0: no bound
  bool stopped_at_body = false;  // we ended the transfer on purpose (body not wanted)
  bool over_bound = false;       // the body is longer than max_body
};

// A length equal to the bound passes: with the default, 4194304 bytes are accepted and 4194305 are
// not. An unwanted body is never over the bound, however long.
bool over_bound(const Transfer& t, qint64 length) { return t.keep_body && t.max_body > 0 && length > t.max_body; }

// Returning anything other than n makes libcurl end the transfer with CURLE_WRITE_ERROR; the flag
// set just before tells perform which reason it was.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->keep_body) {
    // Only the final response's body reaches here, so its head is complete:
    // stop now instead of downloading what nobody reads.
    t->stopped_at_body = true;
    return 0;
  }
  // Checked before appending, so the stored body never passes the bound. This is what catches
  // replies that declare no length, such as chunked ones.
  if (over_bound(*t, t->response->body.size() + static_cast<qint64>(n))) {
    t->over_bound = true;
    t->response->body.clear();
    return 0;
  }
  t->response->body.append(data, static_cast<qsizetype>(n));
  return n;
}

// libcurl hands over one header line per call, without a terminating zero, and does so for interim
// and redirect heads too. The return value works as in on_body.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  QByteArray line(data, static_cast<qsizetype>(n));
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.startsWith("HTTP/")) {
    // A new status line: an interim or redirect response came before, keep
    // only the head of the latest one.
    t->response->headers.clear();
    t->response->reason.clear();
    const int first = line.indexOf(' ');
    // For "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, giving status 404 and reason "Not
    // Found". Without a second space, as HTTP/2 may send it, the reason stays empty.
    t->head_status = first > 0 ? line.mid(first + 1, 3).toInt() : 0;
    if (first > 0) {
      const int second = line.indexOf(' ', first + 1);
      if (second > 0) t->response->reason = QString::fromUtf8(line.mid(second + 1)).trimmed();
    }
    return n;
  }
  // The blank line that closes a head, and below it lines without a name before the colon, are
  // accepted but not stored.
  if (line.isEmpty()) return n;
  const int colon = line.indexOf(':');
  if (colon <= 0) return n;
  const QByteArray name = line.left(colon).trimmed();
  const QByteArray value = line.mid(colon + 1).trimmed();
  if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
    // A declared length over the bound ends the transfer before the body.
    // Redirect and interim heads carry no body we keep, so they pass.
    bool ok = false;
    // A length that is not a number is ignored here; on_body still counts the bytes that arrive.
    const qint64 length = value.toLongLong(&ok);
    if (ok && over_bound(*t, length) && t->head_status >= 200 && (t->head_status < 300 || t->head_status >= 400)) {
      t->over_bound = true;
      return 0;
    }
  }
  // Repeated names such as Set-Cookie are all kept, in the order received; HttpResponse::header
  // returns just the first.
  t->response->headers.append({name, value});
  return n;
}

// Groups the libcurl codes reported as HttpErrorKind::Tls. A code left out here falls through to
// Other in classify_transport_error.
bool is_tls_error(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

QString curl_detail(CURLcode code, const char* errbuf) {
  // libcurl does not fill the buffer for every failure, so an empty one falls back to the general
  // text for the code.
  QString detail = QString::fromUtf8(errbuf).trimmed();
  if (detail.isEmpty()) detail = QString::fromUtf8(curl_easy_strerror(code));
  return detail;
}

// Loopback never goes through a proxy from the environment.
QByteArray no_proxy_list() {
  QByteArray list = qgetenv("NO_PROXY");
  if (list.isEmpty()) list = qgetenv("no_proxy");
  // libcurl takes "*" as "no proxy for any host" only when it stands alone, so nothing may be
  // added to it.
  if (list.trimmed() == "*") return "*";
  if (!list.isEmpty()) list += ',';
  list += "localhost,127.0.0.1,::1";
  return list;
}

struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// An absent header and one with an empty value both come back as an empty array.
QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  }
  return QByteArray();
}

namespace {

// Status stays 0 and headers and body stay empty, so a failure cannot be taken for a partial
// reply.
HttpResponse failure(const QString& text) {
  HttpResponse response;
  response.error = HttpErrorKind::Other;
  response.error_text = text;
  return response;
}

// One exchange with one URL. With `follow`, libcurl follows redirects itself;
// without, a redirect comes back as the answer and `redirect_url` gets its
// absolute target.
HttpResponse perform(const HttpRequest& request, const QByteArray& url, const QByteArray& method_in,
                     const QByteArray& body, long timeout_ms, bool follow, QByteArray* redirect_url) {
  HttpResponse response;
  std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
  if (!easy) return failure(QStringLiteral("could not create an HTTP handle"));
  CURL* c = easy.get();

  // Zeroed so that curl_detail sees an empty text when libcurl writes nothing.
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer transfer;
  transfer.response = &response;
  transfer.keep_body = request.read_body;
  transfer.max_body = request.max_body_bytes;

  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Limits the whole exchange, connecting included. The connect limit is set to the same value
  // because libcurl's own default of 300 seconds would cut a longer timeout short.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Also limits where a redirect may lead, so a reply cannot send libcurl on to a file or another
  // protocol.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Peers are always checked, whatever the host.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, HTTP_MAX_REDIRECTS);
  const QByteArray no_proxy = no_proxy_list();
  curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy.constData());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

  const QByteArray method = method_in.trimmed().toUpper().isEmpty() ? QByteArray("GET") : method_in.trimmed().toUpper();
  // POST, PUT and PATCH count as sending a body even when it is empty, so the server gets a
  // Content-Length of 0. A GET with a body also takes the body branch below.
  const bool sends_body = !body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "GET" && !sends_body) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    transfer.max_body = 0;  // the declared length is of a body that never comes
  } else {
    if (sends_body) {
      // The explicit size lets a body with zero bytes in it go out whole. libcurl does not copy
      // the data, so body must stay unchanged until the transfer ends; a null pointer would make
      // it ask a read callback instead, hence the empty string.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.isEmpty() ? "" : body.constData());
    }
    // Setting the post fields turns the request into a POST, so any other method has to be named
    // again here, GET with a body included.
    if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
  }

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  bool has_expect = false;
  for (const auto& h : request.headers) {
    if (h.first.trimmed().isEmpty()) continue;
    if (h.first.trimmed().compare("Expect", Qt::CaseInsensitive) == 0) has_expect = true;
    // "Name;" is curl's form for a header with an empty value.
    QByteArray line = h.second.isEmpty() ? h.first.trimmed() + ';' : h.first.trimmed() + ": " + h.second;
    // A line break inside a value would start another header, so "a\r\nX: b" is sent as the single
    // value "a  X: b".
    line.replace('\r', ' ').replace('\n', ' ');
    // The list is released first because append extends that same list and returns its head;
    // resetting without the release would free nodes still in use.
    header_list.reset(curl_slist_append(header_list.release(), line.constData()));
  }
  if (sends_body && !has_expect) {
    // No "100-continue" round trip before the body.
    header_list.reset(curl_slist_append(header_list.release(), "Expect:"));
  }
  if (header_list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());

  const CURLcode code = curl_easy_perform(c);

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);

  // Comes before the result code is looked at, since a stop over the bound arrives as
  // CURLE_WRITE_ERROR and would otherwise be reported as a plain transport failure.
  if (transfer.over_bound) {
    HttpResponse refused = failure(QStringLiteral("reply body over %1 bytes").arg(request.max_body_bytes));
    refused.body_over_bound = true;
    return refused;
  }
  // A write error counts as success only when on_body stopped because the body was not wanted;
  // status and headers are complete by then.
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.stopped_at_body)) {
    if (!request.read_body) response.body.clear();
    if (redirect_url) {
      const char* target = nullptr;
      // The target belongs to the handle, so it is copied out before the handle is cleaned up on
      // return. libcurl has already resolved a relative Location against the request's URL.
      if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) *redirect_url = target;
    }
    return response;
  }

  // Must be read while the handle still exists; it separates a refused connection from one that
  // timed out.
  long os_errno = 0;
  curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_errno);
  const auto transport = http_detail::classify_transport_error(code, os_errno, curl_detail(code, errbuf));
  // A transport failure has no usable reply, even when a status line came.
  HttpResponse failed;
  failed.error = transport.kind;
  failed.error_text = transport.text;
  return failed;
}

bool is_redirect(int status) {
  // Other 3xx codes, such as 304, are final answers and go back to the caller.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// scheme://host:port of a URL, without user, path or query.
QString origin_text(const QString& url) {
  const QUrl u(url);
  const QString scheme = u.scheme().toLower();
  const int port = u.port(scheme == QLatin1String("https") ? 443 : 80);
  return QStringLiteral("%1://%2:%3").arg(scheme, u.host().toLower()).arg(port);
}

}  // namespace

HttpResponse http_request(const HttpRequest& request) {
  const QByteArray url = request.url.trimmed().toUtf8();
  if (url.isEmpty()) return failure(QStringLiteral("empty URL"));
  ensure_curl_global_init();

  double timeout_s = request.timeout_s;
  // NaN, infinite, zero and negative timeouts all become 10 seconds.
  if (!std::isfinite(timeout_s) || timeout_s <= 0) timeout_s = 10.0;
  // At least 1 ms, because libcurl reads 0 as no limit: a timeout of 0.0004 s rounds to 0 and is
  // raised to 1.
  const long timeout_ms = std::max(1L, static_cast<long>(std::lround(timeout_s * 1000.0)));

  const bool guarded = request.same_origin_redirects_only || http_detail::carries_credentials(request.url, request.headers);
  if (!request.follow_redirects || !guarded) {
    return perform(request, url, request.method, request.body, timeout_ms, request.follow_redirects, nullptr);
  }

  // Redirects followed here, one hop at a time, so each target is checked
  // before anything is sent to it. Methods change as libcurl changes them.
  QElapsedTimer clock;
  clock.start();
  QByteArray hop_url = url;
  QByteArray method = request.method.trimmed().toUpper();
  QByteArray body = request.body;
  for (long hop = 0;; ++hop) {
    // All hops share one time budget: with 10 s in total and 4 s used, the next hop gets 6000 ms.
    // Once it is used up, the hop still gets 1 ms, as 0 would lift the limit.
    const long left_ms = std::max(1L, timeout_ms - static_cast<long>(clock.elapsed()));
    QByteArray target;
    HttpResponse response = perform(request, hop_url, method, body, left_ms, false, &target);
    // A redirect status without a target is handed back as it is, since there is nowhere to go.
    if (!response.transport_ok() || !is_redirect(response.status) || target.isEmpty()) return response;
    // Hops count from 0, so ten redirects are followed and the eleventh fails the request.
    if (hop >= HTTP_MAX_REDIRECTS) {
      return failure(QStringLiteral("too many redirects (more than %1)").arg(HTTP_MAX_REDIRECTS));
    }
    const QString next = QString::fromUtf8(target);
    // Compared with the first URL, so a chain cannot drift away from the origin the caller named.
    if (!http_detail::same_origin(QString::fromUtf8(url), next)) {
      return http_detail::redirect_refused(QString::fromUtf8(url), next);
    }
    // A POST answered with 302 goes on as a GET without a body, while 307 and 308 repeat method
    // and body. The body has to be cleared too, because perform would send it even with GET.
    if ((response.status == 303 && method != "HEAD") ||
        ((response.status == 301 || response.status == 302) && method == "POST")) {
      method = "GET";
      body.clear();
    }
    hop_url = target;
  }
}

namespace http_detail {

TransportError classify_transport_error(int curl_code, long os_errno, const QString& detail) {
  const auto code = static_cast<CURLcode>(curl_code);
  // A failed connection can itself be a system timeout, so the errno decides between Timeout here,
  // Refused further down and Other for the rest.
  if (code == CURLE_OPERATION_TIMEDOUT || (code == CURLE_COULDNT_CONNECT && os_errno == ETIMEDOUT)) {
    return {HttpErrorKind::Timeout, QStringLiteral("timed out: ") + detail};
  }
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) {
    return {HttpErrorKind::Dns, QStringLiteral("getaddrinfo failed: ") + detail};
  }
  if (code == CURLE_COULDNT_CONNECT && os_errno == ECONNREFUSED) {
    return {HttpErrorKind::Refused, QStringLiteral("connection refused: ") + detail};
  }
  if (is_tls_error(code)) return {HttpErrorKind::Tls, QStringLiteral("TLS failure: ") + detail};
  return {HttpErrorKind::Other, detail};
}

bool same_origin(const QString& a, const QString& b) {
  const QUrl ua(a.trimmed());
  const QUrl ub(b.trimmed());
  // Anything that cannot be parsed counts as a different origin, so a doubtful target is refused.
  // Only the first host needs the empty test: a second URL without a host cannot equal a first
  // that has one.
  if (!ua.isValid() || !ub.isValid() || ua.host().isEmpty()) return false;
  return origin_text(a.trimmed()) == origin_text(b.trimmed());
}

bool is_credential_header(const QByteArray& name_in) {
  const QByteArray name = name_in.trimmed().toLower();
  if (name.isEmpty()) return false;
  static const char* const exact[] = {"authorization", "proxy-authorization", "cookie", "x-user-token",
                                      "x-desktop-token"};
  for (const char* e : exact) {
    if (name == e) return true;
  }
  // Names the program may add later; a header wrongly taken for one only
  // keeps its request on its origin.
  static const char* const parts[] = {"token", "auth", "cookie", "session", "secret", "password", "passwd",
                                      "api-key", "apikey"};
  for (const char* p : parts) {
    // Matches anywhere in the name: "X-Session-Id" counts because of "session", and so does
    // "X-Author" because of "auth".
    if (name.contains(p)) return true;
  }
  return false;
}

bool carries_credentials(const QString& url, const HttpHeaders& headers) {
  for (const auto& h : headers) {
    if (is_credential_header(h.first)) return true;
  }
  // A user name or password in the URL goes out as credentials as well, so it restricts redirects
  // just as a header does.
  const QUrl u(url.trimmed());
  return !u.userName().isEmpty() || !u.password().isEmpty();
}

HttpResponse redirect_refused(const QString& from, const QString& to) {
  // Both addresses pass through origin_text, which keeps user names, passwords, paths and queries
  // out of an error text that may be shown or logged.
  HttpResponse response = failure(QStringLiteral("%1: %2 -> %3 (the request carries credentials)")
                                      .arg(QLatin1String(HTTP_REDIRECT_REFUSED), origin_text(from), origin_text(to)));
  response.redirect_refused = true;
  return response;
}

}  // namespace http_detail

}  // namespace orvanta
