#pragma once

// The user's remote trading accounts from the site's desktop API, with the
// trading-proxy address and the trading password of each. Blocking; the
// caller runs it on a worker thread and hands a successful result's items to
// the store's remote accounts cache, which seals the passwords. The
// passwords live only in the items: a successful list reply is never
// previewed, and nothing here writes a file or a log.

#include <QString>

#include <optional>

#include "core/json_text.h"
#include "desktop_api/desktop_api_client.h"

namespace orvanta {

struct RemoteAccountsFetchResult : AccountsFetchResult {};

// Tries the remote list paths in order, moving on only on 404. Never throws
// for network, HTTP or format problems.
RemoteAccountsFetchResult fetch_remote_accounts_detailed(const QString& base_url, const QString& token,
                                                         double timeout_s = DESKTOP_API_TIMEOUT_S);

// The item as the rest of the program expects it, or nothing when it is not
// an object or has no id above 0.
std::optional<Json> normalize_remote_account(const Json& item);

}  // namespace orvanta
