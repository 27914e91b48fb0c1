/*
 * Writes pending-order records through the repaint call and checks where they are stored and when
 * the dock's table follows, then checks where the reference price for a new order comes from. A
 * record is filed under the given tag or, failing that, its own client_tag. The reference price is
 * the last alert price if there is one, otherwise the demo account's quote. The window is
 * destroyed before the demo repository is reset, as the repository is shared between tests.
 */
#include <QDateTime>
#include <QDockWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/trading/pending_orders_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_trade_accounts.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

class PendingOrderRecordsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
  }
  void TearDown() override {
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }
  WindowChartTrading& trading() { return window().chart_trading(); }
  // Needs the dock to have been opened first, because its pointer is used unchecked. A result of
  // -1 means another widget sits in the dock, as opposed to 0 for an empty table.
  int dock_rows() {
    auto* panel = qobject_cast<PendingOrdersPanel*>(trading()._pending_orders_window->widget());
    return panel ? panel->table()->rowCount() : -1;
  }
};

TEST_F(PendingOrderRecordsTest, RepaintStoresUnderItsTagAndRefreshesTheDockWhenAsked) {
  window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
  trading()._open_pending_orders_window();
  ASSERT_EQ(dock_rows(), 0);
  const Json record = J(R"({"chart_id": 1, "symbol": "EURUSD", "side": "buy", "order_kind": "BUY_LIMIT",
                            "price": 1.09, "sl": null, "volume": 0.1, "state": "placed", "order_ticket": 5})");
  trading()._pending_order_repaint_book_meta("magic_aaaaaaaaaa", record, 0, /*refresh_panel=*/false);
  ASSERT_TRUE(trading()._pending_order_states.contains("magic_aaaaaaaaaa"));
  EXPECT_EQ(trading()._pending_order_states["magic_aaaaaaaaaa"]["client_tag"], "magic_aaaaaaaaaa");
  EXPECT_EQ(dock_rows(), 0) << "the dock stays as it was";

  // The tag may come from the record; a home chart of 0 stores without a line.
  Json homeless = record;
  homeless["client_tag"] = "mt5-order-9";
  homeless["chart_id"] = 0;
  trading()._pending_order_repaint_book_meta("", homeless);
  EXPECT_TRUE(trading()._pending_order_states.contains("mt5-order-9"));
  // The refresh is on by default, so this call shows both records, including the first one, which
  // was stored without a refresh.
  EXPECT_EQ(dock_rows(), 2);

  // Without any tag nothing is stored.
  const std::size_t before = trading()._pending_order_states.size();
  // A tag of blanks counts as no tag, and this record carries no client_tag to fall back on.
  trading()._pending_order_repaint_book_meta(" ", J(R"({"symbol": "EURUSD", "price": 1.1})"));
  EXPECT_EQ(trading()._pending_order_states.size(), before);
}

TEST_F(PendingOrderRecordsTest, ReferencePriceFromAlertsElseTheQuote) {
  EXPECT_FALSE(trading()._get_pending_order_reference_price("EURUSD", "buy")) << "not connected";
  window().plans()._price_alert_last_price.insert("EURUSD", 1.2345);
  // The symbol is trimmed and put in capitals before the lookup. The alert price is returned
  // although no account is connected yet.
  EXPECT_EQ(trading()._get_pending_order_reference_price(" eurusd", "sell"), std::optional<double>(1.2345));
  window().plans()._price_alert_last_price.clear();

  // Integer division puts the bar on the start of its minute: 1700000059 / 60 * 60 gives
  // 1700000040.
  demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                           Json{{"time", QDateTime::currentSecsSinceEpoch() / 60 * 60}, {"close", 1.1}});
  window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
  const std::optional<double> buy = trading()._get_pending_order_reference_price("EURUSD", "buy");
  const std::optional<double> sell = trading()._get_pending_order_reference_price("EURUSD", "sell");
  ASSERT_TRUE(buy && sell);
  EXPECT_GE(*buy, *sell) << "a buy takes the ask, a sell the bid";
  EXPECT_NEAR(*sell, 1.1, 0.01);
}

}  // namespace
}  // namespace orvanta::test
