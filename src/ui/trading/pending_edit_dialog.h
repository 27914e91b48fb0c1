#pragma once

// The small modal dialog behind a Pendings row's Edit button: entry price,
// stop loss and take profit of a placed pending order.

#include <functional>
#include <optional>

#include <QDialog>

#include "core/json_text.h"

class QLineEdit;
class QLabel;

namespace orvanta {

class PendingEditDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PendingEditDialog(const Json& order_data, QWidget* parent = nullptr);

  QLineEdit* entry_edit() const { return _entry; }
  QLineEdit* sl_edit() const { return _sl; }
  QLineEdit* tp_edit() const { return _tp; }

  // {price, sl, tp} from the three fields (an empty SL or TP is null); none
  // when the entry is empty or a field is not a positive finite number.
  static std::optional<Json> parse_result(const QString& entry, const QString& sl, const QString& tp);

 private:
  QLineEdit* _entry = nullptr;
  QLineEdit* _sl = nullptr;
  QLineEdit* _tp = nullptr;
};

// Runs the dialog for a Pendings row: none when cancelled or when a price is
// invalid (then the "Pending Orders" warning is shown). `center` places the
// dialog before it runs.
std::optional<Json> _pending_edit_dialog(const Json& order_data, QWidget* parent,
                                         const std::function<void(QWidget*)>& center = {});

}  // namespace orvanta
