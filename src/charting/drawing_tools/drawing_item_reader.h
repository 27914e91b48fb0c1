#pragma once

// DrawingItemReader: how the drawings state reads a rendered drawing's item
// back when its move or edit finishes. The renderer supplies the real one;
// tests install fakes. Plot coordinates throughout.

#include <optional>

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace orvanta {

struct DrawingItemGeometry {
  std::optional<double> value;  // hline: price; vline: plot x
  QPointF pos;                  // text: anchor; ray: start; two-point kinds and path: item origin; box, circle: corner
  QSizeF size;                  // box, circle
  QList<QPointF> handles;       // two-point kinds and path: handle points relative to pos
  QList<QPointF> points;        // pen, marker: stroke points, the item's offset included
};

class DrawingItemReader {
 public:
  virtual ~DrawingItemReader() = default;
  // Whether the drawing has rendered items at all.
  virtual bool has_render_info(const QString& shape_id) const = 0;
  // The item's geometry; nullopt (or an exception) when it cannot be read.
  virtual std::optional<DrawingItemGeometry> read_item_geometry(const QString& shape_id,
                                                                const QString& kind) const = 0;
  // Moves a horizontal line item to a price without a commit of its own.
  virtual void place_line_item(const QString& shape_id, double price) = 0;
};

}  // namespace orvanta
