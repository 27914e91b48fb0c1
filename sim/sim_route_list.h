// One line per route file: ORVANTA_SIM_ROUTES(function), where the file
// defines `void function(orvanta::sim::SimServer&)` in namespace orvanta::sim.
// Included twice by sim_routes.cpp (declarations, then calls); no include guard.
ORVANTA_SIM_ROUTES(register_site_probe_routes)
ORVANTA_SIM_ROUTES(register_data_server_ws_routes)
ORVANTA_SIM_ROUTES(register_data_server_control_routes)
ORVANTA_SIM_ROUTES(register_site_auth_routes)
ORVANTA_SIM_ROUTES(register_site_servers_routes)
ORVANTA_SIM_ROUTES(register_site_accounts_routes)
ORVANTA_SIM_ROUTES(register_site_sessions_routes)
ORVANTA_SIM_ROUTES(register_trading_proxy_routes)
ORVANTA_SIM_ROUTES(register_site_update_routes)
ORVANTA_SIM_ROUTES(register_sim_attack_routes)
ORVANTA_SIM_ROUTES(register_market_socket_routes)
ORVANTA_SIM_ROUTES(register_site_notices_routes)
