#pragma once

// A streaming GET beside the blocking client of http_client.h: the body of
// the final reply goes to a sink piece by piece instead of into memory, the
// time-outs bound the connection and each wait for bytes (optionally the
// whole transfer too), and redirects are followed by hand so that an
// HTTPS-only request never leaves HTTPS and a request with credentials never
// leaves its origin.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include "core/http_client.h"

namespace orvanta {

struct HttpStreamRequest {
  QString url;
  HttpHeaders headers;  // sent in this order
  // Names of headers in `headers` that carry credentials, beside those the
  // client knows by name (http_detail::is_credential_header). A request with
  // any of them fails at a redirect to another scheme, host or port, with
  // HttpResponse::redirect_refused; nothing is sent there.
  QList<QByteArray> credential_headers;
  double connect_timeout_s = 30.0;
  double read_timeout_s = 30.0;   // longest wait for the next bytes
  double total_timeout_s = 0.0;   // > 0: bound on the whole transfer, redirects included
  bool https_only = false;        // the address and every redirect target must be https
  int max_redirects = 10;
};

struct HttpStreamSink {
  // The head of the final reply, before any of its body; false stops the
  // transfer. Not called when the transfer fails before a final reply.
  std::function<bool(const HttpResponse& head)> on_head;
  // One piece of the final reply's body; false stops the transfer.
  std::function<bool(const char* data, qsizetype size)> on_data;
};

// The final reply's status, reason and headers (its body went to the sink),
// or the transport error. A transfer the sink stopped ends with error
// Other and error_text "stopped by the receiver". Never throws.
HttpResponse http_stream(const HttpStreamRequest& request, const HttpStreamSink& sink);

// Redirect targets: true when `to` has the scheme, host and port of `from`.
bool http_same_origin(const QString& from, const QString& to);

namespace http_testing {
// Trusts only this PEM certificate authority for the HTTPS requests of
// http_stream (empty: the system's trust store again). Tests set it from
// code; nothing in the program reads it from the environment or a setting.
void set_trusted_ca_pem(const QByteArray& pem);
}  // namespace http_testing

}  // namespace orvanta
