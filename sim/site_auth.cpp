#include "sim/site_auth.h"

#include <QDateTime>
#include <QTimeZone>

#include "sim/sim_server.h"

namespace orvanta::sim {

QString accepted_desktop_token(SimServer& server) {
  const Json& state = server.state();
  const auto options = state.find("options");
  if (options != state.end() && options->is_object()) {
    const auto token = options->find(OPTION_DESKTOP_TOKEN);
    if (token != options->end() && token->is_string()) {
      const QString text = QString::fromStdString(token->get<std::string>()).trimmed();
      if (!text.isEmpty()) return text;
    }
  }
  return QString::fromLatin1(DEMO_DESKTOP_TOKEN);
}

void register_site_auth_routes(SimServer& s) {
  s.add_route("POST", "/api/desktop/auth/verify", [&s](const SimRequest& r) {
    const QString server_time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QString token = QString::fromUtf8(r.header("X-Desktop-Token")).trimmed();
    if (token.isEmpty()) {
      return SimResponse::json(Json{{"ok", false},
                                    {"valid", false},
                                    {"reason_code", "TOKEN_MISSING"},
                                    {"reason", "Token is required."},
                                    {"server_time", server_time.toStdString()}});
    }
    if (token != accepted_desktop_token(s)) {
      return SimResponse::json(Json{{"ok", true},
                                    {"valid", false},
                                    {"reason_code", "INVALID"},
                                    {"reason", "Token is invalid."},
                                    {"server_time", server_time.toStdString()}});
    }
    return SimResponse::json(Json{{"ok", true},
                                  {"valid", true},
                                  {"reason_code", "OK"},
                                  {"reason", "Token is valid."},
                                  {"server_time", server_time.toStdString()}});
  });
}

}  // namespace orvanta::sim
