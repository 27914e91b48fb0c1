// A closed list holds the style changes sent to it until it opens. Opened
// after any restyles, it must measure, lay out and paint like the list of a
// box made after them.

#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/combo_list_snapshot.h"
#include "widgets/better_combo_box.h"

namespace orvanta {
namespace {

constexpr int ROWS = 120;

QStringList entries() {
  QStringList out;
  for (int i = 0; i < ROWS; ++i) out << QStringLiteral("SYM%1").arg(i, 4, 10, QLatin1Char('0'));
  return out;
}

// Counts the entry sizes the list asks for.
class CountingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++asked;
    return QStyledItemDelegate::sizeHint(option, index);
  }
  mutable int asked = 0;
};

// Restores the application's sheet when the test ends.
class AppSheet {
 public:
  AppSheet() : before_(qApp->styleSheet()) {}
  ~AppSheet() { qApp->setStyleSheet(before_); }

 private:
  QString before_;
};

// A shown window with a styled holder around one box.
struct Holder {
  Holder() {
    window = std::make_unique<QWidget>();
    window->resize(300, 120);
    auto* layout = new QVBoxLayout(window.get());
    frame = new QWidget(window.get());
    frame->setObjectName(QStringLiteral("holder"));
    layout->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    combo = new BetterComboBox(frame);
    combo->setEditable(true);
    combo->addItems(entries());
    combo->setFixedWidth(140);
    inner->addWidget(combo);
    window->show();
  }
  ~Holder() {
    if (combo) combo->hidePopup();
  }
  void open_and_close() const {
    combo->showPopup();
    QCoreApplication::processEvents();
    combo->hidePopup();
    QCoreApplication::processEvents();
  }

  std::unique_ptr<QWidget> window;
  QWidget* frame = nullptr;
  BetterComboBox* combo = nullptr;
};

// Every widget re-polished and told of it, parents first, as a theme
// switch does.
void repolish_everything() {
  for (QWidget* w : QApplication::allWidgets()) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    QEvent style_change(QEvent::StyleChange);
    QCoreApplication::sendEvent(w, &style_change);
  }
}

// Taller rows, a wider frame and scroll bar round the list: what a style
// change tells a list to take up.
const char* const ROOMY_ITEMS =
    "QComboBox QAbstractItemView { border: 7px solid #336699; padding: 5px; }"
    "QComboBox QAbstractItemView::item { padding: 9px 14px; }"
    "QComboBox QScrollBar:vertical { width: 25px; }";
const char* const TIGHT_ITEMS = "QComboBox QAbstractItemView::item { padding: 1px 2px; }";

TEST(BetterComboBoxRestyleTest, ListOpenedAfterRestylesMatchesAFreshBox) {
  struct Case {
    const char* name;
    std::function<void(Holder&)> restyle;
  };
  const Case cases[] = {
      {"holder sheet gives roomier rows",
       [](Holder& h) { h.frame->setStyleSheet(QString::fromLatin1(ROOMY_ITEMS)); }},
      {"application sheet, then every widget re-polished",
       [](Holder&) {
         qApp->setStyleSheet(QString::fromLatin1(ROOMY_ITEMS));
         repolish_everything();
       }},
      {"roomy, then tight, then roomy again",
       [](Holder& h) {
         for (const char* sheet : {ROOMY_ITEMS, TIGHT_ITEMS, ROOMY_ITEMS}) {
           h.frame->setStyleSheet(QString::fromLatin1(sheet));
           repolish_everything();
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AppSheet keep_sheet;
    qApp->setStyleSheet(QString::fromLatin1(TIGHT_ITEMS));
    Holder lived;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lived.window.get()));
    // Laid out once under the old look, then closed through the restyles.
    lived.open_and_close();
    c.restyle(lived);
    EXPECT_TRUE(lived.combo->popup_restyle_pending());

    Holder fresh;
    fresh.frame->setStyleSheet(lived.frame->styleSheet());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.window.get()));
    fresh.open_and_close();

    const test::OpenList a = test::open_list(lived.combo);
    const test::OpenList b = test::open_list(fresh.combo);
    EXPECT_FALSE(lived.combo->popup_restyle_pending());
    EXPECT_EQ(a.popup, b.popup);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_TRUE(a.image == b.image);
  }
}

TEST(BetterComboBoxRestyleTest, ClosedListMeasuresItsRowsOnlyWhenItOpens) {
  const AppSheet keep_sheet;
  Holder h;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
  auto* delegate = new CountingDelegate(h.combo);
  h.combo->setItemDelegate(delegate);
  h.open_and_close();

  delegate->asked = 0;
  for (const char* sheet : {ROOMY_ITEMS, TIGHT_ITEMS}) {
    qApp->setStyleSheet(QString::fromLatin1(sheet));
    h.frame->setStyleSheet(QString::fromLatin1(sheet));
    repolish_everything();
  }
  EXPECT_EQ(delegate->asked, 0);
  EXPECT_TRUE(h.combo->popup_restyle_pending());

  h.combo->showPopup();
  QCoreApplication::processEvents();
  EXPECT_GE(delegate->asked, ROWS);
  EXPECT_FALSE(h.combo->popup_restyle_pending());

  // An open list follows a restyle at once.
  delegate->asked = 0;
  h.frame->setStyleSheet(QString::fromLatin1(ROOMY_ITEMS));
  EXPECT_GE(delegate->asked, ROWS);
  EXPECT_FALSE(h.combo->popup_restyle_pending());
  h.combo->hidePopup();
}

}  // namespace
}  // namespace orvanta
