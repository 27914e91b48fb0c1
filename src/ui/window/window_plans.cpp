/*
 * Ties the main window's choice between a single chart and a stored plan, and its choice of a
 * reply plan, to the store, the combos and the workspace. A pick in the plan combo, the restore at
 * start and the end of the plan dialog lead to the workspace's _activate_single or _activate_plan.
 * When code rather than the user moves the combo, its signals are blocked, so that showing a state
 * does not activate it a second time. _reload_plan_combo puts the single entry at index 0 and the
 * plans from index 1 on, and the other methods rely on that layout. It has to run before
 * _restore_snapshot, which looks for the plan's entry in the combo.
 */
#include "ui/window/window_plans.h"

#include <algorithm>

#include <QLabel>
#include <QSignalBlocker>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/plan_dialog.h"
#include "ui/window/reply_plan_dialog.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_workspace.h"
#include "widgets/better_combo_box.h"
#include "widgets/modal_runner.h"
#include "widgets/text_input_prompt.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Item data of the combo's first entry. Plan entries carry a numeric id instead, so this text
// cannot match one.
const QString SINGLE_ENTRY_DATA = QStringLiteral("single");

struct LayoutInfo {
  const char* code;
  int rows;
  int columns;
  const char* caption;  // UTF-8
};

// LAYOUTS and _layout_slots both read this table, so a new row reaches the offered list and the
// lookup together. Codes must be in upper case, because the lookup upper-cases its input before
// comparing.
constexpr LayoutInfo LAYOUT_TABLE[] = {
    {"HC2", 1, 2, "\u062f\u0648 \u0686\u0627\u0631\u062a \u06a9\u0646\u0627\u0631 \u0647\u0645"},
    {"HC3", 1, 3, "\u0633\u0647 \u0686\u0627\u0631\u062a \u06a9\u0646\u0627\u0631 \u0647\u0645"},
    {"HC4", 1, 4, "\u0686\u0647\u0627\u0631 \u0686\u0627\u0631\u062a \u06a9\u0646\u0627\u0631 \u0647\u0645"},
    {"VC2", 2, 1, "\u062f\u0648 \u0686\u0627\u0631\u062a \u0631\u0648\u06cc \u0647\u0645"},
    {"VC3", 3, 1, "\u0633\u0647 \u0686\u0627\u0631\u062a \u0631\u0648\u06cc \u0647\u0645"},
    {"GRID2X2", 2, 2, "\u062f\u0648 \u0686\u0627\u0631\u062a \u0628\u0627\u0644\u0627 \u0648 2 \u0686\u0627\u0631\u062a \u067e\u0627\u06cc\u06cc\u0646"},
    {"GRID3X2", 2, 3, "\u0633\u0647 \u0686\u0627\u0631\u062a \u0628\u0627\u0644\u0627 \u0648 \u0633\u0647 \u0686\u0627\u0631\u062a \u067e\u0627\u06cc\u06cc\u0646"},
    {"GRID4X2", 2, 4, "\u0686\u0647\u0627\u0631 \u0686\u0627\u0631\u062a \u0628\u0627\u0644\u0627 \u0648 \u0686\u0647\u0627\u0631 \u0686\u0627\u0631\u062a \u067e\u0627\u06cc\u06cc\u0646"},
};

QList<QPair<QString, QString>> make_layouts() {
  QList<QPair<QString, QString>> out;
  for (const LayoutInfo& info : LAYOUT_TABLE) {
    out.append({QString::fromLatin1(info.code), QString::fromUtf8(info.caption)});
  }
  return out;
}

// A stored plan id: decimal digits only (a sign is not a plan id).
std::optional<std::int64_t> parse_plan_id(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  for (QChar c : t) {
    // isDigit also accepts the decimal digits of other scripts, so the ASCII limit is needed as
    // well. "12" passes, while "-5" and an Arabic-Indic three are refused.
    if (!c.isDigit() || c.unicode() > 127) return std::nullopt;
  }
  bool ok = false;
  // Digits alone can still overflow: 9223372036854775807 is accepted, 9223372036854775808 clears
  // ok and gives no id.
  const qlonglong value = t.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

// Built during dynamic initialization, so static initializers in other source files cannot count
// on it being filled yet.
const QList<QPair<QString, QString>> LAYOUTS = make_layouts();

std::pair<int, int> _layout_slots(const QString& layout_code) {
  const QString code = layout_code.trimmed().toUpper();
  for (const LayoutInfo& info : LAYOUT_TABLE) {
    if (code == QLatin1String(info.code)) return {info.rows, info.columns};
  }
  return {1, 1};
}

// The seams are set on construction because _alert_now_ms is called without a test for an empty
// function.
WindowPlans::WindowPlans(MainWindow& window) : WindowFeature(window) { _install_price_alert_seams(); }

void WindowPlans::init_price_alert_state() {
  _price_alerts_cache.clear();
  // With no last price kept, the next price of a symbol only primes the crossing test and fires
  // nothing.
  _price_alert_last_price.clear();
  _price_alert_last_fired.clear();
  int sound_id = 1;
  try {
    sound_id = get_alert_sound_id(w._store);
  } catch (...) {
    sound_id = 1;
  }
  _price_alert_sound_id = sound_id;
  // The pointer is dropped without stopping or deleting a timer, so this call belongs before the
  // first alert sound.
  _alert_beep_timer = nullptr;
  _alert_beep_end_ms = 0;
  _alert_beep_mode = sound_id;
}

void WindowPlans::init_plan_state() {
  _active_mode = QStringLiteral("plan");
  _active_plan_id.reset();
  _active_reply_plan_id.reset();
}

QString WindowPlans::_first_active_symbol(const QString& fallback) {
  QStringList symbols;
  // If the list stays empty or holds only blank names, the fallback is returned exactly as the
  // caller gave it.
  guarded([&] { symbols = w.workspace().links.active_symbols(); });
  for (const QString& s : symbols) {
    const QString symbol = s.trimmed().toUpper();
    if (!symbol.isEmpty()) return symbol;
  }
  return fallback;
}

void WindowPlans::_set_combo_index_silently(int index) {
  BetterComboBox* combo = w.menus().plan_combo;
  if (combo == nullptr) return;
  // Without the blocker the index change would reach _on_plan_changed and activate a chart or plan
  // that the caller activates itself or wants left alone.
  const QSignalBlocker blocker(combo);
  combo->setCurrentIndex(index);
}

void WindowPlans::_set_single_symbol_text(const QString& symbol) {
  BetterComboBox* combo = w.menus().single_symbol_combo;
  if (combo == nullptr) return;
  const QSignalBlocker blocker(combo);
  combo->setCurrentText(symbol);
}

void WindowPlans::_reload_plan_combo() {
  // Read before either combo is cleared, so an exception from the store leaves the old entries in
  // place.
  const std::vector<PlanRecord> plans = w._store.get_plans();
  if (BetterComboBox* combo = w.menus().plan_combo) {
    const QSignalBlocker blocker(combo);
    // Refilling loses the earlier selection. Callers set the index afterwards, as
    // _open_plan_manager does.
    combo->clear();
    combo->addItem(QStringLiteral("Single-Chart"), SINGLE_ENTRY_DATA);
    for (const PlanRecord& plan : plans) combo->addItem(plan.name, QVariant::fromValue<qlonglong>(plan.id));
  }
  QStringList symbols;
  guarded([&] { symbols = w.workspace().links.active_symbols(); });
  if (BetterComboBox* combo = w.menus().single_symbol_combo) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(symbols);
    guarded([&] { combo->hide(); });
  }
}

void WindowPlans::_restore_reply_plan_selection() {
  guarded([this] {
    // The id is taken over without checking that such a plan exists. An id that matches no plan
    // leaves the label blank.
    _active_reply_plan_id = parse_plan_id(w._store.get_state(QStringLiteral("reply_plan_id")));
  });
  _update_reply_plan_label();
}

Json WindowPlans::_load_reply_plans() { return load_reply_plans(w._store); }

std::optional<Json> WindowPlans::_find_reply_plan(const std::optional<std::int64_t>& plan_id) {
  if (!plan_id) return std::nullopt;
  // The list is loaded anew for each lookup, so a plan deleted in the dialog is no longer found.
  // The match is returned as a copy that outlives the list.
  for (const Json& record : _load_reply_plans()) {
    // contains comes first because operator[] on a const Json must not be given a missing key.
    // Records without a readable id are passed over.
    const std::optional<std::int64_t> id = record.contains("id") ? reply_json_int(record["id"]) : std::nullopt;
    if (id && *id == *plan_id) return record;
  }
  return std::nullopt;
}

QString WindowPlans::_format_reply_plan_label(const QString& name) {
  const QString trimmed = name.trimmed();
  // Keeps the label within 20 characters: a name of 21 is cut to 17 plus three dots, a name of 20
  // stays whole. The full name goes into the tooltip.
  if (trimmed.size() > 20) return trimmed.left(17) + QStringLiteral("...");
  return trimmed;
}

void WindowPlans::_update_reply_plan_label() {
  QLabel* label = w.menus()._reply_plan_label;
  if (label == nullptr) return;
  try {
    const std::optional<Json> plan = _find_reply_plan(_active_reply_plan_id);
    if (!plan) {
      label->setText(QString());
      label->setToolTip(QString());
      return;
    }
    const auto it = plan->find("name");
    const QString name = it != plan->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed()
                                                              : QString();
    label->setText(_format_reply_plan_label(name));
    label->setToolTip(name);
  } catch (...) {
    label->setText(QString());
  }
}

void WindowPlans::_set_active_reply_plan(const std::optional<std::int64_t>& plan_id) {
  _active_reply_plan_id = plan_id;
  guarded([&] {
    // No plan is stored as empty text, which parse_plan_id turns back into no id at the next
    // start.
    w._store.set_state(QStringLiteral("reply_plan_id"), plan_id ? QString::number(*plan_id) : QString());
  });
  _update_reply_plan_label();
}

void WindowPlans::_restore_snapshot() {
  QString mode = w._store.get_state(QStringLiteral("mode")).trimmed();
  // Missing or unknown text counts as plan mode.
  if (mode != QLatin1String("single")) mode = QStringLiteral("plan");

  if (mode == QLatin1String("single")) {
    const QString symbol = w._store.get_state(QStringLiteral("single_symbol")).trimmed().toUpper();
    QString tf = w._store.get_state(QStringLiteral("single_tf")).trimmed().toUpper();
    if (tf.isEmpty()) tf = QStringLiteral("M1");
    _set_combo_index_silently(0);
    if (!symbol.isEmpty()) _set_single_symbol_text(symbol);
    const QString first_default = config::default_symbols().value(0);
    // The symbol is chosen in three steps: the stored one, then the first active one, then the
    // first default. value(0) gives an empty string if there are no defaults.
    w.workspace()._activate_single(symbol.isEmpty() ? _first_active_symbol(first_default) : symbol, tf);
    return;
  }

  std::optional<std::int64_t> wanted = parse_plan_id(w._store.get_state(QStringLiteral("last_plan_id")));
  const std::vector<PlanRecord> plans = w._store.get_plans();
  // Plan mode without a stored plan falls back to a single M1 chart.
  if (plans.empty()) {
    const QString symbol = _first_active_symbol(QStringLiteral("BTCUSD"));
    _set_combo_index_silently(0);
    _set_single_symbol_text(symbol);
    w.workspace()._activate_single(symbol, QStringLiteral("M1"));
    return;
  }
  const bool known = wanted && std::any_of(plans.begin(), plans.end(),
                                           [&](const PlanRecord& plan) { return plan.id == *wanted; });
  // The stored id may belong to a deleted plan, in which case the first plan is used. A stored "7"
  // with plans 3 and 5 activates 3.
  const std::int64_t plan_id = known ? *wanted : plans.front().id;

  // Starts at the first plan's position, which stands if the search finds no match.
  int entry = 1;
  if (BetterComboBox* combo = w.menus().plan_combo) {
    for (int i = 1; i < combo->count(); ++i) {
      bool ok = false;
      const qlonglong data = combo->itemData(i).toLongLong(&ok);
      if (ok && data == plan_id) {
        entry = i;
        break;
      }
    }
  }
  _set_combo_index_silently(entry);
  w.workspace()._activate_plan(plan_id);
}

void WindowPlans::_on_plan_changed(int index) {
  BetterComboBox* combo = w.menus().plan_combo;
  const QVariant data = combo != nullptr ? combo->itemData(index) : QVariant();
  if (index == 0 || data.toString() == SINGLE_ENTRY_DATA) {
    QString symbol = w._store.get_state(QStringLiteral("single_symbol")).trimmed().toUpper();
    QString tf = w._store.get_state(QStringLiteral("single_tf"), QStringLiteral("M1")).trimmed().toUpper();
    if (tf.isEmpty()) tf = QStringLiteral("M1");
    if (symbol.isEmpty()) symbol = _first_active_symbol(QStringLiteral("BTCUSD"));
    _set_single_symbol_text(symbol);
    w.workspace()._activate_single(symbol, tf);
    return;
  }
  // An index without an entry, such as -1, yields an invalid value and changes nothing.
  if (!data.isValid()) return;
  bool ok = false;
  const qlonglong plan_id = data.toLongLong(&ok);
  // Accepts only data whose text is the plain form of the number. The text "007" converts to 7 but
  // differs from "7", so it is refused.
  if (!ok || data.toString() != QString::number(plan_id)) return;
  w.workspace()._activate_plan(plan_id);
}
void WindowPlans::_open_plan_manager() {
  const QString mode = _active_mode.isEmpty() ? QStringLiteral("plan") : _active_mode;
  const std::optional<std::int64_t> active = _active_plan_id;
  auto read_plans = [this] {
    try {
      return w._store.get_plans();
    } catch (...) {
      return std::vector<PlanRecord>();
    }
  };
  // The list from before the dialog is kept because it is the sole record of the active plan's old
  // layout once the dialog has changed the store.
  const std::vector<PlanRecord> before = read_plans();

  {
    PlanManagerDialog dialog(w._store, &w);
    run_modal(dialog);
  }
  // Runs whatever the dialog's result was, since the decision below compares stored plans and not
  // the way the dialog was closed.
  guarded([this] { _reload_plan_combo(); });
  const std::vector<PlanRecord> after = read_plans();

  auto find = [](const std::vector<PlanRecord>& plans, std::int64_t id) -> const PlanRecord* {
    for (const PlanRecord& plan : plans) {
      if (plan.id == id) return &plan;
    }
    return nullptr;
  };
  bool replace = false;
  if (mode == QLatin1String("plan") && active) {
    const PlanRecord* now = find(after, *active);
    const PlanRecord* was = find(before, *active);
    // The active plan is replaced when it is gone or its layout code differs. A new name alone
    // leaves the charts as they are. If the plan was not in the first list, its old layout is
    // unknown and it stays.
    replace = now == nullptr || (was != nullptr && now->layout_code != was->layout_code);
  }

  if (replace && !after.empty()) {
    // Index 1 holds the first plan, the same one that after.front() names, so combo and workspace
    // agree.
    guarded([this] { _set_combo_index_silently(1); });
    guarded([&] { w.workspace()._activate_plan(after.front().id); });
    return;
  }
  if (replace) {
    const QString symbol = _first_active_symbol(QStringLiteral("BTCUSD"));
    guarded([this] { _set_combo_index_silently(0); });
    guarded([&] { _set_single_symbol_text(symbol); });
    guarded([&] { w.workspace()._activate_single(symbol, QStringLiteral("M1")); });
    return;
  }
  // Nothing has to be activated from here on. Only the selection lost in the refill is put back,
  // with 0 for single mode or when no plan is active.
  int entry = 0;
  if (mode != QLatin1String("single") && active) {
    if (BetterComboBox* combo = w.menus().plan_combo) {
      for (int i = 1; i < combo->count(); ++i) {
        bool ok = false;
        const qlonglong data = combo->itemData(i).toLongLong(&ok);
        if (ok && data == *active) {
          entry = i;
          break;
        }
      }
    }
  }
  guarded([&] { _set_combo_index_silently(entry); });
}
void WindowPlans::_open_reply_plan_manager() {
  try {
    ReplyPlanManagerDialog dialog(w._store, &w);
    guarded([&] { dialog.set_current_selected_id(_active_reply_plan_id); });
    guarded([&] { dialog.apply_theme(w._theme.isEmpty() ? QStringLiteral("dark") : w._theme); });
    const int result = run_modal(dialog);
    // Checked before the result, so that a plan deleted in the dialog is also dropped when the
    // dialog is cancelled.
    if (_active_reply_plan_id && !_find_reply_plan(_active_reply_plan_id)) _set_active_reply_plan(std::nullopt);
    if (result != QDialog::Accepted) return;
    // Accepting without a selection keeps the current reply plan.
    if (dialog.selected_plan_id) _set_active_reply_plan(dialog.selected_plan_id);
  } catch (...) {
  }
}

void WindowPlans::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_reply_plan_manager"), [this] { _open_reply_plan_manager(); });
  dispatch.add(QStringLiteral("_refresh_price_alerts_for_symbol"),
               [this](const QVariantList& a) { _refresh_price_alerts_for_symbol(a.value(0).toString()); });
  // value(0) on an empty argument list gives an invalid QVariant, which toInt turns into 0, so a
  // call without arguments means slot 0.
  dispatch.add(QStringLiteral("_on_price_alerts"), [this](const QVariantList& a) { _on_price_alerts(a.value(0).toInt()); });
}

}  // namespace orvanta
