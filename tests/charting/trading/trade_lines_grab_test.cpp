// A buy position's entry, stop and target lines with their overlays and
// labels, and a placed pending order with its stop and target, grabbed
// offscreen. The picture is written next to the test program.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include <QCoreApplication>
#include <QDir>

#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/view/drawing_render_info.h"
#include "trade_lines_fixture.h"

namespace orvanta::test {
namespace {

using TradeLinesGrabTest = TradeLinesTest;

TEST_F(TradeLinesGrabTest, PositionAndPendingOrderLinesWithOverlays) {
  // One tick of 0.00001 is worth 1.0 per unit of volume. The badge texts below are literals that
  // agree with this: the stop is 0.003 away, which is 300 ticks, times volume 0.1 gives 30.00.
  const Json money = Json{{"trade_tick_size", 0.00001}, {"trade_tick_value", 1.0}};
  Json entry = position_line("entry", 1.1, money);
  entry["style"].update(Json{{"strokeColor", "#3b82f6"}, {"text", "BUY 0.10"}, {"profitBadgeText", "P/L +4.20"},
                             {"profitBadgeTextColor", "#6DFF98"}});
  Json sl = position_line("sl", 1.097, money);
  sl["style"].update(Json{{"strokeColor", "#FF3B30"}, {"text", "SL"}, {"profitBadgeText", "P/L -30.00"},
                          {"profitBadgeTextColor", "#FF6A62"}});
  Json tp = position_line("tp", 1.105, money);
  tp["style"].update(Json{{"strokeColor", "#34C759"}, {"text", "TP"}, {"profitBadgeText", "P/L +50.00"},
                          {"profitBadgeTextColor", "#6DFF98"}});
  set_positions(Json::array({entry, sl, tp}));
  Json order = pending_line("order", 1.093, Json{{"strokeColor", "#f59e0b"}, {"text", "BUY LIMIT 0.50"}});
  Json order_sl = pending_line("sl", 1.091, Json{{"strokeColor", "#FF3B30"}, {"text", "SL  P/L -100.00"}});
  Json order_tp = pending_line("tp", 1.0955, Json{{"strokeColor", "#34C759"}, {"text", "TP  P/L +125.00"}});
  set_drawings(Json::array({order, order_sl, order_tp}));
  t()._refresh_managed_trade_overlays();
  settle();

  const QImage img = grab_plot();
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("trade_lines_grab.png");
  ASSERT_TRUE(img.save(path));
  std::cout << "trade lines picture: " << path.toStdString() << std::endl;

  const QRect plot = view_->_plot_data_scene_rect().toAlignedRect();
  // A strip three pixels high around the line's pixel row, so a line that rounds one pixel up or
  // down is still counted. It starts near the left edge and spans half the plot, away from the
  // labels at the right end. Scene coordinates are used directly as picture pixels here, so
  // grab_plot has to give one pixel per scene unit.
  auto row = [&](double price) {
    const int y = static_cast<int>(std::floor(*view_->_scene_y_for_price(price)));
    return QRect(plot.left() + 10, y - 1, plot.width() / 2, 3);
  };
  struct Line {
    const char* name;
    double price;
    const char* color;
  };
  // Dashed [2, 4]: about a third of the row's pixels are the line's.
  for (const Line& l : {Line{"entry", 1.1, "#3b82f6"}, Line{"stop", 1.097, "#FF3B30"}, Line{"target", 1.105, "#34C759"},
                        Line{"order", 1.093, "#f59e0b"}, Line{"order stop", 1.091, "#FF3B30"},
                        Line{"order target", 1.0955, "#34C759"}}) {
    SCOPED_TRACE(l.name);
    // The floor is half of what the dashes should give: on a plot 600 pixels wide the strip is 300
    // long, about 100 pixels carry the colour, and more than 50 are required.
    EXPECT_GT(count_color(img, row(l.price), QColor(l.color), 40), plot.width() / 2 / 6);
  }
  // Overlays: one per position line and one for the order line, each
  // with its label at the right end and its bordered label in the line colour.
  for (const char* id : {"trade-p1-entry", "trade-p1-sl", "trade-p1-tp"}) {
    SCOPED_TRACE(id);
    // A missing id and an item of another type both end up as nullptr here, so the ASSERT below
    // covers both cases.
    auto* overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(view_->_trade_position_overlay_items.value(id));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->label_rect().isEmpty());
    EXPECT_GT(overlay->label_rect().left(), plot.center().x());
  }
  auto* order_overlay =
      dynamic_cast<ManagedTradeActionOverlayItem*>(view_->_drawing_items.value("pending-tag-1-order").managed_trade_action_item);
  ASSERT_NE(order_overlay, nullptr);
  EXPECT_TRUE(order_overlay->isVisible());
  EXPECT_EQ(order_overlay->button_ids(), QStringList{"pending_cancel_order"});
  // The order's actions sit on the order line alone; its stop is drawn, as the colour check above
  // shows, but has no overlay.
  EXPECT_EQ(view_->_drawing_items.value("pending-tag-1-sl").managed_trade_action_item, nullptr);
  // The loop above has already asserted that this id gives an overlay and would have ended the
  // test otherwise, so the pointer can be used without another check.
  auto* entry_overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(view_->_trade_position_overlay_items.value("trade-p1-entry"));
  const QRect label = entry_overlay->label_rect().toAlignedRect();
  // Thin glyphs yield few pixels of the full colour, hence the small floors and a wider tolerance
  // than for the lines.
  EXPECT_GT(count_color(img, label, QColor("#6DFF98"), 60), 5) << "the profit text";
  EXPECT_GT(count_color(img, label, QColor("#3b82f6"), 60), 10) << "the label's border and text";
}

}  // namespace
}  // namespace orvanta::test
