// The shortcuts an unchanged live-trades poll takes, against what the full
// work would have given: the kept snapshot, the remembered comment tags, the
// merge written into the kept state, and the cache sync's reading of a uid
// back to its ticket.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "trade_rays_fixture.h"
#include "trading/pending_order_state.h"
#include "ui/window/trade_reconcile.h"

namespace orvanta::test {
namespace {

// Numbers keep the kind they are written in: 1 parses as an unsigned integer and 1.0 as a real,
// while Json(1) built from an int is signed. The comparison under test tells these kinds apart, so
// the spelling inside the text is part of each case.
Json J(const char* text) { return Json::parse(text); }

// The library's == takes 1 and 1.0, or -0.0 and 0.0, as equal. Here such pairs must count as
// different, because a row judged the same is a row the poll may skip.
TEST(TradePollShortcutRules, SameJsonTellsTypesOrderAndBits) {
  struct Case {
    const char* name;
    Json a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"equal rows", J(R"({"ticket": 1, "sl": 1.1, "comment": "x"})"), J(R"({"ticket": 1, "sl": 1.1, "comment": "x"})"),
       true},
      {"an integer against the same real", J(R"({"volume": 1})"), J(R"({"volume": 1.0})"), false},
      {"members in another order", J(R"({"a": 1, "b": 2})"), J(R"({"b": 2, "a": 1})"), false},
      {"negative zero", Json(-0.0), Json(0.0), false},
      {"a member more", J(R"({"a": 1})"), J(R"({"a": 1, "b": null})"), false},
      {"a nested change", J(R"({"a": [1, {"b": "x"}]})"), J(R"({"a": [1, {"b": "y"}]})"), false},
      {"nested equal", J(R"({"a": [1, {"b": "x"}]})"), J(R"({"a": [1, {"b": "x"}]})"), true},
      {"null against nothing else", Json(), Json(), true},
      {"text against number", Json("1"), Json(1), false},
      {"unsigned against signed", Json(std::uint64_t{5}), Json(std::int64_t{5}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same_json(c.a, c.b), c.same);
    // Asked both ways round, because a walk over the members of one side alone would miss a member
    // only the other has: {"a": 1} fits inside {"a": 1, "b": null}, yet the two differ.
    EXPECT_EQ(same_json(c.b, c.a), c.same);
  }
}

// Whenever the poll keeps its snapshot, the filter would have given exactly
// that snapshot; a case it cannot vouch for goes through the filter.
TEST(TradePollShortcutRules, TheSnapshotIsKeptOnlyWhereTheFilterGivesItBack) {
  // A fixed time in milliseconds. The holds below are end times set against it: now + 5000 still
  // has five seconds to run, now - 1 ended one millisecond ago.
  const std::int64_t now = 1'700'000'000'000;
  const Json rows = J(R"([{"ticket": 1, "volume": 0.1}, {"ticket": 2, "volume": 0.2}])");
  struct Case {
    const char* name;
    Json holds, positions, kept;
    // True means the filter may be skipped. False promises nothing about what the filter would
    // return, only that it has to run, so a row that is not a map gives false even though both
    // lists are equal.
    bool keeps;
  };
  const std::vector<Case> cases = {
      {"the same rows, no holds", Json::object(), rows, rows, true},
      {"holds not a map count as none", Json(), rows, rows, true},
      {"a hold that still runs", Json{{"2", now + 5000}}, rows, rows, false},
      {"a hold that has ended is still looked at", Json{{"2", now - 1}}, rows, rows, false},
      {"a row more", Json::object(),
       J(R"([{"ticket": 1, "volume": 0.1}, {"ticket": 2, "volume": 0.2}, {"ticket": 3}])"), rows, false},
      {"a volume written as an integer", Json::object(),
       J(R"([{"ticket": 1, "volume": 0.1}, {"ticket": 2, "volume": 1}])"),
       J(R"([{"ticket": 1, "volume": 0.1}, {"ticket": 2, "volume": 1.0}])"), false},
      {"a row that is not a map", Json::object(), J(R"([{"ticket": 1, "volume": 0.1}, 7])"),
       J(R"([{"ticket": 1, "volume": 0.1}, 7])"), false},
      {"not a list", Json::object(), Json::object(), Json::object(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(held_filter_keeps(c.holds, c.positions, c.kept), c.keeps);
    // The filter takes the holds by non-const reference and may change them, so it works on a copy
    // and c.holds stays as the untouched side of the comparison below.
    Json holds = c.holds;
    const Json filtered = filter_held_positions(holds, c.positions, now);
    // Only a "keep" answer is held against the filter. Skipping must be right on two counts: the
    // rows it would return are the kept ones, and the holds it would leave behind are the ones
    // already there.
    if (c.keeps) {
      EXPECT_TRUE(same_json(filtered, c.kept)) << filtered.dump();
      EXPECT_TRUE(same_json(holds, c.holds)) << "the filter would have changed no hold";
    }
  }
}

TEST(TradePollShortcutRules, RememberedCommentTagsMatchTheExtraction) {
  // "b1" comes back at the end after other tags, a text without a tag, empty texts, a number and
  // null, so an answer left over from a neighbouring comment would show up as a mismatch.
  const std::vector<Json> comments = {Json("orvanta-nexo:b1"),
                                      Json("  ORVANTA-NEXO:Ab_9-x trailing"),
                                      Json("orvanta-nexo:b2"),
                                      Json("manual note"),
                                      Json(""),
                                      Json("   "),
                                      Json(5),
                                      Json(),
                                      Json("orvanta-nexo:b1")};
  // Twice over: the second pass answers from what the first remembered.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Json& c : comments) {
      SCOPED_TRACE(c.dump() + " pass " + std::to_string(pass));
      EXPECT_EQ(pending_client_tag_of_comment(c), _extract_pending_client_tag_from_comment(c));
    }
  }
  // Fixed answers, since the loop above would also pass if both functions were wrong in the same
  // way. The two comments have equal length and differ in the last character only.
  EXPECT_EQ(pending_client_tag_of_comment(Json("orvanta-nexo:b1")), QStringLiteral("b1"));
  EXPECT_EQ(pending_client_tag_of_comment(Json("orvanta-nexo:b2")), QStringLiteral("b2"));
}

// The merge into the kept state leaves texts that are already right alone
// and rewrites every other one, whatever it held before.
TEST(TradePollShortcutRules, TheMergeIntoTheKeptStateWritesEveryTextThatDiffers) {
  PendingOrderFacts f;
  f.ticket = 5001;
  f.symbol = QStringLiteral("EURUSD");
  f.order_kind = QStringLiteral("buy_limit");
  f.volume = 0.2;
  f.price = 1.09;
  f.sl = Json(1.08);
  f.tp = Json(1.11);
  f.comment = QStringLiteral("orvanta-nexo:b1");
  PendingOrderMerge m;
  m.client_tag = QStringLiteral("b1");
  m.account_key = QStringLiteral("trade-account:demo:77");
  m.order_kind = QStringLiteral("buy_limit");
  m.side = QStringLiteral("buy");
  m.volume = 0.2;
  m.price = 1.09;
  m.charts = {2, 3};
  m.now_ms = 1'700'000'000'000;

  struct Case {
    const char* name;
    Json previous;
  };
  // Each previous state takes a different way through the merge: nothing to compare with, a value
  // that has to become a map first, texts already right, texts to replace, members that are not
  // texts, and "EURUSDX", which starts with the right text but must still be rewritten.
  const std::vector<Case> cases = {
      {"no state", Json::object()},
      {"not a map", Json(3)},
      {"the same texts", J(R"({"client_tag": "b1", "side": "buy", "order_kind": "buy_limit", "symbol": "EURUSD",
                              "account_key": "trade-account:demo:77", "state": "placed",
                              "comment": "orvanta-nexo:b1", "chart_id": 2})")},
      {"other texts", J(R"({"client_tag": "old", "side": "sell", "order_kind": "sell_stop", "symbol": "GBPUSD",
                           "account_key": "other", "state": "placing", "comment": "x", "chart_id": 9})")},
      {"texts of other types", J(R"({"client_tag": 1, "side": null, "order_kind": [], "symbol": 7,
                                    "account_key": {}, "state": false, "comment": 2})")},
      {"a text one letter longer", J(R"({"symbol": "EURUSDX", "state": "placedx"})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json s = c.previous;
    merge_pending_order_state_into(s, f, m);
    // This has to stop the test when it fails: value() and the lookups by name below throw on a
    // Json that is not a map, as the Json(3) case is before the merge.
    ASSERT_TRUE(s.is_object());
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"client_tag", "b1"},  {"side", "buy"},     {"order_kind", "buy_limit"}, {"symbol", "EURUSD"},
        {"account_key", "trade-account:demo:77"}, {"state", "placed"}, {"comment", "orvanta-nexo:b1"}};
    for (const auto& [key, want] : texts) {
      // A missing member reads as null here and fails the comparison, without being added to the
      // state.
      EXPECT_EQ(s.value(key, Json()), Json(want)) << key << " in " << s.dump();
    }
    EXPECT_EQ(s["order_ticket"], 5001);
    EXPECT_EQ(s["price"], 1.09);
    // Members the state had keep their places; new ones follow.
    if (c.previous.is_object()) {
      std::vector<std::string> before, after;
      for (auto it = c.previous.begin(); it != c.previous.end(); ++it) before.push_back(it.key());
      // Only as many keys are read back as the state had before. For {"symbol", "state"} the first
      // two keys must still be these two in this order; whatever the merge added comes after them
      // and is not looked at.
      for (auto it = s.begin(); it != s.end() && after.size() < before.size(); ++it) after.push_back(it.key());
      EXPECT_EQ(after, before);
    }
  }
}

const QString ACCT = QStringLiteral("trade-account:demo:1001");

// The cache sync reads each record's uid back to a ticket: only the exact
// text the uid is made of matches, never another account's record.
TEST_F(TradeRaysTest, TheCacheSyncReachesEachRecordOfItsAccountOnly) {
  // The largest ticket the type can hold, 19 digits long, so reading the uid back must not
  // overflow or lose digits.
  const std::int64_t big = INT64_MAX;
  const QString other = ACCT + QStringLiteral(":4");  // an account key this one's uids start with
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1, 1.09, std::nullopt, QStringLiteral("buy"), 0.1,
                                ACCT);
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), big, 1.1, 1.09, std::nullopt, QStringLiteral("buy"), 0.1,
                                ACCT);
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 2, 1.1, 1.09, std::nullopt, QStringLiteral("buy"), 0.1,
                                other);
  // This account key is ACCT without its last digit, and the ticket is again 42, so matching by
  // ticket alone would reach the wrong record.
  m_->create_lines_for_position(1, QStringLiteral("EURUSD"), 42, 1.1, 1.09, std::nullopt, QStringLiteral("buy"), 0.1,
                                QStringLiteral("trade-account:demo:100"));
  drain();
  // The ticket's member name is a parameter because rows may carry it as "ticket" or as
  // "position". Type 1 and the stop 1.095 differ from the buy side and 1.09 the lines were created
  // with, so a record that was reached can be told from one that was not.
  const auto row = [](Json ticket_member, std::int64_t ticket, double profit) {
    Json r{{"type", 1}, {"volume", 0.1}, {"price_open", 1.1}, {"sl", 1.095}, {"tp", 0}, {"profit", profit}};
    r[ticket_member.get<std::string>()] = ticket;
    return r;
  };
  // Ticket 42 twice: the later row wins, as it always did.
  m_->sync_open_positions_cache({row("ticket", 42, 1.0), row("position", big, 2.0), row("ticket", 2, 3.0),
                                 row("ticket", 42, 4.0), row("ticket", 442, 5.0)},
                                ACCT);
  // Searches by uid whatever the chart. With no match it returns null, whose members read as null
  // too, so the expectations below fail instead of throwing.
  const auto record = [&](const QString& account, std::int64_t ticket) -> Json {
    const PositionUid uid = TradeRaysManager::_make_uid(account, ticket);
    for (const auto& [k, rec] : m_->_meta) {
      if (k.second == uid) return rec;
    }
    return Json();
  };
  // Rows for 42 brought 1.0 and then 4.0. The 5.0 belongs to ticket 442, which ends in the same
  // digits and has no record.
  EXPECT_EQ(record(ACCT, 42)["profit"], 4.0);
  EXPECT_EQ(record(ACCT, 42)["side"], "sell");
  EXPECT_EQ(record(ACCT, big)["profit"], 2.0);
  // The rows did contain a ticket 2, but they were synced for ACCT, so this record keeps its
  // starting profit and, below, its side and stop.
  EXPECT_EQ(record(other, 2)["profit"], 0.0) << "another account's record";
  EXPECT_EQ(record(other, 2)["side"], "buy");
  EXPECT_EQ(record(QStringLiteral("trade-account:demo:100"), 42)["profit"], 0.0);
  const auto stop = [&](const QString& account, std::int64_t ticket) {
    return m_->_last_prices.at({1, TradeRaysManager::_make_uid(account, ticket)}).first;
  };
  EXPECT_EQ(stop(ACCT, 42), 1.095);
  EXPECT_EQ(stop(ACCT, big), 1.095);
  EXPECT_EQ(stop(other, 2), 1.09);

  // A stop mark ends only for a row of its own uid.
  m_->mark_stop_missing(7, ACCT);
  m_->mark_stop_missing(2, other);
  // Both rows carry a stop and both are synced for ACCT. That ends ACCT's mark on 7, while the
  // mark on 2 stays because it was set under the other account.
  m_->sync_open_positions_cache({row("ticket", 7, 0.0), row("ticket", 2, 0.0)}, ACCT);
  EXPECT_EQ(m_->stop_missing_tickets(ACCT), std::set<std::int64_t>{});
  EXPECT_EQ(m_->stop_missing_tickets(other), std::set<std::int64_t>{2});
}

}  // namespace
}  // namespace orvanta::test
