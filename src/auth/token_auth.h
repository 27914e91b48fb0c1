#pragma once

// Desktop-token checks against the service site and the user's region choice,
// which decides the site addresses that are tried.

#include <QString>

namespace orvanta {
class StateStore;
}

namespace orvanta::auth {

inline constexpr char STATE_KEY_AUTH_REGION[] = "auth.region";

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

// verify_token and VerifyResult follow here.

}  // namespace orvanta::auth
