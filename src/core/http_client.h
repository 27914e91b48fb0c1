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

struct HttpRequest {
  QByteArray method = "GET";
  QString url;
  HttpHeaders headers;   // sent in this order
  QByteArray body;       // sent when not empty (or when method is POST/PUT)
  double timeout_s = 10.0;
  bool follow_redirects = true;
  // For requests that carry a credential: a redirect is followed only to the
  // same scheme, host and port; any other target fails the request (nothing
  // is sent there), so the credential never leaves for another party.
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
}  // namespace http_detail

}  // namespace orvanta
