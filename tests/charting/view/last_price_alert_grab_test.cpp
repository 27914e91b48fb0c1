// The last price line with its countdown label and a price alert line on one
// offscreen chart. Set ORVANTA_GRAB_DIR to keep the picture.

#include <gtest/gtest.h>

#include <QDir>

#include "chart_fixture.h"
#include "charting/view/chart_tables.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/price_alert_item.h"

namespace orvanta::test {
namespace {

class LastPriceAlertGrabTest : public ChartTest {};

TEST_F(LastPriceAlertGrabTest, ChartShowsTheLastPriceAndAnAlertLine) {
  view_->set_context("EURUSD", "M1");
  view_->set_price_precision(2, 0.01);
  Json bars = make_bars(200, 1700000000, 60, 10.0);
  bars.push_back(bar(1700000000 + 200 * 60, 10.0, 10.32, 9.98, 10.3));  // up: the up colour
  view_->set_candles(bars);
  settle();
  view_->_manual_y_zoom_locked = true;
  set_view(120, 215, 9.5, 10.7);
  view_->set_last_price_countdown_text("00:40");
  view_->set_price_alerts(Json::array({Json{{"id", 1}, {"price", 9.8}}}));
  settle();

  const QImage img = grab_plot();
  if (const QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR"); !dir.isEmpty()) {
    img.save(QDir(dir).filePath("last_price_alert.png"));
  }

  const QColor up = *parse_chart_color(view_->_chart_up_color());
  LastPriceOverlayItem* label = view_->_last_price_overlay;
  ASSERT_TRUE(label->isVisible());
  EXPECT_EQ(label->time_text(), "00:40");
  // The label's fill in the axis, white text in it, the dotted line across
  // the plot: gaps between its dots.
  const QRect label_box = label->label_rect().toAlignedRect();
  EXPECT_GT(count_color(img, label_box, up, 10), label_box.width() * label_box.height() / 3);
  EXPECT_GT(count_color(img, label_box, QColor("#ffffff"), 60), 20);
  const int line_y = static_cast<int>(std::round(*view_->_scene_y_for_price(10.3)));
  const QRect plot = view_->_plot_data_scene_rect().toAlignedRect();
  const QRect row(plot.left() + 10, line_y - 1, 300, 3);
  const int dots = count_color(img, row, up, 40);
  EXPECT_GT(dots, 40);
  EXPECT_LT(dots, 300 * 3 * 3 / 4);

  // The alert: its red line, the pill with the price, both buttons and the
  // axis label.
  auto* a = dynamic_cast<PriceAlertOverlayItem*>(view_->_price_alert_items.value(1));
  ASSERT_NE(a, nullptr);
  const QColor pill("#b91c1c");
  // The 1.3 px line is antialiased over two rows: count clearly red pixels.
  int red = 0;
  const QRect line_row(plot.left() + 20, static_cast<int>(a->line_y()) - 2, 200, 5);
  for (int y = line_row.top(); y <= line_row.bottom(); ++y) {
    for (int x = line_row.left(); x <= line_row.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 120 && c.red() > 2 * c.green() && c.red() > 2 * c.blue()) ++red;
    }
  }
  EXPECT_GT(red, 190);
  EXPECT_GT(count_color(img, a->pill_rect().toAlignedRect(), pill, 10), 300);
  EXPECT_GT(count_color(img, a->pill_rect().toAlignedRect(), QColor("#ffffff"), 60), 15);
  EXPECT_GT(count_color(img, a->label_rect().toAlignedRect(), pill, 10), 300);
  for (const QRectF& button : {a->close_rect(), a->edit_rect()}) {
    EXPECT_GT(count_color(img, button.toAlignedRect().adjusted(4, 4, -4, -4), QColor("#fca5a5"), 50), 5);
  }
}

}  // namespace
}  // namespace orvanta::test
