// A price alert on the row of a position's or a pending order's label: the
// alert's pill and buttons step left of the trade label, so the label stays
// readable and both sets of buttons answer clicks, in both themes and
// whichever of the two the chart laid out first.

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QSignalSpy>

#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/price_alert_item.h"
#include "trade_lines_fixture.h"

namespace orvanta::test {
namespace {

class AlertButtonsTradeLabelTest : public TradeLinesTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TradeLinesTest::SetUp();
    view_->set_theme(GetParam());
    settle();
  }

  static Json entry_at(double price) {
    Json entry = position_line("entry", price, Json{{"trade_tick_size", 0.00001}, {"trade_tick_value", 1.0}});
    entry["style"].update(Json{{"strokeColor", "#3b82f6"}, {"text", "BUY 0.10"}, {"profitBadgeText", "P/L +4.20"},
                               {"profitBadgeTextColor", "#6DFF98"}});
    return entry;
  }
  void set_alert(double price) {
    view_->set_price_alerts(Json::array({Json{{"id", 1}, {"price", price}}}));
    settle();
  }
  ManagedTradeActionOverlayItem* entry_overlay() const {
    return dynamic_cast<ManagedTradeActionOverlayItem*>(view_->_trade_position_overlay_items.value("trade-p1-entry"));
  }
  PriceAlertOverlayItem* alert() const {
    return dynamic_cast<PriceAlertOverlayItem*>(view_->_price_alert_items.value(1));
  }
  QColor button_icon() const { return QString(GetParam()) == "light" ? QColor("#b91c1c") : QColor("#fca5a5"); }
  // Pixels of a rectangle that differ between two grabs.
  static int differing(const QImage& a, const QImage& b, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
  }
  void click(QPointF scene) {
    mouse(QEvent::MouseButtonPress, scene);
    mouse(QEvent::MouseButtonRelease, scene);
    settle();
  }
};

TEST_P(AlertButtonsTradeLabelTest, AlertPillAndButtonsStayOffAPositionLabel) {
  struct Case {
    const char* name;
    bool alert_first;
    double alert_price;
  };
  const Case cases[] = {
      {"label first, alert at the entry", false, 1.1},
      {"alert first, then the position", true, 1.1},
      {"alert a few pixels above the entry", false, 1.10015},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_price_alerts(Json::array());
    set_positions(Json::array());
    set_positions(Json::array({entry_at(1.1)}));
    const QImage label_alone = grab_plot();
    ManagedTradeActionOverlayItem* overlay = entry_overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->isVisible());
    const QRectF trade = overlay->layout_union();
    if (c.alert_first) {
      set_positions(Json::array());
      set_alert(c.alert_price);
      set_positions(Json::array({entry_at(1.1)}));
      overlay = entry_overlay();
      ASSERT_NE(overlay, nullptr);
      ASSERT_EQ(overlay->layout_union(), trade);
    } else {
      set_alert(c.alert_price);
    }
    const QImage both = grab_plot();
    if (const QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR"); !dir.isEmpty()) {
      both.save(QDir(dir).filePath(QStringLiteral("alert_trade_%1_%2.png").arg(GetParam()).arg(&c - cases)));
    }
    PriceAlertOverlayItem* a = alert();
    ASSERT_NE(a, nullptr);
    // Same row, and the alert's parts all left of the trade label.
    ASSERT_LT(std::fabs(a->line_y() - trade.center().y()), 9.0);
    for (const QRectF& part : {a->edit_rect(), a->close_rect(), a->pill_rect()}) {
      EXPECT_FALSE(part.intersects(trade));
      EXPECT_LE(part.right(), trade.left() - 5.0 + 1e-9);
    }
    // The trade label and its button look as they did without the alert:
    // the alert line does not cross them either.
    EXPECT_EQ(differing(label_alone, both, trade.toAlignedRect()), 0);
    // The alert's buttons are drawn where the alert says they are.
    for (const QRectF& button : {a->close_rect(), a->edit_rect()}) {
      EXPECT_GT(count_color(both, button.toAlignedRect().adjusted(4, 4, -4, -4), button_icon(), 50), 5);
    }
  }
}

TEST_P(AlertButtonsTradeLabelTest, AlertPillAndButtonsStayOffAPendingOrderLabel) {
  set_drawings(Json::array({pending_line("order", 1.093, Json{{"strokeColor", "#f59e0b"}, {"text", "BUY LIMIT 0.50"}})}));
  t()._refresh_managed_trade_overlays();
  settle();
  auto* overlay = dynamic_cast<ManagedTradeActionOverlayItem*>(
      view_->_drawing_items.value("pending-tag-1-order").managed_trade_action_item);
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(overlay->isVisible());
  const QImage label_alone = grab_plot();
  const QRectF trade = overlay->layout_union();
  set_alert(1.093);
  const QImage both = grab_plot();
  PriceAlertOverlayItem* a = alert();
  ASSERT_NE(a, nullptr);
  for (const QRectF& part : {a->edit_rect(), a->close_rect(), a->pill_rect()}) EXPECT_FALSE(part.intersects(trade));
  EXPECT_EQ(differing(label_alone, both, trade.toAlignedRect()), 0);
}

TEST_P(AlertButtonsTradeLabelTest, BothButtonsAnswerClicksOnOneRow) {
  set_positions(Json::array({entry_at(1.1)}));
  set_alert(1.1);
  ManagedTradeActionOverlayItem* overlay = entry_overlay();
  PriceAlertOverlayItem* a = alert();
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_FALSE(overlay->label_rect().isEmpty());

  QSignalSpy deleted(view_->chart_bridge(), &NativeChartBridge::price_alert_delete_requested);
  click(a->close_rect().center());
  ASSERT_EQ(deleted.count(), 1);
  EXPECT_EQ(deleted.first().first().toInt(), 1);

  // The trade label takes its own click: it opens the entry's menu.
  set_alert(1.1);
  ASSERT_FALSE(overlay->is_menu_visible());
  click(overlay->label_rect().center());
  EXPECT_TRUE(view_->_managed_trade_open_menu_ids.contains("trade-p1-entry"));
  ASSERT_NE(entry_overlay(), nullptr);
  EXPECT_TRUE(entry_overlay()->is_menu_visible());
}

TEST_P(AlertButtonsTradeLabelTest, AlertAwayFromTradeLabelsKeepsItsPlace) {
  set_positions(Json::array({entry_at(1.1)}));
  set_alert(1.104);
  PriceAlertOverlayItem* a = alert();
  ASSERT_NE(a, nullptr);
  const QRectF axis = view_->_right_axis_scene_rect();
  EXPECT_DOUBLE_EQ(a->pill_rect().right(), axis.left() - 10.0);
  EXPECT_DOUBLE_EQ(a->close_rect().right(), a->pill_rect().left() - 5.0);
  EXPECT_DOUBLE_EQ(a->edit_rect().right(), a->close_rect().left() - 5.0);

  // The position moving off the alert's row lets the alert go back.
  set_alert(1.1);
  ASSERT_NE(alert(), nullptr);
  ASSERT_LT(alert()->pill_rect().right(), axis.left() - 10.0);
  set_positions(Json::array({entry_at(1.095)}));
  EXPECT_DOUBLE_EQ(alert()->pill_rect().right(), axis.left() - 10.0);
}

INSTANTIATE_TEST_SUITE_P(Themes, AlertButtonsTradeLabelTest, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace orvanta::test
