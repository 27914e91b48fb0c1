/*
 * Measures how far two images differ and captures what a window currently shows, so that a test
 * can compare the two.
 */
#include "support/image_diff.h"

#include <algorithm>
#include <cstdlib>

#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace orvanta::test {

int max_channel_diff(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return 255;
  int m = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb pa = a.pixel(x, y);
      const QRgb pb = b.pixel(x, y);
      // Keeps the worst channel, not a sum: (10, 20, 30) against (12, 20, 25) gives 5. Alpha is
      // not compared.
      m = std::max({m, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                    std::abs(qBlue(pa) - qBlue(pb))});
    }
  }
  return m;
}

QImage shown_on_screen(const QWidget& widget) {
  const QWidget* top = widget.window();
  const QImage all = top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  // The grab covers the whole window, so it is cut to the widget's rectangle in window
  // coordinates.
  return all.copy(QRect(widget.mapTo(top, QPoint(0, 0)), widget.size()));
}

}  // namespace orvanta::test
