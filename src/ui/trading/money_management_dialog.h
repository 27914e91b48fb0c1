#pragma once

// "Money Management Setting": the risk model and the position defaults kept
// as one JSON record under STATE_KEY. The dialog is the record's only writer;
// the money-management logic reads the record whenever it needs it.
//
// Opening it (the window's opener):
//   try {
//     MoneyManagementDialog dialog(store, window);   // throws on a stored record of the wrong shape
//     center(&dialog);
//     run_modal(dialog);
//   } catch (const std::exception& e) { ... e.what() ... }

#include <QDialog>
#include <QPalette>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/json_text.h"

class QButtonGroup;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace orvanta {

class StateStore;
class ThemeToggle;

// A stored record whose shape the dialog cannot show; what() says which member.
class MoneyManagementLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MoneyManagementDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* STATE_KEY = "money_management.settings.v1";
  static constexpr int DEFAULT_AUTO_RR_CANDLES = 3;

  // Loads the record from `store` (may be null: nothing stored, nothing
  // saved). Throws MoneyManagementLoadError for a record of the wrong shape.
  MoneyManagementDialog(StateStore* store, QWidget* parent = nullptr);

  Json _serialize() const;
  // Writes the record and closes as accepted; a failing write warns and
  // keeps the dialog open, since the old record would keep sizing orders.
  void _on_save();

  // The dialog's style sheet for a palette; without one, the fixed colours.
  static QString style_sheet_for(const std::optional<QPalette>& palette);

  struct RiskRow {
    QRadioButton* use = nullptr;
    QDoubleSpinBox* value = nullptr;
    QDoubleSpinBox* lot_risk = nullptr;
    QDoubleSpinBox* boost = nullptr;
  };
  RiskRow risk_fixed;
  RiskRow risk_percent;
  QButtonGroup* risk_group = nullptr;  // ids 1 (fixed) and 2 (percent)

  ThemeToggle* auto_rr_toggle = nullptr;
  QSpinBox* auto_rr_candles = nullptr;
  ThemeToggle* trail_toggle = nullptr;
  QDoubleSpinBox* trail_value = nullptr;
  ThemeToggle* default_tp_toggle = nullptr;
  QDoubleSpinBox* default_tp_value = nullptr;

  QPushButton* cancel_button = nullptr;
  QPushButton* save_button = nullptr;

 private:
  void _build();
  void _load_state();

  StateStore* store_ = nullptr;
};

}  // namespace orvanta
