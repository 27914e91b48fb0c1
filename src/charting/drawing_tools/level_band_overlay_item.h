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
//
// set_layout_records(lines, labels) takes the same records typed, with the
// same rules and the same lines() / labels() afterwards: a pan re-lays out
// every band, and building and parsing the variant maps was most of it.

#include <vector>

#include <optional>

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

  struct LineRecord {
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    QString color;
    double width = 0.0;
    QVariantList dash;
    bool operator==(const LineRecord&) const = default;
  };
  struct LabelRecord {
    QString text;
    double x = 0.0, y = 0.0;
    QString color;
    double font_size = 0.0;
    bool operator==(const LabelRecord&) const = default;
  };

  void set_layout(const QVariantList& lines = {}, const QVariantList& labels = {});
  void set_layout_records(const QList<LineRecord>& lines, const QList<LabelRecord>& labels);
  QVariantList lines() const;
  QVariantList labels() const;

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
  // The checks both setters share: a coordinate or size that could not be
  // read (nullopt), or a dash entry that is not a finite number, drops the entry.
  static std::optional<Line> _make_line(std::optional<double> x1, std::optional<double> y1,
                                        std::optional<double> x2, std::optional<double> y2,
                                        std::optional<double> width, const QColor& color, const QVariantList& dash);
  static std::optional<Label> _make_label(const QString& text, std::optional<double> x, std::optional<double> y,
                                          std::optional<double> font_size, const QColor& color);
  static QList<Line> _parse_lines(const QVariantList& lines);
  static QList<Label> _parse_labels(const QVariantList& labels);
  static QRectF _compute_bounds(const QList<Line>& lines, const QList<Label>& labels);

  void _materialize_records() const;

  QRectF _bounds;
  // The records as given: variants, or typed ones turned into variants
  // only when asked for.
  mutable QVariantList _lines;
  mutable QVariantList _labels;
  QList<LineRecord> _line_records;
  QList<LabelRecord> _label_records;
  mutable bool _records_pending = false;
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
