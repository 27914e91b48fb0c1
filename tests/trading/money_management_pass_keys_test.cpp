// The per-poll pass must find each registered state under the same key the
// registration gave it, for every shape of account key, and must still act
// on the one position field that changes after unchanged polls.

#include <gtest/gtest.h>

#include "position_management_fixture.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

using test::FakePositionHost;

constexpr char TRAIL_ONLY[] = R"({"defaults":{"trail":{"enabled":true,"value":1}}})";

// The engine is built on the host, the states and the cache, so these must stay declared before
// it. The host in turn holds a pointer to the engine, so a rig must stay where it was built and
// not be copied or moved.
struct PassRig {
  FakePositionHost host;
  PositionManagement::StateMap states;
  std::optional<Json> cache;
  PositionManagement mm{host, states, cache};

  explicit PassRig(std::optional<QString> key) {
    host.engine = &mm;
    host.account_key = std::move(key);
    host.set_eurusd_info();
    host.set_settings(TRAIL_ONLY);
    host.panels = {{1, QStringLiteral("EURUSD"), true}};
  }

  // A buy of 0.1 lots with the current price equal to the entry, so there is no profit for the
  // trail to act on. The comment alone decides whether the first pass takes the row up.
  static Json row(std::int64_t ticket, const char* comment) {
    return Json{{"ticket", ticket}, {"symbol", "EURUSD"}, {"type", 0},       {"volume", 0.1},
                {"price_open", 1.1}, {"price_current", 1.1}, {"sl", 1.098}, {"tp", 0.0},
                {"comment", comment}, {"time", 1700000000}};
  }

  // The clock moves before the pass, so a last_seen_ms equal to host.now proves that this very
  // pass reached the state, not an earlier one.
  void pass() {
    host.now += 1000;
    mm._process_money_management_positions(host.live_positions);
  }
};

TEST(MoneyManagementPassKeys, ThePollFindsTheStateUnderEveryAccountKeyShape) {
  struct Case {
    const char* name;
    std::optional<QString> key;
    const char* uid;
  };
  // Keys are trimmed, and a blank one counts as none. The placeholder rows fix what filling
  // "%1:%2" one argument at a time gives: the key brings its own marks, and the ticket then
  // replaces the lowest-numbered mark left. So "acct%2" becomes "acct%2:%2" and then "acct41:41".
  const Case cases[] = {
      {"plain", QStringLiteral("trade-account:orvanta:demo:7"), "trade-account:orvanta:demo:7:41"},
      {"padded", QStringLiteral("  trade-account:orvanta:demo:7 "), "trade-account:orvanta:demo:7:41"},
      {"none", std::nullopt, "ticket:41"},
      {"blank", QStringLiteral("   "), "ticket:41"},
      {"with a first placeholder", QStringLiteral("acct%1x"), "acct41x:%2"},
      {"with a second placeholder", QStringLiteral("acct%2"), "acct41:41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassRig rig(c.key);
    // Found through its comment by the first pass, then seen by the next ones.
    rig.host.live_positions =
        Json::array({PassRig::row(40, ""), PassRig::row(41, "orvanta-magic"), PassRig::row(42, "")});
    rig.pass();
    // Only ticket 41 carries a known comment; its neighbours 40 and 42 must not be registered.
    ASSERT_EQ(rig.states.size(), 1u);
    EXPECT_EQ(rig.states.begin()->first, QString::fromLatin1(c.uid));
    for (int i = 0; i < 3; ++i) rig.pass();
    ASSERT_EQ(rig.states.count(QString::fromLatin1(c.uid)), 1u);
    EXPECT_EQ(rig.states.at(QString::fromLatin1(c.uid)).at("last_seen_ms"), rig.host.now);

    // Index 1 is ticket 41. Once its row is gone the state must go too, even though other
    // positions stay open.
    rig.host.live_positions.erase(1);
    rig.pass();
    EXPECT_TRUE(rig.states.empty());
  }
}

TEST(MoneyManagementPassKeys, AChangedFieldAfterUnchangedPollsIsActedOn) {
  struct Case {
    const char* name;
    const char* field;
    Json value;
    const char* state_field;
    Json expected;
  };
  // In the second case a volume of 0 makes the pass fall back to volume_current, which holds 0.07.
  const Case cases[] = {
      {"volume", "volume", 0.05, "current_volume", 0.05},
      {"volume through the order field", "volume", 0.0, "current_volume", 0.07},
      {"comment fills an empty one", "comment", "orvanta-classic", "comment", "orvanta-classic"},
  };
  constexpr char UID[] = "trade-account:orvanta:demo:7:41";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassRig rig(QStringLiteral("trade-account:orvanta:demo:7"));
    // Registered directly rather than through a comment, because the last case needs a state whose
    // comment is still empty.
    PositionManagement::Registration r;
    r.chart_id = 1;
    r.symbol = QStringLiteral("EURUSD");
    r.side = QStringLiteral("buy");
    r.volume = 0.1;
    r.ticket = 41;
    r.entry = 1.1;
    r.sl = 1.098;
    r.open_trade_kind = QStringLiteral("magic");
    rig.mm._mm_register_position(r);
    rig.host.live_positions = Json::array({PassRig::row(40, ""), PassRig::row(41, ""), PassRig::row(42, "")});
    // Present from the first pass on, yet the volume of 0.1 wins as long as it is not zero, as the
    // check after the quiet passes shows.
    rig.host.live_positions[1]["volume_current"] = 0.07;
    // Unchanged rows give the engine the chance to skip work; the single edit that follows must
    // not be skipped with it.
    for (int i = 0; i < 3; ++i) rig.pass();
    ASSERT_EQ(rig.states.count(UID), 1u);
    EXPECT_EQ(rig.states.at(UID).at("current_volume"), 0.1);
    rig.host.live_positions[1][c.field] = c.value;
    rig.pass();
    ASSERT_EQ(rig.states.count(UID), 1u);
    EXPECT_EQ(rig.states.at(UID).at(c.state_field), c.expected);
    EXPECT_EQ(rig.states.at(UID).at("last_seen_ms"), rig.host.now);
  }
}

}  // namespace
}  // namespace orvanta
