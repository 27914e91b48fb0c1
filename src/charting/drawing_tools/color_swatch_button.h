#pragma once

// The colour buttons of the style bar and the properties dialog, with the
// colour-text parser and the text-colour rule they paint by.

#include <QColor>
#include <QPushButton>
#include <QString>

class QPaintEvent;

namespace orvanta {

// Reads "rgba(r, g, b, a)" (a at most 1 is a fraction, above 1 an alpha on
// 0..255) or any name the toolkit's colour parser knows; anything else gives
// the fallback.
QColor parse_swatch_color(const QString& text, const QColor& fallback = QColor(255, 255, 255));

// Dark text above a luminance of 0.65, white at and below it.
QColor _text_color_for_luminance(double luminance);
// Luminance on the plain channel fractions (no gamma), alpha ignored.
double _swatch_luminance(const QColor& color);
QColor _ideal_text_color(const QColor& color);

class ColorSwatchButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ColorSwatchButton(const QString& color = QStringLiteral("#ffffff"), QWidget* parent = nullptr);

  void setColor(const QString& color);
  void setDisplayLabel(const QString& label);
  QString displayLabel() const { return _display_label; }
  QColor color() const { return _color; }
  // "#rrggbb" in lower case, alpha left out.
  QString colorName() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _refresh_text();

  QColor _color = QColor(255, 255, 255);
  QString _display_label;
};

// The level colour chip of the Fibonacci editor: a swatch without text,
// painted opaque.
class FibColorChip : public ColorSwatchButton {
  Q_OBJECT

 public:
  explicit FibColorChip(const QString& color = QStringLiteral("#d4af37"), QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvanta
