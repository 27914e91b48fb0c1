/*
 * Drives the template picker, a button with a label and a popup list, through real mouse and key
 * events and reads back its rows, label, selected id and signals. The fixture puts a combo box on
 * a small host window and turns template ids into points inside the list, so that the tests can
 * click a row or its delete icon. A choice made in the popup is announced only after the input
 * event has returned, which is why the tests wait on signal spies instead of reading counts at
 * once. Deleting first passes through a prompt, replaced here by a fake that records the question
 * and can be given an answer.
 */
#include "charting/drawing_tools/template_combo_box.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "charting/drawing_tools/template_combo_delegate.h"
#include "charting/drawing_tools/template_list_view.h"
#include "charting/drawings/drawing_properties.h"
#include "support/fake_prompt.h"

namespace orvanta {
namespace {

QIcon red_icon() {
  QPixmap pm(13, 13);
  pm.fill(Qt::red);
  return QIcon(pm);
}

// The name repeats the id, so a label alone tells which template is shown: templates(3) gives T1,
// T2 and T3 with ids 1 to 3.
Json templates(int n, int first_id = 1) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) out.push_back(Json{{"id", first_id + i}, {"name", "T" + std::to_string(first_id + i)}});
  return out;
}

class TemplatePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(400, 100);
    host_.move(20, 20);
    // The host is the parent and deletes the combo box, so combo_ is only borrowed.
    combo_ = new TemplateComboBox(&host_);
    combo_->setGeometry(10, 10, 152, 26);
    host_.show();
  }
  TemplatePopup* popup() const { return combo_->popup(); }
  QWidget* viewport() const { return popup()->list_view()->viewport(); }
  // Rows are found by the id stored under Qt::UserRole. The id 0 is a real row, the default
  // template, so a missing id has to be reported as -1.
  int row_of(int id) const {
    for (int r = 0; r < popup()->model()->rowCount(); ++r) {
      if (popup()->model()->index(r, 0).data(Qt::UserRole).toInt() == id) return r;
    }
    return -1;
  }
  // The rectangle is in the coordinates of the list's viewport, so clicks built from it go to
  // viewport() and not to the list or the popup.
  QRect row_rect(int id) const {
    return popup()->list_view()->visualRect(popup()->model()->index(row_of(id), 0));
  }
  // Asks the delegate where the icon is, so the tests follow its layout. The rectangle is empty
  // until a delete icon has been set.
  QPoint delete_point(int id) const {
    return popup()->delegate()->delete_icon_rect_for_index(row_rect(id), TEMPLATE_ROW_KIND_CUSTOM).center();
  }
  // A click on the button toggles the popup, so this must start from a closed one; a second click
  // closes it again.
  void open() {
    QTest::mouseClick(combo_, Qt::LeftButton);
    ASSERT_TRUE(popup()->isVisible());
  }

  QWidget host_;
  TemplateComboBox* combo_ = nullptr;
  test::FakePrompt prompt_;
};

TEST_F(TemplatePickerTest, RowsSkipIdsOfZeroOrLessAndNameBlankOnes) {
  // Ids of 0, below 0 or absent give no row. A blank name becomes "Template 7", the id "9" is read
  // from a string, and " Nine " is trimmed. The order of the input is kept, so 4 stays behind 9.
  combo_->populate(Json::parse(R"([{"id":0,"name":"zero"},{"id":-3,"name":"neg"},{"name":"none"},
                                   {"id":7,"name":"  "},{"id":"9","name":" Nine "},{"id":4,"name":"Four"}])"));
  QStringList labels;
  QList<int> ids;
  for (const TemplatePickerRow& r : combo_->rows()) {
    labels << r.label;
    ids << r.id;
  }
  EXPECT_EQ(labels, (QStringList{"Save as New Template", "Reset Default Template", "Default Template",
                                 "Template 7", "Nine", "Four"}));
  // The three fixed rows come first with the ids -101, -102 and 0. A template with the id 0 would
  // be indistinguishable from the default row.
  EXPECT_EQ(ids, (QList<int>{-101, -102, 0, 7, 9, 4}));
  EXPECT_EQ(combo_->rows()[3].kind, TEMPLATE_ROW_KIND_CUSTOM);
  EXPECT_EQ(combo_->label_text(), "Default Template");
}

TEST_F(TemplatePickerTest, PopupHeightFollowsTheRowCount) {
  // The three fixed rows count too. A row adds 30 px to a base of 8: no templates make 3 rows and
  // 98 px, five make 8 rows and 248 px. Six would need 278 px, so the height stops at 260 and the
  // list scrolls.
  struct Case {
    int templates;
    int height;
    bool scrolls;
  } cases[] = {{0, 98, false}, {5, 248, false}, {6, 260, true}, {20, 260, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templates);
    combo_->populate(templates(c.templates));
    open();
    EXPECT_EQ(popup()->height(), c.height);
    // The scroll bar gets its range when the list is laid out, so pending events run before it is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(popup()->list_view()->verticalScrollBar()->maximum() > 0, c.scrolls);
    EXPECT_EQ(popup()->width(), 220);  // the button is narrower
    QTest::mouseClick(combo_, Qt::LeftButton);
    EXPECT_FALSE(popup()->isVisible());
  }
  // No rows at all take the height of one: 8 + 30.
  EXPECT_EQ(TemplatePopup::height_for_rows(0), 38);
  EXPECT_EQ(popup()->list_view()->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
}

TEST_F(TemplatePickerTest, SelectingIdsAndRefilling) {
  // The second argument is the id to select.
  combo_->populate(templates(3), 2);
  EXPECT_EQ(combo_->label_text(), "T2");
  EXPECT_EQ(combo_->selected_template_id(), 2);
  // A negative id falls back to 0, while an unknown positive one such as 42 is kept as the
  // selected id and only the label falls back to the default.
  combo_->set_current_template_id(-5);
  EXPECT_EQ(combo_->label_text(), "Default Template");
  EXPECT_EQ(combo_->selected_template_id(), 0);
  combo_->set_current_template_id(42);
  EXPECT_EQ(combo_->label_text(), "Default Template");
  EXPECT_EQ(combo_->selected_template_id(), 42);

  // The same templates with another selection must change the label without rebuilding the model.
  const int rebuilds = combo_->model_rebuilds();
  combo_->populate(templates(3), 1);
  EXPECT_EQ(combo_->model_rebuilds(), rebuilds);
  EXPECT_EQ(combo_->label_text(), "T1");

  // Open: the highlight and the label stay.
  open();
  popup()->list_view()->setCurrentIndex(popup()->model()->index(row_of(3), 0));
  // A fourth template forces a rebuild while the popup is open. The highlight is found again by
  // its id, and the 2 passed here does not replace the selected 1.
  combo_->populate(templates(4), 2);
  EXPECT_EQ(combo_->model_rebuilds(), rebuilds + 1);
  EXPECT_EQ(popup()->current_row_id(), 3);
  EXPECT_EQ(combo_->label_text(), "T1");
  EXPECT_EQ(combo_->selected_template_id(), 1);
}

TEST_F(TemplatePickerTest, ChosenRowsEmitAfterTheEvent) {
  combo_->populate(templates(2), 2);
  QSignalSpy selected(combo_, &TemplateComboBox::template_selected);
  QSignalSpy saved(combo_, &TemplateComboBox::save_requested);
  QSignalSpy reset(combo_, &TemplateComboBox::reset_requested);

  open();
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, row_rect(-101).center());
  EXPECT_FALSE(popup()->isVisible());
  EXPECT_EQ(saved.count(), 0);  // not from inside the click
  ASSERT_TRUE(saved.wait(1000));
  // Saving is only a request, so the selected template stays T2.
  EXPECT_EQ(combo_->label_text(), "T2");

  open();
  // The label is recorded inside the slot to show that it has already changed when the signal
  // arrives, not merely some time later.
  QString label_at_signal;
  QObject::connect(combo_, &TemplateComboBox::reset_requested, combo_, [&] { label_at_signal = combo_->label_text(); });
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, row_rect(-102).center());
  ASSERT_TRUE(reset.wait(1000));
  EXPECT_EQ(label_at_signal, "Default Template");
  EXPECT_EQ(combo_->selected_template_id(), 0);

  // The already selected template is sent again.
  for (int round = 0; round < 2; ++round) {
    open();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, row_rect(1).center());
    ASSERT_TRUE(selected.wait(1000));
    EXPECT_EQ(selected.last().at(0).toInt(), 1);
    EXPECT_EQ(combo_->label_text(), "T1");
  }
  // The exact count also shows that the save and reset rows above sent no template_selected.
  EXPECT_EQ(selected.count(), 2);

  // The pressed row wins over the row of the release.
  open();
  QTest::mousePress(viewport(), Qt::LeftButton, {}, row_rect(0).center());
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, row_rect(2).center());
  ASSERT_TRUE(selected.wait(1000));
  EXPECT_EQ(selected.last().at(0).toInt(), 0);
  EXPECT_EQ(combo_->label_text(), "Default Template");
}

TEST_F(TemplatePickerTest, DeleteNeedsPressAndReleaseOnTheIconAndAYes) {
  // Without an icon there would be no delete rectangle to press.
  combo_->set_delete_icon(red_icon());
  combo_->populate(Json::parse(R"([{"id":5,"name":"Mine"},{"id":6,"name":"Other"}])"), 5);
  QSignalSpy deleted(combo_, &TemplateComboBox::delete_requested);
  QSignalSpy selected(combo_, &TemplateComboBox::template_selected);

  // Release outside the icon: the template is applied.
  open();
  QTest::mousePress(viewport(), Qt::LeftButton, {}, delete_point(6));
  // The release point is 40 px left of the row's centre, still on the same row but away from the
  // icon at its right end.
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, row_rect(6).center() - QPoint(40, 0));
  ASSERT_TRUE(selected.wait(1000));
  EXPECT_EQ(selected.last().at(0).toInt(), 6);
  EXPECT_EQ(prompt_.count(), 0u);

  // No (the default) leaves everything.
  combo_->populate(Json::parse(R"([{"id":5,"name":"Mine"},{"id":6,"name":"Other"}])"), 5);
  open();
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, delete_point(5));
  // The prompt opens after the click has returned, so its count is polled while events run.
  QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(prompt_.count()), 1, 1000);
  EXPECT_EQ(prompt_.last().title, "Delete Template");
  EXPECT_EQ(prompt_.last().text, "Delete 'Mine'?");
  EXPECT_EQ(prompt_.last().default_button, PromptButton::No);
  // A queued delete signal would arrive here; without this the count of 0 would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(deleted.count(), 0);
  EXPECT_EQ(combo_->label_text(), "Mine");

  // Yes on the selected template: the label goes back first.
  prompt_.answer_next(PromptButton::Yes);
  QString label_at_signal;
  QObject::connect(combo_, &TemplateComboBox::delete_requested, combo_, [&] { label_at_signal = combo_->label_text(); });
  open();
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, delete_point(5));
  ASSERT_TRUE(deleted.wait(1000));
  EXPECT_EQ(deleted.last().at(0).toInt(), 5);
  EXPECT_EQ(label_at_signal, "Default Template");
  EXPECT_EQ(combo_->selected_template_id(), 0);
  // Still the one selection from the first part: going back to the default template because of a
  // delete is not announced as a choice.
  EXPECT_EQ(selected.count(), 1);
}

TEST_F(TemplatePickerTest, WithoutAnIconNoRowDeletes) {
  combo_->populate(templates(1));
  const QRect r = row_rect(1);
  EXPECT_TRUE(popup()->delegate()->delete_icon_rect_for_index(r, TEMPLATE_ROW_KIND_CUSTOM).isEmpty());
  combo_->set_delete_icon(red_icon());
  EXPECT_TRUE(popup()->delegate()->delete_icon_rect_for_index(r, TEMPLATE_ROW_KIND_DEFAULT).isEmpty());
  // In a row of 200 by 30 the 13 px icon leaves 8 px on the right (200 - 13 - 8 = 179) and is
  // centred in height, with (30 - 13) / 2 cut to 8.
  const QRect icon = popup()->delegate()->delete_icon_rect_for_index(QRect(0, 0, 200, 30), TEMPLATE_ROW_KIND_CUSTOM);
  EXPECT_EQ(icon, QRect(179, 8, 13, 13));
}

TEST_F(TemplatePickerTest, KeysInTheList) {
  combo_->populate(templates(1));
  QSignalSpy selected(combo_, &TemplateComboBox::template_selected);
  TemplateListView* list = popup()->list_view();

  open();
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_FALSE(popup()->isVisible());
  // A choice would be announced late, so events run before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(selected.count(), 0);

  open();
  // With no current row, Return has nothing to choose and the popup stays open, so the Space below
  // needs no new open().
  list->setCurrentIndex(QModelIndex());
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(popup()->isVisible());

  list->setCurrentIndex(popup()->model()->index(row_of(1), 0));
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_FALSE(popup()->isVisible());
  ASSERT_TRUE(selected.wait(1000));
  EXPECT_EQ(selected.last().at(0).toInt(), 1);
}

TEST_F(TemplatePickerTest, PopupStaysOnTheScreen) {
  const QRect avail = combo_->screen()->availableGeometry();
  combo_->populate(templates(2));
  // Near the bottom: above the button.
  host_.move(avail.left() + 10, avail.bottom() - 90);
  // The button's top is now about 30 px above the end of the screen, while two templates need a
  // popup of 8 + 5 * 30 = 158 px, which cannot fit below.
  combo_->move(10, 60);
  QCoreApplication::processEvents();
  open();
  const QPoint top = combo_->mapToGlobal(QPoint(0, 0));
  // QRect::bottom() is the last row inside the rectangle, hence the + 1; a gap of 4 px remains
  // above the button.
  EXPECT_EQ(popup()->geometry().bottom() + 1, top.y() - 4);
  QTest::mouseClick(combo_, Qt::LeftButton);

  // Near the right edge: shifted left.
  host_.move(avail.right() - 200, avail.top() + 10);
  // The button starts about 50 px from the right edge, so a popup 220 px wide has to move left.
  // Its height on the screen is still the usual one, 4 px under the button.
  combo_->move(150, 10);
  QCoreApplication::processEvents();
  open();
  EXPECT_EQ(popup()->geometry().right(), avail.right());
  EXPECT_EQ(popup()->y(), combo_->mapToGlobal(QPoint(0, combo_->height() + 4)).y());
}

}  // namespace
}  // namespace orvanta
