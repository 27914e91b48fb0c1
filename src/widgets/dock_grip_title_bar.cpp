/*
 * Builds a bar with a grip label at each end and a stretch between them, and switches between open
 * and closed hand cursors. Mouse events are handled only for the cursor, then ignored so that Qt
 * offers them to the parent.
 */
#include "widgets/dock_grip_title_bar.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace orvanta {

DockGripTitleBar::DockGripTitleBar(QDockWidget* dock, QWidget* parent)
    : QWidget(parent != nullptr ? parent : dock) {
  setObjectName(QStringLiteral("orvantaDockGripTitleBar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(6);

  _left = new QLabel(QStringLiteral("::"), this);
  _left->setObjectName(QStringLiteral("orvantaDockGripLeft"));
  _left->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Without this the label would be the widget under the mouse, and the bar's own handlers would
  // not come first.
  _left->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  _right = new QLabel(QStringLiteral("::"), this);
  _right->setObjectName(QStringLiteral("orvantaDockGripRight"));
  _right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _right->setAttribute(Qt::WA_TransparentForMouseEvents, true);

  layout->addWidget(_left);
  layout->addStretch(1);
  layout->addWidget(_right);

  // The selectors match the object names set above, so both must change together.
  setStyleSheet(QStringLiteral(
      "QWidget#orvantaDockGripTitleBar{background:transparent;}"
      "QLabel#orvantaDockGripLeft,QLabel#orvantaDockGripRight{color:rgba(255,213,74,220);font-weight:800;"
      "font-size:13px;padding:0px 2px;margin:0px;}"));
  setCursor(Qt::OpenHandCursor);
}

void DockGripTitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setCursor(Qt::ClosedHandCursor);
  event->ignore();
}

void DockGripTitleBar::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }

void DockGripTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  // Any button's release restores the open hand, though only a left press closes it.
  setCursor(Qt::OpenHandCursor);
  event->ignore();
}

}  // namespace orvanta
