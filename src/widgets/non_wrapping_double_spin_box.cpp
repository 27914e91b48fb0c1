#include "widgets/non_wrapping_double_spin_box.h"

#include <algorithm>

#include <QWheelEvent>

namespace orvanta {

NonWrappingDoubleSpinBox::NonWrappingDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) { setWrapping(false); }

void NonWrappingDoubleSpinBox::stepBy(int steps) {
  setValue(std::clamp(value() + steps * singleStep(), minimum(), maximum()));
}

void NonWrappingDoubleSpinBox::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy == 0) {
    event->ignore();
    return;
  }
  stepBy(dy > 0 ? 1 : -1);
  event->accept();
}

}  // namespace orvanta
