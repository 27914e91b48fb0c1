/*
 * Lets QLabel handle the press, then emits pressed() for any button.
 */
#include "widgets/clickable_label.h"

#include <QMouseEvent>

namespace orvanta {

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  emit pressed();
}

}  // namespace orvanta
