/*
 * Checks how the rows of trade overlays make room for each other when their prices are close. Each
 * state goes into the fake first, an overlay for it is added to the scene, and sync_geometry()
 * then places the row. The results depend on the neighbours in the scene, so the order of the sync
 * calls matters.
 */
#include <gtest/gtest.h>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "trade_overlay_fixture.h"

namespace orvanta::test {
namespace {

using Overlay = ManagedTradeActionOverlayItem;

// Two open positions at nearby prices: each entry row (label and buttons)
// must stay readable, as stop and target rows already step aside.
class TradeLabelStackingTest : public TradeOverlayTest {
 protected:
  // The state is stored before the item is made, so the item never exists without one. The scene
  // owns the item afterwards.
  Overlay* add(const QString& id, const ManagedTradeOverlayState& s) {
    fake()->states.insert(id, s);
    auto* item = new Overlay(view_.get(), id);
    view_->plot_widget()->canvasScene()->addItem(item);
    return item;
  }
  // Right edge of a row that did not have to step aside: 8 units left of the price axis.
  double anchor() const { return view_->_right_axis_scene_rect().left() - 8.0; }
};

TEST_F(TradeLabelStackingTest, NearbyEntriesLayTheirRowsApart) {
  struct Case {
    const char* name;
    const char* role;
    double a_price, b_price;
    bool apart;  // b must step aside
  };
  const Case cases[] = {
      {"two entries at one price", "entry", 10.0, 10.0, true},
      {"two entries a few pixels apart", "entry", 10.0, 10.01, true},
      {"two pending orders at one price", "order", 10.0, 10.0, true},
      {"entries rows apart stay at the anchor", "entry", 10.0, 9.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run again by hand for each row, as gtest calls it once per test and the ids a and b repeat.
    SetUp();
    Overlay* a = add("a", state(c.role, c.a_price, "BUY 0.10  P/L -0.20", {"X"}));
    Overlay* b = add("b", state(c.role, c.b_price, "SELL 0.20  P/L +1.00", {"X"}));
    // b is laid out before and after a, so it can respond to a's final row.
    b->sync_geometry();
    a->sync_geometry();
    b->sync_geometry();
    ASSERT_TRUE(a->isVisible());
    ASSERT_TRUE(b->isVisible());
    EXPECT_DOUBLE_EQ(a->button_rect("X").right(), anchor()) << "the first keeps its place";
    if (c.apart) {
      EXPECT_LE(b->layout_union().right(), a->layout_union().left() + 1e-9);
      EXPECT_FALSE(b->label_rect().intersects(a->label_rect()));
    } else {
      EXPECT_DOUBLE_EQ(b->button_rect("X").right(), anchor());
    }
  }
}

// Entries side by side: a stop of the band pins left of both, not over one.
TEST_F(TradeLabelStackingTest, StopPinsBesideItsEntryAfterTheEntriesMoved) {
  Overlay* a = add("a", state("entry", 10.0, "BUY 0.10", {"X"}));
  Overlay* b = add("b", state("entry", 10.0, "BUY 0.20", {"X"}));
  Overlay* sl = add("s", state("sl", 10.0, "SL", {"X"}));
  a->sync_geometry();
  b->sync_geometry();
  sl->sync_geometry();
  ASSERT_FALSE(b->layout_union().intersects(a->layout_union()));
  // b is the leftmost entry here, so the gap of 5 is measured from b and not from a.
  EXPECT_NEAR(sl->layout_union().right(), b->layout_union().left() - 5, 1e-9);
  EXPECT_FALSE(sl->layout_union().intersects(a->layout_union()));
}

}  // namespace
}  // namespace orvanta::test
