/*
 * Paints a dock row's style-sheet background, reports a press on the row through a callback, and
 * draws list items without their native selection and focus look.
 */
#include "ui/symbols/symbol_dock_row_widget.h"

#include <QPainter>
#include <QStyleOption>

namespace orvanta {

SymbolDockRowWidget::SymbolDockRowWidget(std::function<void()> on_activate, QWidget* parent)
    : QWidget(parent), on_activate_(std::move(on_activate)) {
  setObjectName(QStringLiteral("symbolDockRowWidget"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_StyledBackground, true);
}

void SymbolDockRowWidget::mousePressEvent(QMouseEvent* event) {
  // The callback runs before the base handler, and an exception from it is dropped because none
  // may pass through Qt's event dispatch.
  if (on_activate_) {
    try {
      on_activate_();
    } catch (...) {
    }
  }
  QWidget::mousePressEvent(event);
}

void SymbolDockRowWidget::paintEvent(QPaintEvent* event) {
  // A plain widget paints no style-sheet background without this.
  QStyleOption opt;
  opt.initFrom(this);
  QPainter p(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
  QWidget::paintEvent(event);
}

void NoNativeSelectionItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  // The option arrives const, so the states are cleared on a copy and the view's selection itself
  // is untouched.
  QStyleOptionViewItem opt(option);
  opt.state &= ~QStyle::State_Selected;
  opt.state &= ~QStyle::State_HasFocus;
  opt.showDecorationSelected = false;
  QStyledItemDelegate::paint(painter, opt, index);
}

}  // namespace orvanta
