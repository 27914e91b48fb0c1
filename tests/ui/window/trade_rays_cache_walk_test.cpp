// The cache sync walks the record index alongside the drawn levels instead
// of looking each record up. Whatever state the index is in (fresh, stale
// after an erase, or out of step with the records), one changed field of
// one polled row must reach exactly that ticket's records and redraws.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "trade_rays_fixture.h"

namespace orvanta::test {
namespace {

// Drawing, syncing and uid() must share this key, because it is part of the uid that ties a polled
// row to its records.
const QString ACCT = QStringLiteral("trade-account:demo:1001");

// Tickets and the charts that draw them.
const std::vector<std::pair<std::int64_t, std::vector<int>>> DRAWN = {
    {10, {1, 2}}, {20, {1}}, {30, {2, 3}}, {40, {3}}};

class CacheWalkTest : public TradeRaysTest {
 protected:
  // The values equal those draw_all() passes, with type 0 for a buy, so an unedited row describes
  // the position just as it was drawn.
  static Json row(std::int64_t ticket) {
    return Json{{"ticket", ticket}, {"type", 0},     {"volume", 0.1}, {"price_open", 1.1},
                {"sl", 1.09},       {"tp", 1.12},    {"profit", 0.0}};
  }
  static std::vector<Json> rows() {
    std::vector<Json> out;
    for (const auto& [ticket, charts] : DRAWN) out.push_back(row(ticket));
    return out;
  }
  // A new manager on a new host, as SetUp builds them.
  void reset() {
    // The manager owns its host, so both go here, before SetUp() points host_ at a new one.
    m_.reset();
    TradeRaysTest::SetUp();
  }
  // Makes six chart and ticket pairs, enough for the swap of entries 0 and 4 below. The drain at
  // the end delivers the queued redraws, so they can't be counted later as the effect of a sync.
  void draw_all() {
    for (const auto& [ticket, charts] : DRAWN) {
      for (const int chart : charts) {
        m_->create_lines_for_position(chart, QStringLiteral("EURUSD"), ticket, 1.1, 1.09, 1.12, QStringLiteral("buy"),
                                      0.1, ACCT);
      }
    }
    drain();
  }
  // Counts the payloads a view has received so far, which can only grow. Chart 4 is included
  // although no ticket in DRAWN uses it, to catch a redraw of an unrelated chart.
  std::map<int, std::size_t> redraws() {
    std::map<int, std::size_t> out;
    for (int id = 1; id <= 4; ++id) out[id] = view(id).positions.size();
    return out;
  }
  // Copying into a map sorts the records by key, so a state that reorders _meta does not upset the
  // comparison.
  std::map<TradeRaysManager::Key, Json> records() const {
    std::map<TradeRaysManager::Key, Json> out;
    for (const auto& [k, rec] : m_->_meta) out.emplace(k, rec);
    return out;
  }
  static PositionUid uid(std::int64_t ticket) { return TradeRaysManager::_make_uid(ACCT, ticket); }
};

TEST_F(CacheWalkTest, OneChangedFieldReachesItsRecordsWhateverTheIndexHolds) {
  struct IndexState {
    const char* name;
    std::function<void(TradeRaysManager&)> make;
  };
  const std::vector<IndexState> states = {
      {"a fresh index", [](TradeRaysManager&) {}},
      {"stale after an erase",
       [](TradeRaysManager& m) {
         // Ticket 50 is drawn and removed again, which leaves the same tickets as before but an
         // index that has seen an erase.
         m.create_lines_for_position(1, QStringLiteral("EURUSD"), 50, 1.1, 1.09, 1.12, QStringLiteral("buy"), 0.1,
                                     ACCT);
         m.remove_position_lines(50, ACCT);
       }},
      {"records moved behind its back", [](TradeRaysManager& m) { std::swap(m._meta[0], m._meta[4]); }},
      {"a record added behind its back",
       [](TradeRaysManager& m) {
         // No polled row names ticket 99. Whatever the first sync makes of this record, the second
         // must leave it alone.
         m._meta.emplace_back(TradeRaysManager::Key{4, uid(99)}, Json{{"uid", uid(99).toStdString()}});
       }},
  };
  struct Change {
    const char* name;
    const char* field;
    Json value;
    const char* record_field;  // nullptr: a level, kept beside the record
    Json record_value;
  };
  const std::vector<Change> changes = {
      {"stop", "sl", 1.085, nullptr, Json()},
      {"target", "tp", 1.125, nullptr, Json()},
      {"side", "type", 1, "side", "sell"},
      {"volume", "volume", 0.3, "volume", 0.3},
      {"open price", "price_open", 1.1005, "entry", 1.1005},
      {"profit", "profit", -2.5, "profit", -2.5},
  };
  // Four states, six changes and four tickets give 96 runs, each with a new manager because a
  // state disturbs the old one.
  for (const IndexState& state : states) {
    for (const Change& change : changes) {
      for (const auto& [ticket, charts] : DRAWN) {
        SCOPED_TRACE(std::string(state.name) + ", " + change.name + " of ticket " + std::to_string(ticket));
        reset();
        draw_all();
        state.make(*m_);
        // The first sync uses unedited rows and lets the manager settle after the disturbance. The
        // snapshots follow it, so they differ from the later ones just by what the second sync
        // does.
        m_->sync_open_positions_cache(rows(), ACCT);
        drain();
        const auto before = records();
        const auto levels_before = m_->_last_prices;
        const auto redraws_before = redraws();

        std::vector<Json> polled = rows();
        for (Json& r : polled) {
          if (r["ticket"] == ticket) r[change.field] = change.value;
        }
        m_->sync_open_positions_cache(polled, ACCT);
        drain();

        const auto after = records();
        // Equal sizes, together with before.at() throwing on an unknown key, show that no record
        // was added, dropped or renamed.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [key, rec] : after) {
          const bool mine = key.second == uid(ticket);
          Json want = before.at(key);
          // For a stop or target change record_field is null, so even the ticket's own records
          // must stay equal; the new level is looked for in _last_prices below.
          if (mine && change.record_field != nullptr) want[change.record_field] = change.record_value;
          EXPECT_EQ(rec, want) << key.first << " " << key.second.toStdString();
        }
        for (const auto& [key, levels] : m_->_last_prices) {
          // The pair holds the stop first and the target second. A stop change on ticket 10 turns
          // 1.09 into 1.085 on charts 1 and 2 and leaves 1.12 as it was.
          TradeRaysManager::LevelPair want = levels_before.at(key);
          if (key.second == uid(ticket) && std::string(change.field) == "sl") want.first = change.value.get<double>();
          if (key.second == uid(ticket) && std::string(change.field) == "tp") want.second = change.value.get<double>();
          EXPECT_EQ(levels, want) << key.first << " " << key.second.toStdString();
        }
        const auto redraws_after = redraws();
        const std::set<int> drawn_on(charts.begin(), charts.end());
        for (const auto& [chart, count] : redraws_after) {
          // This checks both directions. For ticket 30, charts 2 and 3 must receive at least one
          // more payload, while charts 1 and 4 must receive none.
          EXPECT_EQ(count > redraws_before.at(chart), drawn_on.count(chart) > 0) << "redraw of chart " << chart;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvanta::test
