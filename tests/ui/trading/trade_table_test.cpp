/*
 * Checks how trade tables turn JSON values into text, colours, cell widgets and column widths. The
 * formatter tests run tables of inputs against expected texts, so differences in sign, dash and
 * time handling show up side by side. The colour and widget tests call the style helpers and read
 * back colour names, style sheets, sizes and header modes from real Qt objects. The tests share no
 * state, and the loops set SCOPED_TRACE so that a failure names its case.
 */
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "support/qt_printers.h"
#include "ui/trading/utc_time_fixture.h"
#include "ui/trading/trade_table_format.h"
#include "ui/trading/trade_table_style.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

TEST(TradeFormats, PriceAndVolume) {
  struct Case {
    Json value;
    const char* text;
  };
  // Zero, negative zero, null, arrays and words give a dash. Other values are rounded to ten
  // decimals and lose trailing zeros: 0.12345678904 becomes 0.1234567890, then 0.123456789. The
  // dash is decided before rounding, so 1e-11 prints 0 and -1e-11 keeps its sign as -0. Numeric
  // strings are trimmed and parsed, and 1e20 must not switch to an exponent.
  const Case cases[] = {
      {1.23450, "1.2345"},   {100.0, "100"},         {0, "-"},          {-0.0, "-"},        {Json(), "-"},
      {"abc", "-"},          {J("[1]"), "-"},        {" 1.50 ", "1.5"}, {1e-11, "0"},       {-1e-11, "-0"},
      {0.1 + 0.2, "0.3"},    {0.12345678904, "0.123456789"}, {0.12345678906, "0.1234567891"}, {-2.5, "-2.5"}, {true, "1"}, {12, "12"},
      {1e20, "100000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(_format_trade_price_text(c.value), QString::fromUtf8(c.text));
  }
}

TEST(TradeFormats, CellMoneyAndAccountMoney) {
  struct Case {
    Json value;
    const char* cell;
    const char* account;
    const char* account_signed;
  };
  // The sign follows the value before rounding, with a tolerance around zero: -9e-13 counts as
  // zero and gets no minus, while 0.004 shows as +0.00. Input that isn't a number gives a plain
  // dash in cells but a long dash in account figures.
  const Case cases[] = {
      {0, "0.00", "0.00", "0.00"},
      {12.5, "+12.50", "12.50", "+12.50"},
      {-3.2, "-3.20", "-3.20", "-3.20"},
      {1e-13, "0.00", "0.00", "0.00"},
      {-9e-13, "0.00", "0.00", "0.00"},
      {0.004, "+0.00", "0.00", "+0.00"},
      {"7", "+7.00", "7.00", "+7.00"},
      {Json(), "-", "\u2014", "\u2014"},
      {"n/a", "-", "\u2014", "\u2014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(_format_trade_money_text(c.value), QString::fromUtf8(c.cell));
    EXPECT_EQ(_format_trade_account_money_text(c.value), QString::fromUtf8(c.account));
    EXPECT_EQ(_format_trade_account_money_text(c.value, true), QString::fromUtf8(c.account_signed));
  }
}

TEST(TradeFormats, Percent) {
  struct Case {
    Json value;
    const char* text;
  };
  // Inputs are already percentages, so 250 is not multiplied by 100. Zero is a real result here,
  // unlike in the price format, and infinity has its own sign whether it comes as a number or as
  // the string inf.
  const Case cases[] = {
      {250, "250.00%"},   {0, "0.00%"},        {-1.5, "-1.50%"}, {std::numeric_limits<double>::infinity(), "\u221e"},
      {"inf", "\u221e"},  {"abc", "\u2014"},   {Json(), "\u2014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(_format_trade_percent_text(c.value), QString::fromUtf8(c.text));
  }
}

TEST(TradeFormats, TimesInSecondsAndMilliseconds) {
  // The expected texts are UTC, so this object has to stay alive until the last case has run.
  UtcTime utc;
  struct Case {
    Json value;
    const char* shared;  // _format_trade_time_text
    const char* cell;    // the dock's own cell format
  };
  // The shared format reads 1700000000123 as milliseconds and prints the same second as
  // 1700000000; the cell format leaves it as bare digits. 9999999999, the largest ten-digit
  // number, still counts as seconds in both. Fractions are cut, not rounded: 1700000000.9 stays at
  // :20.
  const Case cases[] = {
      {1700000000, "2023-11-14 22:13:20", "2023-11-14 22:13:20"},
      {1700000000123LL, "2023-11-14 22:13:20", "1700000000123"},
      {1700000000.9, "2023-11-14 22:13:20", "2023-11-14 22:13:20"},
      {9999999999LL, "2286-11-20 17:46:39", "2286-11-20 17:46:39"},
      {"1700000000", "2023-11-14 22:13:20", "2023-11-14 22:13:20"},
      {0, "-", "-"},
      {-5, "-", "-"},
      {"later", "-", "-"},
      {Json(), "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(_format_trade_time_text(c.value), QString::fromUtf8(c.shared));
    EXPECT_EQ(_format_trade_cell_time_text(c.value), QString::fromUtf8(c.cell));
  }
}

TEST(TradeTableColors, ProfitAndHitColoursPerTheme) {
  struct Case {
    std::optional<bool> positive;
    bool light;
    const char* fg;  // empty: no colour
  };
  const Case cases[] = {
      {true, true, "#15803d"}, {true, false, "#4ade80"}, {false, true, "#b91c1c"},
      {false, false, "#fb7185"}, {std::nullopt, true, ""}, {std::nullopt, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fg) + (c.light ? " light" : " dark"));
    const TradeCellColors colors = _trade_pl_cell_colors(c.positive, c.light);
    EXPECT_FALSE(colors.bg.has_value());
    EXPECT_EQ(colors.fg.has_value(), *c.fg != 0);
    if (colors.fg) {
      // QColor::name() gives lower-case #rrggbb, so the expected strings must be lower case too.
      EXPECT_EQ(colors.fg->name(), c.fg);
    }
  }

  struct Hit {
    std::optional<QString> kind;
    bool light;
    const char* color;
  };
  // Kinds match after trimming and without regard to case, so " TP " and "tp" are the same hit.
  // Another word, like a missing kind, leaves the row without a background.
  const Hit hits[] = {
      {QStringLiteral(" TP "), true, "#16a34a"}, {QStringLiteral("tp"), false, "#4ade80"},
      {QStringLiteral("Sl"), true, "#dc2626"},   {QStringLiteral("sl"), false, "#fb7185"},
      {QStringLiteral("manual"), true, ""},      {std::nullopt, false, ""},
  };
  for (const Hit& h : hits) {
    SCOPED_TRACE(h.kind.value_or(QStringLiteral("<none>")).toStdString());
    const std::optional<QColor> c = _trade_hit_row_background(h.kind, h.light);
    EXPECT_EQ(c.has_value(), *h.color != 0);
    if (c) {
      EXPECT_EQ(c->name(), h.color);
    }
  }
  EXPECT_TRUE(trade_theme_is_light(QStringLiteral("light")));
  EXPECT_FALSE(trade_theme_is_light(QStringLiteral("dark")));
  EXPECT_FALSE(trade_theme_is_light(QStringLiteral("")));
}

TEST(TradeTableCells, LabelCellIsPlainTextWithItsLook) {
  // The cell has no other owner here, so unique_ptr deletes it, and its child label with it. The
  // tags in the text matter: with automatic format detection the label would draw bold text
  // instead of showing them.
  std::unique_ptr<QWidget> cell(_make_trade_table_cell_widget(QStringLiteral("<b>+12.50</b>"), QStringLiteral("center"),
                                                              QColor("#15803D"), true, QStringLiteral("tip")));
  auto* label = cell->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_NE(label->styleSheet().indexOf("color: #15803d"), -1);
  EXPECT_NE(label->styleSheet().indexOf("font-weight: 700"), -1);
  EXPECT_EQ(label->toolTip(), "tip");
  EXPECT_EQ(cell->toolTip(), "tip");

  struct Align {
    const char* align;
    Qt::Alignment expected;
  };
  const Align aligns[] = {{"right", Qt::AlignRight | Qt::AlignVCenter},
                          {"left", Qt::AlignLeft | Qt::AlignVCenter},
                          {"other", Qt::AlignLeft | Qt::AlignVCenter}};
  for (const Align& a : aligns) {
    SCOPED_TRACE(a.align);
    std::unique_ptr<QWidget> w(_make_trade_table_cell_widget(QStringLiteral("x"), QString::fromLatin1(a.align)));
    EXPECT_EQ(w->findChild<QLabel*>()->alignment(), a.expected);
    // Leaving out colour, weight and tip must give exactly this rule; comparing the whole string
    // catches stray entries that a search would miss.
    EXPECT_EQ(w->findChild<QLabel*>()->styleSheet(), "background: transparent;");
    EXPECT_TRUE(w->toolTip().isEmpty());
  }
}

TEST(TradeTableCells, BestFitUsesTheWidestOfHeaderTextAndWidget) {
  QTableWidget table(2, 4);
  table.setHorizontalHeaderLabels({QStringLiteral("A much longer title"), QStringLiteral("B"), QStringLiteral("C"),
                                   QStringLiteral("D")});
  // Switched on first so that the check at the end proves the fit switches it off. A stretched
  // last section would override the fixed width of column 3.
  table.horizontalHeader()->setStretchLastSection(true);
  table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("x")));
  table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("short")));
  auto* bold = new QTableWidgetItem(QStringLiteral("a rather long cell text"));
  QFont f = bold->font();
  f.setBold(true);
  bold->setFont(f);
  table.setItem(1, 1, bold);
  auto* wide = new QPushButton(QStringLiteral("a button with a long caption"));
  table.setCellWidget(1, 2, wide);
  // The first list sets fixed widths, the second minimums. Column 3 takes 140 whatever its title
  // needs; column 2's minimum of 10 lies below its content and changes nothing.
  _best_fit_table_columns(&table, {{3, 140}}, {{0, 400}, {2, 10}});

  const QFontMetrics hf(table.horizontalHeader()->font());
  EXPECT_EQ(table.columnWidth(0), 400) << "the minimum wins over the title";
  // Each source has its own padding: 26 for the header, 22 for item text, 12 for a widget. The
  // item is measured in its own bold font, as metrics from the table's regular font could come out
  // too narrow.
  EXPECT_EQ(table.columnWidth(1), std::max(hf.horizontalAdvance("B") + 26,
                                           QFontMetrics(f).horizontalAdvance("a rather long cell text") + 22));
  EXPECT_EQ(table.columnWidth(2), std::max(hf.horizontalAdvance("C") + 26, wide->sizeHint().width() + 12));
  EXPECT_EQ(table.columnWidth(3), 140);
  EXPECT_FALSE(table.horizontalHeader()->stretchLastSection());
  EXPECT_EQ(table.horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed) << c;

  _best_fit_table_columns(nullptr);  // nothing to fit, nothing fails
}

TEST(TradeTableCells, CloseButtonStylePerThemeKeepsTheInFlightText) {
  struct Case {
    bool light;
    const char* text;
    const char* disabled_text;
  };
  const Case cases[] = {{true, "#B91C1C", "rgba(0,0,0,90)"}, {false, "#FFFFFF", "rgba(255,255,255,95)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light ? "light" : "dark");
    QPushButton idle(QStringLiteral("x"));
    // Set beforehand so that the later check shows the style call clearing it.
    idle.setCheckable(true);
    _style_live_close_button(&idle, c.light);
    EXPECT_EQ(idle.text(), QString::fromUtf8("\u00d7"));
    EXPECT_EQ(idle.size(), QSize(24, 22));
    EXPECT_EQ(idle.minimumSize(), QSize(24, 22));
    EXPECT_EQ(idle.maximumSize(), QSize(24, 22));
    EXPECT_FALSE(idle.isCheckable());
    EXPECT_EQ(idle.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(idle.cursor().shape(), Qt::PointingHandCursor);
    const QString css = idle.styleSheet();
    EXPECT_NE(css.indexOf(QStringLiteral("color: %1;").arg(c.text)), -1);
    EXPECT_NE(css.indexOf(QStringLiteral(":disabled { border-color: ")), -1);
    EXPECT_NE(css.indexOf(QString::fromLatin1(c.disabled_text)), -1);

    // A button whose close is under way shows an ellipsis and is disabled. Styling it must leave
    // both as they are, or it would look ready for another click.
    QPushButton busy(QString::fromUtf8("\u2026"));
    busy.setEnabled(false);
    _style_live_close_button(&busy, c.light);
    EXPECT_EQ(busy.text(), QString::fromUtf8("\u2026"));
    EXPECT_FALSE(busy.isEnabled());
  }
}

TEST(TradeTableCells, DockThemeTable) {
  const LiveTradesThemeColors light = live_trades_theme_colors(true);
  const LiveTradesThemeColors dark = live_trades_theme_colors(false);
  EXPECT_EQ(light.frame_border, "rgba(0,0,0,46)");
  EXPECT_EQ(dark.frame_border, "rgba(255,213,74,140)");
  EXPECT_EQ(light.label_text, "#555555");
  EXPECT_EQ(dark.label_text, "#cfcfcf");
  EXPECT_EQ(light.cell_text, "#111111");
  EXPECT_EQ(dark.cell_text, "#f3f3f3");
  EXPECT_EQ(light.cell_line, "rgba(0,0,0,18)");
  EXPECT_EQ(dark.cell_line, "rgba(255,213,74,35)");
  EXPECT_EQ(light.header_background, "rgba(0,0,0,8)");
  EXPECT_EQ(dark.header_background, "rgba(255,255,255,8)");
  const QString css = live_trades_frame_style_sheet(false);
  // The object name in the selector keeps the border on the frame itself; a bare QFrame rule would
  // also reach child widgets derived from QFrame, such as labels.
  EXPECT_NE(css.indexOf("QFrame#liveTradesFrame { background: transparent; border: 1px solid rgba(255,213,74,140); "
                        "border-radius: 10px; }"),
            -1);
  EXPECT_NE(css.indexOf("QHeaderView::section { background: rgba(255,255,255,8); color: #f3f3f3; border: none; "
                        "border-bottom: 1px solid rgba(255,213,74,35); padding: 4px 6px; }"),
            -1);
}

}  // namespace
}  // namespace orvanta::test
