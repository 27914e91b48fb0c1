#pragma once

// The site's desktop-token check: POST /api/desktop/auth/verify with the token
// in "X-Desktop-Token". The simulator accepts one token: the one given with
// `orvanta-sim --token T` (kept in state()["options"]["desktop_token"]), else
// the fixed demo token below. It only ever listens on 127.0.0.1 and guards
// nothing of value.

#include <QString>

namespace orvanta::sim {

class SimServer;

inline constexpr char DEMO_DESKTOP_TOKEN[] = "ORVANTA-DEMO-LOCAL-0001";
inline constexpr char OPTION_DESKTOP_TOKEN[] = "desktop_token";

// The token the verification route accepts now.
QString accepted_desktop_token(SimServer& server);

void register_site_auth_routes(SimServer& server);

}  // namespace orvanta::sim
