/*
 * Builds repeatable price bars and brings a real chart view into a known state that tests can
 * measure and grab. SetUp creates, sizes and shows the view, and TearDown destroys it. Layout and
 * painting run through the event loop, so data and range changes need a settle() before anything
 * is read; set_view does not call it, which leaves that to its callers.
 */
#include "chart_fixture.h"

#include <cmath>
#include <random>

#include <QApplication>
#include <QPainter>

#include "charting/canvas/plot_canvas.h"
#include "charting/native/chart_factory.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {

// Each bar opens at the previous close, and the wicks are never negative, so high and low always
// enclose the body. A close moves at most 0.0006 per bar: 300 bars from 10.0 end within 0.18 of
// it, well inside a 9..11 window.
Json make_bars(int n, qint64 start_time, qint64 step, double base, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> move(-0.0006, 0.0006);
  std::uniform_real_distribution<double> wick(0.0, 0.0004);
  Json out = Json::array();
  double close = base;
  for (int i = 0; i < n; ++i) {
    const double open = close;
    close = open + move(rng);
    const double high = std::max(open, close) + wick(rng);
    const double low = std::min(open, close) - wick(rng);
    out.push_back({{"time", start_time + i * step}, {"open", open}, {"high", high}, {"low", low}, {"close", close},
                   {"volume", 10.0 + i}});
  }
  return out;
}

Json bar(qint64 time, double open, double high, double low, double close) {
  return Json{{"time", time}, {"open", open}, {"high", high}, {"low", low}, {"close", close}};
}

void ChartTest::SetUp() {
  view_ = create_chart_view();
  view_->resize(900, 560);
  view_->show();
  settle();
}

void ChartTest::TearDown() { view_.reset(); }

void ChartTest::settle() {
  // Handling one event can post further ones, hence several passes.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

QImage ChartTest::grab_plot() const {
  settle();
  return view_->plot_widget()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

void ChartTest::set_view(double x0, double x1, double y0, double y1) {
  view_->view_box()->setRange(canvas::Range{x0, x1}, canvas::Range{y0, y1}, 0.0);
}

// The ranges go in last, because a fit still pending from the new candles could otherwise replace
// them.
void ChartTest::show_fixed_window(double tick_size) {
  view_->set_context("EURUSD", "M1");
  view_->set_price_precision(2, tick_size);
  view_->set_candles(make_bars(300, 1700000000, 60, 10.0));
  settle();  // the forced fit after the reset
  view_->_manual_y_zoom_locked = true;  // the price range stays as set
  set_view(100, 200, 9.0, 11.0);
  settle();
}

// Alpha is ignored and the tolerance is inclusive per channel: with 12, a red of 100 accepts 88 to
// 112. Parts of the rectangle outside the image are cut off, and no overlap gives 0.
int ChartTest::count_color(const QImage& image, const QRect& rect, const QColor& color, int tolerance) {
  int n = 0;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
          std::abs(c.blue() - color.blue()) <= tolerance) {
        ++n;
      }
    }
  }
  return n;
}

QPoint ChartTest::scene_px(double x, double price) const {
  const auto p = view_->_scene_pos_for_plot_point(x, price);
  // floor rather than a bare cast, which would pull -0.5 to pixel 0 instead of -1. (-1, -1) stands
  // for a point without a scene position.
  return p ? QPoint(static_cast<int>(std::floor(p->x())), static_cast<int>(std::floor(p->y()))) : QPoint(-1, -1);
}

}  // namespace orvanta::test
