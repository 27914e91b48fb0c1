/*
 * Turns a title and a text into one POST request and its reply into a message for the user. The
 * thread class only wraps the blocking call: it runs the request, catches what it throws and emits
 * one of two signals with the outcome. Building the body and judging the reply are separate
 * functions without network access, so they can be called on their own.
 */
#include "auth/bug_report_thread.h"

#include <exception>

#include "core/app_config.h"
#include "core/json_text.h"

namespace orvanta::auth {

namespace {

// A member's plain text form as the user reads it.
QString plain_text_of(const Json& value) {
  // Strings lose their JSON quotes; whole numbers, null, arrays and objects take the JSON text at
  // the end.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
  if (value.is_number_float()) return QString::fromStdString(format_real(value.get<double>()));
  return QString::fromStdString(json_ordinary(value));
}

}  // namespace

QByteArray bug_report_body(const BugReportPayload& payload) {
  const Json body{{"title", payload.title.toStdString()}, {"text", payload.text.toStdString()}};
  return QByteArray::fromStdString(json_ordinary(body, false));
}

BugReportOutcome bug_report_outcome(const HttpResponse& response) {
  // Status 0 means that no HTTP reply came, so it counts as a failure even without a transport
  // error.
  if (!response.transport_ok() || response.status == 0) {
    QString text = response.error_text.trimmed();
    if (text.isEmpty()) text = QStringLiteral("Request failed");
    // The site answered with a redirect elsewhere: whatever that other host
    // would say, the report is not in.
    if (response.redirect_refused) text.prepend(QLatin1String(BUG_REPORT_REFUSED_PREFIX));
    return {false, text};
  }
  if (response.status < 200 || response.status > 299) {
    return {false, QStringLiteral("HTTP Error %1: %2").arg(response.status).arg(response.reason)};
  }
  const QString body = config::decode_utf8_dropping_invalid(response.body);
  // After a 2xx status a body that is not a JSON object still counts as success.
  if (const auto parsed = json_parse(body); parsed && parsed->is_object()) {
    const Json& object = *parsed;
    // Only a real JSON false rejects the report. A missing "ok", or a 0 in its place, goes on to
    // the success messages.
    if (const auto ok = object.find("ok"); ok != object.end() && ok->is_boolean() && !ok->get<bool>()) {
      QString error;
      if (const auto e = object.find("error"); e != object.end() && json_truthy(*e)) error = plain_text_of(*e);
      // Also covers an "error" member that is an empty string.
      if (error.isEmpty()) error = QStringLiteral("Server rejected the request");
      return {false, error};
    }
    if (const auto id = object.find("id"); id != object.end() && json_truthy(*id)) {
      return {true, QStringLiteral("Bug report submitted. ID: ") + plain_text_of(*id)};
    }
  }
  return {true, QStringLiteral("Bug report submitted successfully.")};
}

BugReportOutcome send_bug_report(const QString& base_url, const QString& token, const BugReportPayload& payload) {
  const QString base = base_url.trimmed();
  if (base.isEmpty()) return {false, QStringLiteral("Auth server URL is not configured")};
  HttpRequest request;
  request.method = "POST";
  // The slash is added here, so the base should come without one at its end, as
  // get_auth_base_url() returns it.
  request.url = base + QLatin1Char('/') + QString::fromLatin1(BUG_REPORT_PATH);
  request.headers = {{"Content-Type", "application/json"},
                     {"User-Agent", BUG_REPORT_USER_AGENT},
                     {"X-User-Token", token.trimmed().toUtf8()}};
  request.body = bug_report_body(payload);
  request.same_origin_redirects_only = true;  // the token and the report stay with the site
  request.timeout_s = BUG_REPORT_TIMEOUT_S;
  return bug_report_outcome(http_request(request));
}

BugReportThread::BugReportThread(const QString& base_url, const QString& token, const BugReportPayload& payload,
                                   QObject* parent)
    : QThread(parent), base_url_(base_url.trimmed()), token_(token.trimmed()), payload_(payload) {
  setObjectName(QStringLiteral("BugReportThread"));
}

// No exception may leave a thread's run(), as that would end the whole program; it becomes a
// failure text instead, so the dialog still gets an answer and can enable its buttons.
void BugReportThread::run() {
  BugReportOutcome outcome;
  try {
    outcome = send_bug_report(base_url_, token_, payload_);
  } catch (const std::exception& e) {
    outcome = {false, QString::fromUtf8(e.what())};
  } catch (...) {
    outcome = {false, QStringLiteral("unknown error")};
  }
  if (outcome.ok) {
    emit ok(outcome.message);
  } else {
    emit failed(outcome.message);
  }
}

}  // namespace orvanta::auth
