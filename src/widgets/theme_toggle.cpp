#include "widgets/theme_toggle.h"

#include <cmath>

#include <QColor>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>

namespace orvanta {

namespace {
constexpr int PADDING = 2;
}

QSize ThemeToggle::size_for_scale(double scale) {
  if (!std::isfinite(scale) || scale == 0.0) scale = 1.0;
  const int width = std::max(28, static_cast<int>(std::lround(62.0 * scale)));
  const int height = std::max(16, static_cast<int>(std::lround(26.0 * scale)));
  return {width, height};
}

ThemeToggle::ThemeToggle(QWidget* parent, bool show_icons, double scale)
    : QAbstractButton(parent), _show_icons(show_icons), _fixed(size_for_scale(scale)) {
  setCheckable(true);
  setChecked(false);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(_fixed);
}

QSize ThemeToggle::sizeHint() const { return _fixed; }

ThemeToggle::Colors ThemeToggle::current_colors() const {
  Colors c;
  c.knob = QColor(QStringLiteral("#ffffff"));
  if (!isChecked()) {
    c.track = QColor(QStringLiteral("#cfd3d7"));
    if (_show_icons) {
      c.sun = QColor(QStringLiteral("#111827"));
      c.moon = QColor(QStringLiteral("#4b5563"));
    }
  } else if (_show_icons) {
    c.track = QColor(QStringLiteral("#3a3f46"));
    c.sun = QColor(255, 255, 255, 120);
    c.moon = QColor(255, 255, 255, 230);
  } else {
    c.track = QColor(QStringLiteral("#16A34A"));
  }
  return c;
}

QRect ThemeToggle::knob_rect() const {
  const int w = width();
  const int h = height();
  const int diameter = h - 2 * PADDING;
  const int x = isChecked() ? w - diameter - PADDING : PADDING;
  return {x, PADDING, diameter, diameter};
}

void ThemeToggle::paintEvent(QPaintEvent*) {
  const Colors colors = current_colors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const int w = width();
  const int h = height();

  p.setPen(Qt::NoPen);
  p.setBrush(colors.track);
  p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);

  if (_show_icons) {
    QFont font = p.font();
    font.setPointSize(12);
    p.setFont(font);
    p.setPen(colors.sun);
    p.drawText(QRect(0, 0, w / 2, h), Qt::AlignCenter, QString(QChar(0x2600)));
    p.setPen(colors.moon);
    p.drawText(QRect(w / 2, 0, w - w / 2, h), Qt::AlignCenter, QString(QChar(0x263E)));
  }

  p.setPen(Qt::NoPen);
  p.setBrush(colors.knob);
  p.drawEllipse(knob_rect());
}

void ThemeToggle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    setDown(false);
    toggle();
    event->accept();
    return;
  }
  QAbstractButton::mouseReleaseEvent(event);
}

}  // namespace orvanta
