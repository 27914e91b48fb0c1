/*
 * Shows the stored layout plans in a modal list and sends each change to the CandleStore at once.
 * Every list item carries a copy of its PlanRecord, which _selected reads back to give the edit,
 * delete and move handlers their id. Those handlers stop early when nothing is selected; otherwise
 * they end in _reload, which rebuilds the list from the store, so the widget is not a second
 * source of truth. _add and _edit share _prompt_plan, which asks for the name first and the layout
 * second.
 */
#include "ui/window/plan_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "storage/candle_store.h"
#include "ui/window/window_plans.h"
#include "widgets/better_combo_box.h"
#include "widgets/modal_runner.h"
#include "widgets/text_input_prompt.h"

// Lets QVariant hold a PlanRecord. It stands outside the namespace because the macro specialises a
// Qt template, and before the first fromValue or value call.
Q_DECLARE_METATYPE(orvanta::PlanRecord)

namespace orvanta {

namespace {

// The prompt label and the warning below spell this number out, so they have to change with it.
constexpr int MAX_NAME_CHARS = 10;

}  // namespace

PlanManagerDialog::PlanManagerDialog(CandleStore& store_ref, QWidget* parent) : QDialog(parent), store(store_ref) {
  setWindowTitle(QStringLiteral("Manage NEXO Plans"));
  setModal(true);
  resize(560, 360);

  list = new QListWidget(this);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  btn_add = new QPushButton(QStringLiteral("Add"), this);
  btn_edit = new QPushButton(QStringLiteral("Edit"), this);
  btn_del = new QPushButton(QStringLiteral("Delete"), this);
  btn_up = new QPushButton(QStringLiteral("Up"), this);
  btn_down = new QPushButton(QStringLiteral("Down"), this);
  btn_close = new QPushButton(QStringLiteral("Close"), this);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addWidget(btn_add);
  buttons->addWidget(btn_edit);
  buttons->addWidget(btn_del);
  buttons->addSpacing(12);
  buttons->addWidget(btn_up);
  buttons->addWidget(btn_down);
  buttons->addStretch(1);
  buttons->addWidget(btn_close);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  root->addWidget(list, 1);
  root->addLayout(buttons);

  connect(btn_add, &QPushButton::clicked, this, [this] { _add(); });
  connect(btn_edit, &QPushButton::clicked, this, [this] { _edit(); });
  connect(btn_del, &QPushButton::clicked, this, [this] { _delete(); });
  connect(btn_up, &QPushButton::clicked, this, [this] { _move(-1); });
  connect(btn_down, &QPushButton::clicked, this, [this] { _move(1); });
  // Closing by Escape gives another dialog result but the same stored plans, since nothing waits
  // for accept().
  connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);

  _reload();
}

QString PlanManagerDialog::_layout_name(const QString& code) {
  for (const auto& [layout, caption] : LAYOUTS) {
    if (layout == code) return caption;
  }
  // A code that LAYOUTS does not list is shown as it stands, so its plan stays recognisable.
  return code;
}

// Reads the store, not the list widget, and lets a store exception through, unlike _reload.
std::vector<PlanRecord> PlanManagerDialog::plans_changed() { return store.get_plans(); }

// Gives a copy of the record as it was at the last _reload, or nothing when no row is current.
std::optional<PlanRecord> PlanManagerDialog::_selected() const {
  QListWidgetItem* item = list->currentItem();
  if (item == nullptr) return std::nullopt;
  const QVariant data = item->data(Qt::UserRole);
  if (!data.canConvert<PlanRecord>()) return std::nullopt;
  return data.value<PlanRecord>();
}

std::optional<std::pair<QString, QString>> PlanManagerDialog::_prompt_plan(const std::optional<PlanRecord>& existing) {
  auto* picker = new BetterComboBox();
  // Editable only to get a line edit whose text can be centred; the read-only flag below keeps the
  // user from typing a layout.
  picker->setEditable(true);
  if (QLineEdit* edit = picker->lineEdit()) {
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
  }
  picker->setInsertPolicy(QComboBox::NoInsert);
  for (const auto& [code, caption] : LAYOUTS) picker->addItem(caption, code);
  if (existing) {
    const int found = picker->findData(existing->layout_code);
    // findData gives -1 for a stored code that is not in LAYOUTS; the first layout is then
    // preselected, and OK would store that one.
    picker->setCurrentIndex(found >= 0 ? found : 0);
  }
  QDialog layout_dialog(this);
  // The picker was made without a parent. The stack dialog takes ownership here, ahead of the
  // first early return, so a cancelled name prompt does not leak it.
  picker->setParent(&layout_dialog);

  const std::optional<QString> entered =
      ask_text({this, QStringLiteral("Plan Name"), QStringLiteral("Name (max 10 chars):"),
                existing ? existing->name : QString()});
  if (!entered) return std::nullopt;
  const QString name = entered->trimmed();
  // Checked after trimming, so ten letters with spaces around them pass. size() counts UTF-16
  // units, so a character outside the basic plane counts as two. A bad name ends the prompt after
  // the warning; it does not ask again.
  if (name.isEmpty() || name.size() > MAX_NAME_CHARS) {
    prompt().warning(this, QStringLiteral("Invalid"), QStringLiteral("Name is required and must be <= 10 characters."));
    return std::nullopt;
  }

  layout_dialog.setWindowTitle(QStringLiteral("Layout"));
  auto* root = new QVBoxLayout(&layout_dialog);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  root->addWidget(picker);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), &layout_dialog);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &layout_dialog);
  row->addWidget(ok);
  row->addWidget(cancel);
  root->addLayout(row);
  connect(ok, &QPushButton::clicked, &layout_dialog, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, &layout_dialog, &QDialog::reject);
  if (run_modal(layout_dialog) != QDialog::Accepted) return std::nullopt;

  // The item data holds the code, while the visible text is the caption. With no current item the
  // data is empty and the result is nothing.
  const QString code = picker->currentData().toString().trimmed();
  if (code.isEmpty()) return std::nullopt;
  return std::make_pair(name, code);
}

void PlanManagerDialog::_add() {
  const auto asked = _prompt_plan(std::nullopt);
  if (asked) {
    try {
      store.create_plan(asked->first, asked->second);
      store.normalize_plan_priorities();
    } catch (...) {
      prompt().warning(this, QStringLiteral("Error"), QStringLiteral("Name must be unique."));
    }
  }
  // Runs after a cancelled prompt or a failed write too, so the list shows what the store really
  // holds.
  _reload();
}

void PlanManagerDialog::_edit() {
  // A copy, so it stays valid while the prompts run their own event loops.
  const std::optional<PlanRecord> plan = _selected();
  if (!plan) return;
  const auto asked = _prompt_plan(plan);
  if (asked) {
    try {
      store.update_plan(plan->id, asked->first, asked->second);
    } catch (...) {
      prompt().warning(this, QStringLiteral("Error"), QStringLiteral("Name must be unique."));
    }
  }
  _reload();
}

void PlanManagerDialog::_delete() {
  const std::optional<PlanRecord> plan = _selected();
  if (!plan) return;
  if (prompt().question(this, QStringLiteral("Delete"), QStringLiteral("Delete this plan?")) == PromptButton::Yes) {
    try {
      store.delete_plan(plan->id);
      store.normalize_plan_priorities();
    } catch (...) {
    }
  }
  // After a delete that threw, this brings the row back from the store instead of dropping it from
  // view.
  _reload();
}

// The direction is -1 for Up and 1 for Down. No bounds are checked here: a move at either end of
// the list goes to the store as well.
void PlanManagerDialog::_move(int direction) {
  const std::optional<PlanRecord> plan = _selected();
  if (!plan) return;
  try {
    store.move_plan(plan->id, direction);
  } catch (...) {
  }
  _reload();
}

void PlanManagerDialog::_reload() {
  std::vector<PlanRecord> plans;
  // The constructor calls this too, so a store that cannot be read gives an empty list instead of
  // a dialog that fails to open.
  try {
    plans = store.get_plans();
  } catch (...) {
    plans.clear();
  }
  // clear() deletes the old items, so no QListWidgetItem pointer may be kept across a reload.
  list->clear();
  for (const PlanRecord& plan : plans) {
    auto* item = new QListWidgetItem(plan.name + QStringLiteral("    (") + _layout_name(plan.layout_code) +
                                     QStringLiteral(")"));
    item->setData(Qt::UserRole, QVariant::fromValue(plan));
    list->addItem(item);
  }
  // The selection returns to the first row after each rebuild, whichever plan was selected before.
  if (list->count() > 0) list->setCurrentRow(0);
}

}  // namespace orvanta
