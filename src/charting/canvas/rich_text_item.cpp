#include "charting/canvas/rich_text_item.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsTextItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace orvanta::canvas {

RichTextItem::RichTextItem(const QString& text, const QColor& color, QPointF anchor, QGraphicsItem* parent)
    : GraphicsObject(parent), text_item_(new QGraphicsTextItem(this)), color_(color) {
  document_ = new QTextDocument(text_item_);
  text_item_->setDocument(document_);
  text_item_->setAcceptedMouseButtons(Qt::NoButton);
  text_item_->setAcceptHoverEvents(false);
  text_item_->setTextInteractionFlags(Qt::NoTextInteraction);
  text_item_->setDefaultTextColor(color);
  connect(document_, &QTextDocument::contentsChanged, this, [this] { keepShapedBlocks(); });
  anchor_ = QPointF(std::clamp(anchor.x(), 0.0, 1.0), std::clamp(anchor.y(), 0.0, 1.0));
  setPlainText(text);
}

void RichTextItem::setPlainText(const QString& text) {
  prepareGeometryChange();
  text_item_->setPlainText(text);
  updateTextPosition();
}

void RichTextItem::setHtml(const QString& html) {
  prepareGeometryChange();
  text_item_->setHtml(html);
  updateTextPosition();
}

QString RichTextItem::toPlainText() const { return text_item_->toPlainText(); }

void RichTextItem::setColor(const QColor& color) {
  color_ = color;
  text_item_->setDefaultTextColor(color);
}

void RichTextItem::setAnchor(QPointF anchor) {
  anchor_ = QPointF(std::clamp(anchor.x(), 0.0, 1.0), std::clamp(anchor.y(), 0.0, 1.0));
  updateTextPosition();
}

void RichTextItem::updateTextPosition() {
  prepareGeometryChange();
  const QRectF r = text_item_->boundingRect();
  text_item_->setPos(-r.width() * anchor_.x() - r.left(), -r.height() * anchor_.y() - r.top());
  update();
}

// A block's layout drops its shaped glyphs after every draw unless told to
// keep them, so each repaint of an unchanged text shaped it again. The
// layout still clears them itself when the text, font or width changes.
void RichTextItem::keepShapedBlocks() {
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    if (QTextLayout* layout = block.layout()) layout->setCacheEnabled(true);
  }
}

void RichTextItem::viewTransformChanged() { syncPixelTransform(); }

QVariant RichTextItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  const QVariant result = GraphicsObject::itemChange(change, value);
  if (change == ItemParentHasChanged || change == ItemSceneHasChanged) syncPixelTransform();
  return result;
}

void RichTextItem::syncPixelTransform() {
  // One item unit is one scene pixel (the scene's units are viewport pixels),
  // upright whatever the direction of the parent's y axis.
  const QTransform parent = parentItem() ? parentItem()->sceneTransform() : QTransform();
  const double sx = parent.m11();
  const double sy = parent.m22();
  if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) < 1e-300 || std::fabs(sy) < 1e-300) {
    setTransform(QTransform());
    return;
  }
  setTransform(QTransform::fromScale(1.0 / sx, 1.0 / sy));
}

QRectF RichTextItem::boundingRect() const { return text_item_->mapRectToParent(text_item_->boundingRect()); }

void RichTextItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

}  // namespace orvanta::canvas
