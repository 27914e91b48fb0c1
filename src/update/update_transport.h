#pragma once

// The updater's requests: HTTPS only (redirects too), certificates checked,
// "User-Agent" "Orvanta-NEXO-Updater" and, with a token, "X-User-Token"; a
// request with the token fails at a redirect that leaves the address's
// origin instead of following it.

#include <QString>

#include <functional>
#include <optional>

#include "core/http_client.h"
#include "core/json_text.h"

namespace orvanta::update {

inline constexpr char HTTPS_REQUIRED[] = "HTTPS is required by settings";
inline constexpr char UPDATER_USER_AGENT[] = "Orvanta-NEXO-Updater";
inline constexpr double MANIFEST_TIMEOUT_S = 5.0;
inline constexpr double PACKAGE_TIMEOUT_S = 30.0;  // the connection and each read
inline constexpr double HISTORY_TIMEOUT_S = 15.0;

// The trimmed address begins with "https://" in any case.
bool is_https_address(const QString& url);

HttpHeaders _make_headers(const QString& token);

// GETs url (bounded by timeout_s as a whole) and parses the body, decoded as
// UTF-8 with undecodable bytes dropped, as JSON of any type. nullopt with
// *error on a non-HTTPS address (before any request), a transport failure,
// an HTTP error status or a body that is not JSON.
std::optional<Json> _fetch_json(const QString& url, const QString& token, double timeout_s, QString* error);

// GETs url and hands the reply's head and body pieces to the callbacks
// (either may stop the transfer by returning false, with *error left as
// they set it). 30 s bound the connection and each read. False with *error
// on the same failures as _fetch_json.
bool _download(const QString& url, const QString& token, const std::function<bool(const HttpResponse&)>& on_head,
               const std::function<bool(const char*, qsizetype)>& on_data, QString* error);

}  // namespace orvanta::update
