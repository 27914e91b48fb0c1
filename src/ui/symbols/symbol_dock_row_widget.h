#pragma once

#include <functional>

#include <QStyledItemDelegate>
#include <QWidget>

namespace orvanta {

// One row of the symbol dock: the label and, for a remote account, the
// broker-symbol button. A press makes its list item current.
class SymbolDockRowWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SymbolDockRowWidget(std::function<void()> on_activate, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> on_activate_;
};

// Draws items without the selected and focus states, so only the row
// widget's own outline shows the selection.
class NoNativeSelectionItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace orvanta
