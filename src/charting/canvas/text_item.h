#pragma once

// TextItem: plain text that keeps its pixel size at any zoom. It is placed by
// setPos() in its parent's coordinates (data coordinates inside a ViewBox,
// pixels in the scene) and anchored there: anchor (0, 0) puts the text's
// top-left corner on the position, (1, 1) its bottom-right corner. Text is
// never read as rich text.

#include <optional>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QString>

#include "charting/canvas/graphics_object.h"
#include "charting/canvas/kept_text_line.h"

namespace orvanta::canvas {

class TextItem : public GraphicsObject {
  Q_OBJECT

 public:
  explicit TextItem(const QString& text = QString(), const QColor& color = Qt::white,
                    QPointF anchor = QPointF(0, 0), QGraphicsItem* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  void setFont(const QFont& font);
  QFont font() const { return font_; }
  void setAnchor(QPointF anchor);  // each held to 0..1
  QPointF anchor() const { return anchor_; }
  void setFill(const QBrush& brush);  // Qt::NoBrush for none
  void setBorder(const QPen& pen);    // Qt::NoPen for none
  void setPadding(double px);

  QSizeF textSize() const;  // pixels, padding included
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QString text_;
  QColor color_;
  QPointF anchor_;
  QFont font_;
  QBrush fill_{Qt::NoBrush};
  QPen border_{Qt::NoPen};
  double padding_ = 2.0;
  // Measuring shapes the text, and the scene asks for the bounding rect on
  // every hit test: kept until the text, font or padding changes.
  mutable std::optional<QSizeF> text_size_;
  // The shaped line, so a repaint of an unchanged label only draws it.
  KeptTextLine kept_line_;
};

}  // namespace orvanta::canvas
