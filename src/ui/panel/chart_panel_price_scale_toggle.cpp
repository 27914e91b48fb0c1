/*
 * Draws a fixed-size on/off switch on top of QAbstractButton, which keeps the checked state that
 * the painting reads.
 */
#include "ui/panel/chart_panel_price_scale_toggle.h"

#include <QPainter>

namespace orvanta {

namespace {
constexpr int WIDTH = 27;
constexpr int HEIGHT = 13;
}  // namespace

PriceScaleToggle::PriceScaleToggle(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  // The switch starts out on.
  setChecked(true);
  setFixedSize(WIDTH, HEIGHT);
  setCursor(Qt::PointingHandCursor);
}

QSize PriceScaleToggle::sizeHint() const { return {WIDTH, HEIGHT}; }

void PriceScaleToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  const qreal w = width();
  const qreal h = height();
  p.setBrush(isChecked() ? QColor(160, 200, 120) : QColor(210, 210, 210));
  // A radius of half the height turns both ends into half circles.
  p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
  const qreal d = h - 4;
  // The thumb is 13 - 4 = 9 px wide and starts at x = 2 when off, or 27 - 13 + 2 = 16 when on,
  // leaving 2 px at either end.
  const qreal x = isChecked() ? w - h + 2 : 2;
  p.setBrush(QColor(255, 255, 255));
  p.drawEllipse(QRectF(x, 2, d, d));
}

}  // namespace orvanta
