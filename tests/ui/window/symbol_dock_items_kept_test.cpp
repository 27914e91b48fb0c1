// A theme switch keeps the dock's items while the catalog read, the symbols,
// the account and its mappings are those they were made from. The dock must
// then come out of the switch as it does from a full rebuild of its items:
// rows, sizes, scroll position, selection, hover, filter and pixels.

#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "storage/candle_store.h"
#include "support/qt_printers.h"
#include "symbols_fixture.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_theme.h"

namespace orvanta::test {
namespace {

QString sym(int i) { return QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')); }

// What the dock shows and how it stands.
struct DockState {
  QStringList items;  // symbol, label, filter text, broker, tooltip, size hint, hidden, selected
  QString current;
  int scroll = 0, scroll_max = 0, scroll_x = 0;
  QStringList rows;  // every row widget in use: symbol, place, texts, button, under the mouse
  QString hint;
  QImage pixels;
};

class SymbolDockItemsKeptTest : public SymbolsTest {
 protected:
  // n catalog rows, every third with a broker and an account type.
  void fill(int n) {
    Json rows = Json::array();
    for (int i = 0; i < n; ++i) {
      Json r{{"symbol", sym(i).toStdString()}};
      if (i % 3 == 0) {
        r["broker_name"] = "Broker" + std::to_string(i % 7);
        r["account_type"] = "Pro";
      }
      rows.push_back(r);
    }
    fill_catalog(rows);
  }
  void map_every_fifth(int n) {
    for (int i = 0; i < n; i += 5) {
      store_->set_remote_account_symbol_mapping(7, sym(i), sym(i) + (i % 10 == 0 ? ".X" : ".LONGER"));
    }
  }
  SymbolDockRowList* list() { return symbols()._symbol_dock_fav_widget; }

  void switch_to(const char* mode) {
    window()._theme = QString::fromLatin1(mode);
    window().theme().apply_theme(window()._theme);
  }

  DockState state() {
    DockState s;
    QApplication::processEvents();
    SymbolDockRowList* l = list();
    l->sync_rows();
    for (int i = 0; i < l->count(); ++i) {
      QListWidgetItem* item = l->item(i);
      QStringList parts{item->data(Qt::UserRole).toString()};
      for (int role = ROLE_SYMBOL_DOCK_FILTER_TEXT; role <= ROLE_SYMBOL_DOCK_FILTER_TEXT + 2; ++role) {
        const QVariant v = item->data(role);
        parts << (v.isValid() ? v.toString() : QStringLiteral("<none>"));
      }
      parts << item->toolTip()
            << QStringLiteral("%1x%2").arg(item->sizeHint().width()).arg(item->sizeHint().height())
            << (item->isHidden() ? QStringLiteral("hidden") : QString())
            << (item->isSelected() ? QStringLiteral("selected") : QString());
      s.items << parts.join(QLatin1Char('|'));
    }
    s.current = l->currentItem() ? l->currentItem()->data(Qt::UserRole).toString() : QStringLiteral("<none>");
    s.scroll = l->verticalScrollBar()->value();
    s.scroll_max = l->verticalScrollBar()->maximum();
    s.scroll_x = l->horizontalScrollBar()->value();
    for (SymbolDockRowWidget* row : l->shown_rows()) {
      QListWidgetItem* item = l->row_item(row);
      auto* label = row->findChild<QLabel*>(QStringLiteral("symbolDockRowLabel"));
      auto* button = row->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton"));
      const QRect g = row->geometry();
      s.rows << QStringLiteral("%1 @%2,%3 %4x%5 '%6' tip '%7' button '%8' %9 %10%11")
                    .arg(item ? item->data(Qt::UserRole).toString() : QStringLiteral("<spare>"))
                    .arg(g.x())
                    .arg(g.y())
                    .arg(g.width())
                    .arg(g.height())
                    .arg(label ? label->text() : QString(), row->toolTip(),
                         button ? button->text() : QStringLiteral("<none>"),
                         button ? QString::number(button->width()) : QString(),
                         row->underMouse() ? QStringLiteral("under mouse") : QString(),
                         button && button->underMouse() ? QStringLiteral(", button under mouse") : QString());
    }
    s.hint = symbols()._symbol_dock_hint->text();
    s.pixels = l->parentWidget()->grab().toImage();
    return s;
  }

  static void expect_same(const DockState& kept, const DockState& rebuilt) {
    EXPECT_EQ(kept.items, rebuilt.items);
    EXPECT_EQ(kept.current, rebuilt.current);
    EXPECT_EQ(kept.scroll, rebuilt.scroll);
    EXPECT_EQ(kept.scroll_max, rebuilt.scroll_max);
    EXPECT_EQ(kept.scroll_x, rebuilt.scroll_x);
    EXPECT_EQ(kept.rows, rebuilt.rows);
    EXPECT_EQ(kept.hint, rebuilt.hint);
    EXPECT_EQ(kept.pixels.size(), rebuilt.pixels.size());
    EXPECT_TRUE(kept.pixels == rebuilt.pixels) << "the dock draws differently";
  }

  // Marks every item; a rebuilt dock holds no marked item.
  static constexpr int MARK_ROLE = Qt::UserRole + 977;
  void mark_items() {
    for (int i = 0; i < list()->count(); ++i) list()->item(i)->setData(MARK_ROLE, true);
  }
  int marked_items() {
    int n = 0;
    for (int i = 0; i < list()->count(); ++i) n += list()->item(i)->data(MARK_ROLE).toBool() ? 1 : 0;
    return n;
  }
};

// Each case sets the dock up, then switches the theme twice. Once the items
// are kept, once rebuilt (as the switch did before), each in a new window
// driven alike; both docks must be the same.
TEST_F(SymbolDockItemsKeptTest, ASwitchThatKeepsTheItemsEndsAsOneThatRebuildsThem) {
  struct Case {
    const char* name;
    const char* chart_symbol;  // the first chart's; may be missing from the list
    std::int64_t account;
    std::function<void()> before;  // after the dock is shown
  };
  auto scroll_to = [this](double part) {
    return [this, part] {
      QScrollBar* bar = list()->verticalScrollBar();
      bar->setValue(static_cast<int>(bar->maximum() * part));
    };
  };
  auto hover = [this](int nth_row, bool on_button) {
    return [this, nth_row, on_button] {
      QApplication::processEvents();
      const QList<SymbolDockRowWidget*> rows = list()->shown_rows();
      ASSERT_GT(rows.size(), nth_row);
      QWidget* target = rows.at(nth_row);
      if (on_button) target = target->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton"));
      ASSERT_NE(target, nullptr);
      QTest::mouseMove(target, target->rect().center());
      QApplication::processEvents();
      ASSERT_TRUE(target->underMouse());
    };
  };
  const Case cases[] = {
      {"at the top, the chart's symbol selected", "S0000", 0, {}},
      {"the chart's symbol deep in the list", "S0150", 0, {}},
      {"scrolled, the selection off screen", "S0003", 0, scroll_to(0.6)},
      {"scrolled, no chart symbol in the list", "ZZZ", 0, scroll_to(0.45)},
      {"at the end, no chart symbol in the list", "ZZZ", 0, scroll_to(1.0)},
      {"a row clicked", "S0000", 0,
       [this] { click_dock_row(sym(41)); }},
      {"a filter query", "S0012", 0,
       [this] { symbols()._symbol_dock_search->setText(QStringLiteral("s01")); }},
      {"favourites", "S0002", 0,
       [this] {
         symbols()._set_chart_symbol_favorites({sym(9), sym(2), sym(120), QStringLiteral("EXTRA")});
         symbols()._refresh_symbol_dock();
       }},
      {"mapping buttons", "S0010", 7, {}},
      {"mapping buttons, scrolled", "ZZZ", 7, scroll_to(0.3)},
      {"the mouse over a row", "S0001", 0, hover(3, false)},
      {"the mouse over a mapping button", "S0001", 7, hover(2, true)},
      {"the mouse over a mapping button, scrolled", "ZZZ", 7,
       [=] {
         scroll_to(0.5)();
         hover(4, true)();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DockState got[2];
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(keep ? "kept" : "rebuilt");
      fill(240);
      map_every_fifth(240);
      remote_account_ = c.account;
      panels_ = {StandInPanel{QString::fromLatin1(c.chart_symbol), QStringLiteral("H1")}};
      symbols()._save_chart_symbol_favorites({});
      show_dock();
      // The pointer starts off the list in both runs.
      QTest::mouseMove(symbols()._symbol_dock_search, QPoint(2, 2));
      symbols()._keep_symbol_dock_items = keep;
      switch_to("dark");
      if (c.before) c.before();
      QApplication::processEvents();
      mark_items();
      switch_to("light");
      got[keep ? 0 : 1] = state();
      EXPECT_EQ(marked_items(), keep ? list()->count() : 0) << "the items were not what this path makes of them";
      // Off the list again, so that the next window opens with no row under it.
      QTest::mouseMove(symbols()._symbol_dock_search, QPoint(2, 2));
      destroy_window();
    }
    expect_same(got[0], got[1]);
    // Both must have been through the state the case sets up.
    if (QString::fromLatin1(c.name).contains(QStringLiteral("mouse"))) {
      EXPECT_TRUE(got[0].rows.join(QLatin1Char('\n')).contains(QStringLiteral("under mouse")));
    }
  }
}

// What the items were made from changed without a rebuild of the dock: the
// switch shows the change as a rebuild does.
TEST_F(SymbolDockItemsKeptTest, AChangeSinceTheItemsWereMadeRebuildsThem) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<void()> check;
  };
  const Case cases[] = {
      // Through the window's own store, which the dock reads them from.
      {"a mapping stored", [this] {
         symbols().hooks.set_broker_symbol(7, sym(1), QStringLiteral("NEW.ONE"));
       },
       [this] {
         QWidget* row = dock_row(sym(1));
         ASSERT_NE(row, nullptr);
         auto* button = row->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton"));
         ASSERT_NE(button, nullptr);
         EXPECT_EQ(button->text(), "NEW.ONE");
       }},
      {"a mapping cleared", [this] {
         symbols().hooks.set_broker_symbol(7, sym(0), QString());
       },
       [this] {
         QWidget* row = dock_row(sym(0));
         ASSERT_NE(row, nullptr);
         auto* button = row->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton"));
         ASSERT_NE(button, nullptr);
         EXPECT_EQ(button->text(), sym(0));
       }},
      {"another account", [this] { remote_account_ = 0; },
       [this] {
         QWidget* row = dock_row(sym(0));
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(row->findChild<QPushButton*>(QStringLiteral("symbolDockMapButton")), nullptr);
       }},
      {"favourites stored", [this] {
         symbols()._save_chart_symbol_favorites({sym(5), sym(6)});
       },
       [this] { EXPECT_EQ(dock_symbols(), QStringList({sym(5), sym(6)})); }},
      {"the catalog", [this] { fill(3); },
       [this] { EXPECT_EQ(dock_symbols(), QStringList({sym(0), sym(1), sym(2)})); }},
      {"an item taken out", [this] { delete list()->takeItem(4); },
       [this] { EXPECT_EQ(dock_symbols().size(), 40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(40);
    map_every_fifth(40);
    remote_account_ = 7;
    panels_ = {StandInPanel{sym(0), QStringLiteral("H1")}};
    symbols()._save_chart_symbol_favorites({});
    show_dock();
    switch_to("dark");
    mark_items();
    c.change();
    switch_to("light");
    EXPECT_EQ(marked_items(), 0) << "the items were kept";
    c.check();
    destroy_window();
  }
}

}  // namespace
}  // namespace orvanta::test
