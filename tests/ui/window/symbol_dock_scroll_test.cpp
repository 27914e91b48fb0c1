/*
 * Drives a dock of up to 2,000 symbols and checks that the small set of row widgets, reused while
 * scrolling, shows the data of the items they stand for at that moment. The expected label,
 * tooltip and mapping follow from a symbol's index through the free functions, and the fixture
 * fills the catalog and the store from the same functions, so both sides change together. Most
 * tests move the list and then call `expect_rows_match_items`, which compares the widgets on
 * screen with their items and bounds how many exist.
 */
#include <algorithm>
#include <map>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "support/qt_printers.h"
#include "symbols_fixture.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/window/window_symbols.h"

namespace orvanta::test {
namespace {

// Catalog symbol i is S0000, S0001, ...; every third one has a broker and an
// account type, so that neighbouring rows differ in label and tooltip.
QString sym(int i) { return QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')); }
// The inverse of `sym`: "S0042" loses its first letter and "0042" reads as 42. It works for
// symbols made by `sym` alone, not for arbitrary names.
int index_of(const QString& symbol) { return symbol.mid(1).toInt(); }
// An empty result means no broker, which the label, the tooltip and `fill` all test for. Index 12
// gives "Broker5", since 12 % 7 is 5; index 13 gives nothing.
QString broker_of(int i) { return i % 3 == 0 ? QStringLiteral("Broker%1").arg(i % 7) : QString(); }
// Index 12 reads "S0012 | Broker5 | Pro", index 13 just "S0013".
QString label_of(int i) {
  return broker_of(i).isEmpty() ? sym(i) : QStringLiteral("%1 | %2 | Pro").arg(sym(i), broker_of(i));
}
QString tooltip_of(int i) {
  return broker_of(i).isEmpty() ? sym(i) : QStringLiteral("%1\nBroker: %2\nAccount: Pro").arg(sym(i), broker_of(i));
}
// What remote account 7 maps: every fifth symbol.
QString mapped_of(int i) { return i % 5 == 0 ? sym(i) + QStringLiteral(".X") : QString(); }

QLabel* label_in(QWidget* row) { return row ? row->findChild<QLabel*>(QStringLiteral("symbolDockRowLabel")) : nullptr; }
// Null for a missing row as well as for a row without a button, so a caller can assert on the
// result instead of crashing on the way to it.
QPushButton* button_in(QWidget* row) {
  return row ? row->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton")) : nullptr;
}

// The symbol dock with many rows in a shown window, driven by wheel, keys,
// clicks and the scroll bar.
class SymbolDockScrollTest : public SymbolsTest {
 protected:
  void fill(int n) {
    Json rows = Json::array();
    for (int i = 0; i < n; ++i) {
      Json r{{"symbol", sym(i).toStdString()}};
      // Rows without a broker leave both keys out rather than holding empty strings.
      if (!broker_of(i).isEmpty()) {
        r["broker_name"] = broker_of(i).toStdString();
        r["account_type"] = "Pro";
      }
      rows.push_back(r);
    }
    fill_catalog(rows);
  }
  void map_for_account_7(int n) {
    for (int i = 0; i < n; ++i) {
      if (!mapped_of(i).isEmpty()) store_->set_remote_account_symbol_mapping(7, sym(i), mapped_of(i));
    }
    // From here on `expect_rows_match_items` demands a mapping button on the rows on screen, so
    // the dock has to be rebuilt before the next check.
    remote_account_ = 7;
  }
  // n catalog rows in a shown dock whose first chart shows S0000.
  void open(int n) {
    fill(n);
    panels_ = {StandInPanel{sym(0), QStringLiteral("H1")}};
    show_dock();
    symbols()._refresh_symbol_dock();
  }
  SymbolDockRowList* list() { return symbols()._symbol_dock_fav_widget; }

  // A turn of the mouse wheel over the list; negative scrolls down.
  void wheel(int notches) {
    // Qt counts 120 units of angle for one notch of a common wheel, so -2 notches send -240. The
    // event goes straight to the viewport and has been handled when this returns.
    QWidget* viewport = list()->viewport();
    const QPoint pos = viewport->rect().center();
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  }
  bool at_bottom() {
    const QScrollBar* bar = list()->verticalScrollBar();
    // Also true when everything fits and the maximum is 0, so loops that scroll to the end stop at
    // once on a short list.
    return bar->value() == bar->maximum();
  }
  QListWidgetItem* item_at_centre() { return list()->itemAt(list()->viewport()->rect().center()); }

  // Row widgets that exist under the list, deleted ones gone.
  int made_rows() {
    // Widgets given to `deleteLater` stay children of the viewport until this event is handled,
    // and would be counted as rows still in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(list()->viewport()->findChildren<SymbolDockRowWidget*>().size());
  }

  // Every row on screen has a widget in its place showing that row's own
  // texts, tooltip, button and selection, and few rows off screen have one.
  void expect_rows_match_items(int common_button_width = -1) {
    SymbolDockRowList* l = list();
    const QRect area = l->viewport()->rect();
    int on_screen = 0;
    for (int r = 0; r < l->count(); ++r) {
      QListWidgetItem* item = l->item(r);
      const QRect rect = l->visualItemRect(item);
      SymbolDockRowWidget* row = l->row_widget(item);
      // A row the filter hides must have given its widget up, so it is checked before its position
      // is looked at.
      if (item->isHidden()) {
        EXPECT_EQ(row, nullptr) << "hidden row " << r;
        continue;
      }
      // Rows near the edge may or may not have a widget; that is left open here and limited by the
      // count at the end.
      if (!rect.intersects(area)) continue;
      ++on_screen;
      const QString s = item->data(Qt::UserRole).toString();
      const int i = index_of(s);
      SCOPED_TRACE(s.toStdString());
      // A failed assertion leaves this helper but not the test that called it, so more failures
      // may follow from the same cause.
      ASSERT_NE(row, nullptr);
      EXPECT_TRUE(row->isVisible());
      EXPECT_EQ(l->row_item(row), item);
      // Asks the list which item lies under the widget's centre. A widget bound to the right item
      // but left at an old place would pass the check above and fail here.
      EXPECT_EQ(l->itemAt(row->geometry().center()), item);
      ASSERT_NE(label_in(row), nullptr);
      EXPECT_EQ(label_in(row)->text(), label_of(i));
      EXPECT_EQ(row->toolTip(), tooltip_of(i));
      EXPECT_EQ(row->property("symbolDockSelected").toBool(), item->isSelected());
      QPushButton* b = button_in(row);
      if (remote_account_ > 0) {
        ASSERT_NE(b, nullptr);
        const QString mapped = mapped_of(i);
        // An unmapped symbol shows its own name on the button, so the text alone does not tell the
        // two states apart; the `mapped` property and the colour do.
        EXPECT_EQ(b->text(), mapped.isEmpty() ? s : mapped);
        EXPECT_EQ(b->property("mapped").toBool(), !mapped.isEmpty());
        EXPECT_EQ(b->property("systemSymbol").toString(), s);
        EXPECT_TRUE(b->styleSheet().contains(mapped.isEmpty() ? QStringLiteral("color: #FFD54A;")
                                                               : QStringLiteral("color: #4ADE80;")));
        EXPECT_TRUE(b->isVisible());
        // Unless the caller gives a width, the first button on screen sets it for the others.
        // Minimum and maximum must both equal it, which means the button is fixed at that width.
        if (common_button_width < 0) common_button_width = b->width();
        EXPECT_EQ(b->minimumWidth(), common_button_width);
        EXPECT_EQ(b->maximumWidth(), common_button_width);
      } else {
        EXPECT_EQ(b, nullptr);
      }
    }
    // Without this, a list with nothing on screen would pass without one comparison.
    EXPECT_GT(on_screen, 0);
    // Rows within the reach margin may have widgets too. The margin divided by 24 pixels, plus one
    // for a row partly inside, is allowed above and again below: a margin of 240 would give 2 *
    // (10 + 1) = 22. Spare widgets kept for reuse come on top.
    const int beyond = 2 * (SymbolDockRowList::REACH_MARGIN_PX / 24 + 1);
    EXPECT_LE(made_rows(), on_screen + beyond + SymbolDockRowList::SPARE_ROWS);
  }
};

TEST_F(SymbolDockScrollTest, ScrollingShowsEachRowOnScreenWithItsOwnTextsAndButtons) {
  struct Case {
    const char* name;
    bool remote;
    bool favourites;  // 300 favourites, last first
  };
  const Case cases[] = {
      {"2,000 catalog rows", false, false},
      {"with the remote account's mapping buttons", true, false},
      {"favourites in their own order", false, true},
  };
  open(2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one window, so the account set by the mapping case must be cleared before
    // the next one. The stored mappings stay but then belong to no active account.
    remote_account_ = 0;
    if (c.remote) map_for_account_7(2000);
    QStringList favourites;
    if (c.favourites) {
      // Runs from S1496 down to S0001, so the order is the reverse of the catalog's and a dock
      // that sorted its favourites would fail.
      for (int i = 299; i >= 0; --i) favourites << sym(i * 5 + 1);
    }
    // Called in every case, with an empty list to get the whole catalog back. No separate refresh
    // follows, so the change of account also reaches the dock through this call.
    symbols()._set_chart_symbol_favorites(favourites);
    if (c.favourites) {
      ASSERT_EQ(dock_symbols(), favourites);
    } else {
      ASSERT_EQ(dock_symbols().size(), 2000);
    }
    list()->verticalScrollBar()->setValue(0);
    expect_rows_match_items();
    // Down to the end by the wheel, looking at the rows every so often.
    for (int turn = 0; !at_bottom() && turn < 2000; ++turn) {
      // The limit on turns ends the loop if the list stops moving; the assertion after it then
      // reports that the end was not reached.
      wheel(-1);
      if (turn % 60 == 0) expect_rows_match_items();
    }
    ASSERT_TRUE(at_bottom());
    expect_rows_match_items();
    ASSERT_NE(list()->row_widget(list()->item(list()->count() - 1)), nullptr);
    // Back up by dragging the scroll bar, and once more by the wheel.
    list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum() / 2);
    expect_rows_match_items();
    wheel(7);
    expect_rows_match_items();
  }
}

TEST_F(SymbolDockScrollTest, MappingButtonsKeepOneWidthWhereverTheWidestIs) {
  fill(2000);
  // The widest button text is on the last row only.
  store_->set_remote_account_symbol_mapping(7, sym(1999), QStringLiteral("S1999.VERY-LONG-BROKER"));
  remote_account_ = 7;
  panels_ = {StandInPanel{sym(0), QStringLiteral("H1")}};
  show_dock();
  symbols()._refresh_symbol_dock();
  QPushButton* top = button_in(list()->row_widget(list()->item(0)));
  ASSERT_NE(top, nullptr);
  // Read while the widest text is still far below the screen, so the list has to know that width
  // without having made the last row's widget.
  const int width = top->width();
  list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
  QPushButton* last = button_in(list()->row_widget(list()->item(1999)));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->text(), QStringLiteral("S1999.VERY-LONG-BROKER"));
  EXPECT_EQ(last->width(), width);
  // The common width is the widest button's hint plus 2, held between 46 and 132: a hint of 100
  // gives 102, one of 30 gives 46 and one of 200 gives 132.
  EXPECT_EQ(width, std::clamp(last->sizeHint().width() + 2, 46, 132));
  // The neighbour would need less by itself, which shows that the long text set the width and not
  // a limit that both run into.
  EXPECT_GT(width, std::clamp(button_in(list()->row_widget(list()->item(1998)))->sizeHint().width() + 2, 46, 132));
}

TEST_F(SymbolDockScrollTest, ClickingARowScrolledIntoViewActivatesItsOwnSymbol) {
  open(2000);
  // Which symbol each row widget showed at the top of the list.
  std::vector<std::pair<QPointer<SymbolDockRowWidget>, QString>> shown_before;
  for (SymbolDockRowWidget* row : list()->shown_rows()) {
    // The widget is held by a `QPointer`, which turns null if the list deletes it while scrolling,
    // so the later comparison never meets a dangling address.
    shown_before.emplace_back(row, WindowSymbols::_symbol_item_symbol(list()->row_item(row)));
  }
  bool recycled_row_clicked = false;
  for (int notches : {10, 200, 400}) {
    SCOPED_TRACE(notches);
    // The turns add up over the loop: 10, 210 and 610 notches from the top, unless the end comes
    // first.
    wheel(-notches);
    QListWidgetItem* item = item_at_centre();
    ASSERT_NE(item, nullptr);
    const QString symbol = WindowSymbols::_symbol_item_symbol(item);
    SymbolDockRowWidget* row = list()->row_widget(item);
    ASSERT_NE(row, nullptr);
    for (const auto& [before, was] : shown_before) {
      // A click on a widget that earlier stood for another symbol is the case that matters: it
      // would switch to the old symbol if the widget kept it. The check after the loop makes sure
      // that this happened at least once.
      if (before == row && was != symbol) recycled_row_clicked = true;
    }
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(4, row->height() / 2));
    ASSERT_FALSE(panel_changes_.empty());
    EXPECT_EQ(panel_changes_.back(), std::make_tuple(0, symbol, QStringLiteral("H1")));
    EXPECT_EQ(list()->currentItem(), item);
    EXPECT_TRUE(row->property("symbolDockSelected").toBool());
    // Selection is drawn by the row widgets through a property, so a reused widget could carry the
    // mark of its former row.
    for (SymbolDockRowWidget* other : list()->shown_rows()) {
      if (other != row) { EXPECT_FALSE(other->property("symbolDockSelected").toBool()); }
    }
  }
  EXPECT_TRUE(recycled_row_clicked);

  // The window moves the selection far away: that row is centred and shown
  // selected, and nothing is switched.
  const size_t changes = panel_changes_.size();
  symbols()._sync_symbol_dock_selection(sym(1500));
  QListWidgetItem* target = dock_item(sym(1500));
  SymbolDockRowWidget* centred = list()->row_widget(target);
  ASSERT_NE(centred, nullptr);
  // The whole row has to be inside the viewport, not just a part of it.
  EXPECT_TRUE(list()->viewport()->rect().contains(centred->geometry()));
  EXPECT_TRUE(centred->property("symbolDockSelected").toBool());
  // Selecting a row from the window's side must not come back as a request to change the chart.
  EXPECT_EQ(panel_changes_.size(), changes);
  expect_rows_match_items();
}

TEST_F(SymbolDockScrollTest, TheMappingButtonOfARowScrolledIntoViewEditsItsOwnSymbol) {
  fill(2000);
  map_for_account_7(2000);
  panels_ = {StandInPanel{sym(0), QStringLiteral("H1")}};
  show_dock();
  symbols()._refresh_symbol_dock();
  QSignalSpy messages(window().statusBar(), &QStatusBar::messageChanged);
  struct Case {
    int notches;
    const char* answer;
  };
  // The second case scrolls on from the first. An answer stores a mapping and an empty answer
  // clears it.
  const Case cases[] = {{150, "new.one"}, {300, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notches);
    wheel(-c.notches);
    QListWidgetItem* item = item_at_centre();
    ASSERT_NE(item, nullptr);
    const QString symbol = WindowSymbols::_symbol_item_symbol(item);
    // The prompt should open with the text on the button. This expects the mapping as it was first
    // stored, so the second case must land on a symbol the first did not edit.
    const QString shown = mapped_of(index_of(symbol)).isEmpty() ? symbol : mapped_of(index_of(symbol));
    QPushButton* b = button_in(list()->row_widget(item));
    ASSERT_NE(b, nullptr);
    prompt_initials_.clear();
    messages.clear();
    prompt_answer_ = QString::fromLatin1(c.answer);
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(prompt_initials_.size(), 1u);
    EXPECT_EQ(prompt_initials_[0], shown);
    // A click on the button also switches the chart to that row's symbol.
    EXPECT_EQ(panel_changes_.back(), std::make_tuple(0, symbol, QStringLiteral("H1")));
    const auto mappings = store_->list_remote_account_symbol_mappings(7);
    const auto it = mappings.find(symbol);
    // Mappings are stored in capitals, so "new.one" is expected back as "NEW.ONE".
    const QString stored = QString::fromLatin1(c.answer).toUpper();
    EXPECT_EQ(it == mappings.end() ? QString() : it->second, stored);
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.first().at(0).toString(),
              stored.isEmpty() ? QStringLiteral("Cleared broker symbol mapping for %1.").arg(symbol)
                               : QStringLiteral("Mapped %1 to broker symbol %2.").arg(symbol, stored));
    // The rebuilt dock shows the new state in that symbol's row.
    QPushButton* rebuilt = button_in(dock_row(symbol));
    // The button is looked up again by symbol, because `item` and `b` belong to the dock as it was
    // before the rebuild.
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->text(), stored.isEmpty() ? symbol : stored);
    EXPECT_EQ(rebuilt->property("mapped").toBool(), !stored.isEmpty());
  }
}

TEST_F(SymbolDockScrollTest, KeysMoveTheSelectionIntoRowsThatHadNoWidget) {
  open(2000);
  SymbolDockRowList* l = list();
  l->setFocus();
  ASSERT_EQ(WindowSymbols::_symbol_item_symbol(l->currentItem()), sym(0));
  struct Step {
    Qt::Key key;
    int presses;
  };
  // The steps run on from one another: 40 rows down, three pages further, to the end, two pages
  // back, and to the top, where the last check expects S0000.
  const Step steps[] = {{Qt::Key_Down, 40}, {Qt::Key_PageDown, 3}, {Qt::Key_End, 1}, {Qt::Key_PageUp, 2},
                        {Qt::Key_Home, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    for (int i = 0; i < step.presses; ++i) QTest::keyClick(l, step.key);
    QListWidgetItem* current = l->currentItem();
    ASSERT_NE(current, nullptr);
    const QString symbol = WindowSymbols::_symbol_item_symbol(current);
    SymbolDockRowWidget* row = l->row_widget(current);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(l->viewport()->rect().intersects(row->geometry()));
    EXPECT_TRUE(row->property("symbolDockSelected").toBool());
    ASSERT_FALSE(panel_changes_.empty());
    // The chart follows the keyboard as it does a click.
    EXPECT_EQ(panel_changes_.back(), std::make_tuple(0, symbol, QStringLiteral("H1")));
    expect_rows_match_items();
  }
  EXPECT_EQ(WindowSymbols::_symbol_item_symbol(l->currentItem()), sym(0));
}

TEST_F(SymbolDockScrollTest, SearchShowsTheMatchingRowsOnScreen) {
  open(2000);
  QLineEdit* search = symbols()._symbol_dock_search;
  // Rows at the end only, and rows spread over the whole list.
  for (const char* query : {"s19", "broker6"}) {
    SCOPED_TRACE(query);
    // The query is typed key by key and would otherwise be added to the previous one.
    search->clear();
    QTest::keyClicks(search, QString::fromLatin1(query));
    run_deferred_steps();
    QStringList expected;
    for (int i = 0; i < 2000; ++i) {
      // Matches lower-case label and symbol as the dock's filter should. "s19" finds the 100
      // symbols from S1900 on; "broker6" needs an index divisible by 3 with remainder 6 by 7, so
      // 6, 27, 48 and so on, 95 in all.
      if ((label_of(i) + QLatin1Char(' ') + sym(i)).toLower().contains(QString::fromLatin1(query))) expected << sym(i);
    }
    ASSERT_GT(expected.size(), 20);
    EXPECT_EQ(visible_dock_symbols(), expected);
    list()->verticalScrollBar()->setValue(0);
    expect_rows_match_items();
    for (int turn = 0; !at_bottom() && turn < 200; ++turn) wheel(-2);
    ASSERT_TRUE(at_bottom());
    expect_rows_match_items();
    ASSERT_NE(list()->row_widget(dock_item(expected.last())), nullptr);
  }

  search->clear();
  run_deferred_steps();
  EXPECT_EQ(visible_dock_symbols().size(), 2000);
  expect_rows_match_items();
}

TEST_F(SymbolDockScrollTest, HoverAndTooltipFollowTheRowUnderTheMouse) {
  fill(2000);
  map_for_account_7(2000);
  panels_ = {StandInPanel{sym(0), QStringLiteral("H1")}};
  show_dock();
  symbols()._refresh_symbol_dock();
  wheel(-100);
  QListWidgetItem* item = item_at_centre();
  ASSERT_NE(item, nullptr);
  SymbolDockRowWidget* row = list()->row_widget(item);
  QPushButton* b = button_in(row);
  ASSERT_NE(b, nullptr);

  // The button of a row scrolled into view lights up under the mouse.
  QTest::mouseMove(list()->viewport(), QPoint(2, 2));
  // Taken with the mouse parked away from the button, as the picture that the hovered one must
  // differ from and the last one must equal.
  const QImage plain = b->grab().toImage();
  QTest::mouseMove(b, b->rect().center());
  EXPECT_TRUE(b->underMouse());
  EXPECT_NE(b->grab().toImage(), plain);
  QTest::mouseMove(list()->viewport(), QPoint(2, 2));
  EXPECT_FALSE(b->underMouse());
  EXPECT_EQ(b->grab().toImage(), plain);

  // The tooltip where the mouse rests is that of the row there, also after
  // the wheel has moved other rows under it.
  auto tooltip_at = [this](const QPoint& in_viewport) {
    QListWidgetItem* under = list()->itemAt(in_viewport);
    QWidget* target = list()->row_widget(under);
    // Two empty strings would compare equal, so the caller also requires the expected text not to
    // be empty.
    if (target == nullptr) return std::make_pair(QString(), QString());
    const QPoint local = target->mapFrom(list()->viewport(), in_viewport);
    // The help event is sent by hand, which avoids waiting for the delay before a tooltip shows.
    QHelpEvent help(QEvent::ToolTip, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &help);
    return std::make_pair(QToolTip::text(), tooltip_of(index_of(WindowSymbols::_symbol_item_symbol(under))));
  };
  const QPoint rest = list()->viewport()->rect().center() - QPoint(40, 0);
  // The first turn tests the row as it stands; the others bring a different part of the list under
  // the same point.
  for (int notches : {0, -1, -5, 3}) {
    SCOPED_TRACE(notches);
    wheel(notches);
    QTest::mouseMove(list()->viewport(), rest);
    const auto [shown, expected] = tooltip_at(rest);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(shown, expected);
  }
  QToolTip::hideText();
}

TEST_F(SymbolDockScrollTest, RightClickAndDragOnRowsScrolledIntoViewKeepTheListsOrder) {
  open(2000);
  EXPECT_EQ(list()->dragDropMode(), QAbstractItemView::NoDragDrop);
  const QStringList order = dock_symbols();
  wheel(-50);
  QListWidgetItem* a = item_at_centre();
  ASSERT_NE(a, nullptr);
  QListWidgetItem* b = list()->item(list()->row(a) + 2);
  SymbolDockRowWidget* row_a = list()->row_widget(a);
  SymbolDockRowWidget* row_b = list()->row_widget(b);
  ASSERT_NE(row_a, nullptr);
  ASSERT_NE(row_b, nullptr);
  const QString sym_a = WindowSymbols::_symbol_item_symbol(a);
  const QString sym_b = WindowSymbols::_symbol_item_symbol(b);

  // A right click selects its row and opens no menu of its own.
  const QPoint in_a(4, row_a->height() / 2);
  QTest::mouseClick(row_a, Qt::RightButton, Qt::NoModifier, in_a);
  // The simulated click sends mouse events alone, so the context menu event has to follow
  // separately.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, in_a, row_a->mapToGlobal(in_a));
  QApplication::sendEvent(row_a, &menu);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(list()->currentItem(), a);
  EXPECT_EQ(panel_changes_.back(), std::make_tuple(0, sym_a, QStringLiteral("H1")));

  // Pressing on one row and dragging onto another: the press switches the
  // chart, the list's own selection follows the mouse (the chart does not,
  // since the list moves its current row only after the selection), and no
  // row moves.
  const size_t before = panel_changes_.size();
  const QPoint in_b(4, row_b->height() / 2);
  QTest::mousePress(row_b, Qt::LeftButton, Qt::NoModifier, in_b);
  // The pressed row receives the move and the release, so the other row's centre is given in its
  // coordinates.
  const QPoint onto_a = row_b->mapFrom(list()->viewport(), row_a->geometry().center());
  QTest::mouseMove(row_b, onto_a);
  QTest::mouseRelease(row_b, Qt::LeftButton, Qt::NoModifier, onto_a);
  // One change for the whole drag: the press reports row b, and moving onto row a adds nothing.
  ASSERT_EQ(panel_changes_.size(), before + 1);
  EXPECT_EQ(panel_changes_[before], std::make_tuple(0, sym_b, QStringLiteral("H1")));
  EXPECT_TRUE(a->isSelected());
  EXPECT_EQ(list()->currentItem(), a);
  EXPECT_TRUE(row_a->property("symbolDockSelected").toBool());
  EXPECT_FALSE(row_b->property("symbolDockSelected").toBool());
  EXPECT_EQ(dock_symbols(), order);
  expect_rows_match_items();
}

TEST_F(SymbolDockScrollTest, WidgetsFollowTheListsHeightNotItsRows) {
  std::map<int, int> widgets_by_rows;
  std::map<int, int> made_by_rows;
  show_dock();
  for (int n : {200, 2000}) {
    SCOPED_TRACE(n);
    fill(n);
    symbols()._refresh_symbol_dock();
    // Scrolls through the whole list first, so that widgets left behind by scrolling would show up
    // in the counts.
    for (int turn = 0; !at_bottom() && turn < 1000; ++turn) wheel(-3);
    list()->verticalScrollBar()->setValue(0);
    expect_rows_match_items();
    made_by_rows[n] = made_rows();
    // Counted after `made_rows`, which has already cleared the widgets waiting for deletion.
    widgets_by_rows[n] = static_cast<int>(QApplication::allWidgets().size());
    EXPECT_LT(made_by_rows[n], 60);
  }
  // Ten times the rows may change the application's widget count by no more than a small multiple
  // of the spare rows.
  EXPECT_LE(std::abs(widgets_by_rows[2000] - widgets_by_rows[200]), SymbolDockRowList::SPARE_ROWS * 3);

  // A shorter window needs fewer rows, a taller one more, each without gaps.
  const int tall = made_rows();
  window().resize(1400, 500);
  run_deferred_steps();
  expect_rows_match_items();
  const int short_made = static_cast<int>(list()->shown_rows().size());
  window().resize(1400, 1000);
  run_deferred_steps();
  expect_rows_match_items();
  // The number of rows in use has to grow again with the window, not just shrink.
  EXPECT_LT(short_made, static_cast<int>(list()->shown_rows().size()));
  EXPECT_GT(tall, 0);

  // A hidden dock keeps no row widget in use.
  symbols()._symbol_list_dialog->hide();
  // The refresh runs while the dialog is hidden and must not hand out row widgets again.
  symbols()._refresh_symbol_dock();
  EXPECT_TRUE(list()->shown_rows().isEmpty());
}

}  // namespace
}  // namespace orvanta::test
