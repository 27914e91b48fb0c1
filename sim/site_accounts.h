#pragma once

// The site's desktop account lists, with accounts the simulator makes up:
//   GET /api/desktop/auth/me                      {"ok": true, "user": {"email": ...}}
//   GET /api/desktop/demo-accounts/   (and the fallbacks /api/desktop/demo_accounts/,
//       /api/desktop/accounts/demo/)             {"ok": true, "count": n, "results": [...]}
//   GET /api/desktop/remote-accounts/ (and /api/desktop/remote_accounts/,
//       /api/desktop/accounts/remote/)           {"ok": true, "user": {...}, "accounts": [...]}
// Every route wants the accepted desktop token (site_auth.h) in
// "X-Desktop-Token", "X-User-Token" or "Authorization: Bearer"; without it
// the answer is 401.
//
// Options (--set key=value, or state()["options"] in tests):
//   demo_accounts_status=404,200     the answer of each demo path in order
//   remote_accounts_status=500       the same for the remote paths; an entry
//                                    "badjson" answers 200 with a cut-off body;
//                                    a path without an entry answers normally
//   auth_me_status=401               the answer of the identity request
//   demo_accounts_count=2            how many accounts each list holds (0..50)
//   demo_accounts_numbers=7,2,12     the demo list's account numbers, in this order
//                                    (instead of the count)
//   remote_accounts_count=2
//   account_email=trader@orvanta.local
//   trading_proxy_host=127.0.0.1     where the remote accounts' trading proxy is;
//   trading_proxy_port=N             without the option, state()["trading_proxy_port"]
//                                    (a number), else 0

#include "core/json_text.h"

namespace orvanta::sim {

class SimServer;

inline constexpr char SIM_ACCOUNT_EMAIL[] = "trader@orvanta.local";

// The accounts the lists answer now (the remote ones with their passwords).
Json sim_demo_accounts(SimServer& server);
Json sim_remote_accounts(SimServer& server);

void register_site_accounts_routes(SimServer& server);

}  // namespace orvanta::sim
