#pragma once

#include <QAbstractButton>

class QPaintEvent;

namespace orvanta {

// The price-scale switch of a chart panel's bottom bar: a small checkable
// track with a round thumb, 27 by 13 px.
class PriceScaleToggle : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PriceScaleToggle(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvanta
