#pragma once

#include <QWidget>

namespace orvanta {

// QWidget::raise, left out when `widget` already lies above every sibling
// widget other than `may_stay_above`. A raise that changes the stacking
// repaints the whole widget (Qt also counts non-widget children when it asks
// whether a widget is on top). The live badges are placed on every live bar,
// the live badge first and the countdown badge right after it, so skipping
// the live badge's raise below the countdown badge ends in the same order.
inline void raise_unless_on_top(QWidget* widget, const QWidget* may_stay_above = nullptr) {
  QWidget* parent = widget->parentWidget();
  if (!parent || widget->isWindow() || !widget->testAttribute(Qt::WA_WState_Created)) {
    widget->raise();
    return;
  }
  const QObjectList& siblings = parent->children();
  for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
    QObject* o = siblings.at(i);
    if (!o->isWidgetType() || o == may_stay_above || static_cast<QWidget*>(o)->isWindow()) continue;
    widget->raise();
    return;
  }
}

}  // namespace orvanta
