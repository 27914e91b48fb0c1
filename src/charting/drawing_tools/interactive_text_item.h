#pragma once

// InteractiveTextItem: the item of a text drawing: rich text styled by
// colour, size, family, alignment and writing direction, anchored on a chart
// point (plot x, price) at a constant pixel size, selectable and, unless
// locked, movable.
//
// Its four signals carry the shape id and go out at once, inside the mouse
// event that causes them (sent only with a non-empty id). A listener may
// remove the item there; the handlers touch no member after emitting and
// hand nothing more to the standard handling once the item left its scene.
//
// applyTextStyle builds one div element whose style holds the colour
// (#rrggbb), the size in points (at least 6), the family when set, the
// alignment, the direction and white-space:pre-wrap; the text (and the
// family) are HTML-escaped, line feeds become <br/>, and the alignment is
// merged into every block of the document.

#include <optional>

#include <QColor>
#include <QPointF>
#include <QString>
#include <QVariant>

#include "charting/canvas/rich_text_item.h"

namespace orvanta {

// Arguments of InteractiveTextItem::applyTextStyle; an absent one keeps the
// stored value.
struct InteractiveTextStyle {
  std::optional<QString> text;
  std::optional<QVariant> color;      // a QColor or a colour text
  std::optional<QVariant> font_size;  // whole points
  std::optional<QString> font_family;
  std::optional<QPointF> anchor;
  std::optional<QString> direction;   // "ltr", "rtl", else automatic
  std::optional<QString> text_align;  // "center", "right", else left
};

class InteractiveTextItem : public canvas::RichTextItem {
  Q_OBJECT

 public:
  InteractiveTextItem(const QString& shape_id, const QString& text, const QVariant& color = QStringLiteral("#ffffff"),
                      QPointF anchor = QPointF(0.0, 1.0), bool movable = false, QGraphicsItem* parent = nullptr);

  QString shape_id() const { return _shape_id; }
  void setMovableEnabled(bool movable);
  void applyTextStyle(const InteractiveTextStyle& style);

  QString raw_text() const { return _raw_text; }
  QColor text_color() const { return _text_color; }
  int font_size() const { return _font_size; }
  QString font_family() const { return _font_family; }
  QString text_direction() const { return _text_direction; }
  QString text_alignment() const { return _text_alignment; }
  // The markup of the last applyTextStyle.
  QString markup() const { return _markup; }

  static QString _html_escape(const QString& text);

 signals:
  void move_started(const QString& shape_id);
  void move_finished(const QString& shape_id);
  void clicked(const QString& shape_id);
  void double_clicked(const QString& shape_id);

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  void _apply_rich_text();
  bool _moved_since_press() const;

  QString _shape_id;
  QPointF _press_pos;
  bool _move_started = false;
  QString _raw_text;
  QColor _text_color;
  int _font_size = 12;
  QString _font_family;
  QString _text_direction = QStringLiteral("auto");
  QString _text_alignment = QStringLiteral("left");
  QString _markup;
};

}  // namespace orvanta
