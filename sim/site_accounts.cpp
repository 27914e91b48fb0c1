#include "sim/site_accounts.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>

#include "sim/sim_server.h"
#include "sim/site_auth.h"

namespace orvanta::sim {

namespace {

constexpr const char* DEMO_PATHS[] = {"/api/desktop/demo-accounts/", "/api/desktop/demo_accounts/",
                                      "/api/desktop/accounts/demo/"};
constexpr const char* REMOTE_PATHS[] = {"/api/desktop/remote-accounts/", "/api/desktop/remote_accounts/",
                                        "/api/desktop/accounts/remote/"};
constexpr int kMaxAccounts = 50;

QString option_text(SimServer& s, const char* name) {
  const Json& state = s.state();
  const auto options = state.find("options");
  if (options == state.end() || !options->is_object()) return QString();
  const auto v = options->find(name);
  if (v == options->end()) return QString();
  if (v->is_string()) return QString::fromStdString(v->get<std::string>()).trimmed();
  if (v->is_number_integer()) return QString::number(v->get<long long>());
  return QString();
}

int option_int(SimServer& s, const char* name, int fallback, int low, int high) {
  bool ok = false;
  const int n = option_text(s, name).toInt(&ok);
  return ok ? std::clamp(n, low, high) : fallback;
}

// The knob entry of path number index ("" when it has none).
QString status_knob(SimServer& s, const char* option, int index) {
  const QStringList entries = option_text(s, option).split(QLatin1Char(','));
  return index < entries.size() ? entries[index].trimmed().toLower() : QString();
}

bool has_accepted_token(SimServer& s, const SimRequest& r) {
  const QString accepted = accepted_desktop_token(s);
  for (const char* name : {"X-Desktop-Token", "X-User-Token"}) {
    if (QString::fromUtf8(r.header(name)).trimmed() == accepted) return true;
  }
  const QString auth = QString::fromUtf8(r.header("Authorization")).trimmed();
  return auth.startsWith(QLatin1String("Bearer ")) && auth.mid(7).trimmed() == accepted;
}

SimResponse failure(int status) {
  switch (status) {
    case 401:
      return SimResponse::json(Json{{"ok", false}, {"reason_code", "TOKEN_INVALID"}, {"message", "Desktop token is invalid."}},
                               401);
    case 403:
      return SimResponse::json(Json{{"ok", false}, {"reason_code", "FORBIDDEN"}, {"message", "Access denied."}}, 403);
    case 404:
      return SimResponse::error(404, QStringLiteral("Not Found"));
    default:
      return SimResponse::error(status, QStringLiteral("Simulated failure"));
  }
}

// A forced answer from the knob, when it names a status other than 200.
std::optional<SimResponse> forced(const QString& knob) {
  bool ok = false;
  const int status = knob.toInt(&ok);
  if (!ok || status == 200 || status < 100 || status > 599) return std::nullopt;
  return failure(status);
}

QString email_of(SimServer& s) {
  const QString email = option_text(s, "account_email");
  return email.isEmpty() ? QString::fromLatin1(SIM_ACCOUNT_EMAIL) : email;
}

Json user_of(SimServer& s) { return Json{{"id", 1}, {"email", email_of(s).toStdString()}, {"username", "sim-trader"}}; }

// Made once per server, so the passwords stay the same across requests.
QString password_salt(SimServer& s) {
  Json& slot = s.state()["site_accounts"];
  if (!slot.is_object()) slot = Json::object();
  auto it = slot.find("password_salt");
  if (it == slot.end() || !it->is_string()) {
    const quint64 n = QRandomGenerator::system()->generate64();
    slot["password_salt"] = QString::number(n, 16).toStdString();
    it = slot.find("password_salt");
  }
  return QString::fromStdString(it->get<std::string>());
}

std::int64_t proxy_port(SimServer& s) {
  bool ok = false;
  const int port = option_text(s, "trading_proxy_port").toInt(&ok);
  if (ok) return std::clamp(port, 0, 65535);
  const Json& state = s.state();
  const auto it = state.find("trading_proxy_port");
  if (it != state.end() && it->is_number_integer()) return std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 65535);
  return 0;
}

template <size_t N>
void add_list_routes(SimServer& s, const char* const (&paths)[N], const char* knob_option,
                     SimResponse (*answer)(SimServer&)) {
  for (size_t i = 0; i < N; ++i) {
    s.add_route("GET", QString::fromLatin1(paths[i]), [&s, i, knob_option, answer](const SimRequest& r) {
      const QString knob = status_knob(s, knob_option, static_cast<int>(i));
      if (auto response = forced(knob)) return *response;
      if (!has_accepted_token(s, r)) return failure(401);
      if (knob == QLatin1String("badjson")) {
        QByteArray body = answer(s).body;
        return SimResponse::text(body.left(std::max<qsizetype>(1, body.size() - 7)), 200, "application/json");
      }
      return answer(s);
    });
  }
}

SimResponse demo_reply(SimServer& s) {
  const Json accounts = sim_demo_accounts(s);
  return SimResponse::json(Json{{"ok", true}, {"count", accounts.size()}, {"results", accounts}});
}

SimResponse remote_reply(SimServer& s) {
  return SimResponse::json(Json{{"ok", true}, {"user", user_of(s)}, {"accounts", sim_remote_accounts(s)}});
}

}  // namespace

Json sim_demo_accounts(SimServer& s) {
  Json accounts = Json::array();
  const int count = option_int(s, "demo_accounts_count", 2, 0, kMaxAccounts);
  QStringList numbers = option_text(s, "demo_accounts_numbers").split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (numbers.size() > kMaxAccounts) numbers = numbers.mid(0, kMaxAccounts);
  const int listed = numbers.isEmpty() ? count : static_cast<int>(numbers.size());
  for (int i = 1; i <= listed; ++i) {
    const QString number = numbers.isEmpty() ? QString::number(9001000 + i) : numbers.at(i - 1).trimmed();
    accounts.push_back(Json{{"account_no", number.toStdString()},
                            {"name", QStringLiteral("Orvanta Sim Demo %1").arg(i).toStdString()},
                            {"initial_margin", 10000.0 * i},
                            {"leverage", 100},
                            {"currency", "USD"}});
  }
  return accounts;
}

Json sim_remote_accounts(SimServer& s) {
  Json accounts = Json::array();
  const int count = option_int(s, "remote_accounts_count", 2, 0, kMaxAccounts);
  const QString salt = password_salt(s);
  QString host = option_text(s, "trading_proxy_host");
  if (host.isEmpty()) host = QStringLiteral("127.0.0.1");
  const std::int64_t port = proxy_port(s);
  for (int i = 1; i <= count; ++i) {
    accounts.push_back(Json{{"id", i},
                            {"account_number", QString::number(5100000 + i).toStdString()},
                            {"broker_name", "Orvanta Sim Broker"},
                            {"server_name", "OrvantaSim-Live"},
                            {"password", QStringLiteral("sim-%1-%2").arg(salt).arg(i).toStdString()},
                            {"status", "Active"},
                            {"proxy_host", host.toStdString()},
                            {"proxy_port", port},
                            {"portal_url", (s.base_url() + QStringLiteral("/portal/accounts/%1/").arg(i)).toStdString()},
                            {"has_vnc_setup", false},
                            {"assigned_host_name", "sim-host-1"},
                            {"assigned_slot_no", i},
                            {"container_name", QStringLiteral("sim-mt5-%1").arg(i).toStdString()},
                            {"is_active", true}});
  }
  return accounts;
}

void register_site_accounts_routes(SimServer& s) {
  s.add_route("GET", QStringLiteral("/api/desktop/auth/me"), [&s](const SimRequest& r) {
    if (auto response = forced(option_text(s, "auth_me_status"))) return *response;
    if (!has_accepted_token(s, r)) return failure(401);
    return SimResponse::json(Json{{"ok", true}, {"user", user_of(s)}});
  });
  add_list_routes(s, DEMO_PATHS, "demo_accounts_status", &demo_reply);
  add_list_routes(s, REMOTE_PATHS, "remote_accounts_status", &remote_reply);
}

}  // namespace orvanta::sim
