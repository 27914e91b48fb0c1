/*
 * Turns colour text into a QColor and paints it as rounded buttons. A button parses the text once
 * when the colour is set, keeps the result, and derives its caption from it unless a display label
 * is set. Each change refreshes the caption and then asks for a repaint. The chip shares that
 * state and replaces only the size and the painting.
 */
#include "charting/drawing_tools/color_swatch_button.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include "theming/swatch_text_color.h"

namespace orvanta {

namespace {

// Read from the application at each paint, so a repaint is enough to follow a theme change. A
// missing application or property counts as dark.
bool light_theme() {
  const QVariant mode = qApp ? qApp->property("theme") : QVariant();
  return mode.isValid() && mode.toString().trimmed().compare(QLatin1String("light"), Qt::CaseInsensitive) == 0;
}

QPainterPath swatch_shape(const QRect& rect) {
  QPainterPath path;
  // The one-pixel inset keeps the outline inside the widget, where it would otherwise be clipped.
  path.addRoundedRect(QRectF(rect.adjusted(1, 1, -1, -1)), 6.0, 6.0);
  return path;
}

}  // namespace

QColor parse_swatch_color(const QString& text, const QColor& fallback) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return fallback;
  static const QRegularExpression rgba(
      QStringLiteral("^rgba\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*([\\d.]+)\\s*\\)$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = rgba.match(s);
  if (m.hasMatch()) {
    bool r_ok = false;
    bool g_ok = false;
    bool b_ok = false;
    QColor c(m.captured(1).toInt(&r_ok), m.captured(2).toInt(&g_ok), m.captured(3).toInt(&b_ok));
    // A channel above 255, as in "rgba(300, 0, 0, 1)", gives the fallback here.
    if (!r_ok || !g_ok || !b_ok || !c.isValid()) return fallback;
    bool ok = false;
    const double alpha = m.captured(4).toDouble(&ok);
    // The pattern lets "1.2.3" through as alpha; it is no number, so the colour stays opaque.
    if (ok && std::isfinite(alpha)) {
      // An alpha of 0.5 is half and 1 is fully opaque, while 128 is taken on the 0..255 scale and
      // 300 is cut to 255.
      if (alpha <= 1.0) {
        c.setAlphaF(static_cast<float>(alpha));
      } else {
        c.setAlpha(static_cast<int>(std::min(alpha, 255.0)));
      }
    }
    return c;
  }
  const QColor c(s);
  return c.isValid() ? c : fallback;
}

QColor _text_color_for_luminance(double luminance) { return text_color_for_luminance(luminance); }

double _swatch_luminance(const QColor& color) { return swatch_luminance(color); }

QColor _ideal_text_color(const QColor& color) { return swatch_text_color(color); }

ColorSwatchButton::ColorSwatchButton(const QString& color, QWidget* parent) : QPushButton(parent) {
  setFixedHeight(26);
  setMinimumWidth(110);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setColor(color);
}

void ColorSwatchButton::setColor(const QString& color) {
  _color = parse_swatch_color(color);
  _refresh_text();
  update();
}

void ColorSwatchButton::setDisplayLabel(const QString& label) {
  _display_label = label.trimmed();
  _refresh_text();
  update();
}

QString ColorSwatchButton::colorName() const {
  if (!_color.isValid()) return QStringLiteral("#ffffff");
  return _color.name(QColor::HexRgb).toLower();
}

void ColorSwatchButton::_refresh_text() {
  setText(_display_label.isEmpty() ? colorName().toUpper() : _display_label);
}

QSize ColorSwatchButton::sizeHint() const {
  return {std::max(110, fontMetrics().horizontalAdvance(text()) + 22), 26};
}

// The base class does not paint, so only what is drawn here is visible.
void ColorSwatchButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPainterPath shape = swatch_shape(rect());
  p.setPen(QPen(light_theme() ? QColor(0, 0, 0, 64) : QColor(255, 255, 255, 64), 1.0));
  p.setBrush(_color);
  p.drawPath(shape);
  p.setPen(_ideal_text_color(_color));
  p.drawText(shape.boundingRect(), Qt::AlignCenter, text());
}

FibColorChip::FibColorChip(const QString& color, QWidget* parent) : ColorSwatchButton(color, parent) {
  setMinimumWidth(0);
  // Replaces the 110 by 26 set by the base constructor.
  setFixedSize(46, 24);
}

void FibColorChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(255, 255, 255, 48), 1.0));
  // Going through the colour name drops the alpha, while color() still returns it.
  p.setBrush(QColor(colorName()));
  p.drawPath(swatch_shape(rect()));
}

}  // namespace orvanta
