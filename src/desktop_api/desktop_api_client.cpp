/*
 * Fetches account lists over HTTP with token headers and turns loosely shaped JSON replies into
 * one result. _fetch_account_list first asks the identity endpoint, then tries the list paths
 * until one gives something other than 404, and passes the items it finds there to the caller's
 * normaliser. Each GET is reduced to an outcome of status, payload, preview and error text. Once a
 * request has been made, the token is masked in the result's error, URL, preview and attempt texts
 * before returning. The lenient value readers are shared with the normalisers.
 */
#include "desktop_api/desktop_api_client.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <string>

#include "core/text_limits.h"

namespace orvanta {

namespace {

constexpr char REQUEST_FAILED[] = "request failed";
constexpr char TOKEN_MASK[] = "***";

// The pointer refers into object, so it must not outlive it. Null covers both a missing key and a
// value that is not an object, which spares callers the type check.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing member and a null one both end as empty text, so callers test only for emptiness.
QString member_text(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v ? _json_plain_text(*v) : QString();
}

bool is_whole_decimal(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
  return pattern.match(text).hasMatch();
}

// The parser's own words (never the input it read): a reply that does not
// parse may still carry secrets.
std::optional<Json> parse_json_text(const QString& text, QString* error) {
  std::string why;
  std::optional<Json> parsed = json_parse(text, &why);
  if (!parsed && error) *error = QString::fromStdString(why).trimmed();
  return parsed;
}

QString status_text(int status) { return QStringLiteral("HTTP %1").arg(status); }

// reason_code and the first of reason, message, error, joined by ": ".
QString payload_error_detail(const Json& payload) {
  if (!payload.is_object()) return QString();
  const QString code = member_text(payload, "reason_code").trimmed();
  QString message;
  // A blank member counts as missing and the next key is tried. A reason_code of "expired" with a
  // message of "Log in" gives "expired: Log in".
  for (const char* key : {"reason", "message", "error"}) {
    message = member_text(payload, key).trimmed();
    if (!message.isEmpty()) break;
  }
  if (!code.isEmpty() && !message.isEmpty()) return code + QStringLiteral(": ") + message;
  return code.isEmpty() ? message : code;
}

QString without_trailing_slashes(QString text) {
  // Callers add a slash of their own before each path, so any left here would be doubled.
  text = text.trimmed();
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

// Header values carry no line breaks or other control characters.
QString header_safe(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    // Offending characters are left out rather than the whole value refused: a token with a line
    // feed inside is sent without it.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
    out.append(c);
  }
  return out;
}

// Changes only the texts already present, so it must run after the last of them is set. It expects
// the trimmed token, the form that _fetch_account_list works with.
void mask_token(AccountsFetchResult& r, const QString& token) {
  // Replacing an empty string would insert the mask between all characters.
  if (token.isEmpty()) return;
  const QString mask = QString::fromLatin1(TOKEN_MASK);
  for (QString* text : {&r.error, &r.url, &r.response_preview, &r.auth_url, &r.auth_error, &r.auth_response_preview}) {
    text->replace(token, mask);
  }
  for (QString& line : r.attempts) line.replace(token, mask);
}

}  // namespace

HttpHeaders make_desktop_headers(const QString& token) {
  HttpHeaders headers = {{"User-Agent", DESKTOP_API_USER_AGENT}, {"Accept", "application/json"}};
  const QByteArray value = header_safe(token.trimmed()).toUtf8();
  // If nothing is left after trimming and filtering, only the two general headers go out;
  // otherwise the same value is sent under all three names.
  if (!value.isEmpty()) {
    headers.append({"X-User-Token", value});
    headers.append({"X-Desktop-Token", value});
    headers.append({"Authorization", "Bearer " + value});
  }
  return headers;
}

// Broken bytes vanish instead of turning into replacement characters. The bytes 41 C3 42 give
// "AB": C3 asks for a continuation byte, 42 is not one, so C3 alone is dropped and 42 is read
// afresh.
QString _decode_utf8_dropping_invalid(const QByteArray& bytes) {
  std::string out;
  out.reserve(static_cast<size_t>(bytes.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    int length = 0;
    std::uint32_t cp = 0;
    // The lowest code point that needs this many bytes; a smaller result is an overlong form. C0
    // AF decodes to 0x2F, below 0x80, and is dropped.
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07;
      smallest = 0x10000;
    } else {
      ++i;
      continue;
    }
    // Checked before the loop so that a sequence cut short at the end of the body is not read past
    // the buffer.
    bool good = i + length <= n;
    for (int k = 1; good && k < length; ++k) {
      const unsigned char next = p[i + k];
      if ((next & 0xC0) != 0x80) good = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Surrogate values and anything above 0x10FFFF are not valid UTF-8 even when the bit patterns
    // fit.
    if (!good || cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      ++i;  // drop the lead byte; its stray continuation bytes drop in turn
      continue;
    }
    out.append(reinterpret_cast<const char*>(p + i), static_cast<size_t>(length));
    i += length;
  }
  return QString::fromStdString(out);
}

QString _body_preview(const QString& text) {
  QString preview = text.trimmed();
  preview.replace(QLatin1Char('\r'), QLatin1Char(' '));
  preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // The limit applies to the text before the dots, so a shortened preview can be three characters
  // longer than it.
  if (code_point_count(preview) <= BODY_PREVIEW_LIMIT) return preview;
  preview = truncate_code_points(preview, BODY_PREVIEW_LIMIT);
  while (!preview.isEmpty() && preview.back().isSpace()) preview.chop(1);
  return preview + QStringLiteral("...");
}

// Only emptiness counts for text: "" is false, while "0" and a single blank are true.
bool _json_truthy(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return true;
}

QString _json_plain_text(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return QString();
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.is_number_integer()) return QString::number(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return QString::number(v.get<std::uint64_t>());
  if (v.is_number_float()) return QString::fromStdString(format_real(v.get<double>()));
  // Arrays and objects come out as compact JSON, so an error member that is an object still gives
  // readable text.
  return json_compact_q(v);
}

std::optional<std::int64_t> _json_whole_number(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const std::uint64_t u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    // Fractions are cut toward zero: 99.9 gives 99. The range test must come before the cast,
    // which is undefined for a double that does not fit.
    const double d = std::trunc(v.get<double>());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (v.is_string()) {
    const QString text = QString::fromStdString(v.get<std::string>()).trimmed();
    // Text is held to a stricter form than numbers: "100.0" gives nothing, though the number 100.0
    // gives 100. Digits that pass but overflow are caught by toLongLong's ok flag.
    if (!is_whole_decimal(text)) return std::nullopt;
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  return std::nullopt;
}

std::optional<double> _json_number(const Json& v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// The order of keys is their priority. The pointer refers into object and is null when no key has
// a truthy value.
const Json* _first_truthy(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Json* v = member(object, key);
    if (v && _json_truthy(*v)) return v;
  }
  return nullptr;
}

QString _first_text(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Json* v = member(object, key);
    if (!v || !_json_truthy(*v)) continue;
    const QString text = _json_plain_text(*v).trimmed();
    // Unlike _first_truthy, this goes on past text that is blank after trimming: an account of " "
    // with a login of 7 gives "7". A numeric 0 is skipped as well.
    if (!text.isEmpty()) return text;
  }
  return QString();
}

Json _reply_items(const Json& payload) {
  if (payload.is_array()) return payload;
  if (!payload.is_object()) return Json::array();
  for (const char* key : {"results", "data", "accounts", "items"}) {
    const Json* v = member(payload, key);
    // The first array found wins even when it is empty: an empty "results" beside a filled "data"
    // gives no items.
    if (v && v->is_array()) return *v;
  }
  // One level of nesting is searched, and only under "results", as in {"results": {"items":
  // [...]}}.
  const Json* results = member(payload, "results");
  if (results && results->is_object()) {
    for (const char* key : {"items", "accounts", "data"}) {
      const Json* v = member(*results, key);
      if (v && v->is_array()) return *v;
    }
  }
  // An unknown shape reads as an empty list, so the fetch succeeds with no items instead of
  // failing.
  return Json::array();
}

// The address inside "user" goes before one at the top level; a blank one counts as missing.
QString _reply_email(const Json& payload) {
  if (!payload.is_object()) return QString();
  const Json* user = member(payload, "user");
  if (user && user->is_object()) {
    const QString email = member_text(*user, "email").trimmed();
    if (!email.isEmpty()) return email;
  }
  return member_text(payload, "email").trimmed();
}

HttpJsonOutcome _http_json_get(const QString& url, const HttpHeaders& headers, double timeout_s,
                               bool keep_success_preview) {
  HttpJsonOutcome outcome;
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.headers = headers;
  request.timeout_s = timeout_s;
  request.same_origin_redirects_only = true;  // the headers carry the token
  const HttpResponse response = http_request(request);

  if (!response.transport_ok()) {
    // Without a reply there is only the transport's error to pass on, with no payload or preview.
    outcome.error = response.error_text;
    return outcome;
  }
  outcome.status_code = response.status;
  const QString text = _decode_utf8_dropping_invalid(response.body);

  if (response.status < 200 || response.status > 299) {
    outcome.body_preview = _body_preview(text);
    // An error body need not be JSON, so a parse failure is ignored here and the preview serves as
    // the detail.
    if (!text.trimmed().isEmpty()) outcome.payload = parse_json_text(text, nullptr);
    QString error = status_text(response.status);
    const QString reason = response.reason.trimmed();
    if (!reason.isEmpty()) error += QLatin1Char(' ') + reason;
    // A 403 with the reason Forbidden and a message of "No access" gives "HTTP 403 Forbidden - No
    // access".
    const QString detail = outcome.payload ? payload_error_detail(*outcome.payload) : QString();
    if (!detail.isEmpty()) {
      error += QStringLiteral(" - ") + detail;
    } else if (!outcome.body_preview.isEmpty()) {
      error += QStringLiteral(" - ") + outcome.body_preview;
    }
    outcome.error = error;
    return outcome;
  }

  if (keep_success_preview) outcome.body_preview = _body_preview(text);
  if (text.trimmed().isEmpty()) {
    outcome.ok = true;
    // A blank success body counts as an empty list. The payload has to be set, because
    // _fetch_account_list dereferences it whenever ok is true.
    outcome.payload = Json::array();
    return outcome;
  }
  QString parse_error;
  outcome.payload = parse_json_text(text, &parse_error);
  if (!outcome.payload) {
    outcome.error = QStringLiteral("invalid json response: ") + parse_error;
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

void _fetch_account_list(AccountsFetchResult& result, const QString& base_url, const QString& token,
                         double timeout_s, const AccountListSpec& spec) {
  const QString base = without_trailing_slashes(base_url);
  const QString secret = token.trimmed();
  // Recorded before the checks, so even a result that ends early shows the base it was given.
  result.base_url = base;
  if (base.isEmpty()) {
    result.error = QStringLiteral("desktop api base is not configured");
    return;
  }
  if (secret.isEmpty()) {
    result.error = QStringLiteral("desktop token is missing");
    return;
  }
  const HttpHeaders headers = make_desktop_headers(secret);

  // The identity request only informs; it never stops the fetch.
  result.auth_url = base + QLatin1Char('/') + QLatin1String(DESKTOP_AUTH_ME_PATH);
  const HttpJsonOutcome auth = _http_json_get(result.auth_url, headers, timeout_s);
  result.auth_status_code = auth.status_code;
  if (!auth.ok) result.auth_error = auth.error.isEmpty() ? QString::fromLatin1(REQUEST_FAILED) : auth.error;
  result.auth_response_preview = auth.body_preview;
  // An error reply can carry a payload too, so the address is taken from any identity reply that
  // parsed.
  if (auth.payload) result.connected_email = _reply_email(*auth.payload);

  QString last_error;
  QString last_preview;
  int last_status = 0;
  for (const char* path_text : spec.paths) {
    const QString path = QString::fromLatin1(path_text);
    const QString url = base + QLatin1Char('/') + path;
    const HttpJsonOutcome out = _http_json_get(url, headers, timeout_s, spec.keep_success_preview);
    const QString error = out.error.isEmpty() ? QString::fromLatin1(REQUEST_FAILED) : out.error;
    // Each try leaves one line, the path followed by "HTTP 200" or by its error text.
    result.attempts.append(path + QStringLiteral(" -> ") + (out.ok ? status_text(out.status_code) : error));

    // Only 404 moves on to the next path, and its details are kept in case no path answers
    // otherwise. Any other failure, such as a 401 or a lost connection, is final and reported
    // below.
    if (!out.ok && out.status_code == 404) {
      last_error = error;
      last_status = out.status_code;
      last_preview = out.body_preview;
      continue;
    }
    result.endpoint = path;
    result.url = url;
    result.status_code = out.status_code;
    result.response_preview = out.body_preview;
    if (!out.ok) {
      result.error = error;
      mask_token(result, secret);
      return;
    }
    const Json items = _reply_items(*out.payload);
    // Counted before normalising, while normalized_count comes after it: five demo items, one
    // without an account number, give 5 and 4.
    result.api_count = static_cast<std::int64_t>(items.size());
    for (const Json& item : items) {
      if (std::optional<Json> normalised = spec.normalize(item)) result.items.push_back(std::move(*normalised));
    }
    result.normalized_count = static_cast<std::int64_t>(result.items.size());
    // The identity reply has priority; the list's own address only fills a gap.
    if (result.connected_email.isEmpty()) result.connected_email = _reply_email(*out.payload);
    result.ok = true;
    mask_token(result, secret);
    return;
  }

  // Reached when no path gave anything but 404. The last one stands for all, and a failed identity
  // request is added, as in "HTTP 404 Not Found. auth/me: HTTP 401 Unauthorized".
  result.error = last_error;
  if (!result.auth_error.isEmpty()) result.error += QStringLiteral(". auth/me: ") + result.auth_error;
  result.status_code = last_status;
  result.response_preview = last_preview;
  mask_token(result, secret);
}

}  // namespace orvanta
