/*
 * Covers the merging of locally tracked order records with the orders polled from the terminal,
 * and the panel that lists the outcome. Book rows are built from a poll, a map of records and an
 * account key; the panel is driven by passing whole snapshots to refresh() and reading back its
 * labels, cells and button signals. Tests that compare displayed times hold a UtcTime object,
 * since the text depends on the time zone.
 */
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "ui/trading/pending_orders_panel.h"
#include "ui/trading/utc_time_fixture.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

const QString ACCOUNT = QStringLiteral("trade-account:demo:1");

// Reduces rows to their tags so that one comparison checks both membership and order; "?" stands
// for a row without a tag.
QStringList tags(const Json& rows) {
  QStringList out;
  for (const Json& r : rows) out << QString::fromStdString(r.value("client_tag", std::string("?")));
  return out;
}

// Order 43 is tied to its record by the tag in its comment. Order 44 has no tag there and pairs
// with magic_aaaaaaaaaa, which agrees in symbol, side, volume and price. Order 42 matches no
// record and gets a tag made from its ticket, mt5-order-42.
TEST(PendingOrderBook, MergesTrackedRecordsWithThePoll) {
  const Json polled = J(R"([
    {"ticket": 42, "symbol": "EURUSD", "type": 2, "volume_current": 0.1, "price_open": 1.09, "sl": 1.08,
     "tp": 1.11, "time_setup_msc": 1700000300000, "comment": ""},
    {"ticket": 43, "symbol": "XAUUSD", "type": 3, "volume_current": 0.5, "price_open": 2100.0, "sl": 2110,
     "time_setup_msc": 1700000100000, "comment": "x orvanta-nexo:ext_1"},
    {"ticket": 44, "symbol": "GBPUSD", "type": 4, "volume_current": 0.2, "price_open": 1.3, "sl": 1.29,
     "time_setup_msc": 1700000200000, "comment": "Orvanta-magic"}
  ])");
  // Four entries must not appear: the draft, the record of another account, the one with an empty
  // key, and the value that is not an object. The USDJPY record has no client_tag, so its key
  // serves as one.
  const Json states = J(R"({
    "ext_1": {"client_tag": "ext_1", "symbol": "xauusd", "side": "sell", "order_kind": "sell_limit", "volume": 0.4,
              "price": 2101.0, "sl": null, "tp": 2000.0, "state": "placed", "account_key": "trade-account:demo:1",
              "placed_ms": 1700000100000},
    "magic_aaaaaaaaaa": {"client_tag": "magic_aaaaaaaaaa", "symbol": "GBPUSD", "side": "buy",
              "order_kind": "buy_stop", "volume": 0.2, "price": 1.3, "state": "placed", "order_ticket": 0},
    "magic_bbbbbbbbbb": {"symbol": "USDJPY", "side": "buy", "order_kind": "buy_limit", "volume": 1.0,
              "price": 150.0, "state": "Placing", "created_ms": 1700000400000},
    "draft_1": {"symbol": "EURUSD", "state": "draft", "price": 1.0},
    "other": {"symbol": "EURUSD", "account_key": "trade-account:demo:2", "price": 1.0},
    "": {"symbol": "EURUSD", "price": 1.0},
    "junk": 5
  })");
  const Json book = _pending_order_book_rows(polled, states, ACCOUNT);
  // Newest first: the unplaced USDJPY record by its creation time, then 42,
  // the matched GBPUSD order (44) and the tagged XAUUSD order (43).
  ASSERT_EQ(tags(book), QStringList({"magic_bbbbbbbbbb", "mt5-order-42", "magic_aaaaaaaaaa", "ext_1"}));

  // A record with no polled counterpart still gets a row, with ticket 0, its state in lower case
  // and the monitor's account key filled in. The _book_row flag tells it from a purely polled row
  // such as 42.
  const Json& placing = book[0];
  EXPECT_EQ(placing["ticket"], 0);
  EXPECT_EQ(placing["state"], "placing");
  EXPECT_EQ(placing["symbol"], "USDJPY");
  EXPECT_EQ(placing["account_key"], ACCOUNT.toStdString());
  EXPECT_EQ(placing["_book_row"], true);

  EXPECT_EQ(book[1]["_book_row"], false);
  // The record came with order_ticket 0; the match fills in the polled ticket.
  EXPECT_EQ(book[2]["ticket"], 44);
  EXPECT_EQ(book[2]["order_ticket"], 44);

  // Where both sides have a value the record's is used: volume 0.4 over the polled 0.5, and price
  // 2101 over 2100.
  const Json& tagged = book[3];
  EXPECT_EQ(tagged["ticket"], 43);
  EXPECT_EQ(tagged["symbol"], "XAUUSD");
  EXPECT_EQ(tagged["type_name"], "sell_limit");
  EXPECT_DOUBLE_EQ(tagged["volume_current"].get<double>(), 0.4);
  EXPECT_DOUBLE_EQ(tagged["price_open"].get<double>(), 2101.0);
  EXPECT_TRUE(tagged["sl"].is_null());  // the record's null wins over the book's stop
  EXPECT_DOUBLE_EQ(tagged["tp"].get<double>(), 2000.0);
  EXPECT_EQ(tagged["placed_ms"], 1700000100000);

  // Without an account key of its own, a record counts as the monitor's.
  EXPECT_EQ(_pending_order_book_rows(Json::array(), J(R"({"a": {"price": 1}})"), std::nullopt).size(), 1u);
  // A key that differs from the monitor's excludes the record, unlike a missing key.
  EXPECT_EQ(_pending_order_book_rows(Json::array(), J(R"({"a": {"account_key": "x"}})"), ACCOUNT).size(), 0u);
}

// Builds the healthy snapshot that the tests then vary. The update time corresponds to 2023-11-14
// 22:13:20 UTC, which the hint and table checks expect.
PendingOrdersSnapshot connected(const Json& orders, const Json& states = Json::object()) {
  PendingOrdersSnapshot s;
  s.connected = true;
  s.live_pending_orders = orders;
  s.pending_order_states = states;
  s.account_key = ACCOUNT;
  s.last_update_ms = 1700000000000;
  return s;
}

TEST(PendingOrdersPanelTest, StatusTableAndHint) {
  UtcTime utc;
  PendingOrdersPanel panel;
  PendingOrdersSnapshot s;
  // The order is there on purpose: while disconnected the table has to stay empty even if the
  // snapshot still carries rows.
  s.live_pending_orders = J(R"([{"ticket": 42, "symbol": "EURUSD", "type": 2}])");
  panel.refresh(s);
  EXPECT_EQ(panel.status_label()->text(), "Not connected to a Trade Account.");
  EXPECT_EQ(panel.hint_label()->text(), "Select a Trade Account from the Accounts tab and wait for -> Connected.");
  EXPECT_EQ(panel.table()->rowCount(), 0);

  panel.refresh(connected(Json::array()));
  EXPECT_EQ(panel.status_label()->text(), "Monitoring 0 pending order(s).");
  EXPECT_EQ(panel.hint_label()->text(), "No pending orders found in MetaTrader for the selected account.");

  PendingOrdersSnapshot failed = connected(J(R"([{"ticket": 42, "symbol": "EURUSD", "type": 2}])"));
  failed.last_error = "timeout";
  panel.refresh(failed);
  EXPECT_EQ(panel.status_label()->text(), "Refresh failed: timeout");
  // An error changes the status line but does not empty the table.
  EXPECT_EQ(panel.table()->rowCount(), 1);

  // Uses the alternative fields: type_name without type, volume_initial, price_current, and a
  // setup time in seconds. A stop of 0 is displayed as "-", and 1.0950 loses its trailing zero.
  panel.refresh(connected(J(R"([{"ticket": 42, "symbol": "EURUSD", "type_name": "buy_stop_limit",
      "volume_initial": 0.10, "price_current": 1.0950, "sl": 0, "tp": 1.2, "time_setup": 1700000000}])")));
  EXPECT_EQ(panel.status_label()->text(), "Monitoring 1 pending order(s).");
  EXPECT_EQ(panel.hint_label()->text(), "Last update: 22:13:20");
  const QStringList expected = {"42", "EURUSD", "BUY STOP LIMIT", "0.1", "1.095", "-", "1.2", "2023-11-14 22:13:20"};
  for (int c = 0; c < expected.size(); ++c) EXPECT_EQ(panel.table()->item(0, c)->text(), expected[c]) << c;
  EXPECT_EQ(panel.table()->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
  EXPECT_EQ(panel.table()->item(0, 1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
  EXPECT_EQ(panel.table()->columnWidth(PendingOrdersPanel::ACTION_COLUMN), 112);
}

TEST(PendingOrdersPanelTest, ButtonsCarryTheirOwnRow) {
  PendingOrdersPanel panel;
  panel.refresh(connected(J(R"([{"ticket": 42, "symbol": "EURUSD", "type": 2},
                               {"ticket": 43, "symbol": "XAUUSD", "type": 3}])")));
  QSignalSpy edits(&panel, &PendingOrdersPanel::edit_requested);
  QSignalSpy cancels(&panel, &PendingOrdersPanel::cancel_requested);
  auto button = [&](int row, const char* name) {
    return panel.table()->cellWidget(row, PendingOrdersPanel::ACTION_COLUMN)->findChild<QPushButton*>(name);
  };
  ASSERT_TRUE(button(0, "pendingEditBtn"));
  EXPECT_EQ(button(0, "pendingEditBtn")->width(), 38);
  EXPECT_EQ(button(0, "pendingDeleteBtn")->width(), 50);
  EXPECT_EQ(button(0, "pendingEditBtn")->focusPolicy(), Qt::NoFocus);
  // Clicked in the opposite order to the rows, and with different buttons, so a handler that used
  // the first or the latest row would report the wrong ticket.
  button(1, "pendingDeleteBtn")->click();
  button(0, "pendingEditBtn")->click();
  ASSERT_EQ(cancels.count(), 1);
  ASSERT_EQ(edits.count(), 1);
  // The polled order had no tag; the emitted row already carries the one derived from its ticket.
  EXPECT_EQ(pending_row_from_variant(cancels[0][0])["client_tag"], "mt5-order-43");
  EXPECT_EQ(pending_row_from_variant(edits[0][0])["ticket"], 42);
}

TEST(PendingOrdersPanelTest, ButtonStylesPerTheme) {
  EXPECT_TRUE(PendingOrdersPanel::_pending_order_button_style("edit", true).contains("#1D4ED8"));
  EXPECT_TRUE(PendingOrdersPanel::_pending_order_button_style("edit", false).contains("#E5E7EB"));
  EXPECT_TRUE(PendingOrdersPanel::_pending_order_button_style("delete", true).contains("#B91C1C"));
  EXPECT_TRUE(PendingOrdersPanel::_pending_order_button_style("delete", false).contains("font-size: 10px"));

  UtcTime utc;
  for (bool light : {false, true}) {
    QWidget host;
    host.setObjectName("host");
    host.setAttribute(Qt::WA_StyledBackground, true);
    host.setStyleSheet(QStringLiteral("QWidget#host { background: %1; }").arg(light ? "#ffffff" : "#0b1220"));
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new PendingOrdersPanel(&host);
    layout->addWidget(panel);
    host.resize(940, 250);
    // The theme is set before the refresh that creates the row buttons, and those buttons have to
    // come out in the matching style.
    panel->_apply_pending_orders_theme(light);
    panel->refresh(connected(J(R"([{"ticket": 42, "symbol": "EURUSD", "type": 2, "volume_current": 0.1,
        "price_open": 1.09, "sl": 1.08, "tp": 1.11, "time_setup": 1700000000}])")));
    EXPECT_EQ(panel->table()->cellWidget(0, 8)->findChild<QPushButton*>("pendingEditBtn")->styleSheet(),
              PendingOrdersPanel::_pending_order_button_style("edit", light));
    host.show();
    // Grabbing waits until the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QDir dir(QCoreApplication::applicationDirPath());
    // The images land beside the test executable under fixed names, so a later run overwrites
    // them.
    const QString path = dir.absoluteFilePath(QStringLiteral("pendings_%1.png").arg(light ? "light" : "dark"));
    EXPECT_TRUE(host.grab().save(path));
    std::printf("pendings grab: %s\n", path.toUtf8().constData());
  }
}

}  // namespace
}  // namespace orvanta::test
