// Chart panel selectors: silent refills and selections, the chart's
// timeframe requests and the order of a change notification.

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/native_chart_view.h"
#include "ui/panel/trade_bar.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

// Pins down which changes of the symbol and timeframe selectors are silent and which are
// announced. Refilling the list and set_selection must leave changes_, where the fixture gathers
// callbacks, empty; a timeframe asked for by the chart, or typed into its quick input, must add
// one entry if it is known and new, and none otherwise. Table tests on the fixture drop the old
// panel before each case, so that nothing selected earlier carries over. The order of a
// notification is checked apart, with a subclass that writes the reset steps and the callback into
// one shared log.
QStringList entries_of(const QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

using ChartPanelSelectorsTest = ChartPanelTest;

// Entries are trimmed, put in upper case and stripped of blanks and duplicates: "eurusd", " EURUSD
// ", "" and "xauusd" leave two. A selected symbol that the new list lacks goes to the end, as
// GBPUSD does, so a refill never changes what the chart shows.
TEST_F(ChartPanelSelectorsTest, SetSymbolsNormalisesAndKeepsTheCurrentSymbolSilently) {
  struct Case {
    const char* name;
    QStringList first;     // list the panel is built with
    QString select;        // symbol selected before the refill ("" = none)
    QStringList refill;    // list given to set_symbols
    QStringList expected;  // entries afterwards
    QString current;       // symbol() afterwards
  };
  const QList<Case> cases = {
      {"mixed case, blanks and an empty entry", {}, "", {"eurusd", " EURUSD ", "", "xauusd"},
       {"EURUSD", "XAUUSD"}, "EURUSD"},
      {"current symbol missing from the new list is appended",
       {"GBPUSD", "EURUSD"}, "GBPUSD", {"EURUSD", "XAUUSD"}, {"EURUSD", "XAUUSD", "GBPUSD"}, "GBPUSD"},
      {"current symbol in the new list stays current", {"EURUSD", "XAUUSD"}, "XAUUSD", {"btcusd", "xauusd"},
       {"BTCUSD", "XAUUSD"}, "XAUUSD"},
      {"empty list on an empty panel", {}, "", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before the panel is built, so the check at the end also covers callbacks from
    // construction and from the selection.
    changes_.clear();
    panel_.reset();
    ChartPanel& p = panel(c.first);
    if (!c.select.isEmpty()) p.set_selection(c.select, QString());
    p.set_symbols(c.refill);
    EXPECT_EQ(entries_of(p.symbol_combo), c.expected);
    EXPECT_EQ(p.symbol(), c.current);
    EXPECT_EQ(p.timeframe(), "M1");
    EXPECT_TRUE(changes_.isEmpty());
  }
}

// A symbol or timeframe that is not listed becomes the combo's text without a new entry. For such
// a timeframe the minutes fall back to 1: M2 is shown as M2 but counts as one minute, while D1
// gives 1440.
TEST_F(ChartPanelSelectorsTest, SetSelectionIsSilentAndShowsUnknownEntriesAsText) {
  struct Case {
    const char* name;
    QString symbol;
    QString timeframe;
    QString expected_symbol;
    QString expected_tf;
    int expected_minutes;
  };
  const QList<Case> cases = {
      {"listed pair in any case", "btcusd", "h4", "BTCUSD", "H4", 240},
      {"unlisted symbol shown as text", "usdchf", "D1", "USDCHF", "D1", 1440},
      {"unknown timeframe shown as text", "EURUSD", "M2", "EURUSD", "M2", 1},
      {"empty values leave both as they were", "", "", "EURUSD", "M1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    changes_.clear();
    panel_.reset();
    ChartPanel& p = panel({"EURUSD", "BTCUSD"});
    p.set_selection(c.symbol, c.timeframe);
    EXPECT_EQ(p.symbol(), c.expected_symbol);
    EXPECT_EQ(p.timeframe(), c.expected_tf);
    EXPECT_EQ(p.timeframe_minutes(), c.expected_minutes);
    EXPECT_EQ(p.symbol_combo->count(), 2) << "set_selection never adds entries";
    EXPECT_TRUE(changes_.isEmpty());
  }
}

// The minutes are matched to a known code and compared with the current one. 10080 is 7 * 24 * 60
// and selects W1; 7 matches nothing, and 240 on H4 is no change, so neither calls back.
TEST_F(ChartPanelSelectorsTest, ChartTimeframeRequestGivesOneCallbackOnlyForANewKnownCode) {
  struct Case {
    const char* name;
    QString current;
    int minutes;
    QString expected_tf;
    int expected_callbacks;
  };
  const QList<Case> cases = {
      {"240 on H1 selects H4", "H1", 240, "H4", 1},
      {"240 on H4 is the current code", "H4", 240, "H4", 0},
      {"7 minutes is no code", "H1", 7, "H1", 0},
      {"zero", "H1", 0, "H1", 0},
      {"negative", "H1", -5, "H1", 0},
      {"a week", "M1", 10080, "W1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    ChartPanel& p = panel({"EURUSD"});
    p.set_selection(QString(), c.current);
    // Cleared only after the starting timeframe is set, so the count below belongs to the request
    // alone.
    changes_.clear();
    p._on_timeframe_minutes_requested(c.minutes);
    EXPECT_EQ(p.timeframe(), c.expected_tf);
    ASSERT_EQ(changes_.size(), c.expected_callbacks);
    if (c.expected_callbacks == 1) {
      EXPECT_EQ(changes_[0].symbol, "EURUSD");
      EXPECT_EQ(changes_[0].timeframe, c.expected_tf);
    }
  }
}

// Records the two reset steps of a change notification.
class OrderPanel : public ChartPanel {
 public:
  // The callback captures the parameter and not log_, since the base is constructed before that
  // member. The log is borrowed and must outlive the panel.
  OrderPanel(const QStringList& symbols, QStringList* log)
      : ChartPanel(symbols, [log](const QString& s, const QString& tf) { log->append("callback " + s + " " + tf); },
                   nullptr, true),
        log_(log) {}

  // Writes its entry before calling the base, so that anything logged from inside the base call
  // comes after it.
  void clear_trade_tools(bool clear_parallel) override {
    log_->append(QStringLiteral("tools off"));
    ChartPanel::clear_trade_tools(clear_parallel);
  }
  // A value that was not passed is logged as "?", so a reset without symbol or timeframe fails the
  // comparison instead of going unseen.
  void reset_live_feed_status(const std::optional<QString>& symbol, const std::optional<QString>& timeframe,
                              bool accept_live, const std::optional<QString>& message) override {
    log_->append(QStringLiteral("badge reset ") + symbol.value_or("?") + " " + timeframe.value_or("?"));
    ChartPanel::reset_live_feed_status(symbol, timeframe, accept_live, message);
  }

 private:
  QStringList* log_;
};

// Index 1 is XAUUSD and index 2 is M15. The badge reset and the callback must both carry the new
// value together with the other selector's unchanged one, which shows that the selection is
// complete before they run.
TEST(ChartPanelChangeOrderTest, UserPickRunsToolsOffThenBadgeResetThenCallback) {
  TempHome home;
  struct Case {
    const char* name;
    bool symbol_pick;
    QStringList expected;
  };
  const QList<Case> cases = {
      {"symbol pick", true, {"tools off", "badge reset XAUUSD M1", "callback XAUUSD M1"}},
      {"timeframe pick", false, {"tools off", "badge reset EURUSD M15", "callback EURUSD M15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList log;
    OrderPanel p({"EURUSD", "XAUUSD"}, &log);
    // Gives the "tools off" step something to switch off. The log is emptied afterwards, because
    // only entries caused by the pick count.
    p._trade_panel->magic_btn->setChecked(true);
    log.clear();
    if (c.symbol_pick) {
      p.symbol_combo->setCurrentIndex(1);
    } else {
      p.tf_combo->setCurrentIndex(2);
    }
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(p._trade_panel->magic_btn->isChecked());
    // After a pick the panel turns live packets away; only a reset that accepts them lets them in
    // again.
    EXPECT_FALSE(p.accepts_live_feed_packets());
    // Picking the entry that is already current changes nothing.
    log.clear();
    if (c.symbol_pick) {
      p.symbol_combo->setCurrentIndex(1);
    } else {
      p.tf_combo->setCurrentIndex(2);
    }
    EXPECT_TRUE(log.isEmpty());
  }
}

TEST_F(ChartPanelSelectorsTest, TooltipsComeFromTheMapElseTheSymbol) {
  ChartPanel& p = panel({"EURUSD", "XAUUSD"});
  // Keys are trimmed and put in upper case, and the blank key is dropped, which leaves two of the
  // three. The empty text for XAUUSD is kept in the map but shown as the symbol itself.
  p.set_symbol_tooltips({{" eurusd ", " Euro vs Dollar "}, {"  ", "dropped"}, {"XAUUSD", ""}});
  EXPECT_EQ(p.symbol_combo->itemData(0, Qt::ToolTipRole).toString(), "Euro vs Dollar");
  EXPECT_EQ(p.symbol_combo->itemData(1, Qt::ToolTipRole).toString(), "XAUUSD");
  // The combo's own tooltip is that of the current entry, here EURUSD.
  EXPECT_EQ(p.symbol_combo->toolTip(), "Euro vs Dollar");
  EXPECT_EQ(p._symbol_tooltips.size(), 2);
  // A catalog text that looks like markup is shown as it is written.
  p.set_symbol_tooltips({{"XAUUSD", "<b>Gold</b> & <i>spot</i>"}});
  const QString tip = p.symbol_combo->itemData(1, Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.contains("&lt;b&gt;Gold&lt;/b&gt; &amp; &lt;i&gt;spot&lt;/i&gt;")) << tip.toStdString();
}

TEST_F(ChartPanelSelectorsTest, BestFitWidthStaysWithinItsBounds) {
  struct Case {
    const char* name;
    QStringList symbols;
    int min;
    int max;
  };
  const QList<Case> cases = {
      {"short symbols never below 78", {"A", "B"}, 78, 78},
      {"very long symbol capped at 260", {QString(80, QLatin1Char('W'))}, 260, 260},
      {"empty list measured on BTCUSD", {}, 78, 260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    ChartPanel& p = panel(c.symbols);
    const int w = p.symbol_combo->minimumWidth();
    // Equal minimum and maximum fix the width, so reading one of them is enough for the bounds.
    EXPECT_EQ(w, p.symbol_combo->maximumWidth());
    EXPECT_GE(w, c.min);
    EXPECT_LE(w, c.max);
  }
  panel_.reset();
  ChartPanel& empty = panel({});
  // The width is copied out because the next reset destroys the panel it was read from.
  const int empty_width = empty.symbol_combo->minimumWidth();
  panel_.reset();
  EXPECT_EQ(panel({"BTCUSD"}).symbol_combo->minimumWidth(), empty_width);
}

}  // namespace
}  // namespace orvanta::test

namespace orvanta::test {
namespace {

// Keys typed into the chart's timeframe quick input reach the panel as one
// request for a known timeframe.
TEST_F(ChartPanelTest, QuickInputOnTheChartSwitchesTheTimeframe) {
  struct Case {
    const char* name;
    QString current;
    QStringList keys;
    QString expected_tf;
    int expected_callbacks;
  };
  // Digits are read by value, so the Arabic-Indic five selects M5. 60 on H1 is valid but already
  // current, and therefore gives no callback.
  const QList<Case> cases = {
      {"1 5 on M1", "M1", {"1", "5"}, "M15", 1},
      {"7", "M1", {"7"}, "M1", 0},
      {"0", "M1", {"0"}, "M1", 0},
      {"60 on H1", "H1", {"6", "0"}, "H1", 0},
      {"Arabic-Indic five", "M1", {QString::fromUtf8("٥")}, "M5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    // The panel has to be on screen, since a child widget reports itself visible only when its
    // ancestors are shown.
    ChartPanel& p = shown_panel_with_body();
    p.set_selection(QString(), c.current);
    ASSERT_NE(p.view, nullptr);
    changes_.clear();
    QWidget* viewport = p.view->plot_widget()->viewport();
    // The first key goes to the plot and opens the quick input. Its key code is unknown, so only
    // the text carries the digit.
    QKeyEvent first(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.keys.first());
    QApplication::sendEvent(viewport, &first);
    ASSERT_TRUE(p.view->_tf_quick_panel->isVisible());
    // Later digits go to the open input itself, starting at index 1 because the first has been
    // sent already. Qt numbers the digit keys in sequence, so Key_0 + 5 is Key_5.
    for (qsizetype i = 1; i < c.keys.size(); ++i) {
      QKeyEvent ev(QEvent::KeyPress, Qt::Key_0 + c.keys[i].toInt(), Qt::NoModifier, c.keys[i]);
      QApplication::sendEvent(p.view->_tf_quick_input, &ev);
    }
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(p.view->_tf_quick_input, &ret);
    // Return closes the input for refused entries too, such as 7 or 0.
    EXPECT_FALSE(p.view->_tf_quick_panel->isVisible());
    EXPECT_EQ(p.timeframe(), c.expected_tf);
    EXPECT_EQ(changes_.size(), c.expected_callbacks);
  }
}

}  // namespace
}  // namespace orvanta::test
