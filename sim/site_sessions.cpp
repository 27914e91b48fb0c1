#include "sim/site_sessions.h"

#include <QString>

#include "sim/sim_server.h"

namespace orvanta::sim {

namespace {

QString option(SimServer& s, const char* name) {
  const Json& state = s.state();
  const auto options = state.find("options");
  if (options == state.end() || !options->is_object()) return QString();
  const auto v = options->find(name);
  if (v == options->end() || !v->is_string()) return QString();
  return QString::fromStdString(v->get<std::string>()).trimmed().toLower();
}

}  // namespace

Json sim_session_setting() {
  return Json{{"asia_start_time", "03:30"},   {"asia_end_time", "09:30"}, {"london_start_time", "11:30"},
              {"london_end_time", "18:00"},   {"ny_start_time", "18:00"}, {"ny_end_time", "23:00"}};
}

void register_site_sessions_routes(SimServer& s) {
  s.add_route("GET", "/backend/api/session-settings", [&s](const SimRequest&) {
    const QString mode = option(s, "session_settings");
    if (mode == u"off") return SimResponse::error(404, QStringLiteral("session settings are off"));
    if (mode == u"empty") return SimResponse::json(Json::object());
    const Json& state = s.state();
    if (const auto it = state.find("session_settings_reply"); it != state.end()) return SimResponse::json(*it);
    return SimResponse::json(Json{{"ok", true}, {"session_setting", sim_session_setting()}});
  });
}

}  // namespace orvanta::sim
