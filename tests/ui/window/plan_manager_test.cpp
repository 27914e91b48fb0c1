// The layout plan manager: its prompts and store writes, and what the window
// puts on screen once it closes.

#include <deque>
#include <functional>
#include <optional>

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/plan_dialog.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"
#include "widgets/better_combo_box.h"
#include "widgets/modal_runner.h"
#include "widgets/text_input_prompt.h"

namespace orvanta::test {
namespace {

// Answers the name prompts from a queue (nullopt: Cancel) and runs modal
// dialogs through a script; without a script a dialog is rejected.
class Seams {
 public:
  // Both setters return the hook they replace, which is kept so that the destructor can put it
  // back. The lambdas capture this, so the object has to outlive every prompt and dialog the test
  // opens.
  Seams() {
    previous_text_ = set_text_input_hook([this](const TextInputRequest& r) -> std::optional<QString> {
      text_requests.push_back(r);
      // An empty queue answers like Cancel, but the request is already recorded, so a prompt
      // nobody expected still shows up in text_requests.
      if (names.empty()) return std::nullopt;
      std::optional<QString> answer = names.front();
      names.pop_front();
      return answer;
    });
    previous_modal_ = set_modal_runner([this](QDialog& dialog) {
      shown.push_back(dialog.windowTitle());
      // The int() matters: both returns of the lambda must have one type, and run returns int, not
      // the enum.
      if (!run) return int(QDialog::Rejected);
      return run(dialog);
    });
  }
  ~Seams() {
    set_text_input_hook(previous_text_);
    set_modal_runner(previous_modal_);
  }

  std::deque<std::optional<QString>> names;
  std::vector<TextInputRequest> text_requests;
  QStringList shown;
  // Read anew for each dialog, so a test may swap the script halfway, as the edit step below does.
  std::function<int(QDialog&)> run;

 private:
  TextInputHook previous_text_;
  ModalRunner previous_modal_;
};

// Runs the "Layout" dialog: picks the entry of code and presses OK.
int pick_layout(QDialog& dialog, const QString& code) {
  // The first combo box found is taken as the layout picker. A code it does not hold gives index
  // -1, which clears the choice, and the dialog is still accepted.
  auto* picker = dialog.findChild<QComboBox*>();
  if (picker == nullptr) return QDialog::Rejected;
  picker->setCurrentIndex(picker->findData(code));
  return QDialog::Accepted;
}

// Keeps the order of get_plans(), so one comparison checks both the names and their order.
QStringList names_of(CandleStore& store) {
  QStringList out;
  for (const PlanRecord& plan : store.get_plans()) out << plan.name;
  return out;
}

using PlanManagerTest = WorkspaceTest;

// The limit applies after trimming: "  ABCDEFGHIJ " has 13 characters, 10 of them left once the
// blanks are gone, so it is stored.
TEST_F(PlanManagerTest, NamesAreTrimmedAndLimitedToTenCharacters) {
  struct Case {
    const char* name;
    std::optional<QString> entered;
    bool stored;
  };
  const Case cases[] = {
      {"ten characters", QStringLiteral("  ABCDEFGHIJ "), true},
      {"eleven characters", QStringLiteral("ABCDEFGHIJK"), false},
      {"blanks only", QStringLiteral("   "), false},
      {"cancel", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_store();
    Seams seams;
    seams.run = [](QDialog& d) { return pick_layout(d, QStringLiteral("VC2")); };
    PlanManagerDialog dialog(*store_);
    // Message boxes are counted as a difference from here, so boxes of earlier cases do not
    // matter.
    const std::size_t boxes = prompt_.count();
    seams.names.push_back(c.entered);
    // The hooks answer inside this call, so the store and the list can be checked as soon as it
    // returns.
    dialog._add();
    if (c.stored) {
      // An ASSERT, since the lines below index the first plan.
      ASSERT_EQ(store_->get_plans().size(), 1u);
      EXPECT_EQ(store_->get_plans()[0].name, QStringLiteral("ABCDEFGHIJ"));
      EXPECT_EQ(store_->get_plans()[0].layout_code, QStringLiteral("VC2"));
      EXPECT_EQ(seams.shown, QStringList{"Layout"});
      EXPECT_EQ(dialog.list->item(0)->text(),
                QStringLiteral("ABCDEFGHIJ    (") + PlanManagerDialog::_layout_name("VC2") + ")");
      EXPECT_EQ(prompt_.count(), boxes);
    } else {
      EXPECT_TRUE(store_->get_plans().empty());
      // The name is checked before the layout is asked for, so a refused name never reaches the
      // second dialog.
      EXPECT_TRUE(seams.shown.isEmpty()) << "no layout prompt";
      if (c.entered) {
        ASSERT_EQ(prompt_.count(), boxes + 1);
        EXPECT_EQ(prompt_.last().title, QStringLiteral("Invalid"));
        EXPECT_EQ(prompt_.last().text, QStringLiteral("Name is required and must be <= 10 characters."));
      } else {
        EXPECT_EQ(prompt_.count(), boxes) << "Cancel shows nothing";
      }
    }
    ASSERT_FALSE(seams.text_requests.empty());
    EXPECT_EQ(seams.text_requests[0].title, QStringLiteral("Plan Name"));
    EXPECT_EQ(seams.text_requests[0].label, QStringLiteral("Name (max 10 chars):"));
  }
}

TEST_F(PlanManagerTest, DuplicateNameEditAndOrder) {
  add_plan("A", "HC2");
  add_plan("B", "HC3");
  // ODD is no known layout code; the list then shows the code itself in place of a caption.
  add_plan("C", "ODD");
  Seams seams;
  seams.run = [](QDialog& d) { return pick_layout(d, QStringLiteral("HC4")); };
  PlanManagerDialog dialog(*store_);
  EXPECT_EQ(dialog.list->item(2)->text(), QStringLiteral("C    (ODD)"));

  // The script would accept HC4 for any layout dialog, so only the uniqueness check keeps a second
  // B out of the store.
  seams.names.push_back(QStringLiteral("B"));
  dialog._add();
  EXPECT_EQ(prompt_.last().title, QStringLiteral("Error"));
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Name must be unique."));
  EXPECT_EQ(names_of(*store_), (QStringList{"A", "B", "C"}));

  // Down on A gives B, A, C with B current; a second Down restores the order.
  dialog.list->setCurrentRow(0);
  dialog._move(1);
  EXPECT_EQ(names_of(*store_), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(dialog._selected()->name, QStringLiteral("B"));
  // The refill made row 0 current, so this moves B and not A: B, A, C becomes A, B, C. Had the
  // selection stayed with A, the result would be B, C, A.
  dialog._move(1);
  EXPECT_EQ(names_of(*store_), (QStringList{"A", "B", "C"}));
  dialog.list->setCurrentRow(0);
  dialog._move(-1);
  EXPECT_EQ(names_of(*store_), (QStringList{"A", "B", "C"})) << "Up on the first";

  // Editing a plan of an unknown code pre-selects the first layout.
  dialog.list->setCurrentRow(2);
  QString preselected;
  // Notes what the picker offers, then rejects, so the edit must leave the stored code ODD as it
  // was.
  seams.run = [&preselected](QDialog& d) {
    preselected = d.findChild<QComboBox*>()->currentData().toString();
    return int(QDialog::Rejected);
  };
  // The plan's own name is entered again. The layout dialog is reached all the same, so the
  // uniqueness check does not count the edited plan against itself.
  seams.names.push_back(QStringLiteral("C"));
  dialog._edit();
  EXPECT_EQ(seams.text_requests.back().text, QStringLiteral("C"));
  EXPECT_EQ(preselected, LAYOUTS.front().first);
  EXPECT_EQ(store_->get_plans()[2].layout_code, QStringLiteral("ODD"));
  EXPECT_EQ(dialog.list->currentRow(), 0) << "the first row after every refill";
}

TEST_F(PlanManagerTest, WhatTheWindowShowsAfterTheDialog) {
  struct Case {
    const char* name;
    bool start_single;
    // Acts on the store while the dialog is open (a, b: plan ids).
    std::function<void(CandleStore&, std::int64_t a, std::int64_t b)> act;
    int want_panels;
    QString want_combo_text;
    // Compares the panel pointers: true means the very same objects, not merely as many panels.
    bool want_same_panels;
  };
  const std::vector<Case> cases = {
      {"active plan deleted", false, [](CandleStore& s, auto a, auto) { s.delete_plan(a); }, 2, "B", false},
      {"all deleted", false,
       [](CandleStore& s, auto a, auto b) {
         s.delete_plan(a);
         s.delete_plan(b);
       },
       1, "Single-Chart", false},
      {"layout changed", false, [](CandleStore& s, auto a, auto) { s.update_plan(a, "A", "HC4"); }, 4, "A", false},
      {"renamed", false, [](CandleStore& s, auto a, auto) { s.update_plan(a, "Renamed", "HC3"); }, 3, "Renamed",
       true},
      {"single chart kept", true, [](CandleStore& s, auto a, auto) { s.delete_plan(a); }, 1, "Single-Chart", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window of the previous case goes before the store it was built on is reset.
    destroy_window();
    reset_store();
    const std::int64_t a = add_plan("A", "HC3");
    const std::int64_t b = add_plan("B", "HC2");
    MainWindow& w = window();
    // Each activation restyles every widget of the program, seconds under
    // the sanitizers; the look is not what this table checks.
    w.workspace().links.apply_theme = [] {};
    w.plans()._reload_plan_combo();
    if (c.start_single) {
      w.workspace()._activate_single("EURUSD", "H1");
    } else {
      w.workspace()._activate_plan(a);
    }
    // Taken after the activation, so a difference later on comes from closing the manager alone.
    const QList<ChartPanel*> before = panels(w);
    Seams seams;
    // Changes the store directly, without the dialog's buttons, and then rejects. The window
    // therefore has to compare itself with the store whatever the dialog returns. The captured
    // locals stay alive because the script runs within _open_plan_manager().
    seams.run = [&](QDialog&) {
      c.act(*store_, a, b);
      return int(QDialog::Rejected);  // Escape: treated like Close
    };
    w.plans()._open_plan_manager();
    EXPECT_EQ(seams.shown, QStringList{"Manage NEXO Plans"});
    EXPECT_EQ(panels(w).size(), c.want_panels);
    EXPECT_EQ(w.menus().plan_combo->currentText(), c.want_combo_text);
    EXPECT_EQ(panels(w) == before, c.want_same_panels);
    if (QString(c.name) == "all deleted") {
      EXPECT_EQ(panels(w)[0]->timeframe(), QStringLiteral("M1"));
      EXPECT_EQ(w.plans()._active_mode, QStringLiteral("single"));
    }
  }
}

}  // namespace
}  // namespace orvanta::test
