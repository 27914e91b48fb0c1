#pragma once

// LevelBandOverlayItem: straight line segments and short captions already
// placed in scene pixels by the caller (the level lines and captions of a
// Fibonacci retracement or a risk/reward box, clipped to the plot). It lives
// in the chart's scene at the origin without transformation, takes no mouse
// input and asks nothing of the chart.
//
// set_layout(lines, labels) takes lists of records:
//   line   x1, y1, x2, y2 (scene px), color (default "#d4af37"), width (px,
//          at least 1), dash (dash and gap lengths in pen widths; none: solid)
//   label  text (empty: skipped), x (left edge), y (vertical centre), color,
//          font_size (points of the default font, 8 when 0 or missing, at
//          least 1)
// A missing, empty or zero value takes the default; an entry whose numbers
// cannot be read is left out. A call that changes nothing repaints nothing.

#include <vector>

#include <QColor>
#include <QFont>
#include <QGraphicsObject>
#include <QList>
#include <QSizeF>
#include <QVariantList>

#include "charting/canvas/kept_text_line.h"

namespace orvanta {

class LevelBandOverlayItem : public QGraphicsObject {
  Q_OBJECT

 public:
  explicit LevelBandOverlayItem(QGraphicsItem* parent = nullptr);

  void set_layout(const QVariantList& lines = {}, const QVariantList& labels = {});
  QVariantList lines() const { return _lines; }
  QVariantList labels() const { return _labels; }

  QRectF boundingRect() const override { return _bounds; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  struct Line {
    QPointF p1, p2;
    QColor color;
    double width = 1.0;
    QList<qreal> dash;
  };
  struct Label {
    QString text;
    double x = 0.0, y = 0.0;
    QColor color;
    int font_size = 8;
  };
  static QList<Line> _parse_lines(const QVariantList& lines);
  static QList<Label> _parse_labels(const QVariantList& labels);
  static QRectF _compute_bounds(const QList<Line>& lines, const QList<Label>& labels);

  QRectF _bounds;
  QVariantList _lines;
  QVariantList _labels;
  QList<Line> _parsed_lines;
  QList<Label> _parsed_labels;

  // Each label's font, text box and shaped text as paint() measures and
  // draws them, kept while its text, size, the application font and the
  // screen's dpi stay the same.
  struct LabelPaint {
    QString text;
    int font_size = 0;
    QFont font;
    double w = 0.0, h = 0.0;
    canvas::KeptTextLine line;
  };
  mutable std::vector<LabelPaint> _label_paint;
  mutable QFont _label_paint_base;
  mutable QSizeF _label_paint_dpi;
};

}  // namespace orvanta
