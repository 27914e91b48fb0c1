/*
 * Checks how RemoteSymbolMaps translates between system and broker symbols for an account, with an
 * in-memory store in place of the database. The store supplies a reader and a writer; the maps
 * load an account's pairs on first use and hold them, and a set writes to the store before it
 * changes memory. The tests compare the store's rows with what the maps answer. Account 0 has no
 * mappings.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "support/qt_printers.h"
#include "trading/proxy/remote_symbol_maps.h"

namespace orvanta {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// A store of mapping rows in memory that can be made to fail.
struct FakeMappingStore {
  // The inner map sorts by system symbol, and the reader hands the pairs over in that order. This
  // is why GOLD comes before XAUUSD when both map to GOLD.X.
  std::map<std::int64_t, std::map<QString, QString>> rows;
  // Raised before the failure check, so a read that throws is counted too.
  int reads = 0;
  bool fail_reads = false;
  bool fail_writes = false;

  // Both lambdas capture this, so the store must outlive the maps and must not be moved while they
  // are in use.
  RemoteSymbolMaps maps() {
    return RemoteSymbolMaps(
        [this](std::int64_t id) {
          ++reads;
          if (fail_reads) throw std::runtime_error("database is locked");
          RemoteSymbolMaps::Pairs out(rows[id].begin(), rows[id].end());
          return out;
        },
        [this](std::int64_t id, const QString& sys, const QString& broker) {
          if (fail_writes) throw std::runtime_error("disk full");
          // An empty broker name, or one equal to the system name, deletes the row; the empty
          // return tells the caller that there is no mapping.
          if (broker.isEmpty() || broker == sys) {
            rows[id].erase(sys);
            return QString();
          }
          rows[id][sys] = broker;
          return broker;
        });
  }
};

TEST(RemoteSymbolMaps, OutgoingAndIncomingSymbols) {
  FakeMappingStore store;
  store.rows[7] = {{"EURUSD", "EURUSD.M"}, {"GOLD", "GOLD.X"}, {"XAUUSD", "GOLD.X"}};
  RemoteSymbolMaps maps = store.maps();
  struct Case {
    const char* name;
    std::int64_t account;
    const char* out_symbol;
    const char* sent;
    const char* in_symbol;
    const char* received;
  };
  // Symbols are trimmed and upper-cased for the lookup. Two system names may share a broker
  // symbol, so a round trip can change the name: XAUUSD goes out as GOLD.X and comes back as GOLD.
  const Case cases[] = {
      {"account 0 maps nothing", 0, " eurusd ", "EURUSD", "gbpusd.m", "GBPUSD.M"},
      {"mapped both ways", 7, "eurusd", "EURUSD.M", "eurusd.m", "EURUSD"},
      {"unmapped upper-cased", 7, "gbpusd", "GBPUSD", "gbpusd.m", "GBPUSD.M"},
      {"two on one broker symbol: the first in order", 7, "xauusd", "GOLD.X", "GOLD.X", "GOLD"},
      {"empty", 7, "  ", "", " ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maps.trade_symbol(QString::fromLatin1(c.out_symbol), c.account), QString::fromLatin1(c.sent));
    EXPECT_EQ(maps.system_symbol(QString::fromLatin1(c.in_symbol), c.account), QString::fromLatin1(c.received));
  }
}

TEST(RemoteSymbolMaps, RowsRenamedOnlyForARemoteAccount) {
  FakeMappingStore store;
  store.rows[7] = {{"EURUSD", "EURUSD.M"}};
  RemoteSymbolMaps maps = store.maps();
  // The last two entries, an empty symbol and a bare number, have nothing to translate and must
  // come through unchanged.
  const Json rows = J(R"([{"symbol": "EURUSD.M", "ticket": 1}, {"symbol": "gbpusd.m"}, {"symbol": ""}, 5])");
  EXPECT_EQ(maps.normalize_rows(rows, 0), rows) << "account 0 keeps the broker's case";
  EXPECT_EQ(maps.normalize_rows(rows, 7),
            J(R"([{"symbol": "EURUSD", "ticket": 1}, {"symbol": "GBPUSD.M"}, {"symbol": ""}, 5])"));
}

TEST(RemoteSymbolMaps, SettingStoresMirrorsAndKeepsOrder) {
  FakeMappingStore store;
  store.rows[7] = {{"GBPUSD", "GBPUSD.M"}};
  RemoteSymbolMaps maps = store.maps();
  EXPECT_EQ(maps.set_mapping(7, " eurusd ", "eurusd.pro"), "EURUSD.PRO");
  EXPECT_EQ(store.rows[7]["EURUSD"], "EURUSD.PRO");
  EXPECT_EQ(maps.broker_symbol(7, "GBPUSD"), "GBPUSD.M") << "the set loaded the stored map first";
  EXPECT_EQ(maps.set_mapping(7, "AUDUSD", "AUD.X"), "AUD.X");
  EXPECT_EQ(maps.set_mapping(7, "GBPUSD", "GBP.X"), "GBP.X");
  // The first set wrote before it loaded, so EURUSD came in with the load.
  const RemoteSymbolMaps::Pairs expected = {{"EURUSD", "EURUSD.PRO"}, {"GBPUSD", "GBP.X"}, {"AUDUSD", "AUD.X"}};
  EXPECT_EQ(maps.map_of(7), expected) << "load order, then set order; a change keeps its place";

  EXPECT_EQ(maps.set_mapping(7, "EURUSD", "EURUSD"), "");
  EXPECT_EQ(maps.set_mapping(7, "AUDUSD", ""), "");
  EXPECT_EQ(store.rows[7].count("EURUSD"), 0u);
  EXPECT_EQ(maps.trade_symbol("EURUSD", 7), "EURUSD");
  EXPECT_EQ(maps.set_mapping(0, "EURUSD", "X"), "") << "account 0 never maps";
  EXPECT_TRUE(store.rows[0].empty());
}

TEST(RemoteSymbolMaps, AFailedReadIsNotHeldAndAFailedWriteLeavesNoMapping) {
  FakeMappingStore store;
  store.rows[7] = {{"EURUSD", "EURUSD.M"}};
  RemoteSymbolMaps maps = store.maps();
  store.fail_reads = true;
  // A reader that throws does not stop the call: the symbol goes out as if it had no mapping.
  EXPECT_EQ(maps.trade_symbol("EURUSD", 7), "EURUSD");
  store.fail_reads = false;
  EXPECT_EQ(maps.trade_symbol("EURUSD", 7), "EURUSD.M") << "the next use reads again";
  const int reads = store.reads;
  EXPECT_EQ(maps.trade_symbol("EURUSD", 7), "EURUSD.M");
  EXPECT_EQ(store.reads, reads) << "a good read is held";

  store.fail_writes = true;
  EXPECT_EQ(maps.set_mapping(7, "EURUSD", "EUR.NEW"), "");
  // Neither the new name nor the old EURUSD.M stays in memory, although the store's row still
  // holds EURUSD.M.
  EXPECT_EQ(maps.broker_symbol(7, "EURUSD"), "") << "absent from memory after a failed write";
}

}  // namespace
}  // namespace orvanta
