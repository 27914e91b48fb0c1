#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace orvanta {

enum class HttpErrorKind { None, Timeout, Dns, Refused, Tls, Other };

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
  QByteArray method = "GET";
  QString url;
  HttpHeaders headers;   // sent in this order
  QByteArray body;       // sent when not empty (or when method is POST/PUT)
  double timeout_s = 10.0;
  bool follow_redirects = true;
  bool read_body = true;  // false: the body is not kept (probes)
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

  bool transport_ok() const { return error == HttpErrorKind::None; }
  QByteArray header(const QByteArray& name) const;  // case-insensitive, first match
};

// One blocking request on libcurl. Safe from any thread; bounded by
// timeout_s. Certificate and host-name checks are always on. Never throws.
HttpResponse http_request(const HttpRequest& request);

namespace http_detail {
// Maps a libcurl result (and the socket errno behind it) to an error kind and
// its text. Exposed for tests.
struct TransportError {
  HttpErrorKind kind = HttpErrorKind::Other;
  QString text;
};
TransportError classify_transport_error(int curl_code, long os_errno, const QString& detail);
}  // namespace http_detail

}  // namespace orvanta
