// The site's answers that the start-up reachability probe asks for: the
// update manifest, the site root and the API base.
#include "core/app_config.h"
#include "sim/sim_server.h"
#include "sim/site_updates.h"

namespace orvanta::sim {

void register_site_probe_routes(SimServer& s) {
  // The running version by default: no update on offer. The update knobs
  // (sim/site_updates.h) or --set latest_version=... may change it.
  s.add_route("GET", "/updates/latest.json", [&s](const SimRequest&) { return update_manifest_response(s); });
  s.add_route("GET", "/", [](const SimRequest&) {
    return SimResponse::text("<!doctype html><title>orvanta-sim</title><p>orvanta-sim</p>\n", 200,
                             "text/html; charset=utf-8");
  });
  s.add_route("GET", "/backend/api", [](const SimRequest&) {
    return SimResponse::json(Json{{"ok", true}, {"service", "orvanta-sim"}});
  });
}

}  // namespace orvanta::sim
