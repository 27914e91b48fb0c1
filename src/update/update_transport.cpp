#include "update/update_transport.h"

#include "core/app_config.h"
#include "core/http_stream.h"

namespace orvanta::update {

namespace {

QString http_error_text(const HttpResponse& r) {
  return QStringLiteral("HTTP Error %1: %2").arg(r.status).arg(r.reason);
}

HttpStreamRequest update_request(const QString& url, const QString& token) {
  HttpStreamRequest req;
  req.url = url.trimmed();
  req.headers = _make_headers(token);
  req.credential_headers = {QByteArrayLiteral("X-User-Token")};
  req.https_only = true;
  return req;
}

}  // namespace

bool is_https_address(const QString& url) {
  return url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

HttpHeaders _make_headers(const QString& token) {
  HttpHeaders headers{{QByteArrayLiteral("User-Agent"), QByteArray(UPDATER_USER_AGENT)}};
  const QString t = token.trimmed();
  if (!t.isEmpty()) headers.append({QByteArrayLiteral("X-User-Token"), t.toUtf8()});
  return headers;
}

std::optional<Json> _fetch_json(const QString& url, const QString& token, double timeout_s, QString* error) {
  auto fail = [&](const QString& text) -> std::optional<Json> {
    if (error) *error = text;
    return std::nullopt;
  };
  if (!is_https_address(url)) return fail(QString::fromLatin1(HTTPS_REQUIRED));
  HttpStreamRequest req = update_request(url, token);
  req.connect_timeout_s = timeout_s;
  req.read_timeout_s = timeout_s;
  req.total_timeout_s = timeout_s;
  QByteArray body;
  HttpResponse bad_head;
  HttpStreamSink sink;
  sink.on_head = [&](const HttpResponse& head) {
    if (head.status >= 200 && head.status < 300) return true;
    bad_head = head;
    return false;
  };
  sink.on_data = [&](const char* data, qsizetype size) {
    body.append(data, size);
    return true;
  };
  const HttpResponse r = http_stream(req, sink);
  if (bad_head.status != 0) return fail(http_error_text(bad_head));
  if (!r.transport_ok()) return fail(r.error_text);
  auto parsed = json_parse(config::decode_utf8_dropping_invalid(body));
  if (!parsed) return fail(QStringLiteral("Invalid JSON reply"));
  return parsed;
}

bool _download(const QString& url, const QString& token, const std::function<bool(const HttpResponse&)>& on_head,
               const std::function<bool(const char*, qsizetype)>& on_data, QString* error) {
  if (!is_https_address(url)) {
    if (error) *error = QString::fromLatin1(HTTPS_REQUIRED);
    return false;
  }
  HttpStreamRequest req = update_request(url, token);
  req.connect_timeout_s = PACKAGE_TIMEOUT_S;
  req.read_timeout_s = PACKAGE_TIMEOUT_S;
  HttpResponse bad_head;
  bool stopped_by_caller = false;
  HttpStreamSink sink;
  sink.on_head = [&](const HttpResponse& head) {
    if (head.status < 200 || head.status >= 300) {
      bad_head = head;
      return false;
    }
    if (on_head && !on_head(head)) {
      stopped_by_caller = true;
      return false;
    }
    return true;
  };
  sink.on_data = [&](const char* data, qsizetype size) {
    if (on_data && !on_data(data, size)) {
      stopped_by_caller = true;
      return false;
    }
    return true;
  };
  const HttpResponse r = http_stream(req, sink);
  if (bad_head.status != 0) {
    if (error) *error = http_error_text(bad_head);
    return false;
  }
  if (stopped_by_caller) return false;
  if (!r.transport_ok()) {
    if (error) *error = r.error_text;
    return false;
  }
  return true;
}

}  // namespace orvanta::update
