// Replay plans: the dialog's form, records and table, and the corner bar's
// label of the active plan.

#include <optional>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "storage/candle_store.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/reply_plan_dialog.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_plans.h"
#include "widgets/better_combo_box.h"
#include "widgets/modal_runner.h"

namespace orvanta::test {
namespace {

// Gives the dialog the test's store and a clock the test can move, and reads results back from the
// store rather than from the form, so that what was really written is checked.
class ReplyPlansTest : public MainWindowTest {
 protected:
  std::unique_ptr<ReplyPlanManagerDialog> dialog() {
    auto d = std::make_unique<ReplyPlanManagerDialog>(*store_);
    // The dialog takes its stamps from this function. It reads now_ at each call, so a test can
    // advance the time between two saves.
    d->now_s = [this] { return now_; };
    return d;
  }
  // A missing key counts as an empty list, while text that cannot be parsed gives a null value, on
  // which the size checks fail.
  Json stored() { return json_parse(store_->get_kv("reply_plans", "[]").value_or("[]")).value_or(Json()); }
  static QStringList row_tfs(ReplyPlanManagerDialog& d) {
    QStringList out;
    for (const auto& row : d._chart_rows) out << row.tf->currentText();
    return out;
  }
  static QStringList row_symbols(ReplyPlanManagerDialog& d) {
    QStringList out;
    for (const auto& row : d._chart_rows) out << row.sym->currentText();
    return out;
  }
  // Reads the table in its displayed order. With visible_only the rows hidden by the filter are
  // left out; they remain in the table.
  static QStringList table_column(ReplyPlanManagerDialog& d, int column, bool visible_only = false) {
    QStringList out;
    for (int r = 0; r < d.table->rowCount(); ++r) {
      if (visible_only && d.table->isRowHidden(r)) continue;
      out << d.table->item(r, column)->text();
    }
    return out;
  }
  // Clearing the form unbinds it from any plan, so the save creates a new record instead of
  // overwriting the one being edited.
  void save_named(ReplyPlanManagerDialog& d, const QString& name) {
    d._clear_form();
    d.name_edit->setText(name);
    d._on_save_clicked();
  }

  std::int64_t now_ = 1'700'000'000;
};

// With no layout plans in the store, the combo offers a single built-in entry with three charts,
// and its rows all start with the first symbol.
TEST_F(ReplyPlansTest, WithoutLayoutPlansTheDefaultHoldsThreeCharts) {
  auto d = dialog();
  ASSERT_EQ(d->nexo_plan_combo->count(), 1);
  EXPECT_EQ(d->nexo_plan_combo->itemText(0), QStringLiteral("Default (HC3)"));
  EXPECT_EQ(d->_chart_rows.size(), 3u);
  const QString first = d->_symbols_list().value(0);
  EXPECT_EQ(row_symbols(*d), QStringList(3, first));
  EXPECT_EQ(d->findChild<QLabel*>("replyUnderDevNotice")->text(), QStringLiteral("This section is under development."));

  d->name_edit->setText("  Gold run  ");
  d->_on_save_clicked();
  const Json plans = stored();
  ASSERT_EQ(plans.size(), 1u);
  const Json& r = plans[0];
  EXPECT_EQ(r["id"], 1);
  EXPECT_EQ(r["name"], "Gold run");
  // The built-in entry is no stored plan, so it is saved as a null id with empty name and layout
  // code, while the chart count is still recorded.
  EXPECT_TRUE(r["nexo_plan_id"].is_null());
  EXPECT_EQ(r["nexo_plan_name"], "");
  EXPECT_EQ(r["nexo_layout_code"], "");
  EXPECT_EQ(r["chart_count"], 3);
  // The second chart holds M5 because the rows are filled with rising timeframes from M1.
  EXPECT_EQ(r["charts"][1], (Json{{"symbol", first.toStdString()}, {"tf", "M5"}}));
  EXPECT_EQ(r["start"], (Json{{"mode", "days_before"}, {"n", 1}}));
}

// Rows that the user has not touched follow the first row: timeframes climb one step per row, and
// the symbol is copied.
TEST_F(ReplyPlansTest, TimeframeLadderAndUserSetRows) {
  store_->create_plan("Eight", "GRID4X2");
  store_->create_plan("Two", "HC2");
  auto d = dialog();
  ASSERT_EQ(d->_chart_rows.size(), 8u);
  EXPECT_EQ(row_tfs(*d), (QStringList{"M1", "M5", "M15", "M30", "H1", "H2", "H4", "D1"}));
  // From D1 the next step is W1, the top of the ladder, so the remaining seven rows all stay
  // there.
  d->_chart_rows[0].tf->setCurrentText("D1");
  EXPECT_EQ(row_tfs(*d), (QStringList{"D1", "W1", "W1", "W1", "W1", "W1", "W1", "W1"}));

  // Row 2 is set by hand before row 0 changes. It keeps EURUSD, while the untouched row 1 takes
  // over BTCUSD.
  d->_chart_rows[2].sym->setCurrentText("EURUSD");
  d->_chart_rows[0].sym->setCurrentText("BTCUSD");
  EXPECT_EQ(d->_chart_rows[2].sym->currentText(), QStringLiteral("EURUSD")) << "user-set row kept";
  EXPECT_EQ(d->_chart_rows[1].sym->currentText(), QStringLiteral("BTCUSD"));

  // Another display plan rebuilds the rows and drops the entries.
  d->nexo_plan_combo->setCurrentIndex(1);
  ASSERT_EQ(d->_chart_rows.size(), 2u);
  EXPECT_EQ(row_symbols(*d), QStringList(2, d->_symbols_list().value(0)));
}

TEST_F(ReplyPlansTest, StartConfigurationsAndTheirText) {
  auto d = dialog();
  d->radio_weeks->setChecked(true);
  d->weeks_spin->setValue(3);
  EXPECT_EQ(d->_start_cfg(), (Json{{"mode", "weeks_before"}, {"n", 3}}));
  // Taking all data overrides the chosen weeks: the record has neither mode nor number of weeks,
  // and the spin box is disabled.
  d->all_data_check->setChecked(true);
  EXPECT_EQ(d->_start_cfg(), (Json{{"mode", "all_data"}}));
  EXPECT_FALSE(d->weeks_spin->isEnabled());
  d->name_edit->setText("All");
  d->_on_save_clicked();
  EXPECT_EQ(table_column(*d, 2), QStringList{"All server data"});

  struct Case {
    Json start;
    const char* text;
  };
  // The text must cope with records of any content. A number below 1 is read as 1, an unknown mode
  // counts as days, an empty object means one day, and a missing moment gets a general wording.
  const Case cases[] = {
      {{{"mode", "datetime"}, {"datetime", "2024-01-02 03:04"}}, "From 2024-01-02 03:04"},
      {{{"mode", "datetime"}, {"datetime", ""}}, "From a specific time"},
      {{{"mode", "months_before"}, {"n", 4}}, "4 month(s) before"},
      {{{"mode", "weeks_before"}, {"n", 0}}, "1 week(s) before"},
      {{{"mode", "odd"}, {"n", 5}}, "5 day(s) before"},
      {Json::object(), "1 day(s) before"},
  };
  for (const Case& c : cases) EXPECT_EQ(reply_start_text(c.start), QString::fromLatin1(c.text)) << c.start.dump();
}

TEST_F(ReplyPlansTest, FormWarningsStopTheSave) {
  auto d = dialog();
  struct Case {
    QString name;
    const char* title;
    const char* text;
  };
  const Case cases[] = {{"   ", "Name", "Plan name is required."},
                        {QString(101, 'x'), "Name", "Plan name must be at most 100 characters."}};
  for (const Case& c : cases) {
    // QLineEdit cuts its text at the maximum length, so the limit is raised to let 101 characters
    // reach the check made on saving.
    d->name_edit->setMaxLength(200);
    d->name_edit->setText(c.name);
    d->_on_save_clicked();
    EXPECT_EQ(prompt_.last().title, QString::fromLatin1(c.title));
    EXPECT_EQ(prompt_.last().text, QString::fromLatin1(c.text));
  }
  // nullopt means the key was never written, which is stricter than finding an empty list.
  EXPECT_EQ(store_->get_kv("reply_plans"), std::nullopt) << "nothing written";
}

// Saving must not lose what it does not know. The first record comes with an extra field and a
// non-ASCII name, and both have to survive other saves and its own.
TEST_F(ReplyPlansTest, SavesKeepOneRecordAndTheStoredText) {
  store_->set_kv("reply_plans",
                 R"([{"id": 1, "created_at": 5, "updated_at": 5, "name": "Ölplan", "extra": {"k": [1, 2]}}])");
  auto d = dialog();
  d->name_edit->setText("Zwei");
  d->_on_save_clicked();
  // A later clock separates the two stamps: created_at stays at the first save and updated_at
  // moves on by 60.
  now_ += 60;
  d->_chart_rows[0].tf->setCurrentText("H1");
  d->_on_save_clicked();  // bound: updates the same record
  Json plans = stored();
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[1]["id"], 2);
  EXPECT_EQ(plans[1]["created_at"], 1'700'000'000);
  EXPECT_EQ(plans[1]["updated_at"], 1'700'000'060);
  EXPECT_EQ(plans[1]["charts"][0]["tf"], "H1");
  EXPECT_EQ(d->btn_save->text(), QStringLiteral("Save"));

  // Loading and saving the first keeps its unknown field and its name.
  d->set_current_selected_id(1);
  EXPECT_EQ(d->name_edit->text(), QString::fromUtf8("Ölplan"));
  d->_on_save_clicked();
  // Compares the raw text, since parsing would hide the details at stake: the old keys keep their
  // order, new ones follow after them, the umlaut is stored unescaped, and everything is on one
  // line.
  const QString text = store_->get_kv("reply_plans").value_or("");
  EXPECT_TRUE(text.startsWith(QString::fromUtf8(R"([{"id": 1, "created_at": 5, "updated_at": 1700000060, "name": "Ölplan", "extra": {"k": [1, 2]}, "nexo_plan_id": null)")))
      << text.toStdString();
  EXPECT_FALSE(text.contains('\n'));
  // Newest first, the list order among equal stamps.
  EXPECT_EQ(table_column(*d, 0), (QStringList{QString::fromUtf8("Ölplan"), "Zwei"}));
}

// The highlighted row and the plan bound to the form are separate states. Saving B leaves the
// highlight on A, yet the next save must go to B.
TEST_F(ReplyPlansTest, SaveKeepsTheHighlightAndTheForm) {
  auto d = dialog();
  save_named(*d, "A");
  d->set_current_selected_id(1);
  save_named(*d, "B");
  EXPECT_EQ(d->_highlighted_plan_id(), std::optional<std::int64_t>(1));
  EXPECT_EQ(d->name_edit->text(), QStringLiteral("B"));
  EXPECT_EQ(d->_editing_plan_id, std::optional<std::int64_t>(2));
  // No clearing in between, so this renames record 2; had the save followed the highlight, A would
  // have been renamed.
  d->name_edit->setText("B2");
  d->_on_save_clicked();
  const Json plans = stored();
  EXPECT_EQ(plans[0]["name"], "A");
  EXPECT_EQ(plans[1]["name"], "B2");
}

TEST_F(ReplyPlansTest, DeleteFilterSelectAndIdReuse) {
  auto d = dialog();
  save_named(*d, "One week");
  // Distinct stamps make the table order certain, newest first, which the row selection below
  // relies on.
  now_ += 1;
  save_named(*d, "Two");
  now_ += 1;
  save_named(*d, "Three");
  // The filter ignores case and hides rows instead of removing them.
  d->filter_edit->setText("WEEK");
  EXPECT_EQ(table_column(*d, 0, true), QStringList{"One week"});
  d->filter_edit->clear();

  // Marks plan 3 as the chosen one, so that deleting it also has to clear the choice.
  d->selected_plan_id = 3;
  d->table->selectRow(0);  // newest: Three
  ASSERT_EQ(d->_highlighted_plan_id(), std::optional<std::int64_t>(3));
  // The answer is queued before the click, because the question is asked and answered within the
  // delete call.
  prompt_.answer_next(PromptButton::Yes);
  d->_on_delete_clicked();
  EXPECT_EQ(d->selected_plan_id, std::nullopt);
  EXPECT_EQ(d->btn_save->text(), QStringLiteral("Create"));
  save_named(*d, "Again");
  // A new id is the largest existing one plus 1. With 3 deleted, 1 and 2 remain, so 3 is handed
  // out a second time.
  EXPECT_EQ(stored().back()["id"], 3) << "the largest id is given again";

  // Without a highlighted row the select button only warns, and the dialog is not accepted.
  d->table->clearSelection();
  d->_on_select_clicked();
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Select a plan from the list."));
  EXPECT_EQ(d->result(), int(QDialog::Rejected));
}

// A record finds its display plan in steps: by id, then by layout code, then by number of charts.
TEST_F(ReplyPlansTest, LoadingChoosesTheDisplayPlan) {
  const std::int64_t three = store_->create_plan("Three", "HC3");
  const std::int64_t two = store_->create_plan("Two", "VC2");
  // Id 99 does not exist. Record 1 then matches VC2 by its code in lower case; record 2 has a code
  // no plan uses and matches by its two charts. Record 3 finds its plan by id, but stores two
  // charts for a layout of three.
  store_->set_kv("reply_plans", QString::fromStdString(json_ordinary(Json::array({
                                    {{"id", 1}, {"name", "by code"}, {"nexo_plan_id", 99}, {"nexo_layout_code", "vc2"},
                                     {"chart_count", 2}, {"charts", Json::array()}},
                                    {{"id", 2}, {"name", "by count"}, {"nexo_plan_id", 99}, {"nexo_layout_code", "HC4"},
                                     {"chart_count", 2}, {"charts", Json::array()}},
                                    {{"id", 3}, {"name", "two on three"}, {"nexo_plan_id", three},
                                     {"chart_count", 2},
                                     {"charts", {{{"symbol", "eurusd"}, {"tf", "h1"}}, {{"symbol", "zzz"}, {"tf", ""}}}},
                                     {"start", {{"mode", "months_before"}, {"n", 999}}}},
                                }))));
  auto d = dialog();
  d->set_current_selected_id(1);
  EXPECT_EQ(d->nexo_plan_combo->currentData().toLongLong(), two);
  d->set_current_selected_id(2);
  EXPECT_EQ(d->nexo_plan_combo->currentData().toLongLong(), two);
  d->set_current_selected_id(3);
  EXPECT_EQ(d->nexo_plan_combo->currentData().toLongLong(), three);
  // Stored symbols are put in upper case, and one missing from the list is still accepted. The
  // third row has no stored chart and takes the first symbol.
  EXPECT_EQ(row_symbols(*d), (QStringList{"EURUSD", "ZZZ", "EURUSD"}));
  // The empty timeframe becomes M1, while the third row is filled from the ladder, two steps above
  // H1.
  EXPECT_EQ(row_tfs(*d), (QStringList{"H1", "M1", "H4"}));
  EXPECT_TRUE(d->radio_months->isChecked());
  // The stored 999 months are held to 240.
  EXPECT_EQ(d->months_spin->value(), 240);
}

// The name is trimmed before it is measured. Twenty characters fit as they are; with 21 the first
// 17 stay and three dots follow, which makes 20 again.
TEST(ReplyPlanLabelTest, NamesAreCutAtTwentyCharacters) {
  struct Case {
    QString name;
    QString want;
  };
  const Case cases[] = {{"  ", ""},
                        {" 12345678901234567890 ", "12345678901234567890"},
                        {"123456789012345678901", "12345678901234567..."}};
  for (const Case& c : cases) EXPECT_EQ(WindowPlans::_format_reply_plan_label(c.name), c.want) << c.name.toStdString();
}

// The choice is written to the store's state, not just to the window, so a window built later
// shows the same plan.
TEST_F(ReplyPlansTest, SelectMakesThePlanActiveAcrossWindows) {
  store_->set_kv("reply_plans", R"([{"id": 1, "name": "A plan with a long name"}, {"id": 2, "name": "B"}])");
  MainWindow& w = window();
  // The runner takes the place of the modal loop: the callback acts on the dialog and its return
  // value becomes the result. It has to be alive when the manager is opened.
  ScopedModalRunner runner([](QDialog& dialog) {
    auto& d = static_cast<ReplyPlanManagerDialog&>(dialog);
    d.table->selectRow(0);  // id 1: without stamps the list order stays
    d._on_select_clicked();
    return d.result();
  });
  w.plans()._open_reply_plan_manager();
  EXPECT_EQ(store_->get_state("reply_plan_id"), QStringLiteral("1"));
  EXPECT_EQ(w.menus()._reply_plan_label->text(), QStringLiteral("A plan with a lon..."));
  // The label is cut to "A plan with a lon...", so the tooltip is where the full name can be read.
  EXPECT_EQ(w.menus()._reply_plan_label->toolTip(), QStringLiteral("A plan with a long name"));

  // The next call to window() builds a new window, which has to restore the label from the stored
  // state.
  destroy_window();
  EXPECT_EQ(window().menus()._reply_plan_label->text(), QStringLiteral("A plan with a lon..."));
}

// Shows how the active plan's id, its record and the label relate when the record goes away and
// its id is given to another plan.
TEST_F(ReplyPlansTest, DeletingTheActivePlanClearsItAndItsIdComesBack) {
  store_->set_kv("reply_plans", R"([{"id": 1, "name": "A", "updated_at": 2}, {"id": 2, "name": "B", "updated_at": 1}])");
  store_->set_state("reply_plan_id", "2");
  MainWindow& w = window();
  EXPECT_EQ(w.menus()._reply_plan_label->text(), QStringLiteral("B"));
  {
    ScopedModalRunner runner([this](QDialog& dialog) {
      auto& d = static_cast<ReplyPlanManagerDialog&>(dialog);
      // The dialog opens with the active plan highlighted, so the delete below needs no selection.
      EXPECT_EQ(d._highlighted_plan_id(), std::optional<std::int64_t>(2));
      prompt_.answer_next(PromptButton::Yes);
      d._on_delete_clicked();
      // The deletion takes effect at once; closing the dialog as rejected does not bring the plan
      // back.
      return int(QDialog::Rejected);
    });
    w.plans()._open_reply_plan_manager();
  }
  EXPECT_EQ(store_->get_state("reply_plan_id"), QString());
  EXPECT_EQ(w.menus()._reply_plan_label->text(), QString());

  // Kept as the id rule gives it: the deleted largest id returns, and a plan
  // made active under it names the new plan.
  store_->set_state("reply_plan_id", "2");
  w.plans()._restore_reply_plan_selection();
  EXPECT_EQ(w.menus()._reply_plan_label->text(), QString()) << "state left, label empty";
  {
    // Only id 1 is left, so the new plan receives id 2, the very id the state still names.
    ScopedModalRunner runner([](QDialog& dialog) {
      auto& d = static_cast<ReplyPlanManagerDialog&>(dialog);
      d._clear_form();
      d.name_edit->setText("New");
      d._on_save_clicked();
      return int(QDialog::Rejected);
    });
    w.plans()._open_reply_plan_manager();
  }
  EXPECT_EQ(w.menus()._reply_plan_label->text(), QString()) << "recomputed at its three moments only";
  // Restoring looks the id up again and now finds the new plan under it.
  w.plans()._restore_reply_plan_selection();
  EXPECT_EQ(w.menus()._reply_plan_label->text(), QStringLiteral("New"));
}

}  // namespace
}  // namespace orvanta::test
