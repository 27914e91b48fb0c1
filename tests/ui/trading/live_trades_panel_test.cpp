/*
 * Feeds LiveTradesPanel with hand-written snapshots and checks what its labels, table and close
 * buttons then show. Many tests start from two_positions(), change what the case is about, call
 * refresh and read the widgets back. Rows follow the newest time, not the order of the snapshot,
 * so its entry 0 ends up in row 1 and its entry 1 in row 0. Sorting and the summary line are
 * tested as plain functions, without a panel.
 */
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "support/qt_printers.h"
#include "ui/trading/utc_time_fixture.h"
#include "ui/trading/live_trades_panel.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

const char* NOT_CONNECTED_HINT = "Select a Trade Account from the Accounts tab and wait for -> Connected.";
const QString SEP = QStringLiteral("   |   ");

QPushButton* close_button(const LiveTradesPanel& panel, int row) {
  QWidget* cell = panel.table()->cellWidget(row, LiveTradesPanel::ACTION_COLUMN);
  // A missing cell widget, or one that is not the close wrapper, gives null. Fetch the button
  // again after a refresh, which may replace it.
  if (!cell || cell->objectName() != "liveTradesCloseWrap") return nullptr;
  return cell->findChild<QPushButton*>(QStringLiteral("liveTradesCloseBtn"));
}

QString cell(const LiveTradesPanel& panel, int row, int col) {
  const QTableWidgetItem* item = panel.table()->item(row, col);
  return item ? item->text() : QStringLiteral("<none>");
}

// The two entries take different forms: the id is in ticket or position, and sl and tp are
// numbers, 0 or null. The first has a time_update 100 s after its time, the second only a time 500
// s after it, which makes the second the newer one.
LiveTradesSnapshot two_positions() {
  LiveTradesSnapshot s;
  s.connected = true;
  s.positions = J(R"([
    {"ticket": 101, "symbol": "EURUSD", "type": 0, "volume": 0.10, "price_open": 1.23450, "sl": 0, "tp": null,
     "swap": -3.2, "profit": 12.5, "time": 1700000000, "time_update": 1700000100},
    {"position": 202, "symbol": "XAUUSD", "type": 1, "volume": 1, "price_open": 1990.5, "sl": 2000.25, "tp": 1950,
     "swap": 0, "profit": 0, "time": 1700000500}
  ])");
  s.pending_orders = J(R"([{"ticket": 7}])");
  return s;
}

TEST(LiveTradesPanel, NotConnectedShowsNoRowsAndTheHint) {
  LiveTradesPanel panel;
  // The snapshot still carries positions and an error, yet neither may show while it is not
  // connected.
  LiveTradesSnapshot s = two_positions();
  s.connected = false;
  s.last_error = QStringLiteral("terminal is offline");
  panel.refresh(s);
  EXPECT_EQ(panel.status_label()->text(), "Not connected to a Trade Account.");
  EXPECT_EQ(panel.table()->rowCount(), 0);
  EXPECT_EQ(panel.hint_label()->text(), NOT_CONNECTED_HINT);
}

TEST(LiveTradesPanel, StatusLines) {
  struct Case {
    const char* name;
    LiveTradesSnapshot snap;
    const char* status;
  };
  LiveTradesSnapshot empty;
  empty.connected = true;
  LiveTradesSnapshot failed = two_positions();
  failed.last_error = QStringLiteral("<b>terminal is offline</b>");
  const Case cases[] = {
      {"before the first poll", empty, "Monitoring 0 open position(s)."},
      {"two positions", two_positions(), "Monitoring 2 open position(s)."},
      {"last poll failed", failed, "Refresh failed: <b>terminal is offline</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveTradesPanel panel;
    panel.refresh(c.snap);
    EXPECT_EQ(panel.status_label()->text(), c.status);
    EXPECT_EQ(panel.status_label()->textFormat(), Qt::PlainText);
  }
  LiveTradesPanel panel;
  panel.refresh(empty);
  EXPECT_EQ(panel.hint_label()->text(), "Open 0" + SEP + "Pending 0");
  LiveTradesPanel kept;
  kept.refresh(failed);
  EXPECT_EQ(kept.table()->rowCount(), 2) << "the last positions stay listed";
}

TEST(LiveTradesPanel, RowsNewestFirstWithTheirFormats) {
  UtcTime utc;
  LiveTradesPanel panel;
  panel.refresh(two_positions());
  ASSERT_EQ(panel.table()->rowCount(), 2);
  // Row 0 is ticket 202, as 1700000500 is later than the 1700000100 of ticket 101; in UTC they
  // read 22:21:40 and 22:15:00. Prices and volumes lose trailing zeros (0.10 to 0.1), swap and
  // profit keep two decimals, a gain gets a plus, and an sl of 0 or a null tp shows as a dash.
  const char* rows[2][10] = {
      {"202", "XAUUSD", "SELL", "1", "1990.5", "2000.25", "1950", "0.00", "0.00", "2023-11-14 22:21:40"},
      {"101", "EURUSD", "BUY", "0.1", "1.2345", "-", "-", "-3.20", "+12.50", "2023-11-14 22:15:00"},
  };
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 10; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
      EXPECT_EQ(cell(panel, r, c), QString::fromUtf8(rows[r][c]));
      EXPECT_EQ(panel.table()->item(r, c)->textAlignment(), Qt::AlignCenter);
    }
  }
  // P/L: bold, coloured by sign, with a label cell over it.
  const QTableWidgetItem* gain = panel.table()->item(1, LiveTradesPanel::PL_COLUMN);
  EXPECT_TRUE(gain->font().bold());
  EXPECT_EQ(gain->foreground().color().name(), "#4ade80");
  auto* label = panel.table()->cellWidget(1, LiveTradesPanel::PL_COLUMN)->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "+12.50");
  EXPECT_NE(label->styleSheet().indexOf("color: #4ade80"), -1);
  const QTableWidgetItem* flat = panel.table()->item(0, LiveTradesPanel::PL_COLUMN);
  EXPECT_EQ(flat->foreground().style(), Qt::NoBrush) << "zero is not coloured";
  EXPECT_EQ(panel.table()->cellWidget(0, LiveTradesPanel::PL_COLUMN)->findChild<QLabel*>()->styleSheet().indexOf(
                "color:"),
            -1);

  panel._apply_live_trades_theme(true);
  LiveTradesSnapshot loss = two_positions();
  // Entry 0 is ticket 101, shown in row 1. The theme is set before the refresh, so the loss takes
  // the light theme's red.
  loss.positions[0]["profit"] = -4;
  panel.refresh(loss);
  EXPECT_EQ(panel.table()->item(1, LiveTradesPanel::PL_COLUMN)->foreground().color().name(), "#b91c1c");
}

TEST(LiveTradesPanel, EqualTimesKeepThePollOrder) {
  // The sort times are 50, 80, 50, 80 and none: time_update comes first, and time takes over when
  // it is null or absent. Newest first gives 2 and 4, then 1 and 3, each pair in its poll order,
  // and 5 without a time comes last.
  const Json sorted = _sorted_live_positions(J(R"([
    {"ticket": 1, "time": 50}, {"ticket": 2, "time_update": 80}, {"ticket": 3, "time": 50},
    {"ticket": 4, "time_update": null, "time": 80}, {"ticket": 5}])"));
  std::vector<int> tickets;
  for (const Json& p : sorted) tickets.push_back(p["ticket"].get<int>());
  EXPECT_EQ(tickets, (std::vector<int>{2, 4, 1, 3, 5}));
}

TEST(LiveTradesPanel, CloseButtons) {
  LiveTradesPanel panel;
  LiveTradesSnapshot s = two_positions();
  // Time 1 puts this position in the last row, and its ticket 0 leaves the button there disabled.
  // Ticket 202 in row 0 is being closed, so its button shows a disabled ellipsis; only 101 in row
  // 1 can be clicked.
  s.positions.push_back(J(R"({"ticket": 0, "symbol": "GBPUSD", "time": 1})"));
  s.close_inflight.insert(202);
  panel.refresh(s);
  ASSERT_EQ(panel.table()->rowCount(), 3);
  struct Case {
    int row;
    const char* text;
    bool enabled;
  };
  const Case cases[] = {{0, "\u2026", false}, {1, "\u00d7", true}, {2, "\u00d7", false}};
  for (bool light : {false, true}) {
    // No refresh follows, so the theme call itself must leave the buttons in the table with the
    // right style. The button is looked up anew for each case.
    panel._apply_live_trades_theme(light);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "row " << c.row << (light ? " light" : " dark"));
      QPushButton* b = close_button(panel, c.row);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
      EXPECT_EQ(b->isEnabled(), c.enabled);
      EXPECT_EQ(b->size(), QSize(24, 22));
      EXPECT_NE(b->styleSheet().indexOf(light ? "#B91C1C" : "#FFFFFF"), -1);
    }
  }
}

TEST(LiveTradesPanel, DoubleClickOnCloseAsksOnce) {
  LiveTradesPanel panel;
  panel.show();
  panel.refresh(two_positions());
  QSignalSpy spy(&panel, &LiveTradesPanel::close_requested);
  QPushButton* b = close_button(panel, 1);
  ASSERT_NE(b, nullptr);
  // A double click delivers two clicks, and a third follows. The first one has to mark the row as
  // closing, so that the others emit nothing.
  QTest::mouseDClick(b, Qt::LeftButton);
  QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toLongLong(), 101);
  EXPECT_EQ(spy.at(0).at(1).toString(), "EURUSD");
  EXPECT_EQ(b->text(), QString::fromUtf8("\u2026"));

  // A listener that rebuilds the rows from inside the click is safe.
  QObject::connect(&panel, &LiveTradesPanel::close_requested, &panel, [&panel] {
    // This rebuild runs while the clicked button is still handling its own click, so the old
    // button must not be deleted before the call returns.
    LiveTradesSnapshot s = two_positions();
    s.close_inflight.insert(202);
    panel.refresh(s);
  });
  QTest::mouseClick(close_button(panel, 0), Qt::LeftButton);
  EXPECT_EQ(spy.count(), 2);
  // Carries out deletions put off with deleteLater; the button is then fetched again, since the
  // clicked one may be gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(close_button(panel, 0)->text(), QString::fromUtf8("\u2026"));
}

TEST(LiveTradesPanel, SummaryLine) {
  UtcTime utc;
  const Json two = two_positions().positions;
  struct Case {
    const char* name;
    Json positions;
    const char* info;
    std::int64_t updated_ms;
    std::int64_t info_ms;
    QStringList parts;
  };
  // With balance and equity the float is their difference: 1012.345 - 1000 shows as +12.35.
  // Without them it is the sum of profit and swap: 12.5 - 3.2 = 9.30. A margin of 0 with an equity
  // gives an infinite level; without an equity the level 12 is shown as given. An absent value, or
  // a margin of "n/a", leaves its part out, and Updated goes when both times are 0.
  const Case cases[] = {
      {"demo account without positions", Json::array(),
       R"({"balance": 10000, "equity": 10000, "margin": 0, "margin_free": 10000, "margin_level": 0})",
       1700000000000LL, 0,
       {"Balance 10000.00", "Equity 10000.00", "Margin 0.00", "Free 10000.00", "Margin Level \u221e", "Float 0.00",
        "Open 0", "Pending 1", "Updated 22:13:20"}},
      {"level from the account", two,
       R"({"balance": 1000, "equity": 1012.345, "margin": 40, "free_margin": 972.3, "margin_level": 2530.86})", 0,
       1700000061000LL,
       {"Balance 1000.00", "Equity 1012.35", "Margin 40.00", "Free 972.30", "Margin Level 2530.86%", "Float +12.35",
        "Open 2", "Pending 1", "Updated 22:14:21"}},
      {"float from the positions", two, R"({"margin": "n/a", "margin_level": "inf"})", 0, 0,
       {"Margin Level \u221e", "Float +9.30", "Open 2", "Pending 1"}},
      {"no equity, no infinite level", Json::array(), R"({"margin": 0, "margin_level": 12})", 0, 0,
       {"Margin 0.00", "Margin Level 12.00%", "Open 0", "Pending 1"}},
      {"nothing known", Json::array(), "{}", 0, 0, {"Open 0", "Pending 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_build_live_trades_summary_line(c.positions, J(R"([{"ticket": 9}])"), J(c.info), c.updated_ms,
                                              c.info_ms),
              c.parts.join(SEP));
  }
}

TEST(LiveTradesPanel, LayoutAndSettings) {
  QDockWidget dock;
  auto* panel = new LiveTradesPanel();
  dock.setWidget(panel);
  QTableWidget* t = panel->table();
  EXPECT_EQ(panel->objectName(), "liveTradesFrame");
  EXPECT_EQ(t->objectName(), "liveTradesTable");
  EXPECT_EQ(t->columnCount(), 11);
  EXPECT_EQ(t->columnWidth(LiveTradesPanel::PL_COLUMN), 220);
  EXPECT_EQ(t->columnWidth(LiveTradesPanel::ACTION_COLUMN), 56);
  // The first column follows its contents only until a refresh; after it all 11 columns are fixed,
  // as checked below.
  EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
  EXPECT_EQ(t->selectionMode(), QAbstractItemView::NoSelection);
  EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(t->showGrid());
  EXPECT_FALSE(t->verticalHeader()->isVisible());
  EXPECT_EQ(t->focusPolicy(), Qt::NoFocus);

  t->horizontalHeader()->resizeSection(LiveTradesPanel::PL_COLUMN, 300);
  panel->refresh(two_positions());
  EXPECT_EQ(t->columnWidth(LiveTradesPanel::PL_COLUMN), 300) << "a wider P/L column is kept";
  EXPECT_GE(t->columnWidth(LiveTradesPanel::ACTION_COLUMN), 54);
  for (int c = 0; c < 11; ++c) EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed) << c;
  EXPECT_GE(t->verticalHeader()->defaultSectionSize(), 32);
  // Nothing in the test gives the dock a minimum, so this size has to come from the panel it
  // holds.
  EXPECT_EQ(dock.minimumSize(), QSize(360, 210));

  panel->_apply_live_trades_theme(false);
  EXPECT_NE(panel->styleSheet().indexOf("rgba(255,213,74,140)"), -1);
  panel->_apply_live_trades_theme(true);
  EXPECT_NE(panel->styleSheet().indexOf("rgba(0,0,0,46)"), -1);
}

}  // namespace
}  // namespace orvanta::test
