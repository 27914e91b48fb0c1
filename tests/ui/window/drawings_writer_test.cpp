#include <atomic>
#include <memory>
#include <mutex>

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "storage/sqlite_db.h"
#include "support/qt_printers.h"
#include "ui/window/drawings_fixture.h"
#include "ui/window/main_window.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_shutdown.h"

namespace orvanta::test {
namespace {

using DrawingsWriterTest = DrawingsTest;

// What the writer thread was handed, in order.
struct WriteLog {
  std::mutex mutex;
  std::vector<DrawingsWriteItem> items;
  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return items.size();
  }
};

std::shared_ptr<WriteLog> record_writes(WindowDrawings& d) {
  auto log = std::make_shared<WriteLog>();
  d.set_drawings_writer([log](const DrawingsWriteItem& item) {
    std::lock_guard<std::mutex> lock(log->mutex);
    log->items.push_back(item);
  });
  return log;
}

QString list_text(const Json& shapes) {
  return QString::fromStdString(json_ordinary(Json{{"v", 2}, {"shapes", shapes}, {"ts", 0}}));
}

// Snapshots coalesce per owner and symbol until the one timer fires; keys
// keep the order in which they first changed.
TEST_F(DrawingsWriterTest, CoalescingQueuesOneEntryPerOwnerInFirstChangeOrder) {
  add_panel("EURUSD", "m5", true);
  add_panel("EURUSD", "H1", false);
  WindowDrawings& d = drawings();
  auto log = record_writes(d);
  QSignalSpy fired(d._shadow_drawings_flush_timer, &QTimer::timeout);
  for (int k = 0; k < 10; ++k) {
    d._shadow_queue_owned_drawings(1, "eurusd", list_text(Json::array({line("l" + QString::number(k), 1)})));
    if (k == 2) d._shadow_queue_owned_drawings(0, "EURUSD", list_text(Json::array()));
    EXPECT_TRUE(d._shadow_drawings_flush_timer->isActive());
  }
  EXPECT_EQ(d._shadow_drawings_flush_timer->interval(), 180);
  ASSERT_TRUE(fired.wait(5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return d._shadow_drawings_queue->unfinished_tasks() == 0; }, 5000));
  EXPECT_EQ(fired.count(), 1);
  ASSERT_EQ(log->size(), 2u);
  EXPECT_EQ(log->items[0].panel_idx, 1);
  EXPECT_EQ(log->items[0].symbol, "EURUSD");
  EXPECT_EQ(log->items[0].timeframe, "H1");
  EXPECT_EQ(log->items[0].tools_sync, 0);
  EXPECT_EQ(ids_of(log->items[0].snapshot), QStringList{"l9"});
  EXPECT_EQ(log->items[1].panel_idx, 0);
  EXPECT_EQ(log->items[1].timeframe, "M5");
  EXPECT_EQ(log->items[1].tools_sync, 1);
}

// An auto-RR box reaches the queue with the change, without the wait.
TEST_F(DrawingsWriterTest, AutoRrChangeFlushesAtOnce) {
  add_panel("EURUSD", "M5", false);
  WindowDrawings& d = drawings();
  d._get_trade_monitor_account_key = [] { return std::optional<QString>("trade-account:x"); };
  auto log = record_writes(d);
  for (const bool add : {true, false}) {
    SCOPED_TRACE(add ? "added" : "removed");
    const std::size_t before = log->size();
    emit_change(0, add ? Json::array({auto_rr("rr1", 0, "trade-account:x")}) : Json::array());
    EXPECT_TRUE(d._shadow_drawings_pending.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->size() == before + 1; }, 5000));
  }
}

// Every kind of row in its stored form, and the charts rows of the owners.
TEST_F(DrawingsWriterTest, RowsAndChartRowsTakeTheirStoredForm) {
  add_panel(" eurusd ", "h1", false);
  WindowDrawings& d = drawings();
  d._get_trade_monitor_account_key = [] { return std::optional<QString>("trade-account:demo:1"); };
  Json text = line("t1", 0);
  text["type"] = " Text ";
  text["text"] = "Grüße ✓";
  text["_boxBaseT1"] = 1699999000;
  Json untyped{{"id", "u1"}, {"src", 0}, {"type", ""}, {"pts", Json::array({Json::array({1, 2})})}, {"extra", true}};
  Json sltp = line("sl1", 0);
  sltp["style"]["tag"] = "trade_sltp";
  emit_change(0, Json::array({text, untyped, auto_rr("rr1", 0, "trade-account:demo:1"), sltp}), " eurusd ");
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  write_through();

  const auto rows = stored_drawings();
  ASSERT_EQ(rows.size(), 3u);
  struct Want {
    const char* id;
    const char* type;
    const char* points;
    Json props;
  };
  const Want wants[] = {
      {"rr1", "rr", "{\"t1\":1700000000,\"p1\":1.1,\"t2\":1700003600,\"p2\":1.2}",
       Json{{"style", {{"tag", "auto_rr_snapshot"}, {"account_key", "trade-account:demo:1"}}}}},
      {"t1", "text", "{\"t1\":1700000000,\"p1\":1.1,\"t2\":1700003600,\"p2\":1.11}",
       Json{{"locked", false},
            {"style", {{"color", "#2962ff"}, {"width", 2}}},
            {"text", "Grüße ✓"},
            {"_boxBaseT1", 1699999000}}},
      {"u1", "shape", "{\"pts\":[[1,2]]}", Json{{"extra", true}}},
  };
  for (const Want& want : wants) {
    SCOPED_TRACE(want.id);
    const auto row = stored(QString::fromLatin1(want.id));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->symbol, "EURUSD");
    EXPECT_EQ(row->type, QString::fromLatin1(want.type));
    EXPECT_EQ(row->owner_chart_id, 1);
    EXPECT_EQ(row->points_json, QString::fromUtf8(want.points));
    EXPECT_EQ(json_parse(row->props_json), std::optional<Json>(want.props));
    EXPECT_FALSE(row->props_json.contains(QLatin1Char(' ')) && want.props.dump().find(' ') == std::string::npos);
    EXPECT_FALSE(row->deleted_at.has_value());
    EXPECT_LE(std::abs(row->updated_at - now), 5);
  }
  EXPECT_TRUE(stored("t1")->props_json.contains(QStringLiteral("Grüße ✓")));
  EXPECT_EQ(chart_row(1), (ChartRow{"EURUSD", "H1", false}));

  // An owner with no open panel: "M1" and Sync on.
  d._shadow_queue_owned_drawings(5, "EURUSD", list_text(Json::array({line("far", 5)})));
  write_through();
  EXPECT_EQ(chart_row(6), (ChartRow{"EURUSD", "M1", true}));
  EXPECT_EQ(stored("far")->owner_chart_id, 6);
}

// A drawing id stored under another owner moves to the snapshot's owner;
// a snapshot without shapes soft-deletes the owner's rows.
TEST_F(DrawingsWriterTest, SnapshotsMoveAndDeleteRows) {
  store_->upsert_chart(3, "EURUSD", "M1", true);
  store_->upsert_drawings_batch({DrawingRow{"moved", "EURUSD", "trend", 3, "{}", "{}", {}}});
  WindowDrawings& d = drawings();
  d._shadow_apply_owned_snapshot_to_db(0, "EURUSD", "M5", 1, list_text(Json::array({line("moved", 0)})));
  EXPECT_EQ(stored("moved")->owner_chart_id, 1);
  EXPECT_FALSE(stored("moved")->deleted_at.has_value());
  d._shadow_apply_owned_snapshot_to_db(0, "EURUSD", "M5", 1, list_text(Json::array()));
  EXPECT_TRUE(stored("moved")->deleted_at.has_value());
}

// An unreadable snapshot is done without touching the rows.
TEST_F(DrawingsWriterTest, UnreadableSnapshotWritesNothing) {
  WindowDrawings& d = drawings();
  d._shadow_apply_owned_snapshot_to_db(0, "EURUSD", "M5", 1, list_text(Json::array({line("kept", 0)})));
  for (const char* text : {"garbage", "[]", "{\"v\":2}"}) {
    SCOPED_TRACE(text);
    d._shadow_apply_owned_snapshot_to_db(0, "EURUSD", "M5", 1, QString::fromLatin1(text));
    EXPECT_FALSE(stored("kept")->deleted_at.has_value());
  }
}

// 150 deleted rows of a symbol purge to the 100 most recently deleted.
TEST_F(DrawingsWriterTest, TrashIsPurgedToTheLimit) {
  store_->upsert_chart(1, "EURUSD", "M1", true);
  std::vector<DrawingRow> rows;
  for (int k = 0; k < 150; ++k) rows.push_back(DrawingRow{QStringLiteral("old%1").arg(k, 3, 10, QLatin1Char('0')),
                                                          "EURUSD", "trend", 1, "{}", "{}", {}});
  store_->upsert_drawings_batch(rows);
  {
    // Deleted in order, old000 longest ago.
    sqlite::Database db;
    db.open(store_->db_path);
    sqlite::Statement st = db.prepare("UPDATE drawings SET deleted_at = ?1 WHERE drawing_id = ?2");
    for (int k = 0; k < 150; ++k) {
      st.bind(1, static_cast<std::int64_t>(1600000000 + k)).bind(2, rows[static_cast<size_t>(k)].drawing_id);
      st.run();
      st.reset();
    }
  }
  store_->upsert_drawings_batch({DrawingRow{"live", "EURUSD", "trend", 1, "{}", "{}", {}}});
  WindowDrawings& d = drawings();
  d._shadow_apply_owned_snapshot_to_db(0, "EURUSD", "M1", 1, list_text(Json::array()));
  int deleted = 0;
  for (const StoredDrawing& row : stored_drawings("EURUSD")) deleted += row.deleted_at ? 1 : 0;
  EXPECT_EQ(deleted, 100);
  EXPECT_TRUE(stored("live").has_value());
  EXPECT_FALSE(stored("old050").has_value());
  EXPECT_TRUE(stored("old051").has_value());
}

// A store that blocks the writer does not hold the close: it ends after the
// wait and the join bound with the writer still busy; once the store frees,
// the writer finishes its entry and ends.
TEST_F(DrawingsWriterTest, BlockedStoreDoesNotHoldTheClose) {
  add_panel("EURUSD", "M5", false);
  WindowDrawings& d = drawings();
  MainWindow& w = window();
  // The control session writes to the store as it stops; stopped first, it
  // leaves the drawings writer the only one the lock holds up.
  w.feeds().stop_control_session();
  // The list is at hand, so the close's own flush reads and writes nothing.
  d._owned_drawings_by_panel_symbol[{0, "EURUSD"}] = list_text(Json::array({line("late", 0)}));
  sqlite::Database blocker;
  blocker.open(store_->db_path);
  blocker.exec("BEGIN EXCLUSIVE");
  w.shutdown().run();
  EXPECT_EQ(w.shutdown().run_count(), 1);
  EXPECT_EQ(d._shadow_drawings_queue->unfinished_tasks(), 1u);
  blocker.exec("COMMIT");
  ASSERT_TRUE(QTest::qWaitFor([&] { return d._shadow_drawings_queue->unfinished_tasks() == 0; }, 60000));
  EXPECT_TRUE(stored("late").has_value());
  EXPECT_TRUE(d.stop_writer(5000));
}

}  // namespace
}  // namespace orvanta::test
