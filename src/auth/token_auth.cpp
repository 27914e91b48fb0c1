/*
 * Checks a desktop token against one or more auth servers and keeps the chosen region. A check
 * builds a list of base URLs, posts the token to each in turn and sorts the outcome into transport
 * failure, HTTP failure or parsed reply, all in the same result type. The reason code then decides
 * whether the next server is tried. Each attempt also appends a line to a diagnosis log, and the
 * server that accepts the token is set as the default.
 */
#include "auth/token_auth.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/app_config.h"
#include "core/state_store.h"
#include "core/text_limits.h"

namespace orvanta::auth {

namespace {

// Gives the spellings of one base a single form, so that they compare equal and a path can be
// appended.
QString without_trailing_slash(QString s) {
  s = s.trimmed();
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

QString two_lines(const char* first, const char* second) {
  return QString::fromUtf8(first) + QLatin1Char('\n') + QString::fromUtf8(second);
}

// A string comes without quotes, other values as compact JSON: the number 12 reads "12".
QString plain_text(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(json_compact(v));
}

// The member's text when it is present and true-like, else the fallback.
QString text_or(const Json& object, const char* key, const QString& fallback) {
  const auto it = object.find(key);
  if (it == object.end() || !json_truthy(*it)) return fallback;
  return plain_text(*it);
}

// Unlike text_or(), a member that is present but false-like counts as false; the fallback is only
// for an absent one.
bool flag_or(const Json& object, const char* key, bool fallback) {
  const auto it = object.find(key);
  return it == object.end() ? fallback : json_truthy(*it);
}

void append_diagnosis_line(const QString& region, const QString& base_url, const VerifyResult& result) {
  try {
    Json line = Json::object();
    line["ts"] = _utc_timestamp_now().toStdString();
    line["region"] = region.trimmed().toLower().toStdString();
    line["base_url"] = without_trailing_slash(base_url).toStdString();
    line["valid"] = result.valid;
    line["ok"] = result.ok;
    line["reason_code"] = result.reason_code.trimmed().toStdString();
    // Resolves the host afresh after the request has ended. This lookup blocks and is not covered
    // by the request's timeout.
    line["dns"] = _dns_diagnosis(config::_base_to_host(base_url));
    const QByteArray text = QByteArray::fromStdString(json_ordinary(line, false)) + '\n';

    const QString dir = config::diag_dir();
    // Without the directory the line is dropped and the check is not affected.
    if (!QDir().mkpath(dir)) return;
    // One open, one write and one close per line, so lines of different
    // checks never interleave.
    QFile file(QDir(dir).filePath(QString::fromLatin1(AUTH_VERIFY_LOG_NAME)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(text);
    file.close();
  } catch (...) {
    // The log is for diagnosis only; the check goes on without it.
  }
}

VerifyResult attempt(const QString& base, const QString& token, double timeout_s) {
  HttpRequest request;
  request.method = "POST";
  request.url = base + QLatin1String(AUTH_VERIFY_PATH);
  // Only these two headers of our own: no other credential goes to the site.
  request.headers = {{"User-Agent", AUTH_USER_AGENT}, {"X-Desktop-Token", token.toUtf8()}};
  request.timeout_s = config::urlopen_kwargs_for(request.url, timeout_s).timeout_s;
  request.follow_redirects = true;
  // The token never follows a redirect to another party.
  request.same_origin_redirects_only = true;
  const HttpResponse response = http_request(request);

  // Tested before the status, because a failed transport has no HTTP answer to judge.
  if (!response.transport_ok()) return _transport_failure_result(response.error, response.error_text, base);
  if (response.status < 200 || response.status > 299) {
    return _http_failure_result(response.status, response.reason, response.body, base);
  }
  return _reply_result(response.body, base);
}

}  // namespace

// A missing value and a failing store both give REGION_IRAN, so callers need no error path.
QString get_auth_region(StateStore& store) {
  try {
    return config::normalize_auth_region(
        store.get_state(QString::fromLatin1(STATE_KEY_AUTH_REGION), QString::fromLatin1(config::REGION_IRAN)));
  } catch (...) {
    return QString::fromLatin1(config::REGION_IRAN);
  }
}

// Returns the normalised region, which may differ from the argument; go on with the returned one.
QString set_auth_region(StateStore& store, const QString& region) {
  const QString normalised = config::normalize_auth_region(region);
  try {
    store.set_state(QString::fromLatin1(STATE_KEY_AUTH_REGION), normalised);
  } catch (...) {
    // The choice still holds for this run; it is only not remembered.
  }
  return normalised;
}

// Takes the first candidate that is not blank, or the site base when the region has none.
QString auth_base_url_for_region(const QString& region) {
  for (const QString& candidate : config::get_auth_server_candidates(region)) {
    const QString base = without_trailing_slash(candidate);
    if (!base.isEmpty()) return base;
  }
  return without_trailing_slash(config::get_site_base_url());
}

// The answer comes from the configuration alone, so the region kept in the store has no effect
// here.
QString get_auth_base_url(StateStore* /*store*/) { return without_trailing_slash(config::get_site_base_url()); }

// The given base comes first, then the region's servers; the site base is used only when neither a
// base nor a region is given. With base "B/" and region servers A and B the result is B, A.
QStringList _verify_candidates(const QString& auth_base_url, const std::optional<QString>& region) {
  QStringList raw;
  const QString given = without_trailing_slash(auth_base_url);
  if (!given.isEmpty()) raw << given;
  if (region) {
    raw << config::get_auth_server_candidates(*region);
  } else if (given.isEmpty()) {
    raw << config::get_site_base_url();
  }
  QStringList out;
  for (const QString& entry : raw) {
    const QString base = without_trailing_slash(entry);
    // Compared after the slashes are gone, so one server is not asked twice; its first place in
    // the order counts.
    if (!base.isEmpty() && !out.contains(base)) out << base;
  }
  return out;
}

// Says whether a failure leaves the token unjudged, so that another server may still answer.
// NETWORK_TIMEOUT, HTTP_503 and BAD_RESPONSE go on; a verdict such as INVALID ends the search.
bool _should_try_next_candidate(const QString& reason_code) {
  const QString code = reason_code.trimmed().toUpper();
  if (code.isEmpty() || code == QLatin1String("TOKEN_MISSING") || code == QLatin1String("BASE_URL_MISSING")) {
    return false;
  }
  return code.startsWith(QLatin1String("NETWORK_")) || code.startsWith(QLatin1String("HTTP_")) ||
         code == QLatin1String("BAD_RESPONSE");
}

VerifyResult _http_failure_result(int status, const QString& reason_phrase, const QByteArray& body,
                                  const QString& base_url) {
  VerifyResult r;
  r.ok = false;
  r.valid = false;
  // A status of 0 or below gives the code HTTP_ERROR, which still has the prefix that lets the
  // next server be tried.
  const QString status_text = status > 0 ? QString::number(status) : QStringLiteral("ERROR");
  r.reason_code = QStringLiteral("HTTP_") + status_text;
  r.base_url = without_trailing_slash(base_url);

  if (status == 405) {
    r.reason = QStringLiteral(
        "The auth server responded with HTTP 405 Method Not Allowed.\n"
        "The selected authentication server is reachable, but its verify endpoint rejected the POST request.\n"
        "This usually points to website/domain/reverse-proxy routing issues, not to an invalid token.");
  } else {
    // With status 503 and a blank phrase the text begins "The auth server responded with HTTP 503:
    // HTTP error."
    const QString phrase = reason_phrase.trimmed().isEmpty() ? QStringLiteral("HTTP error") : reason_phrase.trimmed();
    r.reason = QStringLiteral("The auth server responded with HTTP ") + status_text;
    if (!phrase.isEmpty()) r.reason += QStringLiteral(": ") + phrase;
    r.reason += QStringLiteral(
        ".\nThe selected authentication server was reached, but it returned an unexpected response for token "
        "verification.");
  }
  const QString text = config::decode_utf8_dropping_invalid(body).trimmed();
  if (!text.isEmpty()) {
    // The limit keeps a whole HTML error page out of the message.
    r.reason += QStringLiteral("\nServer response: ") + truncate_code_points(text, MAX_SERVER_RESPONSE_CHARS);
  }
  return r;
}

// Picks a reason code from the error kind or, failing that, from words in the detail text. All
// four codes begin with NETWORK_, which _should_try_next_candidate() relies on.
VerifyResult _transport_failure_result(HttpErrorKind kind, const QString& detail_in, const QString& base_url) {
  VerifyResult r;
  r.ok = false;
  r.valid = false;
  r.base_url = without_trailing_slash(base_url);
  const QString detail = detail_in.trimmed();
  const QString low = detail.toLower();
  QString lines;
  // The order of the branches matters: a Dns error whose detail says "timed out" is reported as
  // NETWORK_TIMEOUT.
  if (kind == HttpErrorKind::Timeout || low.contains(QLatin1String("timed out")) ||
      low.contains(QLatin1String("timeout"))) {
    r.reason_code = QStringLiteral("NETWORK_TIMEOUT");
    lines = two_lines("The app could not reach the auth server in time.",
                      "This usually points to internet, DNS, firewall, or filtering issues.");
  } else if (kind == HttpErrorKind::Dns || low.contains(QLatin1String("getaddrinfo failed")) ||
             low.contains(QLatin1String("name or service not known")) || low.contains(QLatin1String("no such host")) ||
             low.contains(QLatin1String("11001"))) {
    r.reason_code = QStringLiteral("NETWORK_DNS");
    lines = two_lines("The auth domain could not be resolved.",
                      "This usually points to DNS/filtering/internet issues rather than a token problem.");
  } else if (kind == HttpErrorKind::Refused || low.contains(QLatin1String("refused"))) {
    r.reason_code = QStringLiteral("NETWORK_REFUSED");
    lines = two_lines("The auth server actively refused the connection.",
                      "This usually means the service or proxy on that host is not accepting this request.");
  } else {
    r.reason_code = QStringLiteral("NETWORK_ERROR");
    lines = two_lines("The app could not complete the auth request.",
                      "This is usually a network, routing, or server availability issue.");
  }
  r.reason = lines;
  if (!detail.isEmpty()) r.reason += QStringLiteral("\nDetails: ") + detail;
  return r;
}

VerifyResult _reply_result(const QByteArray& body, const QString& base_url) {
  VerifyResult r;
  r.base_url = without_trailing_slash(base_url);
  const QString text = config::decode_utf8_dropping_invalid(body);
  // An empty or unparsable body reads as an empty object: not valid.
  Json data = Json::object();
  if (!text.trimmed().isEmpty()) {
    if (auto parsed = json_parse(text)) data = std::move(*parsed);
  }
  // Only JSON that parses to something else, such as an array, gets here. It gives BAD_RESPONSE,
  // which moves on to the next server, while an empty body ends as INVALID, which does not.
  if (!data.is_object()) {
    r.ok = false;
    r.valid = false;
    r.reason_code = QStringLiteral("BAD_RESPONSE");
    r.reason = QStringLiteral("Invalid server response.");
    return r;
  }
  r.ok = flag_or(data, "ok", true);
  // Defaults to false, so a token counts as valid only when the reply says so. It must be read
  // before the fallbacks below, which depend on it.
  r.valid = flag_or(data, "valid", false);
  r.reason_code = text_or(data, "reason_code", r.valid ? QStringLiteral("OK") : QStringLiteral("INVALID")).trimmed();
  // Catches a code made of blanks, which is empty once trimmed.
  if (r.reason_code.isEmpty()) r.reason_code = QStringLiteral("UNKNOWN");
  r.reason =
      text_or(data, "reason", r.valid ? QStringLiteral("Token is valid.") : QStringLiteral("Token is invalid."))
          .trimmed();
  r.server_time = text_or(data, "server_time", QString()).trimmed();
  return r;
}

// Returns the host and its addresses, with an "error" member only when there was no name or the
// lookup failed.
Json _dns_diagnosis(const QString& host) {
  Json dns = Json::object();
  dns["host"] = host.toStdString();
  Json resolved = Json::array();
  if (host.isEmpty()) {
    dns["resolved"] = resolved;
    dns["error"] = "no host name";
    return dns;
  }
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  // Asks for IPv4 and IPv6 addresses alike.
  hints.ai_family = AF_UNSPEC;
  addrinfo* list = nullptr;
  const QByteArray name = host.toUtf8();
  const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
  if (rc != 0) {
    // For EAI_SYSTEM the real cause is in errno, so it is read before another call can change it.
    QString error = rc == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromLocal8Bit(gai_strerror(rc));
    if (error.trimmed().isEmpty()) error = QStringLiteral("resolver error %1").arg(rc);
    dns["resolved"] = resolved;
    dns["error"] = error.trimmed().toStdString();
    return dns;
  }
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    char buf[INET6_ADDRSTRLEN] = {0};
    const char* text = nullptr;
    if (ai->ai_family == AF_INET) {
      text = ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, buf, sizeof buf);
    } else if (ai->ai_family == AF_INET6) {
      text = ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, buf, sizeof buf);
    }
    // Skips other address families and addresses that could not be written as text.
    if (!text) continue;
    const std::string address(text);
    // The hints name no socket type, so getaddrinfo() can list one address several times, once per
    // type; each is kept once.
    if (std::find(resolved.begin(), resolved.end(), Json(address)) == resolved.end()) resolved.push_back(address);
  }
  ::freeaddrinfo(list);
  dns["resolved"] = resolved;
  return dns;
}

QString _utc_timestamp_now() {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  const qint64 secs = micros / 1000000;
  const qint64 fraction = micros % 1000000;
  const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
  QString text = at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  // Six digits with leading zeros: 4200 microseconds become ".004200". A fraction of exactly zero
  // is left out.
  if (fraction != 0) text += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
  return text + QStringLiteral("+00:00");
}

// Tries the servers in order and stops at the first that accepts the token or gives a final
// verdict. The timeout is passed to each attempt anew, so the longest wait grows with the number
// of servers.
VerifyResult verify_token(const QString& auth_base_url, const QString& token_in, double timeout_s,
                          const std::optional<QString>& region) {
  const QStringList candidates = _verify_candidates(auth_base_url, region);
  const QString token = token_in.trimmed();
  VerifyResult result;
  // Tested before the token, so with both missing the code is BASE_URL_MISSING.
  if (candidates.isEmpty()) {
    result.reason_code = QStringLiteral("BASE_URL_MISSING");
    result.reason = QStringLiteral("Auth base URL is not set.");
    return result;
  }
  // The loop needs a non-empty token for masking too: replacing an empty string would put "***"
  // between all characters of the reason.
  if (token.isEmpty()) {
    result.reason_code = QStringLiteral("TOKEN_MISSING");
    result.reason = QStringLiteral("Token is required.");
    return result;
  }
  const QString region_text = region.value_or(QString());
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    const QString& base = candidates[i];
    result = attempt(base, token, timeout_s);
    // A site or proxy that echoes the request must not put the token on screen.
    result.reason.replace(token, QStringLiteral("***"));
    // Written before the outcome is acted on, so successes, final verdicts and failures are all
    // logged.
    append_diagnosis_line(region_text, base, result);
    if (result.valid) {
      try {
        config::set_server_default(base);
      } catch (...) {
        // The check still succeeded; the site base just stays where it was.
      }
      return result;
    }
    if (!_should_try_next_candidate(result.reason_code)) return result;
  }
  // Reached when every server failed in a way that allowed a next try; the result is that of the
  // last one.
  return result;
}

}  // namespace orvanta::auth
