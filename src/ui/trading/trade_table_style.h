#pragma once

// Looks and sizing shared by the trade tables: profit and hit colours, the
// label cell, best-fit column widths, the Live Trades close button and the
// Live Trades dock's theme. `light` is the window's "light" theme; anything
// else is dark.

#include <QColor>
#include <QHash>
#include <QString>
#include <optional>

class QPushButton;
class QTableWidget;
class QWidget;

namespace orvanta {

bool trade_theme_is_light(const QString& theme_mode);

struct TradeCellColors {
  std::optional<QColor> fg;
  std::optional<QColor> bg;  // never set: profit cells keep the row's background
};
// Text colour of a profit cell: true for a gain, false for a loss, none for
// neither (no colour).
TradeCellColors _trade_pl_cell_colors(std::optional<bool> positive, bool light);
// Text colour of a history row closed by its target ("tp") or stop ("sl").
std::optional<QColor> _trade_hit_row_background(const std::optional<QString>& hit_kind, bool light);

// A label over a table cell: `align` "left" (default), "center" or "right".
QWidget* _make_trade_table_cell_widget(const QString& text, const QString& align = QStringLiteral("left"),
                                       const std::optional<QColor>& fg = std::nullopt, bool bold = false,
                                       const QString& tooltip = QString());

// Every column as wide as its widest header (+26), item text (+22) or cell
// widget (+12), at least its minimum; columns in `fixed_widths` take that
// width. All sections become fixed; rows fit their contents.
void _best_fit_table_columns(QTableWidget* table, const QHash<int, int>& fixed_widths = {},
                             const QHash<int, int>& min_widths = {});

// The "×" close button of a Live Trades row; a button showing "…" (close in
// flight) keeps its text.
void _style_live_close_button(QPushButton* button, bool light);
QString live_close_button_style_sheet(bool light);

// The colours of the Live Trades dock's theme table.
struct LiveTradesThemeColors {
  QString frame_border;
  QString label_text;
  QString cell_text;
  QString cell_line;
  QString header_background;
};
LiveTradesThemeColors live_trades_theme_colors(bool light);
// The style sheet of the dock's frame `liveTradesFrame` and what it holds.
QString live_trades_frame_style_sheet(bool light);

}  // namespace orvanta
