/*
 * Builds the widget tree of a chart panel's trade bar and sets its starting state. The constructor
 * does this in one pass and connects no signals, so whoever owns the bar wires it afterwards.
 * Factory helpers make the repeated buttons and dividers; the buttons carry dynamic properties
 * such as role and segPos that style sheet selectors can match. The rows stack in one vertical
 * layout, while the collapse toggle stays outside it. Every widget has a Qt parent under the bar,
 * so deleting the bar frees them all.
 */
#include "ui/panel/trade_bar.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/wheel_double_spin_box.h"

namespace orvanta {

namespace {

// Three of these at 56 px fill the 168 px type row exactly, so a new width here must be matched
// there. NoFocus leaves the keyboard focus where it was when a segment is clicked.
QToolButton* make_type_button(QWidget* parent, const QString& text, const char* key, const char* seg) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setProperty("role", "tradeType");
  b->setProperty("tradeTypeKey", key);
  b->setProperty("segPos", seg);
  b->setCheckable(true);
  b->setAutoRaise(false);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedSize(56, 18);
  return b;
}

// No icon is set here: iconKey only records which one belongs on the button. These buttons join no
// group, so each is checked and unchecked independently.
QToolButton* make_mini_button(QWidget* parent, const char* icon_key, const QString& tooltip) {
  auto* b = new QToolButton(parent);
  b->setProperty("role", "tradeMini");
  b->setProperty("iconKey", icon_key);
  b->setToolTip(tooltip);
  b->setCheckable(true);
  b->setAutoRaise(false);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b->setIconSize(QSize(18, 18));
  b->setFixedSize(25, 25);
  return b;
}

// The line and its margins form one 15 px block (7 + 1 + 7), so hiding the returned wrapper
// removes the gap together with the line. The wrapper's name differs per caller; the line's name
// is shared by both dividers.
QWidget* make_divider(QWidget* parent, const char* wrap_name) {
  auto* wrap = new QWidget(parent);
  wrap->setObjectName(QString::fromLatin1(wrap_name));
  auto* lay = new QVBoxLayout(wrap);
  lay->setContentsMargins(0, 7, 0, 7);
  lay->setSpacing(0);
  auto* line = new QFrame(wrap);
  line->setObjectName(QStringLiteral("tradeSectionDivider"));
  line->setFixedHeight(1);
  lay->addWidget(line);
  return wrap;
}

// Not checkable, and it keeps the default focus policy, unlike the tool buttons.
QPushButton* make_action_button(QWidget* parent, const QString& text, const char* side, const char* seg) {
  auto* b = new QPushButton(text, parent);
  b->setProperty("role", "tradeAction");
  b->setProperty("side", side);
  b->setProperty("segPos", seg);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(49, 22);
  return b;
}

}  // namespace

// A QWidget subclass does not paint a style sheet background on its own; WA_StyledBackground turns
// that on.
TradeBar::TradeBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tradePanel"));
  setAttribute(Qt::WA_StyledBackground, true);

  // With the 168 px rows the expanded bar is 210 px wide (8 + 168 + 34).
  layout_main = new QVBoxLayout(this);
  layout_main->setSpacing(0);
  layout_main->setContentsMargins(8, 8, 34, 8);

  // Same size as toggle_btn. While hidden it takes no room in the layout; shown, it holds a 24 by
  // 24 place.
  handle_placeholder = new QWidget(this);
  handle_placeholder->setObjectName(QStringLiteral("tradeHandlePlaceholder"));
  handle_placeholder->setFixedSize(24, 24);
  handle_placeholder->hide();
  layout_main->addWidget(handle_placeholder, 0, Qt::AlignLeft);

  row_types = new QWidget(this);
  row_types->setObjectName(QStringLiteral("tradeRow1"));
  auto* types_lay = new QHBoxLayout(row_types);
  types_lay->setContentsMargins(0, 0, 0, 0);
  types_lay->setSpacing(0);
  type_group = new QButtonGroup(this);
  type_group->setExclusive(true);
  market_btn = make_type_button(row_types, QStringLiteral("Market"), "market", "left");
  limit_btn = make_type_button(row_types, QStringLiteral("Limit"), "limit", "mid");
  stop_btn = make_type_button(row_types, QStringLiteral("Stop"), "stop", "right");
  // type_buttons() reads the members, so all three must be assigned before this loop.
  for (auto* b : type_buttons()) {
    type_group->addButton(b);
    types_lay->addWidget(b);
  }
  // An exclusive group starts with nothing checked; from here on one type stays checked, as
  // clicking the checked segment does not clear it.
  market_btn->setChecked(true);
  row_types->setFixedWidth(168);
  layout_main->addWidget(row_types);

  divider_wrap = make_divider(this, "tradeDividerWrap");
  layout_main->addWidget(divider_wrap);

  row_tools = new QWidget(this);
  row_tools->setObjectName(QStringLiteral("tradeRow3Icons"));
  auto* tools_lay = new QHBoxLayout(row_tools);
  tools_lay->setContentsMargins(0, 0, 0, 0);
  tools_lay->setSpacing(5);
  magic_btn = make_mini_button(row_tools, "magic", QStringLiteral("Magic"));
  parallel_btn = make_mini_button(row_tools, "parallel_horizen", QStringLiteral("Parallel"));
  tools_lay->addWidget(magic_btn);
  tools_lay->addWidget(parallel_btn);
  tools_lay->addStretch(1);
  layout_main->addWidget(row_tools);

  section_divider_wrap = make_divider(this, "tradeSectionDividerWrap");
  layout_main->addWidget(section_divider_wrap);

  row_order = new QWidget(this);
  row_order->setObjectName(QStringLiteral("tradeRow2"));
  auto* order_lay = new QHBoxLayout(row_order);
  order_lay->setContentsMargins(0, 0, 0, 0);
  order_lay->setSpacing(0);
  sell_btn = make_action_button(row_order, QStringLiteral("Sell"), "sell", "left");
  // The middle segment: 49 + 70 + 49 px makes the row's 168.
  lot_input = new WheelDoubleSpinBox(row_order);
  lot_input->setObjectName(QStringLiteral("tradeLotInput"));
  lot_input->setProperty("segPos", "mid");
  lot_input->setFixedSize(70, 22);
  lot_input->setAlignment(Qt::AlignCenter);
  // The C locale fixes the decimal separator to a dot whatever the system's language.
  lot_input->setLocale(QLocale::c());
  lot_input->setDecimals(2);
  lot_input->setSingleStep(0.01);
  // The lower bound keeps a volume of zero from being entered. The range must be set before any
  // value above the spin box's default maximum of 99.99, which would otherwise be clamped.
  lot_input->setRange(0.01, 100000.0);
  lot_input->setValue(0.01);
  lot_input->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // Typed digits change the value when editing ends, by Enter or loss of focus, not at each key.
  lot_input->setKeyboardTracking(false);
  lot_input->setFocusPolicy(Qt::StrongFocus);
  buy_btn = make_action_button(row_order, QStringLiteral("Buy"), "buy", "right");
  order_lay->addWidget(sell_btn);
  order_lay->addWidget(lot_input);
  order_lay->addWidget(buy_btn);
  row_order->setFixedWidth(168);
  layout_main->addWidget(row_order);

  // Created last, so it stacks above its siblings where they overlap.
  toggle_btn = new QToolButton(this);
  toggle_btn->setProperty("role", "tradeCollapse");
  toggle_btn->setToolTip(QStringLiteral("Collapse / Expand"));
  toggle_btn->setAutoRaise(true);
  toggle_btn->setCursor(Qt::PointingHandCursor);
  toggle_btn->setFocusPolicy(Qt::NoFocus);
  toggle_btn->setIconSize(QSize(18, 18));
  toggle_btn->setFixedSize(24, 24);
}

}  // namespace orvanta
