#pragma once

// The shared half of the desktop API's account-list fetchers: credential
// headers, the one JSON GET, body previews, JSON member readers, and the fetch
// loop over a list's fallback paths. demo_accounts.h and remote_accounts.h
// build on it.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

#include "core/http_client.h"
#include "core/json_text.h"

namespace orvanta {

inline constexpr char DESKTOP_API_USER_AGENT[] = "Orvanta-NEXO";
inline constexpr char DESKTOP_AUTH_ME_PATH[] = "api/desktop/auth/me";
inline constexpr double DESKTOP_API_TIMEOUT_S = 12.0;
inline constexpr int BODY_PREVIEW_LIMIT = 400;

// What a fetch of one account list came to. The demo and remote results are
// distinct types with these same fields.
struct AccountsFetchResult {
  bool ok = false;
  Json items = Json::array();  // normalised accounts; empty unless ok
  QString error;
  QString base_url;
  QString endpoint;
  QString url;
  int status_code = 0;
  QString connected_email;
  std::int64_t api_count = 0;
  std::int64_t normalized_count = 0;
  QString response_preview;
  QString auth_endpoint = QString::fromLatin1(DESKTOP_AUTH_ME_PATH);
  QString auth_url;
  int auth_status_code = 0;
  QString auth_error;
  QString auth_response_preview;
  QStringList attempts;
};

// "User-Agent" and "Accept", plus the three token headers when the trimmed
// token is not empty.
HttpHeaders make_desktop_headers(const QString& token);

// The outcome of one GET (internal to the fetchers, exposed for tests).
struct HttpJsonOutcome {
  bool ok = false;
  int status_code = 0;
  std::optional<Json> payload;
  QString error;
  QString body_preview;
};

// keep_success_preview false: a 2xx body is never previewed (it may carry
// secrets); error bodies always are.
HttpJsonOutcome _http_json_get(const QString& url, const HttpHeaders& headers, double timeout_s,
                               bool keep_success_preview = true);

// The text trimmed, line breaks made blanks, cut to 400 characters with "...".
QString _body_preview(const QString& text);
// UTF-8 with undecodable bytes dropped.
QString _decode_utf8_dropping_invalid(const QByteArray& bytes);

// Readers of received members, forgiving about types.
bool _json_truthy(const Json& value);
QString _json_plain_text(const Json& value);  // text as is; numbers, flags, null in plain form
std::optional<std::int64_t> _json_whole_number(const Json& value);
std::optional<double> _json_number(const Json& value);
// The first member among keys whose trimmed text is not empty; empty when none.
QString _first_text(const Json& object, std::initializer_list<const char*> keys);
// The first true-like member among keys, or nullptr.
const Json* _first_truthy(const Json& object, std::initializer_list<const char*> keys);

// The account items of a list reply (an array, or an array member of an
// object); empty when it has none.
Json _reply_items(const Json& payload);
// The user's e-mail in a reply; empty when it has none.
QString _reply_email(const Json& payload);

struct AccountListSpec {
  std::span<const char* const> paths;
  bool keep_success_preview = true;
  std::optional<Json> (*normalize)(const Json& item) = nullptr;
};

// The fetch steps shared by both lists; fills result.
void _fetch_account_list(AccountsFetchResult& result, const QString& base_url, const QString& token,
                         double timeout_s, const AccountListSpec& spec);

}  // namespace orvanta
