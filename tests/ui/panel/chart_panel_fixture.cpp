/*
 * Builds one panel per test on first use, writes a theme into the temporary home's settings and
 * makes candle data. The sized panel goes through the same lazy build, so both ways reach one
 * object and one list of recorded changes.
 */
#include "chart_panel_fixture.h"

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QFile>

namespace orvanta::test {

ChartPanel& ChartPanelTest::panel(const QStringList& symbols) {
  if (!panel_) {
    panel_ = std::make_unique<ChartPanel>(
        symbols, [this](const QString& s, const QString& tf) { changes_.append({s, tf}); }, nullptr, true);
  }
  return *panel_;
}

ChartPanel& ChartPanelTest::shown_panel_with_body(int width, int height) {
  ChartPanel& p = panel();
  p.resize(width, height);
  p.show();
  EXPECT_TRUE(p.ensure_chart_body());
  QApplication::processEvents();
  return p;
}

void ChartPanelTest::store_theme_mode(const QString& mode) {
  write_test_file(QDir(home_.data_dir()).filePath(QStringLiteral("settings.json")),
                  QByteArray::fromStdString(json_indented(Json{{"theme", mode.toStdString()}})));
}

Json generated_bars(int count, qint64 start) {
  Json bars = Json::array();
  double price = 1.0800;
  for (int i = 0; i < count; ++i) {
    const double open = price;
    // Opening at the previous close joins the candles without gaps. At i = 0 the sine is 0, so the
    // first bar closes at 1.0800 + 0.00005 = 1.08005.
    const double close = open + 0.0004 * std::sin(i / 3.0) + 0.00005;
    const double high = std::max(open, close) + 0.0002;
    const double low = std::min(open, close) - 0.0002;
    bars.push_back(Json{{"time", start + i * 60}, {"open", open}, {"high", high}, {"low", low},
                        {"close", close}, {"volume", 10 + i % 7}});
    price = close;
  }
  return bars;
}

}  // namespace orvanta::test
