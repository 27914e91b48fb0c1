#pragma once

// Desktop-token checks against the service site and the user's region choice,
// which decides the site addresses that are tried. Plain functions without
// state of their own; a check blocks the calling thread.

#include <QString>
#include <QStringList>

#include <optional>

#include "core/http_client.h"
#include "core/json_text.h"

namespace orvanta {
class StateStore;
}

namespace orvanta::auth {

inline constexpr char STATE_KEY_AUTH_REGION[] = "auth.region";
inline constexpr char AUTH_VERIFY_PATH[] = "/api/desktop/auth/verify";
inline constexpr char AUTH_USER_AGENT[] = "Orvanta-NEXO";
inline constexpr char AUTH_VERIFY_LOG_NAME[] = "auth_verify.log";
inline constexpr double DEFAULT_VERIFY_TIMEOUT_S = 12.0;
// Longest piece of a failed reply's body quoted back to the user.
inline constexpr int MAX_SERVER_RESPONSE_CHARS = 220;

// The outcome of one check. Only `valid` decides success.
struct VerifyResult {
  bool ok = false;
  bool valid = false;
  QString reason_code;
  QString reason;  // for the user; lines separated by "\n"; never holds the token
  QString server_time;
  QString base_url;  // the candidate that gave this result
};

// The stored region, "ir" or "out"; "ir" when it is missing or cannot be read.
QString get_auth_region(StateStore& store);
// Stores the normalised region (a store failure is ignored) and returns it.
QString set_auth_region(StateStore& store, const QString& region);
// The region's first site candidate, trimmed, without a trailing "/"; the
// current site base when the region has no candidate.
QString auth_base_url_for_region(const QString& region);
// The current site base that every site request starts from. The store is
// accepted for the callers' convenience and not consulted.
QString get_auth_base_url(StateStore* store = nullptr);

// Checks the token against the candidates (see _verify_candidates), one POST
// per candidate, and appends one diagnosis line per attempt to
// diagnosis/auth_verify.log. A valid answer makes its candidate the site
// base. Never throws for network, HTTP or format problems.
VerifyResult verify_token(const QString& auth_base_url, const QString& token,
                          double timeout_s = DEFAULT_VERIFY_TIMEOUT_S,
                          const std::optional<QString>& region = std::nullopt);

// ---- rules behind verify_token, exposed for tests --------------------------------

// The given base first, then the region's candidates (or, with no region and
// no base, the current site base); trimmed, no trailing "/", no blanks, no
// repeats.
QStringList _verify_candidates(const QString& auth_base_url, const std::optional<QString>& region);
// Whether a result with this code moves on to the next candidate.
bool _should_try_next_candidate(const QString& reason_code);
// The result of a reply whose final status is outside 200..299 (status 0:
// none known).
VerifyResult _http_failure_result(int status, const QString& reason_phrase, const QByteArray& body,
                                  const QString& base_url);
// The result of a failure before any usable reply.
VerifyResult _transport_failure_result(HttpErrorKind kind, const QString& detail, const QString& base_url);
// The result of a 2xx reply with this body.
VerifyResult _reply_result(const QByteArray& body, const QString& base_url);
// The diagnosis line's `dns` member for a host, looked up now.
Json _dns_diagnosis(const QString& host);
// ISO 8601 UTC with microseconds (left out when zero) and "+00:00".
QString _utc_timestamp_now();

}  // namespace orvanta::auth
