// Chart panel trade bar: stored state restore, order types and the tools,
// collapse, Buy and Sell payloads, and mirroring the view's reports.

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "ui/panel/trade_bar.h"
#include "widgets/wheel_double_spin_box.h"

namespace orvanta::test {
namespace {

using ChartPanelTradeTest = ChartPanelTest;

// Drives the trade bar by restoring state, clicking buttons or passing in the view's reports, then
// compares the widgets with the JSON the panel emits. Type changes and collapsing report through
// trade_ui_changed, while Buy and Sell report through trade_action_requested. Restoring is silent
// unless asked to emit, so loading stored state does not look like a user's change. Each spy is
// attached before the action it counts. Hidden parts are checked with isHidden, which reads the
// widget's own state and does not need the panel on screen.
TEST_F(ChartPanelTradeTest, StoredStateRestoresWithoutEmitting) {
  struct Case {
    const char* name;
    Json state;
    bool open;
    QString type;
  };
  // A missing or unusable field falls back to open and market. Types are trimmed and lower-cased,
  // so "LIMIT " gives limit, and a numeric 0 counts as closed.
  const QList<Case> cases = {
      {"collapsed stop", Json{{"open", false}, {"trade_type", "stop"}}, false, "stop"},
      {"empty record", Json::object(), true, "market"},
      {"not a record", Json::array(), true, "market"},
      {"type with case and blanks", Json{{"trade_type", "LIMIT "}}, true, "limit"},
      {"unknown type", Json{{"trade_type", "oco"}}, true, "market"},
      {"open as a number", Json{{"open", 0}, {"trade_type", "market"}}, false, "market"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh panel per case, so that a fallback to open or market cannot be a leftover from the
    // case before.
    panel_.reset();
    ChartPanel& p = panel();
    QSignalSpy spy(&p, &ChartPanel::trade_ui_changed);
    p.set_trade_ui_state(c.state);
    EXPECT_EQ(spy.count(), 0);
    const Json s = p.trade_ui_state();
    EXPECT_EQ(s["open"], c.open);
    EXPECT_EQ(QString::fromStdString(s["trade_type"].get<std::string>()), c.type);
    EXPECT_EQ(p._trade_panel->handle_placeholder->isHidden(), c.open);
    // The comparison runs over every type button, so a second one left checked fails too.
    for (QToolButton* b : p._trade_panel->type_buttons()) {
      EXPECT_EQ(b->isChecked(), b->property("tradeTypeKey").toString() == c.type);
    }
  }
  ChartPanel& p = panel();
  QSignalSpy spy(&p, &ChartPanel::trade_ui_changed);
  p.set_trade_ui_state(Json{{"open", true}, {"trade_type", "limit"}}, true);
  ASSERT_EQ(spy.count(), 2);  // the collapse step and the final state
  // Only the last emission must carry the complete final state; the content of the first is not
  // checked.
  EXPECT_EQ(spy.last().at(0).value<Json>(), (Json{{"open", true}, {"trade_type", "limit"}}));
}

TEST_F(ChartPanelTradeTest, OrderTypesDriveToolAvailability) {
  ChartPanel& p = panel();
  TradeBar* bar = p._trade_panel;
  QSignalSpy spy(&p, &ChartPanel::trade_ui_changed);
  bar->parallel_btn->setChecked(true);
  ASSERT_TRUE(bar->parallel_btn->isChecked());

  bar->limit_btn->click();
  // Parallel belongs to market orders: leaving market unchecks, disables and hides it, together
  // with its row.
  EXPECT_FALSE(bar->parallel_btn->isChecked());
  EXPECT_FALSE(bar->parallel_btn->isEnabled());
  EXPECT_TRUE(bar->parallel_btn->isHidden());
  EXPECT_TRUE(bar->row_order->isHidden());
  // One emission in all: arming Parallel above reported nothing, only the type change did.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.last().at(0).value<Json>()["trade_type"], "limit");

  bar->limit_btn->click();  // already checked: nothing
  EXPECT_EQ(spy.count(), 1);

  bar->magic_btn->setChecked(true);
  bar->stop_btn->click();
  EXPECT_TRUE(bar->magic_btn->isChecked()) << "Magic stays armed across type changes";

  bar->market_btn->click();
  EXPECT_FALSE(bar->parallel_btn->isHidden());
  EXPECT_TRUE(bar->parallel_btn->isEnabled());
  // Returning to market offers Parallel again but does not re-arm it.
  EXPECT_FALSE(bar->parallel_btn->isChecked());
  EXPECT_FALSE(bar->row_order->isHidden());
}

TEST_F(ChartPanelTradeTest, ToolsExcludeEachOtherAndMirrorTheView) {
  ChartPanel& p = panel();
  TradeBar* bar = p._trade_panel;
  bar->magic_btn->setChecked(true);
  // Checking either tool releases the other; both directions are tried.
  bar->parallel_btn->setChecked(true);
  EXPECT_FALSE(bar->magic_btn->isChecked());
  bar->magic_btn->setChecked(true);
  EXPECT_FALSE(bar->parallel_btn->isChecked());

  struct Case {
    const char* tool;
    bool active;
    bool magic_after;
  };
  // The cases run in order on one button that starts checked. Reports about other tools leave it
  // so, whether active or not, and only the last, trimmed and matched without case, releases it.
  for (const Case& c : {Case{"trade_line_drag", false, true}, Case{"pending_line_drag", true, true},
                        Case{" MAGIC ", false, false}}) {
    SCOPED_TRACE(c.tool);
    p._on_trade_tool_mode_changed(c.tool, c.active);
    EXPECT_EQ(bar->magic_btn->isChecked(), c.magic_after);
  }
  p._on_trade_tool_mode_changed("parallel", true);
  EXPECT_TRUE(bar->parallel_btn->isChecked());
  // Magic is already off here, so clearing must also cope with a tool that is not armed.
  p.clear_trade_tools();
  EXPECT_FALSE(bar->parallel_btn->isChecked());
  EXPECT_FALSE(bar->magic_btn->isChecked());
}

TEST_F(ChartPanelTradeTest, ToolButtonsPulseOnlyOnTheirOwnToggle) {
  ChartPanel& p = panel();
  QToolButton* magic = p._trade_panel->magic_btn;
  magic->setChecked(true);
  // Running pulses are kept by button, and an entry goes away when its pulse ends, which is what
  // the wait below relies on.
  ASSERT_TRUE(p._trade_mini_anims.contains(magic));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p._trade_mini_anims.contains(magic); }, 2000));
  // The pulse must leave the icon at its normal size, or repeated toggles could change it for
  // good.
  EXPECT_EQ(magic->iconSize(), QSize(18, 18));
  // A report from the view moves the button without a pulse.
  p._on_trade_tool_mode_changed("magic", false);
  EXPECT_FALSE(magic->isChecked());
  EXPECT_FALSE(p._trade_mini_anims.contains(magic));
}

TEST_F(ChartPanelTradeTest, CollapseEmitsAndKeepsMagic) {
  ChartPanel& p = panel();
  TradeBar* bar = p._trade_panel;
  QSignalSpy spy(&p, &ChartPanel::trade_ui_changed);
  bar->magic_btn->setChecked(true);
  bar->toggle_btn->click();
  // Only the collapse is counted, so arming Magic emitted nothing.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.last().at(0).value<Json>()["open"], false);
  EXPECT_TRUE(bar->row_types->isHidden());
  EXPECT_FALSE(bar->handle_placeholder->isHidden());
  // Folded, the margins are an even 6; opened again, they are 8 with 34 on the right.
  EXPECT_EQ(bar->layout_main->contentsMargins(), QMargins(6, 6, 6, 6));
  EXPECT_TRUE(bar->magic_btn->isChecked());
  bar->toggle_btn->click();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.last().at(0).value<Json>()["open"], true);
  EXPECT_EQ(bar->layout_main->contentsMargins(), QMargins(8, 8, 34, 8));
}

TEST_F(ChartPanelTradeTest, BuyAndSellPayloads) {
  struct Case {
    const char* name;
    QStringList symbols;
    bool buy;
    double volume;
    bool emits;
  };
  // Both volumes are exact in binary and need at most two decimals, so the payload can be compared
  // for equality.
  const QList<Case> cases = {
      {"buy", {"EURUSD"}, true, 0.25, true},
      {"sell", {"xauusd"}, false, 1.5, true},
      {"no symbol", {}, true, 0.25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    ChartPanel& p = panel(c.symbols);
    QSignalSpy spy(&p, &ChartPanel::trade_action_requested);
    p._trade_panel->lot_input->setValue(c.volume);
    (c.buy ? p._trade_panel->buy_btn : p._trade_panel->sell_btn)->click();
    ASSERT_EQ(spy.count(), c.emits ? 1 : 0);
    // Must come before the payload is read: without a symbol both the spy and the symbol list are
    // empty, and indexing them would be invalid.
    if (!c.emits) continue;
    const Json payload = spy.at(0).at(0).value<Json>();
    // The whole object is compared, so an extra key fails as well. The symbol is sent in upper
    // case, xauusd as XAUUSD, and the type is the market default of a new panel.
    EXPECT_EQ(payload, (Json{{"symbol", c.symbols[0].toUpper().toStdString()},
                             {"side", c.buy ? "buy" : "sell"},
                             {"volume", c.volume},
                             {"trade_type", "market"}}));
  }
}

}  // namespace
}  // namespace orvanta::test
