#pragma once

#include <QDoubleSpinBox>

class QWheelEvent;

namespace orvanta {

// A double spin box that stops at its ends and moves one single step per
// wheel event, whatever the delta or the modifiers.
class NonWrappingDoubleSpinBox : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit NonWrappingDoubleSpinBox(QWidget* parent = nullptr);

  void stepBy(int steps) override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace orvanta
