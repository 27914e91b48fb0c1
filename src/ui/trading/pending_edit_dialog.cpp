/*
 * Lets the user change the prices of one pending order and hands the result back as JSON.
 * _pending_edit_dialog is the entry point: it fills a dialog from the order row, runs it modally
 * and passes the three field texts to parse_result. Nothing here sends or stores the order; the
 * caller gets the new prices or nullopt.
 */
#include "ui/trading/pending_edit_dialog.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "ui/trading/trade_table_format.h"
#include "widgets/modal_runner.h"

namespace orvanta {

namespace {

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

// The first member that is present and not zero.
const Json& first_present(const Json& row, std::initializer_list<const char*> keys) {
  // Static, so the reference returned when no key matches stays valid after the call.
  static const Json none;
  for (const char* key : keys) {
    const Json& v = member(row, key);
    if (v.is_null()) continue;
    const std::optional<double> d = trade_value_number(v);
    // Zero is passed over as not filled in: volume_current 0 with volume_initial 0.5 yields 0.5. A
    // value that does not read as a number is not skipped.
    if (d && *d == 0.0) continue;
    return v;
  }
  return none;
}

// An empty field stands for no price, so the "-" has to go; parse_result would reject it as text.
QString price_field_text(const Json& value) {
  const QString t = _format_trade_price_text(value);
  return t == QLatin1String("-") ? QString() : t;
}

std::optional<double> positive_number(const QString& text) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v) || v <= 0.0) return std::nullopt;
  return v;
}

}  // namespace

PendingEditDialog::PendingEditDialog(const Json& row, QWidget* parent) : QDialog(parent) {
  std::int64_t ticket = 0;
  for (const char* key : {"ticket", "order"}) {
    const std::optional<double> v = trade_value_number(member(row, key));
    // The bound keeps the cast inside the 64-bit range. The first usable key wins, ticket before
    // order.
    if (v && std::isfinite(*v) && *v != 0.0 && std::fabs(*v) < 9e18) {
      ticket = static_cast<std::int64_t>(*v);
      break;
    }
  }
  setWindowTitle(ticket > 0 ? QStringLiteral("Edit Pending #%1").arg(ticket) : QStringLiteral("Edit Pending Order"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);
  auto* form = new QFormLayout();
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(8);
  const Json& symbol_value = member(row, "symbol");
  const QString symbol =
      symbol_value.is_string() ? QString::fromStdString(symbol_value.get<std::string>()).trimmed().toUpper() : QString();
  form->addRow(QStringLiteral("Symbol"), new QLabel(symbol.isEmpty() ? QStringLiteral("-") : symbol, this));
  const QString kind = _normalize_pending_order_type_name(row);
  form->addRow(QStringLiteral("Type"),
               new QLabel(kind.isEmpty() ? QStringLiteral("-") : QString(kind).replace('_', ' ').toUpper(), this));
  form->addRow(QStringLiteral("Volume"),
               new QLabel(_format_trade_price_text(first_present(row, {"volume_current", "volume_initial", "volume"})),
                          this));
  _entry = new QLineEdit(price_field_text(first_present(row, {"price_open", "price_current", "price"})), this);
  _entry->setPlaceholderText(QStringLiteral("Entry price"));
  form->addRow(QStringLiteral("Entry"), _entry);
  _sl = new QLineEdit(price_field_text(member(row, "sl")), this);
  _sl->setPlaceholderText(QStringLiteral("Optional"));
  form->addRow(QStringLiteral("SL"), _sl);
  _tp = new QLineEdit(price_field_text(member(row, "tp")), this);
  _tp->setPlaceholderText(QStringLiteral("Optional"));
  form->addRow(QStringLiteral("TP"), _tp);
  layout->addLayout(form);
  auto* hint = new QLabel(QStringLiteral("Leave SL / TP empty to clear them."), this);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  // Save closes the dialog without checking the texts; they are parsed after the modal run.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setFixedWidth(420);
  adjustSize();
}

// All or nothing: one bad field rejects the whole edit. On success all three keys are present,
// with null for a level to clear: "1.2", "" and "1.3" give price 1.2, sl null and tp 1.3. An SL of
// "0" is refused; clearing needs an empty field.
std::optional<Json> PendingEditDialog::parse_result(const QString& entry_text, const QString& sl_text,
                                                    const QString& tp_text) {
  const QString entry = entry_text.trimmed();
  if (entry.isEmpty()) return std::nullopt;
  const std::optional<double> price = positive_number(entry);
  if (!price) return std::nullopt;
  Json out = Json::object();
  out["price"] = *price;
  const std::pair<const char*, QString> levels[] = {{"sl", sl_text.trimmed()}, {"tp", tp_text.trimmed()}};
  for (const auto& [key, text] : levels) {
    if (text.isEmpty()) {
      out[key] = nullptr;
      continue;
    }
    const std::optional<double> level = positive_number(text);
    if (!level) return std::nullopt;
    out[key] = *level;
  }
  return out;
}

// nullopt covers both a cancelled dialog and invalid input, the latter after a warning. `center`
// may be empty; it runs before the modal run starts.
std::optional<Json> _pending_edit_dialog(const Json& order_data, QWidget* parent,
                                         const std::function<void(QWidget*)>& center) {
  PendingEditDialog dialog(order_data, parent);
  if (center) center(&dialog);
  if (run_modal(dialog) != QDialog::Accepted) return std::nullopt;
  const std::optional<Json> result =
      PendingEditDialog::parse_result(dialog.entry_edit()->text(), dialog.sl_edit()->text(), dialog.tp_edit()->text());
  if (!result) {
    prompt().warning(parent, QStringLiteral("Pending Orders"),
                     QStringLiteral("Please enter valid numeric prices. Entry is required, SL/TP are optional."));
  }
  return result;
}

}  // namespace orvanta
