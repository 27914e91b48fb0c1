/*
 * Supplies the colours, style sheets, cell widgets and column sizing of the trade tables. Most
 * functions only map a light or dark flag to values; the others act on a widget the caller passes
 * in or build one for it to own. The style sheets select by object name, so they take effect only
 * on widgets that carry those names. Since no theme is remembered here, a theme change means
 * calling the styling functions again with the new flag.
 */
#include "ui/trading/trade_table_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

namespace orvanta {

namespace {
constexpr int HEADER_PAD = 26;
constexpr int TEXT_PAD = 22;
constexpr int WIDGET_PAD = 12;
// Also serves as a state mark: _style_live_close_button compares the button's text with it, so
// code that starts a close must set exactly this one character, not three dots.
const QString IN_FLIGHT_TEXT = QStringLiteral("\u2026");
}  // namespace

bool trade_theme_is_light(const QString& theme_mode) { return theme_mode == QLatin1String("light"); }

TradeCellColors _trade_pl_cell_colors(std::optional<bool> positive, bool light) {
  TradeCellColors c;
  if (!positive) return c;
  if (*positive) c.fg = QColor(light ? "#15803D" : "#4ADE80");
  else c.fg = QColor(light ? "#B91C1C" : "#FB7185");
  return c;
}

// Case and outer spaces are ignored, so " TP " matches "tp". A missing or different kind gives
// nullopt, which leaves the choice of colour to the caller.
std::optional<QColor> _trade_hit_row_background(const std::optional<QString>& hit_kind, bool light) {
  if (!hit_kind) return std::nullopt;
  const QString k = hit_kind->trimmed().toLower();
  if (k == QLatin1String("tp")) return QColor(light ? "#16A34A" : "#4ADE80");
  if (k == QLatin1String("sl")) return QColor(light ? "#DC2626" : "#FB7185");
  return std::nullopt;
}

QWidget* _make_trade_table_cell_widget(const QString& text, const QString& align, const std::optional<QColor>& fg,
                                       bool bold, const QString& tooltip) {
  // Created without a parent, so the caller owns it until a table or another parent takes it. The
  // label and layout are its children and are deleted with it.
  auto* wrap = new QWidget();
  auto* layout = new QHBoxLayout(wrap);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(0);
  auto* label = new QLabel(text, wrap);
  // Cell texts come from the broker; never guess rich text.
  label->setTextFormat(Qt::PlainText);
  if (align == QLatin1String("center")) label->setAlignment(Qt::AlignCenter);
  else if (align == QLatin1String("right")) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  else label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QString css = QStringLiteral("background: transparent;");
  // name() yields #rrggbb, so any transparency in `fg` is lost here.
  if (fg && fg->isValid()) css += QStringLiteral(" color: %1;").arg(fg->name());
  if (bold) css += QStringLiteral(" font-weight: 700;");
  label->setStyleSheet(css);
  // Set on both widgets, so the side margins show the tooltip as well as the text.
  if (!tooltip.isEmpty()) {
    label->setToolTip(tooltip);
    wrap->setToolTip(tooltip);
  }
  layout->addWidget(label);
  return wrap;
}

void _best_fit_table_columns(QTableWidget* table, const QHash<int, int>& fixed_widths,
                             const QHash<int, int>& min_widths) {
  if (!table) return;
  QHeaderView* header = table->horizontalHeader();
  if (!header) return;
  // A stretched last section would override the width worked out for that column below.
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignCenter);
  const QFontMetrics header_fm(header->font());
  for (int col = 0; col < table->columnCount(); ++col) {
    int width = 0;
    // A fixed width skips the measuring and also wins over an entry in `min_widths`.
    if (fixed_widths.contains(col)) {
      width = fixed_widths.value(col);
    } else {
      // A column without a header item still shows a default title from the model, so that text is
      // measured instead.
      const QTableWidgetItem* h = table->horizontalHeaderItem(col);
      const QString title = h ? h->text() : table->model()->headerData(col, Qt::Horizontal).toString();
      width = header_fm.horizontalAdvance(title) + HEADER_PAD;
      // Each row is visited, so the cost grows with rows times columns. Example: a 40 px title
      // gives 66, a 50 px item text raises it to 72, a cell widget with a 55 px hint asks for 67
      // and changes nothing, and a minimum of 80 makes the column 80.
      for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem* item = table->item(row, col))
          width = std::max(width, QFontMetrics(item->font()).horizontalAdvance(item->text()) + TEXT_PAD);
        if (const QWidget* w = table->cellWidget(row, col)) width = std::max(width, w->sizeHint().width() + WIDGET_PAD);
      }
      width = std::max(width, min_widths.value(col, 0));
    }
    // Fixed stops the user from dragging the section, while resizeSection from code still works. A
    // width of zero or less leaves the current size alone.
    header->setSectionResizeMode(col, QHeaderView::Fixed);
    if (width > 0) header->resizeSection(col, width);
  }
  // Must follow the column loop, because the height of wrapped text depends on the final column
  // width.
  table->resizeRowsToContents();
}

QString live_close_button_style_sheet(bool light) {
  struct Colors {
    const char* border;
    const char* bg;
    const char* text;
    const char* hover;
    const char* pressed;
    const char* dis_border;
    const char* dis_bg;
    const char* dis_text;
  };
  static constexpr Colors LIGHT{"rgba(185,28,28,132)", "rgba(239,68,68,20)", "#B91C1C",           "rgba(239,68,68,30)",
                                "rgba(239,68,68,42)",  "rgba(0,0,0,20)",     "rgba(0,0,0,8)",     "rgba(0,0,0,90)"};
  static constexpr Colors DARK{"rgba(248,113,113,148)", "rgba(239,68,68,20)",     "#FFFFFF",
                               "rgba(239,68,68,32)",    "rgba(239,68,68,44)",     "rgba(255,255,255,18)",
                               "rgba(255,255,255,7)",   "rgba(255,255,255,95)"};
  const Colors& c = light ? LIGHT : DARK;
  // The multi-argument arg() fills %1 to %8 in a single pass, so the arguments must keep the order
  // of the placeholders.
  return QStringLiteral(
             "QPushButton#liveTradesCloseBtn { padding: 0px 0px 1px 0px; margin: 0px; border-radius: 4px; "
             "border: 1px solid %1; background: %2; color: %3; font-weight: 800; font-size: 13px; "
             "text-align: center; }\n"
             "QPushButton#liveTradesCloseBtn:hover { background: %4; }\n"
             "QPushButton#liveTradesCloseBtn:pressed { background: %5; }\n"
             "QPushButton#liveTradesCloseBtn:disabled { border-color: %6; background: %7; color: %8; }\n")
      .arg(QLatin1String(c.border), QLatin1String(c.bg), QLatin1String(c.text), QLatin1String(c.hover),
           QLatin1String(c.pressed), QLatin1String(c.dis_border), QLatin1String(c.dis_bg), QLatin1String(c.dis_text));
}

void _style_live_close_button(QPushButton* button, bool light) {
  if (!button) return;
  button->setCursor(Qt::PointingHandCursor);
  // A click then leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  // With this and the next call, Enter pressed in a dialog cannot trigger a close through this
  // button.
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setCheckable(false);
  button->setFixedSize(24, 22);
  // Restyling during a close, for instance after a theme change, must not put the cross back while
  // the request is pending.
  if (button->text() != IN_FLIGHT_TEXT) button->setText(QStringLiteral("\u00d7"));
  button->setStyleSheet(live_close_button_style_sheet(light));
}

// The initialisers follow the field order of LiveTradesThemeColors. All five fields are strings,
// so a swapped pair would still compile and only show as wrong colours.
LiveTradesThemeColors live_trades_theme_colors(bool light) {
  if (light)
    return {QStringLiteral("rgba(0,0,0,46)"), QStringLiteral("#555555"), QStringLiteral("#111111"),
            QStringLiteral("rgba(0,0,0,18)"), QStringLiteral("rgba(0,0,0,8)")};
  return {QStringLiteral("rgba(255,213,74,140)"), QStringLiteral("#cfcfcf"), QStringLiteral("#f3f3f3"),
          QStringLiteral("rgba(255,213,74,35)"), QStringLiteral("rgba(255,255,255,8)")};
}

QString live_trades_frame_style_sheet(bool light) {
  const LiveTradesThemeColors c = live_trades_theme_colors(light);
  QString css;
  css += QStringLiteral("QFrame#liveTradesFrame { background: transparent; border: 1px solid %1; border-radius: 10px; }\n")
             .arg(c.frame_border);
  css += QStringLiteral("QLabel#liveTradesStatus, QLabel#liveTradesHint { color: %1; }\n").arg(c.label_text);
  css += QStringLiteral(
      "QTableWidget#liveTradesTable { border: none; background: transparent; outline: none; "
      "selection-background-color: transparent; }\n");
  css += QStringLiteral(
             "QTableWidget#liveTradesTable::item { padding: 4px 6px; color: %1; border-bottom: 1px solid %2; }\n")
             .arg(c.cell_text, c.cell_line);
  // Repeats the normal look for selected and hovered cells, so that neither state changes a cell's
  // background or text colour.
  css += QStringLiteral(
             "QTableWidget#liveTradesTable::item:selected, QTableWidget#liveTradesTable::item:hover "
             "{ background: transparent; color: %1; }\n")
             .arg(c.cell_text);
  css += QStringLiteral("QTableWidget#liveTradesTable QHeaderView { background: transparent; }\n");
  css += QStringLiteral("QTableWidget#liveTradesTable QTableCornerButton::section { background: transparent; border: none; }\n");
  css += QStringLiteral(
             "QTableWidget#liveTradesTable QHeaderView::section { background: %1; color: %2; border: none; "
             "border-bottom: 1px solid %3; padding: 4px 6px; }\n")
             .arg(c.header_background, c.cell_text, c.cell_line);
  return css;
}

}  // namespace orvanta
