/*
 * Draws one position and one pending order on a real chart view and reads them back from it. The
 * manager runs on the fake host, so its flush waits for the fake clock, while the chart itself
 * needs Qt's event loop; the test drives first one and then the other. It then checks the shapes
 * the chart exports and saves a picture of them.
 */
#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/native/chart_factory.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "ui/window/main_window_trade_rays_host.h"
#include "ui/window/trade_rays_fixture.h"

namespace orvanta::test {
namespace {

// The fake host, but its chart 1 is a real chart view.
class ViewTradeRaysHost : public FakeTradeRaysHost {
 public:
  // The view is borrowed and must outlive the host. The test declares the view's owner before the
  // manager, so it is destroyed after it.
  explicit ViewTradeRaysHost(NativeChartView* view) : view_(view) {}
  TradeLinesView* panel_view(int chart_id) override {
    if (chart_id != 1) return FakeTradeRaysHost::panel_view(chart_id);
    // Chart 1 gets its view here whether or not it has a panel; the returned adapter belongs to
    // this host.
    adapter_.set_view(view_);
    return &adapter_;
  }

 private:
  NativeChartView* view_;
  ChartViewTradeLines adapter_;
};

// Builds the same candles on every run. The step is between -5 and 5 times 0.00004: bar 0 falls by
// 0.0002 and bar 1 rises by 0.0002. Any 11 bars in a row use each remainder once and add up to
// zero, so the price stays close to base.
Json walk(int n, double base) {
  Json bars = Json::array();
  double price = base;
  for (int i = 0; i < n; ++i) {
    const double open = price;
    price += ((i * 7919) % 11 - 5) * 0.00004;
    // The times are 60 seconds apart, to match the M1 context set on the view.
    bars.push_back(Json{{"time", 1700000000 + i * 60},
                        {"open", open},
                        {"high", std::max(open, price) + 0.0002},
                        {"low", std::min(open, price) - 0.0002},
                        {"close", price}});
  }
  return bars;
}

// The manager's flush drawn by a real chart: a buy's entry, stop and target
// lines with their labels and profit badges, and a placed pending order with
// its levels.
TEST(TradeRaysGrabTest, PositionAndPendingOrderLinesOnAChart) {
  // Declared first, so it is in place before the chart view is created and is destroyed after it.
  TempHome home;
  const auto view_owner = create_chart_view();
  NativeChartView& view = *view_owner;
  view.resize(1100, 620);
  view.show();
  view.set_context("EURUSD", "M1");
  view.set_price_precision(5, 0.00001);
  view.set_candles(walk(240, 1.1000));
  // Lets Qt handle what showing the view and loading the candles queued, before the range is set
  // by hand.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  view._manual_y_zoom_locked = true;
  // The price range holds all six levels, from the position's stop at 1.0950 to the order's stop
  // at 1.1095.
  view.view_box()->setRange(canvas::Range{100, 250}, canvas::Range{1.0900, 1.1100}, 0.0);

  auto host = std::make_unique<ViewTradeRaysHost>(&view);
  // Kept because the manager takes the host over below; h is good for as long as manager lives.
  ViewTradeRaysHost* h = host.get();
  h->account = QStringLiteral("trade-account:demo:1001");
  h->panels.push_back({1, QStringLiteral("EURUSD"), true});
  ChartSymbolMetadata meta;
  meta.symbol = QStringLiteral("EURUSD");
  meta.digits = 5;
  meta.point = 0.00001;
  meta.point_value_usd = 1.0;
  h->catalog[QStringLiteral("EURUSD")] = meta;
  // An object here makes the fake host answer symbol requests itself, so no proxy is called. The
  // tick size and value agree with the point and point value of the catalog entry above.
  h->symbol_info_answer = Json{{"digits", 5}, {"point", 0.00001}, {"trade_tick_size", 0.00001},
                               {"trade_tick_value", 1.0}, {"trade_contract_size", 100000}};
  TradeRaysManager manager(std::move(host));

  manager.create_lines_for_position(1, QStringLiteral("EURUSD"), 501, 1.1000, 1.0950, 1.1060, QStringLiteral("buy"),
                                    0.1, h->account);
  // The order as the pending-order records hold it; the manager draws from them.
  h->pending["magic_0123456789"] = Json{{"client_tag", "magic_0123456789"}, {"chart_id", 1}, {"symbol", "EURUSD"},
                                        {"side", "sell"}, {"volume", 0.2}, {"order_kind", "sell_limit"},
                                        {"price", 1.1080}, {"sl", 1.1095}, {"tp", 1.1030},
                                        {"account_key", h->account->toStdString()}, {"state", "placed"},
                                        {"order_ticket", 77}, {"point", 0.00001}, {"digits", 5},
                                        {"trade_tick_size", 0.00001}, {"trade_tick_value", 1.0}};
  manager.create_pending_order_line(1, QStringLiteral("EURUSD"), QStringLiteral("magic_0123456789"),
                                    QStringLiteral("sell_limit"), Json(1.1080), Json(0.2), Json("sell"), h->account,
                                    Json(77), false, QStringLiteral("placed"), Json(1.1095), Json(1.1030), Json(0));
  // Fires the manager's queued flush on the fake clock. Without it the chart would have received
  // nothing, and the event loop below would not help, as these timers are not Qt's.
  h->advance(2000);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();

  // The view holds the position's three lines and the order's three.
  const std::optional<Json> positions = json_parse(view.export_trade_positions_state().toStdString());
  ASSERT_TRUE(positions && positions->is_object()) << view.export_trade_positions_state().toStdString();
  EXPECT_EQ(positions->value("shapes", Json::array()).size(), 3u) << positions->dump();
  QStringList texts;
  for (const Json& s : positions->value("shapes", Json::array())) {
    texts << QString::fromStdString(s.value("style", Json::object()).value("text", std::string()));
  }
  // The entry text joins the side and the volume, and exactly one shape may carry it.
  EXPECT_TRUE(texts.filter("BUY 0.1").size() == 1) << texts.join(" | ").toStdString();
  // The pattern is anchored to the start, so a label that merely contains the prefix does not
  // count. The amount after it is not checked here.
  EXPECT_EQ(texts.filter(QRegularExpression("^sl-")).size(), 1) << texts.join(" | ").toStdString();
  EXPECT_EQ(texts.filter(QRegularExpression("^tp-")).size(), 1) << texts.join(" | ").toStdString();
  const std::optional<Json> drawings = json_parse(view.drawing_tools()->export_drawings_state().toStdString());
  ASSERT_TRUE(drawings && drawings->is_object());
  int pending = 0;
  for (const Json& s : drawings->value("shapes", Json::array())) {
    // The pending order's lines are read from the drawing tools' state, not from the trade
    // positions. The tag tells them from other drawings, and the three are the order price, stop
    // and target.
    if (s.value("style", Json::object()).value("tag", std::string()) == "trade_pending_order") ++pending;
  }
  EXPECT_EQ(pending, 3) << drawings->dump();

  const QImage image = view.grab().toImage();
  // The picture goes next to the test program. Saving it is all that is checked, not its pixels;
  // the path is printed so that it can be looked at.
  const QDir dir(QCoreApplication::applicationDirPath());
  const QString path = dir.absoluteFilePath(QStringLiteral("trade_rays_chart.png"));
  EXPECT_TRUE(image.save(path));
  std::printf("trade lines grab: %s\n", path.toUtf8().constData());
}

}  // namespace
}  // namespace orvanta::test
