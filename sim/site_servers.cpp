#include "sim/site_servers.h"

#include <QString>

#include "sim/sim_server.h"

namespace orvanta::sim {

namespace {

struct SymbolSpec {
  const char* symbol;
  int digits;
  double point;
  double point_value_usd;  // per point for one lot
  const char* display_name;
};

// Ten default symbols with the digits of the simulated prices; point values
// for the usual contract sizes at the simulated price levels.
constexpr SymbolSpec SYMBOLS[] = {
    {"XAUUSD", 2, 0.01, 1.0, "XAUUSD"},     {"EURUSD", 5, 0.00001, 1.0, "EURUSD"},
    {"GBPUSD", 5, 0.00001, 1.0, "GBPUSD"},  {"USDJPY", 3, 0.001, 0.6667, "USDJPY"},
    {"AUDUSD", 5, 0.00001, 1.0, "AUDUSD"},  {"NZDUSD", 5, 0.00001, 1.0, "NZDUSD"},
    {"USDCAD", 5, 0.00001, 0.7353, "USDCAD"}, {"DJIUSD", 1, 0.1, 0.1, "DJIUSD"},
    {"BTCUSD", 2, 0.01, 0.01, "BTCUSD"},    {"ETHUSD", 2, 0.01, 0.01, "ETHUSD"},
};

bool option_off(SimServer& s, const char* name) {
  const Json& state = s.state();
  const auto options = state.find("options");
  if (options == state.end() || !options->is_object()) return false;
  const auto v = options->find(name);
  return v != options->end() && v->is_string() && QString::fromStdString(v->get<std::string>()).trimmed().toLower() == "off";
}

Json server_list(SimServer& s) {
  if (option_off(s, "data_servers")) return Json{{"servers", Json::array()}};
  Json entry = {{"name", "Orvanta Sim"},
                {"scheme", "http"},
                {"host", "127.0.0.1"},
                {"port", s.port()},
                {"base_url", s.base_url().toStdString()},
                {"is_active", true},
                {"priority", 1}};
  return Json{{"servers", Json::array({entry})}};
}

SimResponse catalog_reply(SimServer& s) {
  if (option_off(s, "catalog")) return SimResponse::json(Json{{"rows", Json::array()}});
  return SimResponse::json(Json{{"ok", true}, {"rows", sim_symbol_catalog_rows()}});
}

}  // namespace

Json sim_symbol_catalog_rows() {
  Json rows = Json::array();
  int priority = 0;
  for (const SymbolSpec& spec : SYMBOLS) {
    rows.push_back(Json{{"symbol", spec.symbol},
                        {"name", spec.symbol},
                        {"priority", ++priority},
                        {"provider_code", "orvanta-sim"},
                        {"broker_name", "Orvanta Sim Broker"},
                        {"broker_server_name", "OrvantaSim-Demo"},
                        {"account_type", "demo"},
                        {"provider_symbol", spec.symbol},
                        {"canonical_symbol", spec.symbol},
                        {"display_name", spec.display_name},
                        {"digits", spec.digits},
                        {"point", spec.point},
                        {"point_value_usd", spec.point_value_usd}});
  }
  return rows;
}

void register_site_servers_routes(SimServer& s) {
  s.add_route("GET", "/api/public/data-servers/", [&s](const SimRequest&) { return SimResponse::json(server_list(s)); });
  s.add_route("GET", "/backend/api/data-servers", [&s](const SimRequest&) { return SimResponse::json(server_list(s)); });
  s.add_route("GET", "/api/proxy/catalog/", [&s](const SimRequest&) {
    if (option_off(s, "catalog_proxy")) return SimResponse::error(404, QStringLiteral("Not found."));
    return catalog_reply(s);
  });
  for (const char* path : {"/backend/api/catalog/symbols", "/backend/api/catalog/", "/backend/api/chart/symbol-metadata"}) {
    s.add_route("GET", QString::fromLatin1(path), [&s](const SimRequest&) { return catalog_reply(s); });
  }
}

}  // namespace orvanta::sim
