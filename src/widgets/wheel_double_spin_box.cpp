#include "widgets/wheel_double_spin_box.h"

#include <QWheelEvent>

namespace orvanta {

WheelDoubleSpinBox::WheelDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

void WheelDoubleSpinBox::wheelEvent(QWheelEvent* event) {
  // Qt's spin box ignores the wheel without focus under some focus policies;
  // taking the focus first makes the wheel step the value at once.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  QDoubleSpinBox::wheelEvent(event);
}

}  // namespace orvanta
