// The site's answers that the start-up reachability probe asks for: the
// update manifest, the site root and the API base.
#include "core/app_config.h"
#include "sim/sim_server.h"

namespace orvanta::sim {

void register_site_probe_routes(SimServer& s) {
  s.add_route("GET", "/updates/latest.json", [&s](const SimRequest&) {
    // The running version by default: no update on offer. Other route files
    // or --set latest_version=... may change it.
    std::string version = config::APP_VERSION;
    const Json& state = s.state();
    const auto options = state.find("options");
    if (options != state.end() && options->is_object()) {
      const auto latest = options->find("latest_version");
      if (latest != options->end() && latest->is_string()) version = latest->get<std::string>();
    }
    return SimResponse::json(Json{{"version", version}});
  });
  s.add_route("GET", "/", [](const SimRequest&) {
    return SimResponse::text("<!doctype html><title>orvanta-sim</title><p>orvanta-sim</p>\n", 200,
                             "text/html; charset=utf-8");
  });
  s.add_route("GET", "/backend/api", [](const SimRequest&) {
    return SimResponse::json(Json{{"ok", true}, {"service", "orvanta-sim"}});
  });
}

}  // namespace orvanta::sim
