/*
 * Offers a dialog that edits one price alert and returns the outcome as a separate value, so that
 * storing it is left to the caller, who runs the dialog and then calls result_payload().
 */
#pragma once

#include <optional>

#include <QDialog>
#include <QString>

#include "storage/candle_store_records.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvanta {

// What the editor hands back; it writes nothing itself.
struct PriceAlertResult {
  QString symbol;
  double price = 0.0;
  QString condition = QStringLiteral("cross");
  bool is_one_shot = true;
  bool is_active = true;
  bool sync_all_charts = false;
  QString note;
};

// Edits one alert, new (no alert given) or existing.
class EditPriceAlertDialog : public QDialog {
  Q_OBJECT

 public:
  EditPriceAlertDialog(const QString& symbol, const std::optional<PriceAlertRecord>& alert,
                       std::optional<double> last_price, std::optional<double> crosshair_price,
                       QWidget* parent = nullptr);

  // Reads the widgets at the moment of the call, so the dialog must still exist.
  PriceAlertResult result_payload() const;

  // These widgets are children of the dialog, which deletes them; callers must not.
  QLabel* symbol_label = nullptr;
  QDoubleSpinBox* price_spin = nullptr;
  QPushButton* btn_use_last = nullptr;
  QPushButton* btn_use_crosshair = nullptr;
  QComboBox* condition_combo = nullptr;
  QCheckBox* chk_active = nullptr;
  QCheckBox* chk_one_shot = nullptr;
  QCheckBox* chk_sync = nullptr;
  QLineEdit* note_edit = nullptr;
  QPushButton* btn_cancel = nullptr;
  QPushButton* btn_save = nullptr;

 private:
  QString _symbol;
  // Kept for the shortcut buttons, which read them when clicked.
  std::optional<double> _last_price;
  std::optional<double> _crosshair_price;
};

}  // namespace orvanta
