/*
 * Shows one symbol's alerts and their trigger history in two tabs and writes the user's changes
 * back to the store. The store holds the truth: after a change the handlers read it again and
 * rebuild the table instead of patching single cells. Cells carry an alert id in their user-role
 * data, which leads from a selected row or a ticked box back to its record. Store calls are
 * wrapped in try blocks, because an exception must not escape from a Qt slot into the event loop.
 */
#include "ui/alerts/price_alerts_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <initializer_list>

#include "core/app_config.h"
#include "core/prompt.h"
#include "storage/candle_store.h"
#include "ui/alerts/edit_price_alert_dialog.h"
#include "ui/alerts/price_alert_text.h"
#include "widgets/modal_runner.h"

namespace orvanta {

namespace {

// Starts without rows, since the refresh methods append them. Switching off the edit triggers
// stops text editing but not check boxes, which depend on the item's own flags; the Active column
// relies on that.
QTableWidget* make_table(const QStringList& headers, QWidget* parent) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  t->setHorizontalHeaderLabels(headers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->verticalHeader()->setVisible(false);
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

// Price columns follow their contents whenever the table lays itself out, so
// a font or style that settles after the rows were filled never elides a
// price; the other columns stay as the user drags them.
void keep_prices_whole(QTableWidget* table, std::initializer_list<int> columns) {
  for (const int c : columns) table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

// A read-only cell; outside text stays plain (table cells never parse markup).
QTableWidgetItem* cell(const QString& text, std::int64_t id) {
  auto* item = new QTableWidgetItem(text);
  // Replaces the default flags, which would include editing and dragging. A caller that wants a
  // check box has to set the flags again, as refresh() does for the Active cell.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  // Stored as qlonglong so that toLongLong() reads the full 64-bit id back in the selection and
  // toggle code.
  item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
  return item;
}

}  // namespace

// Keeps a reference to the store, so the store must outlive the dialog. The symbol is trimmed and
// upper-cased once here, so " eurusd " becomes "EURUSD" for all later store calls and for the
// change notice. An owner chart id below 1 becomes 1. The two optional prices are only kept to be
// handed to the editor dialog.
PriceAlertsDialog::PriceAlertsDialog(CandleStore& store, const QString& symbol, std::optional<double> last_price,
                                     std::optional<double> crosshair_price,
                                     std::function<void(const QString&)> on_changed, std::int64_t owner_chart_id,
                                     QWidget* parent)
    : QDialog(parent),
      _store(store),
      _symbol(symbol.trimmed().toUpper()),
      _last_price(last_price),
      _crosshair_price(crosshair_price),
      _on_changed(std::move(on_changed)),
      _owner_chart_id(owner_chart_id >= 1 ? owner_chart_id : 1) {
  setWindowTitle(QStringLiteral("Price Alerts \u2014 ") + _symbol);
  setModal(true);
  resize(860, 420);
  const QString icon_path = QDir(config::data_dir()).filePath(QStringLiteral("icons/alert.svg"));
  if (QFileInfo::exists(icon_path)) setWindowIcon(QIcon(icon_path));

  auto* root = new QVBoxLayout(this);
  auto* hint = new QLabel(QStringLiteral("Manage alerts for this symbol.\n"
                                         "Tip: Right-click on the price scale to add an alert at that price.\n"
                                         "You can also drag the alert handle on the price scale to move it."),
                          this);
  hint->setWordWrap(true);
  root->addWidget(hint);

  tabs = new QTabWidget(this);
  auto* alerts_tab = new QWidget(tabs);
  auto* alerts_layout = new QVBoxLayout(alerts_tab);
  table = make_table({QStringLiteral("Active"), QStringLiteral("Price"), QStringLiteral("Condition"),
                      QStringLiteral("One-shot"), QStringLiteral("Note"), QStringLiteral("Last Trigger")},
                     alerts_tab);
  keep_prices_whole(table, {1});
  alerts_layout->addWidget(table);
  auto* alert_buttons = new QHBoxLayout();
  btn_add = new QPushButton(QStringLiteral("Add"), alerts_tab);
  btn_edit = new QPushButton(QStringLiteral("Edit"), alerts_tab);
  btn_delete = new QPushButton(QStringLiteral("Delete"), alerts_tab);
  for (QPushButton* b : {btn_add, btn_edit, btn_delete}) {
    // Push buttons in a QDialog are auto-default, so Enter could press one of them. Switching that
    // off here and on the history buttons leaves Close as the one Enter can reach.
    b->setAutoDefault(false);
    alert_buttons->addWidget(b);
  }
  alert_buttons->addStretch(1);
  alerts_layout->addLayout(alert_buttons);
  tabs->addTab(alerts_tab, QStringLiteral("Alerts"));

  auto* history_tab = new QWidget(tabs);
  auto* history_layout = new QVBoxLayout(history_tab);
  auto* history_hint = new QLabel(QStringLiteral("Shows recent alert triggers for this symbol."), history_tab);
  history_hint->setWordWrap(true);
  history_layout->addWidget(history_hint);
  history_table = make_table({QStringLiteral("Time"), QStringLiteral("Alert ID"), QStringLiteral("Level"),
                              QStringLiteral("Hit"), QStringLiteral("Condition"), QStringLiteral("Note")},
                             history_tab);
  keep_prices_whole(history_table, {2, 3});
  history_layout->addWidget(history_table);
  auto* history_buttons = new QHBoxLayout();
  btn_refresh_history = new QPushButton(QStringLiteral("Refresh"), history_tab);
  btn_clear_history = new QPushButton(QStringLiteral("Clear history"), history_tab);
  for (QPushButton* b : {btn_refresh_history, btn_clear_history}) {
    b->setAutoDefault(false);
    history_buttons->addWidget(b);
  }
  history_buttons->addStretch(1);
  history_layout->addLayout(history_buttons);
  tabs->addTab(history_tab, QStringLiteral("History"));
  root->addWidget(tabs);

  auto* bottom = new QHBoxLayout();
  bottom->addStretch(1);
  btn_close = new QPushButton(QStringLiteral("Close"), this);
  bottom->addWidget(btn_close);
  root->addLayout(bottom);

  connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn_add, &QPushButton::clicked, this, [this] { _on_add(); });
  connect(btn_edit, &QPushButton::clicked, this, [this] { _on_edit(); });
  connect(btn_delete, &QPushButton::clicked, this, [this] { _on_delete(); });
  connect(btn_refresh_history, &QPushButton::clicked, this, [this] { refresh_history(); });
  connect(btn_clear_history, &QPushButton::clicked, this, [this] { _on_clear_history(); });
  // This signal also fires when code sets an item, not only when the user ticks a box, so the
  // handler depends on the _populating flag that refresh() raises.
  connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { _on_item_changed(item); });
  connect(table, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem*) { _on_edit(); });
  connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
    // Index 1 is the History tab because it is added second; changing the order of the addTab
    // calls means changing this number. Opening the tab reads the events again, so triggers that
    // came in while the dialog was open appear.
    if (index == 1) refresh_history();
  });

  refresh();
  refresh_history();
}

// Rebuilds the alert table from the store. If the store throws, the table ends up empty and no
// message appears. Removing the rows also drops the selection, so Edit and Delete do nothing until
// a row is picked again.
void PriceAlertsDialog::refresh() {
  std::vector<PriceAlertRecord> alerts;
  try {
    alerts = _store.list_price_alerts(_symbol, true);
  } catch (...) {
    alerts.clear();
  }
  // Setting an item emits itemChanged. Without this flag each filled Active cell would look like a
  // user's click, write its state back to the store and queue another refresh, which would start
  // the same round again.
  _populating = true;
  table->setRowCount(0);
  for (const PriceAlertRecord& a : alerts) {
    const int row = table->rowCount();
    table->insertRow(row);
    // The text stays empty because the check box is the whole content. The id in this column is
    // the one that the selection lookup and the toggle handler read, so it must be set on each
    // row.
    auto* active = cell(QString(), a.id);
    active->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    active->setCheckState(a.is_active ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, 0, active);
    table->setItem(row, 1, cell(price_alert_table_price(a.price), a.id));
    table->setItem(row, 2, cell(price_alert_condition_label(a.condition), a.id));
    table->setItem(row, 3, cell(a.is_one_shot ? QStringLiteral("Yes") : QStringLiteral("No"), a.id));
    table->setItem(row, 4, cell(a.note, a.id));
    table->setItem(row, 5, cell(price_alert_time_text(a.triggered_at), a.id));
  }
  table->resizeColumnsToContents();
  _populating = false;
}

// Rebuilds the history table from at most HISTORY_ROWS events, and leaves it empty if the store
// throws. It needs no _populating guard, because itemChanged is connected for the alert table
// only.
void PriceAlertsDialog::refresh_history() {
  std::vector<PriceAlertEventRecord> events;
  try {
    events = _store.list_price_alert_events(_symbol, HISTORY_ROWS);
  } catch (...) {
    events.clear();
  }
  history_table->setRowCount(0);
  for (const PriceAlertEventRecord& e : events) {
    const int row = history_table->rowCount();
    history_table->insertRow(row);
    // An event without an alert id carries 0 in its cells and shows "-" in the Alert ID column.
    const std::int64_t id = e.alert_id.value_or(0);
    history_table->setItem(row, 0, cell(price_alert_time_text(e.triggered_at), id));
    history_table->setItem(row, 1, cell(e.alert_id ? QString::number(*e.alert_id) : QStringLiteral("-"), id));
    history_table->setItem(row, 2, cell(price_alert_table_price(e.threshold), id));
    history_table->setItem(row, 3, cell(price_alert_table_price(e.hit_price), id));
    history_table->setItem(row, 4, cell(price_alert_condition_label(e.condition), id));
    history_table->setItem(row, 5, cell(e.note, id));
  }
  history_table->resizeColumnsToContents();
}

// A selected row yields one item per cell, so the loop looks for the lowest row number instead of
// relying on the order of the list. The result is empty when nothing is selected or the stored id
// is not positive, and the callers then return without a message.
std::optional<std::int64_t> PriceAlertsDialog::_selected_alert_id() const {
  const QList<QTableWidgetItem*> selected = table->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  int row = -1;
  for (QTableWidgetItem* item : selected) {
    if (row < 0 || item->row() < row) row = item->row();
  }
  QTableWidgetItem* active = table->item(row, 0);
  if (active == nullptr) return std::nullopt;
  bool ok = false;
  const qlonglong id = active->data(Qt::UserRole).toLongLong(&ok);
  if (!ok || id <= 0) return std::nullopt;
  return id;
}

// An empty callback is skipped, and an exception from the callback is swallowed so that the table
// refresh that follows in the callers still runs.
void PriceAlertsDialog::_notify_changed() {
  try {
    if (_on_changed) _on_changed(_symbol);
  } catch (...) {
  }
}

void PriceAlertsDialog::_on_item_changed(QTableWidgetItem* item) {
  // Column 0 holds the check boxes; changes in other columns and changes made while refresh()
  // fills the table are ignored.
  if (_populating || item == nullptr || item->column() != 0) return;
  bool ok = false;
  const qlonglong id = item->data(Qt::UserRole).toLongLong(&ok);
  if (!ok || id <= 0) return;
  // By the time the signal arrives the item already has its new check state, so this is the state
  // to store. The queued refresh below reads the store again, so if the write failed the box goes
  // back to what is stored.
  const bool active = item->checkState() == Qt::Checked;
  try {
    _store.set_price_alert_active(id, active);
  } catch (...) {
  }
  _notify_changed();
  // Deferred: the table must not be refilled from inside its own signal.
  QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void PriceAlertsDialog::_on_add() {
  // The empty optional stands in the place where _on_edit passes an existing alert, so the editor
  // opens without one.
  EditPriceAlertDialog editor(_symbol, std::nullopt, _last_price, _crosshair_price, this);
  if (run_modal(editor) != QDialog::Accepted) return;
  const PriceAlertResult r = editor.result_payload();
  std::optional<std::int64_t> id;
  try {
    // The owner chart is given only at creation; the update call in _on_edit does not take it. A
    // thrown exception and an empty id are treated alike: the user is warned and the table is left
    // as it was.
    id = _store.create_price_alert(_symbol, r.price, r.condition, r.is_one_shot, r.is_active, r.note,
                                   _owner_chart_id, r.sync_all_charts);
  } catch (...) {
    id.reset();
  }
  if (!id) {
    prompt().warning(this, QStringLiteral("Error"), QStringLiteral("Failed to create alert."));
    return;
  }
  _notify_changed();
  refresh();
}

// Runs for the Edit button and for a double-click on a row. The full record is read from the store
// by id instead of from the cells, which hold only formatted text, such as a price cut to 8
// decimals. If the alert has been removed in the meantime, the method returns quietly.
void PriceAlertsDialog::_on_edit() {
  const std::optional<std::int64_t> id = _selected_alert_id();
  if (!id) return;
  std::optional<PriceAlertRecord> alert;
  try {
    for (const PriceAlertRecord& a : _store.list_price_alerts(_symbol, true)) {
      if (a.id == *id) alert = a;
    }
  } catch (...) {
    alert.reset();
  }
  if (!alert) return;
  EditPriceAlertDialog editor(_symbol, alert, _last_price, _crosshair_price, this);
  if (run_modal(editor) != QDialog::Accepted) return;
  const PriceAlertResult r = editor.result_payload();
  bool ok = false;
  try {
    // The id taken before the editor opened is used here, so a selection that changes meanwhile
    // cannot redirect the update.
    ok = _store.update_price_alert(*id, r.price, r.condition, r.is_one_shot, r.is_active, r.note,
                                   r.sync_all_charts);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    prompt().warning(this, QStringLiteral("Error"), QStringLiteral("Failed to update alert."));
    return;
  }
  _notify_changed();
  refresh();
}

void PriceAlertsDialog::_on_delete() {
  const std::optional<std::int64_t> id = _selected_alert_id();
  if (!id) return;
  // The price is looked up only to word the question; the deletion itself goes by id.
  double price = 0.0;
  try {
    for (const PriceAlertRecord& a : _store.list_price_alerts(_symbol, true)) {
      if (a.id == *id) price = a.price;
    }
  } catch (...) {
  }
  const QString question = QStringLiteral("Delete alert at ") + price_alert_short_price(price) + QStringLiteral(" ?");
  if (prompt().question(this, QStringLiteral("Delete Alert"), question) != PromptButton::Yes) return;
  bool ok = false;
  try {
    ok = _store.delete_price_alert(*id);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    prompt().warning(this, QStringLiteral("Error"), QStringLiteral("Failed to delete alert."));
    return;
  }
  _notify_changed();
  refresh();
}

void PriceAlertsDialog::_on_clear_history() {
  // No is the default button, so pressing Enter by habit keeps the history.
  const PromptButton answer =
      prompt().question(this, QStringLiteral("Clear history"),
                        QStringLiteral("Clear alert trigger history for this symbol?"),
                        PromptButton::Yes | PromptButton::No, PromptButton::No);
  if (answer != PromptButton::Yes) return;
  try {
    _store.clear_price_alert_events(_symbol);
  } catch (...) {
  }
  // Reads the store again, so the table shows whatever events it still holds. The alerts
  // themselves are not changed, so no change notice is sent.
  refresh_history();
}

}  // namespace orvanta
