#pragma once

// The site's data-server list and the data server's symbol catalog and chart
// symbol metadata. The simulator lists itself as the one data server, on
// 127.0.0.1 at its own port, so a program pointed at it binds to it.
//
// Site: GET /api/public/data-servers/ (with the desktop token) and the
// fallback list GET /backend/api/data-servers answer {"servers": [...]}.
// Data server: GET /api/proxy/catalog/ answers rows that carry both the
// catalog fields and digits/point/point_value_usd; GET
// /backend/api/catalog/symbols, /backend/api/catalog/ and
// /backend/api/chart/symbol-metadata answer the same rows.
//
// Options (--set key=value, or state()["options"] in tests):
//   data_servers=off      the list routes answer an empty list
//   catalog=off           every catalog route answers {"rows": []}
//   catalog_proxy=off     only /api/proxy/catalog/ answers 404

#include "core/json_text.h"

namespace orvanta::sim {

class SimServer;

// The catalog rows of the default symbols: symbol, name, priority,
// provider_code, broker_name, broker_server_name, account_type,
// provider_symbol, canonical_symbol, display_name, digits, point,
// point_value_usd.
Json sim_symbol_catalog_rows();

void register_site_servers_routes(SimServer& server);

}  // namespace orvanta::sim
