#include "sim/site_notices.h"

#include <QDateTime>
#include <QString>

#include <cstdio>

#include "sim/sim_server.h"
#include "sim/site_auth.h"

namespace orvanta::sim {

namespace {

const Json& section(SimServer& s, const char* name) {
  static const Json empty = Json::object();
  const Json& state = s.state();
  const auto it = state.find(name);
  return it != state.end() && it->is_object() ? *it : empty;
}

QString option_text(SimServer& s, const char* name) {
  const Json& options = section(s, "options");
  const auto it = options.find(name);
  return it != options.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}

// The knob as an integer status, else the option, else 0.
int status_knob(SimServer& s, const char* knob, const char* option) {
  const Json& k = section(s, "public_messages");
  const auto it = k.find(knob);
  if (it != k.end() && it->is_number_integer()) return it->get<int>();
  bool ok = false;
  const int status = option_text(s, option).toInt(&ok);
  return ok ? status : 0;
}

bool has_all_token_headers(SimServer& s, const SimRequest& r) {
  const QByteArray token = accepted_desktop_token(s).toUtf8();
  return r.header("X-User-Token") == token && r.header("X-Desktop-Token") == token &&
         r.header("Authorization") == "Bearer " + token;
}

Json default_messages() {
  const QDate today = QDateTime::currentDateTimeUtc().date();
  return Json::array({
      Json{{"id", 1},
           {"text", "Simulator notice: markets are simulated on 127.0.0.1."},
           {"expire_date", today.addDays(1).toString(Qt::ISODate).toStdString()}},
      Json{{"id", 2}, {"text", "Release notes: http://127.0.0.1/notes"}, {"expires_at", nullptr}},
  });
}

SimResponse messages_reply(SimServer& s, const SimRequest& r, int forced_status) {
  if (!has_all_token_headers(s, r)) return SimResponse::error(401, QStringLiteral("Invalid token"));
  if (forced_status >= 400 && forced_status <= 599) {
    return SimResponse::error(forced_status, QStringLiteral("Simulated failure"));
  }
  const Json& k = section(s, "public_messages");
  if (const auto reply = k.find("reply"); reply != k.end()) return SimResponse::json(*reply);
  const auto messages = k.find("messages");
  return SimResponse::json(Json{{"results", messages != k.end() ? *messages : default_messages()}});
}

SimResponse bug_report_reply(SimServer& s, const SimRequest& r) {
  Json& state = s.state()["bug_report"];
  if (!state.is_object()) state = Json::object();
  std::printf("orvanta-sim bug report: %s\n", r.body.constData());
  std::fflush(stdout);

  QString mode = option_text(s, "bug_report_reply");
  if (const auto it = state.find("reply"); it != state.end() && it->is_string()) {
    mode = QString::fromStdString(it->get<std::string>());
  }
  if (mode == QLatin1String("500")) return SimResponse::error(500, QStringLiteral("Simulated failure"));
  if (mode == QLatin1String("html")) {
    return SimResponse::text("<!doctype html><html><body><h1>Thanks</h1></body></html>", 200,
                             "text/html; charset=utf-8");
  }
  if (mode == QLatin1String("rejected")) {
    Json reply{{"ok", false}};
    if (const auto error = state.find("error"); error != state.end()) reply["error"] = *error;
    return SimResponse::json(reply);
  }
  const long long id = state.value("next_id", 1LL);
  state["next_id"] = id + 1;
  return SimResponse::json(Json{{"id", id}});
}

}  // namespace

void register_site_notices_routes(SimServer& s) {
  s.add_route("GET", QString::fromLatin1(PUBLIC_MESSAGES_PATH), [&s](const SimRequest& r) {
    return messages_reply(s, r, status_knob(s, "status", "public_messages_status"));
  });
  s.add_route("GET", QString::fromLatin1(PUBLIC_MESSAGES_SA_PATH), [&s](const SimRequest& r) {
    return messages_reply(s, r, status_knob(s, "sa_status", "public_messages_sa_status"));
  });
  s.add_route("POST", QString::fromLatin1(BUG_REPORT_PATH), [&s](const SimRequest& r) { return bug_report_reply(s, r); });
}

}  // namespace orvanta::sim
