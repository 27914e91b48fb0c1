/*
 * Keeps a list of replay plans as one JSON array in the store's key-value table and gives a modal
 * dialog to create, edit, filter, delete and pick them. The free functions read and write that
 * array and tolerate badly typed values. The dialog works by plan id: a highlighted table row
 * loads its record into the form, and saving merges the form back into a freshly loaded array,
 * stores it and refills the table. Programmatic changes to widgets are mostly wrapped in signal
 * blockers, because the handlers would otherwise take them for the user's edits. The picked id is
 * left in selected_plan_id.
 */
#include "ui/window/reply_plan_dialog.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "storage/candle_store.h"
#include "theming/theme_tokens.h"
#include "ui/panel/chart_panel.h"
#include "widgets/better_combo_box.h"

namespace orvanta {

namespace {

const QString KV_KEY = QStringLiteral("reply_plans");
// Used to show, store and parse the start time, so a change here also makes times already stored
// in the old form unreadable.
const QString DATETIME_FORM = QStringLiteral("yyyy-MM-dd HH:mm");
constexpr int MAX_NAME_CHARS = 100;

// Reads a member as text without throwing: a missing key, a null or a non-object gives an empty
// string, and a number or boolean gives its JSON spelling, so 5 becomes "5".
QString text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// The combo is editable only in Qt's sense: the line edit is read-only, which lets the text be
// centred while the user can still only pick from the list. Code can set a text that is not in the
// list, and _load_plan_into_form relies on that for stored symbols.
BetterComboBox* make_picker(QWidget* parent) {
  auto* combo = new BetterComboBox(parent);
  combo->setEditable(true);
  if (QLineEdit* edit = combo->lineEdit()) {
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
  }
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

QSpinBox* make_number(int maximum, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(1, maximum);
  spin->setValue(1);
  spin->setFixedWidth(90);
  spin->setAlignment(Qt::AlignCenter);
  return spin;
}

}  // namespace

const std::map<QString, int> _NEXO_LAYOUT_TO_COUNT = {
    {"HC2", 2}, {"HC3", 3}, {"HC4", 4}, {"VC2", 2}, {"VC3", 3}, {"GRID2X2", 4}, {"GRID3X2", 6}, {"GRID4X2", 8},
};

// Turns a layout code into its number of charts, ignoring case and outer spaces: " grid2x2 " gives
// 4. An empty code counts as HC3, and an unknown one also gives 3. The clamp holds the result to
// 1..8 even if the map gains other values.
int reply_chart_count(const QString& layout_code) {
  QString code = layout_code.trimmed().toUpper();
  if (code.isEmpty()) code = QStringLiteral("HC3");
  const auto it = _NEXO_LAYOUT_TO_COUNT.find(code);
  const int count = it == _NEXO_LAYOUT_TO_COUNT.end() ? 3 : it->second;
  return std::clamp(count, 1, 8);
}

// Reads an integer from loosely typed JSON. Fractions are cut toward zero (2.9 gives 2), true
// gives 1, and the string " 42 " gives 42, while "4.5", null, arrays and objects give nullopt.
std::optional<std::int64_t> reply_json_int(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The bound stays below 2^53, up to which a double holds each whole number exactly, and well
    // inside the 64-bit range, so the cast is defined. NaN and infinity are refused first.
    if (std::isfinite(d) && std::abs(d) < 9e15) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_string()) {
    bool ok = false;
    const qlonglong n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// Returns an array holding objects only, so callers may use contains() on each record without a
// type check. An absent key, text that is not a JSON array, or a throwing store gives an empty
// array.
Json load_reply_plans(CandleStore& store) {
  Json out = Json::array();
  try {
    const QString text = store.get_kv(KV_KEY, QStringLiteral("[]")).value_or(QStringLiteral("[]"));
    const std::optional<Json> parsed = json_parse(text);
    if (!parsed || !parsed->is_array()) return out;
    for (const Json& item : *parsed) {
      if (item.is_object()) out.push_back(item);
    }
  } catch (...) {
    return Json::array();
  }
  return out;
}

// Writes the whole array over the old value, so callers must pass the full list and not just the
// changed record. An exception from the store ends here and the caller carries on.
void save_reply_plans(CandleStore& store, const Json& plans) {
  try {
    store.set_kv(KV_KEY, QString::fromStdString(json_ordinary(plans, false)));
  } catch (...) {
  }
}

// One above the largest readable id, so gaps are not refilled: ids 1 and 5 give 6. An empty list
// gives 1, and an unreadable id counts as 0.
std::int64_t reply_plan_next_id(const Json& plans) {
  std::int64_t largest = 0;
  for (const Json& plan : plans) {
    const std::optional<std::int64_t> id = plan.is_object() && plan.contains("id") ? reply_json_int(plan["id"])
                                                                                  : std::nullopt;
    largest = std::max(largest, id.value_or(0));
  }
  return largest + 1;
}

// Builds the text of the Start column. {"mode":"weeks_before","n":2} gives "2 week(s) before", and
// a missing or unknown mode is shown as days.
QString reply_start_text(const Json& start) {
  const QString mode = text_of(start, "mode");
  if (mode == QLatin1String("all_data")) return QStringLiteral("All server data");
  if (mode == QLatin1String("datetime")) {
    const QString dt = text_of(start, "datetime");
    return dt.isEmpty() ? QStringLiteral("From a specific time") : QStringLiteral("From ") + dt;
  }
  std::int64_t n = 1;
  // A missing n stays 1. An unreadable one becomes 0 here, and the next line lifts any 0 to 1.
  if (start.is_object() && start.contains("n")) n = reply_json_int(start["n"]).value_or(0);
  if (n == 0) n = 1;
  if (mode == QLatin1String("weeks_before")) return QStringLiteral("%1 week(s) before").arg(n);
  if (mode == QLatin1String("months_before")) return QStringLiteral("%1 month(s) before").arg(n);
  return QStringLiteral("%1 day(s) before").arg(n);
}

ReplyPlanManagerDialog::ReplyPlanManagerDialog(CandleStore& store, QWidget* parent) : QDialog(parent), _store(store) {
  setWindowTitle(QStringLiteral("Replay Project"));
  setModal(true);
  // Source of created_at and updated_at, in whole seconds since the epoch. _reload_table reads the
  // stamps in the same unit.
  now_s = [] { return QDateTime::currentSecsSinceEpoch(); };

  // A store that throws leaves the plan list empty, and the dialog still opens with the single
  // default entry.
  try {
    _nexo_plans = _store.get_plans();
  } catch (...) {
    _nexo_plans.clear();
  }
  for (const PlanRecord& plan : _nexo_plans) _nexo_plan_by_id[plan.id] = plan;
  // Must be filled before _rebuild_chart_rows runs below, since each symbol picker takes its
  // entries from this list.
  _symbols = _symbols_list();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);

  notice = new QLabel(QStringLiteral("This section is under development."), this);
  notice->setObjectName(QStringLiteral("replyUnderDevNotice"));
  notice->setAlignment(Qt::AlignCenter);
  QFont notice_font = notice->font();
  notice_font.setPointSize(16);
  notice_font.setBold(true);
  notice->setFont(notice_font);
  notice->setStyleSheet(QStringLiteral("color: #EF4444;"));
  root->addWidget(notice);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setChildrenCollapsible(false);
  root->addWidget(splitter, 1);

  // Upper pane: the plan and where it starts.
  auto* upper = new QWidget(splitter);
  auto* upper_layout = new QVBoxLayout(upper);
  upper_layout->setContentsMargins(0, 0, 0, 0);
  upper_layout->setSpacing(10);
  auto* groups = new QHBoxLayout();
  groups->setSpacing(10);
  upper_layout->addLayout(groups, 1);

  auto* plan_box = new QGroupBox(QStringLiteral("Replay Plan"), upper);
  auto* plan_layout = new QVBoxLayout(plan_box);
  plan_layout->setContentsMargins(10, 10, 10, 10);
  plan_layout->setSpacing(8);
  auto* form = new QGridLayout();
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(6);
  name_edit = new QLineEdit(plan_box);
  name_edit->setMaxLength(MAX_NAME_CHARS);
  name_edit->setPlaceholderText(QStringLiteral("Name (max 100 chars)"));
  nexo_plan_combo = make_picker(plan_box);
  nexo_plan_combo->setObjectName(QStringLiteral("replyNexoPlanCombo"));
  form->addWidget(new QLabel(QStringLiteral("Plan name:"), plan_box), 0, 0);
  form->addWidget(name_edit, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("Display plan:"), plan_box), 1, 0);
  form->addWidget(nexo_plan_combo, 1, 1);
  plan_layout->addLayout(form);
  auto* charts_title = new QLabel(QStringLiteral("Charts"), plan_box);
  QFont title_font = charts_title->font();
  title_font.setWeight(QFont::DemiBold);
  charts_title->setFont(title_font);
  plan_layout->addWidget(charts_title);
  auto* scroll = new QScrollArea(plan_box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumHeight(130);
  scroll->setMaximumHeight(190);
  auto* rows_host = new QWidget(scroll);
  // The grid is the layout of rows_host, and _rebuild_chart_rows finds the parent for new widgets
  // through it.
  rows_grid = new QGridLayout(rows_host);
  rows_grid->setHorizontalSpacing(10);
  rows_grid->setVerticalSpacing(6);
  rows_grid->setColumnStretch(1, 1);
  scroll->setWidget(rows_host);
  plan_layout->addWidget(scroll, 1);
  groups->addWidget(plan_box, 3);

  auto* start_box = new QGroupBox(QStringLiteral("Start From"), upper);
  auto* start_layout = new QGridLayout(start_box);
  start_layout->setContentsMargins(10, 10, 10, 10);
  start_layout->setHorizontalSpacing(10);
  start_layout->setVerticalSpacing(6);
  all_data_check = new QCheckBox(QStringLiteral("All available server data"), start_box);
  start_layout->addWidget(all_data_check, 0, 0, 1, 2);
  auto* line = new QFrame(start_box);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  start_layout->addWidget(line, 1, 0, 1, 2);
  radio_datetime = new QRadioButton(QStringLiteral("Specific date & time"), start_box);
  radio_days = new QRadioButton(QStringLiteral("N day(s) before"), start_box);
  radio_weeks = new QRadioButton(QStringLiteral("N week(s) before"), start_box);
  radio_months = new QRadioButton(QStringLiteral("N month(s) before"), start_box);
  datetime_edit = new QDateTimeEdit(QDateTime::currentDateTime(), start_box);
  datetime_edit->setObjectName(QStringLiteral("replySpecificDateTime"));
  datetime_edit->setDisplayFormat(DATETIME_FORM);
  datetime_edit->setCalendarPopup(true);
  if (QCalendarWidget* calendar = datetime_edit->calendarWidget()) {
    calendar->setObjectName(QStringLiteral("replySpecificCalendar"));
    calendar->setContentsMargins(10, 10, 10, 10);
  }
  // These three maxima are repeated as the clamp limits in _load_plan_into_form, so change both
  // together.
  days_spin = make_number(3650, start_box);
  weeks_spin = make_number(520, start_box);
  months_spin = make_number(240, start_box);
  start_layout->addWidget(radio_datetime, 2, 0);
  start_layout->addWidget(datetime_edit, 2, 1);
  start_layout->addWidget(radio_days, 3, 0);
  start_layout->addWidget(days_spin, 3, 1);
  start_layout->addWidget(radio_weeks, 4, 0);
  start_layout->addWidget(weeks_spin, 4, 1);
  start_layout->addWidget(radio_months, 5, 0);
  start_layout->addWidget(months_spin, 5, 1);
  start_layout->setRowStretch(6, 1);
  // The radio buttons share start_box as parent, so Qt keeps them exclusive without a button
  // group. One is checked from the start, and days is also the fallback in _start_cfg.
  radio_days->setChecked(true);
  groups->addWidget(start_box, 2);

  auto* form_buttons = new QHBoxLayout();
  btn_new = new QPushButton(QStringLiteral("New"), upper);
  btn_save = new QPushButton(QStringLiteral("Create"), upper);
  form_buttons->addWidget(btn_new);
  form_buttons->addWidget(btn_save);
  form_buttons->addStretch(1);
  upper_layout->addLayout(form_buttons);

  // Lower pane: the plans.
  auto* lower = new QGroupBox(QStringLiteral("Replay Plans"), splitter);
  auto* lower_layout = new QVBoxLayout(lower);
  lower_layout->setContentsMargins(10, 10, 10, 10);
  lower_layout->setSpacing(8);
  auto* filter_row = new QHBoxLayout();
  filter_row->addWidget(new QLabel(QStringLiteral("Filter:"), lower));
  filter_edit = new QLineEdit(lower);
  filter_edit->setPlaceholderText(QStringLiteral("Search..."));
  filter_row->addWidget(filter_edit, 1);
  lower_layout->addLayout(filter_row);
  table = new QTableWidget(0, 4, lower);
  table->setHorizontalHeaderLabels(
      {QStringLiteral("Name"), QStringLiteral("Charts"), QStringLiteral("Start"), QStringLiteral("Updated")});
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  table->setAlternatingRowColors(true);
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->verticalScrollBar()->setSingleStep(18);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->setVisible(false);
  // The row order comes from _reload_table. With sorting on, a row could move while its cells are
  // still being set.
  table->setSortingEnabled(false);
  lower_layout->addWidget(table, 1);
  auto* table_buttons = new QHBoxLayout();
  btn_delete = new QPushButton(QStringLiteral("Delete"), lower);
  btn_select = new QPushButton(QStringLiteral("Select"), lower);
  btn_close = new QPushButton(QStringLiteral("Close"), lower);
  table_buttons->addWidget(btn_delete);
  table_buttons->addWidget(btn_select);
  table_buttons->addStretch(1);
  table_buttons->addWidget(btn_close);
  lower_layout->addLayout(table_buttons);
  splitter->setSizes({240, 380});

  // The display plans.
  if (_nexo_plans.empty()) {
    // This entry carries no data, which is how _selected_nexo_plan tells it from a real plan. The
    // layout then falls back to three charts.
    nexo_plan_combo->addItem(QStringLiteral("Default (HC3)"));
  } else {
    for (const PlanRecord& plan : _nexo_plans) {
      QString name = plan.name.trimmed();
      if (name.isEmpty()) name = QStringLiteral("Plan %1").arg(plan.id);
      // The id goes in as item data because names may repeat or be blank. Plan 7 with no name and
      // layout hc2 is shown as "Plan 7 (HC2)".
      nexo_plan_combo->addItem(QStringLiteral("%1 (%2)").arg(name, plan.layout_code.trimmed().toUpper()),
                               QVariant::fromValue<qlonglong>(plan.id));
    }
  }
  nexo_plan_combo->setCurrentIndex(0);

  // The handlers are connected after the combo is filled, so filling it triggers no rebuild. The
  // rows are built once, by the explicit call below.
  connect(nexo_plan_combo, &QComboBox::currentIndexChanged, this, [this](int) { _rebuild_chart_rows(); });
  connect(all_data_check, &QCheckBox::toggled, this, [this](bool) { _update_start_enabled(); });
  connect(btn_new, &QPushButton::clicked, this, [this] { _clear_form(); });
  connect(btn_save, &QPushButton::clicked, this, [this] { _on_save_clicked(); });
  connect(btn_delete, &QPushButton::clicked, this, [this] { _on_delete_clicked(); });
  connect(btn_select, &QPushButton::clicked, this, [this] { _on_select_clicked(); });
  connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
  connect(filter_edit, &QLineEdit::textChanged, this, [this](const QString&) { _apply_filter(); });
  connect(table, &QTableWidget::itemSelectionChanged, this, [this] { _on_row_highlighted(); });
  connect(table, &QTableWidget::cellDoubleClicked, this, [this](int, int) { _on_select_clicked(); });

  _rebuild_chart_rows();
  _reload_table();
  apply_theme(_theme);
}

void ReplyPlanManagerDialog::apply_theme(const QString& theme) {
  // Any value other than "light", ignoring case and outer spaces, counts as dark. The choice picks
  // the icon file: reply_days.svg for light, reply_days_gold.svg for dark.
  _theme = theme.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
  const bool light = _theme == QLatin1String("light");
  auto icon = [light](const char* name) {
    const QString file = QString::fromLatin1(name) + (light ? QStringLiteral(".svg") : QStringLiteral("_gold.svg"));
    try {
      return QIcon(theme_icon_path(file));
    } catch (...) {
      // An icon path that cannot be resolved leaves the button without an icon instead of ending
      // the theme change.
      return QIcon();
    }
  };
  const QSize size(18, 18);
  const std::pair<QAbstractButton*, const char*> targets[] = {{all_data_check, "reply_all_data"},
                                                              {radio_datetime, "reply_dt"},
                                                              {radio_days, "reply_days"},
                                                              {radio_weeks, "reply_weeks"},
                                                              {radio_months, "reply_months"}};
  for (const auto& [button, name] : targets) {
    button->setIcon(icon(name));
    button->setIconSize(size);
  }
}

// Collects the symbols on offer from the first source that yields one: the catalog, then the plain
// symbol list, then three fixed names. Entries are trimmed, upper-cased and kept once, so "eurusd"
// and "EURUSD " make one entry. The result is never empty.
QStringList ReplyPlanManagerDialog::_symbols_list() {
  QStringList out;
  auto add = [&out](const QString& raw) {
    const QString s = raw.trimmed().toUpper();
    if (!s.isEmpty() && !out.contains(s)) out << s;
  };
  try {
    for (const SymbolCatalogRow& row : _store.get_symbol_catalog()) {
      // Each catalog row adds at most one symbol, the first of these four fields that is not
      // blank.
      for (const QString& candidate : {row.name, row.display_name, row.canonical_symbol, row.provider_symbol}) {
        if (!candidate.trimmed().isEmpty()) {
          add(candidate);
          break;
        }
      }
    }
  } catch (...) {
    // Drops what was gathered before the exception, so a half-read catalog does not pass for a
    // full one and the next source is tried.
    out.clear();
  }
  if (out.isEmpty()) {
    try {
      for (const QString& s : _store.get_symbols()) add(s);
    } catch (...) {
      out.clear();
    }
  }
  if (out.isEmpty()) out = {QStringLiteral("XAUUSD"), QStringLiteral("EURUSD"), QStringLiteral("BTCUSD")};
  return out;
}

std::optional<PlanRecord> ReplyPlanManagerDialog::_selected_nexo_plan() const {
  const QVariant data = nexo_plan_combo->currentData();
  if (!data.isValid()) return std::nullopt;
  const auto it = _nexo_plan_by_id.find(data.toLongLong());
  if (it == _nexo_plan_by_id.end()) return std::nullopt;
  return it->second;
}

// With no plan selected, the empty code makes reply_chart_count answer 3, matching the "Default
// (HC3)" entry.
int ReplyPlanManagerDialog::_current_chart_count() const {
  const std::optional<PlanRecord> plan = _selected_nexo_plan();
  return reply_chart_count(plan ? plan->layout_code : QString());
}

// Throws away all chart rows and builds new ones for the selected display plan, header included.
// The user-modified flags go with the old rows, so every row starts out following the first one
// again.
void ReplyPlanManagerDialog::_rebuild_chart_rows() {
  while (QLayoutItem* item = rows_grid->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // deleteLater waits for the event loop, so without hide() the old widgets would stay visible
      // among the new ones until then.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt hands over ownership of the layout item. Deleting it does not delete the widget,
    // which is dealt with above.
    delete item;
  }
  _chart_rows.clear();

  QWidget* host = rows_grid->parentWidget();
  rows_grid->addWidget(new QLabel(QStringLiteral("#"), host), 0, 0);
  rows_grid->addWidget(new QLabel(QStringLiteral("Symbol"), host), 0, 1);
  rows_grid->addWidget(new QLabel(QStringLiteral("Timeframe"), host), 0, 2);
  const int count = _current_chart_count();
  for (int i = 0; i < count; ++i) {
    auto* number = new QLabel(QString::number(i + 1), host);
    number->setAlignment(Qt::AlignCenter);
    ChartRow row;
    row.sym = make_picker(host);
    row.sym->addItems(_symbols);
    row.tf = make_picker(host);
    for (const QString& code : TF_OPTIONS) row.tf->addItem(code, code);
    rows_grid->addWidget(number, i + 1, 0);
    rows_grid->addWidget(row.sym, i + 1, 1);
    rows_grid->addWidget(row.tf, i + 1, 2);
    _chart_rows.push_back(row);
  }
  // Connected only after the pickers are filled: adding entries to an empty combo selects the
  // first one, and that change would mark the row as edited by the user.
  for (int i = 0; i < count; ++i) {
    BetterComboBox* sym = _chart_rows[i].sym;
    BetterComboBox* tf = _chart_rows[i].tf;
    if (i == 0) {
      connect(sym, &QComboBox::currentTextChanged, this, [this](const QString&) { _apply_defaults_from_first(); });
      connect(tf, &QComboBox::currentTextChanged, this, [this](const QString&) { _apply_defaults_from_first(); });
    } else {
      connect(sym, &QComboBox::currentTextChanged, this, [this, i](const QString&) {
        // The handler keeps an index, not a reference, because _chart_rows is cleared and refilled
        // on each rebuild. The check covers a list that has become shorter.
        if (i < static_cast<int>(_chart_rows.size())) _chart_rows[i].sym_user_modified = true;
      });
      connect(tf, &QComboBox::currentTextChanged, this, [this, i](const QString&) {
        if (i < static_cast<int>(_chart_rows.size())) _chart_rows[i].tf_user_modified = true;
      });
    }
  }
  if (!_chart_rows.empty()) {
    // With both signals blocked, setting the first row does not run the defaults twice. The single
    // call after this block does it once both values are in place.
    const QSignalBlocker a(_chart_rows[0].sym);
    const QSignalBlocker b(_chart_rows[0].tf);
    _chart_rows[0].sym->setCurrentText(_symbols.value(0));
    _chart_rows[0].tf->setCurrentIndex(0);
  }
  _apply_defaults_from_first();
}

// Copies the first row's symbol to the rows below and gives each the next timeframe in TF_OPTIONS.
// A value the user changed is left alone, and symbol and timeframe are tracked separately.
void ReplyPlanManagerDialog::_apply_defaults_from_first() {
  if (_chart_rows.empty()) return;
  const QString base_symbol = _chart_rows[0].sym->currentText().trimmed().toUpper();
  QString base_tf = _chart_rows[0].tf->currentText().trimmed().toUpper();
  if (base_tf.isEmpty()) base_tf = QStringLiteral("M1");
  // indexOf gives -1 for a timeframe that is not in the list, and max turns that into the first
  // position.
  const int base_pos = std::max<int>(0, TF_OPTIONS.indexOf(base_tf));
  for (std::size_t i = 1; i < _chart_rows.size(); ++i) {
    ChartRow& row = _chart_rows[i];
    if (!base_symbol.isEmpty() && !row.sym_user_modified) {
      // Without the blocker this change would reach the row's own handler and set
      // sym_user_modified, and the row would stop following the first one.
      const QSignalBlocker blocker(row.sym);
      row.sym->setCurrentText(base_symbol);
    }
    if (!row.tf_user_modified) {
      const QSignalBlocker blocker(row.tf);
      // With the first row at position 0, rows 1, 2 and 3 take positions 1, 2 and 3. Past the end
      // of the list, the remaining rows share the last timeframe.
      row.tf->setCurrentIndex(std::min<int>(base_pos + static_cast<int>(i), TF_OPTIONS.size() - 1));
    }
  }
}

Json ReplyPlanManagerDialog::_start_cfg() const {
  // Tested first because a radio button stays checked, though disabled, while the box is ticked.
  // Five days without the box gives {"mode":"days_before","n":5}.
  if (all_data_check->isChecked()) return Json{{"mode", "all_data"}};
  if (radio_datetime->isChecked()) {
    return Json{{"mode", "datetime"}, {"datetime", datetime_edit->dateTime().toString(DATETIME_FORM).toStdString()}};
  }
  if (radio_weeks->isChecked()) return Json{{"mode", "weeks_before"}, {"n", weeks_spin->value()}};
  if (radio_months->isChecked()) return Json{{"mode", "months_before"}, {"n", months_spin->value()}};
  return Json{{"mode", "days_before"}, {"n", days_spin->value()}};
}

// Disables the inputs without resetting them, so the earlier choice is back when the box is
// unticked.
void ReplyPlanManagerDialog::_update_start_enabled() {
  const bool on = !all_data_check->isChecked();
  for (QWidget* widget : std::initializer_list<QWidget*>{radio_datetime, radio_days, radio_weeks, radio_months,
                                                         datetime_edit, days_spin, weeks_spin, months_spin}) {
    widget->setEnabled(on);
  }
}

// Checks the form and turns it into the fields of a record. On the first problem it warns and
// returns nullopt, and the caller then writes nothing. The id and the time stamps are left out
// because _on_save_clicked sets them.
std::optional<Json> ReplyPlanManagerDialog::_collect_form() {
  const QString name = name_edit->text().trimmed();
  if (name.isEmpty()) {
    prompt().warning(this, QStringLiteral("Name"), QStringLiteral("Plan name is required."));
    return std::nullopt;
  }
  if (name.size() > MAX_NAME_CHARS) {
    prompt().warning(this, QStringLiteral("Name"), QStringLiteral("Plan name must be at most 100 characters."));
    return std::nullopt;
  }
  const int count = _current_chart_count();
  const std::optional<PlanRecord> nexo = _selected_nexo_plan();
  Json charts = Json::array();
  for (int i = 0; i < count && i < static_cast<int>(_chart_rows.size()); ++i) {
    const QString symbol = _chart_rows[i].sym->currentText().trimmed().toUpper();
    QString tf = _chart_rows[i].tf->currentText().trimmed().toUpper();
    if (tf.isEmpty()) tf = QStringLiteral("M1");
    if (symbol.isEmpty()) {
      prompt().warning(this, QStringLiteral("Symbol"), QStringLiteral("Symbol must be set for all charts."));
      return std::nullopt;
    }
    charts.push_back({{"symbol", symbol.toStdString()}, {"tf", tf.toStdString()}});
  }
  Json fields = Json::object();
  fields["name"] = name.toStdString();
  // Without a display plan the id is null and the name and code are empty. _load_plan_into_form
  // then has to find a display plan by chart_count.
  fields["nexo_plan_id"] = nexo ? Json(nexo->id) : Json(nullptr);
  fields["nexo_plan_name"] = nexo ? nexo->name.trimmed().toStdString() : std::string();
  fields["nexo_layout_code"] = nexo ? nexo->layout_code.trimmed().toUpper().toStdString() : std::string();
  fields["chart_count"] = count;
  fields["charts"] = charts;
  fields["start"] = _start_cfg();
  return fields;
}

void ReplyPlanManagerDialog::_on_save_clicked() {
  const std::optional<Json> fields = _collect_form();
  if (!fields) return;
  // Loaded again from the store rather than taken from the table, which shows only part of each
  // record and leaves out those without a readable id.
  Json plans = load_reply_plans(_store);
  const std::int64_t now = now_s();
  std::int64_t saved_id = 0;
  bool replaced = false;
  if (_editing_plan_id) {
    for (Json& record : plans) {
      const std::optional<std::int64_t> id = record.contains("id") ? reply_json_int(record["id"]) : std::nullopt;
      if (id && *id == *_editing_plan_id) {
        // Overwrites key by key, so the id, created_at and any key the form does not know stay in
        // the record.
        for (const auto& [key, value] : fields->items()) record[key] = value;
        record["updated_at"] = now;
        replaced = true;
        break;
      }
    }
    saved_id = *_editing_plan_id;
  } else {
    saved_id = reply_plan_next_id(plans);
  }
  // Reached for a new plan, and also when the edited plan is no longer in the store. In the second
  // case it is added again under its old id with a new created_at.
  if (!replaced) {
    Json record = Json::object();
    record["id"] = saved_id;
    record["created_at"] = now;
    record["updated_at"] = now;
    for (const auto& [key, value] : fields->items()) record[key] = value;
    plans.push_back(record);
  }
  save_reply_plans(_store, plans);
  // The form now edits the saved plan, so a second click updates it instead of creating a copy.
  _editing_plan_id = saved_id;
  btn_save->setText(QStringLiteral("Save"));
  // The reload highlights the row of selected_plan_id, which may be another plan. Without the
  // flag, that highlight would load the other plan over the one just saved.
  _suppress_load = true;
  _reload_table(plans);
  _suppress_load = false;
}

// Refills the table from the given list, or from the store when none is given. Callers that have
// just saved pass their list and spare a second read.
void ReplyPlanManagerDialog::_reload_table(const std::optional<Json>& given) {
  const Json plans = given ? *given : load_reply_plans(_store);
  // The pointers refer into the local plans, which is const and outlives them, so sorting moves
  // pointers and not whole records.
  std::vector<const Json*> order;
  for (const Json& record : plans) order.push_back(&record);
  auto stamp = [](const Json* r) -> std::optional<std::int64_t> {
    return r->contains("updated_at") ? reply_json_int((*r)["updated_at"]) : std::nullopt;
  };
  // Newest first, but only if every record has a readable updated_at; otherwise the stored order
  // stays. The comparison dereferences the stamps and depends on this check. Stamps 100, 300, 200
  // come out as 300, 200, 100, and equal ones keep their stored order.
  const bool all_readable = std::all_of(order.begin(), order.end(), [&](const Json* r) { return stamp(r).has_value(); });
  if (all_readable) {
    std::stable_sort(order.begin(), order.end(), [&](const Json* a, const Json* b) { return *stamp(a) > *stamp(b); });
  }

  {
    // Emptying and filling the table would otherwise emit selection changes, and
    // _on_row_highlighted would load plans into the form in the middle of the refill.
    const QSignalBlocker blocker(table);
    table->clearSelection();
    table->setRowCount(0);
    for (const Json* record : order) {
      const std::optional<std::int64_t> id = record->contains("id") ? reply_json_int((*record)["id"]) : std::nullopt;
      // Loading, deleting and selecting all go by id, so a record without a readable one gets no
      // row. It stays in the store.
      if (!id) continue;
      const int row = table->rowCount();
      table->insertRow(row);
      const std::optional<std::int64_t> count =
          record->contains("chart_count") ? reply_json_int((*record)["chart_count"]) : std::nullopt;
      const std::int64_t updated = stamp(record).value_or(0);
      const Json start = record->contains("start") ? (*record)["start"] : Json::object();
      const QString cells[] = {
          text_of(*record, "name"), QString::number(count.value_or(1)), reply_start_text(start),
          updated == 0 ? QString() : QDateTime::fromSecsSinceEpoch(updated).toString(QStringLiteral("yyyy-MM-dd HH:mm"))};
      for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Each cell carries the id, so _highlighted_plan_id can read it from whichever selected
        // cell comes first.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(*id));
        table->setItem(row, c, item);
      }
    }
    table->resizeColumnsToContents();
  }
  // The filter has to come before the highlight, because _highlight_row_of skips hidden rows. The
  // blocker is gone by now, so the highlight can load its plan into the form unless _suppress_load
  // is set.
  _apply_filter();
  _highlight_row_of(selected_plan_id);
}

// Shows a row if any of its cells contains the text, ignoring case: "WEEK" finds "2 week(s)
// before". An empty filter shows all rows. The text is not trimmed, so a space counts.
void ReplyPlanManagerDialog::_apply_filter() {
  const QString needle = filter_edit->text();
  for (int row = 0; row < table->rowCount(); ++row) {
    bool match = needle.isEmpty();
    for (int c = 0; c < table->columnCount() && !match; ++c) {
      if (QTableWidgetItem* item = table->item(row, c)) match = item->text().contains(needle, Qt::CaseInsensitive);
    }
    table->setRowHidden(row, !match);
  }
}

// Selects the first visible row with this id. With no id, or no such row, the current selection
// stays as it is.
void ReplyPlanManagerDialog::_highlight_row_of(std::optional<std::int64_t> plan_id) {
  if (!plan_id) return;
  for (int row = 0; row < table->rowCount(); ++row) {
    QTableWidgetItem* item = table->item(row, 0);
    if (item != nullptr && item->data(Qt::UserRole).toLongLong() == *plan_id && !table->isRowHidden(row)) {
      table->selectRow(row);
      return;
    }
  }
}

std::optional<std::int64_t> ReplyPlanManagerDialog::_highlighted_plan_id() const {
  const QList<QTableWidgetItem*> items = table->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  return items.front()->data(Qt::UserRole).toLongLong();
}

void ReplyPlanManagerDialog::_on_row_highlighted() {
  if (_suppress_load) return;
  const std::optional<std::int64_t> id = _highlighted_plan_id();
  if (id) _load_plan_into_form(*id);
}

// Sets the preselected plan. If its row is visible and not yet selected, selecting it also loads
// the plan into the form through _on_row_highlighted.
void ReplyPlanManagerDialog::set_current_selected_id(std::optional<std::int64_t> plan_id) {
  selected_plan_id = plan_id;
  _highlight_row_of(plan_id);
}

void ReplyPlanManagerDialog::_load_plan_into_form(std::int64_t plan_id) {
  const Json plans = load_reply_plans(_store);
  const Json* record = nullptr;
  for (const Json& r : plans) {
    const std::optional<std::int64_t> id = r.contains("id") ? reply_json_int(r["id"]) : std::nullopt;
    if (id && *id == plan_id) {
      record = &r;
      break;
    }
  }
  // An id that is not in the store leaves the form and the plan being edited untouched.
  if (record == nullptr) return;
  _editing_plan_id = plan_id;
  btn_save->setText(QStringLiteral("Save"));
  name_edit->setText(text_of(*record, "name"));

  // The display plan: by id, else by layout code, else by chart count.
  std::optional<std::int64_t> display;
  if (record->contains("nexo_plan_id")) {
    // A stored id counts only if that display plan still exists. A null or outdated id falls
    // through to the next two attempts.
    const std::optional<std::int64_t> id = reply_json_int((*record)["nexo_plan_id"]);
    if (id && _nexo_plan_by_id.count(*id) != 0) display = id;
  }
  if (!display) {
    const QString code = text_of(*record, "nexo_layout_code").trimmed().toUpper();
    for (const PlanRecord& plan : _nexo_plans) {
      if (!code.isEmpty() && plan.layout_code.trimmed().toUpper() == code) {
        display = plan.id;
        break;
      }
    }
  }
  if (!display) {
    const std::optional<std::int64_t> stored =
        record->contains("chart_count") ? reply_json_int((*record)["chart_count"]) : std::nullopt;
    // A record without a readable count is taken to have 3 charts. The first plan in list order
    // wins, so a count of 4 takes whichever of HC4, VC4-like or GRID2X2 layouts comes first.
    const std::int64_t wanted = stored.value_or(3);
    for (const PlanRecord& plan : _nexo_plans) {
      if (reply_chart_count(plan.layout_code) == wanted) {
        display = plan.id;
        break;
      }
    }
  }
  if (display) {
    const int entry = nexo_plan_combo->findData(QVariant::fromValue<qlonglong>(*display));
    if (entry >= 0) {
      // Blocked so that the rows are not built twice: the explicit rebuild below is needed anyway
      // when the index does not change.
      const QSignalBlocker blocker(nexo_plan_combo);
      nexo_plan_combo->setCurrentIndex(entry);
    }
  }
  _rebuild_chart_rows();
  const Json charts = record->contains("charts") && (*record)["charts"].is_array() ? (*record)["charts"] : Json::array();
  // Stops at the shorter of the two lists. With 4 rows and 2 stored charts, the last two rows stay
  // unmarked, and the call after the loop fills them from the first row.
  for (std::size_t i = 0; i < charts.size() && i < _chart_rows.size(); ++i) {
    ChartRow& row = _chart_rows[i];
    // Set by hand because the blockers below keep the handlers from doing it. Without the flags,
    // the defaults would overwrite the stored values.
    row.sym_user_modified = true;
    row.tf_user_modified = true;
    QString tf = text_of(charts[i], "tf").trimmed().toUpper();
    if (tf.isEmpty()) tf = QStringLiteral("M1");
    const QSignalBlocker a(row.sym);
    const QSignalBlocker b(row.tf);
    row.sym->setCurrentText(text_of(charts[i], "symbol").trimmed().toUpper());
    row.tf->setCurrentText(tf);
  }
  _apply_defaults_from_first();

  const Json start = record->contains("start") ? (*record)["start"] : Json::object();
  const QString mode = text_of(start, "mode");
  // A change here emits toggled, and _update_start_enabled then adjusts the inputs below.
  all_data_check->setChecked(mode == QLatin1String("all_data"));
  std::int64_t n = start.is_object() && start.contains("n") ? reply_json_int(start["n"]).value_or(1) : 1;
  if (mode == QLatin1String("datetime")) {
    radio_datetime->setChecked(true);
    const QDateTime dt = QDateTime::fromString(text_of(start, "datetime"), DATETIME_FORM);
    // A stored time that cannot be parsed leaves the time already in the field.
    if (dt.isValid()) datetime_edit->setDateTime(dt);
  } else if (mode == QLatin1String("weeks_before")) {
    radio_weeks->setChecked(true);
    // Clamped while still 64 bits wide, so the cast to int cannot change the value: a stored 900
    // weeks becomes 520.
    weeks_spin->setValue(static_cast<int>(std::clamp<std::int64_t>(n, 1, 520)));
  } else if (mode == QLatin1String("months_before")) {
    radio_months->setChecked(true);
    months_spin->setValue(static_cast<int>(std::clamp<std::int64_t>(n, 1, 240)));
  } else if (mode != QLatin1String("all_data")) {
    radio_days->setChecked(true);
    days_spin->setValue(static_cast<int>(std::clamp<std::int64_t>(n, 1, 3650)));
  }
}

// Returns the form to the state for a new plan. Dropping the edited id is what makes the next save
// create a record. The table's highlight and selected_plan_id are not touched.
void ReplyPlanManagerDialog::_clear_form() {
  _editing_plan_id.reset();
  name_edit->clear();
  {
    // The rebuild is called explicitly below, so it also happens when index 0 was already current
    // and no signal would come.
    const QSignalBlocker blocker(nexo_plan_combo);
    nexo_plan_combo->setCurrentIndex(0);
  }
  _rebuild_chart_rows();
  all_data_check->setChecked(false);
  radio_days->setChecked(true);
  days_spin->setValue(1);
  weeks_spin->setValue(1);
  months_spin->setValue(1);
  datetime_edit->setDateTime(QDateTime::currentDateTime());
  btn_save->setText(QStringLiteral("Create"));
}

void ReplyPlanManagerDialog::_on_delete_clicked() {
  const std::optional<std::int64_t> id = _highlighted_plan_id();
  if (!id) return;
  if (prompt().question(this, QStringLiteral("Delete"), QStringLiteral("Delete selected plan?")) != PromptButton::Yes) {
    return;
  }
  const Json plans = load_reply_plans(_store);
  Json kept = Json::array();
  for (const Json& record : plans) {
    const std::optional<std::int64_t> rid = record.contains("id") ? reply_json_int(record["id"]) : std::nullopt;
    // Only a readable, equal id is dropped, so records without one survive the rewrite.
    if (rid && *rid == *id) continue;
    kept.push_back(record);
  }
  save_reply_plans(_store, kept);
  // Keeps the dialog from handing out the id of a plan that is gone, and keeps the reload from
  // looking for its row.
  if (selected_plan_id && *selected_plan_id == *id) selected_plan_id.reset();
  _reload_table(kept);
  // Comes after the reload, which may highlight the selected plan and load it, so the form ends up
  // empty either way.
  _clear_form();
}

// Also runs on a double click in the table. Highlighting alone does not change selected_plan_id;
// it is set here before accept(), so it is in place when the dialog closes. Form edits are not
// saved on this path.
void ReplyPlanManagerDialog::_on_select_clicked() {
  const std::optional<std::int64_t> id = _highlighted_plan_id();
  if (!id) {
    prompt().information(this, QStringLiteral("Select"), QStringLiteral("Select a plan from the list."));
    return;
  }
  selected_plan_id = id;
  accept();
}

}  // namespace orvanta
