// Symbols, catalog metadata, plans, chart rows and key/value entries.

#include "core/store_error.h"
#include "storage/candle_store_fixture.h"

namespace orvanta::test {
namespace {

// Exercises the parts of the store besides candles: the symbol list and its catalog, chart
// metadata, plans and their charts, chart rows and key/value entries. Tests write through store()
// and check through its reads or through SQL run by raw(). The same SQL also shifts rows
// beforehand, such as spreading priorities or setting old timestamps, so that a later change by
// the store becomes visible. Replace calls take a complete new list, leave out elements without a
// usable name and, for symbols, number the priorities from 1 without gaps.
class CandleStoreCatalogTest : public CandleStoreTest {
 protected:
  void SetUp() override {
    CandleStoreTest::SetUp();
    open_store();
  }
  CandleStore& store() { return *store_; }
  // Each row comes back as its columns joined by "|", for example "EURUSD|1".
  QStringList symbol_rows() { return raw().rows("SELECT name, priority FROM symbols ORDER BY priority"); }
};

// In the first case EURUSD keeps priority 2 from its first pair, and the later 1 is ignored.
// Priorities given as text count as numbers, so -5, "7", 10 and 30 become 1 to 4 in that order.
// The empty list comes last, when four rows are there to be cleared.
TEST_F(CandleStoreCatalogTest, ReplaceSymbolsNormalisesDeduplicatesAndRenumbers) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, Json>> pairs;
    QStringList rows;
  };
  const Case cases[] = {
      {"first pair wins, a bad priority takes its place, ties keep input order",
       {{"eurusd", 2}, {"EURUSD", 1}, {"gbpusd", "x"}},
       {"EURUSD|1", "GBPUSD|2"}},
      {"blank names are skipped and trimmed names upper-cased",
       {{"  ", 1}, {" xauusd ", 9}, {"", 0}, {"usdjpy", 3}},
       {"USDJPY|1", "XAUUSD|2"}},
      {"sorted by priority then renumbered without gaps",
       {{"A", 30}, {"B", -5}, {"C", 10}, {"D", "7"}},
       {"B|1", "D|2", "C|3", "A|4"}},
      {"an empty list clears the table", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store().replace_symbols(c.pairs);
    EXPECT_EQ(symbol_rows(), c.rows);
    QStringList names;
    // Takes the part before the first "|", so the expected names follow from the expected rows.
    for (const QString& r : c.rows) names << r.section('|', 0, 0);
    EXPECT_EQ(store().get_symbols(), names);
  }
}

// The first name field that is present decides, even when blank, so a canonical_symbol does not
// rescue an element with an empty display_symbol. A priority of 0 or a missing one is replaced by
// the position in the list, counted from 1 with unusable elements included: "eurusd.m" comes third
// and gets 3, behind USDCHF with 1. Equal priorities are ordered by name here, whereas
// replace_symbols keeps the input order.
TEST_F(CandleStoreCatalogTest, ReplaceSymbolCatalogPicksNamesAndPriorities) {
  struct Case {
    const char* name;
    Json items;
    QStringList rows;  // name|priority|display_name
  };
  const Case cases[] = {
      {"a blank display_symbol is chosen and the element skipped",
       Json::array({{{"display_symbol", "  "}, {"canonical_symbol", "EURUSD"}}, {{"name", "gbpusd"}}}),
       {"GBPUSD|1|GBPUSD"}},
      {"priorities 0, 0, 5 order as 1, 2, 5 before renumbering",
       Json::array({{{"name", "ZZZ"}, {"priority", 0}}, {{"name", "YYY"}, {"priority", 0}},
                    {{"name", "AAA"}, {"priority", 5}}}),
       {"ZZZ|1|ZZZ", "YYY|2|YYY", "AAA|3|AAA"}},
      {"positions count non-objects; duplicates and empty names are skipped",
       Json::array({"junk", 7, {{"provider_symbol", "eurusd.m"}}, {{"name", "EURUSD.M"}}, {{"name", ""}},
                    {{"canonical_symbol", "usdchf"}, {"priority", "1"}}}),
       {"USDCHF|1|USDCHF", "EURUSD.M|2|EURUSD.M"}},
      {"ties on priority are ordered by name",
       Json::array({{{"name", "b"}, {"priority", 4}}, {{"name", "a"}, {"priority", 4}}}),
       {"A|1|A", "B|2|B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store().replace_symbol_catalog(c.items);
    QStringList got;
    for (const SymbolCatalogRow& r : store().get_symbol_catalog()) {
      got << QString("%1|%2|%3").arg(r.name).arg(r.priority).arg(r.display_name);
    }
    EXPECT_EQ(got, c.rows);
  }
}

TEST_F(CandleStoreCatalogTest, ReplaceSymbolCatalogFillsTheCatalogFields) {
  store().replace_symbol_catalog(Json::array({{{"display_symbol", " xauusd "},
                                               {"canonical_symbol", " xauusd "},
                                               {"provider_symbol", "xauusd.p "},
                                               {"provider_code", " mt5 "},
                                               {"broker_name", " Some Broker "},
                                               {"broker_server_name", "Srv-Live "},
                                               {"account_type", " ecn"},
                                               {"priority", 3}}}));
  const std::vector<SymbolCatalogRow> rows = store().get_symbol_catalog();
  ASSERT_EQ(rows.size(), 1u);
  // Values are given in the order of the members, so reordering the struct would shift them.
  // Symbol names are trimmed and upper-cased, while the provider code, broker, server and account
  // type are only trimmed. The priority of 3 becomes 1 because the row is alone.
  const SymbolCatalogRow want{"XAUUSD", 1, "mt5", "Some Broker", "Srv-Live", "ecn", "XAUUSD.P", "XAUUSD", "XAUUSD"};
  EXPECT_EQ(rows[0], want);
  // replace_symbols leaves the catalog columns at their defaults.
  store().replace_symbols({{"EURUSD", 1}});
  EXPECT_EQ(store().get_symbol_catalog()[0], (SymbolCatalogRow{"EURUSD", 1, "", "", "", "", "", "", ""}));
}

// An element that is dropped does not claim its symbol, so a later complete one can still be
// accepted; once one is accepted, further ones for that symbol are ignored. A point value of 0 is
// valid, but a missing, null or unreadable one is not, and neither are 0 digits.
TEST_F(CandleStoreCatalogTest, ReplaceChartSymbolMetadataKeepsOnlyCompleteElements) {
  store().replace_chart_symbol_metadata(Json::array({
      {{"symbol", "xauusd"}, {"digits", 2}, {"point", 0.01}},                             // no value: dropped
      {{"symbol", "XAUUSD"}, {"digits", 2}, {"point", 0.01}, {"point_value_usd", 1.0}},   // later valid one taken
      {{"symbol", "eurusd"}, {"digits", 5}, {"point", 0.00001}, {"point_value_usd", 0}},  // zero value kept
      {{"symbol", "EURUSD"}, {"digits", 3}, {"point", 0.001}, {"point_value_usd", 9}},    // already accepted
      {{"symbol", "NODIG"}, {"digits", 0}, {"point", 0.1}, {"point_value_usd", 1}},
      {{"symbol", "NOPT"}, {"digits", 2}, {"point", "abc"}, {"point_value_usd", 1}},
      {{"symbol", "NULLV"}, {"digits", 2}, {"point", 0.1}, {"point_value_usd", nullptr}},
      {{"symbol", "TEXTV"}, {"digits", "3"}, {"point", "0.001"}, {"point_value_usd", "abc"}},
      {{"symbol", "  "}, {"digits", 2}, {"point", 0.1}, {"point_value_usd", 1}},
      "not an object",
  }));
  // EURUSD is listed ahead of XAUUSD although XAUUSD was accepted first, so the list does not
  // follow the input order.
  const std::vector<ChartSymbolMetadata> want{{"EURUSD", 5, 0.00001, 0.0}, {"XAUUSD", 2, 0.01, 1.0}};
  EXPECT_EQ(store().list_chart_symbol_metadata(), want);
  EXPECT_EQ(store().get_chart_symbol_metadata(" xauusd "), want[1]);
  EXPECT_EQ(store().get_chart_symbol_metadata(""), std::nullopt);
  EXPECT_EQ(store().get_chart_symbol_metadata("GBPUSD"), std::nullopt);
}

TEST_F(CandleStoreCatalogTest, ReplacesRefuseAnythingButAListAndKeepTheRows) {
  store().replace_symbol_catalog(Json::array({{{"name", "EURUSD"}}}));
  store().replace_chart_symbol_metadata(
      Json::array({{{"symbol", "EURUSD"}, {"digits", 5}, {"point", 0.00001}, {"point_value_usd", 1}}}));
  // An empty list is a valid way to clear the symbols, so null must be refused and not taken as
  // one.
  for (const Json& bad : {Json(), Json::object({{"name", "X"}}), Json("EURUSD")}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_THROW(store().replace_symbol_catalog(bad), ValueError);
    EXPECT_THROW(store().replace_chart_symbol_metadata(bad), ValueError);
  }
  // The rows from before are still there, so a refused replace must not have deleted anything.
  EXPECT_EQ(store().get_symbols(), QStringList{"EURUSD"});
  EXPECT_EQ(store().list_chart_symbol_metadata().size(), 1u);
}

TEST_F(CandleStoreCatalogTest, CreatePlanValidatesAndAssignsPriorities) {
  struct Case {
    QString name;
    QString layout;
    const char* error;
  };
  // With both texts empty the error is still "name", which fixes the order of the two checks.
  const Case bad[] = {{"  ", "2x2", "name"}, {"", "", "name"}, {"Plan", " ", "layout"}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.error);
    try {
      store().create_plan(c.name, c.layout);
      // Reached only if create_plan accepts the input; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      // The message is just the name of the offending field, so rewording it changes what callers
      // get.
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  EXPECT_TRUE(store().get_plans().empty());

  const std::int64_t a = store().create_plan(" Morning ", " 1x2 ");
  const std::int64_t b = store().create_plan("Evening", "2x2");
  // The first plan was given as " Morning ", so this clash shows that names are trimmed before
  // they are compared. The failed attempt uses up no priority.
  EXPECT_THROW(store().create_plan("Morning", "1x1"), StoreError);
  const std::vector<PlanRecord> want{{a, "Morning", "1x2", 1}, {b, "Evening", "2x2", 2}};
  EXPECT_EQ(store().get_plans(), want);

  // Ids are never reused.
  store().delete_plan(b);
  // The plan just deleted had the highest id. SQLite would hand that id out again for a plain
  // rowid key, so this is the case that shows reuse.
  EXPECT_GT(store().create_plan("Night", "1x1"), b);
}

TEST_F(CandleStoreCatalogTest, MovePlanSwapsWithItsNeighbourAndRenumbers) {
  const std::int64_t a = store().create_plan("A", "1x1");
  const std::int64_t b = store().create_plan("B", "1x1");
  const std::int64_t c = store().create_plan("C", "1x1");
  // Leave a gap so renumbering is visible.
  raw().exec("UPDATE plans SET priority = priority * 10");
  struct Case {
    const char* name;
    std::int64_t plan;
    int direction;
    QStringList order;  // name|priority
  };
  // Each case starts from the order the one before left. Moves that do nothing also leave the gaps
  // of 10, 20, 30 alone; only a real swap renumbers from 1. The last case moves B back down, from
  // place 1 to 2.
  const Case cases[] = {
      {"first plan up does nothing", a, -1, {"A|10", "B|20", "C|30"}},
      {"last plan down does nothing", c, 1, {"A|10", "B|20", "C|30"}},
      {"unknown plan does nothing", 999, -1, {"A|10", "B|20", "C|30"}},
      {"second plan up takes priority 1", b, -1, {"B|1", "A|2", "C|3"}},
      {"direction 0 counts as down", b, 0, {"A|1", "B|2", "C|3"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    store().move_plan(k.plan, k.direction);
    QStringList got;
    for (const PlanRecord& p : store().get_plans()) got << QString("%1|%2").arg(p.name).arg(p.priority);
    EXPECT_EQ(got, k.order);
  }
}

// A plan has one chart per slot, so the second write to slot 2 replaces the first. A chart given
// without a timeframe gets M1.
TEST_F(CandleStoreCatalogTest, PlanChartsFollowTheirPlan) {
  const std::int64_t plan = store().create_plan("P", "2x2");
  const std::int64_t other = store().create_plan("Q", "1x1");
  store().set_plan_chart(plan, 2, " gbpusd ", " h1 ");
  store().set_plan_chart(plan, 1, "eurusd");
  store().set_plan_chart(plan, 3, "  ", "M5");  // empty symbol: nothing
  store().set_plan_chart(plan, 2, "usdjpy", "m15");
  store().set_plan_chart(other, 1, "XAUUSD", "D1");
  const std::map<std::int64_t, PlanChart> want{{1, {"EURUSD", "M1"}}, {2, {"USDJPY", "M15"}}};
  EXPECT_EQ(store().get_plan_charts(plan), want);
  // A slot cannot be filled for a plan that does not exist.
  EXPECT_THROW(store().set_plan_chart(12345, 1, "EURUSD", "M1"), StoreError);

  store().delete_plan(plan);
  EXPECT_TRUE(store().get_plan_charts(plan).empty());
  // Counts the whole table, so the one row left must be the chart of the other plan. Reading by
  // the deleted id alone would not show leftovers or losses elsewhere.
  EXPECT_EQ(raw().int_of("SELECT COUNT(*) FROM plan_charts"), 1);
  // The remaining plan was second and still holds priority 2 after the delete; this call closes
  // the gap.
  store().normalize_plan_priorities();
  EXPECT_EQ(store().get_plans(), (std::vector<PlanRecord>{{other, "Q", "1x1", 1}}));

  store().update_plan(other, " Renamed ", " 2x1 ");
  EXPECT_EQ(store().get_plans()[0], (PlanRecord{other, "Renamed", "2x1", 1}));
  const std::int64_t third = store().create_plan("Third", "1x1");
  // Renaming a plan to a name already taken is refused in the same way as creating a duplicate.
  EXPECT_THROW(store().update_plan(third, "Renamed", "1x1"), StoreError);
}

TEST_F(CandleStoreCatalogTest, UpsertChartUpdatesInPlaceAndKeepsItsDrawings) {
  store().upsert_chart(2, " eurusd ", " m5 ", true);
  RawDb db = raw();
  db.exec(
      "INSERT INTO drawings (drawing_id, symbol, type, owner_chart_id, points_json, props_json)"
      " VALUES ('d1', 'EURUSD', 'trend', 2, '[]', '{}')");
  // With the timestamp set to 0, the update is visible even if both upserts fall within the same
  // second.
  db.exec("UPDATE charts SET updated_at = 0");
  store().upsert_chart(2, "gbpusd", "", false);
  // The blank timeframe becomes M1 and does not keep the m5 stored before.
  EXPECT_EQ(db.rows("SELECT chart_id, symbol, tf, sync_tools_enabled FROM charts"), QStringList{"2|GBPUSD|M1|0"});
  EXPECT_GT(db.int_of("SELECT updated_at FROM charts"), 0);
  // A replace would have cascaded to the drawing row.
  EXPECT_EQ(db.int_of("SELECT COUNT(*) FROM drawings"), 1);

  // Ids below 1 are raised to 1, so this row and the next share an id and the later USDJPY wins.
  // The blank symbol after them writes nothing, and so no chart 3 appears.
  store().upsert_chart(0, "XAUUSD", "H1");
  store().upsert_chart(-4, "USDJPY", "H4");
  store().upsert_chart(3, "  ", "H4");
  EXPECT_EQ(db.rows("SELECT chart_id, symbol, tf FROM charts ORDER BY chart_id"),
            (QStringList{"1|USDJPY|H4", "2|GBPUSD|M1"}));
}

// The fallback is returned only for a key that is not there. An entry holding empty text counts as
// present, so its empty value comes back and not "dflt".
TEST_F(CandleStoreCatalogTest, KeyValueEntries) {
  EXPECT_EQ(store().get_kv("missing"), std::nullopt);
  EXPECT_EQ(store().get_kv("missing", QString("dflt")), QString("dflt"));
  store().set_kv("chart_panel_overrides", "{\"a\":1}");
  RawDb db = raw();
  // An old timestamp makes it visible that rewriting the entry refreshes it.
  db.exec("UPDATE kv_store SET updated_at = 5");
  store().set_kv("chart_panel_overrides", "{}");
  EXPECT_EQ(store().get_kv("chart_panel_overrides", QString("dflt")), QString("{}"));
  EXPECT_GT(db.int_of("SELECT updated_at FROM kv_store"), 5);
  store().set_kv("empty", "");
  EXPECT_EQ(store().get_kv("empty", QString("dflt")), QString(""));
  // Writing the same key twice updated one row, so two rows stand for two distinct keys.
  EXPECT_EQ(db.int_of("SELECT COUNT(*) FROM kv_store"), 2);
}

}  // namespace
}  // namespace orvanta::test
