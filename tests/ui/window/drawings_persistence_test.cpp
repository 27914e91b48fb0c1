#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "support/qt_printers.h"
#include "ui/window/drawings_fixture.h"
#include "ui/window/window_drawings.h"

namespace orvanta::test {
namespace {

using DrawingsPersistenceTest = DrawingsTest;

Json owned_json(WindowDrawings& d, int idx, const QString& sym = QStringLiteral("EURUSD")) {
  return json_parse(d._load_owned_drawings(idx, sym)).value_or(Json());
}

// Deleting a panel's last drawing empties its list with the payload's ts
// and soft-deletes the row at once, before the writer has run.
TEST_F(DrawingsPersistenceTest, LastDrawingDeletedIsEmptiedAndSoftDeletedAtOnce) {
  add_panel("EURUSD", "M5", /*sync=*/false);
  WindowDrawings& d = drawings();
  emit_change(0, Json::array({line("a", 0)}));
  write_through();
  ASSERT_TRUE(stored("a").has_value());
  ASSERT_FALSE(stored("a")->deleted_at.has_value());

  emit_change(0, Json::array());
  EXPECT_EQ(owned_json(d, 0), (Json{{"v", 2}, {"shapes", Json::array()}, {"ts", 0}}));
  EXPECT_EQ(d._load_owned_drawings(0, "EURUSD"), QStringLiteral("{\"v\": 2, \"shapes\": [], \"ts\": 0}"));
  EXPECT_EQ(d._shadow_drawings_queue->unfinished_tasks(), 0u);
  ASSERT_EQ(d._shadow_drawings_pending.size(), 1u);  // the empty snapshot still waits
  ASSERT_TRUE(stored("a").has_value());
  EXPECT_TRUE(stored("a")->deleted_at.has_value());
  EXPECT_EQ(last_interacted_, 0);
}

// Which owners a change touches, with Sync on and off.
TEST_F(DrawingsPersistenceTest, ChangeTouchesTheSourceAndWithSyncItsGroup) {
  struct Case {
    const char* name;
    bool source_sync;
    bool other_emptied;
    bool broadcast;
  };
  const Case cases[] = {
      {"sync on: another member's drawings missing empties it", true, true, true},
      {"sync off: only the source changes, nothing is broadcast", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panels_.clear();
    destroy_window();
    reset_store();
    add_panel("EURUSD", "M5", c.source_sync);
    add_panel("eurusd ", "H1", true);
    WindowDrawings& d = drawings();
    d._persist_owned_drawings(0, "EURUSD", Json::array({line("mine", 0)}));
    d._persist_owned_drawings(1, "EURUSD", Json::array({line("theirs", 1)}));
    write_through();
    for (FakeDrawingsPanel& p : panels_) p.given.clear();

    // The payload keeps the source's own line and drops the other's.
    emit_change(0, Json::array({line("mine", 0, 1.5)}));
    EXPECT_EQ(ids_of(d._load_owned_drawings(0, "EURUSD")), QStringList{"mine"});
    const QStringList other = ids_of(d._load_owned_drawings(1, "EURUSD"));
    EXPECT_EQ(other.isEmpty(), c.other_emptied) << other.join(',').toStdString();
    ASSERT_TRUE(stored("theirs").has_value());
    EXPECT_EQ(stored("theirs")->deleted_at.has_value(), c.other_emptied);
    EXPECT_EQ(!panels_[0].given.isEmpty(), c.broadcast);
    EXPECT_EQ(!panels_[1].given.isEmpty(), c.broadcast);
    if (c.broadcast) { EXPECT_EQ(ids_of(panels_[1].given.back()), QStringList{"mine"}); }
  }
}

// A shape that names a panel beyond the open ones is neither stored nor
// compared; it is gone after the next broadcast.
TEST_F(DrawingsPersistenceTest, OwnerBeyondOpenPanelsIsIgnored) {
  add_panel("EURUSD", "M5");
  WindowDrawings& d = drawings();
  emit_change(0, Json::array({line("own", 0), line("stray", 4)}));
  EXPECT_EQ(ids_of(d._load_owned_drawings(0, "EURUSD")), QStringList{"own"});
  EXPECT_TRUE(d._load_owned_drawings(4, "EURUSD").isEmpty());
  EXPECT_EQ(d._owned_drawings_by_panel_symbol.count({4, "EURUSD"}), 0u);
  ASSERT_FALSE(panels_[0].given.isEmpty());
  EXPECT_EQ(ids_of(panels_[0].given.back()), QStringList{"own"});
  write_through();
  EXPECT_FALSE(stored("stray").has_value());
}

// Unreadable payloads change nothing: they would read as "no drawings".
TEST_F(DrawingsPersistenceTest, UnreadablePayloadChangesNothing) {
  add_panel("EURUSD", "M5", false);
  WindowDrawings& d = drawings();
  emit_change(0, Json::array({line("a", 0)}));
  write_through();
  const QString before = d._load_owned_drawings(0, "EURUSD");
  for (const char* text : {"", "not json", "[1, 2]", "{\"v\": 2}", "{\"v\": 2, \"shapes\": {}}"}) {
    SCOPED_TRACE(text);
    d._on_panel_drawings(0, "EURUSD", "M5", QString::fromUtf8(text));
    EXPECT_EQ(d._load_owned_drawings(0, "EURUSD"), before);
    EXPECT_FALSE(stored("a")->deleted_at.has_value());
  }
}

TEST_F(DrawingsPersistenceTest, ShapeMetaFillsIdAndOwner) {
  struct Case {
    const char* name;
    Json shape;
    const char* id_pattern;
    std::int64_t src;
  };
  const Case cases[] = {
      {"no id: type and up to 18 digits", Json{{"type", " Trend "}}, "^trend-[1-9][0-9]{0,17}$|^trend-0$", 3},
      {"blank id and type", Json{{"id", "  "}, {"type", ""}}, "^shape-[1-9][0-9]{0,17}$|^shape-0$", 3},
      {"id kept, src text", Json{{"id", "x1"}, {"src", "2"}}, "^x1$", 2},
      {"src that is no integer", Json{{"id", "x2"}, {"src", "abc"}}, "^x2$", 3},
      {"src a real", Json{{"id", "x3"}, {"src", 1.5}}, "^x3$", 3},
      {"src whole real", Json{{"id", "x4"}, {"src", 1.0}}, "^x4$", 1},
      {"src blank", Json{{"id", "x5"}, {"src", " "}}, "^x5$", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json shape = c.shape;
    WindowDrawings::_ensure_shape_meta(shape, 3);
    const QString id = QString::fromStdString(shape["id"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.id_pattern)).match(id).hasMatch()) << id.toStdString();
    ASSERT_TRUE(shape["src"].is_number_integer());
    EXPECT_EQ(shape["src"].get<std::int64_t>(), c.src);
  }
  // Two fills never give the same id.
  Json a{{"type", "box"}}, b{{"type", "box"}};
  WindowDrawings::_ensure_shape_meta(a, 0);
  WindowDrawings::_ensure_shape_meta(b, 0);
  EXPECT_NE(a["id"], b["id"]);
}

// Rows only under chart id 3 and one panel open: the panel adopts them and
// the writer moves them to chart id 1.
TEST_F(DrawingsPersistenceTest, OrphanedRowsAreAdoptedAndMoved) {
  store_->upsert_chart(3, "EURUSD", "H1", true);
  store_->upsert_drawings_batch({DrawingRow{"orphan", "EURUSD", "trend", 3, "{\"p1\":1.1}", "{\"locked\":false}", {}}});
  add_panel("EURUSD", "M5");
  WindowDrawings& d = drawings();
  d._apply_drawings_to_panel(0);
  ASSERT_FALSE(panels_[0].given.isEmpty());
  EXPECT_EQ(ids_of(panels_[0].given.back()), QStringList{"orphan"});
  const Json shape = shapes_of(panels_[0].given.back())[0];
  EXPECT_EQ(shape["src"], 0);
  EXPECT_EQ(shape["p1"], 1.1);
  EXPECT_EQ(store_->get_kv("drawings_migrated:EURUSD"), QStringLiteral("1"));
  write_through();
  ASSERT_TRUE(stored("orphan").has_value());
  EXPECT_EQ(stored("orphan")->owner_chart_id, 1);
  EXPECT_FALSE(stored("orphan")->deleted_at.has_value());
}

// A cached empty list gives way to the owner's active rows.
TEST_F(DrawingsPersistenceTest, ActiveRowsWinOverACachedEmptyList) {
  add_panel("EURUSD", "M5");
  WindowDrawings& d = drawings();
  d._owned_drawings_by_panel_symbol[{0, "EURUSD"}] = "{\"v\": 2, \"shapes\": [], \"ts\": 0}";
  store_->upsert_chart(1, "EURUSD", "M5", true);
  store_->upsert_drawings_batch({DrawingRow{"row1", "EURUSD", "hline", 1, "{\"p\":1.2}", "{}", {}}});
  EXPECT_EQ(ids_of(d._load_owned_drawings(0, "EURUSD")), QStringList{"row1"});
}

// The older union is split by owner once, emptied, flagged, never read again.
TEST_F(DrawingsPersistenceTest, OlderUnionIsMigratedOnce) {
  const Json older{{"v", 2}, {"shapes", Json::array({line("a0", 0), line("b1", 1), line("c0", 0)})}, {"ts", 1234}};
  store_->set_kv("drawings:EURUSD", QString::fromStdString(json_ordinary(older)));
  add_panel("EURUSD", "M5");
  WindowDrawings& d = drawings();
  const Json first = owned_json(d, 0);
  EXPECT_EQ(ids_of(QString::fromStdString(first.dump())), (QStringList{"a0", "c0"}));
  EXPECT_EQ(first["ts"], 1234);
  EXPECT_EQ(ids_of(d._owned_drawings_by_panel_symbol.at({1, "EURUSD"})), QStringList{"b1"});
  EXPECT_EQ(store_->get_kv("drawings:EURUSD"), QString());
  EXPECT_EQ(store_->get_kv("drawings_migrated:EURUSD"), QStringLiteral("1"));
  write_through();
  EXPECT_EQ(stored("b1")->owner_chart_id, 2);

  // A later start does not read the key again.
  store_->set_kv("drawings:EURUSD", QString::fromStdString(json_ordinary(
                                        Json{{"v", 2}, {"shapes", Json::array({line("late", 0)})}})));
  store_->soft_delete_drawing_ids({"a0", "b1", "c0"});
  d._owned_drawings_by_panel_symbol.clear();
  EXPECT_EQ(d._load_owned_drawings(0, "EURUSD"), QString());
  EXPECT_FALSE(store_->get_kv("drawings:EURUSD").value_or(QString()).isEmpty());
}

// Trade lines never reach a list; the stripped payload is the text itself
// when there is nothing to strip.
TEST_F(DrawingsPersistenceTest, ManagedTradeOverlaysAreNeverKept) {
  add_panel("EURUSD", "M5", false);
  WindowDrawings& d = drawings();
  Json sltp = line("sl", 0);
  sltp["style"]["tag"] = " Trade_SLTP ";
  Json pending = line("po", 0);
  pending["style"]["tag"] = "trade_pending_order";
  emit_change(0, Json::array({line("keep", 0), sltp, pending}));
  EXPECT_EQ(ids_of(d._load_owned_drawings(0, "EURUSD")), QStringList{"keep"});
  const QString plain = QStringLiteral("{\"v\":2,\"shapes\":[{\"id\":\"k\"}]}");
  EXPECT_EQ(WindowDrawings::_strip_managed_trade_overlays_from_payload(plain), plain);
  write_through();
  EXPECT_FALSE(stored("sl").has_value());
  EXPECT_FALSE(stored("po").has_value());
}

// The flush of open charts writes every panel's list through the writer and
// captures its view state.
TEST_F(DrawingsPersistenceTest, FlushOfOpenChartsWritesListsAndViewStates) {
  FakeDrawingsPanel& p = add_panel("EURUSD", "", false);
  p.view_state = "{\"engine\":\"native\",\"x\":[1,2],\"y\":[3,4]}";
  WindowDrawings& d = drawings();
  d._owned_drawings_by_panel_symbol[{0, "EURUSD"}] =
      QString::fromStdString(json_ordinary(Json{{"v", 2}, {"shapes", Json::array({line("f", 0)})}, {"ts", 5}}));
  d._flush_open_chart_states_best_effort();
  EXPECT_TRUE(d._shadow_drawings_pending.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return d._shadow_drawings_queue->unfinished_tasks() == 0; }, 10000));
  ASSERT_TRUE(stored("f").has_value());
  EXPECT_EQ(store_->get_kv("view_state:EURUSD:M1"), p.view_state);
}

}  // namespace
}  // namespace orvanta::test

namespace orvanta::test {
namespace {

// Without table mode the lists live in key/value entries; rows are read
// back at most once per owner and symbol.
TEST_F(DrawingsPersistenceTest, KeyValueModeKeepsListsInEntries) {
  FakeDrawingsPanel& p = add_panel("EURUSD", "M5", true);
  WindowDrawings& d = drawings();
  d._drawings_db_primary = false;
  d._shadow_drawings_restore_enabled = true;

  emit_change(0, Json::array({line("kv", 0)}));
  const QString owned = store_->get_kv("drawings_owned:0:EURUSD").value_or(QString());
  EXPECT_EQ(ids_of(owned), QStringList{"kv"});
  EXPECT_EQ(ids_of(store_->get_kv("drawings:EURUSD").value_or(QString())), QStringList{"kv"});
  d._owned_drawings_by_panel_symbol.clear();
  EXPECT_EQ(d._load_owned_drawings(0, "EURUSD"), owned);

  // Rows of another owner: one restore attempt per run.
  store_->upsert_chart(2, "EURUSD", "M1", true);
  store_->upsert_drawings_batch({DrawingRow{"r2", "EURUSD", "hline", 2, "{\"p\":1.3}", "{}", {}}});
  EXPECT_EQ(ids_of(d._load_owned_drawings(1, "EURUSD")), QStringList{"r2"});
  EXPECT_EQ(ids_of(store_->get_kv("drawings_owned:1:EURUSD").value_or(QString())), QStringList{"r2"});
  d._owned_drawings_by_panel_symbol.erase({1, "EURUSD"});
  store_->set_kv("drawings_owned:1:EURUSD", QString());
  EXPECT_EQ(d._load_owned_drawings(1, "EURUSD"), QString());

  // The flush keeps the view's export, without trade lines, as the union.
  p.exported = "{\"v\":2,\"shapes\":[{\"id\":\"ex\"},{\"id\":\"sl\",\"style\":{\"tag\":\"trade_sltp\"}}]}";
  d._flush_open_chart_states_best_effort();
  EXPECT_EQ(ids_of(store_->get_kv("drawings:EURUSD").value_or(QString())), QStringList{"ex"});
  d._persist_local_drawings(0, "EURUSD", "  {\"v\": 2, \"shapes\": [{\"id\": \"loc\"}]}");
  d._persist_local_drawings(0, "EURUSD", "not a list");
  EXPECT_EQ(ids_of(store_->get_kv("drawings_local:0:EURUSD").value_or(QString())), QStringList{"loc"});
}

}  // namespace
}  // namespace orvanta::test
