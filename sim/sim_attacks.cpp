#include "sim/sim_attacks.h"

#include <QWebSocket>

#include <cstring>

#include "sim/sim_server.h"

namespace orvanta::sim {

namespace {

constexpr qint64 DEFAULT_DEPTH = 100000;
constexpr qint64 DEFAULT_HUGE_BYTES = 64LL << 20;

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

SimResponse redirect_to(const SimAttack& attack, const SimRequest& request) {
  QString base = attack.target.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  SimResponse r;
  r.status = 307;
  r.headers = {{"Location", base.toUtf8() + request.target}, {"Content-Type", "text/plain"}};
  r.body = "moved";
  return r;
}

}  // namespace

std::optional<SimAttack> parse_sim_attack(const QString& text_in) {
  const QString text = text_in.trimmed();
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  const QString kind = (colon < 0 ? text : text.left(colon)).toLower();
  const QString arg = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
  SimAttack attack;
  if (kind == QLatin1String("redirect")) {
    if (arg.isEmpty()) return std::nullopt;
    attack.kind = SimAttack::Kind::Redirect;
    attack.target = arg;
    return attack;
  }
  if (kind != QLatin1String("deep") && kind != QLatin1String("huge")) return std::nullopt;
  attack.kind = kind == QLatin1String("deep") ? SimAttack::Kind::Deep : SimAttack::Kind::Huge;
  attack.size = attack.kind == SimAttack::Kind::Deep ? DEFAULT_DEPTH : DEFAULT_HUGE_BYTES;
  if (!arg.isEmpty()) {
    bool ok = false;
    const qint64 n = arg.toLongLong(&ok);
    if (!ok || n <= 0) return std::nullopt;
    attack.size = n;
  }
  return attack;
}

std::optional<SimAttack> sim_attack_for(SimServer& server, const char* channel) {
  const Json& state = server.state();
  if (const Json* attacks = member(state, "attacks")) {
    if (const Json* v = member(*attacks, channel); v && v->is_string()) {
      return parse_sim_attack(QString::fromStdString(v->get<std::string>()));
    }
  }
  if (const Json* options = member(state, "options")) {
    const std::string key = std::string("attack.") + channel;
    if (const Json* v = member(*options, key.c_str()); v && v->is_string()) {
      return parse_sim_attack(QString::fromStdString(v->get<std::string>()));
    }
  }
  return std::nullopt;
}

const char* sim_attack_channel(const QString& path) {
  struct Entry {
    const char* prefix;
    const char* channel;
  };
  // The longest prefix first where two overlap.
  static constexpr Entry table[] = {
      {"/api/desktop/auth/verify", "verify"},
      {"/api/desktop/", "accounts"},
      {"/api/proxy/catalog/", "catalog"},
      {"/backend/api/catalog/", "catalog"},
      {"/backend/api/chart/symbol-metadata", "catalog"},
      {"/api/public/data-servers/", "data_servers"},
      {"/backend/api/data-servers", "data_servers"},
      {"/backend/api/report/", "report"},
      {"/api/public/bug-report/", "bug_report"},
      {"/ws/proxy/history/", "history"},
      {"/ws/proxy/live/", "live"},
      {"/ws/proxy/control/", "control"},
  };
  for (const Entry& e : table) {
    if (path.startsWith(QLatin1String(e.prefix))) return e.channel;
  }
  return "";
}

QByteArray sim_attack_payload(const SimAttack& attack) {
  if (attack.kind == SimAttack::Kind::Deep) {
    const auto n = static_cast<qsizetype>(attack.size);
    return QByteArray(n, '[') + QByteArray(n, ']');
  }
  // {"type":"padding","pad":"xxx…"} of exactly the size asked (at least its frame).
  const QByteArray head = R"({"type":"padding","pad":")";
  const QByteArray tail = R"("})";
  const qsizetype pad = std::max<qsizetype>(0, static_cast<qsizetype>(attack.size) - head.size() - tail.size());
  return head + QByteArray(pad, 'x') + tail;
}

void register_sim_attack_routes(SimServer& s) {
  s.set_http_hook([&s](const SimRequest& request) -> std::optional<SimResponse> {
    const char* channel = sim_attack_channel(request.path);
    if (!*channel) return std::nullopt;
    const auto attack = sim_attack_for(s, channel);
    if (!attack) return std::nullopt;
    if (attack->kind == SimAttack::Kind::Redirect) return redirect_to(*attack, request);
    // Sockets get their deep or huge message once they are open.
    if (request.websocket) return std::nullopt;
    return SimResponse::text(sim_attack_payload(*attack), 200, "application/json");
  });
  s.set_ws_hook([&s](QWebSocket* socket, const SimRequest& upgrade) {
    QString path = upgrade.path;
    if (path.isEmpty()) path = socket->requestUrl().path();
    const auto attack = sim_attack_for(s, sim_attack_channel(path));
    if (!attack || attack->kind == SimAttack::Kind::Redirect) return;
    const QByteArray payload = sim_attack_payload(*attack);
    // One frame, so a client's frame bound is met as well as its message bound.
    socket->setOutgoingFrameSize(std::max<quint64>(socket->outgoingFrameSize(), static_cast<quint64>(payload.size())));
    socket->sendTextMessage(QString::fromLatin1(payload));
  });
}

}  // namespace orvanta::sim
