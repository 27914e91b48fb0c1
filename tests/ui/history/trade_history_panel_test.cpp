/*
 * Covers the closed-trades table from its plain row functions up to the painted widget. The model
 * tests feed JSON rows to the sorting, header-click and cell-text functions without a window. The
 * panel tests put the same rows in a TradeHistoryViewState and call refresh(), which redraws the
 * table, hint and status from that state; clicks edit the state and show nothing until the next
 * refresh. The last tests render widgets and read pixels back, so they need a platform that can
 * expose a window.
 */
#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <ctime>

#include "support/qt_printers.h"
#include "ui/history/row_outline_table_widget.h"
#include "ui/history/trade_history_panel.h"
#include "ui/history/trade_history_table_model.h"

namespace orvanta::test {
namespace {

// value() is taken without a check, so the literal has to be valid JSON.
Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// Holds the process in UTC for one scope, so that times formatted as local time have fixed texts.
// It changes the environment of the whole process, so it must not overlap with threads that read
// the time zone.
class UtcZone {
 public:
  // The initialisers run before the body, so the old TZ is saved before it is overwritten.
  UtcZone() : had_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")) {
    qputenv("TZ", "UTC");
    // The C library keeps its own copy of the zone; tzset() makes it read the changed variable.
    tzset();
  }
  ~UtcZone() {
    // An unset TZ and an empty one can mean different zones, so a variable that was not there is
    // removed again instead of being set to an empty value.
    if (had_) qputenv("TZ", saved_);
    else qunsetenv("TZ");
    tzset();
  }

 private:
  bool had_;
  QByteArray saved_;
};

// Looks columns up by key so that the tests do not depend on their positions. An unknown key gives
// -1.
int col(const char* key) { return _trade_history_col_index(QString::fromLatin1(key)); }

// item() returns null for a cell that is outside the table or was never filled; the placeholder
// turns that into a readable mismatch instead of a crash.
QString cell(const TradeHistoryPanel& panel, int row, int column) {
  const QTableWidgetItem* item = panel.table()->item(row, column);
  return item ? item->text() : QStringLiteral("<none>");
}

QStringList ids(const Json& rows) {
  QStringList out;
  for (const Json& r : rows) out << QString::number(r.value("id", 0));
  return out;
}

// Three closed trades; 2 carries two partial closes.
Json three_rows() {
  // The rows are shaped for the tests below. Trades 1 and 3 share a profit of 5.0 to force ties,
  // and trade 2 opened last, so it leads the default order. Its tiny swap, commission and profit
  // probe rounding and signs. The close kind is given three ways: close_reason, status_key and
  // close_reason_name.
  return J(R"J([
    {"id": 1, "symbol": "EURUSD", "side": "BUY", "volume": 0.10, "entry_price": 1.1, "exit_price": 1.105,
     "swap": 0, "commission": -0.5, "profit": 5.0, "open_time": 1700000000, "open_time_msc": 1700000000000,
     "close_time": 1700003600, "close_reason": 5, "partial_count": 0, "comment": ""},
    {"id": 2, "symbol": "XAUUSD", "side": "SELL", "volume": 0.30, "entry_price": 2000.5, "exit_price": 1990.0,
     "swap": 0.004, "commission": -0.004, "profit": 1e-13, "open_time": 1700100000, "close_time": 1700103600,
     "status_key": "sl", "partial_count": 2, "sl_histogram": "\u2013 \u2191 (1)", "sl_histogram_change_count": 1,
     "sl_histogram_tooltip": "1. Set", "comment": "Orvanta-magic",
     "partials": [
       {"deal_ticket": 900, "time": 1700101000, "volume": 0.1, "price": 1995.0, "profit": 10.5, "swap": 0,
        "commission": 0, "status_key": "manual", "status": "Manual", "reason": 3},
       {"deal_ticket": 0, "time": 1700102000, "volume": 0.1, "price": 1992.0, "profit": -2.0, "swap": 0,
        "commission": 0, "reason": 4}]},
    {"id": 3, "symbol": "EURUSD", "side": "BUY", "volume": 0.10, "entry_price": 1.2, "exit_price": 1.19,
     "swap": 0, "commission": 0, "profit": 5.0, "open_time": 1700050000, "close_time": 1700053600,
     "close_reason_name": "Manual", "comment": "x"}
  ])J");
}

TEST(TradeHistoryTableModel, ColumnsAndSortValues) {
  const auto& columns = _trade_history_column_defs();
  ASSERT_EQ(columns.size(), 16u);
  EXPECT_STREQ(columns[8].header, "P/L");
  EXPECT_EQ(col("comment"), 15);
  EXPECT_EQ(col("nope"), -1);

  // Numbers given as text, padded and mixed-case words, and times in seconds or in milliseconds
  // all have to end up as comparable sort values.
  const Json row = J(R"({"id": "7", "volume": "0.5", "symbol": "  EurUsd ", "status": " SL ",
                         "tp_histogram_count": 4, "open_time": 1700000000, "close_time_msc": 1700000000123})");
  EXPECT_EQ(_trade_history_sort_value(row, "id").whole, 7);
  EXPECT_DOUBLE_EQ(_trade_history_sort_value(row, "volume").number, 0.5);
  EXPECT_EQ(_trade_history_sort_value(row, "symbol").text, "eurusd");
  EXPECT_EQ(_trade_history_sort_value(row, "status").text, "sl");
  // The histogram columns sort by their change count, not by the drawn text, and a missing count
  // is 0.
  EXPECT_EQ(_trade_history_sort_value(row, "tp_histogram").whole, 4);
  EXPECT_EQ(_trade_history_sort_value(row, "sl_histogram").whole, 0);
  // Seconds are scaled to milliseconds, so rows that carry one unit sort correctly against rows
  // that carry the other.
  EXPECT_EQ(_trade_history_sort_value(row, "open_time").whole, 1700000000000);
  EXPECT_EQ(_trade_history_sort_value(row, "close_time").whole, 1700000000123);
  // Text that is no number sorts as 0, so one bad row cannot upset the ordering.
  EXPECT_EQ(_trade_history_sort_value(J(R"({"profit": "abc"})"), "profit").number, 0.0);
}

TEST(TradeHistoryTableModel, CloseKinds) {
  struct Case {
    const char* row;
    const char* key;
    const char* label;
  } cases[] = {
      {R"({"close_reason": 5})", "tp", "TP"},
      {R"({"close_reason": 4})", "sl", "SL"},
      {R"({"close_reason": 1})", "manual", "Manual"},
      {R"({})", "manual", "Manual"},
      {R"({"status_key": " TP ", "close_reason": 4})", "tp", "TP"},
      {R"({"close_reason_name": "SL", "status": " Stop "})", "sl", "Stop"},
  };
  // status_key wins over the numeric reason once it is trimmed and lower-cased, so " TP " beats
  // reason 4. In the last case the key comes from close_reason_name while the label is the trimmed
  // status text, "Stop". A row without any of these counts as manual.
  for (const Case& c : cases) {
    const auto [key, label] = _trade_history_status_info(J(c.row));
    EXPECT_EQ(key, c.key) << c.row;
    EXPECT_EQ(label, c.label) << c.row;
  }
  // Partials store their code under "reason" instead of "close_reason"; a status_key wins here
  // too.
  EXPECT_EQ(_trade_history_partial_status_info(J(R"({"reason": 4})")).second, "SL");
  EXPECT_EQ(_trade_history_partial_status_info(J(R"({"status_key": "tp", "reason": 4})")).second, "TP");
}

TEST(TradeHistoryTableModel, SortingIsStableInBothDirections) {
  // A sort pair is a column key and a flag, true for ascending. Earlier pairs rank higher.
  const Json rows = three_rows();
  // No pairs: newest open time first.
  EXPECT_EQ(ids(_sorted_trade_history_rows(rows, Json::array())), QStringList({"2", "3", "1"}));
  // Equal profits (1 and 3) keep the fetched order in both directions.
  EXPECT_EQ(ids(_sorted_trade_history_rows(rows, J(R"([["profit", true]])"))), QStringList({"2", "1", "3"}));
  // Reversing the ascending result would give 3, 1, 2. Keeping 1 before 3 shows that a descending
  // sort compares the other way round and leaves ties alone.
  EXPECT_EQ(ids(_sorted_trade_history_rows(rows, J(R"([["profit", false]])"))), QStringList({"1", "3", "2"}));
  // Ties fall to the next pair.
  EXPECT_EQ(ids(_sorted_trade_history_rows(rows, J(R"([["profit", false], ["open_time", false]])"))),
            QStringList({"3", "1", "2"}));
  // Symbol ascending then the id descending for the two EURUSD rows.
  EXPECT_EQ(ids(_sorted_trade_history_rows(rows, J(R"([["symbol", true], ["id", false]])"))),
            QStringList({"3", "1", "2"}));
  // Rows that are not objects are dropped; a broken pair is skipped.
  const Json mixed = J(R"([{"id": 1, "open_time": 5}, 7, "x", {"id": 2, "open_time": 9}])");
  // The pair with a number for a key is skipped and the id pair still applies. Had both been
  // dropped, the newest-first default would give 2, 1, as row 2 has the later open time.
  EXPECT_EQ(ids(_sorted_trade_history_rows(mixed, J(R"([[1, true], ["id", true]])"))), QStringList({"1", "2"}));
}

TEST(TradeHistoryTableModel, HeaderClicksAndMarks) {
  Json specs = Json::array();
  const int pl = col("profit");
  const int sym = col("symbol");
  // Rebuilds the labels from specs on each call, so it shows the state after the latest click.
  auto labels = [&] { return _trade_history_header_labels(specs); };
  // The function edits specs in place. The first click on a column sorts it ascending, and a
  // second turns it to descending.
  ASSERT_TRUE(_trade_history_apply_header_click(specs, pl, false));
  EXPECT_EQ(labels()[pl], QStringLiteral("P/L \u25b21"));
  ASSERT_TRUE(_trade_history_apply_header_click(specs, pl, false));
  EXPECT_EQ(labels()[pl], QStringLiteral("P/L \u25bc1"));
  // A newly clicked column becomes the first sort key and pushes the older one to second place,
  // with its direction kept.
  ASSERT_TRUE(_trade_history_apply_header_click(specs, sym, false));
  EXPECT_EQ(labels()[sym], QStringLiteral("Symbol \u25b21"));
  EXPECT_EQ(labels()[pl], QStringLiteral("P/L \u25bc2"));
  EXPECT_EQ(_trade_history_sort_hint(specs), QStringLiteral("Sort Symbol ASC > P/L DESC"));
  // Ctrl on an unsorted column changes nothing but still counts as handled.
  const Json before = specs;
  EXPECT_TRUE(_trade_history_apply_header_click(specs, col("swap"), true));
  EXPECT_EQ(specs, before);
  // Ctrl on a sorted column takes it out, and the remaining column moves up from 2 to 1.
  EXPECT_TRUE(_trade_history_apply_header_click(specs, sym, true));
  EXPECT_EQ(labels()[sym], QStringLiteral("Symbol"));
  EXPECT_EQ(labels()[pl], QStringLiteral("P/L \u25bc1"));
  // There are 16 columns, so 16 is one past the end. Both bad indexes are reported as not handled.
  EXPECT_FALSE(_trade_history_apply_header_click(specs, 16, false));
  EXPECT_FALSE(_trade_history_apply_header_click(specs, -1, false));
  EXPECT_EQ(_trade_history_sort_hint(Json::array()), QString());
}

TEST(TradeHistoryTableModel, CellTexts) {
  UtcZone utc;
  const Json rows = three_rows();
  const QStringList trade = _trade_history_trade_row_texts(rows[1], false);
  ASSERT_EQ(trade.size(), 16);
  EXPECT_EQ(trade[col("id")], "2");
  EXPECT_EQ(trade[col("volume")], "0.3");
  EXPECT_EQ(trade[col("entry_price")], "2000.5");
  // The sign comes from the value before rounding: 0.004 is shown as "+0.00" and -0.004 as
  // "-0.00". The profit of 1e-13 is close enough to 0 to lose its sign.
  EXPECT_EQ(trade[col("swap")], "+0.00");
  EXPECT_EQ(trade[col("commission")], "-0.00");
  EXPECT_EQ(trade[col("profit")], "0.00");
  EXPECT_EQ(trade[col("status")], "SL");
  // The second argument says whether the trade is expanded and just swaps the arrow after the
  // count.
  EXPECT_EQ(trade[col("partial_count")], QStringLiteral("2 \u25b8"));
  EXPECT_EQ(_trade_history_trade_row_texts(rows[1], true)[col("partial_count")], QStringLiteral("2 \u25be"));
  EXPECT_EQ(trade[col("tp_histogram")], "(0)");
  // 1700000000 is 2023-11-14 22:13:20 UTC; the 100000 seconds more in this row are 1 day, 3:46:40,
  // which gives 02:00:00 on the 16th.
  EXPECT_EQ(trade[col("open_time")], "2023-11-16 02:00:00");
  EXPECT_EQ(trade[col("comment")], "Orvanta-magic");

  // A zero id or price, a missing field and a profit that is not a number all show a dash, while a
  // missing partial count shows "0".
  const QStringList bare = _trade_history_trade_row_texts(J(R"({"id": 0, "entry_price": 0, "profit": "x"})"), false);
  EXPECT_EQ(bare[col("id")], "-");
  EXPECT_EQ(bare[col("symbol")], "-");
  EXPECT_EQ(bare[col("entry_price")], "-");
  EXPECT_EQ(bare[col("profit")], "-");
  EXPECT_EQ(bare[col("partial_count")], "0");
  EXPECT_EQ(bare[col("open_time")], "-");

  // The last argument is the partial's number, counted from 1. Symbol and entry price are taken
  // from the parent trade, since the partial has neither; its own price fills the exit column.
  const QStringList p1 = _trade_history_partial_row_texts(rows[1], rows[1]["partials"][0], 1);
  EXPECT_EQ(p1[col("id")], "deal 1");
  EXPECT_EQ(p1[col("symbol")], "XAUUSD");
  EXPECT_EQ(p1[col("entry_price")], "2000.5");
  EXPECT_EQ(p1[col("exit_price")], "1995");
  EXPECT_EQ(p1[col("profit")], "+10.50");
  EXPECT_EQ(p1[col("partial_count")], "deal");
  // Empty, not "(0)" as for a trade without changes: a partial has no stop history of its own.
  EXPECT_EQ(p1[col("sl_histogram")], "");
  EXPECT_EQ(p1[col("comment")], "[DEAL] Partial close #1 | deal 900");
  const QStringList p2 = _trade_history_partial_row_texts(rows[1], rows[1]["partials"][1], 2);
  EXPECT_EQ(p2[col("status")], "SL");
  // A deal ticket of 0 counts as none, so the deal part of the comment is dropped.
  EXPECT_EQ(p2[col("comment")], "[DEAL] Partial close #2");
}

// The ordinary state: connected, rows loaded, no request running and no error. Tests change one or
// two fields to reach the others.
TradeHistoryViewState connected_state() {
  TradeHistoryViewState s;
  s.connected = true;
  s.rows = three_rows();
  s.last_range_text = "2023-11-14 .. 2023-11-17";
  s.last_update_ms = 1700000000000;
  return s;
}

TEST(TradeHistoryPanelTest, StatusAndHintPerState) {
  UtcZone utc;
  // One panel goes through all the states, so a text or row left over from the previous refresh
  // would fail the next check.
  TradeHistoryPanel panel;
  EXPECT_TRUE(panel.hint_label()->text().startsWith("Tip: click a header"));

  TradeHistoryViewState s;  // not connected
  // The rows and the selection are filled in on purpose: without a connection the panel must show
  // no rows and no outline, whatever the state still holds.
  s.rows = three_rows();
  s.selected_trade_id = 2;
  panel.refresh(s);
  EXPECT_EQ(panel.status_label()->text(), "Not connected to a Trade Account.");
  EXPECT_EQ(panel.hint_label()->text(), "Select a Trade Account from the Accounts tab and wait for -> Connected.");
  EXPECT_EQ(panel.table()->rowCount(), 0);
  EXPECT_TRUE(panel.table()->outlined_rows().isEmpty());

  s = connected_state();
  // A running request takes over the status line even though rows are already there.
  s.inflight = true;
  panel.refresh(s);
  EXPECT_EQ(panel.status_label()->text(), "Loading closed trades from history...");

  s.inflight = false;
  s.last_error = "proxy connection is not ready";
  s.rows = Json::array();
  panel.refresh(s);
  EXPECT_EQ(panel.status_label()->text(), "Refresh failed: proxy connection is not ready");
  EXPECT_EQ(panel.hint_label()->text(), "Try another date range or click Refresh.");
  EXPECT_EQ(panel.table()->rowCount(), 0);

  // Same empty row list as before, but without the error it is reported as a result of 0 trades.
  s.last_error.clear();
  panel.refresh(s);
  EXPECT_EQ(panel.status_label()->text(), "Showing 0 closed trade(s).");
  EXPECT_EQ(panel.hint_label()->textFormat(), Qt::RichText);
  const QString hint = panel.hint_label()->text();
  EXPECT_TRUE(hint.contains("Trades 0")) << hint.toStdString();
  EXPECT_TRUE(hint.contains("Range 2023-11-14 .. 2023-11-17"));
  // 1700000000000 ms is 22:13:20 in UTC.
  EXPECT_TRUE(hint.contains("Updated 22:13:20"));
  EXPECT_FALSE(hint.contains("Sort "));

  s = connected_state();
  s.sort_specs = J(R"([["profit", false]])");
  // The hint is rich text, so the range has to be escaped; otherwise these characters would be
  // read as markup.
  s.last_range_text = "<b>&";
  panel.refresh(s);
  EXPECT_EQ(panel.status_label()->text(), "Showing 3 closed trade(s).");
  EXPECT_TRUE(panel.hint_label()->text().contains("Range &lt;b&gt;&amp;"));
  EXPECT_TRUE(panel.hint_label()->text().contains("Sort P/L DESC"));
  EXPECT_EQ(panel.table()->horizontalHeaderItem(col("profit"))->text(), QStringLiteral("P/L \u25bc1"));
}

TEST(TradeHistoryPanelTest, PartialRowsExpandFromTheirCell) {
  UtcZone utc;
  TradeHistoryPanel panel;
  TradeHistoryViewState s = connected_state();
  panel.refresh(s);
  ASSERT_EQ(panel.table()->rowCount(), 3);
  EXPECT_EQ(cell(panel, 0, col("id")), "2");
  EXPECT_EQ(cell(panel, 0, col("partial_count")), QStringLiteral("2 \u25b8"));

  // A click on the Partials cell of trade 2 expands it and selects it.
  std::int64_t selected = 0;
  // Works on the metadata of the row as last drawn and changes just selected and expanded_ids. Row
  // numbers therefore refer to the latest refresh, and a test has to copy selected into the state
  // and refresh to see the effect.
  auto click = [&](int row, int column) {
    return _trade_history_apply_cell_click(panel.row_meta(row), column, selected, s.expanded_ids);
  };
  TradeHistoryCellClick c = click(0, col("partial_count"));
  EXPECT_TRUE(c.handled && c.outline && c.toggled);
  EXPECT_EQ(selected, 2);
  s.selected_trade_id = selected;
  panel.refresh(s);
  // Three trades plus the two partials of trade 2, placed right below it: rows 1 and 2 are
  // partials, row 3 is trade 3 and row 4 is trade 1.
  ASSERT_EQ(panel.table()->rowCount(), 5);
  EXPECT_EQ(cell(panel, 0, col("partial_count")), QStringLiteral("2 \u25be"));
  EXPECT_EQ(cell(panel, 1, col("id")), "deal 1");
  EXPECT_EQ(cell(panel, 2, col("id")), "deal 2");
  // Neighbouring partial rows alternate between two shades.
  EXPECT_NE(panel.table()->item(1, 3)->background().color(), panel.table()->item(2, 3)->background().color());
  EXPECT_TRUE(panel.table()->item(1, col("comment"))->font().italic());
  EXPECT_FALSE(panel.table()->item(1, col("profit"))->font().italic());
  EXPECT_EQ(panel.table()->outlined_rows(), QSet<int>({0}));

  // A partial row selects its trade without outlining; the Partials cell of
  // a trade without partials only selects.
  c = click(2, col("partial_count"));
  EXPECT_TRUE(c.handled);
  EXPECT_FALSE(c.outline || c.toggled);
  c = click(3, col("partial_count"));  // trade 3, no partials
  EXPECT_TRUE(c.handled && c.outline);
  EXPECT_FALSE(c.toggled);
  EXPECT_EQ(selected, 3);

  // Clicking trade 2's cell again folds it.
  c = click(0, col("partial_count"));
  EXPECT_TRUE(c.toggled);
  // Until this call the table still has five rows, which is why trade 3 could be clicked at row 3
  // above.
  panel.refresh(s);
  EXPECT_EQ(panel.table()->rowCount(), 3);
  // A cell without row metadata yields null, and such a click is left unhandled.
  EXPECT_TRUE(_trade_history_apply_cell_click(Json(nullptr), 0, selected, s.expanded_ids).handled == false);
}

TEST(TradeHistoryPanelTest, CellStylesAndTooltips) {
  UtcZone utc;
  TradeHistoryPanel panel;
  TradeHistoryViewState s = connected_state();
  // The expected colours below belong to the light theme, which refresh() takes from the state.
  s.theme = "light";
  panel.refresh(s);
  // Row order: 2 (sl, partials), 3 (manual), 1 (tp).
  EXPECT_EQ(panel.table()->item(0, col("status"))->toolTip(), "Closed by Stop Loss");
  EXPECT_EQ(panel.table()->item(1, col("status"))->toolTip(), "Closed manually");
  EXPECT_EQ(panel.table()->item(2, col("status"))->toolTip(), "Closed by Take Profit");
  EXPECT_EQ(panel.table()->item(0, col("partial_count"))->toolTip(), "Click to expand partial-close details");
  EXPECT_TRUE(panel.table()->item(0, col("partial_count"))->font().bold());
  EXPECT_EQ(panel.table()->item(0, col("partial_count"))->foreground().color(), QColor("#7B4F00"));
  EXPECT_EQ(panel.table()->item(0, col("sl_histogram"))->toolTip(), "1. Set");
  // Trade 2 has one recorded stop change and no target change, so the stop cell gets the accent
  // colour and the target cell must not.
  EXPECT_EQ(panel.table()->item(0, col("sl_histogram"))->foreground().color(), QColor("#7B4F00"));
  EXPECT_NE(panel.table()->item(0, col("tp_histogram"))->foreground().color(), QColor("#7B4F00"));
  EXPECT_TRUE(panel.table()->item(2, col("profit"))->font().bold());
  // The whole object is compared, so an extra key in the metadata fails here as well.
  EXPECT_EQ(panel.row_meta(0), J(R"({"row_kind": "trade", "trade_id": 2, "partial_count": 2})"));
  EXPECT_EQ(panel.table()->item(0, col("symbol"))->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
  EXPECT_EQ(panel.table()->item(0, col("side"))->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));
  // Columns hold their minimum widths after the layout pass.
  for (const auto& c : _trade_history_column_defs()) {
    // A lower bound, because the layout may widen a column beyond its minimum.
    EXPECT_GE(panel.table()->columnWidth(col(c.key)), c.min_width) << c.key;
  }
}

TEST(TradeHistoryPanelTest, ShowOnChartFollowsTheStateWithoutSignals) {
  TradeHistoryPanel panel;
  // The spy is attached before the refresh so that it would catch a signal sent while the box is
  // being set from the state. Such a signal would report a program change as if the user had made
  // it.
  QSignalSpy toggled(&panel, &TradeHistoryPanel::show_on_chart_toggled);
  TradeHistoryViewState s = connected_state();
  s.show_on_chart = true;
  panel.refresh(s);
  EXPECT_TRUE(panel.show_on_chart_check()->isChecked());
  EXPECT_EQ(toggled.count(), 0);
  // A real click still has to reach listeners, once.
  panel.show_on_chart_check()->click();
  EXPECT_EQ(toggled.count(), 1);
}

TEST(RowOutlineTableWidgetTest, OutlinePaintsFourEdgesInsideTheRow) {
  RowOutlineTableWidget t(4, 3);
  t.resize(300, 200);
  // With selection off, no highlight is painted over the pixels that are checked below.
  t.setSelectionMode(QAbstractItemView::NoSelection);
  for (int r = 0; r < 4; ++r) t.setRowHeight(r, 30);
  // An invalid colour leaves the default in place.
  t.set_selection_outline_color(QColor());  // ignored
  EXPECT_EQ(t.outline_color(), QColor("#FFD54A"));
  t.set_selection_outline_color(QColor("#ff0000"));
  t.set_outline_row(1);
  t.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
  // Grabbing the viewport and not the whole table leaves the headers out, so row and column
  // viewport positions can be used as pixel positions. This holds at a device pixel ratio of 1.
  const QImage img = t.viewport()->grab().toImage();
  const int top = t.rowViewportPosition(1);
  // Five pixels into the middle column, clear of the outline's vertical edges, so a red pixel here
  // belongs to the top or bottom line.
  const int x = t.columnViewportPosition(1) + 5;
  auto red = [&](int px, int py) { return img.pixelColor(px, py) == QColor("#ff0000"); };
  EXPECT_TRUE(red(x, top));
  // With a row height of 30 the bottom line is at offset 28, and offset 29 must keep its own
  // colour.
  EXPECT_TRUE(red(x, top + 30 - 2));   // bottom line stays off the row's last pixel row
  EXPECT_FALSE(red(x, top + 30 - 1));
  EXPECT_FALSE(red(x, top + 10));
  // Offset 10 is away from both horizontal lines, so red here proves the left edge; the same
  // height in the middle column was not red.
  EXPECT_TRUE(red(t.columnViewportPosition(0), top + 10));

  // A press below the last row clears the outline.
  QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, QPoint(20, 190));
  EXPECT_TRUE(t.outlined_rows().isEmpty());
  QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, QPoint(20, t.rowViewportPosition(2) + 5));
  EXPECT_EQ(t.outlined_rows(), QSet<int>({2}));
  // A negative row means no outline.
  t.set_outline_row(-3);
  EXPECT_TRUE(t.outlined_rows().isEmpty());
}

TEST(TradeHistoryPanelTest, GrabBothThemes) {
  UtcZone utc;
  for (const char* theme : {"dark", "light"}) {
    QWidget host;
    host.setStyleSheet(QStringLiteral("QWidget#host { background: %1; }")
                           .arg(QLatin1String(theme) == QLatin1String("light") ? "#ffffff" : "#0b1220"));
    host.setObjectName("host");
    host.setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(10, 10, 10, 10);
    // The host owns the panel as its parent, so the panel is deleted with it at the end of each
    // pass.
    auto* panel_ptr = new TradeHistoryPanel(3, &host);
    TradeHistoryPanel& panel = *panel_ptr;
    layout->addWidget(panel_ptr);
    host.resize(1380, 330);
    TradeHistoryViewState s = connected_state();
    s.theme = theme;
    // Expanded ids are kept as text, while the selected id is a number.
    s.expanded_ids.insert("2");
    // Selecting trade 3 keeps the outline off the partial rows, whose pixels are read below.
    s.selected_trade_id = 3;
    // Newest first puts trade 2 at row 0 and so its partials at rows 1 and 2, which the colour
    // checks rely on.
    s.sort_specs = J(R"([["open_time", false]])");
    panel._apply_trade_history_theme(s.theme == "light");
    panel.refresh(s);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QDir dir(QCoreApplication::applicationDirPath());
    // The pictures land beside the test program, one per theme, and a later run overwrites them.
    const QString path = dir.absoluteFilePath(QStringLiteral("trade_history_%1.png").arg(theme));
    EXPECT_TRUE(host.grab().save(path));
    // Partial rows sit on their own shades, odd and even.
    const QImage port = panel.table()->viewport()->grab().toImage();
    // The stop histogram cell of a partial row has no text, so a point inside it shows the plain
    // row background. The 6 pixels added below keep clear of the row's top edge.
    const int x = panel.table()->columnViewportPosition(col("sl_histogram")) + 20;
    const bool light = QLatin1String(theme) == QLatin1String("light");
    EXPECT_EQ(port.pixelColor(x, panel.table()->rowViewportPosition(1) + 6), QColor(light ? "#E7F0FB" : "#1C2A3D"));
    EXPECT_EQ(port.pixelColor(x, panel.table()->rowViewportPosition(2) + 6), QColor(light ? "#DDEAF8" : "#22324A"));
    std::printf("trade history grab: %s\n", path.toUtf8().constData());
  }
}

}  // namespace
}  // namespace orvanta::test
