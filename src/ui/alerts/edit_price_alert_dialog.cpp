/*
 * Builds a modal form for one price alert, fills it from the given alert or from defaults, and
 * hands the entries back as a plain value. The constructor creates the widgets first, then sets
 * their starting values, then connects the two price shortcuts to the prices kept in the object.
 * Save and Cancel only end the dialog; the edits stay in the widgets until result_payload()
 * collects them.
 */
#include "ui/alerts/edit_price_alert_dialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/alerts/price_alert_text.h"

namespace orvanta {

namespace {

// False for a missing price, NaN, infinity, 0 and negatives, so a true result also means the
// optional may be dereferenced.
bool above_zero(std::optional<double> v) { return v && std::isfinite(*v) && *v > 0.0; }

}  // namespace

EditPriceAlertDialog::EditPriceAlertDialog(const QString& symbol, const std::optional<PriceAlertRecord>& alert,
                                           std::optional<double> last_price, std::optional<double> crosshair_price,
                                           QWidget* parent)
    : QDialog(parent),
      _symbol(symbol.trimmed().toUpper()),
      _last_price(last_price),
      _crosshair_price(crosshair_price) {
  setWindowTitle(alert ? QStringLiteral("Edit Alert") : QStringLiteral("New Alert"));
  setModal(true);
  resize(520, 220);

  auto* root = new QVBoxLayout(this);
  auto* hint = new QLabel(
      QStringLiteral("An alert triggers when price crosses your level. One-shot alerts auto-disable after firing."),
      this);
  hint->setWordWrap(true);
  root->addWidget(hint);

  auto* form = new QFormLayout();
  form->setLabelAlignment(Qt::AlignLeft);
  form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);

  symbol_label = new QLabel(this);
  // Keeps QLabel from interpreting markup characters in a symbol as rich text.
  symbol_label->setTextFormat(Qt::PlainText);
  symbol_label->setText(_symbol);
  form->addRow(QStringLiteral("Symbol"), symbol_label);

  price_spin = new QDoubleSpinBox(this);
  // Decimals and range must be set before the value: with Qt's defaults of 2 decimals and a
  // maximum of 99.99, 1.08545 would be rounded and 2000 cut to 99.99.
  price_spin->setDecimals(8);
  price_spin->setRange(0.0, 1000000000.0);
  price_spin->setSingleStep(0.01);
  price_spin->setKeyboardTracking(false);
  form->addRow(QStringLiteral("Price"), price_spin);

  form->addRow(new QWidget(this));

  auto* use_row = new QHBoxLayout();
  btn_use_last = new QPushButton(QStringLiteral("Use last"), this);
  // Buttons in a QDialog are auto-default, so Enter would press a focused one; switching that off
  // here and on Cancel leaves Enter to Save.
  btn_use_crosshair = new QPushButton(QStringLiteral("Use crosshair"), this);
  btn_use_last->setAutoDefault(false);
  btn_use_crosshair->setAutoDefault(false);
  use_row->addWidget(btn_use_last);
  use_row->addWidget(btn_use_crosshair);
  use_row->addStretch(1);
  form->addRow(use_row);

  condition_combo = new QComboBox(this);
  for (const char* c : {"cross", "cross_up", "cross_down"}) {
    const QString condition = QString::fromLatin1(c);
    // The label is only for display; the raw condition travels as item data, which findData and
    // currentData use, so labels can be reworded freely.
    condition_combo->addItem(price_alert_condition_label(condition), condition);
  }
  form->addRow(QStringLiteral("Condition"), condition_combo);

  auto* options = new QHBoxLayout();
  chk_active = new QCheckBox(QStringLiteral("Active"), this);
  chk_one_shot = new QCheckBox(QStringLiteral("One-shot (auto-disable)"), this);
  chk_sync = new QCheckBox(QStringLiteral("Sync across charts (same symbol)"), this);
  options->addWidget(chk_active);
  options->addWidget(chk_one_shot);
  options->addWidget(chk_sync);
  options->addStretch(1);
  form->addRow(QStringLiteral("Options"), options);

  note_edit = new QLineEdit(this);
  note_edit->setPlaceholderText(QStringLiteral("Optional note (e.g., 'breakout')"));
  form->addRow(QStringLiteral("Note"), note_edit);
  root->addLayout(form);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btn_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  btn_save = new QPushButton(QStringLiteral("Save"), this);
  btn_cancel->setAutoDefault(false);
  btn_save->setDefault(true);
  buttons->addWidget(btn_cancel);
  buttons->addWidget(btn_save);
  root->addLayout(buttons);

  connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btn_save, &QPushButton::clicked, this, &QDialog::accept);

  // Initial values.
  double price = 0.0;
  if (alert) {
    // The price of an existing alert wins, then the crosshair, then the last price, else 0. A new
    // alert with the crosshair at 1.0850 and a last price of 1.0842 opens at 1.0850.
    price = alert->price;
  } else if (above_zero(crosshair_price)) {
    price = *crosshair_price;
  } else if (above_zero(last_price)) {
    price = *last_price;
  }
  // An existing alert's price has not passed above_zero, so it may still be NaN or infinite here.
  price_spin->setValue(std::isfinite(price) ? price : 0.0);

  int condition_index = 0;
  if (alert) {
    const int found = condition_combo->findData(alert->condition.trimmed().toLower());
    // An unknown condition gives -1 and leaves index 0, "cross", selected.
    if (found >= 0) condition_index = found;
  }
  condition_combo->setCurrentIndex(condition_index);
  chk_one_shot->setChecked(alert ? alert->is_one_shot : true);
  chk_active->setChecked(alert ? alert->is_active : true);
  chk_sync->setChecked(alert ? alert->sync_all_charts : false);
  note_edit->setText(alert ? alert->note : QString());

  btn_use_last->setEnabled(above_zero(last_price));
  btn_use_crosshair->setEnabled(above_zero(crosshair_price));
  // The click comes after the constructor has returned, so the lambda reads the members and not
  // the parameters.
  connect(btn_use_last, &QPushButton::clicked, this, [this] {
    if (above_zero(_last_price)) price_spin->setValue(*_last_price);
  });
  connect(btn_use_crosshair, &QPushButton::clicked, this, [this] {
    if (above_zero(_crosshair_price)) price_spin->setValue(*_crosshair_price);
  });
}

PriceAlertResult EditPriceAlertDialog::result_payload() const {
  PriceAlertResult r;
  r.symbol = _symbol;
  // Already limited by the spin box to 0 to 1000000000 with 8 decimals; 0 is a possible value.
  r.price = price_spin->value();
  const QString condition = condition_combo->currentData().toString();
  r.condition = condition.isEmpty() ? QStringLiteral("cross") : condition;
  r.is_one_shot = chk_one_shot->isChecked();
  r.is_active = chk_active->isChecked();
  r.sync_all_charts = chk_sync->isChecked();
  // Passed on as typed, without trimming.
  r.note = note_edit->text();
  return r;
}

}  // namespace orvanta
