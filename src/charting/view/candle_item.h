#pragma once

// CandleItem: draws the candles of the render window in plot coordinates
// (x = bar position, y = price). set_data records them once into a picture
// that every paint replays; the bounding rectangle only grows while bars are
// drawn and returns to null when none are.
//
// The picture is the item's own display list (lines, filled and outlined
// rectangles per colour), not a serialised QPicture: replaying a QPicture
// decodes a data stream on every paint, which costs more than the drawing.
// Paint maps the list to device pixels and fills whole-pixel rectangles
// untransformed: a one-pixel line is a one-pixel-wide rectangle, a body is
// its outline plus its fill (at least one pixel each way), a hollow body its
// four one-pixel edges.

#include <optional>
#include <span>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"
#include "charting/view/candle.h"

namespace orvanta {

class CandleItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit CandleItem(QGraphicsItem* parent = nullptr);

  // candle_width in bar steps; the candles are consecutive bars of the series
  // from position first_index, bar i drawn at plot x = i * x_step (without
  // first_index each is drawn at x = time); flat_body_epsilon is the half height
  // of a completely flat bar; only chart_mode "hollow" (trimmed, any case)
  // changes the drawing: up bodies are outlined, not filled.
  void set_data(std::span<const Candle> candles, double candle_width, const QColor& bull_color,
                const QColor& bear_color, std::optional<qsizetype> first_index = std::nullopt, double x_step = 1.0,
                double flat_body_epsilon = 0.0, const QString& chart_mode = QStringLiteral("candlestick"));

  // The recorded drawing: per colour, the wick and tick lines, the filled
  // and the outlined bodies, in plot coordinates.
  struct Group {
    QColor color;
    std::vector<QLineF> lines;
    std::vector<QRectF> filled;
    std::vector<QRectF> outlined;
  };
  struct Picture {
    std::vector<Group> groups;
    bool isNull() const { return groups.empty(); }
    std::size_t size() const;  // number of primitives
  };

  // While on, set_data schedules no repaint of the item: the caller repaints
  // the part that changed (the live tail repaints its bars' columns only).
  void set_deferred_repaint(bool on) { _deferred_repaint = on; }

  const Picture& picture() const { return _picture; }
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  Picture _picture;
  QRectF _rect;
  bool _deferred_repaint = false;
  // Scratch buffer of paint, kept to avoid reallocating per frame.
  std::vector<QRect> _device_rects;
};

}  // namespace orvanta
