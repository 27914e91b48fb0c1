#pragma once

// CandleItem: draws the candles of the render window in plot coordinates
// (x = bar position, y = price). set_data records them once into a picture
// that every paint replays; the bounding rectangle only grows while bars are
// drawn and returns to null when none are.

#include <span>

#include <QColor>
#include <QHash>
#include <QPicture>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"
#include "charting/native/candle.h"

namespace orvanta {

class CandleItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit CandleItem(QGraphicsItem* parent = nullptr);

  // candle_width in bar steps; x_lookup maps a bar time to plot x (a time
  // missing there is drawn at x = time); flat_body_epsilon is the half height
  // of a completely flat bar; only chart_mode "hollow" (trimmed, any case)
  // changes the drawing: up bodies are outlined, not filled.
  void set_data(std::span<const Candle> candles, double candle_width, const QColor& bull_color,
                const QColor& bear_color, const QHash<qint64, double>* x_lookup = nullptr,
                double flat_body_epsilon = 0.0, const QString& chart_mode = QStringLiteral("candlestick"));

  const QPicture& picture() const { return _picture; }
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QPicture _picture;
  QRectF _rect;
};

}  // namespace orvanta
