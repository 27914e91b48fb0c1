#pragma once

// The user's demo accounts from the site's desktop API. Blocking; the caller
// runs it on a worker thread and hands a successful result's items to the
// store's demo accounts cache.

#include <QString>

#include <optional>

#include "core/json_text.h"
#include "desktop_api/desktop_api_client.h"

namespace orvanta {

struct DemoAccountsFetchResult : AccountsFetchResult {};

// Tries the demo list paths in order, moving on only on 404. Never throws for
// network, HTTP or format problems.
DemoAccountsFetchResult fetch_demo_accounts_detailed(const QString& base_url, const QString& token,
                                                     double timeout_s = DESKTOP_API_TIMEOUT_S);

// The item as the rest of the program expects it, or nothing when it is not
// an object or has no account number.
std::optional<Json> normalize_demo_account(const Json& item);

}  // namespace orvanta
