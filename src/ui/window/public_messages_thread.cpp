/*
 * Gets a JSON list over HTTP off the caller's thread and hands the outcome back through signals.
 * run() calls fetch_public_messages, which sends the request, may send a second one, and passes
 * the decoded body to read_public_messages_reply. Failures travel as a result value with an error
 * text, and run() turns exceptions into the same form, so one place decides which signal goes out.
 */
#include "ui/window/public_messages_thread.h"

#include <exception>

#include "core/app_config.h"
#include "core/http_client.h"

namespace orvanta {

namespace {

HttpRequest messages_request(const QString& url, const QString& token) {
  HttpRequest request;
  request.url = url;
  request.timeout_s = PUBLIC_MESSAGES_TIMEOUT_S;
  request.headers = {{"User-Agent", PUBLIC_MESSAGES_USER_AGENT}, {"Accept", "application/json"}};
  request.same_origin_redirects_only = true;  // the headers carry the token
  // An empty token adds none of the three headers, so the request goes out anonymous.
  if (!token.isEmpty()) {
    const QByteArray t = token.toUtf8();
    request.headers.append({"X-User-Token", t});
    request.headers.append({"X-Desktop-Token", t});
    request.headers.append({"Authorization", "Bearer " + t});
  }
  return request;
}

}  // namespace

std::optional<Json> read_public_messages_reply(const QString& body) {
  if (body.trimmed().isEmpty()) return Json::array();
  const auto parsed = json_parse(body);
  if (!parsed) return std::nullopt;
  if (parsed->is_array()) return *parsed;
  if (parsed->is_object()) {
    // The order decides when several keys hold arrays: {"data":[1],"results":[2]} gives [2]. A key
    // with another type is passed over.
    for (const char* key : {"results", "data", "messages", "items"}) {
      const auto it = parsed->find(key);
      if (it != parsed->end() && it->is_array()) return *it;
    }
    const auto results = parsed->find("results");
    if (results != parsed->end() && results->is_object()) {
      const auto items = results->find("items");
      if (items != results->end() && items->is_array()) return *items;
    }
  }
  // Valid JSON with no list in a known place counts as an empty list, not a failure.
  return Json::array();
}

PublicMessagesFetch fetch_public_messages(const QString& url, const QString& token) {
  if (url.isEmpty()) return {true, Json::array(), QString()};
  HttpResponse response = http_request(messages_request(url, token));
  // The second request replaces the first response entirely, so the checks below judge whichever
  // came last.
  if (response.transport_ok() && response.status == 404 && url.contains(QLatin1String(PUBLIC_MESSAGES_PATH))) {
    QString fallback = url;
    fallback.replace(QLatin1String(PUBLIC_MESSAGES_PATH), QLatin1String(PUBLIC_MESSAGES_FALLBACK_PATH));
    response = http_request(messages_request(fallback, token));
  }
  if (!response.transport_ok() || response.status == 0) {
    const QString text = response.error_text.trimmed();
    return {false, Json::array(), text.isEmpty() ? QStringLiteral("Request failed") : text, response.redirect_refused};
  }
  const QString body = config::decode_utf8_dropping_invalid(response.body);
  if (response.status < 200 || response.status > 299) {
    return {false, Json::array(), QStringLiteral("HTTP %1: ").arg(response.status) + body.left(200)};
  }
  auto messages = read_public_messages_reply(body);
  if (!messages) return {false, Json::array(), QStringLiteral("Invalid JSON reply")};
  return {true, std::move(*messages), QString()};
}

PublicMessagesThread::PublicMessagesThread(const QString& url, const QString& token, QObject* parent)
    : BackgroundWorker(parent), url_(url), token_(token) {
  setObjectName(QStringLiteral("PublicMessagesThread"));
}

void PublicMessagesThread::run() {
  PublicMessagesFetch result;
  try {
    result = fetch_public_messages(url_, token_);
  } catch (const std::exception& e) {
    result = {false, Json::array(), QString::fromUtf8(e.what())};
  } catch (...) {
    result = {false, Json::array(), QStringLiteral("unknown error")};
  }
  // Checked after the blocking fetch: a stop during the request does not cut it short, it only
  // drops the result.
  if (stop_requested_ || isInterruptionRequested()) return;
  if (result.ok) {
    emit fetched(PublicMessagesList{std::move(result.messages)});
  } else {
    emit failed(result.error);
    if (result.redirect_refused) emit redirect_refused(result.error);
  }
}

}  // namespace orvanta
