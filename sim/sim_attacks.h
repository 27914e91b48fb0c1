#pragma once

// Hostile replies on demand, one channel at a time, to prove that the program
// survives them: a reply nested far too deep, a reply far too long, and a
// redirect to another server.
//
// Channels and what they cover:
//   verify        POST /api/desktop/auth/verify
//   catalog       the symbol catalog and chart symbol metadata routes
//   data_servers  the site's and the fallback data-server lists
//   report        GET /backend/api/report/
//   accounts      the desktop API under /api/desktop/ (the token check aside),
//                 public messages included
//   bug_report    POST /api/public/bug-report/
//   history, live, control   the sockets under /ws/proxy/
//
// An attack is a text, set in state()["attacks"][channel] (tests) or with
// `orvanta-sim --set attack.CHANNEL=TEXT`:
//   deep[:N]         "[[[...]]]" nested N levels (100000: a 200 KB text)
//   huge[:N]         a JSON object of N bytes (64 MiB)
//   redirect:URL     HTTP 307 to URL followed by the request's own path and
//                    query; for a socket, the upgrade is answered so
// HTTP channels answer the attack in place of the route. A socket gets the
// deep or huge message once, right after it opens, as one frame, and then
// goes on as usual; a redirect refuses the upgrade.

#include <QString>

#include <optional>

namespace orvanta::sim {

class SimServer;

struct SimAttack {
  enum class Kind { Deep, Huge, Redirect };
  Kind kind = Kind::Deep;
  qint64 size = 0;  // levels for Deep, bytes for Huge
  QString target;   // Redirect: the base URL
};

// Parses "deep", "deep:N", "huge", "huge:N", "redirect:URL"; nullopt otherwise.
std::optional<SimAttack> parse_sim_attack(const QString& text);
// The attack set now for the channel, if any.
std::optional<SimAttack> sim_attack_for(SimServer& server, const char* channel);
// The channel of a request path ("" when none).
const char* sim_attack_channel(const QString& path);
// The text an attack sends.
QByteArray sim_attack_payload(const SimAttack& attack);

void register_sim_attack_routes(SimServer& server);

}  // namespace orvanta::sim
