#include "sim/sim_server.h"

namespace orvanta::sim {

#define ORVANTA_SIM_ROUTES(fn) void fn(SimServer& server);
#include "sim/sim_route_list.h"
#undef ORVANTA_SIM_ROUTES

void register_all_routes(SimServer& server) {
#define ORVANTA_SIM_ROUTES(fn) fn(server);
#include "sim/sim_route_list.h"
#undef ORVANTA_SIM_ROUTES
}

}  // namespace orvanta::sim
