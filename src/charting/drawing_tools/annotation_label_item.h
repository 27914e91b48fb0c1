#pragma once

// AnnotationLabelItem: one block of text (one or more lines) on an optional
// rounded background and border, anchored at a scene point by a fractional
// anchor, turned about that point and drawn at a constant pixel size (it
// ignores view transformations). The text of line, ray, segment, box and
// circle drawings. It takes no mouse input and asks nothing of the chart;
// the caller sets its state after every change of the drawing or the view.
//
// Each line is drawn as the outline path of its glyphs, centred in the block
// by its glyph box.

#include <optional>

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"
#include "charting/canvas/kept_paint.h"

namespace orvanta {

// The arguments of AnnotationLabelItem::set_state; an absent colour means
// transparent, an absent padding keeps the one the item has.
struct AnnotationLabelState {
  QString text;
  QFont font;
  QColor text_color = QColor("#ffffff");
  QPointF scene_pos;
  double anchor_x = 0.5;
  double anchor_y = 0.5;
  double rotation_deg = 0.0;
  bool show_fill = false;
  std::optional<QColor> fill_color;
  bool show_border = false;
  std::optional<QColor> border_color;
  std::optional<double> padding_x;
  std::optional<double> padding_y;
  double opacity = 1.0;
  double z_value = 0.0;
};

class AnnotationLabelItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit AnnotationLabelItem(QGraphicsItem* parent = nullptr);

  void set_state(const AnnotationLabelState& state);

  QString text() const { return _text; }
  double padding_x() const { return _padding_x; }
  double padding_y() const { return _padding_y; }
  double anchor_x() const { return _anchor_x; }
  double anchor_y() const { return _anchor_y; }
  double line_spacing() const { return _line_spacing; }
  QRectF text_rect() const { return _text_rect; }

  // Whether the last paint blitted the kept picture (for tests).
  bool last_paint_reused() const { return _kept.lastPaintReused(); }

  QRectF boundingRect() const override { return _bounding_rect; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  void _rebuild_geometry();
  QPointF _line_offset(qsizetype i) const;
  void _paint_layer(QPainter* painter, int layer) const;

  QString _text;
  QFont _font;
  QColor _text_color{"#ffffff"};
  QColor _fill_color{Qt::transparent};
  bool _show_fill = false;
  QColor _border_color{Qt::transparent};
  bool _show_border = false;
  double _padding_x = 8.0;
  double _padding_y = 4.0;
  double _corner_radius = 5.0;
  double _anchor_x = 0.5;
  double _anchor_y = 0.5;
  QRectF _text_rect;
  QRectF _bounding_rect;
  QList<QPainterPath> _line_paths;
  QList<QRectF> _line_rects;
  double _line_spacing = 1.0;
  // Bumped whenever what the label paints changes; its place and opacity
  // reach the kept picture through the painter.
  quint64 _paint_generation = 0;
  canvas::KeptPaint _kept;
};

}  // namespace orvanta
