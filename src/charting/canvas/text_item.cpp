/*
 * Draws a label in pixel units around its position, with an optional filled or outlined box behind
 * it. Setters that change the measured size announce the geometry change and drop the cached size;
 * textSize() measures again on demand, boundingRect() shifts that size by the anchor, and paint()
 * draws into the result.
 */
#include "charting/canvas/text_item.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace orvanta::canvas {

TextItem::TextItem(const QString& text, const QColor& color, QPointF anchor, QGraphicsItem* parent)
    : GraphicsObject(parent), text_(text), color_(color), font_(QApplication::font()) {
  setFlag(ItemIgnoresTransformations, true);
  setAcceptedMouseButtons(Qt::NoButton);
  setAnchor(anchor);
}

// The overlay refresh sets text, colour and font again on every range
// change; unchanged values keep the measured size and the scene's index.
void TextItem::setText(const QString& text) {
  if (text == text_) return;
  prepareGeometryChange();
  text_ = text;
  text_size_.reset();
  update();
}

void TextItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void TextItem::setFont(const QFont& font) {
  // Fonts that compare equal can still differ in which attributes were set explicitly, so the
  // resolve mask is compared too.
  if (font == font_ && font.resolveMask() == font_.resolveMask()) return;
  prepareGeometryChange();
  font_ = font;
  text_size_.reset();
  update();
}

void TextItem::setAnchor(QPointF anchor) {
  prepareGeometryChange();
  anchor_ = QPointF(std::clamp(anchor.x(), 0.0, 1.0), std::clamp(anchor.y(), 0.0, 1.0));
  update();
}

void TextItem::setFill(const QBrush& brush) {
  fill_ = brush;
  update();
}

void TextItem::setBorder(const QPen& pen) {
  border_ = pen;
  update();
}

void TextItem::setPadding(double px) {
  prepareGeometryChange();
  padding_ = std::max(0.0, px);
  text_size_.reset();
  update();
}

QSizeF TextItem::textSize() const {
  if (text_size_) return *text_size_;
  // Empty text has no size even with padding, so paint() draws no box for it.
  if (text_.isEmpty()) return {};
  const QFontMetricsF fm(font_);
  double w = 0.0;
  const QStringList lines = text_.split(QLatin1Char('\n'));
  for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
  // Two lines, the wider 40 px, at a height of 15 and padding 2 give 44 x 34.
  text_size_ = QSizeF(w + 2 * padding_, fm.height() * lines.size() + 2 * padding_);
  return *text_size_;
}

QRectF TextItem::boundingRect() const {
  const QSizeF s = textSize();
  if (s.isEmpty()) return {};
  // A 44 x 34 label with anchor (0.5, 1) spans x from -22 to 22 and y from -34 to 0.
  return QRectF(-s.width() * anchor_.x(), -s.height() * anchor_.y(), s.width(), s.height());
}

void TextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF r = boundingRect();
  if (r.isEmpty()) return;
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  if (fill_.style() != Qt::NoBrush || border_.style() != Qt::NoPen) {
    painter->setPen(border_);
    painter->setBrush(fill_);
    painter->drawRect(r);
  }
  painter->setFont(font_);
  // Set after the box, which used the border's pen.
  painter->setPen(color_);
  kept_line_.draw(painter, r.adjusted(padding_, padding_, -padding_, -padding_), text_,
                  Qt::AlignCenter | Qt::TextDontClip);
}

}  // namespace orvanta::canvas
