/*
 * Drives a shown BetterComboBox with synthetic mouse clicks and checks when its list opens, how
 * the list is coloured and where it lands on the screen. The fixture puts a CountingCombo into a
 * small window and gives it a clock that reads now_, so tests move time by hand instead of
 * waiting. A test clicks through the fixture's helpers, then reads the show count or looks at the
 * list's own window. Final positioning runs from the event loop after the show, so checks of place
 * or pixels must call settle() first.
 */
#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/better_combo_box.h"

namespace orvanta {
namespace {

// Counts the shows that reach the box and runs them as usual.
class CountingCombo : public BetterComboBox {
 public:
  using BetterComboBox::BetterComboBox;
  void showPopup() override {
    // Counted before forwarding, so a show that reaches the box is seen whatever the base class
    // then does with it.
    ++shows;
    BetterComboBox::showPopup();
  }
  int shows = 0;
};

// Sets the application's "theme" property for one scope and puts the earlier value back, so one
// case's theme does not leak into the next. Setting an invalid QVariant removes a dynamic
// property, which is how the "missing" case comes about.
class ThemeProperty {
 public:
  explicit ThemeProperty(const QVariant& value) : before_(qApp->property("theme")) { qApp->setProperty("theme", value); }
  ~ThemeProperty() { qApp->setProperty("theme", before_); }

 private:
  QVariant before_;
};

// The positions a window is moved to. The platform may then nudge a window
// larger than the screen by a few pixels; the first move is the box's own.
struct MoveRecorder : QObject {
  // Only moves after construction are recorded, so create it before the event loop gets to run the
  // positioning under test.
  explicit MoveRecorder(QWidget* target) : target_(target) { target->installEventFilter(this); }
  ~MoveRecorder() override {
    if (target_) target_->removeEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Move) positions.append(static_cast<QMoveEvent*>(event)->pos());
    // Returning false passes the event on to the window, so recording does not change the
    // placement.
    return false;
  }
  // Becomes null by itself if the window dies first; the destructor relies on that.
  QPointer<QWidget> target_;
  QList<QPoint> positions;
};

class BetterComboBoxTest : public ::testing::Test {
 protected:
  // The window must be exposed before a test clicks, hence the fatal wait at the end.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    // The window owns the box as its parent; combo_ is only a borrowed pointer.
    combo_ = new CountingCombo(window_.get());
    combo_->addItems({"EURUSD", "GBPUSD", "XAUUSD", "USDJPY"});
    combo_->setEditable(true);
    combo_->resize(120, 24);
    // The lambda reads now_ at each call, so changing the member is enough to move the box's time.
    combo_->set_monotonic_clock([this] { return now_; });
    window_->resize(200, 60);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override {
    if (combo_) combo_->hidePopup();
    // Deletes the box along with the window, so combo_ must not be used after this.
    window_.reset();
  }

  // The view sits inside a separate top-level container that Qt makes for the list; that container
  // is what gets shown, moved and sized.
  QWidget* popup() const { return combo_->view()->window(); }
  bool popup_visible() const { return popup()->isVisible(); }
  void click_field() { QTest::mouseClick(combo_->lineEdit(), Qt::LeftButton); }
  // Six pixels in from the right edge is the arrow side of the box, clear of the line edit. For
  // the 120 x 24 box the point is (114, 12).
  void click_box() { QTest::mouseClick(combo_, Qt::LeftButton, {}, QPoint(combo_->width() - 6, combo_->height() / 2)); }
  // Lets the positioning that runs after the show happen.
  static void settle() { QCoreApplication::processEvents(); }

  // Seconds, as the box's clock reports them. Tests may also move it backwards.
  double now_ = 1000.0;
  std::unique_ptr<QWidget> window_;
  CountingCombo* combo_ = nullptr;
};

TEST_F(BetterComboBoxTest, OneClickOpensTheListOnce) {
  struct Step {
    const char* name;
    double advance_s;
    bool hide_first;
    bool on_field;
    int expected_shows;
  };
  // One table walked in order: the clock and the list carry over.
  const Step steps[] = {
      {"first click on the field opens", 0.0, false, true, 1},
      {"the box's own press for the same click is dropped", 0.0, false, false, 1},
      {"a click while the list is open does nothing", 0.5, false, true, 1},
      {"closed, a click 0.1 s after the last open is dropped", -0.4, true, false, 1},
      {"closed, a click 0.2 s after the last open opens", 0.1, true, true, 2},
      {"a press on the arrow opens after the spacing", 0.2, true, false, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The clock reads 1000.0, 1000.0, 1000.5, 1000.1, 1000.2 and 1000.4 over the six steps. The
    // step of -0.4 puts the fourth click 0.1 s after the open at 1000.0, and the fifth then comes
    // 0.2 s after it.
    now_ += s.advance_s;
    if (s.hide_first) combo_->hidePopup();
    if (s.on_field) {
      click_field();
    } else {
      click_box();
    }
    // The expected count is the running total since SetUp, not the shows of this step.
    EXPECT_EQ(combo_->shows, s.expected_shows);
    EXPECT_FALSE(combo_->popup_opening());
  }
  // The last step opened the list and nothing has hidden it since.
  EXPECT_TRUE(popup_visible());
}

TEST_F(BetterComboBoxTest, TwoClicksATenthOfASecondApartOpenOnce) {
  click_field();
  combo_->hidePopup();
  // 0.1 s is inside the spacing between opens, so the second click is dropped although the list is
  // already closed.
  now_ += 0.1;
  click_field();
  EXPECT_EQ(combo_->shows, 1);
  EXPECT_FALSE(popup_visible());
}

TEST_F(BetterComboBoxTest, OtherButtonsDoNotOpenTheList) {
  // One button is tried on the field and the other on the box, since the two receive their presses
  // separately.
  QTest::mouseClick(combo_->lineEdit(), Qt::RightButton);
  QTest::mouseClick(combo_, Qt::MiddleButton);
  EXPECT_EQ(combo_->shows, 0);
  EXPECT_FALSE(popup_visible());
}

TEST_F(BetterComboBoxTest, TheFieldIsReadOnlyAndNeverTakesTheKeyboard) {
  QLineEdit* edit = combo_->lineEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(edit->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(combo_->filtered_line_edit(), edit);

  // A field made writable again still swallows the keys sent to it.
  edit->setReadOnly(false);
  const QString before = edit->text();
  QTest::keyClicks(edit, "zz");
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), before);
  // On an ordinary line edit a double click selects the word under the pointer; here the selection
  // must stay empty.
  QTest::mouseDClick(edit, Qt::LeftButton);
  EXPECT_EQ(edit->selectedText(), QString());
  EXPECT_FALSE(edit->hasFocus());
}

TEST_F(BetterComboBoxTest, NotEditableForgetsTheField) {
  QPointer<QLineEdit> old = combo_->lineEdit();
  combo_->setEditable(false);
  // Turning editing off deletes the line edit, so a kept pointer to it would dangle.
  EXPECT_EQ(combo_->filtered_line_edit(), nullptr);
  combo_->setEditable(true);
  EXPECT_EQ(combo_->filtered_line_edit(), combo_->lineEdit());
  // The new line edit is a different object, so the read-only setup has to be applied again each
  // time editing is turned on.
  EXPECT_TRUE(combo_->lineEdit()->isReadOnly());
  // The box itself still opens its list while not editable.
  combo_->setEditable(false);
  click_box();
  EXPECT_EQ(combo_->shows, 1);
}

TEST_F(BetterComboBoxTest, ListColoursFollowTheApplicationTheme) {
  struct Case {
    const char* name;
    QVariant theme;
    const char* background;
    const char* text;
  };
  // Only "light", after trimming and ignoring case, gives the white list; the other values here
  // fall back to the dark colours.
  const Case cases[] = {
      {"Light with a capital L", QStringLiteral(" Light "), "#ffffff", "#111827"},
      {"dark", QStringLiteral("dark"), "#000000", "#FFD54A"},
      {"empty", QStringLiteral(""), "#000000", "#FFD54A"},
      {"missing", QVariant(), "#000000", "#FFD54A"},
      {"anything else", QStringLiteral("blue"), "#000000", "#FFD54A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThemeProperty theme(c.theme);
    // The list is closed and the clock moved a full second on, or the click would be ignored as a
    // click on an open list or as one too close to the last open.
    combo_->hidePopup();
    now_ += 1.0;
    click_field();
    ASSERT_TRUE(popup_visible());
    const QString sheet = combo_->view()->styleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("background-color: %1").arg(c.background))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("selection-color: %1").arg(c.text))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("border: 1px solid #87CEEB"))) << sheet.toStdString();
    // The rendered list shows the background colour.
    settle();
    // Samples a pixel near the bottom right corner of the viewport, away from the left-aligned
    // item texts. name() on both sides gives the same lower-case form to compare.
    const QImage image = combo_->view()->viewport()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2).name(), QColor(c.background).name());
  }
}

TEST_F(BetterComboBoxTest, PlacementOnTheScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // The available area leaves out space reserved by the desktop, such as panels, and may not start
  // at (0, 0). So positions are worked out from its edges.
  const QRect avail = screen->availableGeometry();
  struct Case {
    const char* name;
    int space_below;   // free pixels under the box
    int list_height;   // 0: taller than the screen
    int box_x;         // global x of the box; -1: against the right edge
    bool moved_below;  // false: left where Qt put it
  };
  const Case cases[] = {
      {"150 below, 400 above, list of 300: left alone", 150, 300, 10, false},
      {"220 below: stays below", 220, 300, 10, true},
      {"room below for a short list: below", 60, 40, 10, true},
      {"taller than the screen: at the available top", 400, 0, 10, true},
      {"sticking out at the right: shifted left", 250, 120, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    combo_->hidePopup();
    const int list_h = c.list_height > 0 ? c.list_height : avail.height() + 100;
    // Box bottom (its last pixel row) sits space_below pixels above the available bottom.
    const int box_bottom = avail.bottom() - c.space_below;
    // QRect edges are inclusive, hence the + 1: a box 24 high whose last row is 879 has its first
    // row at 856.
    const int box_top = box_bottom - combo_->height() + 1;
    const int box_x = c.box_x >= 0 ? avail.left() + c.box_x : avail.right() - combo_->width() + 1;
    // move() places the window's frame while geometry() leaves the frame out. The box's offset in
    // the window and the frame's left and top margins are both subtracted, so the box itself lands
    // on the wanted pixel.
    window_->move(box_x - combo_->x() - (window_->geometry().x() - window_->frameGeometry().x()),
                  box_top - combo_->y() - (window_->geometry().y() - window_->frameGeometry().y()));
    QCoreApplication::processEvents();
    // The expected positions below are derived from this point, so the case stops here if the
    // platform put the window elsewhere.
    ASSERT_EQ(combo_->mapToGlobal(combo_->rect().bottomLeft()), QPoint(box_x, box_bottom));

    now_ += 1.0;
    click_field();
    ASSERT_TRUE(popup_visible());
    QWidget* list = popup();
    const int list_w = c.box_x >= 0 ? 150 : 300;
    // Lifts any height limit on the list, which would otherwise clamp the resize to the case's
    // height.
    list->setMaximumHeight(QWIDGETSIZE_MAX);
    list->resize(list_w, list_h);
    ASSERT_EQ(list->size(), QSize(list_w, list_h));
    // Taken before settle(), so this is Qt's own placement, ahead of the box's deferred
    // positioning.
    const QPoint qt_pos = list->pos();
    MoveRecorder moves(list);
    settle();

    if (!c.moved_below) {
      EXPECT_EQ(list->pos(), qt_pos);
      continue;
    }
    const int want_x = std::max(avail.left(), std::min(box_x, avail.right() - list_w));
    // The list starts at the box's last row, is pulled up if it would pass the bottom, and never
    // goes above the top. With the bottom at 1079 and 220 pixels free, box_bottom is 859 and a
    // list of 300 goes to 1079 - 300 = 779. A list of 40 with 60 free stays at 1019.
    const int want_y = std::max(avail.top(), std::min(box_bottom, avail.bottom() - list_h));
    // No move at all when Qt had already put it there.
    const QPoint placed = moves.positions.isEmpty() ? list->pos() : moves.positions.first();
    EXPECT_EQ(placed, QPoint(want_x, want_y));
    if (c.list_height == 0) { EXPECT_EQ(placed.y(), avail.top()); }
    if (c.box_x < 0) {
      EXPECT_LT(placed.x(), box_x);
      // The clamp uses right() - list_w, which leaves one column free: with right() at 1919 and a
      // width of 300, the list spans 1619 to 1918.
      EXPECT_EQ(placed.x() + list_w - 1, avail.right() - 1);
    }
  }
}

}  // namespace
}  // namespace orvanta
