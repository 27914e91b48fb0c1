// The per-poll pass counts a row as open only with a symbol text that is
// not blank, and reads that text only once it needs it: every form of a
// blank or a visible symbol must count as the trimmed text says.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "position_management_fixture.h"

namespace orvanta {
namespace {

using test::FakePositionHost;

struct SymbolRig {
  FakePositionHost host;
  PositionManagement::StateMap states;
  std::optional<Json> cache;
  PositionManagement mm{host, states, cache};

  SymbolRig() {
    host.engine = &mm;
    host.set_eurusd_info();
    host.set_settings(R"({"defaults":{"trail":{"enabled":true,"value":1}}})");
    host.panels = {{1, QStringLiteral("EURUSD"), true}};
  }

  static Json row(std::int64_t ticket, Json symbol, const char* comment) {
    return Json{{"ticket", ticket},   {"symbol", std::move(symbol)}, {"type", 0},  {"volume", 0.1},
                {"price_open", 1.1},  {"price_current", 1.1},        {"sl", 1.098}, {"tp", 0.0},
                {"comment", comment}, {"time", 1700000000}};
  }

  void pass() {
    host.now += 1000;
    mm._process_money_management_positions(host.live_positions);
  }
};

TEST(MoneyManagementSymbolText, ARowCountsAsOpenOnlyWithAVisibleSymbol) {
  const std::vector<Json> symbols = {Json("EURUSD"),
                                     Json(" EURUSD"),
                                     Json("eurusd"),
                                     Json(""),
                                     Json(" "),
                                     Json("\t\n"),
                                     Json("\xc2\xa0"),           // a no-break space alone
                                     Json("\xc2\xa0" "EURUSD"),  // before a symbol
                                     Json("\xc3\xa9" "URUSD"),   // a letter of two bytes first
                                     Json(7),
                                     Json()};
  for (const Json& symbol : symbols) {
    SCOPED_TRACE(symbol.dump());
    const bool visible = symbol.is_string() && !QString::fromStdString(symbol.get<std::string>()).trimmed().isEmpty();
    SymbolRig rig;
    // Registered through its comment while its symbol is plain.
    rig.host.live_positions = Json::array({SymbolRig::row(41, "EURUSD", "orvanta-magic")});
    rig.pass();
    ASSERT_EQ(rig.states.size(), 1u);
    const QString uid = rig.states.begin()->first;

    rig.host.live_positions = Json::array({SymbolRig::row(41, symbol, "orvanta-magic")});
    rig.pass();
    EXPECT_EQ(rig.states.count(uid), visible ? 1u : 0u) << "a row that does not count is a closed position";
    if (visible) { EXPECT_EQ(rig.states.at(uid).at("last_seen_ms"), rig.host.now); }
  }
}

}  // namespace
}  // namespace orvanta
