#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "support/qt_printers.h"
#include "ui/window/drawings_fixture.h"
#include "ui/window/window_drawings.h"

namespace orvanta::test {
namespace {

using DrawingsSyncTest = DrawingsTest;

// Two members hold the same id: the union shows it once, where the lower
// index has it, with the higher index's content.
TEST_F(DrawingsSyncTest, SharedIdTakesFirstPlaceAndLastContent) {
  add_panel("EURUSD", "M5");
  add_panel("EURUSD", "H1");
  WindowDrawings& d = drawings();
  d._persist_owned_drawings(0, "EURUSD", Json::array({line("a", 0), line("shared", 0, 1.0), line("b", 0)}));
  d._persist_owned_drawings(1, "EURUSD", Json::array({line("c", 1), line("shared", 1, 2.0)}));
  const QString text = d._compute_synced_drawings_js("eurusd");
  EXPECT_EQ(ids_of(text), (QStringList{"a", "shared", "b", "c"}));
  EXPECT_EQ(shapes_of(text)[1]["p1"], 2.0);
  EXPECT_EQ(shapes_of(text)[1]["src"], 1);
  EXPECT_TRUE(text.startsWith(QStringLiteral("{\"v\": 2, \"shapes\": [")));
}

// A line drawn on either of an M5 and an H1 member shows on both.
TEST_F(DrawingsSyncTest, MembersOfDifferentTimeframesShareALine) {
  add_panel("EURUSD", "M5");
  add_panel("EURUSD", "H1");
  add_panel("XAUUSD", "M5");
  drawings();
  for (const int source : {0, 1}) {
    SCOPED_TRACE(source);
    const QString id = QStringLiteral("line%1").arg(source);
    QStringList before = ids_of(panels_[source].given.isEmpty() ? QString() : panels_[source].given.back());
    before.append(id);
    emit_change(source, [&] {
      Json shapes = Json::array();
      for (const QString& known : before) shapes.push_back(line(known, known == "line0" ? 0 : 1));
      return shapes;
    }());
    for (const int member : {0, 1}) EXPECT_TRUE(ids_of(panels_[member].given.back()).contains(id)) << member;
  }
  EXPECT_TRUE(panels_[2].given.isEmpty());
}

// Switching a member off keeps its own drawings and drops the others'; the
// others lose its drawings; switching it on brings both back.
TEST_F(DrawingsSyncTest, MemberSwitchedOffAndOn) {
  add_panel("EURUSD", "M5");
  add_panel("EURUSD", "H1");
  WindowDrawings& d = drawings();
  d._persist_owned_drawings(0, "EURUSD", Json::array({line("zero", 0)}));
  d._persist_owned_drawings(1, "EURUSD", Json::array({line("one", 1)}));
  d._broadcast_synced_drawings("EURUSD");

  panels_[1].sync = false;
  d._on_sync_tools_toggled(1, false);
  EXPECT_EQ(ids_of(panels_[1].given.back()), QStringList{"one"});
  EXPECT_EQ(ids_of(panels_[0].given.back()), QStringList{"zero"});
  EXPECT_EQ(store_->get_state("sync_tools_enabled:1"), "0");
  EXPECT_EQ(chart_row(2), (ChartRow{"EURUSD", "H1", false}));

  panels_[1].sync = true;
  d._on_sync_tools_toggled(1, true);
  for (const int member : {0, 1}) EXPECT_EQ(ids_of(panels_[member].given.back()), (QStringList{"zero", "one"}));
  EXPECT_EQ(store_->get_state("sync_tools_enabled:1"), "1");

  // A slot with no open panel stores the switch and does nothing else.
  const auto given = panels_[0].given.size();
  d._on_sync_tools_toggled(7, false);
  EXPECT_EQ(store_->get_state("sync_tools_enabled:7"), "0");
  EXPECT_EQ(panels_[0].given.size(), given);
}

// Another account's auto-RR box is not shown, and a change from a chart
// that never showed it keeps it stored.
TEST_F(DrawingsSyncTest, OtherAccountsAutoRrIsHiddenAndKept) {
  add_panel("EURUSD", "M5");
  add_panel("EURUSD", "H1");
  WindowDrawings& d = drawings();
  d._get_trade_monitor_account_key = [] { return std::optional<QString>("trade-account:b"); };
  d._persist_owned_drawings(0, "EURUSD", Json::array({line("plain", 0), auto_rr("rrA", 0, "trade-account:a"),
                                                       auto_rr("rrB", 0, " trade-account:b ")}));
  d._persist_owned_drawings(1, "EURUSD", Json::array({auto_rr("rrNone", 1, "")}));
  write_through();
  d._apply_drawings_to_panel(1);
  EXPECT_EQ(ids_of(panels_[1].given.back()), (QStringList{"plain", "rrB"}));

  // The member draws; its payload lacks the boxes it was not shown.
  emit_change(1, Json::array({line("plain", 0), auto_rr("rrB", 0, "trade-account:b"), line("new", 1)}));
  EXPECT_EQ(ids_of(d._load_owned_drawings(0, "EURUSD")), (QStringList{"plain", "rrB", "rrA"}));
  EXPECT_EQ(ids_of(d._load_owned_drawings(1, "EURUSD")), (QStringList{"new", "rrNone"}));
  write_through();
  for (const char* id : {"rrA", "rrNone", "rrB"}) EXPECT_FALSE(stored(id)->deleted_at.has_value()) << id;

  // Removing the shown box does delete it.
  emit_change(1, Json::array({line("plain", 0), line("new", 1)}));
  EXPECT_EQ(ids_of(d._load_owned_drawings(0, "EURUSD")), (QStringList{"plain", "rrA"}));
  EXPECT_TRUE(stored("rrB")->deleted_at.has_value());

  // Without a tradable account every box is hidden.
  d._get_trade_monitor_account_key = [] { return std::optional<QString>(); };
  d._apply_drawings_to_panel(0);
  EXPECT_EQ(ids_of(panels_[0].given.back()), (QStringList{"plain", "new"}));
}

TEST_F(DrawingsSyncTest, SavedSwitchValues) {
  WindowDrawings& d = drawings();
  struct Case {
    const char* value;  // nullptr: no key
    bool on;
  };
  const Case cases[] = {{nullptr, true}, {" OFF ", false}, {"0", false}, {"false", false}, {"No", false},
                        {"disabled", false}, {"2", true},  {"1", true},  {"", true}};
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    if (c.value) store_->set_state(QStringLiteral("sync_tools_enabled:%1").arg(slot), QString::fromLatin1(c.value));
    EXPECT_EQ(d._load_sync_tools_enabled(slot), c.on);
    ++slot;
  }
}

// A panel without a symbol and an unknown slot get nothing.
TEST_F(DrawingsSyncTest, ExportOfAPanelFollowsItsSwitch) {
  add_panel("EURUSD", "M5", false);
  add_panel("EURUSD", "H1", true);
  add_panel("", "H1", true);
  WindowDrawings& d = drawings();
  d._persist_owned_drawings(0, "EURUSD", Json::array({line("own", 0)}));
  d._persist_owned_drawings(1, "EURUSD", Json::array({line("synced", 1)}));
  EXPECT_EQ(ids_of(d._export_panel_drawings_sync(0)), QStringList{"own"});
  EXPECT_EQ(ids_of(d._export_panel_drawings_sync(1)), QStringList{"synced"});
  EXPECT_EQ(d._export_panel_drawings_sync(2), QString());
  EXPECT_EQ(d._export_panel_drawings_sync(9), QString());
  // A panel-local list stands in for an empty owned list.
  d._persist_local_drawings(0, "GBPUSD", "{\"v\": 2, \"shapes\": [{\"id\": \"loc\"}]}");
  panels_[0].symbol = "GBPUSD";
  EXPECT_EQ(ids_of(d._export_panel_drawings_sync(0)), QStringList{"loc"});
}

}  // namespace
}  // namespace orvanta::test
