#pragma once

#include <memory>

#include <QColor>
#include <QImage>

#include "charting/view/input_state_provider.h"
#include "charting/view/native_chart_view.h"
#include "core/json_text.h"
#include "support/temp_home.h"

namespace orvanta::test {

// Bar mappings of a gapless random walk: n bars from start_time, step
// seconds apart, around base (deterministic for a seed).
Json make_bars(int n, qint64 start_time = 1700000000, qint64 step = 60, double base = 1.1, unsigned seed = 7);

// One bar mapping.
Json bar(qint64 time, double open, double high, double low, double close);

// Mouse buttons and keys held, as a test sets them; install it with
// InputStateProvider::install.
struct HeldInput : InputStateProvider {
  Qt::MouseButtons buttons = Qt::NoButton;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  Qt::MouseButtons mouse_buttons() const override { return buttons; }
  Qt::KeyboardModifiers keyboard_modifiers() const override { return mods; }
};

// A chart view in a fresh data folder, sized and shown offscreen.
class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Settles layout and paint events.
  static void settle();
  // The plot canvas as an image (viewport pixels, device pixel ratio 1).
  QImage grab_plot() const;
  // Sets the view's x and y ranges without padding.
  void set_view(double x0, double x1, double y0, double y1);
  // EURUSD M1 with 300 bars around 10.0, the price range locked and bars
  // 100..200 over 9..11 in view: the scene items' common stage.
  void show_fixed_window(double tick_size = 0.01);
  // Count of pixels of `color` (within tolerance) inside a rectangle.
  static int count_color(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 12);
  // Scene pixel of a plot point (rounded).
  QPoint scene_px(double x, double price) const;

  TempHome home_;
  std::unique_ptr<NativeChartView> view_;
};

}  // namespace orvanta::test
