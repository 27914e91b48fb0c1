// The demo poll's ticket comparison of the history fetch gate, including the
// quick answer for an unchanged list: sets, not lists, decide.

#include <vector>

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "ui/history/trade_history_fetch_gate.h"

namespace orvanta {
namespace {

TEST(HistoryFetchGateTickets, ADemoPollFetchesOnlyWhenTheOpenSetChanged) {
  // A row holds the ticket list known before the poll, the list the poll brings and whether a demo
  // account must then fetch.
  struct Case {
    const char* name;
    Json before, after;
    bool fetch;
  };
  // Sets decide: [6, 5, 5, 0] equals [5, 6] because a repeat adds nothing and 0 is not counted as
  // a ticket. Members that are not numbers still compare by value, so "x" against "y" is a change.
  const std::vector<Case> cases = {
      {"the same list", Json::parse("[5, 6, 7]"), Json::parse("[5, 6, 7]"), false},
      {"the same set in another order", Json::parse("[5, 6, 7]"), Json::parse("[7, 5, 6]"), false},
      {"one ticket other", Json::parse("[5, 6, 7]"), Json::parse("[5, 6, 8]"), true},
      {"one ticket more", Json::parse("[5, 6]"), Json::parse("[5, 6, 7]"), true},
      {"one ticket less", Json::parse("[5, 6, 7]"), Json::parse("[5, 6]"), true},
      {"reals that read as the same tickets", Json::parse("[5, 6]"), Json::parse("[5.0, 6.0]"), false},
      {"a repeat and a zero", Json::parse("[5, 6]"), Json::parse("[6, 5, 5, 0]"), false},
      {"texts compared as values", Json::parse(R"(["x"])"), Json::parse(R"(["y"])"), true},
      {"the same texts", Json::parse(R"(["x"])"), Json::parse(R"(["x"])"), false},
      {"both empty", Json::array(), Json::array(), false},
      {"all closed", Json::parse("[5]"), Json::array(), true},
  };
  const QString key = QStringLiteral("trade-account:orvanta:demo:2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new gate for each case, since the first poll of a key is answered differently from later
    // ones.
    TradeHistoryFetchGate gate;
    // The same list goes in twice, so this yes comes from the first poll alone, even when both
    // lists are empty. It must hold before the next call can show anything about tickets.
    ASSERT_TRUE(gate._trade_history_bootstrap_needed(key, key, c.before, c.before, true)) << "first poll";
    EXPECT_EQ(gate._trade_history_bootstrap_needed(key, key, c.before, c.after, true), c.fetch);
    // A remote account never fetches for its tickets alone.
    EXPECT_FALSE(gate._trade_history_bootstrap_needed(key, key, c.before, c.after, false));
  }
}

}  // namespace
}  // namespace orvanta
