// Drawing rows, price alerts and alert events.

#include <cmath>
#include <limits>

#include "core/store_error.h"
#include "storage/candle_store_fixture.h"

namespace orvanta::test {
namespace {

// Starts each test with an open store and two EURUSD charts, ids 1 and 2. Drawings point to their
// owner chart by foreign key, so one owned by 1 or 2 can be stored and one owned by an unknown id
// cannot.
class CandleStoreRowsTest : public CandleStoreTest {
 protected:
  // The base SetUp goes first because it sets path_, which open_store needs.
  void SetUp() override {
    CandleStoreTest::SetUp();
    open_store();
    store().upsert_chart(1, "EURUSD", "M1");
    store().upsert_chart(2, "EURUSD", "H1");
  }
  CandleStore& store() { return *store_; }
  // Builds an active drawing. Type and props are the same in each row and deleted_at is empty, so
  // a test can compare a whole record.
  static DrawingRow row(const QString& id, std::int64_t owner = 1, const QString& points = "[1]",
                        const QString& symbol = "EURUSD") {
    return DrawingRow{id, symbol, "trend", owner, points, "{\"c\":1}", std::nullopt};
  }
  QStringList sorted(QStringList ids) {
    ids.sort();
    return ids;
  }
};

TEST_F(CandleStoreRowsTest, WritingADeletedDrawingReactivatesItWithTheNewContent) {
  store().upsert_drawings_batch({row("d1"), row("d2")});
  // The lower-case symbol and the blanks around d1 must still match the stored row, and the empty
  // id must not stop the deletion.
  store().soft_delete_drawings("eurusd", 1, {" d1 ", ""});
  ASSERT_TRUE(store().get_drawing_row("d1")->deleted_at.has_value());
  EXPECT_EQ(store().get_active_drawing_ids("EURUSD", 1), QStringList{"d2"});

  // The same id returns with another owner and other points. The write has to replace both and
  // clear deleted_at, or d1 would stay in the trash with new content.
  store().upsert_drawings_batch({row("d1", 2, "[9]")});
  const std::optional<DrawingRow> d1 = store().get_drawing_row(" d1 ");
  ASSERT_TRUE(d1);
  EXPECT_EQ(*d1, (DrawingRow{"d1", "EURUSD", "trend", 2, "[9]", "{\"c\":1}", std::nullopt}));
  EXPECT_EQ(sorted(store().get_active_drawing_ids("EURUSD", 1)), QStringList{"d2"});
  EXPECT_EQ(store().get_active_drawing_ids("EURUSD", 2), QStringList{"d1"});
  EXPECT_TRUE(store().get_recent_deleted_drawing_ids("EURUSD").isEmpty());
}

TEST_F(CandleStoreRowsTest, ABatchWithAnUnknownOwnerChartWritesNothing) {
  store().upsert_drawings_batch({row("keep")});
  // Chart 7 does not exist, so the third row breaks the foreign key. Valid rows stand before it
  // (a, b) and after it (keep), which shows that the batch is one transaction: a and b are rolled
  // back and keep holds its old points. The call itself does not throw.
  store().upsert_drawings_batch({row("a"), row("b"), row("orphan", 7), row("keep", 1, "[changed]")});
  EXPECT_EQ(store().get_active_drawing_ids("EURUSD", 1), QStringList{"keep"});
  EXPECT_EQ(store().get_drawing_row("keep")->points_json, "[1]");
  EXPECT_EQ(store().get_drawing_row("a"), std::nullopt);
  // The failed batch is not committed by a later write of another operation.
  store().set_state("after", "1");
  store().set_kv("after", "1");
  close_store();
  // Read through a second connection after the store is closed, so only committed rows count.
  EXPECT_EQ(raw().rows("SELECT drawing_id FROM drawings"), QStringList{"keep"});
}

TEST_F(CandleStoreRowsTest, SoftDeleteByOwnerOrByIdAndRestore) {
  store().upsert_drawings_batch({row("a", 1), row("b", 2)});
  store().soft_delete_drawings("EURUSD", 2, {"a"});  // another owner's id: nothing
  store().soft_delete_drawings("GBPUSD", 1, {"a"});  // another symbol: nothing
  EXPECT_TRUE(store().has_any_active_drawings("eurusd"));
  EXPECT_EQ(store().get_active_drawing_ids("EURUSD", 1), QStringList{"a"});

  // Deletion by id takes neither symbol nor owner, so one call reaches drawings of both charts.
  store().soft_delete_drawing_ids({"a", "b"});
  EXPECT_FALSE(store().has_any_active_drawings("EURUSD"));
  // A second deletion keeps the first deletion time.
  raw().exec("UPDATE drawings SET deleted_at = 100 WHERE drawing_id = 'a'");
  // The time 100 was set by hand because two deletions within one second would give equal times
  // and hide an overwrite.
  store().soft_delete_drawing_ids({"a"});
  EXPECT_EQ(store().get_drawing_row("a")->deleted_at, 100);

  // The unknown id does not fail the call, and b stays deleted since it is not in the list.
  store().restore_drawing_ids({"a", "missing"});
  EXPECT_EQ(store().get_active_drawing_ids("EURUSD", 1), QStringList{"a"});
  EXPECT_EQ(store().get_drawing_row("a")->deleted_at, std::nullopt);
}

TEST_F(CandleStoreRowsTest, TheTrashKeepsTheMostRecentlyDeletedPerSymbol) {
  store().upsert_chart(3, "GBPUSD", "M1");
  std::vector<DrawingRow> rows;
  QStringList ids;
  for (int i = 0; i < 150; ++i) {
    rows.push_back(row(QString("e%1").arg(i, 3, 10, QChar('0'))));
    ids << rows.back().drawing_id;
  }
  // Two rows that the EURUSD purge must leave alone: one of another symbol, deleted below, and one
  // that stays active.
  rows.push_back(row("g1", 3, "[]", "GBPUSD"));
  rows.push_back(row("active"));
  store().upsert_drawings_batch(rows);
  store().soft_delete_drawing_ids(ids);
  store().soft_delete_drawing_ids({"g1"});
  // Spread the deletion times: e000 deleted first, e149 last.
  RawDb db = raw();
  // One call deletes all 150 rows, so their times would be nearly equal and their order by time
  // unclear. The number in the id settles it: e050 gets 1000 + 50 = 1050. The pattern does not
  // match g1 or active.
  db.exec("UPDATE drawings SET deleted_at = 1000 + CAST(substr(drawing_id, 2) AS INTEGER) WHERE drawing_id LIKE 'e%'");

  // Without a count the purge keeps 100 deleted rows of the symbol: 150 - 100 = 50 go, e000 to
  // e049, so e050 is the oldest left.
  store().purge_deleted_drawings("eurusd");
  const QStringList recent = store().get_recent_deleted_drawing_ids("EURUSD", 500);
  ASSERT_EQ(recent.size(), 100);
  EXPECT_EQ(recent.first(), "e149");
  EXPECT_EQ(recent.last(), "e050");
  EXPECT_EQ(store().get_recent_deleted_drawing_ids("EURUSD").size(), 100);
  EXPECT_EQ(store().get_recent_deleted_drawing_ids("EURUSD", 0).size(), 100);
  EXPECT_EQ(store().get_recent_deleted_drawing_ids("EURUSD", 3), (QStringList{"e149", "e148", "e147"}));
  EXPECT_EQ(store().get_recent_deleted_drawing_ids("GBPUSD"), QStringList{"g1"});
  EXPECT_EQ(store().get_active_drawing_ids("EURUSD", 1), QStringList{"active"});

  store().purge_deleted_drawings("EURUSD", 2);
  EXPECT_EQ(store().get_recent_deleted_drawing_ids("EURUSD"), (QStringList{"e149", "e148"}));
}

TEST_F(CandleStoreRowsTest, ActiveReadsOrderByUpdateAndFillEmptyFields) {
  store().upsert_drawings_batch({row("late", 1), row("early", 2), row("gone", 1)});
  RawDb db = raw();
  // The times are set by hand since the batch writes its rows at about the same moment. The row
  // late is written first but gets the later time, so insertion order would give the wrong answer.
  // Its type and points are blanked to show the defaults used on reading.
  db.exec("UPDATE drawings SET updated_at = 50, type = '', points_json = '' WHERE drawing_id = 'late'");
  db.exec("UPDATE drawings SET updated_at = 10 WHERE drawing_id = 'early'");
  store().soft_delete_drawing_ids({"gone"});

  const std::vector<DrawingRow> all = store().get_active_drawings_for_symbol(" eurusd ");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].drawing_id, "early");
  EXPECT_EQ(all[0].owner_chart_id, 2);
  EXPECT_EQ(all[1], (DrawingRow{"late", "EURUSD", "shape", 1, "{}", "{\"c\":1}", std::nullopt}));
  const std::vector<DrawingRow> chart1 = store().get_active_drawings("EURUSD", 1);
  ASSERT_EQ(chart1.size(), 1u);
  EXPECT_EQ(chart1[0].drawing_id, "late");

  struct Empty {
    const char* name;
    QString symbol;
    std::int64_t owner;
  };
  // A blank symbol or an owner below 1 gives an empty result, not an error and not a list over all
  // charts.
  for (const Empty& e : {Empty{"blank symbol", "  ", 1}, Empty{"owner 0", "EURUSD", 0}, Empty{"owner -1", "EURUSD", -1}}) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(store().get_active_drawings(e.symbol, e.owner).empty());
    EXPECT_TRUE(store().get_active_drawing_ids(e.symbol, e.owner).isEmpty());
  }
  EXPECT_FALSE(store().has_any_active_drawings(""));
  EXPECT_EQ(store().get_drawing_row(""), std::nullopt);
}

TEST_F(CandleStoreRowsTest, DrawingOperationsSwallowFailures) {
  store().upsert_drawings_batch({row("a")});
  // This closes the store but keeps the object alive, so its methods can still be called. Writes
  // then do nothing and reads come back empty. Alerts differ: list_price_alerts throws in the same
  // state.
  store().close();
  EXPECT_NO_THROW(store().upsert_drawings_batch({row("b")}));
  EXPECT_NO_THROW(store().soft_delete_drawing_ids({"a"}));
  EXPECT_NO_THROW(store().purge_deleted_drawings("EURUSD"));
  EXPECT_EQ(store().get_drawing_row("a"), std::nullopt);
  EXPECT_TRUE(store().get_active_drawings_for_symbol("EURUSD").empty());
  EXPECT_FALSE(store().has_any_active_drawings("EURUSD"));
}

// ---- Alerts -------------------------------------------------------------------

TEST_F(CandleStoreRowsTest, CreatePriceAlertNormalisesOrRefuses) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Input and expected result of one call. The want_ fields are read only for stored cases, so the
  // refused ones carry fillers.
  struct Case {
    const char* name;
    QString symbol;
    double price;
    QString condition;
    std::int64_t owner;
    bool stored;
    QString want_condition;
    std::int64_t want_owner;
  };
  // Symbol and condition are trimmed and their case is normalised. An unknown or empty condition
  // falls back to cross and an owner below 1 to chart 1, so -3 becomes 1. A price of zero or less,
  // a NaN price or a blank symbol refuses the whole alert.
  const Case cases[] = {
      {"capitals and a trailing blank", "eurusd", 1.1, " CROSS_UP ", 2, true, "cross_up", 2},
      {"unknown condition", "EURUSD", 1.2, "above", 1, true, "cross", 1},
      {"empty condition", "EURUSD", 1.3, "", 0, true, "cross", 1},
      {"cross_down kept", "EURUSD", 1.4, "cross_down", -3, true, "cross_down", 1},
      {"zero price", "EURUSD", 0.0, "cross", 1, false, "", 0},
      {"negative price", "EURUSD", -1.0, "cross", 1, false, "", 0},
      {"NaN price", "EURUSD", nan, "cross", 1, false, "", 0},
      {"blank symbol", "   ", 1.0, "cross", 1, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = raw().int_of("SELECT COUNT(*) FROM price_alerts");
    const std::optional<std::int64_t> id = store().create_price_alert(c.symbol, c.price, c.condition, true, true,
                                                                      "note", c.owner);
    EXPECT_EQ(id.has_value(), c.stored);
    // Counting rows shows that a refused alert leaves nothing behind and an accepted one adds
    // exactly one row.
    EXPECT_EQ(raw().int_of("SELECT COUNT(*) FROM price_alerts"), before + (c.stored ? 1 : 0));
    if (!id) continue;
    const std::optional<PriceAlertRecord> r = store().get_price_alert(*id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->symbol, "EURUSD");
    EXPECT_EQ(r->condition, c.want_condition);
    EXPECT_EQ(r->owner_chart_id, c.want_owner);
    EXPECT_FALSE(r->sync_all_charts);
    EXPECT_EQ(r->triggered_at, std::nullopt);
    EXPECT_TRUE(r->created_at.has_value());
  }
}

TEST_F(CandleStoreRowsTest, UpdatePriceAlertAppliesOnlyValidChanges) {
  const std::int64_t id = *store().create_price_alert("EURUSD", 1.5, "cross", true, true, "old");
  // The price -1.0 is dropped as invalid and nothing else was given, so no change is left to write
  // and the result is false. With a valid note beside it, the next update drops only the price,
  // saves the note and reports success.
  EXPECT_FALSE(store().update_price_alert(id, -1.0));
  EXPECT_EQ(store().get_price_alert(id)->price, 1.5);
  EXPECT_TRUE(store().update_price_alert(id, -1.0, std::nullopt, std::nullopt, std::nullopt, QString("new")));
  PriceAlertRecord r = *store().get_price_alert(id);
  EXPECT_EQ(r.price, 1.5);
  EXPECT_EQ(r.note, "new");
  EXPECT_FALSE(store().update_price_alert(id));
  EXPECT_FALSE(store().update_price_alert(0, 2.0));

  EXPECT_TRUE(store().update_price_alert(id, 2.5, QString("CROSS_DOWN"), false, false, std::nullopt, true));
  r = *store().get_price_alert(id);
  EXPECT_EQ(r.price, 2.5);
  EXPECT_EQ(r.condition, "cross_down");
  EXPECT_FALSE(r.is_one_shot);
  EXPECT_FALSE(r.is_active);
  EXPECT_TRUE(r.sync_all_charts);
  EXPECT_EQ(r.owner_chart_id, 1);
  EXPECT_TRUE(store().set_price_alert_active(id, true));
  EXPECT_TRUE(store().get_price_alert(id)->is_active);
  EXPECT_TRUE(store().update_price_alert(9999, 3.0));  // no such row still reports success

  EXPECT_TRUE(store().mark_price_alert_triggered(id, 1234));
  EXPECT_EQ(store().get_price_alert(id)->triggered_at, 1234);
  EXPECT_TRUE(store().mark_price_alert_triggered(id));
  EXPECT_GT(*store().get_price_alert(id)->triggered_at, 1234);
  EXPECT_TRUE(store().get_price_alert(id)->is_active);  // triggering does not switch it off
}

TEST_F(CandleStoreRowsTest, ListPriceAlertsInItsFourOrders) {
  auto add = [&](const char* sym, double price, bool active) {
    return *store().create_price_alert(sym, price, "cross", true, active);
  };
  add("GBPUSD", 1.3, true);
  add("EURUSD", 1.2, false);
  add("EURUSD", 1.3, true);
  add("EURUSD", 1.1, true);
  add("AUDUSD", 0.6, false);
  struct Case {
    const char* name;
    QString symbol;
    bool include_inactive;
    QStringList want;  // symbol:price
  };
  // Sorted by symbol, then active before inactive, then rising price. That is why EURUSD 1.3
  // stands before 1.2, which is inactive. An empty symbol means all symbols here, while the
  // drawing reads return nothing for it.
  const Case cases[] = {
      {"symbol, with inactive", "eurusd", true, {"EURUSD:1.1", "EURUSD:1.3", "EURUSD:1.2"}},
      {"symbol, active only", "eurusd", false, {"EURUSD:1.1", "EURUSD:1.3"}},
      {"all, with inactive", "", true, {"AUDUSD:0.6", "EURUSD:1.1", "EURUSD:1.3", "EURUSD:1.2", "GBPUSD:1.3"}},
      {"all, active only", "", false, {"EURUSD:1.1", "EURUSD:1.3", "GBPUSD:1.3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList got;
    for (const PriceAlertRecord& r : store().list_price_alerts(c.symbol, c.include_inactive)) {
      got << QString("%1:%2").arg(r.symbol).arg(r.price);
    }
    EXPECT_EQ(got, c.want);
  }
  store().close();
  // On a closed store, listing and creating throw, while deleting and reading one alert show the
  // failure in their return value.
  EXPECT_THROW(store().list_price_alerts(), StoreError);
  EXPECT_THROW(store().create_price_alert("EURUSD", 1.0), StoreError);
  EXPECT_FALSE(store().delete_price_alert(1));
  EXPECT_EQ(store().get_price_alert(1), std::nullopt);
}

TEST_F(CandleStoreRowsTest, EventsArePurgedPerSymbolAndOutliveTheirAlert) {
  const std::int64_t alert = *store().create_price_alert("EURUSD", 1.1);
  // Fills EURUSD with 500 events at times 1001 to 1500, the number that the store keeps per
  // symbol.
  for (int i = 1; i <= 500; ++i) {
    ASSERT_TRUE(store().log_price_alert_event(alert, "eurusd", "cross", 1.1, 1.1001, "", 1000 + i));
  }
  ASSERT_TRUE(store().log_price_alert_event(0, "GBPUSD", " Cross_Up ", 1.3, 1.31, "g", 10));
  // Event 501 of EURUSD pushes out the oldest, time 1001, so the count stays 500 and the minimum
  // becomes 1002. The GBPUSD event has time 10, older than all of these, yet stays because the
  // limit is per symbol.
  ASSERT_TRUE(store().log_price_alert_event(alert, "EURUSD", "cross", 1.1, 1.1002, "", 2000));
  EXPECT_EQ(raw().int_of("SELECT COUNT(*) FROM price_alert_events WHERE symbol = 'EURUSD'"), 500);
  EXPECT_EQ(raw().int_of("SELECT MIN(triggered_at) FROM price_alert_events WHERE symbol = 'EURUSD'"), 1002);

  const std::vector<PriceAlertEventRecord> g = store().list_price_alert_events("gbpusd");
  ASSERT_EQ(g.size(), 1u);
  // An alert id of 0 is stored as no alert.
  EXPECT_EQ(g[0].alert_id, std::nullopt);
  EXPECT_EQ(g[0].condition, "cross_up");
  EXPECT_EQ(g[0].note, "g");

  const std::vector<PriceAlertEventRecord> e = store().list_price_alert_events("EURUSD", 3);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].triggered_at, 2000);
  EXPECT_EQ(e[1].triggered_at, 1500);
  EXPECT_EQ(e[0].hit_price, 1.1002);
  // The default limit is 200, a limit of 0 is raised to 1, and a huge one gives the 500 rows there
  // are.
  EXPECT_EQ(store().list_price_alert_events("EURUSD").size(), 200u);
  EXPECT_EQ(store().list_price_alert_events("EURUSD", 0).size(), 1u);
  EXPECT_EQ(store().list_price_alert_events("EURUSD", 100000).size(), 500u);

  EXPECT_TRUE(store().delete_price_alert(alert));
  EXPECT_EQ(store().get_price_alert(alert), std::nullopt);
  // Deleting an alert leaves its events with their alert_id, so that id may point to a row that is
  // gone.
  EXPECT_EQ(store().list_price_alert_events("EURUSD", 1)[0].alert_id, alert);

  store().purge_price_alert_events("EURUSD", 10);
  EXPECT_EQ(store().list_price_alert_events("EURUSD", 2000).size(), 10u);
  EXPECT_TRUE(store().clear_price_alert_events("eurusd"));
  EXPECT_TRUE(store().list_price_alert_events("EURUSD").empty());
  EXPECT_EQ(store().list_price_alert_events("GBPUSD").size(), 1u);
}

TEST_F(CandleStoreRowsTest, LogPriceAlertEventRefusesBadInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An empty when asks the store for the current time, unlike 0, which is refused.
  struct Case {
    const char* name;
    QString symbol;
    double threshold;
    double hit;
    std::optional<std::int64_t> when;
    bool ok;
  };
  const Case cases[] = {
      {"time 0", "EURUSD", 1.0, 1.0, 0, false},
      {"negative time", "EURUSD", 1.0, 1.0, -5, false},
      {"NaN threshold", "EURUSD", nan, 1.0, 10, false},
      {"NaN hit price", "EURUSD", 1.0, nan, 10, false},
      {"blank symbol", " ", 1.0, 1.0, 10, false},
      {"no time: now", "EURUSD", 1.0, 1.0, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No alert 3 was created here: an event can be logged without a matching alert row. The empty
    // condition is stored as cross.
    EXPECT_EQ(store().log_price_alert_event(3, c.symbol, "", c.threshold, c.hit, "", c.when), c.ok);
  }
  const std::vector<PriceAlertEventRecord> e = store().list_price_alert_events("EURUSD");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].condition, "cross");
  EXPECT_EQ(e[0].alert_id, 3);
  EXPECT_GT(*e[0].triggered_at, 1600000000);
  EXPECT_FALSE(store().clear_price_alert_events(""));
}

}  // namespace
}  // namespace orvanta::test
