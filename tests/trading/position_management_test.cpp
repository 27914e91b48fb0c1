/*
 * Checks how the engine registers positions, stores their states, sets take-profits, trails stops
 * and keeps the drawn boxes in step. Apart from the symbol math test, which wires the engine by
 * hand, the tests build a Rig, register or list positions, run a pass and compare the states with
 * what the host recorded. Prices centre on an entry of 1.1 with a stop 0.002 away, and that
 * distance is the R in which targets and trailing steps are counted. Throttling is tested by
 * moving host.now, so the order of clock changes and passes matters.
 */
#include <gtest/gtest.h>

#include "position_management_fixture.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

using test::auto_rr_box;
using test::FakePositionHost;
using test::payload_of;

constexpr char KEY_A[] = "trade-account:orvanta:demo:7";
// The account key, a colon and the ticket: KEY_A with ticket 41 gives this uid.
constexpr char UID_41[] = "trade-account:orvanta:demo:7:41";
// Take-profit at 2 R, trailing in steps of 1 R and a box 3 candles wide. Tests that need one
// feature alone replace these settings.
constexpr char ALL_ON[] =
    R"({"defaults":{"default_tp":{"enabled":true,"value":2},"trail":{"enabled":true,"value":1},"auto_rr":{"enabled":true,"candles":3}}})";

// One engine with its host, states and cache. The host keeps a pointer to mm, so a copied or moved
// Rig would call back into the wrong engine.
struct Rig {
  FakePositionHost host;
  PositionManagement::StateMap states;
  std::optional<Json> cache;
  // Declared last because members are built in declaration order and this constructor takes the
  // three above.
  PositionManagement mm{host, states, cache};

  Rig() {
    host.engine = &mm;
    host.set_eurusd_info();
    host.set_settings(ALL_ON);
    host.panels = {{1, QStringLiteral("EURUSD"), true}};
  }

  // Type 0 is a buy and 1 a sell, and a level of 0.0 means that none is set.
  static Json row(std::int64_t ticket, int type, double open, double current, double sl, double tp = 0.0,
                  const char* comment = "Orvanta-magic") {
    return Json{{"ticket", ticket}, {"symbol", "EURUSD"}, {"type", type},   {"volume", 0.1},
                {"price_open", open}, {"price_current", current},           {"sl", sl},
                {"tp", tp},           {"comment", comment},                 {"time", 1700000000}};
  }

  // Registers directly, as an order just placed would, without adding a row to live_positions. A
  // test that then runs a pass must list the ticket itself or the state is dropped.
  void open(std::int64_t ticket, const char* side, double entry, double sl, std::optional<int> chart = 1,
            const char* via = "open") {
    PositionManagement::Registration r;
    r.chart_id = chart;
    // Lower case with a trailing space, so these registrations also prove that the symbol is
    // normalised to EURUSD.
    r.symbol = QStringLiteral("eurusd ");
    r.side = QString::fromLatin1(side);
    r.volume = 0.1;
    r.ticket = ticket;
    r.entry = entry;
    r.sl = sl;
    r.account_key = QString::fromLatin1(KEY_A);
    r.open_trade_kind = QStringLiteral("magic");
    r.discovered_via = QString::fromLatin1(via);
    mm._mm_register_position(r);
  }

  // Parses the store's text anew, so checks see what was really written and not the states in
  // memory. Text that does not parse gives a null Json, on which at() throws.
  Json stored() {
    const std::optional<Json> j =
        json_parse(host.store.values[QStringLiteral("trade_positions.mm_state.v1")]);
    return j ? *j : Json();
  }

  // Sends the held rows without a registration mark, so a state of the current account that is
  // missing from them is dropped even if it was registered a moment ago.
  void pass() { mm._process_money_management_positions(host.live_positions); }
};

TEST(PositionManagementStore, StoredStatesHoldNoVolatileFieldAndBadStoresLoadEmpty) {
  Rig rig;
  rig.open(41, "buy", 1.1, 1.098);
  ASSERT_EQ(rig.states.size(), 1u);
  const Json& state = rig.states.at(QString::fromLatin1(UID_41));
  EXPECT_EQ(state.at("symbol"), "EURUSD");
  EXPECT_DOUBLE_EQ(state.at("risk_distance").get<double>(), 0.002);
  // The stop is 0.002 away, or 200 ticks of 0.00001. At 1.0 per tick and lot, 0.1 lots risk 200 *
  // 1.0 * 0.1 = 20.
  EXPECT_NEAR(state.at("risk_money").get<double>(), 20.0, 1e-9);
  // open() sets no take-profit, and the state keeps that as null rather than 0.
  EXPECT_TRUE(state.at("initial_tp").is_null());
  const Json stored = rig.stored();
  EXPECT_EQ(stored.at("v"), 1);
  const Json& kept = stored.at("positions").at(UID_41);
  // These fields may live in memory but must be stripped before the state is written.
  for (const char* f : mm_volatile_state_fields()) EXPECT_FALSE(kept.contains(f)) << f;
  EXPECT_EQ(kept.at("mm").at("auto_rr_candles"), 3);

  // Three kinds of damage: positions as an array instead of an object, entries that are not
  // objects, and text that is not JSON. Each must load as an empty store without throwing.
  for (const char* text : {R"({"v":1,"positions":[{"uid":"x"}]})", R"({"v":1,"positions":{"a":5,"b":[1]}})",
                           "not json"}) {
    SCOPED_TRACE(text);
    Rig other;
    other.host.store.values[QStringLiteral("trade_positions.mm_state.v1")] = QString::fromLatin1(text);
    EXPECT_TRUE(other.mm._mm_load_position_management_store_cache().empty());
    other.mm._mm_remove_persisted_position_state(QStringLiteral("a"));
    EXPECT_EQ(other.host.store.writes, 0);  // removing what is not stored writes nothing
  }
}

TEST(PositionManagementRoads, AllFeaturesOffRegistersNothing) {
  Rig rig;
  // Only the box is switched off by name; the other two features are absent, which has to count as
  // off.
  rig.host.set_settings(R"({"defaults":{"auto_rr":{"enabled":false}}})");
  rig.open(41, "buy", 1.1, 1.098);
  // Ticket 42 arrives by the poll while 41 came by a direct registration, so both roads are
  // covered.
  rig.host.live_positions = Json::array({Rig::row(42, 0, 1.1, 1.1, 1.098)});
  rig.pass();
  EXPECT_TRUE(rig.states.empty());
  EXPECT_EQ(rig.host.store.writes, 0);
  // The feature check has to come before the symbol is read, or each pass would cost a request for
  // positions nobody manages.
  EXPECT_EQ(rig.host.info_calls, 0);
}

TEST(PositionManagementRoads, RestartTakesStoredFieldsBackOnThePollRoad) {
  Rig rig;
  rig.host.set_settings(R"({"defaults":{"trail":{"enabled":true,"value":1}}})");
  rig.open(41, "buy", 1.1, 1.098);
  // Set by hand and then saved, so the step found after the restart can only have come from the
  // store.
  rig.states.at(UID_41)["trail_last_step"] = 2;
  rig.mm._mm_save_persisted_position_state(QString::fromLatin1(UID_41), rig.states.at(UID_41));

  // A new run: nothing in memory, the store read anew, other settings now.
  Rig next;
  // A copy of the text, so the second run shares nothing in memory with the first.
  next.host.store = rig.host.store;
  next.host.set_settings(ALL_ON);
  next.host.now += 60000;
  // Entry and stop differ from the stored 1.1 and 1.098, so the checks below show which source
  // won. The first registration's values must win, because R is measured from them.
  next.host.live_positions = Json::array({Rig::row(41, 0, 1.1003, 1.1003, 1.0985)});
  next.pass();
  ASSERT_EQ(next.states.count(UID_41), 1u);
  const Json& s = next.states.at(UID_41);
  EXPECT_DOUBLE_EQ(s.at("entry").get<double>(), 1.1);
  EXPECT_DOUBLE_EQ(s.at("initial_sl").get<double>(), 1.098);
  EXPECT_EQ(s.at("discovered_via"), "open");
  EXPECT_EQ(s.at("trail_last_step"), 2);
  EXPECT_FALSE(s.at("mm").at("default_tp_enabled").get<bool>());  // captured at the first registration
  EXPECT_EQ(s.at("last_seen_ms"), next.host.now);
  // Nothing is due: the captured settings have the take-profit off, and 1.1003 is 0.0003 / 0.002 =
  // 0.15 R above the entry, short of a whole trailing step.
  EXPECT_TRUE(next.host.modifies.empty());
}

TEST(PositionManagementRoads, CleanupIsPerAccountAndRemovesBoxes) {
  Rig rig;
  rig.host.create_ok = true;
  rig.open(41, "buy", 1.1, 1.098);
  // Draws the box on chart 1, which makes that chart the one to be asked for removal later.
  rig.mm._mm_apply_auto_rr_for_state(rig.states.at(UID_41));
  ASSERT_EQ(rig.host.creates.size(), 1u);
  // The fake draws nothing into the payloads, so the box is placed here by hand for the cleanup to
  // find.
  rig.host.owned[{0, QStringLiteral("EURUSD")}] =
      payload_of(Json::array({auto_rr_box("box-1", UID_41, 41, KEY_A, 1.1, 1.098, 3)}));

  // An empty list from account 8 says nothing about positions of account 7, so the state and its
  // stored copy must both survive this pass.
  rig.host.account_key = QStringLiteral("trade-account:orvanta:demo:8");
  rig.host.live_positions = Json::array();
  rig.pass();
  EXPECT_EQ(rig.states.count(UID_41), 1u);
  EXPECT_TRUE(rig.stored().at("positions").contains(UID_41));

  // The same empty list now comes from the state's own account and means that the position is
  // closed.
  rig.host.account_key = QString::fromLatin1(KEY_A);
  rig.pass();
  EXPECT_TRUE(rig.states.empty());
  EXPECT_FALSE(rig.stored().at("positions").contains(UID_41));
  EXPECT_EQ(rig.host.soft_deleted, QStringList{QStringLiteral("box-1")});
  EXPECT_EQ(rig.host.flushes, 1);
  ASSERT_EQ(rig.host.removes.size(), 1u);
  // The removal also goes to the open chart, not just to the saved drawings, or the box would stay
  // on screen.
  EXPECT_EQ(rig.host.removes[0].first, 1);
  EXPECT_FALSE((rig.host.owned[{0, QStringLiteral("EURUSD")}].contains(QStringLiteral("box-1"))));
}

TEST(PositionManagementRoads, PendingRoadReplacesABoxOfAnotherCandleCount) {
  Rig rig;
  // The box is 5 candles wide while the settings ask for 3. Its uid, ticket and account all match,
  // so the width is the sole reason to replace it.
  rig.host.owned[{0, QStringLiteral("EURUSD")}] =
      payload_of(Json::array({auto_rr_box("box-5", UID_41, 41, KEY_A, 1.1, 1.098, 5)}));
  rig.open(41, "buy", 1.1, 1.098, 1, "pending");
  ASSERT_EQ(rig.states.count(UID_41), 1u);
  // Registration deletes the old box but draws none; the flag must be false or the apply step
  // below would take the box as present.
  EXPECT_FALSE(rig.states.at(UID_41).at("auto_rr_created").get<bool>());
  EXPECT_EQ(rig.host.soft_deleted, QStringList{QStringLiteral("box-5")});
  rig.mm._mm_apply_auto_rr_for_state(rig.states.at(UID_41));
  ASSERT_EQ(rig.host.creates.size(), 1u);
  EXPECT_EQ(rig.host.creates[0].candles, 3);
  EXPECT_EQ(rig.states.at(UID_41).at("auto_rr_candles_applied"), 3);

  // On another road the box is used as found.
  Rig other;
  // The levels differ slightly from those passed to open(), so the checks show that the box's
  // 1.1001 and 1.0979 replace 1.1 and 1.098 in the state.
  other.host.owned[{0, QStringLiteral("EURUSD")}] =
      payload_of(Json::array({auto_rr_box("box-5", UID_41, 41, KEY_A, 1.1001, 1.0979, 5)}));
  other.open(41, "buy", 1.1, 1.098, 1, "open");
  const Json& s = other.states.at(UID_41);
  EXPECT_TRUE(s.at("auto_rr_created").get<bool>());
  EXPECT_DOUBLE_EQ(s.at("entry").get<double>(), 1.1001);
  EXPECT_DOUBLE_EQ(s.at("initial_sl").get<double>(), 1.0979);
  EXPECT_EQ(s.at("auto_rr_candles_applied"), 5);
  EXPECT_TRUE(other.host.soft_deleted.isEmpty());
}

TEST(PositionManagementRoads, APositionWithoutStopRegistersOnlyAtALevelChange) {
  Rig rig;
  // A stop of 0.0 leaves no risk distance to measure targets or steps with, so the poll must pass
  // this position over.
  rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1, 0.0, 0.0, "Orvanta-classic")});
  rig.pass();
  EXPECT_TRUE(rig.states.empty());
  // The row no longer says classic when the level change arrives, yet the kind checked below is
  // still classic.
  rig.host.position(41)->at("comment") = "manual";
  // The fake writes the stop into the row and then calls the engine back; that callback does the
  // registering.
  ASSERT_TRUE(rig.host._proxy_position_modify(41, QStringLiteral("EURUSD"), 1.098, std::nullopt));
  ASSERT_EQ(rig.states.count(UID_41), 1u);
  const Json& s = rig.states.at(UID_41);
  EXPECT_EQ(s.at("open_trade_kind"), "classic");
  EXPECT_EQ(s.at("discovered_via"), "level_modify");
  // The modification names no chart, so the id comes from the open panel that shows EURUSD.
  EXPECT_EQ(s.at("chart_id"), 1);
  // Registering through a level change also schedules follow-ups, which wait here because nothing
  // calls run_timers.
  ASSERT_EQ(rig.host.timers.size(), 3u);
  EXPECT_EQ(rig.host.timers[0].first, 900);
  EXPECT_EQ(rig.host.timers[2].first, 4200);
  // A change that sends only a take-profit registers nothing.
  Rig other;
  other.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1, 0.0)});
  other.host._proxy_position_modify(41, QStringLiteral("EURUSD"), std::nullopt, 1.105);
  EXPECT_TRUE(other.states.empty());
}

TEST(PositionManagementRoads, ARefreshKeepsEntryStopVolumeAndCapturedSettings) {
  Rig rig;
  rig.open(41, "buy", 1.1, 1.098);
  // Changed after the first registration: the take-profit factor of 5 must not reach the existing
  // state, while the candle count of 4 must.
  rig.host.set_settings(R"({"defaults":{"default_tp":{"enabled":true,"value":5},"auto_rr":{"candles":4}}})");
  PositionManagement::Registration r;
  r.symbol = QStringLiteral("EURUSD");
  r.side = QStringLiteral("buy");
  r.volume = 0.3;
  r.ticket = 41;
  // Entry, stop and volume all differ from the first registration, so any field wrongly
  // overwritten shows up. Only current_volume may follow, since a position can change size while
  // its original risk stays the reference.
  r.entry = 1.2;
  r.sl = 1.19;
  r.account_key = QString::fromLatin1(KEY_A);
  r.discovered_via = QStringLiteral("poll");
  rig.mm._mm_register_position(r);
  const Json& s = rig.states.at(UID_41);
  EXPECT_DOUBLE_EQ(s.at("entry").get<double>(), 1.1);
  EXPECT_DOUBLE_EQ(s.at("initial_sl").get<double>(), 1.098);
  EXPECT_DOUBLE_EQ(s.at("initial_volume").get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(s.at("current_volume").get<double>(), 0.3);
  EXPECT_DOUBLE_EQ(s.at("mm").at("default_tp_value").get<double>(), 2.0);
  EXPECT_EQ(s.at("mm").at("auto_rr_candles"), 4);  // realigned while no box exists
}

TEST(PositionManagementSteps, DefaultTakeProfitLevels) {
  struct Case {
    const char* name;
    const char* side;
    double sl;
    const char* settings;
    double want;
  };
  // The target is the entry plus or minus value * R, with R = 0.002: a buy at 2 R gives 1.1 +
  // 0.004 = 1.104, at 1.5 R 1.1 + 0.003 = 1.103, and a sell at 2 R gives 1.1 - 0.004 = 1.096.
  const Case cases[] = {
      {"buy 2 R", "buy", 1.098, R"({"defaults":{"default_tp":{"enabled":true,"value":2}}})", 1.104},
      {"buy 1.5 R", "buy", 1.098, R"({"defaults":{"default_tp":{"enabled":true,"value":1.5}}})", 1.103},
      {"sell 2 R", "sell", 1.102, R"({"defaults":{"default_tp":{"enabled":true,"value":2}}})", 1.096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.host.set_settings(c.settings);
    rig.open(41, c.side, 1.1, c.sl);
    const int type = std::string(c.side) == "buy" ? 0 : 1;
    rig.host.live_positions = Json::array({Rig::row(41, type, 1.1, 1.1, c.sl)});
    rig.pass();
    ASSERT_EQ(rig.host.modifies.size(), 1u);
    EXPECT_DOUBLE_EQ(*rig.host.modifies[0].tp, c.want);
    EXPECT_DOUBLE_EQ(*rig.host.modifies[0].sl, c.sl);  // the stop goes as it stands
    const Json& s = rig.states.at(UID_41);
    EXPECT_TRUE(s.at("default_tp_applied").get<bool>());
    EXPECT_DOUBLE_EQ(s.at("default_tp_target").get<double>(), c.want);
    // One sync request for one modification; the callback during it must not ask for another.
    EXPECT_EQ(rig.host.bursts, 1);
    EXPECT_EQ(rig.states.size(), 1u);  // the re-entrant registration refreshed the same record
    // The user removes the take-profit later: it is not set again.
    rig.host.position(41)->at("tp") = 0.0;
    // Ten seconds is well past the 3000 ms retry interval, so it is default_tp_applied and not the
    // throttle that keeps the take-profit from returning.
    rig.host.now += 10000;
    rig.pass();
    EXPECT_EQ(rig.host.modifies.size(), 1u);
  }
}

TEST(PositionManagementSteps, AUsersTakeProfitIsNeverReplaced) {
  Rig rig;
  rig.host.set_settings(R"({"defaults":{"default_tp":{"enabled":true,"value":2}}})");
  rig.open(41, "buy", 1.1, 1.098);
  rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1, 1.098, 1.12)});
  rig.pass();
  EXPECT_TRUE(rig.host.modifies.empty());
  // The level found on the position is recorded as the target, although 2 R would have given
  // 1.104.
  EXPECT_DOUBLE_EQ(rig.states.at(UID_41).at("default_tp_target").get<double>(), 1.12);
}

TEST(PositionManagementSteps, TrailingMovesInWholeStepsAndNeverBack) {
  struct Step {
    double price;
    std::optional<double> sent;  // the stop sent, none for no modification
  };
  struct Case {
    const char* name;
    const char* settings;
    std::vector<Step> steps;
  };
  // The stop is the initial stop plus whole steps * value * R. With value 1, 1.10190 is 0.95 R and
  // moves nothing, 1.10200 is one step and gives 1.098 + 0.002 = 1.100, and 1.10400 is two and
  // gives 1.102. Falling to 1.10250 leaves one whole step, behind the two already taken, so
  // nothing is sent. With value 0.5, 1.10100 is one step of 0.001 and gives 1.099.
  const Case cases[] = {
      {"trail 1",
       R"({"defaults":{"trail":{"enabled":true,"value":1}}})",
       {{1.10190, std::nullopt}, {1.10200, 1.10000}, {1.10400, 1.10200}, {1.10250, std::nullopt}}},
      {"trail 0.5", R"({"defaults":{"trail":{"enabled":true,"value":0.5}}})", {{1.10100, 1.09900}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.host.set_settings(c.settings);
    rig.open(41, "buy", 1.1, 1.098);
    // The take-profit of 1.11 lies above each price used, and every modification has to carry it
    // along, since the fake turns a missing level into 0.0.
    rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1, 1.098, 1.11)});
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.price);
      const std::size_t before = rig.host.modifies.size();
      rig.host.position(41)->at("price_current") = step.price;
      // More than the 2500 ms trailing interval, so a missing modification is due to the price and
      // not to throttling.
      rig.host.now += 3000;
      rig.pass();
      if (!step.sent) {
        EXPECT_EQ(rig.host.modifies.size(), before);
        continue;
      }
      ASSERT_EQ(rig.host.modifies.size(), before + 1);
      EXPECT_DOUBLE_EQ(*rig.host.modifies.back().sl, *step.sent);
      EXPECT_DOUBLE_EQ(*rig.host.modifies.back().tp, 1.11);  // the take-profit goes as it stands
      EXPECT_DOUBLE_EQ(rig.states.at(UID_41).at("trail_last_sl").get<double>(), *step.sent);
    }
  }
}

TEST(PositionManagementSteps, AStopAlreadyBeyondTheTargetRecordsTheStep) {
  Rig rig;
  rig.host.set_settings(R"({"defaults":{"trail":{"enabled":true,"value":1}}})");
  rig.open(41, "buy", 1.1, 1.098);
  // 1.1025 is 1.25 R, so one step is due with a target of 1.1000. The stop already stands at
  // 1.1010, and sending the target would loosen it.
  rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1025, 1.1010)});
  rig.pass();
  EXPECT_TRUE(rig.host.modifies.empty());
  // The step is recorded although nothing was sent, which keeps later passes from treating it as
  // still due.
  EXPECT_EQ(rig.states.at(UID_41).at("trail_last_step"), 1);
}

TEST(PositionManagementSteps, FailedModificationsWaitTheirInterval) {
  struct Case {
    const char* name;
    const char* settings;
    double price;
    std::int64_t interval;
  };
  // For trailing, 1.1021 is 1.05 R, just over one step, so a move is due on each pass and only the
  // interval holds it back.
  const Case cases[] = {
      {"take-profit", R"({"defaults":{"default_tp":{"enabled":true,"value":2}}})", 1.1, 3000},
      {"trailing", R"({"defaults":{"trail":{"enabled":true,"value":1}}})", 1.1021, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.host.set_settings(c.settings);
    rig.open(41, "buy", 1.1, 1.098);
    rig.host.modify_ok = false;
    rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, c.price, 1.098)});
    const std::int64_t t0 = rig.host.now;
    // The first pass, at t = 0, makes the attempt that fails; the later ones fall inside the
    // interval and must stay silent.
    for (std::int64_t t = 0; t < c.interval; t += 500) {
      rig.host.now = t0 + t;
      rig.pass();
    }
    // One millisecond short of the interval still waits, and the exact interval already retries.
    // For the take-profit that means 2999 and 3000.
    rig.host.now = t0 + c.interval - 1;
    rig.pass();
    EXPECT_EQ(rig.host.modifies.size(), 1u);
    rig.host.now = t0 + c.interval;
    rig.pass();
    EXPECT_EQ(rig.host.modifies.size(), 2u);
  }
}

TEST(PositionManagementSteps, UnknownDigitsAndPointSendNothingUntilTheSymbolIsRead) {
  Rig rig;
  rig.host.set_settings(R"({"defaults":{"default_tp":{"enabled":true,"value":2}}})");
  // Both replies must be empty, because either one could supply the digits.
  rig.host.info = Json::object();
  rig.host.costs = Json::object();
  rig.open(41, "buy", 1.1, 1.098);
  ASSERT_EQ(rig.states.at(UID_41).at("digits"), 0);
  rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1, 1.098)});
  rig.pass();
  EXPECT_TRUE(rig.host.modifies.empty());
  // The pass counts as an attempt although nothing was sent; without this time stamp each pass
  // would ask for the symbol again.
  EXPECT_EQ(rig.states.at(UID_41).at("default_tp_last_attempt_ms"), rig.host.now);
  const int reads = rig.host.info_calls;
  rig.host.now += 500;
  rig.pass();
  EXPECT_EQ(rig.host.info_calls, reads);  // throttled like a failed attempt

  rig.host.set_eurusd_info();
  // Now 3500 ms after the stamped attempt, so the symbol is read again, the digits reach the state
  // and the held-back take-profit goes out in the same pass.
  rig.host.now += 3000;
  rig.pass();
  ASSERT_EQ(rig.host.modifies.size(), 1u);
  EXPECT_DOUBLE_EQ(*rig.host.modifies[0].tp, 1.104);
  EXPECT_EQ(rig.states.at(UID_41).at("digits"), 5);
}

TEST(PositionManagementBoxes, FindingScoresAndMatches) {
  const QString sym = QStringLiteral("EURUSD");
  struct Case {
    const char* name;
    std::function<void(FakePositionHost&)> setup;
    double want_entry;  // 0 for none found
    Json want_chart;
  };
  const Case cases[] = {
      {"uid beats ticket wherever it stands",
       [&](FakePositionHost& h) {
         // Box a matches by ticket alone and stands first; box b matches by uid and must win, so
         // the search cannot stop at the first match.
         h.owned[{0, sym}] = payload_of(Json::array({auto_rr_box("a", "other", 41, KEY_A, 1.2, 1.19, 3),
                                                     auto_rr_box("b", UID_41, 41, KEY_A, 1.1, 1.098, 3)}));
       },
       1.1, 1},
      {"equal scores keep the first found",
       [&](FakePositionHost& h) {
         // Both boxes match fully. The owned payload is searched before the synced one, and a
         // later equal score must not replace the earlier find.
         h.owned[{0, sym}] = payload_of(Json::array({auto_rr_box("a", UID_41, 41, KEY_A, 1.1, 1.098, 3)}));
         h.synced[sym] = payload_of(Json::array({auto_rr_box("b", UID_41, 41, KEY_A, 1.3, 1.29, 3)}));
       },
       1.1, 1},
      {"src 2 in the key/value entry",
       [&](FakePositionHost& h) {
         // The key/value entry has no chart index of its own, so the chart comes from src: 2 gives
         // chart 3, as index 0 gives chart 1 elsewhere.
         h.panels.clear();
         h.kv[QStringLiteral("drawings:EURUSD")] =
             payload_of(Json::array({auto_rr_box("a", UID_41, 41, KEY_A, 1.1, 1.098, 3, 2)}));
       },
       1.1, 3},
      {"src -1 has no chart",
       [&](FakePositionHost& h) {
         // The box is still found by its levels, but -1 names no chart, and the result is null
         // rather than chart 0.
         h.panels.clear();
         h.kv[QStringLiteral("drawings:EURUSD")] =
             payload_of(Json::array({auto_rr_box("a", UID_41, 41, KEY_A, 1.1, 1.098, 3, -1)}));
       },
       1.1, Json()},
      {"p2 0 is skipped",
       [&](FakePositionHost& h) {
         // Box a would win by uid, but without a stop it gives no risk distance. The search has to
         // go on to box b, which matches by ticket alone.
         h.owned[{0, sym}] = payload_of(Json::array({auto_rr_box("a", UID_41, 41, KEY_A, 1.1, 0.0, 3),
                                                     auto_rr_box("b", "x", 41, KEY_A, 1.15, 1.14, 3)}));
       },
       1.15, 1},
      {"another account never matches",
       [&](FakePositionHost& h) {
         // The uid and ticket match, yet the differing account key rules the box out; ticket
         // numbers can repeat between accounts.
         h.owned[{0, sym}] =
             payload_of(Json::array({auto_rr_box("a", UID_41, 41, "trade-account:orvanta:demo:8", 1.1, 1.098, 3)}));
       },
       0, Json()},
      {"bad payload text",
       [&](FakePositionHost& h) { h.owned[{0, sym}] = QStringLiteral("{broken"); },
       0, Json()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Runs after the Rig is built, so a case can clear the panel that the constructor set.
    c.setup(rig.host);
    const Json snap =
        rig.mm._mm_find_cached_auto_rr_snapshot(sym, QString::fromLatin1(UID_41), 41, QString::fromLatin1(KEY_A), 0);
    if (c.want_entry == 0) {
      EXPECT_TRUE(snap.empty());
      continue;
    }
    ASSERT_FALSE(snap.empty());
    EXPECT_DOUBLE_EQ(snap.at("entry").get<double>(), c.want_entry);
    EXPECT_EQ(snap.at("chart_id"), c.want_chart);
  }
}

TEST(PositionManagementBoxes, NoChartShowingTheSymbolDrawsAndTimesNothing) {
  Rig rig;
  rig.host.panels = {{1, QStringLiteral("GBPUSD"), true}};
  rig.open(41, "buy", 1.1, 1.098, std::nullopt);
  // The take-profit of 1.11 is already set, so the passes have only the box left to do.
  rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1, 1.098, 1.11)});
  rig.pass();
  EXPECT_TRUE(rig.host.creates.empty());
  // No attempt was made, so none is timed. That is why the next pass can draw at once, although
  // the clock has not moved.
  EXPECT_EQ(rig.states.at(UID_41).at("auto_rr_last_attempt_ms"), 0);
  rig.host.panels = {{1, QStringLiteral("GBPUSD"), true}, {2, QStringLiteral("EURUSD"), true}};
  rig.pass();
  ASSERT_EQ(rig.host.creates.size(), 1u);
  // Chart 2 is chosen by its symbol; taking the first panel would put the box on the GBPUSD chart.
  EXPECT_EQ(rig.host.creates[0].chart_id, 2);
  EXPECT_EQ(rig.host.creates[0].meta.at("uid"), UID_41);
}

TEST(PositionManagementBoxes, AFailedDrawIsRetriedAfterTwoSeconds) {
  Rig rig;
  rig.host.create_ok = false;
  rig.open(41, "buy", 1.1, 1.098);
  rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1, 1.098, 1.11)});
  rig.pass();
  // At 1999 ms the pass must not draw; the single millisecond added below reaches the 2000 ms
  // limit.
  rig.host.now += 1999;
  rig.pass();
  EXPECT_EQ(rig.host.creates.size(), 1u);
  // The pending mark has to be cleared on failure as well, or the retry would wait for a draw that
  // had already ended.
  EXPECT_FALSE(rig.states.at(UID_41).at("auto_rr_pending").get<bool>());
  rig.host.now += 1;
  rig.host.create_ok = true;
  rig.pass();
  EXPECT_EQ(rig.host.creates.size(), 2u);
  // Read from the store, because a restart that did not know of the box would draw a second one.
  EXPECT_TRUE(rig.stored().at("positions").at(UID_41).at("auto_rr_created").get<bool>());
}

TEST(PositionManagementBoxes, RemovalCleansEveryPayloadOfTheSymbol) {
  Rig rig;
  const QString sym = QStringLiteral("EURUSD");
  // A box the user drew: same type but no automatic tag, uid or ticket in its style, so the
  // removal has to leave it alone.
  const Json user_rr = Json{{"type", "rr"}, {"id", "mine"}, {"p1", 1.1}, {"p2", 1.0}, {"style", Json::object()}};
  rig.host.panels.clear();  // the position's chart was closed
  // Index 3 fits chart 4 of the state below. The local copy lies under index 1, so a removal that
  // looked only at the state's own index would miss it.
  rig.host.owned[{3, sym}] = payload_of(Json::array({auto_rr_box("z", UID_41, 41, KEY_A, 1.1, 1.098, 3), user_rr}));
  rig.host.local[{1, sym}] = payload_of(Json::array({auto_rr_box("c", UID_41, 41, KEY_A, 1.1, 1.098, 3)}));
  rig.host.kv[QStringLiteral("drawings:EURUSD")] =
      payload_of(Json::array({auto_rr_box("a", UID_41, 41, KEY_A, 1.1, 1.098, 3)}));
  // Built by hand with just the fields that identify the box, so the removal is tested without a
  // registration.
  Json state = {{"uid", UID_41}, {"ticket", 41}, {"account_key", KEY_A}, {"symbol", "EURUSD"}, {"chart_id", 4}};
  rig.mm._mm_remove_auto_rr_for_state(state);
  // One id from each place: a from the key/value entry, c from the local payload and z from the
  // owned one.
  EXPECT_EQ(rig.host.soft_deleted, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("z")}));
  EXPECT_TRUE((rig.host.owned[{3, sym}].contains(QStringLiteral("mine"))));
  EXPECT_FALSE(rig.host.kv[QStringLiteral("drawings:EURUSD")].contains(QStringLiteral("auto_rr_snapshot")));
  EXPECT_EQ(rig.host.broadcasts, QStringList{sym});
  EXPECT_TRUE(rig.host.removes.empty());  // no open chart to ask
}

TEST(PositionManagementFollowUps, RunTheBoxAndTakeProfitButDoNotTrail) {
  Rig rig;
  rig.open(41, "buy", 1.1, 1.098);
  // 1.1045 is 2.25 R, enough for two trailing steps. The step count checked below stays 0, so
  // trailing is left to the regular passes.
  rig.host.live_positions = Json::array({Rig::row(41, 0, 1.1, 1.1045, 1.098)});
  rig.mm._mm_schedule_post_open_actions(QString::fromLatin1(UID_41), {1100, 2600, 4600});
  ASSERT_EQ(rig.host.timers.size(), 3u);
  // All three follow-ups run, yet one box and one modification result: the second and third find
  // the work done and must not repeat it.
  rig.host.run_timers();
  EXPECT_EQ(rig.host.creates.size(), 1u);
  ASSERT_EQ(rig.host.modifies.size(), 1u);
  EXPECT_DOUBLE_EQ(*rig.host.modifies[0].tp, 1.104);
  EXPECT_EQ(rig.states.at(UID_41).at("trail_last_step"), 0);
  // A follow-up of a dropped state does nothing.
  rig.states.clear();
  rig.host.run_timers();
  // The uid has no state any more, so its follow-ups must look it up again when they run and stop
  // there, not act on an old copy.
  rig.mm._mm_schedule_post_open_actions(QString::fromLatin1(UID_41));
  rig.host.run_timers();
  EXPECT_EQ(rig.host.modifies.size(), 1u);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

TEST(PositionManagementSymbolMath, ReadsInfoThenCostsAndNothingWithoutAConnection) {
  test::FakePositionHost host;
  PositionManagement::StateMap states;
  std::optional<Json> cache;
  PositionManagement mm(host, states, cache);
  host.set_eurusd_info();
  // Makes the two replies disagree, 5 digits against 4, so the check shows which one is used last.
  host.costs["symbol_info"]["digits"] = 4;
  const SymbolTradeMath m = mm._mm_symbol_trade_math(QStringLiteral(" eurusd"));
  EXPECT_EQ(host.info_calls, 1);
  EXPECT_EQ(m.digits, 4);  // the costs reply wins
  EXPECT_DOUBLE_EQ(m.trade_contract_size, 100000.0);

  host.connected = false;
  const SymbolTradeMath none = mm._mm_symbol_trade_math(QStringLiteral("EURUSD"));
  // The count has not moved, so the connection is checked before anything is asked.
  EXPECT_EQ(host.info_calls, 1);
  EXPECT_EQ(none.digits, 0);
  // An unread symbol still gets a usable volume limit, while its digits of 0 mark it as unknown.
  EXPECT_DOUBLE_EQ(none.volume_max, 100.0);
  host.connected = true;
  // A symbol that is blank after trimming is turned away before any request, even with a
  // connection.
  mm._mm_symbol_trade_math(QStringLiteral("  "));
  EXPECT_EQ(host.info_calls, 1);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

// A poll asks for the positions, an order opens and registers, then the
// poll's list (without the new position) arrives: the new state stays; the
// next list asked for after the registration drops what it does not show.
TEST(PositionManagementCleanup, AListAskedForBeforeARegistrationKeepsItsState) {
  Rig rig;
  rig.open(41, "buy", 1.1, 1.098);
  // Taken between the two registrations, so it stands for a list that could know of 41 but not of
  // 42.
  const std::uint64_t asked = rig.mm.registration_mark();
  rig.open(42, "buy", 1.1, 1.098);
  const QString uid_42 = QString::fromLatin1(UID_41).replace(QStringLiteral(":41"), QStringLiteral(":42"));
  ASSERT_EQ(rig.states.size(), 2u);

  // The empty list drops 41, which was registered before the mark, and keeps 42, which came after
  // it. Dropping 42 would lose a position that had only just been opened.
  rig.mm._process_money_management_positions(Json::array(), asked);
  EXPECT_EQ(rig.states.count(QString::fromLatin1(UID_41)), 0u);
  EXPECT_EQ(rig.states.count(uid_42), 1u);
  // The stored copy must survive too, or a restart at this moment would lose the original entry
  // and stop.
  EXPECT_TRUE(rig.stored().at("positions").contains(uid_42.toStdString()));

  // A mark taken now covers 42 as well, so its absence from the list means that it is closed.
  rig.mm._process_money_management_positions(Json::array(), rig.mm.registration_mark());
  EXPECT_TRUE(rig.states.empty());
  // Without a mark (a list of unknown age) the pass drops as before.
  rig.open(43, "buy", 1.1, 1.098);
  rig.pass();
  EXPECT_TRUE(rig.states.empty());
}

}  // namespace
}  // namespace orvanta
