#include <memory>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "ui/symbols/symbol_dock_row_list.h"
#include "ui/symbols/symbol_dock_row_widget.h"

namespace orvanta {
namespace {

constexpr int ROWS = 2000;

QString name_of(int i) { return QStringLiteral("R%1").arg(i); }

// Fills a list the way the dock does: items with empty text, their symbol as
// user data and a size hint; spacing 4, single selection.
void fill(QListWidget& list) {
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  list.setSpacing(4);
  for (int i = 0; i < ROWS; ++i) {
    auto* item = new QListWidgetItem();
    item->setData(Qt::UserRole, name_of(i));
    item->setSizeHint(QSize(120, 24 + (i % 3) * 4));
    list.addItem(item);
  }
}

QString label_text(QWidget* row) {
  auto* label = row ? row->findChild<QLabel*>() : nullptr;
  return label ? label->text() : QString();
}

// A shown row list whose rows are a label, with counts of rows made and
// shown anew.
class SymbolDockRowListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = std::make_unique<SymbolDockRowList>();
    fill(*list_);
    list_->set_row_makers(
        [this](std::function<void()> activate, QWidget* parent) {
          ++made_;
          auto* row = new SymbolDockRowWidget(std::move(activate), parent);
          auto* layout = new QHBoxLayout(row);
          layout->setContentsMargins(6, 2, 6, 2);
          layout->addWidget(new QLabel(row));
          return row;
        },
        [this](SymbolDockRowWidget* row, QListWidgetItem* item) {
          ++binds_;
          row->findChild<QLabel*>()->setText(item->data(Qt::UserRole).toString());
        });
    list_->resize(240, 400);
    list_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
  }

  void settle() {
    // The list lays out changed rows at the next turn of the event loop.
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  int live_rows() { return static_cast<int>(list_->viewport()->findChildren<SymbolDockRowWidget*>().size()); }

  // Rows on screen have a visible widget showing them; rows far away none.
  void expect_rows_on_screen() {
    const QRect area = list_->viewport()->rect();
    const int reach = SymbolDockRowList::REACH_MARGIN_PX;
    int on_screen = 0;
    for (int r = 0; r < list_->count(); ++r) {
      QListWidgetItem* item = list_->item(r);
      const QRect rect = list_->visualItemRect(item);
      SymbolDockRowWidget* row = list_->row_widget(item);
      if (item->isHidden() || rect.bottom() < area.top() - reach - 40 || rect.top() > area.bottom() + reach + 40) {
        EXPECT_EQ(row, nullptr) << r;
        continue;
      }
      if (!rect.intersects(area)) continue;
      ++on_screen;
      ASSERT_NE(row, nullptr) << r;
      EXPECT_TRUE(row->isVisible()) << r;
      EXPECT_EQ(label_text(row), item->data(Qt::UserRole).toString());
      EXPECT_EQ(list_->row_item(row), item);
    }
    EXPECT_GT(on_screen, 5);
    EXPECT_LE(live_rows(), on_screen + 2 * (reach / 24 + 1) + SymbolDockRowList::SPARE_ROWS);
  }

  std::unique_ptr<SymbolDockRowList> list_;
  int made_ = 0;
  int binds_ = 0;
};

TEST_F(SymbolDockRowListTest, RowsOnScreenHaveTheirWidgetWhereverTheListIsScrolled) {
  QScrollBar* bar = list_->verticalScrollBar();
  for (int value : {0, 1, bar->maximum() / 3, bar->maximum() / 2 + 7, bar->maximum() - 1, bar->maximum(), 0}) {
    SCOPED_TRACE(value);
    bar->setValue(value);
    expect_rows_on_screen();
  }
  // From top to bottom and back, row widgets were handed on, not made anew.
  for (int v = 0; v <= bar->maximum(); v += 2) bar->setValue(v);
  for (int v = bar->maximum(); v >= 0; v -= 3) bar->setValue(v);
  settle();
  EXPECT_LT(made_, 60);
  EXPECT_GE(binds_, ROWS);
  expect_rows_on_screen();
}

TEST_F(SymbolDockRowListTest, RowsArePlacedWhereTheListPutsItsOwnItemWidgets) {
  // The same items in a plain list, each with its own item widget.
  QListWidget plain;
  fill(plain);
  for (int r = 0; r < plain.count(); r += 1) plain.setItemWidget(plain.item(r), new QWidget());
  plain.resize(list_->size());
  plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
  for (int hidden : {-1, 3, 40}) {
    SCOPED_TRACE(hidden);
    if (hidden >= 0) {
      list_->item(hidden)->setHidden(true);
      plain.item(hidden)->setHidden(true);
    }
    for (int value : {0, 25, 600}) {
      list_->verticalScrollBar()->setValue(value);
      plain.verticalScrollBar()->setValue(value);
      settle();
      for (SymbolDockRowWidget* row : list_->shown_rows()) {
        const int r = list_->row(list_->row_item(row));
        EXPECT_EQ(row->geometry(), plain.itemWidget(plain.item(r))->geometry()) << r;
      }
    }
  }
}

TEST_F(SymbolDockRowListTest, ARowStillInReachKeepsItsWidgetAsTheListMoves) {
  QListWidgetItem* item = list_->item(6);
  QPointer<SymbolDockRowWidget> before = list_->row_widget(item);
  ASSERT_NE(before, nullptr);
  const int binds = binds_;
  list_->verticalScrollBar()->setValue(2);
  EXPECT_EQ(list_->row_widget(item), before.data());
  EXPECT_EQ(label_text(before), name_of(6));
  // Only the rows that came into reach were shown anew.
  EXPECT_LE(binds_ - binds, 4);
}

TEST_F(SymbolDockRowListTest, APressOnAHandedOnRowMakesItsOwnItemCurrent) {
  for (int value : {0, 300, 1500}) {
    SCOPED_TRACE(value);
    list_->verticalScrollBar()->setValue(value);
    QListWidgetItem* item = list_->itemAt(list_->viewport()->rect().center());
    ASSERT_NE(item, nullptr);
    SymbolDockRowWidget* row = list_->row_widget(item);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(list_->currentItem(), item);
    EXPECT_TRUE(item->isSelected());
  }
}

TEST_F(SymbolDockRowListTest, HiddenRemovedAndUnseenRowsLetGoOfTheirWidgets) {
  // Hidden rows.
  for (int r = 0; r < 30; r += 2) list_->item(r)->setHidden(true);
  settle();
  expect_rows_on_screen();
  for (int r = 0; r < 30; r += 2) EXPECT_EQ(list_->row_widget(list_->item(r)), nullptr) << r;

  // Removed rows: a widget that showed one shows nothing any more.
  QPointer<SymbolDockRowWidget> row = list_->row_widget(list_->item(1));
  ASSERT_NE(row, nullptr);
  delete list_->takeItem(1);
  list_->sync_rows();
  ASSERT_FALSE(row.isNull());
  if (QListWidgetItem* now = list_->row_item(row)) {
    EXPECT_EQ(label_text(row), now->data(Qt::UserRole).toString());
  } else {
    EXPECT_FALSE(row->isVisible());
  }
  expect_rows_on_screen();
  list_->clear();
  list_->sync_rows();
  EXPECT_TRUE(list_->shown_rows().isEmpty());
  if (row) { EXPECT_EQ(list_->row_item(row), nullptr); }

  // A list that is not shown keeps none in use, and takes them back when shown.
  fill(*list_);
  list_->hide();
  list_->sync_rows();
  EXPECT_TRUE(list_->shown_rows().isEmpty());
  list_->show();
  settle();
  expect_rows_on_screen();
}

}  // namespace
}  // namespace orvanta
