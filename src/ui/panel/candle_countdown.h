#pragma once

#include <QLabel>

namespace orvanta {

// The candle-close countdown badge of a chart panel (object name
// "candleCloseStatus"), placed under the live feed badge. The panel computes
// the countdown; the label only shows it.
class CandleCountdown : public QLabel {
  Q_OBJECT

 public:
  explicit CandleCountdown(QWidget* parent = nullptr);
};

}  // namespace orvanta
