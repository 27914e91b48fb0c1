#pragma once

// The data server's session hours: GET /backend/api/session-settings answers
// {"ok": true, "session_setting": {"asia_start_time": "03:30", ...}} with the
// six start and end times of the Asia, London and New York sessions.
//
// Options (--set key=value, or state()["options"] in tests):
//   session_settings=off     the route answers 404
//   session_settings=empty   the route answers {}
// Tests may put a whole reply object under state()["session_settings_reply"].

#include "core/json_text.h"

namespace orvanta::sim {

class SimServer;

// The hours the route serves, in the reply's own key spelling.
Json sim_session_setting();

void register_site_sessions_routes(SimServer& server);

}  // namespace orvanta::sim
