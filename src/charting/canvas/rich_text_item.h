#pragma once

// RichTextItem: text that keeps its pixel size at any zoom, placed by setPos()
// in its parent's coordinates (data coordinates inside a ViewBox) and
// anchored there: anchor (0, 0) puts the text's top-left corner on the
// position, (1, 1) its bottom-right corner. Unlike TextItem it shows rich
// text, through an inner QGraphicsTextItem with a QTextDocument of its own.
//
// The inner item takes no mouse input, so presses on the text reach this
// item (and its subclasses). updateTextPosition() re-places the inner item
// for the anchor; setHtml / setPlainText / setAnchor call it.
//
// The pixel size comes from a transform of its own that undoes the parent's
// scale (kept in step on every view-transform change), not from
// ItemIgnoresTransformations: the scene's hit test of an untransformable item
// under the view box's clip misses it, and this item takes mouse input.

#include <QColor>
#include <QPointF>
#include <QString>

#include "charting/canvas/graphics_object.h"

class QGraphicsTextItem;
class QTextDocument;

namespace orvanta::canvas {

class RichTextItem : public GraphicsObject {
  Q_OBJECT

 public:
  explicit RichTextItem(const QString& text = QString(), const QColor& color = Qt::white,
                        QPointF anchor = QPointF(0, 0), QGraphicsItem* parent = nullptr);

  void setPlainText(const QString& text);
  void setHtml(const QString& html);
  QString toPlainText() const;
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  void setAnchor(QPointF anchor);  // each held to 0..1
  QPointF anchor() const { return anchor_; }
  QGraphicsTextItem* textItem() const { return text_item_; }
  QTextDocument* document() const { return document_; }
  void updateTextPosition();

  void viewTransformChanged() override;
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

 private:
  void syncPixelTransform();
  void keepShapedBlocks();

  QGraphicsTextItem* text_item_;
  QTextDocument* document_;
  QColor color_;
  QPointF anchor_;
};

}  // namespace orvanta::canvas
