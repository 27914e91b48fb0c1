#pragma once

#include <QDoubleSpinBox>

class QWheelEvent;

namespace orvanta {

// A double spin box that steps on the wheel as soon as the pointer is over
// it: the wheel first takes the keyboard focus, so the user need not click
// into the field before scrolling.
class WheelDoubleSpinBox : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit WheelDoubleSpinBox(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace orvanta
