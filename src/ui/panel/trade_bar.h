#pragma once

// TradeBar: the small floating trade bar of a chart panel (object name
// "tradePanel"): order type segments (Market, Limit, Stop), the Magic and
// Parallel tool buttons and, for market orders, Sell, the volume input and
// Buy. A collapse toggle folds it to a 24 by 24 handle. It holds widgets only;
// the panel drives them (state, signals, styles).

#include <QWidget>

class QButtonGroup;
class QFrame;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvanta {

class WheelDoubleSpinBox;

class TradeBar : public QWidget {
  Q_OBJECT

 public:
  explicit TradeBar(QWidget* parent = nullptr);

  QToolButton* toggle_btn = nullptr;  // not in the layout; placed by the panel
  QWidget* handle_placeholder = nullptr;
  QWidget* row_types = nullptr;
  QButtonGroup* type_group = nullptr;
  QToolButton* market_btn = nullptr;
  QToolButton* limit_btn = nullptr;
  QToolButton* stop_btn = nullptr;
  QWidget* divider_wrap = nullptr;
  QWidget* row_tools = nullptr;
  QToolButton* magic_btn = nullptr;
  QToolButton* parallel_btn = nullptr;
  QWidget* section_divider_wrap = nullptr;
  QWidget* row_order = nullptr;
  QPushButton* sell_btn = nullptr;
  WheelDoubleSpinBox* lot_input = nullptr;
  QPushButton* buy_btn = nullptr;
  QVBoxLayout* layout_main = nullptr;

  QList<QToolButton*> type_buttons() const { return {market_btn, limit_btn, stop_btn}; }
};

}  // namespace orvanta
