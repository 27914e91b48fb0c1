// The last-price label on the price axis stays readable when a price alert's
// axis label lies at (or near) the last price, in both themes. Set
// ORVANTA_GRAB_DIR to keep the pictures.

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>

#include "chart_fixture.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/price_alert_item.h"

namespace orvanta::test {
namespace {

constexpr double LAST_CLOSE = 10.3;

class AxisLabelStackingTest : public ChartTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_theme(GetParam());
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(2, 0.01);
    Json bars = make_bars(200, 1700000000, 60, 10.0);
    bars.push_back(bar(1700000000 + 200 * 60, 10.0, 10.32, 9.98, LAST_CLOSE));
    view_->set_candles(bars);
    settle();
    view_->_manual_y_zoom_locked = true;
    set_view(120, 215, 9.5, 10.7);
    settle();
  }

  // The whole pixels inside a scene rectangle.
  static QRect inner_pixels(const QRectF& r) {
    const int left = static_cast<int>(std::ceil(r.left()));
    const int top = static_cast<int>(std::ceil(r.top()));
    const int right = static_cast<int>(std::floor(r.right()));
    const int bottom = static_cast<int>(std::floor(r.bottom()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  }
  static int differing(const QImage& a, const QImage& b, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
  }
};

TEST_P(AxisLabelStackingTest, LastPriceLabelStaysOnTopOfAnAlertLabel) {
  struct Case {
    const char* name;
    const char* countdown;
    double alert_price;
  };
  const Case cases[] = {
      {"one-line label, alert at the last price", "", LAST_CLOSE},
      {"two-line label, alert at the last price", "00:40", LAST_CLOSE},
      {"one-line label, alert just above", "", LAST_CLOSE + 0.02},
      {"two-line label, alert just below", "00:40", LAST_CLOSE - 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_price_alerts(Json::array());
    view_->set_last_price_countdown_text(c.countdown);
    const QImage alone = grab_plot();
    LastPriceOverlayItem* label = view_->_last_price_overlay;
    ASSERT_TRUE(label->isVisible());
    const QRect badge = inner_pixels(label->label_rect());
    ASSERT_FALSE(badge.isEmpty());

    view_->set_price_alerts(Json::array({Json{{"id", 1}, {"price", c.alert_price}}}));
    const QImage with_alert = grab_plot();
    if (const QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR"); !dir.isEmpty()) {
      with_alert.save(QDir(dir).filePath(QStringLiteral("axis_labels_%1_%2.png").arg(GetParam()).arg(&c - cases)));
    }
    auto* alert = dynamic_cast<PriceAlertOverlayItem*>(view_->_price_alert_items.value(1));
    ASSERT_NE(alert, nullptr);
    // The alert is drawn, its axis label on the last-price label's place...
    ASSERT_TRUE(alert->label_rect().intersects(label->label_rect()));
    const QRect pill = inner_pixels(alert->pill_rect());
    EXPECT_GT(differing(alone, with_alert, pill), pill.width() * pill.height() / 2);
    // ...and every pixel of the last-price label is as it was without it.
    EXPECT_EQ(differing(alone, with_alert, badge), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, AxisLabelStackingTest, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace orvanta::test
