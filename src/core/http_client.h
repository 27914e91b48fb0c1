#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace orvanta {

enum class HttpErrorKind { None, Timeout, Dns, Refused, Tls, Other };

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Bound of a reply body kept in memory unless the request sets its own. The
// replies read whole (token check, data-server list, storage report, account
// lists, session hours) are a few tens of kilobytes at most.
inline constexpr qint64 HTTP_MAX_BODY_BYTES = 4LL << 20;

// How a refused cross-origin redirect's error text begins; the origins and
// the reason follow.
inline constexpr char HTTP_REDIRECT_REFUSED[] = "redirect to another origin not followed";

struct HttpRequest {
  QByteArray method = "GET";
  QString url;
  HttpHeaders headers;   // sent in this order
  QByteArray body;       // sent when not empty (or when method is POST/PUT)
  double timeout_s = 10.0;
  bool follow_redirects = true;
  // A redirect is followed only to the same scheme, host and port; any other
  // target fails the request (nothing is sent there). Always so for a request
  // that carries a credential (http_detail::carries_credentials), whatever
  // this says, so that no caller can forget it.
  bool same_origin_redirects_only = false;
  bool read_body = true;  // false: the body is not kept (probes)
  // A longer body fails the request with "reply body over N bytes" as soon as
  // the length is known or reached; nothing of it is kept. <= 0: no bound.
  qint64 max_body_bytes = HTTP_MAX_BODY_BYTES;
};

struct HttpResponse {
  int status = 0;          // 0 when no response arrived
  QString reason;          // the status line's reason phrase
  HttpHeaders headers;
  QByteArray body;
  HttpErrorKind error = HttpErrorKind::None;
  // Failure text without header values; carries "timed out",
  // "getaddrinfo failed" or "refused" for those kinds.
  QString error_text;
  bool body_over_bound = false;  // the failure is a body longer than max_body_bytes
  // The failure is a redirect to another origin that was not followed; its
  // error_text begins with HTTP_REDIRECT_REFUSED.
  bool redirect_refused = false;

  bool transport_ok() const { return error == HttpErrorKind::None; }
  QByteArray header(const QByteArray& name) const;  // case-insensitive, first match
};

// One blocking request on libcurl. Safe from any thread; bounded by
// timeout_s (all redirects included). Certificate and host-name checks are
// always on. Never throws.
HttpResponse http_request(const HttpRequest& request);

namespace http_detail {
// Maps a libcurl result (and the socket errno behind it) to an error kind and
// its text. Exposed for tests.
struct TransportError {
  HttpErrorKind kind = HttpErrorKind::Other;
  QString text;
};
TransportError classify_transport_error(int curl_code, long os_errno, const QString& detail);
// Same scheme, host and port (the scheme's default port when none is given).
bool same_origin(const QString& a, const QString& b);
// A header whose name says it carries a credential: Authorization, Cookie,
// the program's X-User-Token and X-Desktop-Token, and any name with "token",
// "auth", "cookie", "session", "secret", "password" or "api-key" in it.
bool is_credential_header(const QByteArray& name);
// The request sends a credential header, or a user name or password in its
// address.
bool carries_credentials(const QString& url, const HttpHeaders& headers);
// The failure for a redirect from `from` to `to` that leaves the origin.
HttpResponse redirect_refused(const QString& from, const QString& to);
}  // namespace http_detail

}  // namespace orvanta
